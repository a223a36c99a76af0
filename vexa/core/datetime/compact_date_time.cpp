#include "vexa/core/datetime/compact_date_time.h"

#include <algorithm>
#include <cstring>

#include "common/time/date_time.h"
#include "vexa/core/error/error_codes.h"
#include "vexa/core/error/thread_error.h"

namespace vo {
namespace {

constexpr std::u16string_view kSource = u"voDateTime";
constexpr int32_t kMaxYear = 32767;
constexpr char16_t kPrintableZero = u'!';
constexpr int32_t kYearDigitBase = 93;
constexpr int32_t kEmptyYear = 1899;
constexpr int32_t kEmptyMonth = 12;
constexpr int32_t kEmptyDay = 30;

enum Offset : size_t { kYear = 0, kMonth = 2, kDay = 3, kHour = 4, kMinute = 5, kSecond = 6 };

struct FieldRule {
  int32_t low;
  int32_t high;
  int32_t error;
};

bool InRange(int32_t value, const FieldRule& rule) {
  return value == CvoDateTime::kUnset || (value >= rule.low && value <= rule.high);
}

}  // namespace

CvoDateTime CvoDateTime::Now() {
  int year = 0;
  int month = 0;
  int day = 0;
  int hour = 0;
  int minute = 0;
  int second = 0;
  DateTime::Now().GetDateTime(&year, &month, &day, &hour, &minute, &second);
  CvoDateTime value;
  value.Set(year, month, day, hour, minute, second);
  return value;
}

CvoDateTime CvoDateTime::FromBytes(const std::array<uint8_t, kSize>& bytes) {
  CvoDateTime value;
  value.bytes_ = bytes;
  return value;
}

int32_t CvoDateTime::Set(int32_t year, int32_t month, int32_t day, int32_t hour, int32_t minute,
                         int32_t second) {
  bytes_.fill(0);
  const int32_t values[] = {year, month, day, hour, minute, second};
  static constexpr FieldRule kRules[] = {{0, kMaxYear, kErrYearRange}, {1, 12, kErrMonthRange},
                                         {1, 31, kErrDayRange},        {0, 23, kErrHourRange},
                                         {0, 59, kErrMinuteRange},     {0, 59, kErrSecondRange}};
  for (size_t i = 0; i < std::size(values); ++i) {
    if (!InRange(values[i], kRules[i])) {
      ReportError(kRules[i].error, kSource, __LINE__);
      return kRules[i].error;
    }
  }
  if (year != kUnset) {
    const auto y = static_cast<uint16_t>(year);
    std::memcpy(bytes_.data() + kYear, &y, sizeof(y));
  }
  const int32_t small[] = {month, day, hour, minute, second};
  const Offset offsets[] = {kMonth, kDay, kHour, kMinute, kSecond};
  for (size_t i = 0; i < std::size(small); ++i) {
    if (small[i] != kUnset) bytes_[offsets[i]] = static_cast<uint8_t>(small[i]);
  }
  return 0;
}

bool CvoDateTime::IsEmpty() const {
  return std::all_of(bytes_.begin(), bytes_.end(), [](uint8_t b) { return b == 0; });
}

void CvoDateTime::Get(int32_t* year, int32_t* month, int32_t* day, int32_t* hour, int32_t* minute,
                      int32_t* second) const {
  int32_t fields[6] = {kEmptyYear, kEmptyMonth, kEmptyDay, 0, 0, 0};
  if (!IsEmpty()) {
    int16_t y = 0;
    std::memcpy(&y, bytes_.data() + kYear, sizeof(y));
    fields[0] = y;
    fields[1] = bytes_[kMonth];
    fields[2] = bytes_[kDay];
    fields[3] = bytes_[kHour];
    fields[4] = bytes_[kMinute];
    fields[5] = bytes_[kSecond];
  }
  int32_t* outs[] = {year, month, day, hour, minute, second};
  for (size_t i = 0; i < std::size(outs); ++i) {
    if (outs[i] != nullptr) *outs[i] = fields[i];
  }
}

std::u16string CvoDateTime::ToPrintable() const {
  int32_t f[6];
  Get(&f[0], &f[1], &f[2], &f[3], &f[4], &f[5]);
  if (LastErrorCode() != 0) return u"";
  std::u16string out;
  out += static_cast<char16_t>(f[0] / kYearDigitBase + kPrintableZero);
  out += static_cast<char16_t>(f[0] % kYearDigitBase + kPrintableZero);
  for (size_t i = 1; i < std::size(f); ++i) out += static_cast<char16_t>(f[i] + kPrintableZero);
  return out;
}

int32_t CvoDateTime::FromPrintable(std::u16string_view text) {
  if (text.empty()) {
    bytes_.fill(0);
    return 0;
  }
  int32_t c[kPrintableLength] = {};
  for (size_t i = 0; i < kPrintableLength; ++i) {
    c[i] = i < text.size() ? static_cast<int32_t>(text[i]) - kPrintableZero : 0;
  }
  const auto year = static_cast<int16_t>(c[0] * kYearDigitBase + c[1]);
  return Set(year, c[2], c[3], c[4], c[5], c[6]);
}

}  // namespace vo
