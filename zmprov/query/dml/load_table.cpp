/*
 * Loads delimited text into a table row by row. Bytes pass from a reader through a buffered
 * character source into a parser that fills one shared row buffer, which the table cursor then
 * inserts. Each parsing step pushes back the character that ended its field, so that the next step
 * sees the delimiter or line feed itself. The first failure stops the loop; the rows inserted so
 * far are settled only when the statement ends, after the cursor is gone.
 */
#include "zmprov/query/dml/load_table.h"

#include <array>
#include <span>

#include "zmprov/engine/catalog/table_definition.h"
#include "zmprov/engine/context/engine_context.h"
#include "zmprov/engine/cursor/table_cursor.h"
#include "zmprov/engine/database/database_object.h"
#include "zmprov/engine/error/error_state.h"
#include "zmprov/engine/schema/column_default.h"
#include "zmprov/engine/txn/transaction.h"
#include "zmprov/query/script/sql_file_reader.h"

namespace zm {

namespace {

constexpr size_t kReadChunk = 128;
// Longest unquoted field. It is also the width of the text value such fields are converted
// through, so the two stay equal.
constexpr size_t kMaxNumberField = 127;
constexpr int kNoChar = -1;
constexpr char kLineFeed = '\n';
constexpr char kCarriageReturn = '\r';
constexpr char kQuote = '\'';
constexpr char kBackslash = '\\';
constexpr int kHexDigitLetterBase = 10;

// Gives -1 for anything that is no digit, kNoChar included, so callers need no separate test for
// the end of the input.
int HexValue(int c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + kHexDigitLetterBase;
  if (c >= 'A' && c <= 'F') return c - 'A' + kHexDigitLetterBase;
  return -1;
}

bool IsBlank(int c) { return c == ' ' || c == '\t'; }

// Characters of a LOAD file: read in chunks, carriage returns dropped wherever they stand (so
// either line ending loads the same), one character can be pushed back.
class LoadInput {
 public:
  explicit LoadInput(ZMBinaryReader& reader) : reader_(reader) {}

  int Get() {
    if (pushed_ != kNoPush) {
      const int c = pushed_;
      pushed_ = kNoPush;
      return c;
    }
    for (;;) {
      if (position_ == fill_) {
        if (ended_) return kNoChar;
        bool more = false;
        fill_ = reader_.Read(std::span<char>(buffer_.data(), buffer_.size()), &more);
        position_ = 0;
        // The last chunk can still hold bytes: the mark only prevents another Read, and what was
        // just filled is delivered first.
        if (!more) ended_ = true;
        if (fill_ == 0) {
          ended_ = true;
          return kNoChar;
        }
      }
      // Widened through unsigned char: where char is signed, the byte 0xFF would otherwise become
      // -1, which is kNoChar, and end the input early.
      const int c = static_cast<unsigned char>(buffer_[position_++]);
      if (c != kCarriageReturn) return c;
    }
  }
  void Unget(int c) { pushed_ = c; }
  int SkipBlanks() {
    int c = Get();
    while (IsBlank(c)) c = Get();
    return c;
  }

 private:
  // Differs from kNoChar, so that an empty push-back place is not mistaken for the end of the
  // input.
  static constexpr int kNoPush = -2;
  ZMBinaryReader& reader_;
  std::array<char, kReadChunk> buffer_{};
  size_t fill_ = 0;
  size_t position_ = 0;
  bool ended_ = false;
  int pushed_ = kNoPush;
};

// kEnd is given only when the input ends before a row begins; an end where a field is still
// expected is kFailed.
enum class RowResult { kRow, kEnd, kFailed };

class Loader {
 public:
  Loader(DsLoadStatement& s, LoadInput& in, TableDefinition& table, RowBuffer& row,
         TableCursor& cursor)
      : s_(s),
        in_(in),
        table_(table),
        row_(row),
        cursor_(cursor),
        delimiter_(s.delimiter == 0 ? ',' : s.delimiter),
        needs_default_(table.columns.size(), 0),
        text_(SqlType::kVarchar, static_cast<uint16_t>(kMaxNumberField)) {}

  // Counts line feeds as they come, without regard to quotes. False when the input ends first: the
  // caller then opens no cursor, and the load succeeds with no rows.
  bool SkipLines() {
    for (uint32_t n = 0; n < s_.skip_lines; ++n) {
      int c = in_.Get();
      while (c != kNoChar && c != kLineFeed) c = in_.Get();
      if (c == kNoChar) return false;
    }
    return true;
  }

  RowResult Row() {
    // Marks and buffer serve all rows, so what the previous row left is cleared first. A mark of 1
    // means that no value has been stored in the column.
    std::fill(needs_default_.begin(), needs_default_.end(), uint8_t{1});
    row_.Clear();
    row_.SetAllNull(true);
    int c = in_.SkipBlanks();
    if (c == kNoChar) return RowResult::kEnd;
    in_.Unget(c);
    // Counts the rows begun, for error reports; skipped lines and the empty lines between rows are
    // not included.
    ++line_;
    for (size_t f = 0; f < s_.columns.size(); ++f) {
      if (f > 0) {
        c = in_.SkipBlanks();
        if (c != delimiter_) return FieldError();
      }
      c = in_.SkipBlanks();
      // An empty last field needs its line feed: with two columns, "1," and a line feed gives an
      // empty second field, while "1," at the end of the input is an error.
      if (c == kNoChar) return FieldError();
      in_.Unget(c);
      if (!ReadField(s_.columns[f])) return RowResult::kFailed;
    }
    c = in_.SkipBlanks();
    if (c != kNoChar) {
      if (c != kLineFeed) return FieldError();
      // Empty lines after a row are consumed here, so that the line feeds closing a file do not
      // start another row.
      c = in_.Get();
      while (c == kLineFeed) c = in_.Get();
      if (c != kNoChar) in_.Unget(c);
    }
    if (!FinishRow()) return RowResult::kFailed;
    return RowResult::kRow;
  }

 private:
  RowResult FieldError() {
    // An error raised deeper down is kept, not replaced by the general one.
    if (!ErrorPending()) SetErrorInt(SqlCode::kLoadFieldInvalid, line_);
    return RowResult::kFailed;
  }

  // Columns not loaded get their defaults with DEFAULTS ON, else NULL (-195 for a column
  // that does not allow it); a loaded autoincrement value raises the table's mark.
  bool FinishRow() {
    if ((s_.flags & kLoadFlagDefaults) != 0) {
      if (!ApplyRowDefaults(table_, needs_default_, row_, false)) return false;
    } else {
      for (uint16_t n = 0; n < static_cast<uint16_t>(needs_default_.size()); ++n) {
        if (needs_default_[n] != 0) {
          if (!row_.SetColumnNull(n, true)) return false;
        } else if (!NoteExplicitAutoincrement(table_, n, row_)) {
          return false;
        }
      }
    }
    if (!cursor_.InsertRow()) return false;
    ++s_.rows_loaded;
    return !ErrorPending();
  }

  // An empty field: NULL where allowed (the column keeps its needs-default mark), else the
  // given empty value.
  bool EmptyField(uint16_t column, const char* empty) {
    if (table_.columns[column].Nullable()) return true;
    return StoreText(column, empty, std::strlen(empty));
  }

  // The field goes through a varchar work value, and the assignment converts it to the column's
  // type. Clearing the mark keeps FinishRow from overwriting the value with a default or NULL.
  bool StoreText(uint16_t column, const char* text, size_t length) {
    text_.SetTextN(text, static_cast<uint32_t>(length));
    row_.SetNullBit(column, false);
    ValueRef target = row_.Column(column);
    target.Assign(text_);
    needs_default_[column] = 0;
    return !ErrorPending();
  }

  bool ReadField(uint16_t column) {
    const ColumnDefinition& c = table_.columns[column];
    switch (c.Type()) {
      case SqlType::kVarchar:
      case SqlType::kLongVarchar:
      case SqlType::kGeometry:
        return ReadQuoted(column);
      case SqlType::kBinary:
      case SqlType::kLongBinary:
        return ReadHex(column);
      default:
        return ReadNumber(column);
    }
  }

  // Reads an unquoted field up to the delimiter, line feed or end of input, and trims the blanks
  // behind it: "12 ," stores "12". Reading stops after 127 characters; if more of the field
  // follows, Row finds it where a delimiter or line end belongs and fails.
  bool ReadNumber(uint16_t column) {
    std::array<char, kMaxNumberField + 1> field{};
    size_t n = 0;
    int ch = in_.Get();
    while (ch != kNoChar && ch != delimiter_ && ch != kLineFeed && n < kMaxNumberField) {
      field[n++] = static_cast<char>(ch);
      ch = in_.Get();
    }
    if (ch != kNoChar) in_.Unget(ch);
    while (n > 0 && IsBlank(field[n - 1])) --n;
    if (n == 0) return EmptyField(column, "0");
    return StoreText(column, field.data(), n);
  }

  // Appends a piece to a text or binary column.
  bool Append(uint16_t column, const char* bytes, size_t n, bool binary, bool first) {
    ValueRef target = row_.Column(column);
    if (first) {
      row_.SetNullBit(column, false);
      needs_default_[column] = 0;
      if (binary) {
        target.SetBytes(reinterpret_cast<const uint8_t*>(bytes), n);
      } else {
        target.SetTextN(bytes, static_cast<uint32_t>(n));
      }
    } else if (binary) {
      target.AppendBytes(reinterpret_cast<const uint8_t*>(bytes), n);
    } else {
      target.AppendText(bytes, n);
    }
    return !ErrorPending();
  }

  // Reads text in quotes, where delimiters and line feeds are data and a doubled quote stands for
  // one: 'it''s' gives it's. Pieces of 128 bytes go to the column as they fill, so the length is
  // not bound by the buffer; 300 bytes are stored as 128, 128 and 44.
  bool ReadQuoted(uint16_t column) {
    int ch = in_.Get();
    if (ch != kQuote) {
      if (ch != kNoChar) in_.Unget(ch);
      // Without an opening quote the field counts as empty. Unquoted text such as abc stays in the
      // input and then fails in Row.
      return EmptyField(column, "");
    }
    std::array<char, kReadChunk> piece{};
    size_t n = 0;
    bool first = true;
    auto put = [&](int b) {
      if (n == piece.size()) {
        if (!Append(column, piece.data(), n, false, first)) return false;
        first = false;
        n = 0;
      }
      piece[n++] = static_cast<char>(b);
      return true;
    };
    for (;;) {
      ch = in_.Get();
      // An open quote at the end of the input: the field never ends.
      if (ch == kNoChar) {
        FieldError();
        return false;
      }
      if (ch == kQuote) {
        const int next = in_.Get();
        if (next == kQuote) {
          if (!put(kQuote)) return false;
          continue;
        }
        if (next != kNoChar) in_.Unget(next);
        break;
      }
      if (ch == kBackslash) {
        const int next = in_.Get();
        if (next == 'n') {
          if (!put(kLineFeed)) return false;
        } else if (next == kBackslash) {
          if (!put(kBackslash)) return false;
        } else if (next == 'x' && HexValue(PeekByte()) >= 0) {
          // Takes one or two hexadecimal digits: \x41 gives 4 * 16 + 1 = 65. A carriage return can
          // enter a text only this way, as \x0d, because LoadInput drops the plain ones.
          int value = HexValue(in_.Get());
          if (HexValue(PeekByte()) >= 0) value = value * 16 + HexValue(in_.Get());
          if (!put(value)) return false;
        } else {
          if (!put(kBackslash)) return false;
          if (next == kNoChar) {
            FieldError();
            return false;
          }
          in_.Unget(next);
        }
        continue;
      }
      if (!put(ch)) return false;
    }
    // Runs also with nothing collected: '' reaches this with first still true and stores an empty
    // text, not NULL.
    return Append(column, piece.data(), n, false, first);
  }

  int PeekByte() {
    const int c = in_.Get();
    if (c != kNoChar) in_.Unget(c);
    return c;
  }

  // Returns false in every case, so that callers can raise and leave in one statement.
  bool RaiseBinary(uint16_t column, const char* text, uint32_t length) {
    const std::string& name = table_.columns[column].name;
    SetErrorWithParams(
        SqlCode::kBinaryLiteral, "SSSd",
        {ErrorParam(text, length), ErrorParam("binary"), ErrorParam(std::string_view(name)),
         ErrorParam(static_cast<int32_t>(line_))});
    return false;
  }

  // Reads 0x followed by pairs of digits, each pair one byte, in the same pieces as quoted text.
  // 0x alone stores an empty value, while a field that does not begin with 0 is treated as empty.
  bool ReadHex(uint16_t column) {
    int ch = in_.Get();
    if (ch != '0') {
      if (ch != kNoChar) in_.Unget(ch);
      return EmptyField(column, "");
    }
    const int x = in_.Get();
    if (x != 'x' && x != 'X') {
      const char read[2] = {'0', static_cast<char>(x == kNoChar ? ' ' : x)};
      return RaiseBinary(column, read, x == kNoChar ? 1 : 2);
    }
    std::array<char, kReadChunk> piece{};
    size_t n = 0;
    bool first = true;
    for (;;) {
      const int hi = in_.Get();
      // The end of the field is looked for only at the first digit of a pair; an end at the second
      // means an odd count and is an error.
      if (hi == kNoChar || IsBlank(hi) || hi == kLineFeed || hi == delimiter_) {
        if (hi != kNoChar) in_.Unget(hi);
        break;
      }
      const int lo = in_.Get();
      const bool lo_ends = lo == kNoChar || IsBlank(lo) || lo == kLineFeed || lo == delimiter_;
      if (HexValue(hi) < 0 || lo_ends || HexValue(lo) < 0) {
        // A digit that is no hexadecimal digit, or an odd count of digits.
        const char read[2] = {static_cast<char>(hi), static_cast<char>(lo_ends ? ' ' : lo)};
        return RaiseBinary(column, read, lo_ends ? 1 : 2);
      }
      if (n == piece.size()) {
        if (!Append(column, piece.data(), n, true, first)) return false;
        first = false;
        n = 0;
      }
      // For example 4a gives 4 * 16 + 10 = 74.
      piece[n++] = static_cast<char>(HexValue(hi) * 16 + HexValue(lo));
    }
    return Append(column, piece.data(), n, true, first);
  }

  DsLoadStatement& s_;
  LoadInput& in_;
  TableDefinition& table_;
  RowBuffer& row_;
  TableCursor& cursor_;
  const int delimiter_;
  std::vector<uint8_t> needs_default_;
  DataValue text_;
  uint32_t line_ = 0;
};

}  // namespace

bool DsExecLoadTableFrom(DsLoadStatement& s, ZMBinaryReader& reader) {
  DatabaseObject* db = engine_context.database;
  s.rows_loaded = 0;
  if (db == nullptr || ErrorPending()) return false;
  TableDefinition* table = db->Table(s.table);
  if (table == nullptr) return false;
  // Declared before the cursor, which is given its address in Open, so that the row outlives it.
  RowBuffer row(table->layout);
  LoadInput in(reader);
  bool ok = true;
  {
    TableCursor cursor;
    Loader loader(s, in, *table, row, cursor);
    if (loader.SkipLines()) {
      // The cursor writes from this row, the same one the loader fills.
      ok = cursor.Open(nullptr, s.table, 0, CursorDirection::kForward, &row);
      while (ok) {
        const RowResult r = loader.Row();
        if (r == RowResult::kEnd) break;
        ok = r == RowResult::kRow;
      }
    }
  }
  // A failed load is undone whole: statement end takes back every row it inserted.
  EndStatementChanges(*db);
  ok = ok && !ErrorPending();
  // Only after the statement has ended without an error, so that a failed load takes no
  // checkpoint.
  if (ok && (s.flags & kLoadFlagCheckpoint) != 0) ok = db->CheckpointConnection();
  return ok && !ErrorPending();
}

bool DsExecLoadTable(DsLoadStatement& s) {
  ZMFileReader file;
  if (!file.Open(s.file)) return false;
  // The file is closed whether the load succeeded or not.
  const bool ok = DsExecLoadTableFrom(s, file);
  file.Close();
  return ok;
}

}  // namespace zm
