/*
 * Cuts statement text into raw tokens, one for each DsLexToken call. DsLexStart puts the position
 * at the start of the text; a call then skips blanks and comments, picks a scanner by the first
 * bytes, fills context.raw and moves context.pos past the token. Blanks and letters are judged by
 * the class table that the DsParseContext constructor picks, and DsStepChar crosses multi-byte
 * characters whole. The text must end in a NUL, because the scanners find its end by that byte.
 * Errors go through DsRaise, which records them in the statement and does not return.
 */
#include <algorithm>
#include <array>

#include "zmprov/engine/collation/collation.h"
#include "zmprov/engine/collation/db_charset.h"
#include "zmprov/engine/collation/utf.h"
#include "zmprov/engine/error/sql_code.h"
#include "zmprov/engine/value/sql_type.h"
#include "zmprov/query/parse/parse_context.h"
#include "zmprov/query/parse/token_kind.h"

namespace zm {

namespace {

constexpr int32_t kSyntaxError = static_cast<int32_t>(SqlCode::kSyntaxError);
constexpr int32_t kLongTypeNotAllowed = static_cast<int32_t>(SqlCode::kLongTypeNotAllowed);
constexpr int32_t kTokenTooLong = -1313;
// Eight hex digits fill the 32 bits of DsRawToken::value.
constexpr uint32_t kMaxShortHexDigits = 8;
// The largest signed 32-bit integer: 2147483647 stays an integer token, 2147483648 becomes a
// decimal one.
constexpr uint64_t kMaxIntegerToken = 2147483647;
constexpr uint8_t kUtf8TrailMask = 0xC0;
constexpr uint8_t kUtf8TrailBits = 0x80;
constexpr int kDecimalBase = 10;
constexpr int kHexBase = 16;
constexpr uint32_t kBackslashCodeLength = 4;  // \xHH
constexpr uint8_t kLineFeed = '\n';

// Character classes of ASCII, used when no database collation is bound.
constexpr std::array<uint8_t, 256> MakeAsciiClasses() {
  std::array<uint8_t, 256> classes{};
  for (int c = 0; c < 256; ++c) {
    uint8_t k = 0;
    if (c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v') {
      k = kClassWhiteSpace;
    }
    if (c >= '0' && c <= '9') k = kClassDigit;
    // Bytes from 0x80 up count as letters, so a name with non-ASCII characters stays one
    // identifier. The underscore gets no class: under this table it can continue a name but not
    // start one.
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c >= 0x80) k = kClassLetter;
    classes[static_cast<size_t>(c)] = k;
  }
  return classes;
}
constexpr std::array<uint8_t, 256> kAsciiClasses = MakeAsciiClasses();

// Goes through an unsigned type because plain char may be signed, and a byte such as 0xE9 would
// then give a negative table index.
uint8_t Byte(const char* p) { return static_cast<uint8_t>(*p); }

uint8_t ClassOf(const DsParseContext& c, const char* p) { return c.char_class[Byte(p)]; }
bool IsSpace(const DsParseContext& c, const char* p) {
  return (ClassOf(c, p) & kClassWhiteSpace) != 0;
}
bool IsDigit(const char* p) { return *p >= '0' && *p <= '9'; }
bool IsLetter(const DsParseContext& c, const char* p) {
  return (ClassOf(c, p) & kClassLetter) != 0;
}
int HexValue(char ch) {
  if (ch >= '0' && ch <= '9') return ch - '0';
  if (ch >= 'a' && ch <= 'f') return ch - 'a' + kDecimalBase;
  if (ch >= 'A' && ch <= 'F') return ch - 'A' + kDecimalBase;
  // The NUL ends up here too, so a loop that runs while the value is not negative stops at the end
  // of the text.
  return -1;
}
// The tests run left to right and stop at the first mismatch, so a NUL ends them before a later
// byte is read. An incomplete code such as \x4 before a quote stays ordinary text.
bool IsBackslashCode(const char* p) {
  return p[0] == '\\' && (p[1] == 'x' || p[1] == 'X') && HexValue(p[2]) >= 0 && HexValue(p[3]) >= 0;
}

uint32_t OffsetOf(const DsParseContext& c, const char* p) {
  return static_cast<uint32_t>(p - c.text);
}

// Leaves raw.value alone, and sets decoded_length to the raw length; ScanString lowers it
// afterwards.
void SetRaw(DsParseContext& c, uint8_t kind, const char* start, const char* end) {
  c.raw.kind = kind;
  c.raw.start = start;
  c.raw.length = static_cast<uint32_t>(end - start);
  c.raw.decoded_length = c.raw.length;
}

[[noreturn]] void RaiseRaw(DsParseContext& c, int32_t code, const char* start, const char* end) {
  DsRaise(c, code, OffsetOf(c, start), start, static_cast<uint32_t>(end - start));
}

// Loops because blanks and comments can follow each other in any order. Returns the first byte of
// a token or the terminating NUL.
const char* SkipComments(DsParseContext& c, const char* p) {
  for (;;) {
    while (*p != '\0' && IsSpace(c, p)) p = DsStepChar(c, p);
    // This runs before any operator is looked at, so 5--3 gives the number 5 and the rest of the
    // line is a comment.
    if ((p[0] == '-' && p[1] == '-') || (p[0] == '/' && p[1] == '/')) {
      while (*p != '\0' && Byte(p) != kLineFeed) p = DsStepChar(c, p);
      continue;
    }
    if (p[0] == '/' && p[1] == '*') {
      int depth = 1;
      p += 2;
      while (*p != '\0' && depth > 0) {
        if (p[0] == '/' && p[1] == '*') {
          ++depth;
          p += 2;
        } else if (p[0] == '*' && p[1] == '/') {
          --depth;
          p += 2;
        } else {
          p = DsStepChar(c, p);
        }
      }
      continue;
    }
    return p;
  }
}

// Returns p unchanged when no exponent follows. Once an e is seen, digits are required: 1e5
// becomes approximate, while 1e and 1e+ raise a syntax error that shows the number from start.
const char* ScanExponent(DsParseContext& c, const char* start, const char* p) {
  if (*p != 'e' && *p != 'E') return p;
  const char* q = p + 1;
  if (*q == '+' || *q == '-') ++q;
  if (!IsDigit(q)) RaiseRaw(c, kSyntaxError, start, q);
  while (IsDigit(q)) ++q;
  c.raw.kind = kTokApproximate;
  return q;
}

// Sets raw.kind and raw.value and returns the end; DsLexToken fills in the token's range.
const char* ScanNumber(DsParseContext& c, const char* start) {
  const char* p = start;
  if (p[0] == '0' && (p[1] == 'x' || p[1] == 'X')) {
    p += 2;
    const char* digits = p;
    uint32_t value = 0;
    while (HexValue(*p) >= 0) {
      // From the ninth digit on, the shift pushes the top bits out: 0x123456789 leaves 0x23456789.
      // Such a token is marked kTokLongHex, so its value must not be used as the number.
      value = (value << 4) | static_cast<uint32_t>(HexValue(*p));
      ++p;
    }
    const auto count = static_cast<uint32_t>(p - digits);
    if (count == 0) RaiseRaw(c, kSyntaxError, start, p);
    // Leading zeros count as digits, so 0x000000001, with nine, is a long hex token.
    c.raw.kind = count <= kMaxShortHexDigits ? kTokInteger : kTokLongHex;
    c.raw.value = value;
    return p;
  }
  c.raw.kind = kTokInteger;
  uint64_t value = 0;
  if (*p != '.') {
    while (IsDigit(p)) {
      // Adding up stops once the number has turned decimal, so a long run of digits cannot
      // overflow the 64-bit value.
      if (c.raw.kind == kTokInteger) {
        value = value * kDecimalBase + static_cast<uint64_t>(*p - '0');
        if (value > kMaxIntegerToken) c.raw.kind = kTokDecimal;
      }
      ++p;
    }
  }
  if (*p == '.') {
    c.raw.kind = kTokDecimal;
    ++p;
    while (IsDigit(p)) ++p;
  }
  // Holds the number just for an integer token; for a decimal or approximate one the token's text
  // has to be read.
  c.raw.value = static_cast<uint32_t>(value);
  return ScanExponent(c, start, p);
}

struct Punctuation {
  const char* text;
  uint8_t kind;
};
// Two-character forms first, so that the longest match wins.
constexpr std::array<Punctuation, 25> kPunctuation = {{
    {"!<", kTokNotLess},  {"!=", kTokNotEqualBang}, {"!>", kTokNotGreater}, {"<=", kTokLessEqual},
    {"<>", kTokNotEqual}, {">=", kTokGreaterEqual}, {"||", kTokConcat},     {"%", kTokPercent},
    {"&", kTokAmpersand}, {"(", kTokLeftParen},     {")", kTokRightParen},  {"*", kTokStar},
    {"+", kTokPlus},      {",", kTokComma},         {"-", kTokMinus},       {".", kTokDot},
    {"/", kTokSlash},     {":", kTokColon},         {"<", kTokLess},        {"=", kTokEqual},
    {">", kTokGreater},   {"?", kTokHostVariable},  {"^", kTokCaret},       {"|", kTokBar},
    {"~", kTokTilde},
}};

const char* ScanPunctuation(DsParseContext& c, const char* p) {
  for (const Punctuation& entry : kPunctuation) {
    // Entries may be one or two characters long; a longer one would be matched by its first two.
    const size_t n = entry.text[1] == '\0' ? 1 : 2;
    if (p[0] == entry.text[0] && (n == 1 || p[1] == entry.text[1])) {
      c.raw.kind = entry.kind;
      return p + n;
    }
  }
  // An unmatched byte raises no error here: it becomes a one-byte token of its own kind.
  c.raw.kind = kTokOther;
  return p + 1;
}

// Leaves the content encoded and points raw at it without the quotes. A NUL before the closing
// quote raises at the opening one.
const char* ScanString(DsParseContext& c, const char* quote) {
  const char* p = quote + 1;
  // Counts the bytes decoding will drop: one for a doubled quote, three for a \xHH code. For
  // 'it''s' the raw length is 5 and the decoded length 4. The rules must match those of
  // DsDecodeStringLiteral, or decoded_length will not fit its result.
  uint32_t removed = 0;
  for (;;) {
    if (*p == '\0') RaiseRaw(c, kSyntaxError, quote, p);
    if (*p == '\'') {
      if (p[1] != '\'') break;
      p += 2;
      ++removed;
    } else if (IsBackslashCode(p)) {
      p += kBackslashCodeLength;
      removed += kBackslashCodeLength - 1;
    } else {
      p = DsStepChar(c, p);
    }
  }
  SetRaw(c, kTokString, quote + 1, p);
  c.raw.decoded_length = c.raw.length - removed;
  return p + 1;
}

const char* ScanQuotedName(DsParseContext& c, const char* quote) {
  const char* p = quote + 1;
  while (*p != '"') {
    if (*p == '\0') RaiseRaw(c, kSyntaxError, quote, p);
    p = DsStepChar(c, p);
  }
  // A doubled quote is not an escape inside a quoted name; it raises.
  if (p[1] == '"') RaiseRaw(c, kLongTypeNotAllowed, quote, p + 2);
  SetRaw(c, kTokIdentifier, quote + 1, p);
  return p + 1;
}

}  // namespace

// Leaves text and pos null; DsParseText sets them. char_class points into the collation record
// rather than at a copy, so that record must outlive the context.
DsParseContext::DsParseContext(SqlStatement& s) : statement(s), arena(s.arena) {
  const Collation collation = CurrentCollation();
  char_class =
      collation.record != nullptr ? collation.record->char_class.data() : kAsciiClasses.data();
  utf8 = DatabaseIsUtf8();
}

void DsRaise(DsParseContext& context, int32_t sqlcode, uint32_t position, const char* param,
             uint32_t param_length) {
  context.statement.sqlcode = sqlcode;
  context.statement.error_position = position;
  const char* text = nullptr;
  if (param != nullptr) {
    // The copy lives in the context, so DsParseStatement can still read it after the unwinding.
    // Longer text is cut to 256 bytes.
    context.error_param.assign(param, std::min(param_length, kMaxErrorParam));
    text = context.error_param.c_str();
  } else {
    context.error_param.clear();
  }
  RaiseAtStatement(sqlcode, position, text);
}

void DsRaiseAtToken(DsParseContext& context, int32_t sqlcode, const DsToken& token) {
  // The end token has no text to show, so the error carries just a position. DsRaise does not
  // return, so the next line runs for other tokens.
  if (token.kind == kTokenEnd) DsRaise(context, sqlcode, token.offset);
  DsRaise(context, sqlcode, token.offset, token.start, token.raw_length);
}

// Stays put on the NUL and otherwise moves at least one byte, which the scanning loops rely on to
// finish.
const char* DsStepChar(const DsParseContext& context, const char* position) {
  if (*position == '\0') return position;
  const uint8_t lead = Byte(position);
  int length =
      context.utf8 ? Utf8SequenceLength(lead) : 1 + (context.char_class[lead] & kClassFollowMask);
  if (length < 1) length = 1;
  const char* p = position + 1;
  for (int i = 1; i < length; ++i, ++p) {
    // A character cut short by the end of the text must not carry the caller past the NUL.
    if (*p == '\0') break;
    // A broken sequence ends before the first byte that is not a trail byte. After a lone 0xC3, a
    // closing quote is thus still seen as a quote.
    if (context.utf8 && (Byte(p) & kUtf8TrailMask) != kUtf8TrailBits) break;
  }
  return p;
}

const char* DsSkipWhiteSpace(const DsParseContext& context, const char* position) {
  while (*position != '\0' && IsSpace(context, position)) {
    position = DsStepChar(context, position);
  }
  return position;
}

// context.text must be set first. Calling it again rewinds to the first token.
void DsLexStart(DsParseContext& context) {
  context.pos = context.text;
  context.raw = DsRawToken{kTokOther, nullptr, 0, 0, 0};
}

uint8_t DsLexToken(DsParseContext& c) {
  const char* p = SkipComments(c, c.pos);
  c.raw.value = 0;
  const char* end = p;
  if (*p == '\0') {
    SetRaw(c, kTokenEnd, p, p);
  } else if (IsLetter(c, p)) {
    end = DsStepChar(c, p);
    while (*end != '\0' && (IsLetter(c, end) || IsDigit(end) || *end == '_')) {
      end = DsStepChar(c, end);
    }
    SetRaw(c, kTokIdentifier, p, end);
    // The name is not NUL-terminated, so its length goes along. Quoted names skip this lookup and
    // stay identifiers even when they spell a keyword.
    const uint8_t keyword = LookupKeyword(p, c.raw.length);
    if (keyword != 0) {
      c.raw.kind = keyword;
      c.raw.value = keyword;
    }
  } else if (*p == '"') {
    end = ScanQuotedName(c, p);
  } else if (*p == '\'') {
    // Must come before the punctuation branch, whose table has no quote character.
    end = ScanString(c, p);
  } else if (IsDigit(p) || (p[0] == '.' && IsDigit(p + 1))) {
    // A dot counts as a number when a digit follows: .5 comes here, while the dot in t.a becomes
    // punctuation.
    end = ScanNumber(c, p);
    const uint8_t kind = c.raw.kind;
    const uint32_t value = c.raw.value;
    SetRaw(c, kind, p, end);
    c.raw.value = value;
  } else {
    end = ScanPunctuation(c, p);
    const uint8_t kind = c.raw.kind;
    SetRaw(c, kind, p, end);
  }
  // The length leaves out quotes but counts a literal before decoding. A token that fails is
  // longer than kMaxErrorParam, so the bytes passed on lie inside it.
  if (c.raw.length > kMaxTokenLength) {
    DsRaise(c, kTokenTooLong, OffsetOf(c, c.raw.start), c.raw.start, kMaxErrorParam);
  }
  // At the end of the text this stays on the NUL, so further calls return kTokenEnd again.
  c.pos = end;
  return c.raw.kind;
}

uint32_t DsDecodeStringLiteral(const DsParseContext& context, char* destination, const char* source,
                               uint32_t length) {
  // The destination needs room for the decoded length, which is at most the source length. No NUL
  // is added.
  const char* p = source;
  const char* end = source + length;
  uint32_t out = 0;
  while (p < end) {
    if (p[0] == '\'' && p + 1 < end && p[1] == '\'') {
      destination[out++] = '\'';
      p += 2;
    } else if (p + kBackslashCodeLength <= end && IsBackslashCode(p)) {
      // For \x41 this is 4 * 16 + 1 = 65, the letter A.
      destination[out++] = static_cast<char>(HexValue(p[2]) * kHexBase + HexValue(p[3]));
      p += kBackslashCodeLength;
    } else {
      const char* next = DsStepChar(context, p);
      // DsStepChar does not move on a NUL and knows nothing of end, so both cases fall back to
      // copying one byte. This keeps the loop moving and inside the source.
      if (next == p || next > end) next = p + 1;
      while (p < next) destination[out++] = *p++;
    }
  }
  return out;
}

// Folds ASCII letters alone; other bytes must match exactly, whatever the collation.
bool NamesEqualNoCase(const char* name1, uint32_t length1, const char* name2, uint32_t length2) {
  if (length1 != length2) return false;
  for (uint32_t i = 0; i < length1; ++i) {
    char a = name1[i];
    char b = name2[i];
    if (a >= 'A' && a <= 'Z') a = static_cast<char>(a - 'A' + 'a');
    if (b >= 'A' && b <= 'Z') b = static_cast<char>(b - 'A' + 'a');
    if (a != b) return false;
  }
  return true;
}

}  // namespace zm

namespace zm {

bool NamesEqualCollation(const char* name1, uint32_t length1, const char* name2, uint32_t length2) {
  // Names of different byte lengths are unequal, even if the collation would rank them the same.
  if (length1 != length2) return false;
  return CollationCompareNames(reinterpret_cast<const uint8_t*>(name1), length1,
                               reinterpret_cast<const uint8_t*>(name2), length2) == 0;
}

bool DsInputMatchesName(const DsExpr* input, const SqlStatement& statement, const char* name,
                        uint32_t length) {
  // Needs statement.text to be the text the input was parsed from, since the name is kept as an
  // offset into it.
  return input->name_length == length &&
         NamesEqualCollation(statement.text + input->name_offset, input->name_length, name, length);
}

}  // namespace zm
