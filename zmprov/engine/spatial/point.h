#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace zm {

// A stored point: i32 SRID (little-endian), then a 21-byte WKB point: byte order (1 little-endian
// as written, 0 big-endian accepted), u32 type 1, f64 x, f64 y in that byte order.
inline constexpr size_t kPointSridSize = 4;
inline constexpr size_t kPointWkbSize = 21;
inline constexpr size_t kPointValueSize = kPointSridSize + kPointWkbSize;
inline constexpr int32_t kGeographicSrid = 4326;
inline constexpr uint32_t kWkbPointType = 1;

// Writes the SRID field as 0, byte order 1 and type 1.
void WkbWriterInit(uint8_t* value);
// Stores x, y and the SRID; false when a coordinate is out of the SRID's range.
bool WkbWritePoint(uint8_t* value, double x, double y, int32_t srid);
bool WkbReadPoint(const uint8_t* value, double& x, double& y);
int32_t PointSrid(const uint8_t* value);
bool CoordinatesInRange(double x, double y, int32_t srid);
// The whole value: SRID not below -1, type 1, coordinates in range.
bool WkbPointIsValid(const uint8_t* value);
// 21 WKB bytes given apart from an SRID.
bool WkbPointValueIsValid(const uint8_t* wkb, size_t length, int32_t srid);
// Orders points by y, then x, then SRID.
int ComparePoint(const uint8_t* a, const uint8_t* b);

// " SRID = # ; POINT ( # # ) " and " POINT ( # # ) ".
bool DsParseWktPoint(std::string_view text, uint8_t* value);
bool PointFromText(std::string_view text, uint8_t* value, int32_t srid);
bool PointToText(const uint8_t* value, std::string& out, size_t max_length);
bool PointToExtText(const uint8_t* value, std::string& out, size_t max_length);
// Matches counted text against a pattern of blanks, '#' numbers and literal characters.
bool MatchNumberPattern(std::string_view text, std::string_view pattern, double* numbers,
                        int max_numbers, int* count);

// Distances between longitude/latitude points in degrees, in the units of the axes.
double DsSurfaceDistance(double x1, double y1, double x2, double y2, double a, double b);
double DsGeodesicDistance(double x1, double y1, double x2, double y2, double a, double b);
double GreatCircleDistance(double x1, double y1, double x2, double y2, double r);
double EllipsePerimeter(double a, double b);

}  // namespace zm
