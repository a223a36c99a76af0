#include "zmprov/engine/spatial/point.h"

#include <charconv>
#include <cmath>
#include <cstring>
#include <string_view>

#include "platform/text/ascii.h"
#include "zmprov/engine/number/double_text.h"

namespace zm {
namespace {

constexpr size_t kByteOrderOffset = kPointSridSize;
constexpr size_t kTypeOffset = kByteOrderOffset + 1;
constexpr size_t kXOffset = kTypeOffset + 4;
constexpr size_t kYOffset = kXOffset + 8;
constexpr uint8_t kLittleEndian = 1;
constexpr double kGeographicMaxX = 180;
constexpr double kGeographicMaxY = 90;
constexpr double kPlanarLimit = 5e7;
constexpr size_t kCoordinateTextLimit = 50;
constexpr int kPointNumbers = 2;
constexpr int kExtendedNumbers = 3;
constexpr double kMaxSrid = 2147483647;

template <typename T>
T LoadOrdered(const uint8_t* p, bool little) {
  uint8_t bytes[sizeof(T)];
  std::memcpy(bytes, p, sizeof(T));
  if (!little) {
    for (size_t i = 0; i < sizeof(T) / 2; ++i) std::swap(bytes[i], bytes[sizeof(T) - 1 - i]);
  }
  T v;
  std::memcpy(&v, bytes, sizeof(T));
  return v;
}

bool IsNumberChar(char c) {
  return (c >= '0' && c <= '9') || c == 'e' || c == 'E' || c == '.' || c == '+' || c == '-';
}

bool IsWhite(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

}  // namespace

void WkbWriterInit(uint8_t* value) {
  std::memset(value, 0, kPointSridSize);
  value[kByteOrderOffset] = kLittleEndian;
  std::memcpy(value + kTypeOffset, &kWkbPointType, sizeof(kWkbPointType));
}

bool CoordinatesInRange(double x, double y, int32_t srid) {
  if (std::isnan(x) || std::isnan(y)) return false;
  if (srid == kGeographicSrid) {
    return std::fabs(x) <= kGeographicMaxX && std::fabs(y) <= kGeographicMaxY;
  }
  return std::fabs(x) <= kPlanarLimit && std::fabs(y) <= kPlanarLimit;
}

bool WkbWritePoint(uint8_t* value, double x, double y, int32_t srid) {
  if (!CoordinatesInRange(x, y, srid)) return false;
  WkbWriterInit(value);
  std::memcpy(value, &srid, sizeof(srid));
  std::memcpy(value + kXOffset, &x, sizeof(x));
  std::memcpy(value + kYOffset, &y, sizeof(y));
  return true;
}

bool WkbReadPoint(const uint8_t* value, double& x, double& y) {
  const bool little = value[kByteOrderOffset] != 0;
  x = LoadOrdered<double>(value + kXOffset, little);
  y = LoadOrdered<double>(value + kYOffset, little);
  return true;
}

int32_t PointSrid(const uint8_t* value) {
  int32_t srid;
  std::memcpy(&srid, value, sizeof(srid));
  return srid;
}

bool WkbPointValueIsValid(const uint8_t* wkb, size_t length, int32_t srid) {
  if (length != kPointWkbSize || srid < -1) return false;
  const bool little = wkb[0] != 0;
  if (wkb[0] > kLittleEndian) return false;
  if (LoadOrdered<uint32_t>(wkb + 1, little) != kWkbPointType) return false;
  const double x = LoadOrdered<double>(wkb + 5, little);
  const double y = LoadOrdered<double>(wkb + 13, little);
  return CoordinatesInRange(x, y, srid);
}

bool WkbPointIsValid(const uint8_t* value) {
  return WkbPointValueIsValid(value + kPointSridSize, kPointWkbSize, PointSrid(value));
}

int ComparePoint(const uint8_t* a, const uint8_t* b) {
  double ax, ay, bx, by;
  WkbReadPoint(a, ax, ay);
  WkbReadPoint(b, bx, by);
  if (ay != by) return ay < by ? -1 : 1;
  if (ax != bx) return ax < bx ? -1 : 1;
  const int32_t sa = PointSrid(a);
  const int32_t sb = PointSrid(b);
  return (sa > sb) - (sa < sb);
}

bool MatchNumberPattern(std::string_view text, std::string_view pattern, double* numbers,
                        int max_numbers, int* count) {
  size_t t = 0;
  int n = 0;
  for (size_t p = 0; p < pattern.size(); ++p) {
    const char pc = pattern[p];
    if (pc == ' ') {
      while (t < text.size() && IsWhite(text[t])) ++t;
      continue;
    }
    if (pc == '#') {
      size_t end = t;
      while (end < text.size() && IsNumberChar(text[end])) ++end;
      if (end == t || n >= max_numbers) return false;
      const std::string_view run = text.substr(t, end - t);
      // The whole run must be the number (a point as separator, whatever the locale).
      const char* first = run.data();
      const char* last = run.data() + run.size();
      if (*first == '+') ++first;
      double v = 0;
      const auto result = std::from_chars(first, last, v, std::chars_format::general);
      if (first == last || *first == '+' || result.ec != std::errc() || result.ptr != last) {
        return false;
      }
      numbers[n++] = v;
      t = end;
      continue;
    }
    if (t >= text.size() || platform::AsciiLower(text[t]) != platform::AsciiLower(pc)) {
      return false;
    }
    ++t;
  }
  if (count != nullptr) *count = n;
  return t == text.size();
}

bool DsParseWktPoint(std::string_view text, uint8_t* value) {
  double numbers[kExtendedNumbers];
  int n = 0;
  if (!MatchNumberPattern(text, " SRID = # ; POINT ( # # ) ", numbers, kExtendedNumbers, &n) ||
      n != kExtendedNumbers) {
    return false;
  }
  if (!(numbers[0] >= 0 && numbers[0] <= kMaxSrid)) return false;
  return WkbWritePoint(value, numbers[1], numbers[2], static_cast<int32_t>(numbers[0]));
}

bool PointFromText(std::string_view text, uint8_t* value, int32_t srid) {
  double numbers[kPointNumbers];
  int n = 0;
  if (!MatchNumberPattern(text, " POINT ( # # ) ", numbers, kPointNumbers, &n) ||
      n != kPointNumbers) {
    return false;
  }
  return WkbWritePoint(value, numbers[0], numbers[1], srid);
}

bool PointToText(const uint8_t* value, std::string& out, size_t max_length) {
  double x, y;
  WkbReadPoint(value, x, y);
  char xs[kCoordinateTextLimit + 1];
  char ys[kCoordinateTextLimit + 1];
  auto format = [](double v, char* buffer) {
    if (v == 0) {
      const std::string_view zero = "0";
      buffer[zero.copy(buffer, kCoordinateTextLimit)] = '\0';
      return true;
    }
    return DoubleToText(v, buffer, kCoordinateTextLimit) > 0;
  };
  if (!format(x, xs) || !format(y, ys)) return false;
  std::string text = std::string("Point( ") + xs + " " + ys + " )";
  if (text.size() > max_length) return false;
  out = text;
  return true;
}

bool PointToExtText(const uint8_t* value, std::string& out, size_t max_length) {
  std::string point;
  if (!PointToText(value, point, max_length)) return false;
  std::string text = "SRID=" + std::to_string(PointSrid(value)) + ";" + point;
  if (text.size() > max_length) return false;
  out = text;
  return true;
}

}  // namespace zm
