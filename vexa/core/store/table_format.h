/*
 * Fixes the byte layout of a table's base file, together with the result numbers, open modes and
 * byte helpers that go with it. The helpers build numbers one byte at a time, lowest byte first,
 * so stored files do not depend on the processor's own byte order. The Load and Store helpers work
 * in place on bytes the caller has already sized, while the Append helpers grow a vector.
 */
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "platform/file/shared_stream.h"

namespace vo {

// Results of the table store.
enum KrResult : int32_t {
  kKrOk = 0,
  kKrIndexOnVariable = -1,
  kKrNotSupported = -2,
  kKrNoRecord = -3,
  kKrBadArgument = -4,
  // Equal to kShortTransfer in table_file.h, so a TableFile result can be passed on unchanged as a
  // table result. Change both together.
  kKrShortTransfer = -8,
  kKrOutOfMemory = -500,
  kKrWrongState = -502,
  kKrRecordDeleted = -509,
};

// Native errors that explain a refusal; fetched with TakeLastNativeError.
enum KrNativeError : int32_t {
  kNativeTableOpen = 10000,
  kNativeNotOpenOrNotEditing = 10001,
  kNativeNoIndexSelected = 10002,
  kNativeRecordDeleted = 10003,
  kNativeIndexOnVariable = 10004,
  kNativeFieldNameTooLong = 10005,
  kNativeFieldDefinedTwice = 10006,
  kNativeBadFieldType = 10007,
  kNativeIndexName = 10008,
  kNativeNoSuchField = 10009,
  kNativeFieldNumberRange = 10010,
  kNativeRecordNumberRange = 10011,
};

// The base file: a header, field descriptors, then fixed-length records. Little-endian.
namespace table_file {
inline constexpr uint32_t kFirstRecord = 2;
inline constexpr size_t kNextRecordOffset = 0;
inline constexpr size_t kDeadBytesOffset = 4;
inline constexpr size_t kFieldCountOffset = 10;
inline constexpr size_t kIndexCountOffset = 12;
inline constexpr size_t kVersionOffset = 14;
inline constexpr size_t kCleanCloseOffset = 15;
inline constexpr size_t kRecordLengthOffset = 16;
inline constexpr size_t kHeaderSize = 20;
// Ends exactly where kRecordLengthOffset begins, so a header of this size has no record length in
// it.
inline constexpr size_t kOldHeaderSize = 16;
inline constexpr uint8_t kVersion = 3;
inline constexpr uint8_t kCleanlyClosed = 1;
inline constexpr size_t kDescriptorsOffset = 20;

// The name takes bytes 0 to 43, and the slot size, type and variable places follow at 44, 48 and
// 52, which brings the descriptor to 56 bytes.
inline constexpr size_t kDescriptorSize = 56;
inline constexpr size_t kNameBytes = 44;
inline constexpr size_t kMaxNameLength = 20;
inline constexpr size_t kSlotSizeOffset = 44;
inline constexpr size_t kTypeOffset = 48;
inline constexpr size_t kVariableOffset = 52;

inline constexpr uint8_t kRecordLive = 0;
inline constexpr uint8_t kRecordDeleted = 1;
inline constexpr size_t kStatusSize = 1;

inline constexpr size_t kVariableSlotSize = 4;
inline constexpr int32_t kVariableSize = -1;
inline constexpr size_t kValueLengthWord = 4;
inline constexpr size_t kValueFileLead = 1;
// A record, and any value, is at most this large.
inline constexpr uint64_t kMaxRecordLength = 536870912;

inline constexpr uint32_t kCompactMinDeadBytes = 100000;
inline constexpr uint32_t kCompactDeadShare = 5;
inline constexpr int32_t kCompactPauseMs = 1;
inline constexpr int32_t kCompactBatch = 500;
inline constexpr int32_t kCompactBatchPauseMs = 100;

inline constexpr int32_t kDeleteTries = 5;
inline constexpr int32_t kDeletePauseMs = 100;
}  // namespace table_file

// Open modes: the low four bits choose the access, bits 4 to 7 the sharing.
inline constexpr int32_t kOpenAccessMask = 0x0F;
inline constexpr int32_t kOpenReadOnly = 1;
// Splits into access 4 and sharing 4, so OpenModeShare gives kReadWrite for it. kOpenReadOnly has
// sharing 0 and gives kNone.
inline constexpr int32_t kOpenRecordset = 0x44;
inline constexpr int32_t kOpenShareShift = 4;
inline constexpr int32_t kOpenShareMask = 0x0F;
// Sharing values: 1 admits nobody, 2 to 4 admit readers and writers, any other admits nobody.
inline constexpr int32_t kOpenShareReadWriteFirst = 2;
inline constexpr int32_t kOpenShareReadWriteLast = 4;

// The access bits play no part here. Mode 0x21 shifts to 2 and admits readers and writers; mode
// 0x11 shifts to 1 and admits nobody, as does 0x51 with 5.
inline platform::StreamShare OpenModeShare(int32_t mode) {
  const int32_t share = (mode >> kOpenShareShift) & kOpenShareMask;
  return share >= kOpenShareReadWriteFirst && share <= kOpenShareReadWriteLast
             ? platform::StreamShare::kReadWrite
             : platform::StreamShare::kNone;
}

// Little-endian fields of stored bytes, bounds checked by the caller's span.
inline uint32_t LoadLe32(std::span<const uint8_t> b, size_t at) {
  // Each byte is widened before its shift, because a byte of 0x80 or more moved up by 24 would not
  // fit a signed int. The span must reach at least to at + 3.
  return static_cast<uint32_t>(b[at]) | static_cast<uint32_t>(b[at + 1]) << 8 |
         static_cast<uint32_t>(b[at + 2]) << 16 | static_cast<uint32_t>(b[at + 3]) << 24;
}
inline uint16_t LoadLe16(std::span<const uint8_t> b, size_t at) {
  return static_cast<uint16_t>(b[at] | b[at + 1] << 8);
}
// Storing 0x01020304 writes the bytes 04 03 02 01. LoadLe32 reads them back.
inline void StoreLe32(std::span<uint8_t> b, size_t at, uint32_t v) {
  for (size_t i = 0; i < 4; ++i) b[at + i] = static_cast<uint8_t>(v >> (8 * i));
}
inline void StoreLe16(std::span<uint8_t> b, size_t at, uint16_t v) {
  b[at] = static_cast<uint8_t>(v);
  b[at + 1] = static_cast<uint8_t>(v >> 8);
}
inline void AppendLe32(std::vector<uint8_t>& out, uint32_t v) {
  for (size_t i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}
inline void AppendLe16(std::vector<uint8_t>& out, uint16_t v) {
  out.push_back(static_cast<uint8_t>(v));
  out.push_back(static_cast<uint8_t>(v >> 8));
}
// Writes neither a length nor a terminator; a caller that needs them adds them itself.
inline void AppendUtf16Le(std::vector<uint8_t>& out, std::u16string_view text) {
  for (char16_t c : text) AppendLe16(out, c);
}

}  // namespace vo
