/*
 * Formats printf-style text with Windows sizes and letters into a caller's buffer, one template
 * serving char and char16_t. Run copies literal text and passes each "%" to Parse, which fills a
 * Spec, then to Convert, which fetches the argument and formats it. The results go through Output,
 * which writes what fits and counts the rest, so the return value is settled last. Arguments come
 * off one va_list in format order: "*" width, "*" precision, value. Taking one with the wrong type
 * upsets those after it. Text of the other character kind is converted through the ANSI code page.
 */
#include "platform/text/wide_format.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <string>
#include <string_view>
#include <system_error>
#include <type_traits>

#include "platform/text/code_page.h"

namespace platform {
namespace {

constexpr int kDoesNotFit = -1;
constexpr int kDefaultFloatPrecision = 6;
constexpr size_t kFloatDigitsRoom = 340;  // integral digits of the largest double, and more
constexpr int kPointerDigits = 16;
constexpr int kHexBase = 16;
constexpr int kOctalBase = 8;
constexpr int kDecimalBase = 10;
constexpr std::string_view kNullText = "(null)";

// The argument's size in Windows terms: kLong32 is a 32-bit `long` even where the compiler's own
// has 64 bits. On a text conversion the same value asks for wide characters.
enum class Size { kDefault, kChar, kShort, kLong32, kLong64, kSizeT, kNarrow, kWide };

// One conversion: the flags, width, precision, size prefix and the letter.
struct Spec {
  bool left = false;
  bool plus = false;
  bool space = false;
  bool alternate = false;
  bool zero = false;
  // Not negative once parsed, as a negative "*" sets `left` and gives its size; the casts to
  // size_t rely on it.
  int width = 0;
  // Differs from 0: for integers a given precision turns off zero padding, and precision 0 prints
  // no digits for the value 0.
  int precision = -1;  // none
  Size size = Size::kDefault;
  char conversion = 0;
};

// Writes into the caller's buffer and goes on counting past its end.
template <typename CharT>
class Output {
 public:
  Output(CharT* buffer, size_t count) : buffer_(buffer), count_(count) {}

  void Put(CharT c) {
    if (length_ < count_) buffer_[length_] = c;
    ++length_;
  }
  void Repeat(CharT c, size_t n) {
    // With a buffer of 16, a width of 1000000 writes at most 16 blanks while the count grows by
    // the full number.
    std::fill_n(buffer_ + length_, Room(n), c);
    length_ += n;
  }
  template <typename Unit>
  void Append(std::basic_string_view<Unit> text) {
    const size_t room = Room(text.size());
    // A plain cast with no code page: the narrow text that reaches a wide buffer here is signs,
    // prefixes and digits, which are ASCII.
    for (size_t i = 0; i < room; ++i) buffer_[length_ + i] = static_cast<CharT>(text[i]);
    length_ += text.size();
  }

  // How many of n more characters still fit into the buffer.
  size_t Room(size_t n) const {
    // Tested first, as count_ - length_ would wrap once the text has outgrown the buffer.
    if (length_ >= count_) return 0;
    return n < count_ - length_ ? n : count_ - length_;
  }

  // With a buffer of 4, "abc" is terminated and gives 3, "abcd" fills it without a terminator and
  // gives 4, and "abcde" leaves "abcd" without a terminator and gives -1. So the buffer is a
  // terminated text only when the result lies from 0 to count - 1.
  int Finish() {
    if (length_ > count_) return kDoesNotFit;
    if (length_ == count_) return static_cast<int>(count_);
    buffer_[length_] = 0;
    return static_cast<int>(length_);
  }

 private:
  CharT* buffer_;
  size_t count_;
  size_t length_ = 0;
};

template <typename Unit>
size_t BoundedLength(const Unit* text, int precision) {
  size_t length = 0;
  // The limit is tested before the unit is read, so with a precision the text needs no terminator:
  // "%.3s" reads three units at most.
  while ((precision < 0 || length < static_cast<size_t>(precision)) && text[length] != 0) {
    ++length;
  }
  return length;
}

// Enough for 64 bits in octal, the longest of the bases.
constexpr size_t kMaxIntegerDigits = 22;

// The digits of a value, kept in place: formatting a number allocates nothing.
class IntegerDigits {
 public:
  // Fills the array from its end, lowest digit first; the do loop makes 0 come out as "0". View
  // points into this object, so it must not outlive it.
  IntegerDigits(uint64_t value, int base, bool upper) {
    const char* const digits = upper ? "0123456789ABCDEF" : "0123456789abcdef";
    do {
      digits_[--first_] = digits[value % static_cast<uint64_t>(base)];
      value /= static_cast<uint64_t>(base);
    } while (value != 0);
  }
  std::string_view View() const {
    return std::string_view(digits_ + first_, kMaxIntegerDigits - first_);
  }

 private:
  char digits_[kMaxIntegerDigits];
  size_t first_ = kMaxIntegerDigits;
};

std::string ToUpperAscii(std::string text) {
  for (char& c : text) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return text;
}

template <typename CharT>
class Formatter {
 public:
  // `args` stays the caller's: it must outlive the formatter.
  Formatter(CharT* buffer, size_t count, va_list* args) : out_(buffer, count), args_(args) {}

  int Run(const CharT* format) {
    while (*format != 0) {
      if (*format != '%') {
        const CharT* literal = format;
        while (*format != 0 && *format != '%') ++format;
        out_.Append(std::basic_string_view<CharT>(literal, static_cast<size_t>(format - literal)));
        continue;
      }
      const CharT* start = format;
      Spec spec;
      format = Parse(format + 1, spec);
      // A refused conversion takes no value argument, though its "*" arguments are already gone.
      if (!Convert(spec)) {
        // Unknown or refused conversion: copied as written.
        for (const CharT* p = start; p != format; ++p) out_.Put(*p);
      }
    }
    return out_.Finish();
  }

 private:
  static constexpr bool kWideOutput = std::is_same_v<CharT, char16_t>;

  static bool Is(CharT c, char letter) { return c == static_cast<CharT>(letter); }

  // The next argument. The analyzer does not follow a va_list handed over by pointer.
  template <typename T>
  T Next() {
    // T must be the promoted type: char and short arrive as int, float as double.
    return va_arg(*args_, T);  // NOLINT(clang-analyzer-valist.Uninitialized)
  }

  const CharT* Parse(const CharT* p, Spec& spec) {
    // Flags come in any order and may repeat. Zeros are used up here, so "%05d" is the flag 0 and
    // the width 5.
    for (;; ++p) {
      if (Is(*p, '-')) {
        spec.left = true;
      } else if (Is(*p, '+')) {
        spec.plus = true;
      } else if (Is(*p, ' ')) {
        spec.space = true;
      } else if (Is(*p, '#')) {
        spec.alternate = true;
      } else if (Is(*p, '0')) {
        spec.zero = true;
      } else {
        break;
      }
    }
    p = ParseNumber(p, spec.width, true, spec);
    if (Is(*p, '.')) p = ParseNumber(p + 1, spec.precision, false, spec);
    p = ParseSize(p, spec);
    // The terminator is not stepped over, or Run would read past the format. A lone "%" at the end
    // leaves the conversion 0 and is copied as written.
    if (*p != 0 && *p < 0x80) spec.conversion = static_cast<char>(*p++);
    return p;
  }

  // Digits or "*" for the width or the precision. A negative "*" width means "-" and its
  // size; a negative "*" precision means none; "." alone is precision 0.
  const CharT* ParseNumber(const CharT* p, int& value, bool is_width, Spec& spec) {
    if (Is(*p, '*')) {
      const int argument = Next<int>();
      if (is_width && argument < 0) {
        spec.left = true;
        // Negating INT32_MIN would overflow.
        value = argument == INT32_MIN ? INT32_MAX : -argument;
      } else {
        value = argument < 0 ? -1 : argument;
      }
      return p + 1;
    }
    value = 0;
    while (*p >= '0' && *p <= '9') {
      const int digit = static_cast<int>(*p++ - '0');
      // A digit that would overflow is dropped but still passed over, so it does not turn up as
      // text: 99999999999 gives 999999999.
      if (value < (INT32_MAX - digit) / kDecimalBase) value = value * kDecimalBase + digit;
    }
    return p;
  }

  const CharT* ParseSize(const CharT* p, Spec& spec) {
    // Longer prefixes are tried before shorter ones, or "hh" would be read as "h" and a stray
    // letter. A later character is read only after the one before it matched, so the look-ahead
    // stops at the terminator.
    if (Is(p[0], 'h')) {
      if (Is(p[1], 'h')) {
        spec.size = Size::kChar;
        return p + 2;
      }
      spec.size = Size::kShort;
      return p + 1;
    }
    if (Is(p[0], 'l')) {
      if (Is(p[1], 'l')) {
        spec.size = Size::kLong64;
        return p + 2;
      }
      spec.size = Size::kLong32;
      return p + 1;
    }
    if (Is(p[0], 'I')) {
      if (Is(p[1], '6') && Is(p[2], '4')) {
        spec.size = Size::kLong64;
        return p + 3;
      }
      if (Is(p[1], '3') && Is(p[2], '2')) {
        spec.size = Size::kLong32;
        return p + 3;
      }
      spec.size = Size::kSizeT;
      return p + 1;
    }
    if (Is(p[0], 'z') || Is(p[0], 't') || Is(p[0], 'j')) {
      spec.size = Is(p[0], 'j') ? Size::kLong64 : Size::kSizeT;
      return p + 1;
    }
    if (Is(p[0], 'w')) {
      spec.size = Size::kWide;
      return p + 1;
    }
    if (Is(p[0], 'L')) return p + 1;  // a long double is a double, as on Windows
    return p;
  }

  bool Convert(const Spec& spec) {
    switch (spec.conversion) {
      case '%':
        out_.Put(static_cast<CharT>('%'));
        return true;
      case 'd':
      case 'i':
        FormatSigned(spec);
        return true;
      case 'u':
        FormatUnsigned(spec, kDecimalBase);
        return true;
      case 'o':
        FormatUnsigned(spec, kOctalBase);
        return true;
      case 'x':
      case 'X':
        FormatUnsigned(spec, kHexBase);
        return true;
      case 'p':
        FormatPointer(spec);
        return true;
      case 'c':
      case 'C':
        FormatCharacter(spec);
        return true;
      case 's':
      case 'S':
        FormatText(spec);
        return true;
      case 'f':
      case 'F':
      case 'e':
      case 'E':
      case 'g':
      case 'G':
      case 'a':
      case 'A':
        FormatFloat(spec);
        return true;
      default:
        return false;  // %n among them: nothing is ever written through an argument
    }
  }

  int64_t SignedArgument(Size size) {
    switch (size) {
      case Size::kLong64:
        return Next<long long>();
      case Size::kSizeT:
        return Next<ptrdiff_t>();
      case Size::kChar:
        // Cuts the promoted int back to its declared size: 255 passed to "%hhd" prints as -1.
        return static_cast<signed char>(Next<int>());
      case Size::kShort:
        return static_cast<short>(Next<int>());
      default:
        return Next<int>();  // a Windows long is 32 bits
    }
  }

  uint64_t UnsignedArgument(Size size) {
    switch (size) {
      case Size::kLong64:
        return Next<unsigned long long>();
      case Size::kSizeT:
        return Next<size_t>();
      case Size::kChar:
        return static_cast<unsigned char>(Next<unsigned int>());
      case Size::kShort:
        return static_cast<unsigned short>(Next<unsigned int>());
      default:
        return Next<unsigned int>();
    }
  }

  void FormatSigned(const Spec& spec) {
    const int64_t value = SignedArgument(spec.size);
    // Negated as an unsigned number because the smallest int64_t has the magnitude 2^63, which
    // int64_t cannot hold.
    const uint64_t magnitude =
        value < 0 ? uint64_t{0} - static_cast<uint64_t>(value) : static_cast<uint64_t>(value);
    std::string_view prefix;
    if (value < 0) {
      prefix = "-";
    } else if (spec.plus) {
      prefix = "+";
    } else if (spec.space) {
      prefix = " ";
    }
    EmitInteger(spec, prefix, magnitude, kDecimalBase);
  }

  void FormatUnsigned(const Spec& spec, int base) {
    const uint64_t value = UnsignedArgument(spec.size);
    std::string_view prefix;
    // As in C, zero gets no base prefix: "%#x" of 0 prints "0".
    if (spec.alternate && base == kHexBase && value != 0) {
      prefix = spec.conversion == 'X' ? "0X" : "0x";
    }
    EmitInteger(spec, prefix, value, base);
  }

  void EmitInteger(const Spec& spec, std::string_view prefix, uint64_t magnitude, int base) {
    const IntegerDigits plain(magnitude, base, spec.conversion == 'X');
    std::string_view digits = plain.View();
    if (spec.precision == 0 && magnitude == 0) digits = std::string_view();
    const bool widened = spec.precision > 0 && digits.size() < static_cast<size_t>(spec.precision);
    const bool octal_zero =
        spec.alternate && base == kOctalBase && (digits.empty() || digits[0] != '0');
    // The common case sends the digits out from where they lie; a string is built only when zeros
    // must be added.
    if (!widened && !octal_zero) {
      EmitNumber(spec, prefix, digits, spec.precision < 0);
      return;
    }
    std::string padded(digits);
    if (widened) padded.insert(0, static_cast<size_t>(spec.precision) - padded.size(), '0');
    // The precision may have supplied the leading zero already: "%#.3o" of 8 turns "10" into "010"
    // and adds no other. "%#.0o" of 0 starts with no digits and ends as "0".
    if (octal_zero && (padded.empty() || padded[0] != '0')) padded.insert(padded.begin(), '0');
    EmitNumber(spec, prefix, padded, spec.precision < 0);
  }

  // Sign or base prefix, then the digits, padded to the width: with zeros between the two
  // when `zero_pads` and the flags ask for it, else with blanks on the left or the right.
  void EmitNumber(const Spec& spec, std::string_view prefix, std::string_view digits,
                  bool zero_pads) {
    const size_t length = prefix.size() + digits.size();
    const auto width = static_cast<size_t>(spec.width);
    const size_t pad = width > length ? width - length : 0;
    // "-" wins over "0". With 42, "%+06d" has length 3 and pad 3 and prints "+00042", "%+6d"
    // prints the blanks before the sign, and "%-+6d" puts them after the digits.
    if (spec.left) {
      out_.Append(prefix);
      out_.Append(digits);
      out_.Repeat(static_cast<CharT>(' '), pad);
    } else if (spec.zero && zero_pads) {
      out_.Append(prefix);
      out_.Repeat(static_cast<CharT>('0'), pad);
      out_.Append(digits);
    } else {
      out_.Repeat(static_cast<CharT>(' '), pad);
      out_.Append(prefix);
      out_.Append(digits);
    }
  }

  void FormatPointer(const Spec& spec) {
    const auto value = reinterpret_cast<uintptr_t>(Next<void*>());
    std::string digits(IntegerDigits(value, kHexBase, true).View());
    // A 64-bit address has at most 16 hexadecimal digits, so the difference does not go below
    // zero; 0x1F prints as 000000000000001F. Precision and the "0" flag have no effect here.
    digits.insert(0, kPointerDigits - digits.size(), '0');
    EmitNumber(spec, "", digits, false);
  }

  // Whether a %s / %c conversion reads wide text.
  bool ReadsWide(const Spec& spec) const {
    // A size prefix decides before the letter does. Without one, "s" and "c" read the kind of the
    // output and "S" and "C" the other kind, so "%S" reads narrow text in a wide format and wide
    // text in a narrow one.
    if (spec.size == Size::kShort) return false;
    if (spec.size == Size::kLong32 || spec.size == Size::kWide) return true;
    const bool own_kind = spec.conversion == 's' || spec.conversion == 'c';
    return own_kind == kWideOutput;
  }

  void FormatCharacter(const Spec& spec) {
    const auto value = Next<unsigned int>();
    std::basic_string<CharT> text;
    if (ReadsWide(spec)) {
      const char16_t unit = static_cast<char16_t>(value);
      // One unit can become several: U+00E9 is two bytes in a UTF-8 buffer, and the width counts
      // both. The view carries its length, so a zero character is written and counted too.
      text = FromWide(std::u16string_view(&unit, 1));
    } else {
      const char byte = static_cast<char>(value);
      text = FromNarrow(std::string_view(&byte, 1));
    }
    EmitText(spec, text);
  }

  void FormatText(const Spec& spec) {
    if (ReadsWide(spec)) {
      const auto* source = Next<const char16_t*>();
      if constexpr (kWideOutput) {
        // Wide into wide needs no conversion: the text goes out as it stands.
        if (source != nullptr) {
          EmitCutText(spec, std::u16string_view(source, BoundedLength(source, spec.precision)));
          return;
        }
      }
      EmitCutText(spec, source == nullptr ? FromNarrow(kNullText)
                                          : FromWide(std::u16string_view(
                                                source, BoundedLength(source, spec.precision))));
      return;
    }
    const auto* source = Next<const char*>();
    EmitCutText(spec, source == nullptr ? FromNarrow(kNullText)
                                        : FromNarrow(std::string_view(
                                              source, BoundedLength(source, spec.precision))));
  }

  // A text conversion's result: cut to the precision, then padded.
  void EmitCutText(const Spec& spec, std::basic_string_view<CharT> text) {
    // The precision has limited what was read, but conversion can lengthen the text: in UTF-8,
    // "%.2S" of two U+00E9 reads two units, gets four bytes and keeps two.
    if (spec.precision >= 0 && text.size() > static_cast<size_t>(spec.precision)) {
      text = text.substr(0, static_cast<size_t>(spec.precision));
    }
    EmitText(spec, text);
  }

  void EmitText(const Spec& spec, std::basic_string_view<CharT> text) {
    const auto width = static_cast<size_t>(spec.width);
    const size_t pad = width > text.size() ? width - text.size() : 0;
    if (!spec.left) out_.Repeat(static_cast<CharT>(' '), pad);
    out_.Append(text);
    if (spec.left) out_.Repeat(static_cast<CharT>(' '), pad);
  }

  static std::basic_string<CharT> FromWide(std::u16string_view text) {
    if constexpr (kWideOutput) {
      return std::u16string(text);
    } else {
      return WideToCodePage(text, kCodePageAnsi).value_or(std::string());
    }
  }

  static std::basic_string<CharT> FromNarrow(std::string_view text) {
    if constexpr (kWideOutput) {
      if (auto wide = CodePageToWide(text, kCodePageAnsi)) return *wide;
      return std::u16string(text.begin(), text.end());
    } else {
      return std::string(text);
    }
  }

  void FormatFloat(const Spec& spec) {
    const double value = Next<double>();
    const char letter = spec.conversion;
    const bool upper = letter >= 'A' && letter <= 'Z';
    std::string prefix;
    // The sign bit is tested rather than value < 0, so negative zero keeps its sign: "%f" prints
    // "-0.000000".
    if (std::signbit(value)) {
      prefix = "-";
    } else if (spec.plus) {
      prefix = "+";
    } else if (spec.space) {
      prefix = " ";
    }
    const double magnitude = std::fabs(value);
    std::string body;
    bool finite = std::isfinite(magnitude);
    if (std::isnan(magnitude)) {
      body = "nan";
    } else if (!finite) {
      body = "inf";
    } else {
      body = FloatDigits(magnitude, spec);
      // std::to_chars writes no "0x". As part of the prefix it stays ahead of zero padding:
      // "%010.1a" of 1.0 prints "0x001.0p+0".
      if (letter == 'a' || letter == 'A') prefix += "0x";
    }
    if (upper) {
      body = ToUpperAscii(body);
      prefix = ToUpperAscii(prefix);
    }
    // Infinity and NaN are padded with blanks even under the "0" flag. Unlike for integers, a
    // precision does not turn zero padding off.
    EmitNumber(spec, prefix, body, finite);
  }

  static std::string FloatDigits(double magnitude, const Spec& spec) {
    const char letter = static_cast<char>(spec.conversion | 0x20);  // lower case
    const int precision = spec.precision < 0 ? kDefaultFloatPrecision : spec.precision;
    // The largest double has 309 digits before the point, so the fixed room also covers the point,
    // and the digits after it are added through the precision.
    std::string digits(kFloatDigitsRoom + static_cast<size_t>(precision), '\0');
    char* first = digits.data();
    char* last = digits.data() + digits.size();
    std::to_chars_result result{};
    switch (letter) {
      case 'f':
        result = std::to_chars(first, last, magnitude, std::chars_format::fixed, precision);
        break;
      case 'e':
        result = std::to_chars(first, last, magnitude, std::chars_format::scientific, precision);
        break;
      case 'g':
        // For "g" the precision counts significant digits, and C takes 0 as 1.
        result = std::to_chars(first, last, magnitude, std::chars_format::general,
                               precision == 0 ? 1 : precision);
        break;
      default:
        // Without a precision "a" prints the shortest digits that give the exact value, not the
        // default of 6.
        result = spec.precision < 0
                     ? std::to_chars(first, last, magnitude, std::chars_format::hex)
                     : std::to_chars(first, last, magnitude, std::chars_format::hex, precision);
        break;
    }
    // A failed conversion leaves an empty text, so only the sign, prefix and padding would be
    // printed.
    digits.resize(result.ec == std::errc() ? static_cast<size_t>(result.ptr - first) : 0);
    if (spec.alternate && digits.find('.') == std::string::npos &&
        (letter == 'f' || letter == 'e')) {
      // The point goes before the exponent if there is one: "%#.0e" of 5 turns "5e+00" into
      // "5.e+00", and "%#.0f" turns "5" into "5.".
      const size_t exponent = digits.find('e');
      digits.insert(exponent == std::string::npos ? digits.size() : exponent, 1, '.');
    }
    return digits;
  }

  Output<CharT> out_;
  va_list* args_;
};

}  // namespace

int FormatWideCounted(char16_t* buffer, size_t count, const char16_t* format, va_list args) {
  va_list own;
  // The copy leaves the caller's `args` where it was. It also gives a true va_list to point at:
  // where that type is an array, the parameter has decayed to a pointer and &args would have
  // another type.
  va_copy(own, args);
  const int result = Formatter<char16_t>(buffer, count, &own).Run(format);
  va_end(own);
  return result;
}

int FormatNarrowCounted(char* buffer, size_t count, const char* format, va_list args) {
  va_list own;
  // Copied for the same reasons as in FormatWideCounted; the va_end below must match this va_copy.
  va_copy(own, args);
  const int result = Formatter<char>(buffer, count, &own).Run(format);
  va_end(own);
  return result;
}

}  // namespace platform
