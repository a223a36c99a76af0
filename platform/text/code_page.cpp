/*
 * Converts text between UTF-16 and numbered code pages. Code page 0 is first resolved to the
 * process-wide setting; 65001 then goes to the UTF functions, and other numbers become a converter
 * name for iconv. Each such call opens its own descriptor, so the atomic setting is the one thing
 * that calls share. Input that cannot be converted turns into a replacement character, and the
 * conversions return nothing only when iconv_open refuses the pair of names.
 */
#include "platform/text/code_page.h"

#include <iconv.h>

#include <atomic>
#include <bit>
#include <cerrno>
#include <cstring>
#include <string>

#include "platform/text/utf.h"

namespace platform {
namespace {

// Never holds 0: SetAnsiCodePage turns 0 into 65001 before it stores, so Resolve needs a single
// lookup.
std::atomic<uint32_t> g_ansi_code_page{kCodePageUtf8};

constexpr uint32_t kCodePageUtf16Le = 1200;
constexpr uint32_t kCodePageUtf16Be = 1201;
constexpr uint32_t kCodePageUsAscii = 20127;
constexpr uint32_t kCodePageKoi8R = 20866;
constexpr uint32_t kCodePageKoi8U = 21866;
constexpr uint32_t kCodePageIso8859First = 28591;
constexpr uint32_t kCodePageIso8859Last = 28606;
constexpr uint32_t kCodePageEucJp = 51932;
constexpr uint32_t kCodePageEucJpOld = 20932;
constexpr uint32_t kCodePageGb18030 = 54936;
constexpr uint32_t kCodePageIso2022Jp = 50220;
constexpr uint32_t kCodePageUtf7 = 65000;

constexpr char16_t kUnknownWide = 0xFFFD;
constexpr char kUnknownNarrow = '?';
constexpr size_t kWideUnitBytes = sizeof(char16_t);

// The byte order is named because plain "UTF-16" may add or expect a byte order mark; with this
// name the converter's bytes are char16_t units as they lie in memory.
const char* const kWideName = std::endian::native == std::endian::little ? "UTF-16LE" : "UTF-16BE";

uint32_t Resolve(uint32_t code_page) {
  return code_page == kCodePageAnsi ? g_ansi_code_page.load() : code_page;
}

// The converter's name for a Windows code page number; most are "CP" and the number.
std::string IconvName(uint32_t code_page) {
  switch (code_page) {
    case kCodePageUtf16Le:
      return "UTF-16LE";
    case kCodePageUtf16Be:
      return "UTF-16BE";
    case kCodePageUsAscii:
      return "ASCII";
    case kCodePageKoi8R:
      return "KOI8-R";
    case kCodePageKoi8U:
      return "KOI8-U";
    case kCodePageEucJp:
    case kCodePageEucJpOld:
      return "EUC-JP";
    case kCodePageGb18030:
      return "GB18030";
    case kCodePageIso2022Jp:
      return "ISO-2022-JP";
    case kCodePageUtf7:
      return "UTF-7";
    default:
      break;
  }
  if (code_page >= kCodePageIso8859First && code_page <= kCodePageIso8859Last) {
    // 28591 gives "ISO-8859-1" and 28605 gives "ISO-8859-15".
    return "ISO-8859-" + std::to_string(code_page - kCodePageIso8859First + 1);
  }
  return "CP" + std::to_string(code_page);
}

// One conversion descriptor for the life of one call.
class Converter {
 public:
  static constexpr intptr_t kFailedOpen = -1;  // what iconv_open gives on failure

  Converter(const std::string& to, const std::string& from)
      : handle_(iconv_open(to.c_str(), from.c_str())) {}
  // A copy would close the same descriptor a second time.
  Converter(const Converter&) = delete;
  Converter& operator=(const Converter&) = delete;
  ~Converter() {
    if (Valid()) iconv_close(handle_);
  }
  bool Valid() const { return reinterpret_cast<intptr_t>(handle_) != kFailedOpen; }

  // Converts all of `in` into `out`. An input unit that cannot be converted is skipped
  // (`skip` bytes) and `replacement` written in its place.
  template <typename Text>
  void Run(const char* in, size_t in_size, size_t skip, const Text& replacement, Text& out) {
    out.clear();
    // The slack leaves room for the closing Step even when the input is empty and the loop never
    // runs.
    std::string block(in_size * 4 + kBlockSlack, '\0');
    char* source = const_cast<char*>(in);
    size_t source_left = in_size;
    while (source_left > 0) {
      const bool failed = Step(&source, &source_left, block, out);
      // On E2BIG the block was full, but Step has already saved its output and moved `source` on,
      // so the next round goes on with the whole block free again.
      if (!failed || errno == E2BIG) continue;
      // EILSEQ or EINVAL: a unit that cannot be converted, or one cut short at the end.
      out.append(replacement);
      // Wide input skips 2 bytes to stay on unit boundaries, narrow input 1 so that decoding
      // resumes at the very next byte. The smaller of the two keeps source_left from wrapping
      // below zero.
      const size_t step = skip < source_left ? skip : source_left;
      source += step;
      source_left -= step;
    }
    Step(nullptr, nullptr, block, out);  // ends a shift state of a stateful code page
  }

 private:
  static constexpr size_t kBlockSlack = 16;

  // One call of the converter into `block`, whose output is appended to `out`. True when the
  // converter stopped early.
  template <typename Text>
  bool Step(char** source, size_t* source_left, std::string& block, Text& out) {
    using Unit = typename Text::value_type;
    char* target = block.data();
    size_t target_left = block.size();
    const size_t result = iconv(handle_, source, source_left, &target, &target_left);
    // The converter counts bytes and `out` counts units: 6 bytes produced are 3 units of char16_t.
    const size_t produced = (block.size() - target_left) / sizeof(Unit);
    const size_t old_size = out.size();
    out.resize(old_size + produced);
    std::memcpy(out.data() + old_size, block.data(), produced * sizeof(Unit));
    return result == static_cast<size_t>(-1);
  }

  iconv_t handle_;
};

}  // namespace

uint32_t GetAnsiCodePage() { return g_ansi_code_page.load(); }

bool SetAnsiCodePage(uint32_t code_page) {
  const uint32_t chosen = code_page == kCodePageAnsi ? kCodePageUtf8 : code_page;
  // `chosen` is not 0 here, so the check tests the new number and not the setting now in force.
  if (!IsCodePageSupported(chosen)) return false;
  g_ansi_code_page.store(chosen);
  return true;
}

bool IsCodePageSupported(uint32_t code_page) {
  const uint32_t resolved = Resolve(code_page);
  if (resolved == kCodePageUtf8) return true;
  return Converter(IconvName(resolved), kWideName).Valid();
}

std::optional<std::string> WideToCodePage(std::u16string_view text, uint32_t code_page) {
  const uint32_t resolved = Resolve(code_page);
  // UTF-8 needs no descriptor, so this path cannot end in nullopt.
  if (resolved == kCodePageUtf8) return Utf16ToUtf8(text);
  Converter converter(IconvName(resolved), kWideName);
  if (!converter.Valid()) return std::nullopt;
  std::string out;
  converter.Run(reinterpret_cast<const char*>(text.data()), text.size() * kWideUnitBytes,
                kWideUnitBytes, std::string(1, kUnknownNarrow), out);
  return out;
}

std::optional<std::u16string> CodePageToWide(std::string_view bytes, uint32_t code_page) {
  const uint32_t resolved = Resolve(code_page);
  if (resolved == kCodePageUtf8) return Utf8ToUtf16(bytes);
  Converter converter(kWideName, IconvName(resolved));
  if (!converter.Valid()) return std::nullopt;
  std::u16string out;
  converter.Run(bytes.data(), bytes.size(), 1, std::u16string(1, kUnknownWide), out);
  return out;
}

}  // namespace platform
