#pragma once

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "quorvane/zmprov.h"

namespace zm::api {

// Couples the thread that runs a synchronization or a file transfer (the worker, which
// reports progress through an observer) with a listener thread of the caller, which reads
// each report and answers it. The worker publishes a copy of its status here and waits for the
// answer; the listener reads the copy, never the worker's own record, so a late or repeated
// answer cannot reach memory the worker has left. Once terminated the object stays so: the
// listener's calls return at once and the worker no longer waits, nor takes a stop request
// that was meant for an earlier report. Any thread may call any member; the object must
// outlive both threads' calls.
class CallbackHandshake {
 public:
  // Worker side: publish a report and wait for the listener's answer (or the termination).
  // Returns the stop request of the answer; nothing when the object was terminated before the
  // listener answered, also at once when it was terminated already.
  std::optional<bool> PublishSync(const NativeSyncStatus& status, std::u16string_view table_name);
  std::optional<bool> PublishFileTransfer(const NativeFileTransferStatus& status);

  // Listener side: wait for a report. False once the object is terminated.
  bool AwaitSync(NativeSyncStatus* status, std::span<char16_t> table_name);
  bool AwaitFileTransfer(NativeFileTransferStatus* status);
  // Answers the report the listener holds. An answer with nothing to answer only stores the
  // stop request.
  void Answer(bool stop);

  // Ends the hand-shake and releases both sides.
  void Terminate();
  bool Terminated() const;

 private:
  enum class Kind { kNone, kSync, kFileTransfer };

  std::optional<bool> Publish(std::unique_lock<std::mutex>& lock);
  bool Await(std::unique_lock<std::mutex>& lock, Kind kind);

  mutable std::mutex mutex_;
  std::condition_variable changed_;
  bool done_ = false;
  bool report_waiting_ = false;  // published, not yet taken by the listener
  bool answer_due_ = false;      // the worker waits for an answer
  bool stop_ = false;
  Kind kind_ = Kind::kNone;
  NativeSyncStatus sync_{};
  std::u16string table_name_;
  NativeFileTransferStatus transfer_{};
};

// The observers that the synchronization and the file transfer call on the worker thread
// when the caller gave a callback object (user_data). Each publishes the report and sets the
// operation's own cancel flag from the answer; without an answer the flag stays as it was.
void SyncObserverThunk(void* user_data, const NativeSyncStatus& status,
                       std::u16string_view table_name, uint8_t& cancel);
void FileTransferObserverThunk(void* user_data, const NativeFileTransferStatus& status,
                               uint8_t& cancel);

// The hand-shake behind a callback handle (null for null), to pass as an observer's user data.
CallbackHandshake* HandshakeOf(ZMCallback* callback);

}  // namespace zm::api
