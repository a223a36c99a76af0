#pragma once

#include <cstdint>
#include <string>

namespace com_Telmora_Corrowin {

// The failures of the server library's database and configuration code, thrown and caught by
// value inside the library; no exported function lets one pass.
class CException {
 public:
  static constexpr int32_t kNoCode = -1;

  explicit CException(std::u16string message, int32_t code = kNoCode)
      : code_(code), message_(std::move(message)) {}

  int32_t GetCode() const { return code_; }
  std::u16string GetMessage() const { return message_; }

 private:
  int32_t code_;
  std::u16string message_;
};

// Misuse of the configuration store.
class CArgumentException : public CException {
 public:
  explicit CArgumentException(std::u16string message) : CException(std::move(message)) {}
};

// Inconsistent data in the configuration store.
class CDataException : public CException {
 public:
  explicit CDataException(std::u16string message) : CException(std::move(message)) {}
};

}  // namespace com_Telmora_Corrowin

namespace com_Telmora_Corrowin_dblayer {

using com_Telmora_Corrowin::CException;

// A database failure: the code is the product's native error, else the result code, or -1 for
// the layer's own messages.
class DBException : public CException {
 public:
  explicit DBException(std::u16string message, int32_t code = kNoCode)
      : CException(std::move(message), code) {}
};

class ExceededThrottleException : public DBException {
 public:
  explicit ExceededThrottleException(std::u16string message) : DBException(std::move(message)) {}
};

class InvalidTypeException : public DBException {
 public:
  explicit InvalidTypeException(std::u16string message) : DBException(std::move(message)) {}
};

class InvalidArgException : public DBException {
 public:
  explicit InvalidArgException(std::u16string message) : DBException(std::move(message)) {}
};

}  // namespace com_Telmora_Corrowin_dblayer
