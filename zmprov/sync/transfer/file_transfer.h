#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "zmprov/sync/stream/stream_context.h"

namespace zm::sync {

template <typename Text>
struct BasicFileTransferRequest;
using FileTransferRequest = BasicFileTransferRequest<std::string>;

// What a transfer's observer sees. The observer asks for a stop by setting cancel.
struct FileTransferStatus {
  uint64_t total = 0;  // upload: the file size; download: bytes held + the announced size
  uint64_t done = 0;   // counted from byte 0 of the file
  uint64_t start = 0;  // where this transfer began
  const FileTransferRequest* request = nullptr;
  uint16_t wait_flag = 0;  // 1 when called while the stream waits for the network
  uint8_t cancel = 0;
};

using FileTransferObserver = void (*)(FileTransferStatus& status);

enum class TransferDirection : uint8_t { kDownload = 0, kUpload = 1 };

// One upload or download of a single file, with its results. Empty texts count as absent. The
// request owns its stream-layer registry between Init and Free.
template <typename Text>
struct BasicFileTransferRequest {
  Text file_name;
  Text local_folder;     // must exist when given
  Text local_file_name;  // when it differs from file_name
  // Key mode: the upload reads an encrypted database page-decrypted, the download stores an
  // encrypted deploy file. Interface calls leave it empty.
  Text key;
  Text stream_type;  // "TCPIP", "HTTP", "HTTPS" or "TLS"
  Text stream_parameters;
  Text user_name;
  Text remote_key;  // the user name when empty
  Text password;
  Text version;
  FileTransferObserver observer = nullptr;
  void* observer_data = nullptr;
  // Upload: ask what the server holds; download: keep and continue a partial download.
  uint8_t resume = 1;
  std::vector<Text> authentication_parameters;

  // Results.
  uint16_t file_transferred = 0;
  uint16_t authentication_status = 0;
  uint32_t authentication_value = 0;
  uint16_t server_value = 0;
  uint16_t stream_error = 0;
  uint32_t system_error = 0;
  Text error_parameters;  // at most kErrorParameterChars characters

  std::unique_ptr<StreamContext> stream_context;

  // Clears every field, sets resume and makes the stream context (false when it cannot).
  bool Init() {
    *this = BasicFileTransferRequest();
    stream_context.reset(new (std::nothrow) StreamContext());
    return stream_context != nullptr;
  }
  void Free() { stream_context.reset(); }
};

using WideFileTransferRequest = BasicFileTransferRequest<std::u16string>;

inline constexpr size_t kErrorParameterChars = 80;
inline constexpr size_t kMaxAuthenticationParameters = 255;

// Runs the transfer on the calling thread, without the engine lock. True when the conversation
// ended without a stream error; the results are in the request either way.
bool RunFileTransfer(FileTransferRequest& request, TransferDirection direction);
// The same for a UTF-16 request: texts go to the ANSI code page first (220 with 1002 when one
// does not convert) and the results come back.
bool RunFileTransferWide(WideFileTransferRequest& request, TransferDirection direction);

// The interface's result record, laid out for the managed caller.
struct NativeFileTransferResult {
  uint16_t server_value;
  uint16_t authentication_status;
  uint8_t not_written[4];
  uint64_t authentication_value;
  uint16_t file_transferred;
  uint16_t stream_error;
  uint32_t system_error;
};
static_assert(sizeof(NativeFileTransferResult) == 24);

// Everything the interface's file transfer passes, UTF-16 texts null or NUL-terminated.
struct NativeFileTransferArguments {
  bool download = false;
  const char16_t* file_name = nullptr;
  const char16_t* local_folder = nullptr;
  const char16_t* local_file_name = nullptr;
  uint16_t stream_kind = 0;  // 1 HTTP, 2 HTTPS, 3 TLS, anything else TCP/IP
  const char16_t* stream_parameters = nullptr;
  const char16_t* user_name = nullptr;
  const char16_t* remote_key = nullptr;
  const char16_t* password = nullptr;
  const char16_t* version = nullptr;
  bool resume = false;
  const char16_t* const* authentication_parameters = nullptr;
  uint8_t authentication_parameter_count = 0;
};

// How the interface couples a transfer to its listener: the observer and its data, and what
// ends the listener's loop once the transfer is over (both may be null).
struct NativeFileTransferListener {
  FileTransferObserver observer = nullptr;
  void* observer_data = nullptr;
  void (*terminate)(void* observer_data) = nullptr;
};

// The interface's whole file transfer: fills a request, runs it, ends the listener and fills
// result. 1 on success, 0 on failure.
int32_t NativeFileTransfer(const NativeFileTransferArguments& arguments,
                           NativeFileTransferResult& result,
                           const NativeFileTransferListener& listener);

}  // namespace zm::sync
