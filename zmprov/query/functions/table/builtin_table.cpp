/*
 * Builds the catalogue of built-in functions at compile time and answers lookups in it.
 * DsLookupBuiltin finds a name's index by a stepped binary search, and DsBuiltinOverloadsOf turns
 * that index into the name's slice of packed overloads. The program number packed in an overload
 * selects a signature program, which DsBuiltinSignatureProgram returns as a run of instruction
 * bytes. The rows are written by hand in kNames and kProgramBytes; the packed tables are derived
 * from them, and static_asserts check order and sizes. All of it is constant, so lookups share no
 * changing state and need no set-up call.
 */
#include "zmprov/query/functions/table/builtin_table.h"

#include <array>
#include <cstring>

namespace zm {
namespace {

// Type codes as the descriptors hold them.
constexpr uint32_t kAny = 0;
constexpr uint32_t kSml = 1;
constexpr uint32_t kInt = 2;
constexpr uint32_t kNum = 3;
constexpr uint32_t kFlt = 4;
constexpr uint32_t kDbl = 5;
constexpr uint32_t kDat = 6;
constexpr uint32_t kVch = 9;
constexpr uint32_t kLvc = 10;
constexpr uint32_t kBin = 11;
constexpr uint32_t kLbn = 12;
constexpr uint32_t kTms = 13;
constexpr uint32_t kTim = 14;
constexpr uint32_t kGeo = 16;
constexpr uint32_t kBig = 20;
constexpr uint32_t kUin = 21;
constexpr uint32_t kUsm = 22;
constexpr uint32_t kUbg = 23;
constexpr uint32_t kBit = 24;
constexpr uint32_t kTtz = 26;
constexpr uint32_t kUid = 29;

using O = BuiltinOverload;

// One overload before packing. Types are held for the first two arguments only, so a
// three-argument function such as substr leaves its third to the signature program. count_class is
// 0 for now and pi, 1 for abs and 2 for mod; it is not a plain count, since coalesce and string,
// which take a varying number of arguments, carry 3.
struct Row {
  uint32_t result, first, second, opcode, count_class;
};

// The program belongs to the name, not to a row: BuildTables copies it into each overload of that
// name. Rows from row_count on are zero-filled and must not be read as overloads.
struct NameEntry {
  const char* name;
  uint32_t program;
  std::array<Row, 5> rows;
  int row_count;
};

// The N overloads differ in how many rows they take and set row_count to match, so the count
// cannot drift from the rows written. A name with six rows needs a larger array in NameEntry and
// one more N.
constexpr NameEntry N(const char* name, uint32_t program, Row a) { return {name, program, {a}, 1}; }
constexpr NameEntry N(const char* name, uint32_t program, Row a, Row b) {
  return {name, program, {a, b}, 2};
}
constexpr NameEntry N(const char* name, uint32_t program, Row a, Row b, Row c) {
  return {name, program, {a, b, c}, 3};
}
constexpr NameEntry N(const char* name, uint32_t program, Row a, Row b, Row c, Row d) {
  return {name, program, {a, b, c, d}, 4};
}
constexpr NameEntry N(const char* name, uint32_t program, Row a, Row b, Row c, Row d, Row e) {
  return {name, program, {a, b, c, d, e}, 5};
}

// Shorthand for rows that recur. A one-argument row repeats its argument type as the second type.
constexpr Row kDoubleUnary(uint32_t op) { return {kDbl, kDbl, kDbl, op, 1}; }
constexpr Row kTextUnary(uint32_t op) { return {kVch, kVch, kVch, op, 1}; }
constexpr Row kTsToSmall(uint32_t op) { return {kSml, kTms, kTms, op, 1}; }

// A name's position here is its index everywhere else. Names must be lower case, because the
// lookup folds just the name it is given, and must stand in byte order, where '_' comes before the
// letters: char_length precedes charindex. Too many entries do not compile, and too few leave a
// null name that NamesSorted cannot evaluate. Aliases such as lower and lcase are separate entries
// with the same opcode.
constexpr std::array<NameEntry, kBuiltinNameCount> kNames = {{
    N("abs", 35, {kSml, kSml, kSml, kOpAbsSmallint, 1}, {kInt, kInt, kInt, kOpAbsInteger, 1},
      {kFlt, kFlt, kFlt, kOpAbsFloat, 1}, {kDbl, kDbl, kDbl, kOpAbsDouble, 1},
      {kNum, kNum, kNum, kOpAbsNumeric, 1}),
    N("acos", 21, kDoubleUnary(kOpAcos)),
    N("argn", 9, {kAny, kInt, kAny, kOpArgn, 3}),
    N("ascii", 21, {kSml, kVch, kVch, kOpAscii, 1}),
    N("asin", 21, kDoubleUnary(kOpAsin)),
    N("atan", 21, kDoubleUnary(kOpAtan)),
    N("atan2", 31, {kDbl, kDbl, kDbl, kOpAtan2, 2}),
    N("avg", 0, {kDbl, kDbl, kDbl, kOpSumDouble, 1}, {kNum, kNum, kNum, kOpSumNumeric, 1}),
    N("byte_length", 11, {kInt, kAny, kAny, kOpByteLength, 1}),
    N("byte_substr", 6, {kBin, kBin, kInt, kOpSubstrBinary, 3},
      {kVch, kVch, kInt, kOpByteSubstrText, 3}),
    N("ceiling", 21, kDoubleUnary(kOpCeiling)),
    N("char", 7, {kVch, kSml, kSml, kOpChar, 1}),
    N("char_length", 21, {kInt, kVch, kVch, kOpCharLengthText, 1},
      {kInt, kVch, kVch, kOpCharLengthText, 1}, {kInt, kBin, kBin, kOpCharLengthBinary, 1},
      {kInt, kLvc, kLvc, kOpCharLengthLongText, 1}, {kInt, kLbn, kLbn, kOpCharLengthLongBinary, 1}),
    N("charindex", 31, {kInt, kVch, kVch, kOpCharindex, 2}),
    N("coalesce", 8, {kAny, kAny, kAny, kOpCoalesce, 3}),
    N("convert", 10, {kAny, kAny, kInt, kOpConvert, 2}),
    N("cos", 21, kDoubleUnary(kOpCos)),
    N("cot", 21, kDoubleUnary(kOpCot)),
    N("count", 1, {kInt, kAny, kAny, kOpCount, 1}),
    N("count_upload_rows", 31, {kInt, kVch, kInt, kOpCountUploadRows, 2}),
    N("datalength", 11, {kInt, kAny, kAny, kOpByteLength, 1}),
    N("date", 21, {kDat, kDat, kDat, kOpDate, 1}),
    N("dateadd", 12, {kTms, kSml, kInt, kOpDateAdd, 3}, {kTtz, kSml, kInt, kOpDateAdd, 3}),
    N("datediff", 30, {kInt, kSml, kTms, kOpDateDiff, 3}, {kInt, kSml, kTtz, kOpDateDiff, 3}),
    N("dateformat", 32, {kVch, kTms, kVch, kOpDateFormat, 2}, {kVch, kTtz, kVch, kOpDateFormat, 2}),
    N("datename", 33, {kVch, kSml, kTms, kOpDateName, 2}, {kVch, kSml, kTtz, kOpDateName, 2}),
    N("datepart", 31, {kInt, kSml, kTms, kOpDatePart, 2}, {kInt, kSml, kTtz, kOpDatePart, 2}),
    N("datetime", 21, {kTms, kTms, kTms, kOpDateTime, 1}),
    N("day", 21, {kSml, kDat, kDat, kOpDay, 1}),
    N("dayname", 13, {kVch, kTms, kTms, kOpDayName, 1}),
    N("days", 15, {kInt, kTms, kTms, kOpDaysOf, 1}, {kTms, kTms, kInt, kOpDaysAdd, 2},
      {kInt, kTms, kTms, kOpDaysBetween, 2}),
    N("db_property", 36, kTextUnary(kOpDbProperty)),
    N("degrees", 21, kDoubleUnary(kOpDegrees)),
    N("difference", 31, {kSml, kVch, kVch, kOpDifference, 2}),
    N("dow", 21, {kSml, kDat, kDat, kOpDow, 1}),
    N("exp", 21, kDoubleUnary(kOpExp)),
    N("explanation", 34, kTextUnary(kOpExplanation)),
    N("floor", 21, kDoubleUnary(kOpFloor)),
    N("getdate", 24, {kTms, kAny, kAny, kOpNow, 0}),
    N("greater", 39, {kAny, kAny, kAny, kOpGreater, 2}),
    N("hextoint", 21, {kInt, kVch, kVch, kOpHexToInt, 1}),
    N("hour", 21, kTsToSmall(kOpHour)),
    N("hours", 15, {kInt, kTms, kTms, kOpHoursOf, 1}, {kTms, kTms, kInt, kOpHoursAdd, 2},
      {kTim, kTim, kInt, kOpHoursAdd, 2}, {kInt, kTms, kTms, kOpHoursBetween, 2}),
    N("ifnull", 16, {kAny, kAny, kAny, kOpIfnull, 3}),
    N("insertstr", 17, {kVch, kInt, kVch, kOpInsertStr, 3}),
    N("inttohex", 18, {kVch, kInt, kInt, kOpIntToHex, 1}, {kVch, kBig, kBig, kOpBigintToHex, 1},
      {kVch, kUbg, kUbg, kOpBigintToHex, 1}),
    N("isdate", 21, {kInt, kVch, kVch, kOpIsDate, 1}),
    N("isnull", 8, {kAny, kAny, kAny, kOpCoalesce, 3}),
    N("lcase", 35, kTextUnary(kOpLower)),
    N("left", 38, {kVch, kVch, kInt, kOpLeft, 2}),
    N("length", 21, {kInt, kVch, kVch, kOpCharLengthText, 1},
      {kInt, kVch, kVch, kOpCharLengthText, 1}, {kInt, kBin, kBin, kOpCharLengthBinary, 1},
      {kInt, kLvc, kLvc, kOpCharLengthLongText, 1}, {kInt, kLbn, kLbn, kOpCharLengthLongBinary, 1}),
    N("lesser", 39, {kAny, kAny, kAny, kOpLesser, 2}),
    N("list", 2, {kVch, kVch, kVch, kOpList, 2}),
    N("locate", 19, {kInt, kVch, kVch, kOpLocate, 3}),
    N("log", 21, kDoubleUnary(kOpLog)),
    N("log10", 21, kDoubleUnary(kOpLog10)),
    N("lower", 35, kTextUnary(kOpLower)),
    N("ltrim", 35, kTextUnary(kOpLtrim)),
    N("max", 3, {kAny, kAny, kAny, kOpMax, 1}),
    N("min", 4, {kAny, kAny, kAny, kOpMin, 1}),
    N("minute", 21, kTsToSmall(kOpMinute)),
    N("minutes", 15, {kInt, kTms, kTms, kOpMinutesOf, 1}, {kTms, kTms, kInt, kOpMinutesAdd, 2},
      {kTim, kTim, kInt, kOpMinutesAdd, 2}, {kInt, kTms, kTms, kOpMinutesBetween, 2}),
    N("mod", 22, {kSml, kSml, kSml, kOpModSmallint, 2}, {kInt, kInt, kInt, kOpModInteger, 2},
      {kNum, kNum, kNum, kOpModNumeric, 2}),
    N("month", 21, kTsToSmall(kOpMonth)),
    N("monthname", 13, {kVch, kTms, kTms, kOpMonthName, 1}),
    N("months", 15, {kInt, kTms, kTms, kOpMonthsOf, 1}, {kTms, kTms, kSml, kOpMonthsAdd, 2},
      {kInt, kTms, kTms, kOpMonthsBetween, 2}),
    N("newid", 45, {kUid, kAny, kAny, kOpNewId, 0}),
    N("now", 24, {kTms, kAny, kAny, kOpNow, 0}),
    N("now_utc", 24, {kTtz, kAny, kAny, kOpNowUtc, 0}),
    N("nullif", 20, {kAny, kAny, kAny, kOpNullif, 2}),
    N("patindex", 31, {kInt, kVch, kVch, kOpPatindex, 2}),
    N("pi", 24, {kDbl, kAny, kAny, kOpPi, 0}),
    N("power", 31, {kDbl, kDbl, kDbl, kOpPower, 2}),
    N("quarter", 21, {kInt, kTms, kTms, kOpQuarter, 1}),
    N("radians", 21, kDoubleUnary(kOpRadians)),
    N("remainder", 22, {kSml, kSml, kSml, kOpModSmallint, 2}, {kInt, kInt, kInt, kOpModInteger, 2},
      {kNum, kNum, kNum, kOpModNumeric, 2}),
    N("repeat", 32, {kVch, kVch, kInt, kOpRepeat, 2}),
    N("replace", 27, {kVch, kVch, kVch, kOpReplace, 3}),
    N("replicate", 32, {kVch, kVch, kInt, kOpRepeat, 2}),
    N("right", 38, {kVch, kVch, kInt, kOpRight, 2}),
    N("round", 23, {kDbl, kDbl, kInt, kOpRoundDouble, 2}, {kNum, kNum, kInt, kOpRoundNumeric, 2}),
    N("rtrim", 35, kTextUnary(kOpRtrim)),
    N("second", 21, kTsToSmall(kOpSecond)),
    N("seconds", 15, {kBig, kTms, kTms, kOpSecondsOf, 1}, {kTms, kTms, kInt, kOpSecondsAdd, 2},
      {kTim, kTim, kInt, kOpSecondsAdd, 2}, {kBig, kTms, kTms, kOpSecondsBetween, 2}),
    N("short_plan", 34, kTextUnary(kOpExplanation)),
    N("sign", 21, {kSml, kDbl, kDbl, kOpSignDouble, 1}, {kSml, kInt, kInt, kOpSignInteger, 1},
      {kSml, kNum, kNum, kOpSignNumeric, 1}),
    N("similar", 31, {kSml, kVch, kVch, kOpSimilar, 2}),
    N("sin", 21, kDoubleUnary(kOpSin)),
    N("soundex", 21, {kSml, kVch, kVch, kOpSoundex, 1}),
    N("space", 34, {kVch, kInt, kInt, kOpSpace, 1}),
    N("sqrt", 21, kDoubleUnary(kOpSqrt)),
    N("st_asbinary", 28, {kBin, kGeo, kGeo, kOpStAsBinary, 1}),
    N("st_asexttext", 28, {kVch, kGeo, kGeo, kOpStAsExtText, 1}),
    N("st_astext", 28, {kVch, kGeo, kGeo, kOpStAsText, 1}),
    N("st_distance", 31, {kDbl, kGeo, kGeo, kOpStDistance, 2}),
    N("st_equals", 31, {kBit, kGeo, kGeo, kOpStEquals, 2}),
    N("st_intersectsrect", 30, {kBit, kGeo, kGeo, kOpStIntersectsRect, 3}),
    N("st_point", 26, {kGeo, kDbl, kDbl, kOpStPoint, 3}),
    N("st_pointfromexttext", 21, {kGeo, kVch, kVch, kOpStPointFromExtText, 1}),
    N("st_pointfromtext", 31, {kGeo, kVch, kInt, kOpStPointFromText, 2}),
    N("st_pointfromwkb", 31, {kGeo, kBin, kInt, kOpStPointFromWkb, 2}),
    N("st_srid", 21, {kInt, kGeo, kGeo, kOpStSrid, 1}),
    N("st_x", 21, {kDbl, kGeo, kGeo, kOpStX, 1}),
    N("st_y", 21, {kDbl, kGeo, kGeo, kOpStY, 1}),
    N("str", 40, {kVch, kDbl, kInt, kOpStr, 3}),
    N("string", 25, {kVch, kVch, kVch, kOpString, 3}, {kBin, kBin, kBin, kOpString, 3}),
    N("strtouuid", 42, {kUid, kVch, kVch, kOpStrToUuid, 1}),
    N("stuff", 37, {kVch, kVch, kInt, kOpStuff, 3}),
    N("substr", 41, {kBin, kBin, kInt, kOpSubstrBinary, 3}, {kVch, kVch, kInt, kOpSubstrText, 3}),
    N("substring", 41, {kBin, kBin, kInt, kOpSubstrBinary, 3},
      {kVch, kVch, kInt, kOpSubstrText, 3}),
    N("sum", 5, {kInt, kInt, kInt, kOpSumInteger, 1}, {kDbl, kDbl, kDbl, kOpSumDouble, 1},
      {kNum, kNum, kNum, kOpSumNumeric, 1}),
    N("switchoffset", 31, {kTtz, kTtz, kVch, kOpSwitchOffsetText, 2},
      {kTtz, kTtz, kSml, kOpSwitchOffsetMinutes, 2}),
    N("sync_profile_option_value", 32, {kVch, kVch, kVch, kOpSyncProfileOptionValue, 2}),
    N("sync_profile_parm", 32, {kVch, kVch, kUsm, kOpSyncProfileParm, 2}),
    N("tan", 21, kDoubleUnary(kOpTan)),
    N("todatetimeoffset", 14, {kTtz, kTms, kVch, kOpToDateTimeOffsetText, 2},
      {kTtz, kTms, kSml, kOpToDateTimeOffsetMinutes, 2}),
    N("today", 24, {kDat, kAny, kAny, kOpToday, 0}),
    N("trim", 35, kTextUnary(kOpTrim)),
    N("truncate", 38, {kDbl, kDbl, kInt, kOpTruncateDouble, 2},
      {kNum, kNum, kInt, kOpTruncateNumeric, 2}),
    N("truncnum", 38, {kDbl, kDbl, kInt, kOpTruncateDouble, 2},
      {kNum, kNum, kInt, kOpTruncateNumeric, 2}),
    N("tw_get_server_notification", 46, {kVch, kVch, kVch, kOpServerNotification, 3}),
    N("ucase", 35, kTextUnary(kOpUpper)),
    N("upper", 35, kTextUnary(kOpUpper)),
    N("uuidtostr", 43, {kVch, kUid, kUid, kOpUuidToStr, 1}),
    N("weeks", 15, {kUin, kTms, kTms, kOpWeeksOf, 1}, {kTms, kTms, kInt, kOpWeeksAdd, 2},
      {kInt, kTms, kTms, kOpWeeksBetween, 2}),
    N("year", 21, kTsToSmall(kOpYear)),
    N("years", 15, {kSml, kTms, kTms, kOpYear, 1}, {kTms, kTms, kSml, kOpYearsAdd, 2},
      {kSml, kTms, kTms, kOpYearsBetween, 2}),
    N("ymd", 30, {kDat, kSml, kSml, kOpYmd, 3}),
    N("zmevent", 29, {kVch, kVch, kVch, kOpZmEvent, 3}),
    N("zmfunc", 32, {kVch, kVch, kVch, kOpZmFunc, 2}),
}};

// Gives the overload array its exact size, so adding a row to kNames needs no count to be changed
// by hand.
constexpr size_t CountOverloads() {
  size_t n = 0;
  for (const NameEntry& e : kNames) n += static_cast<size_t>(e.row_count);
  return n;
}
constexpr size_t kOverloadCount = CountOverloads();
// The index table's last element holds the count itself, so the limit is 255 and not 256.
static_assert(kOverloadCount <= 255, "the index table holds bytes");

// The order must be strict: two equal names both reach their terminator, 0 >= 0 holds and the
// check fails. A prefix sorts first, as "log" does before "log10". The lookup pads with blanks
// instead of zeros, which gives the same order because the names hold no character at or below a
// blank.
constexpr bool NamesSorted() {
  for (size_t i = 1; i < kNames.size(); ++i) {
    const char* a = kNames[i - 1].name;
    const char* b = kNames[i].name;
    size_t k = 0;
    while (a[k] != 0 && a[k] == b[k]) ++k;
    if (static_cast<unsigned char>(a[k]) >= static_cast<unsigned char>(b[k])) return false;
  }
  return true;
}
static_assert(NamesSorted(), "the search needs names in byte order");

// Overloads of all names lie end to end, and index[i] says where those of name i begin. abs has
// five rows and acos one, so index starts 0, 5, 6. The extra element marks the end of the last
// name.
struct Tables {
  std::array<uint8_t, kBuiltinNameCount + 1> index{};
  std::array<BuiltinOverload, kOverloadCount> overloads{};
};

constexpr Tables BuildTables() {
  Tables t{};
  size_t next = 0;
  for (size_t i = 0; i < kNames.size(); ++i) {
    t.index[i] = static_cast<uint8_t>(next);
    for (int r = 0; r < kNames[i].row_count; ++r) {
      const Row& row = kNames[i].rows[static_cast<size_t>(r)];
      // The fields are shifted and joined without masks, so a value too wide for its field would
      // spill into the next one. Check the field widths before adding a larger type code, opcode
      // or program number.
      t.overloads[next++] = BuiltinOverload{
          (row.result << O::kResultShift) | (row.first << O::kFirstShift) |
          (row.second << O::kSecondShift) | (kNames[i].program << O::kProgramShift) |
          (row.opcode << O::kOpcodeShift) | (row.count_class << O::kClassShift)};
    }
  }
  // The end mark lets DsBuiltinOverloadsOf read index + 1 for the last name as well.
  t.index[kNames.size()] = static_cast<uint8_t>(next);
  return t;
}
// Static storage lets the functions below hand out spans that stay valid for the whole run of the
// program.
constexpr Tables kTables = BuildTables();

// The signature programs, each ending with instruction 4 (39 ends with 43).
constexpr uint8_t kProgramBytes[] = {
    0,  1,  2,  3,  4,         // 0 avg
    5,  6,  2,  7,  0, 4,      // 1 count
    8,  1,  9,  7,  1, 10, 4,  // 2 list
    0,  11, 12, 7,  2, 4,      // 3 max
    0,  11, 12, 7,  3, 4,      // 4 min
    0,  1,  13, 14, 7, 4,  4,  // 5 sum
    15, 1,  13, 16, 4,         // 6 byte_substr
    0,  1,  17, 4,             // 7 char
    15, 18, 4,                 // 8 coalesce
    15, 19, 20, 4,             // 9 argn
    8,  21, 4,                 // 10 convert
    0,  2,  4,                 // 11 byte_length
    22, 23, 2,  4,             // 12 dateadd
    0,  1,  24, 4,             // 13 dayname
    25, 26, 1,  2,  4,         // 14 todatetimeoffset
    27, 1,  2,  4,             // 15 days and kin
    15, 28, 19, 4,             // 16 ifnull
    22, 1,  29, 4,             // 17 insertstr
    0,  1,  30, 4,             // 18 inttohex
    15, 2,  31, 4,             // 19 locate
    25, 12, 32, 11, 4,         // 20 nullif
    0,  1,  2,  4,             // 21 plain one-argument
    25, 1,  33, 4,             // 22 mod
    25, 1,  13, 34, 4,         // 23 round
    5,  35, 2,  4,             // 24 no argument
    8,  1,  36, 4,             // 25 string
    22, 2,  37, 4,             // 26 st_point
    22, 1,  9,  4,             // 27 replace
    0,  1,  38, 4,             // 28 st_as*
    22, 1,  38, 4,             // 29 zmevent
    22, 1,  2,  4,             // 30 plain three-argument
    25, 1,  2,  4,             // 31 plain two-argument
    25, 1,  9,  4,             // 32 two-argument text
    25, 1,  39, 4,             // 33 datename
    0,  1,  9,  4,             // 34 explanation
    0,  1,  13, 4,             // 35 argument-typed
    0,  1,  40, 4,             // 36 db_property
    41, 42, 4,                 // 37 stuff
    25, 1,  13, 4,             // 38 left
    25, 11, 43,                // 39 greater
    8,  1,  44, 4,             // 40 str
    15, 1,  13, 45, 4,         // 41 substr
    0,  1,  46, 4,             // 42 strtouuid
    0,  1,  47, 4,             // 43 uuidtostr
    35, 2,  4,                 // 44
    5,  35, 46, 4,             // 45 newid
    22, 1,  40, 4,             // 46 tw_get_server_notification
};
// Lengths in program order, kept in step with kProgramBytes by hand. The assertion below compares
// just the sums, so two lengths that are off by opposite amounts would pass it; when a program
// grows, change the length at its own number.
constexpr uint8_t kProgramLengths[kSignatureProgramCount] = {
    5, 6, 7, 6, 6, 7, 5, 4, 3, 4, 3, 3, 4, 4, 5, 4, 4, 4, 4, 4, 5, 4, 4, 5,
    4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 3, 4, 3, 4, 5, 4, 4, 3, 4, 4};

// One block of bytes: a start offset for each program, then the programs themselves. The offsets
// count from the end of the offset part, not from the start of the block.
struct SignatureTable {
  std::array<uint8_t, kSignatureProgramCount + sizeof(kProgramBytes)> bytes{};
};
constexpr SignatureTable BuildSignatures() {
  SignatureTable t{};
  size_t offset = 0;
  for (int n = 0; n < kSignatureProgramCount; ++n) {
    // The offset is stored before the length is added, so program 0 starts at 0, program 1 at 5
    // and program 2 at 11.
    t.bytes[static_cast<size_t>(n)] = static_cast<uint8_t>(offset);
    offset += kProgramLengths[n];
  }
  for (size_t i = 0; i < sizeof(kProgramBytes); ++i) {
    t.bytes[kSignatureProgramCount + i] = kProgramBytes[i];
  }
  return t;
}
constexpr size_t SumLengths() {
  size_t n = 0;
  for (uint8_t l : kProgramLengths) n += l;
  return n;
}
static_assert(SumLengths() == sizeof(kProgramBytes));
// Offsets are stored in a byte, and a longer program area could push a start past 255, where the
// cast would wrap without notice.
static_assert(sizeof(kProgramBytes) <= 256, "start offsets are bytes");
constexpr SignatureTable kSignatures = BuildSignatures();

// Splits the 130 names into two halves of 65. Index 65 is "months"; a name at or after it is
// sought in 65 to 129, the others in 0 to 64.
constexpr size_t kFirstProbe = 65;
// The steps add up to 64, just enough to reach the far end of either half; the second 1 is needed
// because the steps before it reach only 63. For "zmfunc" the probes are 97, 113, 121, 125, 127,
// 128 and 129. One more name would lie at index 130, which no probe reaches, so a change in the
// number of names calls for new values here and in kFirstProbe.
constexpr size_t kProbeSteps[] = {32, 16, 8, 4, 2, 1, 1};

}  // namespace

// An index out of range gives an empty string, never a null pointer.
const char* DsBuiltinName(size_t index) { return index < kNames.size() ? kNames[index].name : ""; }

std::span<const uint8_t> DsBuiltinOverloadIndexTable() { return kTables.index; }
std::span<const BuiltinOverload> DsBuiltinOverloadTable() { return kTables.overloads; }
// Returns the raw block with the start offsets in front. Code that reads it directly has to add
// kSignatureProgramCount to an offset, as the next function does.
std::span<const uint8_t> DsBuiltinSignatureTable() { return kSignatures.bytes; }

// The span includes the closing instruction. Program 2 has offset 11 and length 7, so it returns
// the seven bytes 8, 1, 9, 7, 1, 10, 4. A number out of range gives an empty span.
std::span<const uint8_t> DsBuiltinSignatureProgram(int n) {
  if (n < 0 || n >= kSignatureProgramCount) return {};
  size_t start = kSignatureProgramCount + kSignatures.bytes[static_cast<size_t>(n)];
  return std::span<const uint8_t>(kSignatures.bytes).subspan(start, kProgramLengths[n]);
}

// Two neighbouring index entries bound the slice: for abs they are 0 and 5, which gives five
// overloads. An index out of range gives an empty span, so the result of a failed lookup must not
// be told apart by this call alone.
std::span<const BuiltinOverload> DsBuiltinOverloadsOf(size_t index) {
  if (index >= kNames.size()) return {};
  size_t first = kTables.index[index];
  return std::span<const BuiltinOverload>(kTables.overloads)
      .subspan(first, kTables.index[index + 1] - first);
}

// Negative when the entry sorts before the name, 0 on a match, positive otherwise. The name is
// bounded by `length` and needs no terminator. For entry "log" and name "LOG10" the letters agree
// after folding, then a blank (32) meets '1' (49) and the result is -17.
int DsCompareBuiltinName(const char* entry, const char* name, size_t length) {
  constexpr int kBlank = ' ';
  constexpr int kFold = 'a' - 'A';
  for (size_t i = 0;; ++i) {
    // Past its end either side reads as a blank, so trailing blanks in the name do not matter.
    int e = entry[i] != 0 ? static_cast<unsigned char>(entry[i]) : kBlank;
    int c = i < length ? static_cast<unsigned char>(name[i]) : kBlank;
    // Only the given name is folded, and only A to Z, so the result does not depend on a locale.
    if (c >= 'A' && c <= 'Z') c += kFold;
    if (e != c) return e - c;
    // A blank on both sides ends the comparison. It also ends the loop, since the entry turns
    // blank at its terminator: by then the two sides either differ or are both blank.
    if (e == kBlank) return 0;
  }
}

// `index` is written only on success, so on false the caller's value is unchanged.
bool DsLookupBuiltin(const char* name, size_t length, size_t& index) {
  size_t at = 0;
  if (DsCompareBuiltinName(kNames[kFirstProbe].name, name, length) <= 0) at = kFirstProbe;
  for (size_t step : kProbeSteps) {
    size_t probe = at + step;
    // Throughout the search the entry at `at` is not above the name, unless `at` is still 0. Using
    // <= keeps an exact hit once it is found, because later probes lie above it and are refused.
    // The size test comes first so that no probe reads past the table.
    if (probe < kNames.size() && DsCompareBuiltinName(kNames[probe].name, name, length) <= 0) {
      at = probe;
    }
  }
  // The search ends on the last entry not above the name, or on entry 0 when the name sorts before
  // them all, so a hit has to be confirmed. "absx" would end on "abs" and fails here.
  if (DsCompareBuiltinName(kNames[at].name, name, length) != 0) return false;
  index = at;
  return true;
}

}  // namespace zm
