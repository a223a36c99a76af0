#include "zmprov/api/exports/callback_handshake.h"

#include <algorithm>

#include "zmprov/api/exports/export_frame.h"

namespace zm::api {

std::optional<bool> CallbackHandshake::Publish(std::unique_lock<std::mutex>& lock) {
  if (done_) return std::nullopt;
  report_waiting_ = true;
  answer_due_ = true;
  changed_.notify_all();
  changed_.wait(lock, [this] { return done_ || !answer_due_; });
  if (answer_due_) {
    // Terminated first: the report goes unanswered.
    report_waiting_ = false;
    answer_due_ = false;
    return std::nullopt;
  }
  return stop_;
}

std::optional<bool> CallbackHandshake::PublishSync(const NativeSyncStatus& status,
                                                   std::u16string_view table_name) {
  std::unique_lock<std::mutex> lock(mutex_);
  kind_ = Kind::kSync;
  sync_ = status;
  table_name_.assign(table_name);
  return Publish(lock);
}

std::optional<bool> CallbackHandshake::PublishFileTransfer(const NativeFileTransferStatus& status) {
  std::unique_lock<std::mutex> lock(mutex_);
  kind_ = Kind::kFileTransfer;
  transfer_ = status;
  return Publish(lock);
}

bool CallbackHandshake::Await(std::unique_lock<std::mutex>& lock, Kind kind) {
  changed_.wait(lock, [this] { return done_ || report_waiting_; });
  if (done_) return false;
  report_waiting_ = false;
  return kind_ == kind;
}

bool CallbackHandshake::AwaitSync(NativeSyncStatus* status, std::span<char16_t> table_name) {
  std::unique_lock<std::mutex> lock(mutex_);
  if (!Await(lock, Kind::kSync)) return false;
  if (status != nullptr) *status = sync_;
  CopyTextBounded(table_name.data(), static_cast<int32_t>(table_name.size()), table_name_);
  return true;
}

bool CallbackHandshake::AwaitFileTransfer(NativeFileTransferStatus* status) {
  std::unique_lock<std::mutex> lock(mutex_);
  if (!Await(lock, Kind::kFileTransfer)) return false;
  if (status != nullptr) *status = transfer_;
  return true;
}

void CallbackHandshake::Answer(bool stop) {
  const std::lock_guard<std::mutex> lock(mutex_);
  stop_ = stop;
  if (done_) return;
  answer_due_ = false;
  changed_.notify_all();
}

void CallbackHandshake::Terminate() {
  const std::lock_guard<std::mutex> lock(mutex_);
  done_ = true;
  changed_.notify_all();
}

bool CallbackHandshake::Terminated() const {
  const std::lock_guard<std::mutex> lock(mutex_);
  return done_;
}

void SyncObserverThunk(void* user_data, const NativeSyncStatus& status,
                       std::u16string_view table_name, uint8_t& cancel) {
  if (user_data == nullptr) return;
  auto* handshake = static_cast<CallbackHandshake*>(user_data);
  const std::optional<bool> stop = handshake->PublishSync(status, table_name);
  if (stop) cancel = *stop ? 1 : 0;
}

void FileTransferObserverThunk(void* user_data, const NativeFileTransferStatus& status,
                               uint8_t& cancel) {
  if (user_data == nullptr) return;
  auto* handshake = static_cast<CallbackHandshake*>(user_data);
  const std::optional<bool> stop = handshake->PublishFileTransfer(status);
  if (stop) cancel = *stop ? 1 : 0;
}

}  // namespace zm::api
