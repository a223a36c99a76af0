/*
 * Checks points read from and written as text and bytes, and distances on an ellipsoid. Text is
 * parsed into a 28-byte buffer and formatted back from it, while distances are compared with known
 * values within a tolerance.
 */
#include "zmprov/engine/spatial/point.h"

#include <gtest/gtest.h>

#include <cstring>

namespace zm {
namespace {

constexpr double kA = 6378137;
constexpr double kB = 6356752.3142;

TEST(PointText, PatternsAndRanges) {
  uint8_t v[28] = {};
  EXPECT_TRUE(PointFromText("POINT(1 2)", v, 0));
  EXPECT_TRUE(PointFromText("  point ( 1  2 )  ", v, 0));
  EXPECT_FALSE(PointFromText("POINT(1 2)x", v, 0));
  EXPECT_FALSE(PointFromText("POINT(1)", v, 0));
  EXPECT_FALSE(PointFromText("POINT(1 2x)", v, 0));
  // With SRID 4326 an x of 181 is out of range, while SRID 0 sets no such limit.
  EXPECT_FALSE(DsParseWktPoint("SRID=4326;POINT(181 0)", v));
  EXPECT_TRUE(DsParseWktPoint("SRID=0;POINT(181 0)", v));
  EXPECT_FALSE(DsParseWktPoint("SRID=-1;POINT(1 0)", v));
  ASSERT_TRUE(DsParseWktPoint(" SRID = 4326 ; POINT ( -1.5 2.25 ) ", v));
  std::string text;
  ASSERT_TRUE(PointToExtText(v, text, 100));
  EXPECT_EQ(text, "SRID=4326;Point( -1.5 2.25 )");
  EXPECT_FALSE(PointToText(v, text, 10));
  EXPECT_TRUE(WkbPointIsValid(v));
  // A big-endian point reads with its coordinates reversed back.
  uint8_t big[28] = {};
  // Byte 4 is the byte order, 0 for big-endian. The type, 1 for a point, ends at byte 8, and x
  // follows from byte 9.
  big[4] = 0;
  big[8] = 1;
  const double x = 3.5;
  uint8_t xb[8];
  std::memcpy(xb, &x, 8);
  for (int i = 0; i < 8; ++i) big[9 + i] = xb[7 - i];
  double rx = 0, ry = 0;
  WkbReadPoint(big, rx, ry);
  EXPECT_EQ(rx, 3.5);
  EXPECT_TRUE(WkbPointIsValid(big));
}

TEST(Geodesic, KnownDistancesAndTheNonConvergingCases) {
  EXPECT_EQ(DsGeodesicDistance(10, 20, 10, 20, kA, kB), 0);
  EXPECT_NEAR(DsGeodesicDistance(0, 0, 1, 0, kA, kB), 111319.49, 0.01);
  // Half the equator would be 20037508.34, so the shortest way goes over a pole.
  EXPECT_NEAR(DsGeodesicDistance(0, 0, 180, 0, kA, kB), 20003931.46, 0.01);
  // Nearly antipodal and not converging: no longer 0.
  EXPECT_NEAR(DsGeodesicDistance(0, 0, 179.7, 0.5, kA, kB), 19972598.70, 0.01);
  EXPECT_NEAR(DsSurfaceDistance(0, 0, 90, 0, 1000, 1000), 1000 * 3.14159265358979 / 2, 1e-6);
  EXPECT_NEAR(EllipsePerimeter(1, 1), 2 * 3.14159265358979, 1e-9);
  // A flat ellipse: near 4a.
  EXPECT_NEAR(EllipsePerimeter(1, 0.01), 4.0010, 0.0005);
  EXPECT_NEAR(EllipsePerimeter(2, 1), 9.688448220547675, 1e-9);
}

}  // namespace
}  // namespace zm
