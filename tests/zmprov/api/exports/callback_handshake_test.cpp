#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "quorvane/zmprov.h"
#include "zmprov/api/exports/callback_handshake.h"

namespace {

using zm::api::HandshakeOf;

NativeSyncStatus Report(uint16_t state, uint32_t rows) {
  NativeSyncStatus status{};
  status.state = state;
  status.rows_applied = rows;
  return status;
}

// A worker publishes reports; the listener loops until the object is terminated and stops the
// worker at the third report. The answers reach the worker's own cancel flag.
TEST(CallbackHandshakeThreadTest, ListenerFollowsAndStopsTheWorker) {
  ZMCallback* callback = ZMNativeCallbackCreate();
  ASSERT_NE(callback, nullptr);
  std::vector<uint32_t> seen;
  std::u16string last_name;
  std::thread listener([&] {
    NativeSyncStatus status{};
    char16_t name[ZM_SYNC_TABLE_NAME_CHARS];
    while (ZMNativeSyncCallback(callback, &status, name, ZM_SYNC_TABLE_NAME_CHARS) == 1) {
      seen.push_back(status.rows_applied);
      last_name = name;
      ZMNativeSyncCallbackDone(callback, status.rows_applied == 3 ? 1 : 0);
    }
  });
  uint32_t rows = 0;
  uint8_t cancel = 0;
  while (cancel == 0) {
    zm::api::SyncObserverThunk(HandshakeOf(callback), Report(ZM_SYNC_DOWNLOAD_ROW, ++rows),
                               u"orders", cancel);
  }
  ZMNativeConnTerminateSyncListener(nullptr, callback);
  listener.join();
  EXPECT_EQ(seen, (std::vector<uint32_t>{1, 2, 3}));
  EXPECT_EQ(last_name, u"orders");
  ZMNativeCallbackDestroy(callback);
}

// After termination nobody waits: the listener returns 0 at once, the worker is not blocked,
// and an answer that comes late reaches no operation: the worker's flag stays as it was.
TEST(CallbackHandshakeThreadTest, TerminatedObjectReleasesBothSides) {
  ZMCallback* callback = ZMNativeCallbackCreate();
  std::atomic<int32_t> result{-1};
  std::thread listener([&] {
    NativeSyncStatus status{};
    result = ZMNativeSyncCallback(callback, &status, nullptr, 0);
  });
  ZMNativeConnTerminateSyncListener(nullptr, callback);
  listener.join();
  EXPECT_EQ(result.load(), 0);

  uint8_t cancel = 0;
  zm::api::SyncObserverThunk(HandshakeOf(callback), Report(ZM_SYNC_STARTING, 0), u"", cancel);
  EXPECT_EQ(cancel, 0);
  ZMNativeSyncCallbackDone(callback, 1);
  zm::api::SyncObserverThunk(HandshakeOf(callback), Report(ZM_SYNC_DONE, 0), u"", cancel);
  EXPECT_EQ(cancel, 0);
  NativeFileTransferStatus transfer{};
  EXPECT_EQ(ZMNativeFileTransferCallback(callback, &transfer), 0);
  ZMNativeCallbackDestroy(callback);
}

// A listener that stopped one operation leaves its answer behind: a later operation given the
// same (now terminated) object, or a standing listener's object after its loop ended, runs on.
TEST(CallbackHandshakeThreadTest, StopAnsweredOnceDoesNotStopTheNextOperation) {
  ZMCallback* callback = ZMNativeCallbackCreate();
  std::thread listener([&] {
    NativeSyncStatus status{};
    while (ZMNativeSyncCallback(callback, &status, nullptr, 0) == 1) {
      ZMNativeSyncCallbackDone(callback, 1);
    }
  });
  uint8_t cancel = 0;
  zm::api::SyncObserverThunk(HandshakeOf(callback), Report(ZM_SYNC_STARTING, 0), u"", cancel);
  EXPECT_EQ(cancel, 1);
  ZMNativeConnTerminateSyncListener(nullptr, callback);
  listener.join();

  uint8_t next = 0;
  zm::api::SyncObserverThunk(HandshakeOf(callback), Report(ZM_SYNC_STARTING, 0), u"", next);
  EXPECT_EQ(next, 0);
  uint8_t transfer_cancel = 0;
  zm::api::FileTransferObserverThunk(HandshakeOf(callback), NativeFileTransferStatus{},
                                     transfer_cancel);
  EXPECT_EQ(transfer_cancel, 0);
  ZMNativeCallbackDestroy(callback);
}

TEST(CallbackHandshakeThreadTest, FileTransferReportsAndNameCapacityZero) {
  ZMCallback* callback = ZMNativeCallbackCreate();
  NativeFileTransferStatus got{};
  std::thread listener([&] {
    while (ZMNativeFileTransferCallback(callback, &got) == 1) {
      ZMNativeFileTransferCallbackDone(callback, 0);
    }
  });
  NativeFileTransferStatus status{};
  status.total_bytes_low = 5000;
  status.waiting = 1;
  uint8_t cancel = 1;
  zm::api::FileTransferObserverThunk(HandshakeOf(callback), status, cancel);
  EXPECT_EQ(cancel, 0);
  ZMNativeConnTerminateSyncListener(nullptr, callback);
  listener.join();
  EXPECT_EQ(got.total_bytes_low, 5000u);
  EXPECT_EQ(got.waiting, 1u);
  ZMNativeCallbackDestroy(callback);

  // A capacity of 0 leaves the name buffer alone and still fills the record.
  callback = ZMNativeCallbackCreate();
  char16_t name[4] = u"abc";
  NativeSyncStatus record{};
  std::thread reader([&] {
    if (ZMNativeSyncCallback(callback, &record, name, 0) == 1) {
      ZMNativeSyncCallbackDone(callback, 0);
    }
  });
  zm::api::SyncObserverThunk(HandshakeOf(callback), Report(ZM_SYNC_UPLOAD_TABLE, 9), u"t", cancel);
  reader.join();
  EXPECT_EQ(record.rows_applied, 9u);
  EXPECT_EQ(std::u16string(name), u"abc");
  ZMNativeCallbackDestroy(callback);
}

}  // namespace
