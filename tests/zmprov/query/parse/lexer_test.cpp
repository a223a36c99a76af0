/*
 * Source texts are run through the lexer and its tokens, error codes and error positions are
 * checked. Lex drives the token loop to the end token and returns copies of what it saw, while
 * LexError reduces a run to the code it raised, or 0. The last tests go through the parser
 * instead, because error positions and the host variable list take shape there. Keyword lookup and
 * name comparison are tested directly.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "zmprov/engine/value/sql_type.h"
#include "zmprov/query/parse/parse_context.h"
#include "zmprov/query/parse/parse_text.h"
#include "zmprov/query/parse/token_kind.h"

namespace {

using zm::DsParseContext;
using zm::SqlStatement;

// The three lists run in parallel, one entry for each token before the end token.
struct Lexed {
  std::vector<int> kinds;
  std::vector<uint32_t> values;
  std::vector<std::string> texts;
};

Lexed Lex(const std::string& text, bool utf8 = false) {
  SqlStatement statement;
  DsParseContext context(statement);
  context.utf8 = utf8;
  // The text is copied into the statement's arena, which must outlive the tokens because they
  // point into it. The flags and the text are set before DsLexStart.
  context.text = statement.arena.CopyText(text.data(), text.size());
  zm::DsLexStart(context);
  Lexed out;
  for (;;) {
    zm::DsNextToken(context);
    if (context.token.kind == zm::kTokenEnd) break;
    out.kinds.push_back(context.token.kind);
    out.values.push_back(context.token.value);
    // The token text is copied, since the arena goes away with the statement when Lex returns.
    out.texts.emplace_back(context.token.start, context.token.length);
  }
  return out;
}

// Only StatementUnwind is caught; another exception would fail the test.
int32_t LexError(const std::string& text, bool utf8 = false) {
  try {
    Lex(text, utf8);
  } catch (const zm::StatementUnwind& unwind) {
    return unwind.sqlcode;
  }
  return 0;
}

TEST(Keywords, KindsFollowTheTableOrder) {
  EXPECT_EQ(zm::LookupKeyword("select", 6), 120);
  EXPECT_EQ(zm::LookupKeyword("SeLeCt", 6), 120);
  EXPECT_EQ(zm::LookupKeyword("zone", 4), 158);
  EXPECT_EQ(zm::LookupKeyword("on", 2), 104);
  EXPECT_EQ(zm::LookupKeyword("not", 3), 96);
  EXPECT_EQ(zm::LookupKeyword("null", 4), zm::kKwNull);
  EXPECT_EQ(zm::LookupKeyword("selec", 5), 0);
  EXPECT_EQ(zm::LookupKeyword("is", 2), zm::kKwIs);
  // Every single-word entry is found despite the misplaced run of "is ..." entries.
  for (int kind = zm::kFirstKeyword; kind <= zm::kLastKeyword; ++kind) {
    const std::string word = zm::KeywordText(static_cast<uint8_t>(kind));
    // Entries of several words are skipped, as the lexer forms them by merging single words.
    if (word.find(' ') != std::string::npos) continue;
    EXPECT_EQ(zm::LookupKeyword(word.data(), static_cast<uint32_t>(word.size())), kind) << word;
  }
}

TEST(Keywords, CompareNameNoCaseTreatsAPrefixAsSmaller) {
  // The length belongs to the first name alone; the second ends at its terminator.
  EXPECT_EQ(zm::CompareNameNoCase("IS", 2, "is"), 0);
  EXPECT_EQ(zm::CompareNameNoCase("is", 2, "is null"), -1);
  EXPECT_EQ(zm::CompareNameNoCase("isz", 3, "is"), 1);
  EXPECT_EQ(zm::CompareNameNoCase("a", 1, "b"), -1);
}

TEST(Lexer, NumbersTakeTheirKinds) {
  // 2147483647 is the largest signed 32-bit integer, so one more turns into a decimal. Hexadecimal
  // may use all 32 bits, and 0x123456789 with its nine digits becomes a long hex token.
  const Lexed l = Lex("2147483647 2147483648 0xFFFFFFFF 0x123456789 1. .5 1e5 1.5E-3 0x1f");
  const std::vector<int> kinds = {zm::kTokInteger,     zm::kTokDecimal,     zm::kTokInteger,
                                  zm::kTokLongHex,     zm::kTokDecimal,     zm::kTokDecimal,
                                  zm::kTokApproximate, zm::kTokApproximate, zm::kTokInteger};
  EXPECT_EQ(l.kinds, kinds);
  EXPECT_EQ(l.values[0], 2147483647u);
  EXPECT_EQ(l.values[2], 0xFFFFFFFFu);
  EXPECT_EQ(l.values[8], 31u);
}

TEST(Lexer, MergesKeywordSequencesAndPutsBackIncompleteOnes) {
  Lexed l = Lex("IS NOT NULL not between TIMESTAMP WITH TIME ZONE check on commit");
  EXPECT_EQ(l.kinds, (std::vector<int>{zm::kKwIsNotNull, zm::kKwNotBetween,
                                       zm::kKwTimestampWithTimeZone, zm::kKwCheckOnCommit}));
  EXPECT_EQ(l.texts[0], "IS");  // a merged keyword keeps its first word's text
  // After "is not" the lexer has to see the 5 to know that no longer keyword follows, then deliver
  // is, not and 5 separately. "current utc x" is taken apart in the same way.
  l = Lex("is not 5 current utc x primary key");
  EXPECT_EQ(l.kinds, (std::vector<int>{zm::kKwIs, zm::kKwNot, zm::kTokInteger, zm::kKwCurrent,
                                       zm::kKwUtc, zm::kTokIdentifier, zm::kKwPrimaryKey}));
  l = Lex("current utc timestamp current date");
  EXPECT_EQ(l.kinds, (std::vector<int>{zm::kKwCurrentUtcTimestamp, zm::kKwCurrentDate}));
}

TEST(Lexer, NamedHostVariablesAndIndicators) {
  // ":amount:ind" is one token whose text leaves out the indicator. A keyword such as select may
  // name a host variable, but zone after a colon stays a colon and a keyword.
  Lexed l = Lex(":amount :amount:ind :select :zone");
  EXPECT_EQ(l.kinds, (std::vector<int>{zm::kTokHostVariable, zm::kTokHostVariable,
                                       zm::kTokHostVariable, zm::kTokColon, zm::kKwZone}));
  EXPECT_EQ(l.texts[0], "amount");
  EXPECT_EQ(l.texts[1], "amount");
  EXPECT_EQ(l.texts[2], "select");
}

TEST(Lexer, CommentsQuotedNamesAndOddCharacters) {
  Lexed l = Lex("a--comment\nb // x\nc /* 1 /* 2 */ 3 */ d /* open");
  EXPECT_EQ(l.texts, (std::vector<std::string>{"a", "b", "c", "d"}));
  l = Lex("\"My Col\" _x !");
  // An underscore cannot start a name, so _x is an odd character followed by the identifier x.
  EXPECT_EQ(l.kinds, (std::vector<int>{zm::kTokIdentifier, zm::kTokOther, zm::kTokIdentifier,
                                       zm::kTokOther}));
  EXPECT_EQ(l.texts[0], "My Col");
  l = Lex("\"select\"");
  EXPECT_EQ(l.kinds, (std::vector<int>{zm::kTokIdentifier}));
}

TEST(Lexer, StringLiteralsReportTheirDecodedLength) {
  // The unknown escape \q keeps both its characters. The \x27 stands for a quote but does not
  // close the literal.
  const Lexed l = Lex("'it''s' '\\x41' '\\q' '\\x27'");
  EXPECT_EQ(l.kinds,
            (std::vector<int>{zm::kTokString, zm::kTokString, zm::kTokString, zm::kTokString}));
  // The parser sees the decoded length: 4, 1, 2 and 1 bytes.
  EXPECT_EQ(l.texts[0].size(), 4u);
  EXPECT_EQ(l.texts[1].size(), 1u);
  EXPECT_EQ(l.texts[2].size(), 2u);
  EXPECT_EQ(l.texts[3].size(), 1u);

  SqlStatement statement;
  DsParseContext context(statement);
  char out[16];
  const char source[] = "it''s\\x41\\q";
  // The size passed leaves out the terminator of source. The result is 7 bytes: 4 for it's, 1 for
  // A and 2 for \q.
  const uint32_t n = zm::DsDecodeStringLiteral(context, out, source, sizeof(source) - 1);
  EXPECT_EQ(std::string(out, n), "it'sA\\q");
}

TEST(Lexer, MalformedTokensRaiseTheirCodes) {
  EXPECT_EQ(LexError("1e"), -131);
  EXPECT_EQ(LexError("1e+x"), -131);
  EXPECT_EQ(LexError("0x"), -131);
  EXPECT_EQ(LexError("'abc"), -131);
  EXPECT_EQ(LexError("\"abc"), -131);
  EXPECT_EQ(LexError("\"a\"\"b\""), -134);
  EXPECT_EQ(LexError("'" + std::string(70000, 'x') + "'"), -1313);
  // A token of 32752 bytes is still accepted, while the name of 32753 bytes on the next line is
  // refused.
  EXPECT_EQ(LexError("'" + std::string(32752, 'x') + "'"), 0);
  EXPECT_EQ(LexError(std::string(32753, 'x')), -1313);
}

TEST(Lexer, CutUtf8CharactersNeverStepPastTheEnd) {
  // A lead byte promising three bytes at the end of an unclosed literal.
  EXPECT_EQ(LexError("'ab\xE2", true), -131);
  EXPECT_EQ(LexError("\"ab\xE2", true), -131);
  // A cut character at the end of a name is no error; the name just ends with the text.
  EXPECT_EQ(LexError("x\xE2", true), 0);
  // A lead byte followed by a quote: the quote is no trail byte and still closes the literal.
  const Lexed l = Lex("'\xE2' = 'a'", true);
  // Had the lead byte taken the two bytes after it unseen, the closing quote would have been
  // swallowed and the token kinds would differ.
  EXPECT_EQ(l.kinds, (std::vector<int>{zm::kTokString, zm::kTokEqual, zm::kTokString}));
}

TEST(Lexer, ErrorPositionsAreOffsetsBeyond65535) {
  SqlStatement statement;
  const std::string text = "SELECT " + std::string(70000, ' ') + "1 FROM";
  std::string param;
  EXPECT_EQ(zm::DsParseStatement(statement, text, &param), -131);
  // The text is 7 + 70000 + 6 = 70013 bytes and the table name is missing at its end. A 16-bit
  // position would have wrapped to 4477.
  EXPECT_EQ(statement.error_position, text.size());
  SqlStatement second;
  const std::string bad = "SELECT 1 FROM t WHERE a = 1" + std::string(70000, ' ') + "SELEC";
  EXPECT_EQ(zm::DsParseStatement(second, bad, &param), -131);
  // The part before the spaces is 27 bytes long, so SELEC starts at 27 + 70000.
  EXPECT_EQ(second.error_position, 70027u);
  EXPECT_EQ(param, "SELEC");
}

TEST(Lexer, HostVariablesAreRecordedOnlyWhenHandedToTheParser) {
  SqlStatement statement;
  DsParseContext context(statement);
  // NOT looks ahead at ? to try "not between" and puts it back.
  zm::DsParseText(context, "SELECT 1 FROM t WHERE NOT ? = a AND b = :x");
  // The ? is read twice, once in the look-ahead and once for the parser, yet must be recorded
  // once.
  ASSERT_EQ(zm::DsHostVariableCount(context), 2u);
  // The host variable list has the newest entry first, so x comes before the unnamed ?, whose
  // offset and length are 0. The statement's input nodes checked below run the other way, from
  // first to last.
  const zm::DsHostVarEntry* last = context.host_vars;
  EXPECT_EQ(std::string(statement.text + last->offset, last->length), "x");
  EXPECT_EQ(last->next->offset, 0u);
  EXPECT_EQ(last->next->length, 0u);
  // The input nodes pair with the entries, in order of appearance.
  ASSERT_NE(statement.inputs, nullptr);
  EXPECT_EQ(statement.inputs->name_length, 0u);
  ASSERT_NE(statement.inputs->next_input, nullptr);
  EXPECT_EQ(statement.inputs->next_input->name_length, 1u);
  EXPECT_EQ(statement.inputs->next_input->next_input, nullptr);
}

}  // namespace
