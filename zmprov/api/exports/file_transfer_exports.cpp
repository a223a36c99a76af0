// The file transfer: one upload or download through the synchronization server, followed by
// a listener thread through a callback object.

#include "quorvane/zmprov.h"
#include "zmprov/api/exports/callback_handshake.h"
#include "zmprov/api/exports/export_frame.h"
#include "zmprov/sync/transfer/file_transfer.h"

namespace zm::api {
namespace {

constexpr uint64_t kLowHalf = 0xFFFFFFFF;
constexpr int kHalfBits = 32;

uint32_t Low(uint64_t value) { return static_cast<uint32_t>(value & kLowHalf); }
uint32_t High(uint64_t value) { return static_cast<uint32_t>(value >> kHalfBits); }

// The transfer's observer: the report goes to the listener in the interface's layout, and the
// answer comes back into the transfer's own cancel flag.
void ObserveTransfer(sync::FileTransferStatus& status) {
  if (status.request == nullptr) return;
  NativeFileTransferStatus native{};
  native.total_bytes_low = Low(status.total);
  native.total_bytes_high = High(status.total);
  native.bytes_done_low = Low(status.done);
  native.bytes_done_high = High(status.done);
  native.start_offset_low = Low(status.start);
  native.start_offset_high = High(status.start);
  native.waiting = status.wait_flag;
  FileTransferObserverThunk(status.request->observer_data, native, status.cancel);
}

void TerminateListener(void* observer_data) {
  if (observer_data != nullptr) static_cast<CallbackHandshake*>(observer_data)->Terminate();
}

// Without a callback object the transfer reports to no one.
sync::NativeFileTransferListener ListenerFor(CallbackHandshake* handshake) {
  sync::NativeFileTransferListener listener;
  if (handshake != nullptr) {
    listener.observer = ObserveTransfer;
    listener.observer_data = handshake;
    listener.terminate = TerminateListener;
  }
  return listener;
}

void PutResult(const sync::NativeFileTransferResult& outcome, NativeFileTransferResult* result) {
  if (result == nullptr) return;
  *result = NativeFileTransferResult{};
  result->server_value = outcome.server_value;
  result->authentication_status = outcome.authentication_status;
  result->authentication_value = outcome.authentication_value;
  result->file_transferred = outcome.file_transferred;
  result->stream_error_code = outcome.stream_error;
  result->system_error_code = outcome.system_error;
}

}  // namespace
}  // namespace zm::api

extern "C" {

int32_t ZMNativeFileTransfer(int32_t download, const char16_t* file_name,
                             const char16_t* local_folder, const char16_t* local_file_name,
                             uint16_t stream_kind, const char16_t* stream_parameters,
                             const char16_t* user_name, const char16_t* remote_key,
                             const char16_t* password, const char16_t* version, int32_t resume,
                             const char16_t* const* auth_parameters, uint8_t auth_parameter_count,
                             NativeFileTransferResult* result, ZMCallback* callback) {
  zm::api::CallbackHandshake* handshake = zm::api::HandshakeOf(callback);
  const int32_t outcome = zm::api::NoThrow<int32_t>(0, [&] {
    zm::sync::NativeFileTransferArguments arguments;
    arguments.download = download != 0;
    arguments.file_name = file_name;
    arguments.local_folder = local_folder;
    arguments.local_file_name = local_file_name;
    arguments.stream_kind = stream_kind;
    arguments.stream_parameters = stream_parameters;
    arguments.user_name = user_name;
    arguments.remote_key = remote_key;
    arguments.password = password;
    arguments.version = version;
    arguments.resume = resume != 0;
    arguments.authentication_parameters = auth_parameters;
    arguments.authentication_parameter_count =
        auth_parameters == nullptr ? 0 : auth_parameter_count;
    zm::sync::NativeFileTransferResult outcome_record{};
    const int32_t ok =
        zm::sync::NativeFileTransfer(arguments, outcome_record, zm::api::ListenerFor(handshake));
    zm::api::PutResult(outcome_record, result);
    return ok;
  });
  // Also when the transfer could not start: the listener's loop must end.
  if (handshake != nullptr) handshake->Terminate();
  return outcome;
}

}  // extern "C"
