/*
 * Turns a batch of SQL into separate statements for one engine. TranslateSql tokenizes the text
 * once, cuts the tokens at semicolons and hands each part that has content to TranslateOne, which
 * first looks for a few whole-statement shapes and otherwise lets StatementWriter write the part
 * token by token. Tokens keep their source text, so whatever no rule touches comes out as it went
 * in. The writer's marker count becomes the statement's parameter count, and the running sum gives
 * each statement its first parameter.
 */
#include "platform/database/sql_translator.h"

#include "platform/database/com_error.h"
#include "platform/text/ascii.h"
#include "platform/text/utf.h"

namespace platform::database {
namespace {

// Keywords and unquoted names are both kWord. A kPunct is a single byte, so "<=" is two tokens
// that come out side by side again.
enum class TokenKind { kSpace, kComment, kWord, kNumber, kString, kQuotedName, kMarker, kPunct };

struct Token {
  TokenKind kind;
  std::string text;  // as written, quotes included
};

constexpr const char* kSqliteNow = "datetime('now','localtime')";
constexpr const char* kPostgresNow = "LOCALTIMESTAMP(0)";
constexpr const char* kSqliteLastId = "SELECT last_insert_rowid()";
// lastval() raises an error in a session that has not drawn from a sequence yet, while
// last_insert_rowid() answers 0 before the first insert.
constexpr const char* kPostgresLastId = "SELECT lastval()";

[[noreturn]] void Fail(const char* what) {
  throw ComError(ResultCode::kInvalidArgument, {0, platform::Utf8ToUtf16(what)});
}

// Bytes from 0x80 on belong to multi-byte UTF-8 characters, so a name with accented letters stays
// one token.
bool IsWordByte(unsigned char c) {
  return IsAsciiLetterOrDigit(c) || c == '_' || c == '$' || c == '@' || c == '#' || c >= 0x80;
}

// Only text is folded, so word must be given in upper case. The last test refuses longer text:
// "NOWX" against "NOW" stops at 3 of 4 characters.
bool SameWord(const std::string& text, const char* word) {
  size_t i = 0;
  for (; word[i] != '\0'; ++i) {
    if (i >= text.size()) return false;
    if (AsciiUpper(text[i]) != word[i]) return false;
  }
  return i == text.size();
}

// Scans a quoted token whose quote character doubles inside it; returns the index behind it.
size_t ScanQuoted(const std::string& sql, size_t at, char quote) {
  // For 'it''s' the quote at index 3 has a twin at 4 and both are skipped; the one at 6 closes, so
  // the result is 7.
  for (size_t i = at + 1; i < sql.size(); ++i) {
    if (sql[i] != quote) continue;
    if (i + 1 < sql.size() && sql[i + 1] == quote) {
      ++i;
      continue;
    }
    return i + 1;
  }
  Fail(quote == '\'' ? "Unterminated string literal" : "Unterminated quoted name");
}

// Each token takes at least one byte, because end starts at i + 1, and the token texts joined give
// the input back. The digit branch must come before the word branch, since IsWordByte accepts
// digits too.
std::vector<Token> Tokenize(const std::string& sql) {
  std::vector<Token> tokens;
  size_t i = 0;
  while (i < sql.size()) {
    const auto c = static_cast<unsigned char>(sql[i]);
    size_t end = i + 1;
    TokenKind kind = TokenKind::kPunct;
    if (IsAsciiSpace(c)) {
      while (end < sql.size() && IsAsciiSpace(sql[end])) ++end;
      kind = TokenKind::kSpace;
    } else if (c == '-' && i + 1 < sql.size() && sql[i + 1] == '-') {
      // The newline stays outside the comment and becomes a space token, so the SQL behind it is
      // not drawn into the comment.
      end = sql.find('\n', i);
      end = end == std::string::npos ? sql.size() : end;
      kind = TokenKind::kComment;
    } else if (c == '/' && i + 1 < sql.size() && sql[i + 1] == '*') {
      end = sql.find("*/", i + 2);
      if (end == std::string::npos) Fail("Unterminated comment");
      end += 2;
      kind = TokenKind::kComment;
    } else if (c == '\'') {
      end = ScanQuoted(sql, i, '\'');
      kind = TokenKind::kString;
    } else if (c == '"') {
      end = ScanQuoted(sql, i, '"');
      kind = TokenKind::kQuotedName;
    } else if (c == '?') {
      kind = TokenKind::kMarker;
    } else if (IsAsciiDigit(c)) {
      while (end < sql.size() && (IsAsciiLetterOrDigit(sql[end]) || sql[end] == '.')) ++end;
      // "1e5" and "0x1F" are one token. "1e-5" is three, which does no harm as all three are
      // copied unchanged.
      kind = TokenKind::kNumber;
    } else if (IsWordByte(c)) {
      while (end < sql.size() && IsWordByte(static_cast<unsigned char>(sql[end]))) ++end;
      kind = TokenKind::kWord;
    }
    tokens.push_back({kind, sql.substr(i, end - i)});
    i = end;
  }
  return tokens;
}

// The text between the quotes, with doubled quotes undone.
std::string Unquote(const std::string& token) {
  const char quote = token.front();
  std::string content;
  // ScanQuoted lets a quote stand inside a token only as a pair, so after copying one the next
  // byte is its twin and is skipped.
  for (size_t i = 1; i + 1 < token.size(); ++i) {
    content += token[i];
    if (token[i] == quote) ++i;
  }
  if (content.find('\0') != std::string::npos) Fail("Zero character in SQL text");
  return content;
}

// The reverse of Unquote for the same quote character: it's becomes 'it''s'.
std::string Quote(const std::string& content, char quote) {
  std::string out(1, quote);
  for (const char c : content) {
    out += c;
    if (c == quote) out += quote;
  }
  out += quote;
  return out;
}

// Pairs are taken from the left: four backslashes become two, three become two, and a single one
// stays.
std::string HalveBackslashes(const std::string& text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    out += text[i];
    if (text[i] == '\\' && i + 1 < text.size() && text[i + 1] == '\\') ++i;
  }
  return out;
}

bool Significant(const Token& token) {
  return token.kind != TokenKind::kSpace && token.kind != TokenKind::kComment;
}

// Holds a reference to the tokens, so they must outlive the writer. Write is meant to run once per
// object, because markers_ is not reset, and Markers is meaningful only after it. WriteRange calls
// itself through WriteIif for nested IIFs, and all levels share markers_.
class StatementWriter {
 public:
  StatementWriter(const std::vector<Token>& tokens, Engine engine, Dialect dialect)
      : tokens_(tokens), engine_(engine), dialect_(dialect) {}

  std::string Write() { return WriteRange(0, tokens_.size()); }
  size_t Markers() const { return markers_; }

 private:
  // May return an index past the last token. WordAt and PunctAt answer false there, so look-aheads
  // can be chained without bounds checks.
  size_t NextSignificant(size_t at) const {
    while (at < tokens_.size() && !Significant(tokens_[at])) ++at;
    return at;
  }

  bool WordAt(size_t at, const char* word) const {
    return at < tokens_.size() && tokens_[at].kind == TokenKind::kWord &&
           SameWord(tokens_[at].text, word);
  }

  bool PunctAt(size_t at, char c) const {
    return at < tokens_.size() && tokens_[at].kind == TokenKind::kPunct && tokens_[at].text[0] == c;
  }

  // The index behind "system.iota" when it follows FROM at `at`, else 0.
  size_t IotaEnd(size_t at) const {
    // With FROM at 5, a space at 6 and system, dot and iota at 7 to 9, the result is 10. A match
    // ends at 4 or more, which leaves 0 free to mean no match.
    const size_t system = NextSignificant(at + 1);
    const size_t dot = NextSignificant(system + 1);
    const size_t iota = NextSignificant(dot + 1);
    if (WordAt(system, "SYSTEM") && PunctAt(dot, '.') && WordAt(iota, "IOTA")) return iota + 1;
    return 0;
  }

  // The index of the parenthesis that closes the one at `open`, or tokens_.size().
  size_t Closing(size_t open) const {
    // Parentheses inside literals, quoted names and comments are not kPunct tokens and so do not
    // upset the depth.
    int depth = 0;
    for (size_t i = open; i < tokens_.size(); ++i) {
      if (PunctAt(i, '(')) ++depth;
      if (PunctAt(i, ')') && --depth == 0) return i;
    }
    return tokens_.size();
  }

  // IIF(c, a, b) as CASE WHEN c THEN a ELSE b END; returns false when it is not three arguments.
  bool WriteIif(size_t open, size_t close, std::string& out) {
    std::vector<size_t> commas;
    int depth = 0;
    for (size_t i = open + 1; i < close; ++i) {
      if (PunctAt(i, '(')) ++depth;
      if (PunctAt(i, ')')) --depth;
      // Only commas at depth 0 separate the arguments: in IIF(a, f(b, c), d) the comma inside
      // f(...) is passed over and two remain.
      if (depth == 0 && PunctAt(i, ',')) commas.push_back(i);
    }
    // Nothing has been added to out yet, so on false the caller can still copy the word IIF as it
    // stands.
    if (commas.size() != 2) return false;
    out += "CASE WHEN " + WriteTrimmed(open + 1, commas[0]) + " THEN " +
           WriteTrimmed(commas[0] + 1, commas[1]) + " ELSE " + WriteTrimmed(commas[1] + 1, close) +
           " END";
    return true;
  }

  std::string WriteTrimmed(size_t begin, size_t end) {
    while (begin < end && tokens_[begin].kind == TokenKind::kSpace) ++begin;
    while (end > begin && tokens_[end - 1].kind == TokenKind::kSpace) --end;
    return WriteRange(begin, end);
  }

  std::string WriteRange(size_t begin, size_t end) {
    std::string out;
    const bool postgres = engine_ == Engine::kPostgres;
    const char* now = postgres ? kPostgresNow : kSqliteNow;
    // A case that replaces several tokens moves i to the last one it used up, and the loop's own
    // increment then steps behind it.
    for (size_t i = begin; i < end; ++i) {
      const Token& token = tokens_[i];
      switch (token.kind) {
        case TokenKind::kString: {
          std::string content = Unquote(token.text);
          if (dialect_ == Dialect::kTrelm) content = HalveBackslashes(content);
          out += Quote(content, '\'');
          break;
        }
        case TokenKind::kQuotedName: {
          std::string name = Unquote(token.text);
          if (postgres) {
            // PostgreSQL folds unquoted names to lower case, so "Orders" in quotes and Orders
            // without them now mean the same table.
            name = AsciiLowerText(name);
          }
          out += Quote(name, '"');
          break;
        }
        case TokenKind::kMarker:
          // Counted before it is written, so PostgreSQL's first marker is $1. SQLite needs no
          // number, but the count is still wanted for parameter_count.
          ++markers_;
          out += postgres ? "$" + std::to_string(markers_) : "?";
          break;
        case TokenKind::kWord: {
          const size_t next = NextSignificant(i + 1);
          if (WordAt(i, "CURRENT_TIMESTAMP")) {
            out += now;
          } else if (WordAt(i, "NOW") && PunctAt(next, '(') &&
                     PunctAt(NextSignificant(next + 1), ')')) {
            out += now;
            // Jumps to the closing parenthesis, so the brackets vanish with the word. A NOW
            // without an empty pair of brackets is left alone as an ordinary name.
            i = NextSignificant(next + 1);
          } else if (WordAt(i, "FROM") && IotaEnd(i) != 0 && IotaEnd(i) <= end) {
            i = IotaEnd(i) - 1;
          } else if (postgres && (WordAt(i, "TRUE") || WordAt(i, "FALSE"))) {
            out += WordAt(i, "TRUE") ? "1" : "0";
          } else if (postgres && WordAt(i, "IIF") && PunctAt(next, '(') && Closing(next) < end &&
                     WriteIif(next, Closing(next), out)) {
            // Closing answers tokens_.size() for an unbalanced parenthesis, which fails the "<
            // end" test, so such text is copied unchanged. WriteIif stands last in the condition
            // because it already writes to out.
            i = Closing(next);
          } else {
            out += token.text;
          }
          break;
        }
        default:
          out += token.text;
      }
    }
    return out;
  }

  const std::vector<Token>& tokens_;
  Engine engine_;
  Dialect dialect_;
  size_t markers_ = 0;
};

// The significant tokens' words, upper-cased, for matching whole statements.
std::vector<std::string> Shape(const std::vector<Token>& tokens) {
  std::vector<std::string> shape;
  for (const Token& token : tokens) {
    if (!Significant(token)) continue;
    // Literals and quoted names keep their quotes and case, so the literal 'SET' cannot pass for
    // the keyword SET.
    std::string word = token.text;
    if (token.kind == TokenKind::kWord) {
      word = AsciiUpperText(word);
    }
    shape.push_back(word);
  }
  return shape;
}

// A prefix match only; a caller that needs the whole statement must also check the size or what
// follows. The words must be in upper case.
bool StartsWith(const std::vector<std::string>& shape, std::initializer_list<const char*> words) {
  if (shape.size() < words.size()) return false;
  size_t i = 0;
  for (const char* word : words) {
    if (shape[i++] != word) return false;
  }
  return true;
}

// True when the shape from `at` on is empty or "FROM SYSTEM . IOTA".
bool OnlyIotaFrom(const std::vector<std::string>& shape, size_t at) {
  if (shape.size() == at) return true;
  return shape.size() == at + 4 && shape[at] == "FROM" && shape[at + 1] == "SYSTEM" &&
         shape[at + 2] == "." && shape[at + 3] == "IOTA";
}

// The fixed shapes are tried first, and those that return early never reach the writer, so their
// parameter_count stays 0.
TranslatedStatement TranslateOne(const std::vector<Token>& tokens, Engine engine, Dialect dialect) {
  TranslatedStatement statement;
  const std::vector<std::string> shape = Shape(tokens);
  if (StartsWith(shape, {"SET", "TEMPORARY", "OPTION"})) {
    statement.kind = TranslatedStatement::Kind::kNoOp;
    return statement;
  }
  // The five entries are SELECT, GET_IDENTITY, the bracket, the literal and the closing bracket.
  // The leading quote tells a literal from a column name.
  if (shape.size() == 5 && StartsWith(shape, {"SELECT", "GET_IDENTITY", "("}) &&
      shape[3].front() == '\'' && shape[4] == ")") {
    statement.kind = TranslatedStatement::Kind::kNextIdentity;
    statement.table = Unquote(shape[3]);
    return statement;
  }
  if (StartsWith(shape, {"SELECT", "LASTAUTOINC", "(", "STATEMENT", ")"}) &&
      OnlyIotaFrom(shape, 5)) {
    statement.sql = engine == Engine::kPostgres ? kPostgresLastId : kSqliteLastId;
    return statement;
  }
  if ((StartsWith(shape, {"SELECT", "CURRENT_TIMESTAMP"}) && OnlyIotaFrom(shape, 2)) ||
      (StartsWith(shape, {"SELECT", "NOW", "(", ")"}) && OnlyIotaFrom(shape, 4))) {
    // A computed column has no declared type in SQLite, so without this hint its driver would
    // return the time as plain text.
    statement.date_columns.push_back(0);
  }
  StatementWriter writer(tokens, engine, dialect);
  statement.sql = writer.Write();
  statement.parameter_count = writer.Markers();
  return statement;
}

}  // namespace

// For "UPDATE t SET a=? WHERE b=?; DELETE FROM t WHERE c=?" the first statement gets
// first_parameter 0 and count 2, the second 2 and 1.
std::vector<TranslatedStatement> TranslateSql(std::u16string_view sql, Engine engine,
                                              Dialect dialect) {
  const std::string text = platform::Utf16ToUtf8(sql);
  if (text.find('\0') != std::string::npos) Fail("Zero character in SQL text");
  const std::vector<Token> tokens = Tokenize(text);
  std::vector<TranslatedStatement> batch;
  size_t parameters = 0;
  size_t begin = 0;
  // Runs one step past the last token so that the end closes the final statement; the size test
  // comes first and keeps tokens[i] from being read there.
  for (size_t i = 0; i <= tokens.size(); ++i) {
    const bool boundary =
        i == tokens.size() || (tokens[i].kind == TokenKind::kPunct && tokens[i].text == ";");
    if (!boundary) continue;
    const std::vector<Token> part(tokens.begin() + static_cast<std::ptrdiff_t>(begin),
                                  tokens.begin() + static_cast<std::ptrdiff_t>(i));
    begin = i + 1;
    // Empty parts, such as the one behind a trailing semicolon or one with only comments, yield no
    // statement. An empty input gives an empty batch.
    if (Shape(part).empty()) continue;
    TranslatedStatement statement = TranslateOne(part, engine, dialect);
    statement.first_parameter = parameters;
    parameters += statement.parameter_count;
    batch.push_back(std::move(statement));
  }
  return batch;
}

}  // namespace platform::database
