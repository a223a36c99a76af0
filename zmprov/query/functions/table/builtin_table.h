#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace zm {

// The built-in functions: 130 lower-case names in byte order, the overload descriptors of each
// name and the signature programs that binding runs over them.
inline constexpr size_t kBuiltinNameCount = 130;
inline constexpr int kBuiltinOpcodeCount = 150;
inline constexpr int kSignatureProgramCount = 47;

// The function opcodes that the overload descriptors carry and the executor dispatches on.
enum BuiltinOpcode : uint8_t {
  kOpAbsSmallint = 0,
  kOpAbsInteger = 1,
  kOpAbsFloat = 2,
  kOpAbsDouble = 3,
  kOpAbsNumeric = 4,
  kOpAcos = 5,
  kOpArgn = 6,
  kOpAscii = 7,
  kOpAsin = 8,
  kOpAtan = 9,
  kOpAtan2 = 10,
  kOpSumDouble = 11,
  kOpSumNumeric = 12,
  kOpByteLength = 13,
  kOpSubstrBinary = 14,
  kOpByteSubstrText = 15,
  kOpCeiling = 16,
  kOpChar = 17,
  kOpCharLengthText = 18,
  kOpCharLengthBinary = 19,
  kOpCharLengthLongText = 20,
  kOpCharLengthLongBinary = 21,
  kOpCharindex = 22,
  kOpCoalesce = 23,
  kOpConvert = 24,
  kOpCos = 25,
  kOpCot = 26,
  kOpCount = 27,
  kOpCountUploadRows = 28,
  kOpDate = 29,
  kOpDateAdd = 30,
  kOpDateDiff = 31,
  kOpDateFormat = 32,
  kOpDateName = 33,
  kOpDatePart = 34,
  kOpDateTime = 35,
  kOpDay = 36,
  kOpDayName = 37,
  kOpDaysOf = 38,
  kOpDaysAdd = 39,
  kOpDaysBetween = 40,
  kOpDbProperty = 41,
  kOpDegrees = 42,
  kOpDifference = 43,
  kOpDow = 44,
  kOpExp = 45,
  kOpExplanation = 46,
  kOpFloor = 47,
  kOpNow = 48,
  kOpGreater = 49,
  kOpHexToInt = 50,
  kOpHour = 51,
  kOpHoursOf = 52,
  kOpHoursAdd = 53,
  kOpHoursBetween = 54,
  kOpIfnull = 55,
  kOpInsertStr = 56,
  kOpIntToHex = 57,
  kOpBigintToHex = 58,
  kOpIsDate = 59,
  kOpLower = 60,
  kOpLeft = 61,
  kOpLesser = 62,
  kOpList = 63,
  kOpLocate = 64,
  kOpLog = 65,
  kOpLog10 = 66,
  kOpLtrim = 67,
  kOpMax = 68,
  kOpMin = 69,
  kOpMinute = 70,
  kOpMinutesOf = 71,
  kOpMinutesAdd = 72,
  kOpMinutesBetween = 73,
  kOpServerNotification = 74,
  kOpModSmallint = 75,
  kOpModInteger = 76,
  kOpModNumeric = 77,
  kOpMonth = 78,
  kOpMonthName = 79,
  kOpMonthsOf = 80,
  kOpMonthsAdd = 81,
  kOpMonthsBetween = 82,
  kOpNewId = 83,
  kOpNowUtc = 84,
  kOpNullif = 85,
  kOpPatindex = 86,
  kOpPi = 87,
  kOpPower = 88,
  kOpQuarter = 89,
  kOpRadians = 90,
  kOpRepeat = 91,
  kOpReplace = 92,
  kOpRight = 93,
  kOpRoundDouble = 94,
  kOpRoundNumeric = 95,
  kOpRtrim = 96,
  kOpSecond = 97,
  kOpSecondsOf = 98,
  kOpSecondsAdd = 99,
  kOpSecondsBetween = 100,
  kOpSignDouble = 101,
  kOpSignInteger = 102,
  kOpSignNumeric = 103,
  kOpSimilar = 104,
  kOpSin = 105,
  kOpSoundex = 106,
  kOpSpace = 107,
  kOpSqrt = 108,
  kOpStAsBinary = 109,
  kOpStAsExtText = 110,
  kOpStAsText = 111,
  kOpStDistance = 112,
  kOpStEquals = 113,
  kOpStIntersectsRect = 114,
  kOpStPoint = 115,
  kOpStPointFromExtText = 116,
  kOpStPointFromText = 117,
  kOpStPointFromWkb = 118,
  kOpStSrid = 119,
  kOpStX = 120,
  kOpStY = 121,
  kOpStr = 122,
  kOpString = 123,
  kOpStrToUuid = 124,
  kOpStuff = 125,
  kOpSubstrText = 126,
  kOpSumInteger = 127,
  kOpSwitchOffsetText = 128,
  kOpSwitchOffsetMinutes = 129,
  kOpSyncProfileOptionValue = 130,
  kOpSyncProfileParm = 131,
  kOpTan = 132,
  kOpToDateTimeOffsetText = 133,
  kOpToDateTimeOffsetMinutes = 134,
  kOpToday = 135,
  kOpTrim = 136,
  kOpTruncateDouble = 137,
  kOpTruncateNumeric = 138,
  kOpUpper = 139,
  kOpZmEvent = 140,
  kOpZmFunc = 141,
  kOpUuidToStr = 142,
  kOpWeeksOf = 143,
  kOpWeeksAdd = 144,
  kOpWeeksBetween = 145,
  kOpYear = 146,
  kOpYearsAdd = 147,
  kOpYearsBetween = 148,
  kOpYmd = 149,
};

// One overload descriptor, 32 bits:
//   0-4 result type code (0 decided by binding)   5-9 first argument type (0 any)
//   10-14 second argument type                      15-21 signature program
//   22-29 function opcode                           30-31 argument-count class
struct BuiltinOverload {
  static constexpr int kResultShift = 0;
  static constexpr int kFirstShift = 5;
  static constexpr int kSecondShift = 10;
  static constexpr int kProgramShift = 15;
  static constexpr int kOpcodeShift = 22;
  static constexpr int kClassShift = 30;
  static constexpr uint32_t kTypeMask = 31;
  static constexpr uint32_t kProgramMask = 127;
  static constexpr uint32_t kOpcodeMask = 255;

  uint32_t bits;
  uint8_t ResultType() const { return Field(kResultShift, kTypeMask); }
  uint8_t FirstArgType() const { return Field(kFirstShift, kTypeMask); }
  uint8_t SecondArgType() const { return Field(kSecondShift, kTypeMask); }
  uint8_t Program() const { return Field(kProgramShift, kProgramMask); }
  uint8_t Opcode() const { return Field(kOpcodeShift, kOpcodeMask); }
  uint8_t CountClass() const { return static_cast<uint8_t>(bits >> kClassShift); }

 private:
  uint8_t Field(int shift, uint32_t mask) const {
    return static_cast<uint8_t>((bits >> shift) & mask);
  }
};

// Argument-count classes.
inline constexpr uint8_t kArgsNone = 0;
inline constexpr uint8_t kArgsOne = 1;
inline constexpr uint8_t kArgsTwo = 2;
inline constexpr uint8_t kArgsMany = 3;

// The name at an index (NUL-terminated, lower case).
const char* DsBuiltinName(size_t index);
// Entry i is the first overload of name i; entry i + 1 ends its run.
std::span<const uint8_t> DsBuiltinOverloadIndexTable();
std::span<const BuiltinOverload> DsBuiltinOverloadTable();
// The start offsets of the programs followed by the program bytes.
std::span<const uint8_t> DsBuiltinSignatureTable();
// Program n, up to and including its last instruction.
std::span<const uint8_t> DsBuiltinSignatureProgram(int n);
// The overloads of a name.
std::span<const BuiltinOverload> DsBuiltinOverloadsOf(size_t index);

// Compares a table entry with a counted name: 'A'-'Z' fold to lower case, a blank stands in past
// either end, and the comparison stops at a blank compared equal. Entry minus name.
int DsCompareBuiltinName(const char* entry, const char* name, size_t length);
// The fixed eight-probe search; false for an unknown name.
bool DsLookupBuiltin(const char* name, size_t length, size_t& index);

}  // namespace zm
