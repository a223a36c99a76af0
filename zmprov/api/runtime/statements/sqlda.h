#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "zmprov/engine/error/sql_code.h"

namespace zm::runtime {

// Host type codes of a value exchange: how the bytes a variable points at are laid out. The low
// bit of a code is ignored on input.
enum class HostType : uint16_t {
  kNone = 0,
  kDate = 384,
  kTime = 388,
  kTimestampStruct = 390,
  kDateTime = 392,
  kCountedText = 448,
  kFixedText = 452,
  kLongText = 456,
  kText = 460,
  kDouble = 480,
  kFloat = 482,
  kNumericText = 484,
  kInt32 = 496,
  kInt16 = 500,
  kBinary = 524,
  kLongBinary = 528,
  kUInt8 = 604,
  kInt64 = 608,
  kUInt32 = 612,
  kUInt16 = 616,
  kUInt64 = 620,
  kBit = 624,
  kWideText = 700,
  kWideFixedText = 702,
  kIgnored = 704,
  kDefault = 706,
};

inline constexpr uint16_t kHostTypeNullableBit = 1;
inline HostType HostTypeOf(uint16_t code) {
  return static_cast<HostType>(code & ~kHostTypeNullableBit);
}
inline uint16_t HostCode(HostType type) { return static_cast<uint16_t>(type); }

inline constexpr int16_t kIndicatorNull = -1;
inline constexpr int16_t kIndicatorValue = 0;
// A cut value's full length, as far as an indicator holds it.
inline constexpr int16_t kIndicatorLengthCap = 32767;
inline constexpr size_t kVariableNameBytes = 30;
// -749: a host type, option or operation that the handle kind does not have.
inline constexpr SqlCode kUnsupportedHostForm = SqlCode::kRowsAwaitingUpload;
// -155: a descriptor without its eye-catcher.
inline constexpr SqlCode kBadDescriptor = SqlCode::kParameterNameNotFound;
inline constexpr std::string_view kParameterName = "?";
inline constexpr std::string_view kExpressionName = "[expr]";

// The piece descriptors of host types 456 and 528: the buffer's size, the bytes stored and the
// value's whole length, then the bytes.
struct LongPiece {
  uint32_t array_size;
  uint32_t stored_length;
  uint32_t untruncated_length;
  uint8_t data[1];
};
inline constexpr size_t kLongPieceHeader = 3 * sizeof(uint32_t);

// One host variable. In a description, type is the engine type code and length the declared
// size (numeric: precision in the low byte, scale in the high byte); in a value exchange they
// are a host type and the length that type defines. The caller owns data and indicator.
struct SqlVariable {
  uint16_t type = 0;
  uint16_t length = 0;
  void* data = nullptr;
  int16_t* indicator = nullptr;
  uint16_t name_length = 0;
  std::array<char, kVariableNameBytes> name{};

  void SetName(std::string_view text);
  std::string_view Name() const { return {name.data(), name_length}; }
  bool IsNull() const { return indicator != nullptr && *indicator < 0; }
};

// The host-variable descriptor exchanged between the runtime and its callers: an eye-catcher,
// the variables allocated and the number described. A describe writes the full count even when
// it exceeds the variables allocated, and fills only those. It never leaves the process, so it
// is a native record; the variables are owned by it.
class SQLDA {
 public:
  static constexpr std::string_view kEyecatcher = "SQLDA   ";
  static constexpr size_t kHeaderSize = 16;
  static constexpr size_t kVariableSize = 44;

  explicit SQLDA(size_t allocated = 0);

  // False for a block whose eye-catcher was spoiled.
  bool Valid() const;
  uint16_t Allocated() const { return static_cast<uint16_t>(variables_.size()); }
  uint16_t Described() const { return described_; }
  void SetDescribed(uint16_t count) { described_ = count; }
  // The size the block has in its stored form: 16 + 44 for each variable.
  uint32_t TotalSize() const { return total_size_; }
  // Variables 0 .. Allocated() - 1.
  SqlVariable& operator[](size_t i) { return variables_[i]; }
  const SqlVariable& operator[](size_t i) const { return variables_[i]; }
  // The variables in use: the lesser of described and allocated.
  size_t InUse() const;
  std::array<char, 8>& Eyecatcher() { return eyecatcher_; }

 private:
  std::array<char, 8> eyecatcher_{};
  uint32_t total_size_ = 0;
  uint16_t described_ = 0;
  std::vector<SqlVariable> variables_;
};

}  // namespace zm::runtime
