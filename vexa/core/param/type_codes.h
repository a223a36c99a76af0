#pragma once

#include <cstdint>

namespace vo {

// Parameter type codes of the wire. An array code is its element code plus kArrayBit.
enum TypeCode : int32_t {
  kCodeString = 0,
  kCodeByte = 1,
  kCodeBoolean = 2,
  kCodeFloat = 3,
  kCodeDouble = 4,
  kCodeNone5 = 5,
  kCodeBinary = 6,
  kCodeInt = 7,
  kCodeInt16 = 8,
  kCodeNumber32 = 9,
  kCodeNumber16 = 10,
  kCodeRecordset = 11,
  kCodeNoValue = 12,
  kCodeInt64 = 13,
  kCodeCompactDate = 14,
  kCodeRecordsetAlias = 15,
  kCodeNone16 = 16,
  kCodeNone17 = 17,
  kCodeDateRecordFirst = 18,
  kCodeDateRecordLast = 20,
  kCodeByte2 = 21,
  kCodeString2 = 22,
  kCodeCookie = 23,
  kCodeSizeOnly = 24,
  kCodeChunked = 25,
  kCodeStreamedRef = 26,
  kLastScalarCode = 26,
  kArrayBit = 0x80,
  kArrayStrings = kArrayBit + kCodeString,
  kArrayBytes = kArrayBit + kCodeByte,
  kArrayRecordsets = kArrayBit + kCodeRecordset,
  kArrayRecordsetAlias = kArrayBit + kCodeRecordsetAlias,
  kArrayStrings2 = kArrayBit + kCodeString2,
  kLastArrayCode = kArrayBit + kCodeString2,
};

// The wire width of one date-time record element (codes 18 to 20).
inline constexpr int32_t kDateRecordWidth = 14;

// The fixed value width of a code: 1, 2, 4, 8 or 14 bytes; 0 for codes whose value has its own
// length or none; -1 for codes that have no value form at all (5, 16, 17 and unknown codes).
constexpr int32_t TypeWidth(int32_t code) {
  switch (code) {
    case kCodeByte:
    case kCodeBoolean:
    case kCodeByte2:
      return 1;
    case kCodeInt16:
    case kCodeNumber16:
      return 2;
    case kCodeFloat:
    case kCodeInt:
    case kCodeNumber32:
      return 4;
    case kCodeDouble:
    case kCodeInt64:
    case kCodeCompactDate:
      return 8;
    case kCodeDateRecordFirst:
    case kCodeDateRecordFirst + 1:
    case kCodeDateRecordLast:
      return kDateRecordWidth;
    case kCodeString:
    case kCodeBinary:
    case kCodeRecordset:
    case kCodeNoValue:
    case kCodeString2:
    case kCodeCookie:
    case kCodeSizeOnly:
    case kCodeChunked:
    case kCodeStreamedRef:
      return 0;
    default:
      return -1;
  }
}

constexpr bool IsArrayCode(int32_t code) { return (code & kArrayBit) != 0; }
constexpr int32_t ElementCode(int32_t code) { return code & ~kArrayBit; }
constexpr bool IsDateRecord(int32_t code) {
  return code >= kCodeDateRecordFirst && code <= kCodeDateRecordLast;
}
// Codes whose elements travel byte-reversed as a whole.
constexpr bool IsSwappedNumber(int32_t code) {
  return code == kCodeFloat || code == kCodeDouble || code == kCodeInt || code == kCodeInt16 ||
         code == kCodeNumber32 || code == kCodeNumber16 || code == kCodeInt64;
}
// Arrays that carry nothing after the name.
constexpr bool IsEmptyArray(int32_t code) {
  return code == kArrayStrings || code == kArrayRecordsets || code == kArrayStrings2;
}
constexpr bool IsTextCode(int32_t code) {
  return code == kCodeString || code == kCodeString2 || code == kCodeStreamedRef;
}

// The three 32-bit words of a 14-byte date-time record element, at these offsets.
inline constexpr size_t kDateRecordWords[] = {2, 6, 10};

}  // namespace vo
