/*
 * Converts text between UTF-16, the process's ANSI code page and the current database's character
 * set, and measures and cuts text by whole characters. SetAnsiCodePage settles which of three
 * routes ANSI text takes: UTF-8, a single-byte page through the tables of its built-in collation
 * record, or a double-byte page through the platform's converter. The functions for database text
 * use UTF-8 when the database does and otherwise follow the ANSI route. Conversions into a buffer
 * stop before the first character that does not fit and report the input used through `consumed`.
 */
#include "zmprov/engine/collation/db_charset.h"

#include <algorithm>
#include <cstring>

#include "platform/text/code_page.h"
#include "zmprov/engine/collation/collation.h"
#include "zmprov/engine/collation/utf.h"
#include "zmprov/engine/value/database_settings.h"

namespace zm {
namespace {

uint32_t g_ansi_code_page = kUtf8CodePage;
constexpr uint8_t kUnknownByte = '?';

// A single-byte page is one in which no byte announces trail bytes.
bool IsSingleByte(const CollationRecord& r) {
  return std::none_of(r.char_class.begin(), r.char_class.end(),
                      [](uint8_t c) { return (c & kClassFollowMask) != 0; });
}

// The built-in record of the ANSI code page: the characters of a single-byte page, the lead
// bytes of a double-byte one. Null when there is none, or for a double-byte page that the
// system cannot convert; the page then converts as UTF-8.
const CollationRecord* FindAnsiRecord(uint32_t code_page) {
  for (const CollationRecord& r : BuiltinCollations()) {
    if (r.charset_number != code_page) continue;
    // A single-byte page needs no system support, because its record already maps each byte to a
    // code point.
    if (IsSingleByte(r) || platform::IsCodePageSupported(code_page)) return &r;
  }
  return nullptr;
}

// Set by SetAnsiCodePage together with g_ansi_multibyte. Null means that ANSI text is converted as
// UTF-8, whatever g_ansi_code_page says.
const CollationRecord* g_ansi_record = nullptr;
// A double-byte page: its characters convert one at a time through the system's converter.
bool g_ansi_multibyte = false;

const CollationRecord* AnsiRecord() { return g_ansi_record; }

// A counted length is taken as it is, so counted text may contain NULs; a scanned length leaves
// the terminator out.
size_t TextLength(const uint8_t* in, uint32_t length) {
  if (length != kNulTerminated) return length;
  size_t n = 0;
  while (in[n] != 0) ++n;
  return n;
}

size_t WideLength(const char16_t* in, uint32_t units) {
  if (units != kNulTerminated) return units;
  size_t n = 0;
  while (in[n] != 0) ++n;
  return n;
}

// Must be checked before the record is used, since the other routes dereference it.
bool AnsiIsUtf8() { return g_ansi_code_page == kUtf8CodePage || AnsiRecord() == nullptr; }

// One wide character (a surrogate pair whole) from `at`: its units.
size_t WideCharUnits(const char16_t* in, size_t at, size_t length) {
  // A high surrogate at the end of the text, or without its low half, counts as one unit.
  return IsHighSurrogate(in[at]) && at + 1 < length && IsLowSurrogate(in[at + 1]) ? 2 : 1;
}

// Gives a single '?' for the whole input when the converter returns no value.
std::string MultiByteOf(const char16_t* in, size_t units) {
  return platform::WideToCodePage(std::u16string_view(in, units), g_ansi_code_page)
      .value_or(std::string(1, static_cast<char>(kUnknownByte)));
}

std::u16string WideOfMultiByte(const uint8_t* in, size_t bytes) {
  const std::string_view text(reinterpret_cast<const char*>(in), bytes);
  return platform::CodePageToWide(text, g_ansi_code_page).value_or(u"?");
}

// Double-byte conversions go a whole character at a time, so that an output is cut only between
// characters and `consumed` counts the input that went out whole. `units_at` gives the input
// units of the character at a position, `convert` that character in the output's form.
template <typename Out, typename In, typename UnitsAt, typename Convert>
size_t ConvertWholeChars(Out* out, size_t out_size, const In* in, size_t length, bool terminate,
                         size_t* consumed, UnitsAt units_at, Convert convert) {
  // One unit is held back for the terminator, and a zero-sized buffer leaves no room at all
  // instead of wrapping around.
  const size_t room = terminate ? (out_size > 0 ? out_size - 1 : 0) : out_size;
  size_t i = 0;
  size_t n = 0;
  while (i < length) {
    const size_t take = units_at(i);
    const auto converted = convert(in + i, take);
    // With room for 3 bytes and two characters of 2 bytes each, the first is written and the
    // second would need 4, so n stays 2 and `consumed` covers the first character only.
    if (n + converted.size() > room) break;
    for (const auto unit : converted) out[n++] = static_cast<Out>(unit);
    i += take;
  }
  if (terminate && out_size > 0) out[n] = 0;
  if (consumed != nullptr) *consumed = i;
  return n;
}

size_t WideToMultiByteBuf(uint8_t* out, size_t out_size, const char16_t* in, uint32_t units,
                          bool terminate, size_t* consumed) {
  const size_t length = WideLength(in, units);
  return ConvertWholeChars(
      out, out_size, in, length, terminate, consumed,
      [&](size_t at) { return WideCharUnits(in, at, length); }, MultiByteOf);
}

size_t WideToMultiByteLength(const char16_t* in, uint32_t units) {
  return MultiByteOf(in, WideLength(in, units)).size();
}

// The bytes of the double-byte character at `at`; one cut by the end counts what is left.
size_t MultiByteCharBytes(const uint8_t* in, size_t at, size_t size) {
  // The follow count excludes the lead byte, hence the 1. The minimum keeps the converter from
  // reading past the text when its last character is cut.
  const size_t n = 1 + (g_ansi_record->char_class[in[at]] & kClassFollowMask);
  return std::min(n, size - at);
}

size_t MultiByteToWideBuf(char16_t* out, size_t out_units, const uint8_t* in, uint32_t length,
                          bool terminate, size_t* consumed) {
  const size_t size = TextLength(in, length);
  return ConvertWholeChars(
      out, out_units, in, size, terminate, consumed,
      [&](size_t at) { return MultiByteCharBytes(in, at, size); }, WideOfMultiByte);
}

size_t MultiByteToWideLength(const uint8_t* in, uint32_t length) {
  return WideOfMultiByte(in, TextLength(in, length)).size();
}

}  // namespace

// The order matters: the record is looked up for the new page, and the multi-byte flag is then
// derived from that record. Results already cached in a WideStringArg are not converted again.
void SetAnsiCodePage(uint32_t code_page) {
  g_ansi_code_page = code_page;
  g_ansi_record = code_page == kUtf8CodePage ? nullptr : FindAnsiRecord(code_page);
  g_ansi_multibyte = g_ansi_record != nullptr && !IsSingleByte(*g_ansi_record);
}

const char* AnsiCodePageCharsetName(uint32_t code_page) {
  struct Entry {
    uint32_t code_page;
    const char* name;
  };
  static constexpr Entry kNames[] = {
      {874, "TIS-620"},       {932, "Windows-31J"},   {936, "GBK"},
      {949, "IBM949"},        {950, "Big5"},          {1250, "windows-1250"},
      {1251, "windows-1251"}, {1252, "windows-1252"}, {1253, "windows-1253"},
      {1254, "windows-1254"}, {1255, "windows-1255"}, {1256, "windows-1256"},
      {1257, "windows-1257"}, {20936, "GB2312"},      {28591, "ISO_8859-1:1987"},
      {28605, "ISO-8859-15"}, {51932, "EUC_JAPAN"},   {51949, "EUC-KR"},
      {65001, "UTF-8"},
  };
  for (const Entry& e : kNames) {
    // The names are string literals, so callers may keep the pointer.
    if (e.code_page == code_page) return e.name;
  }
  return "windows-1252";
}

const char* AnsiCodePageCharsetName() { return AnsiCodePageCharsetName(g_ansi_code_page); }

// This setting picks the character set for conversions. The collation code reads a separate one,
// utf8_mode, to decide how text is weighed.
bool DatabaseIsUtf8() { return CurrentDatabaseSettings().database_utf8; }

// Gives Utf8SequenceLength the pointer signature that CopyWholeChars expects, for text that is
// UTF-8 whatever the database uses.
int Utf8CharLength(const uint8_t* lead) { return Utf8SequenceLength(*lead); }

// Looks at the lead byte only and does not know where the text ends, so callers must clip the
// result. Outside UTF-8 the count comes from the database's own collation record, not from the
// ANSI page's.
int DbCharLength(const uint8_t* lead) {
  const DatabaseSettings& s = CurrentDatabaseSettings();
  if (s.database_utf8) return Utf8SequenceLength(*lead);
  return 1 + (s.collation->char_class[*lead] & kClassFollowMask);
}

size_t CopyWholeChars(uint8_t* out, size_t out_size, const uint8_t* in, uint32_t length,
                      bool terminate, bool* truncated, CharLengthFunction char_length) {
  if (truncated != nullptr) *truncated = false;
  const size_t room = terminate ? (out_size > 0 ? out_size - 1 : 0) : out_size;
  const bool counted = length != kNulTerminated;
  size_t copied = 0;
  // Text that fits is copied in one go without asking for character lengths, so an incomplete last
  // character is copied as it stands.
  if (counted && length <= room) {
    std::copy(in, in + length, out);
    copied = length;
  } else {
    size_t i = 0;
    while (counted ? i < length : in[i] != 0) {
      size_t n = static_cast<size_t>(char_length(in + i));
      // A counted text may end inside a character; what is left of it is then treated as one
      // character.
      if (counted) n = std::min<size_t>(n, length - i);
      // With room for 4 bytes and a text of "ab" plus a three-byte character, "ab" is copied, 2 +
      // 3 exceeds 4, and `truncated` is set.
      if (copied + n > room) {
        if (truncated != nullptr) *truncated = true;
        break;
      }
      std::copy(in + i, in + i + n, out + copied);
      copied += n;
      i += n;
    }
  }
  if (terminate && out_size > 0) out[copied] = 0;
  return copied;
}

// Walks from the start because a trail byte of a double-byte page can have the value of a lead
// byte, so a boundary cannot be found by looking back from the limit. A text that fits is returned
// whole, even if its last character is incomplete.
size_t WholeCharPrefix(const uint8_t* text, size_t length, size_t limit) {
  if (length <= limit) return length;
  size_t i = 0;
  while (i < length) {
    const size_t n = static_cast<size_t>(DbCharLength(text + i));
    if (i + n > limit) break;
    i += n;
  }
  return std::min(i, limit);
}

size_t WideToAnsiBuf(uint8_t* out, size_t out_size, const char16_t* in, uint32_t units,
                     bool terminate, size_t* consumed) {
  if (AnsiIsUtf8()) return WideToUtf8Buf(out, out_size, in, units, terminate, consumed);
  if (g_ansi_multibyte) return WideToMultiByteBuf(out, out_size, in, units, terminate, consumed);
  // Only CodePageByte is called on this temporary binding, and that reads nothing but the record;
  // the utf8_mode value plays no part.
  const Collation table{AnsiRecord(), true};
  const size_t length = WideLength(in, units);
  const size_t room = terminate ? (out_size > 0 ? out_size - 1 : 0) : out_size;
  size_t n = 0;
  // Each UTF-16 unit becomes exactly one byte, so one index serves input and output. A unit the
  // page has no character for becomes '?', and the halves of a surrogate pair are looked up
  // separately.
  for (; n < length && n < room; ++n) {
    const int byte = table.CodePageByte(in[n]);
    out[n] = byte >= 0 ? static_cast<uint8_t>(byte) : kUnknownByte;
  }
  if (terminate && out_size > 0) out[n] = 0;
  if (consumed != nullptr) *consumed = n;
  return n;
}

size_t AnsiToWideBuf(char16_t* out, size_t out_units, const uint8_t* in, uint32_t length,
                     bool terminate, size_t* consumed) {
  if (AnsiIsUtf8()) return Utf8ToWideBuf(out, out_units, in, length, terminate, consumed);
  if (g_ansi_multibyte) return MultiByteToWideBuf(out, out_units, in, length, terminate, consumed);
  const CollationRecord* record = AnsiRecord();
  const size_t size = TextLength(in, length);
  const size_t room = terminate ? (out_units > 0 ? out_units - 1 : 0) : out_units;
  size_t n = 0;
  for (; n < size && n < room; ++n) {
    const uint8_t b = in[n];
    // For an upper byte, byte_map gives the index in code_points where its character stands.
    out[n] = b < kAsciiLimit ? b : record->code_points[record->byte_map[b]];
  }
  if (terminate && out_units > 0) out[n] = 0;
  if (consumed != nullptr) *consumed = n;
  return n;
}

// The result does not depend on the capacity, so a caller can compare the two to see whether the
// text was cut, or pass capacity 0 to learn the size.
size_t CopyAnsiToWide(char16_t* out, size_t capacity, const uint8_t* in, uint32_t length) {
  // On a single-byte page each byte becomes one unit, so the byte count is the answer; a
  // double-byte page replaces it on the next line.
  size_t needed = AnsiIsUtf8() ? Utf8ToWideLength(in, length) : TextLength(in, length);
  if (g_ansi_multibyte) needed = MultiByteToWideLength(in, length);
  AnsiToWideBuf(out, capacity, in, length, capacity > 0, nullptr);
  return needed + 1;
}

// Takes the same branches as WideToDbChars and has to follow any change there, since
// ToDatabaseCharset sizes its buffer from this result.
size_t WideToDbCharLength(const char16_t* text, uint32_t units) {
  if (DatabaseIsUtf8()) return WideToUtf8Length(text, units);
  if (g_ansi_multibyte) return WideToMultiByteLength(text, units);
  return AnsiIsUtf8() ? WideToUtf8Length(text, units) : WideLength(text, units);
}

size_t DbToWideCharLength(const uint8_t* text, uint32_t length) {
  if (DatabaseIsUtf8() || AnsiIsUtf8()) return Utf8ToWideLength(text, length);
  return TextLength(text, length);
}

size_t WideToDbChars(uint8_t* out, size_t out_size, const char16_t* in, uint32_t units,
                     bool terminate, size_t* consumed) {
  if (DatabaseIsUtf8()) return WideToUtf8Buf(out, out_size, in, units, terminate, consumed);
  return WideToAnsiBuf(out, out_size, in, units, terminate, consumed);
}

size_t DbToWideChars(char16_t* out, size_t out_units, const uint8_t* in, uint32_t length,
                     bool terminate, size_t* consumed) {
  if (DatabaseIsUtf8()) return Utf8ToWideBuf(out, out_units, in, length, terminate, consumed);
  return AnsiToWideBuf(out, out_units, in, length, terminate, consumed);
}

std::string MakeCountedString(const char* text, uint32_t length) {
  const auto* bytes = reinterpret_cast<const uint8_t*>(text);
  // The cut keeps the count within 16 bits, so the cast below cannot wrap. Character boundaries
  // follow the current database's character set.
  const size_t n = WholeCharPrefix(bytes, TextLength(bytes, length), UINT16_MAX);
  const auto counted = static_cast<uint16_t>(n);
  std::string out(sizeof(counted), '\0');
  // The count is stored in the machine's own byte order and covers the text bytes only, not
  // itself.
  std::memcpy(out.data(), &counted, sizeof(counted));
  out.append(text, n);
  return out;
}

// The pointer belongs to this object and stays valid as long as the object is neither changed nor
// destroyed. The first result is kept, so a later change of the current database does not alter
// it.
const char* WideStringArg::ToDatabaseCharset() {
  if (text_ == nullptr) return nullptr;
  if (!have_database_) {
    // The extra byte is for the terminator, which the conversion takes out of the size it is
    // given.
    database_.resize(WideToDbCharLength(text_, kNulTerminated) + 1);
    const size_t n = WideToDbChars(reinterpret_cast<uint8_t*>(database_.data()), database_.size(),
                                   text_, kNulTerminated, true, nullptr);
    // Shrinks the string to the bytes written, so its size no longer counts the terminator.
    database_.resize(n);
    have_database_ = true;
  }
  return database_.c_str();
}

const char* WideStringArg::ToAnsi() {
  if (text_ == nullptr) return nullptr;
  if (!have_ansi_) {
    // On a single-byte page this is enough, as each unit needs one byte and the UTF-8 length
    // counts at least one per unit.
    ansi_.resize(WideToUtf8Length(text_, kNulTerminated) + 1);
    const size_t n = WideToAnsiBuf(reinterpret_cast<uint8_t*>(ansi_.data()), ansi_.size(), text_,
                                   kNulTerminated, true, nullptr);
    ansi_.resize(n);
    have_ansi_ = true;
  }
  return ansi_.c_str();
}

}  // namespace zm
