#include "lumtrail/trace/output/trace_line.h"

#include <climits>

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
  thread_local int64_t cached_second = INT64_MIN;
  thread_local platform::CivilTime cached;
  const int64_t second =
      std::chrono::floor<std::chrono::seconds>(instant).time_since_epoch().count();
  if (second != cached_second) {
    cached = platform::LocalCivilTime(instant);
    cached_second = second;
  }
  return cached;
}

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

void ComposeFileLine(const FileLineFields& fields, std::u16string& out) {
  out.clear();
  AppendStamp(out, fields.stamp);
  out += kSeparator;
  AppendNumber(out, fields.level);
  out += kSeparator;
  if (!fields.session_id.empty()) {
    AppendField(out, fields.session_id);
    out += u' ';
  }
  AppendField(out, fields.message);
  out += kSeparator;
  AppendField(out, fields.user);
  out += kSeparator;
  AppendField(out, fields.device);
  out += kSeparator;
  if (fields.code_location) AppendField(out, fields.source_file);
  out += kSeparator;
  if (fields.code_location) AppendNumber(out, fields.line);
  out += kSeparator;
  AppendNumber(out, fields.thread_id);
  out += kSeparator;
  AppendField(out, fields.attachment);
  while (!out.empty() && out.back() == kSeparator) out.pop_back();
  out += u"\r\n";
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
  constexpr char32_t kReplacementCharacter = 0xFFFD;
  constexpr char16_t kHighFirst = 0xD800, kHighLast = 0xDBFF, kLowFirst = 0xDC00, kLowLast = 0xDFFF;
  constexpr char32_t kOneByteLimit = 0x80, kTwoByteLimit = 0x800, kThreeByteLimit = 0x10000;
  constexpr char32_t kSupplementaryBase = 0x10000;
  constexpr int kSurrogateShift = 10;
  for (size_t i = 0; i < text.size(); ++i) {
    char32_t c = text[i];
    if (c >= kHighFirst && c <= kHighLast && i + 1 < text.size() && text[i + 1] >= kLowFirst &&
        text[i + 1] <= kLowLast) {
      c = kSupplementaryBase + ((c - kHighFirst) << kSurrogateShift) + (text[i + 1] - kLowFirst);
      ++i;
    } else if (c >= kHighFirst && c <= kLowLast) {
      c = kReplacementCharacter;
    }
    if (c < kOneByteLimit) {
      out += static_cast<char>(c);
    } else if (c < kTwoByteLimit) {
      out += static_cast<char>(0xC0 | (c >> 6));
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < kThreeByteLimit) {
      out += static_cast<char>(0xE0 | (c >> 12));
      out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
      out += static_cast<char>(0xF0 | (c >> 18));
      out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
      out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    }
  }
}

}  // namespace lumtrail
