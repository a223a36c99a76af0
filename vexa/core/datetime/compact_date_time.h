#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace vo {

// The compact date-time of the client core: 8 bytes, the year as a host-order 16-bit number,
// then month, day, hour, minute, second and a zero byte. All zero is the empty date-time. It
// travels as parameter code 14 (year big-endian) and is stored in recordsets as 7 printable
// characters that sort like the dates they encode.
class CvoDateTime {
 public:
  static constexpr size_t kSize = 8;
  static constexpr size_t kPrintableLength = 7;
  // An argument of Set that leaves its field 0.
  static constexpr int32_t kUnset = -1;

  // The empty date-time. (The machine's current time comes from Now.)
  CvoDateTime() = default;
  static CvoDateTime Now();
  static CvoDateTime FromBytes(const std::array<uint8_t, kSize>& bytes);

  // Clears the record, then checks the fields in order and raises 5200-5205 for the first one
  // out of range, leaving the empty record. Returns the code raised, 0 on success.
  int32_t Set(int32_t year, int32_t month, int32_t day, int32_t hour, int32_t minute,
              int32_t second);
  // The empty record reads as 1899-12-30 00:00:00. Null outputs are skipped.
  void Get(int32_t* year, int32_t* month, int32_t* day, int32_t* hour, int32_t* minute,
           int32_t* second) const;

  // The 7 printable characters; empty when the calling thread's error record holds an error.
  std::u16string ToPrintable() const;
  // Set from a printable text (the range checks of Set apply); empty text gives empty.
  int32_t FromPrintable(std::u16string_view text);

  bool IsEmpty() const;
  const std::array<uint8_t, kSize>& bytes() const { return bytes_; }

  bool operator==(const CvoDateTime& other) const = default;

 private:
  std::array<uint8_t, kSize> bytes_{};
};

}  // namespace vo
