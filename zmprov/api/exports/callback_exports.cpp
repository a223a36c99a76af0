// The callback family, and the connection function that only ends a listener's loop.

#include <memory>
#include <new>
#include <span>

#include "quorvane/zmprov.h"
#include "zmprov/api/exports/callback_handshake.h"
#include "zmprov/api/exports/export_frame.h"

struct ZMCallback {
  zm::api::CallbackHandshake handshake;
};

namespace zm::api {

// The hand-shake behind a callback handle, for the functions that pass one to an operation.
CallbackHandshake* HandshakeOf(ZMCallback* callback) {
  return callback == nullptr ? nullptr : &callback->handshake;
}

}  // namespace zm::api

using zm::api::NoThrow;

extern "C" {

ZMCallback* ZMNativeCallbackCreate(void) { return new (std::nothrow) ZMCallback(); }

void ZMNativeCallbackDestroy(ZMCallback* callback) { delete callback; }

int32_t ZMNativeSyncCallback(ZMCallback* callback, NativeSyncStatus* status, char16_t* table_name,
                             int32_t capacity) {
  return NoThrow<int32_t>(0, [&] {
    const size_t room = (table_name == nullptr || capacity <= 0) ? 0 : size_t(capacity);
    return callback->handshake.AwaitSync(status, std::span<char16_t>(table_name, room)) ? 1 : 0;
  });
}

void ZMNativeSyncCallbackDone(ZMCallback* callback, int32_t stop) {
  callback->handshake.Answer(stop != 0);
}

int32_t ZMNativeFileTransferCallback(ZMCallback* callback, NativeFileTransferStatus* status) {
  return callback->handshake.AwaitFileTransfer(status) ? 1 : 0;
}

void ZMNativeFileTransferCallbackDone(ZMCallback* callback, int32_t stop) {
  callback->handshake.Answer(stop != 0);
}

int32_t ZMNativeConnTerminateSyncListener(ZMConnection* /*connection*/, ZMCallback* callback) {
  if (callback != nullptr) callback->handshake.Terminate();
  return 1;
}

}  // extern "C"
