/*
 * Bodies of the SQL functions that build, read and compare points. A geometry value is an SRID
 * followed by the point's WKB bytes: the constructors write that layout straight into f.result,
 * and the readers take it from the argument. An argument that is not a geometry gives no value
 * without an error, whereas a negative SRID or malformed input to a constructor records one.
 * InstallSpatialBodies connects the bodies to their opcodes.
 */
#include <cmath>
#include <cstring>
#include <string>

#include "zmprov/engine/error/error_state.h"
#include "zmprov/engine/spatial/point.h"
#include "zmprov/query/functions/body_support.h"

namespace zm {
namespace {

// Distance passes both radii to DsSurfaceDistance for geographic points; planar distances do not
// use them.
constexpr double kEquatorRadius = 6378137.0;
constexpr double kPolarRadius = 6356752.3142;

// A point argument: false when it is too short to hold a point.
bool ReadPoint(const ValueRef& v, double& x, double& y, int32_t& srid) {
  // The type and null tests must come first, because the calls below work on the value's bytes.
  if (v.Type() != SqlType::kGeometry || v.Data() == nullptr) return false;
  srid = PointSrid(v.Data());
  return WkbReadPoint(v.Data(), x, y);
}

// Zero is accepted. The error is recorded here, so a caller just returns kNoValue.
bool SridOk(int32_t srid) {
  if (srid >= 0) return true;
  SetErrorInt(SqlCode::kBadSpatialSrid, srid);
  return false;
}

// The error carries the rejected text; returning kNoValue lets a parser body end with this call.
BodyResult BadText(std::string_view text) {
  SetErrorStrLen(SqlCode::kBadArgument, text.data(), static_cast<uint32_t>(text.size()));
  return BodyResult::kNoValue;
}

BodyResult Point(BuiltinFrame& f) {
  double x = f.Arg(0).GetDouble();
  double y = f.Arg(1).GetDouble();
  int32_t srid = f.Arg(2).GetInt();
  if (!SridOk(srid)) return BodyResult::kNoValue;
  uint8_t* value = f.result.Data();
  // The result buffer is initialised before the point is written into it in place.
  WkbWriterInit(value);
  if (!WkbWritePoint(value, x, y, srid)) return BodyResult::kNoValue;
  return BodyResult::kValue;
}

BodyResult PointFromTextBody(BuiltinFrame& f) {
  std::string_view text = TextView(f.Arg(0));
  int32_t srid = f.Arg(1).GetInt();
  if (!SridOk(srid)) return BodyResult::kNoValue;
  if (!PointFromText(text, f.result.Data(), srid)) return BadText(text);
  return BodyResult::kValue;
}

// Takes no SRID argument, so unlike PointFromTextBody there is no SridOk test here.
BodyResult PointFromExtText(BuiltinFrame& f) {
  std::string_view text = TextView(f.Arg(0));
  if (!DsParseWktPoint(text, f.result.Data())) return BadText(text);
  return BodyResult::kValue;
}

BodyResult PointFromWkb(BuiltinFrame& f) {
  std::span<const uint8_t> wkb = TextBytes(f.Arg(0));
  int32_t srid = f.Arg(1).GetInt();
  if (!SridOk(srid)) return BodyResult::kNoValue;
  // The exact size is tested first, so the validity check and the copy below have a full
  // kPointWkbSize bytes to read.
  if (wkb.size() != kPointWkbSize || !WkbPointValueIsValid(wkb.data(), wkb.size(), srid)) {
    SetErrorInt(SqlCode::kBadArgument, static_cast<int64_t>(wkb.size()));
    return BodyResult::kNoValue;
  }
  // Stores the SRID in native byte order, then the WKB unchanged; AsBinary returns those same
  // bytes by skipping kPointSridSize.
  std::memcpy(f.result.Data(), &srid, sizeof srid);
  std::memcpy(f.result.Data() + kPointSridSize, wkb.data(), kPointWkbSize);
  return BodyResult::kValue;
}

BodyResult AsBinary(BuiltinFrame& f) {
  // A result too narrow for the whole WKB gives no value instead of a cut one.
  if (f.width < kPointWkbSize || f.Arg(0).Type() != SqlType::kGeometry) {
    return BodyResult::kNoValue;
  }
  ResultText out(f.result, f.width, false);
  out.Append(f.Arg(0).Data() + kPointSridSize, kPointWkbSize);
  return BodyResult::kValue;
}

BodyResult AsTextWith(BuiltinFrame& f, bool (*format)(const uint8_t*, std::string&, size_t)) {
  if (f.Arg(0).Type() != SqlType::kGeometry) return BodyResult::kNoValue;
  std::string text;
  // Text wider than the result is refused rather than cut, since a shortened coordinate would name
  // another point.
  if (!format(f.Arg(0).Data(), text, f.width) || text.size() > f.width) {
    return BodyResult::kNoValue;
  }
  return SetText(f, text);
}
BodyResult AsText(BuiltinFrame& f) { return AsTextWith(f, PointToText); }
BodyResult AsExtText(BuiltinFrame& f) { return AsTextWith(f, PointToExtText); }

BodyResult Srid(BuiltinFrame& f) {
  if (f.Arg(0).Type() != SqlType::kGeometry) return BodyResult::kNoValue;
  f.result.Store<int32_t>(PointSrid(f.Arg(0).Data()));
  return BodyResult::kValue;
}

BodyResult Coordinate(BuiltinFrame& f, bool want_x) {
  double x = 0;
  double y = 0;
  int32_t srid = 0;
  if (!ReadPoint(f.Arg(0), x, y, srid)) return BodyResult::kNoValue;
  f.result.Store<double>(want_x ? x : y);
  return BodyResult::kValue;
}
BodyResult X(BuiltinFrame& f) { return Coordinate(f, true); }
BodyResult Y(BuiltinFrame& f) { return Coordinate(f, false); }

BodyResult Distance(BuiltinFrame& f) {
  double x1 = 0;
  double y1 = 0;
  double x2 = 0;
  double y2 = 0;
  int32_t s1 = 0;
  int32_t s2 = 0;
  if (!ReadPoint(f.Arg(0), x1, y1, s1) || !ReadPoint(f.Arg(1), x2, y2, s2)) {
    return BodyResult::kNoValue;
  }
  // The first point's SRID picks the formula. On the plane, (0, 0) and (3, 4) are 5 apart.
  double d = s1 == kGeographicSrid ? DsSurfaceDistance(x1, y1, x2, y2, kEquatorRadius, kPolarRadius)
                                   : std::sqrt((x2 - x1) * (x2 - x1) + (y2 - y1) * (y2 - y1));
  f.result.Store<double>(d);
  return BodyResult::kValue;
}

BodyResult SetBit(BuiltinFrame& f, bool v) {
  f.result.Store<uint8_t>(v ? 1 : 0);
  return BodyResult::kValue;
}

BodyResult Equals(BuiltinFrame& f) {
  const ValueRef& a = f.Arg(0);
  const ValueRef& b = f.Arg(1);
  if (a.Type() != SqlType::kGeometry || b.Type() != SqlType::kGeometry) {
    return BodyResult::kNoValue;
  }
  // Points with different SRIDs compare as unequal, giving 0 rather than no value.
  return SetBit(
      f, PointSrid(a.Data()) == PointSrid(b.Data()) && ComparePoint(a.Data(), b.Data()) == 0);
}

BodyResult IntersectsRect(BuiltinFrame& f) {
  double px = 0;
  double py = 0;
  double ax = 0;
  double ay = 0;
  double bx = 0;
  double by = 0;
  int32_t sp = 0;
  int32_t sa = 0;
  int32_t sb = 0;
  if (!ReadPoint(f.Arg(0), px, py, sp) || !ReadPoint(f.Arg(1), ax, ay, sa) ||
      !ReadPoint(f.Arg(2), bx, by, sb)) {
    return BodyResult::kNoValue;
  }
  const uint8_t* p = f.Arg(0).Data();
  // Arguments 1 and 2 are the low and high corners, edges included. Corners swapped so that ax
  // exceeds bx give 0, as no px satisfies both x tests; so do differing SRIDs.
  return SetBit(f, sp == sa && sa == sb && ComparePoint(p, f.Arg(1).Data()) >= 0 &&
                       ComparePoint(p, f.Arg(2).Data()) <= 0 && ax <= px && px <= bx);
}

}  // namespace

// Entries are set by opcode, and the rest of the table is left as it was.
void InstallSpatialBodies(BodyTable& t) {
  t[kOpStAsBinary] = AsBinary;
  t[kOpStAsExtText] = AsExtText;
  t[kOpStAsText] = AsText;
  t[kOpStDistance] = Distance;
  t[kOpStEquals] = Equals;
  t[kOpStIntersectsRect] = IntersectsRect;
  t[kOpStPoint] = Point;
  t[kOpStPointFromExtText] = PointFromExtText;
  t[kOpStPointFromText] = PointFromTextBody;
  t[kOpStPointFromWkb] = PointFromWkb;
  t[kOpStSrid] = Srid;
  t[kOpStX] = X;
  t[kOpStY] = Y;
}

}  // namespace zm
