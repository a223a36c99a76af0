#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace zm::sync {

// Stream error codes of the transport, as the synchronization reports them.
enum class StreamCode : uint16_t {
  kNone = 0,
  kNotUnsigned = 2,
  kNotRange = 3,
  kNotBoolean = 4,
  kNoMemory = 6,
  kParameterText = 7,
  kReceive = 8,
  kSend = 9,
  kHttpVersion = 54,
  kResolve = 57,
  kSocketCreate = 58,
  kPortsExhausted = 60,
  kConnect = 63,
  kWait = 69,
  kStartup = 70,
  kPortNumber = 74,
  kHttpStatus = 86,
  kCookie = 88,
  kReceiveTimeout = 201,
  kSendTimeout = 202,
  kDialUnavailable = 203,
  kDialFailed = 204,
  kNoUserId = 209,
  kNoProxyUserId = 210,
  kRefusedAgain = 211,
  kProxyRefusedAgain = 212,
  kPasswordWithoutUser = 213,
  kUserWithoutPassword = 214,
  kDigestAlgorithm = 215,
  kBadHeader = 216,
  kAuthInfoMismatch = 217,
  kCancelled = 218,
  kControlCharacter = 219,
  kHttpState = 220,
  kLibraryMissing = 224,
  kEntryMissing = 225,
  kUnknownProtocol = 226,
  kUnknownLayer = 227,
  kServerError = 228,
  kMissingField = 229,
  kLocalFileWrite = 230,
  kFraming = 231,
  kUnknownCompression = 232,
  kTimeoutValue = 233,
  kConnectTimeout = 241,
  kNoLocalFolder = 243,
  kPluginVersion = 248,
  kAuthenticationRefused = 249,
  kLocalFileRead = 264,
  kStubEnvironment = 266,
  kTlsIo = 313,
};

// Numbers that travel as the parameter of code 220.
inline constexpr uint32_t kHttpStateReentered = 1003;
inline constexpr uint32_t kHttpStateResponseNumber = 5000;
inline constexpr uint32_t kTransferUnknownRecord = 1000;
inline constexpr uint32_t kTransferWriteFailed = 1001;
inline constexpr uint32_t kTransferTextConversion = 1002;
inline constexpr uint32_t kTransferReadFailed = 1004;

// The error of one conversation, shared by every layer of a stack. The first error wins: every
// setter does nothing while a code is held, until Clear.
class StreamErrorInfo {
 public:
  static constexpr size_t kMaxTexts = 4;

  bool HasError() const { return code_ != 0; }
  uint16_t Code() const { return code_; }
  uint32_t SystemCode() const { return system_code_; }
  size_t TextCount() const { return count_; }
  const std::string& Text(size_t i) const { return texts_[i]; }

  void Set(uint16_t code, uint32_t system_code) {
    if (HasError()) return;
    code_ = code;
    system_code_ = system_code;
  }
  void Set(StreamCode code, uint32_t system_code = 0) {
    Set(static_cast<uint16_t>(code), system_code);
  }
  void SetText(StreamCode code, uint32_t system_code, std::string_view text) {
    SetText(static_cast<uint16_t>(code), system_code, text);
  }
  void SetText(uint16_t code, uint32_t system_code, std::string_view text) {
    if (HasError()) return;
    texts_[0] = std::string(text);
    count_ = 1;
    Set(code, system_code);
  }
  void SetNumber(StreamCode code, uint32_t system_code, uint64_t number) {
    SetText(code, system_code, std::to_string(number));
  }
  // Keeps the code even when a text could not be kept.
  void SetNumbers4(StreamCode code, uint32_t system_code, const std::array<uint32_t, 4>& numbers) {
    if (HasError()) return;
    for (size_t i = 0; i < kMaxTexts; ++i) texts_[i] = std::to_string(numbers[i]);
    count_ = kMaxTexts;
    Set(code, system_code);
  }
  void Clear() {
    code_ = 0;
    system_code_ = 0;
    for (auto& text : texts_) std::string().swap(text);
    count_ = 0;
  }
  // The texts joined by ",", cut to size - 1 characters and NUL-terminated.
  void FormatParameters(char* buffer, size_t size) const {
    if (size == 0) return;
    const std::string joined = Joined();
    const size_t n = joined.size() < size - 1 ? joined.size() : size - 1;
    joined.copy(buffer, n);
    buffer[n] = '\0';
  }
  std::string Joined() const {
    std::string joined;
    for (size_t i = 0; i < count_; ++i) {
      if (i != 0) joined += ',';
      joined += texts_[i];
    }
    return joined;
  }

 private:
  uint16_t code_ = 0;
  uint32_t system_code_ = 0;
  std::array<std::string, kMaxTexts> texts_;
  size_t count_ = 0;
};

// The memory and cancel hooks of a conversation. Memory comes from the standard containers;
// what remains is the poll through which the caller cancels waits (true: go on).
struct AllocatorCallbacks {
  using Poll = bool (*)(void* context);
  Poll poll = nullptr;
  void* poll_context = nullptr;

  bool HasPoll() const { return poll != nullptr; }
  bool GoOn() const { return poll == nullptr || poll(poll_context); }
};

}  // namespace zm::sync
