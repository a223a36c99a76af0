/*
 * Runs the point and engine opcodes through the fixture's Run. The spatial tests build points
 * either with an opcode or by writing WKB straight into a value, then feed them to the readers,
 * converters and comparisons. Two kinds of failure are kept apart: some input sets an error code,
 * other input just gives NULL. The engine tests look up values by name and install a notification
 * handler, which is shared state that has to be reset afterwards.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>

#include "tests/zmprov/query/functions/call_fixture.h"
#include "zmprov/engine/spatial/point.h"
#include "zmprov/query/functions/engine/engine_services.h"

namespace zm::test {
namespace {

class SpatialFunctions : public CallTest {
 protected:
  // Builds a point without the constructor opcodes, so the distance and comparison tests do not
  // depend on them. The SRID goes into the written value, while the type word is kAnySrid for each
  // point, so points with different SRIDs can be mixed in one call.
  Arg Point(double x, double y, int32_t srid) {
    Arg a{std::make_shared<DataValue>(SqlType::kGeometry, kAnySrid)};
    // Initialises the buffer before the point is written into it.
    WkbWriterInit(a.value->Data());
    EXPECT_TRUE(WkbWritePoint(a.value->Data(), x, y, srid));
    return a;
  }
};

TEST_F(SpatialFunctions, ConstructorsCheckSridAndText) {
  Result p = Run(115, SqlType::kGeometry, kAnySrid, {Dbl(1), Dbl(2), Int(0)});
  // Stops the test here, because the checks below use this value as their argument.
  ASSERT_FALSE(p.null);
  Arg point{p.value};
  // x and y differ, so readers that swapped them would be noticed.
  EXPECT_DOUBLE_EQ(Run(120, SqlType::kDouble, 0, {point}).D(), 1.0);
  EXPECT_DOUBLE_EQ(Run(121, SqlType::kDouble, 0, {point}).D(), 2.0);
  EXPECT_EQ(Run(119, SqlType::kInteger, 0, {point}).I(), 0);
  Run(115, SqlType::kGeometry, kAnySrid, {Dbl(1), Dbl(2), Int(-1)});
  EXPECT_EQ(Code(), -1409);
  ClearError();
  // Out of range coordinates of the geographic system give NULL without an error.
  EXPECT_TRUE(Run(115, SqlType::kGeometry, kAnySrid, {Dbl(500), Dbl(2), Int(4326)}).null);
  EXPECT_EQ(Code(), 0);
  Result t = Run(117, SqlType::kGeometry, kAnySrid, {Text("POINT (3 4)"), Int(7)});
  ASSERT_FALSE(t.null);
  EXPECT_EQ(Run(119, SqlType::kInteger, 0, {Arg{t.value}}).I(), 7);
  // One coordinate is missing, which is a syntax error and not a NULL result.
  Run(117, SqlType::kGeometry, kAnySrid, {Text("POINT (3)"), Int(7)});
  EXPECT_EQ(Code(), -735);
  ClearError();
  // Here the SRID comes from the text in front of the semicolon, not from a second argument.
  Result e = Run(116, SqlType::kGeometry, kAnySrid, {Text("SRID=4326;POINT(10 20)")});
  ASSERT_FALSE(e.null);
  EXPECT_EQ(Run(119, SqlType::kInteger, 0, {Arg{e.value}}).I(), 4326);
  // The WKB form round-trips; a width below 21 gives NULL.
  Result wkb = Run(109, SqlType::kBinary, 21, {point});
  ASSERT_FALSE(wkb.null);
  // 21 bytes are one for the byte order, four for the geometry type and two 8-byte coordinates. No
  // SRID is included, which is why the way back through opcode 118 takes one as an argument.
  EXPECT_EQ(wkb.value->StoredLength(), 21);
  EXPECT_TRUE(Run(109, SqlType::kBinary, 20, {point}).null);
  Result back = Run(118, SqlType::kGeometry, kAnySrid, {Arg{wkb.value}, Int(5)});
  ASSERT_FALSE(back.null);
  EXPECT_DOUBLE_EQ(Run(121, SqlType::kDouble, 0, {Arg{back.value}}).D(), 2.0);
  // Five bytes cannot hold a point, so this is an error and not NULL.
  Run(118, SqlType::kGeometry, kAnySrid, {Binary("short"), Int(5)});
  EXPECT_EQ(Code(), -735);
  ClearError();
  Result text = Run(111, SqlType::kVarchar, 60, {point});
  ASSERT_FALSE(text.null);
  EXPECT_NE(text.Str().find("Point"), std::string::npos);
  // Point text that does not fit the width gives NULL; it is not cut.
  EXPECT_TRUE(Run(111, SqlType::kVarchar, 3, {point}).null);
}

TEST_F(SpatialFunctions, DistanceEqualityAndRectangles) {
  // With SRID 0 the distance is planar: the square root of 9 + 16 is 5.
  EXPECT_DOUBLE_EQ(Run(112, SqlType::kDouble, 0, {Point(0, 0, 0), Point(3, 4, 0)}).D(), 5.0);
  // The first point's SRID chooses the ellipsoid: one degree of latitude is about 111 km.
  double d = Run(112, SqlType::kDouble, 0, {Point(0, 0, 4326), Point(0, 1, 0)}).D();
  // A sphere with a radius of 6371 km would give about 111195 m, so the tolerance of 50 also tells
  // the ellipsoid from a sphere.
  EXPECT_NEAR(d, 110574, 50);
  EXPECT_EQ(Run(113, SqlType::kBit, 0, {Point(1, 2, 0), Point(1, 2, 0)}).value->Load<uint8_t>(), 1);
  // Same coordinates, different SRID: the points are not equal.
  EXPECT_EQ(Run(113, SqlType::kBit, 0, {Point(1, 2, 0), Point(1, 2, 3)}).value->Load<uint8_t>(), 0);
  // Tests a point against the rectangle with corners (0, 0) and (10, 10). Both corners count as
  // inside, as the two checks after the first one show.
  auto inside = [&](double x, double y) {
    return Run(114, SqlType::kBit, 0, {Point(x, y, 0), Point(0, 0, 0), Point(10, 10, 0)})
        .value->Load<uint8_t>();
  };
  EXPECT_EQ(inside(5, 5), 1);
  EXPECT_EQ(inside(0, 0), 1);
  EXPECT_EQ(inside(10, 10), 1);
  // Only x is outside here and only y in the next line, so each axis is tested by itself.
  EXPECT_EQ(inside(11, 5), 0);
  EXPECT_EQ(inside(5, -1), 0);
}

class EngineFunctions : public CallTest {};

TEST_F(EngineFunctions, ZmfuncNamesAndMissingSources) {
  Result unit = Run(141, SqlType::kVarchar, 20, {Text("unittest")});
  EXPECT_EQ(unit.Str(), "?");
  EXPECT_EQ(Run(141, SqlType::kVarchar, 20, {Text("VER")}).Str(), EngineVersionString());
  // An unknown name after the upload_ prefix still answers "0", while a name that is unknown
  // altogether fails with -148 below.
  EXPECT_EQ(Run(141, SqlType::kVarchar, 20, {Text("upload_unknown")}).Str(), "0");
  Result bad = Run(141, SqlType::kVarchar, 20, {Text("nosuch")});
  EXPECT_FALSE(bad.ok);
  EXPECT_EQ(Code(), -148);
  ClearError();
  // Relies on no notification handler being installed, which is reported as -1092.
  Run(74, SqlType::kVarchar, 20, {Text("a"), Text("b"), Null(SqlType::kVarchar)});
  EXPECT_EQ(Code(), -1092);
  ClearError();
  // Strict: a NULL argument gives NULL without looking at the name.
  EXPECT_TRUE(Run(141, SqlType::kVarchar, 20, {Text("rowcount"), Null(SqlType::kVarchar)}).null);
  // The SQLCODE expression: opcode 131 without arguments gives the current code as text.
  EXPECT_EQ(Run(131, SqlType::kVarchar, 11, {}).Str(), "0");
  EXPECT_EQ(Run(46, SqlType::kVarchar, 20, {Text("")}).Str(), "");
}

bool Answer(const char* stream, const char* second, const char* third, char* out, uint32_t capacity,
            uint32_t& length) {
  std::string text = std::string(stream) + "|" + second + "|" + (third ? third : "null");
  // Reports the full length even when fewer bytes fit; only the copy below is bounded by capacity.
  length = static_cast<uint32_t>(text.size());
  text.copy(out, std::min<size_t>(text.size(), capacity));
  return true;
}

TEST_F(EngineFunctions, ServerNotificationPassesItsArguments) {
  SetServerNotificationHandler(Answer);
  // Answer does not write the "stream=" prefix; it is put in front of the handler's text by the
  // function under test.
  EXPECT_EQ(Run(74, SqlType::kVarchar, 40, {Text("p=1"), Text("b"), Null(SqlType::kVarchar)}).Str(),
            "stream=p=1|b|null");
  // The full answer "stream=p=1|b|c" has 14 characters and is cut to the width of 10.
  EXPECT_EQ(Run(74, SqlType::kVarchar, 10, {Text("p=1"), Text("b"), Text("c")}).Str(),
            "stream=p=1");
  // The handler is set through a free function and would outlive this test, so it is removed for
  // the tests that expect none.
  SetServerNotificationHandler(nullptr);
}

}  // namespace
}  // namespace zm::test
