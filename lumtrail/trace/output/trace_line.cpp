#include "lumtrail/trace/output/trace_line.h"

#include <climits>
#include <cstring>

#include "platform/text/utf.h"
#include "platform/time/civil_time.h"
#include "platform/time/clock.h"

namespace lumtrail {
namespace {

constexpr char16_t kSeparator = u'|';
constexpr char16_t kReplacement = u'_';
constexpr int kMillisecondsPerSecond = 1000;
constexpr int kDecimalBase = 10;
constexpr size_t kMaxDigits = 20;

void AppendDigits(std::u16string& out, int value, int width) {
  char16_t digits[kMaxDigits];
  int count = 0;
  do {
    digits[count++] = static_cast<char16_t>(u'0' + value % kDecimalBase);
    value /= kDecimalBase;
  } while (value > 0 && count < static_cast<int>(kMaxDigits));
  for (int pad = count; pad < width; ++pad) out += u'0';
  while (count > 0) out += digits[--count];
}

void AppendDate(std::u16string& out, const LocalStamp& stamp) {
  constexpr int kYearWidth = 4;
  constexpr int kFieldWidth = 2;
  AppendDigits(out, stamp.year, kYearWidth);
  AppendDigits(out, stamp.month, kFieldWidth);
  AppendDigits(out, stamp.day, kFieldWidth);
  out += u'T';
  AppendDigits(out, stamp.hour, kFieldWidth);
  AppendDigits(out, stamp.minute, kFieldWidth);
  AppendDigits(out, stamp.second, kFieldWidth);
}

// The local calendar time of one second, kept per thread: the zone conversion costs more than
// the rest of a written record, and a thread writes many records in one second.
const platform::CivilTime& LocalSecond(std::chrono::system_clock::time_point instant) {
  struct CachedSecond {
    int64_t second = INT64_MIN;
    platform::CivilTime civil;
  };
  thread_local CachedSecond cached;
  const int64_t second =
      std::chrono::floor<std::chrono::seconds>(instant).time_since_epoch().count();
  if (second != cached.second) {
    cached.civil = platform::LocalCivilTime(instant);
    cached.second = second;
  }
  return cached.civil;
}

constexpr char kSeparatorByte = '|';
constexpr char kReplacementByte = '_';
// A UTF-16 unit takes at most three bytes of UTF-8 (a surrogate pair four for its two units).
constexpr size_t kMaxUtf8BytesPerUnit = 3;
// Room for everything of a file line but its texts: the stamp, three numbers, the separators
// and the line break, with margin.
constexpr size_t kFileLineFixedBytes = 96;
// Room for "YYYYMMDDThhmmss", the stamp without its milliseconds, whatever the year.
constexpr size_t kSecondTextRoom = 32;

// Writes UTF-8 through a pointer into storage that the caller sized for the worst case; the
// record path composes a line per record, and a byte-wise append of a string costs more than
// the rest of it.
class Utf8Cursor {
 public:
  explicit Utf8Cursor(char* at) : at_(at) {}

  size_t Offset(const char* start) const { return static_cast<size_t>(at_ - start); }
  void Put(char c) { *at_++ = c; }

  void Digits(int value, int width) {
    char digits[kMaxDigits];
    int count = 0;
    do {
      digits[count++] = static_cast<char>('0' + value % kDecimalBase);
      value /= kDecimalBase;
    } while (value > 0 && count < static_cast<int>(kMaxDigits));
    for (int pad = count; pad < width; ++pad) Put('0');
    while (count > 0) Put(digits[--count]);
  }

  void Number(int64_t value) {
    // Through unsigned, so that the smallest value has a magnitude too.
    uint64_t magnitude = static_cast<uint64_t>(value);
    if (value < 0) {
      Put('-');
      magnitude = 0 - magnitude;
    }
    char digits[kMaxDigits];
    int count = 0;
    do {
      digits[count++] = static_cast<char>('0' + magnitude % kDecimalBase);
      magnitude /= kDecimalBase;
    } while (magnitude > 0);
    while (count > 0) Put(digits[--count]);
  }

  // The second's text is kept per thread, since a thread writes many records in one second.
  void Stamp(const LocalStamp& stamp) {
    constexpr int kMillisecondWidth = 3;
    struct SecondText {
      LocalStamp second{-1, -1, -1, -1, -1, -1, 0};
      char text[kSecondTextRoom] = {};
      size_t length = 0;
    };
    thread_local SecondText cached;
    if (!SameSecond(cached.second, stamp)) {
      Utf8Cursor cursor(cached.text);
      cursor.Second(stamp);
      cached.length = cursor.Offset(cached.text);
      cached.second = stamp;
    }
    std::memcpy(at_, cached.text, cached.length);
    at_ += cached.length;
    Put('.');
    Digits(stamp.millisecond, kMillisecondWidth);
  }

  // The text with '|', LF and CR as '_', so that no text can add a field or a line.
  void Field(std::u16string_view text) { Encode<true>(text); }
  void Text(std::u16string_view text) { Encode<false>(text); }

 private:
  template <bool kReplaceBreaks>
  void Encode(std::u16string_view text) {
    constexpr char16_t kOneByteLimit = 0x80;
    for (size_t i = 0; i < text.size(); ++i) {
      const char16_t c = text[i];
      if (c < kOneByteLimit) {
        if (kReplaceBreaks && (c == kSeparator || c == u'\n' || c == u'\r')) {
          Put(kReplacementByte);
        } else {
          Put(static_cast<char>(c));
        }
        continue;
      }
      i = EncodeWide(text, i);
    }
  }

  // One character of two or more bytes, starting at text[i]; the index of its last unit. A lone
  // surrogate becomes U+FFFD.
  size_t EncodeWide(std::u16string_view text, size_t i) {
    size_t units = 0;
    at_ += platform::PutUtf8(platform::CodePointAt(text, i, &units), at_);
    return i + units - 1;
  }

  static bool SameSecond(const LocalStamp& a, const LocalStamp& b) {
    return a.second == b.second && a.minute == b.minute && a.hour == b.hour && a.day == b.day &&
           a.month == b.month && a.year == b.year;
  }

  // "YYYYMMDDThhmmss".
  void Second(const LocalStamp& stamp) {
    constexpr int kYearWidth = 4;
    constexpr int kFieldWidth = 2;
    Digits(stamp.year, kYearWidth);
    Digits(stamp.month, kFieldWidth);
    Digits(stamp.day, kFieldWidth);
    Put('T');
    Digits(stamp.hour, kFieldWidth);
    Digits(stamp.minute, kFieldWidth);
    Digits(stamp.second, kFieldWidth);
  }

  char* at_;
};

}  // namespace

LocalStamp StampOf(std::chrono::system_clock::time_point instant) {
  const auto since_epoch =
      std::chrono::duration_cast<std::chrono::milliseconds>(instant.time_since_epoch()).count();
  const platform::CivilTime& local = LocalSecond(instant);
  LocalStamp stamp;
  stamp.year = local.year;
  stamp.month = local.month;
  stamp.day = local.day;
  stamp.hour = local.hour;
  stamp.minute = local.minute;
  stamp.second = local.second;
  const int64_t ms = since_epoch % kMillisecondsPerSecond;
  stamp.millisecond = static_cast<int>(ms < 0 ? ms + kMillisecondsPerSecond : ms);
  return stamp;
}

LocalStamp StampNow() { return StampOf(platform::CurrentClock().Now()); }

void AppendStamp(std::u16string& out, const LocalStamp& stamp) {
  constexpr int kMillisecondWidth = 3;
  AppendDate(out, stamp);
  out += u'.';
  AppendDigits(out, stamp.millisecond, kMillisecondWidth);
}

std::u16string FileNameStamp(const LocalStamp& stamp) {
  std::u16string text;
  AppendDate(text, stamp);
  return text;
}

void AppendField(std::u16string& out, std::u16string_view text) {
  for (const char16_t c : text) {
    out += (c == kSeparator || c == u'\n' || c == u'\r') ? kReplacement : c;
  }
}

void AppendNumber(std::u16string& out, int64_t value) {
  // Through unsigned, so that the smallest value has a magnitude too.
  uint64_t magnitude = static_cast<uint64_t>(value);
  if (value < 0) {
    out += u'-';
    magnitude = 0 - magnitude;
  }
  char16_t digits[kMaxDigits];
  int count = 0;
  do {
    digits[count++] = static_cast<char16_t>(u'0' + magnitude % kDecimalBase);
    magnitude /= kDecimalBase;
  } while (magnitude > 0);
  while (count > 0) out += digits[--count];
}

std::string_view ComposeFileLine(const FileLineFields& fields, std::string& storage) {
  const size_t text_units = fields.session_id.size() + fields.message.size() + fields.user.size() +
                            fields.device.size() + fields.source_file.size() +
                            fields.attachment.size();
  const size_t bound = kFileLineFixedBytes + text_units * kMaxUtf8BytesPerUnit;
  if (storage.size() < bound) storage.resize(bound);
  Utf8Cursor cursor(storage.data());
  cursor.Stamp(fields.stamp);
  cursor.Put(kSeparatorByte);
  cursor.Number(fields.level);
  cursor.Put(kSeparatorByte);
  if (!fields.session_id.empty()) {
    cursor.Field(fields.session_id);
    cursor.Put(' ');
  }
  cursor.Field(fields.message);
  cursor.Put(kSeparatorByte);
  cursor.Field(fields.user);
  cursor.Put(kSeparatorByte);
  cursor.Field(fields.device);
  cursor.Put(kSeparatorByte);
  if (fields.code_location) cursor.Field(fields.source_file);
  cursor.Put(kSeparatorByte);
  if (fields.code_location) cursor.Number(fields.line);
  cursor.Put(kSeparatorByte);
  cursor.Number(fields.thread_id);
  cursor.Put(kSeparatorByte);
  cursor.Field(fields.attachment);
  size_t length = cursor.Offset(storage.data());
  while (length > 0 && storage[length - 1] == kSeparatorByte) --length;
  storage[length++] = '\r';
  storage[length++] = '\n';
  return std::string_view(storage.data(), length);
}

std::u16string ComposeDebuggerLine(const DebuggerLineFields& fields) {
  std::u16string out;
  AppendField(out, fields.source_file);
  out += kSeparator;
  AppendNumber(out, fields.line);
  out += kSeparator;
  AppendField(out, fields.module);
  out += kSeparator;
  AppendStamp(out, fields.stamp);
  out += kSeparator;
  AppendNumber(out, fields.level);
  out += kSeparator;
  AppendField(out, fields.message);
  out += kSeparator;
  if (fields.bound) {
    AppendField(out, fields.user);
    out += kSeparator;
    AppendField(out, fields.device);
    out += kSeparator;
  }
  AppendNumber(out, fields.thread_id);
  return out;
}

std::u16string ComposeStdErrLine(const LocalStamp& stamp, std::u16string_view message) {
  std::u16string out;
  AppendStamp(out, stamp);
  out += kSeparator;
  AppendField(out, message);
  out += u"\r\n";
  return out;
}

void AppendUtf8(std::string& out, std::u16string_view text) {
  const size_t start = out.size();
  out.resize(start + text.size() * kMaxUtf8BytesPerUnit);
  Utf8Cursor cursor(out.data() + start);
  cursor.Text(text);
  out.resize(cursor.Offset(out.data()));
}

}  // namespace lumtrail
