#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>

namespace platform::database {

// Result codes in the numbering that callers of a connection compare against.
enum class ResultCode : int32_t {
  kUnspecifiedError = static_cast<int32_t>(0x80004005),
  kInvalidArgument = static_cast<int32_t>(0x80070057),
  kProviderNotFound = static_cast<int32_t>(0x800A0E7A),
  kObjectClosed = static_cast<int32_t>(0x800A0E78),
  kNoCurrentRecord = static_cast<int32_t>(0x800A0BCD),
};

// The native error that every driver reports for a connection the server or the network lost.
inline constexpr int32_t kLostConnectionNativeError = -308;

// One error as the database product reported it. For SQLite the native error is the extended
// result code; PostgreSQL has none (0) and puts its SQLSTATE at the front of the description.
struct ProviderError {
  int32_t native_error = 0;
  std::u16string description;
};

// The failure of a connection, command or result operation. Never holds a connection string.
class ComError : public std::runtime_error {
 public:
  ComError(ResultCode code, ProviderError error)
      : std::runtime_error("database error"), code_(code), error_(std::move(error)) {}

  int32_t Result() const { return static_cast<int32_t>(code_); }
  int32_t NativeError() const { return error_.native_error; }
  const std::u16string& Description() const { return error_.description; }
  const ProviderError& Error() const { return error_; }

 private:
  ResultCode code_;
  ProviderError error_;
};

}  // namespace platform::database
