#include "zmprov/sync/stream/download_buffer.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "zmprov/engine/error/error_state.h"
#include "zmprov/sync/stream/stream_failure.h"

namespace zm::sync {
namespace {

constexpr uint32_t kKeepAliveBlockBits = 10;

bool CommunicationFailurePending() {
  return ErrorPending() && PendingErrorCode() == SqlCode::kCommunicationsError;
}

}  // namespace

void DownloadBuffer::Init(RecordStream* records, const uint32_t* received, KeepAliveHook hook,
                          void* hook_context) {
  storage_.reset();
  asked_ = 0;
  capacity_ = kInlineSize;
  largest_ = 0;
  held_ = 0;
  first_ = 0;
  ended_ = false;
  records_ = records;
  received_ = received;
  hook_ = hook;
  hook_context_ = hook_context;
}

void DownloadBuffer::Want(size_t size) {
  asked_ = size;
  largest_ = std::max(largest_, size);
}

bool DownloadBuffer::Grow() {
  if (capacity_ >= largest_) return true;
  std::unique_ptr<uint8_t[]> grown(new (std::nothrow) uint8_t[largest_]);
  if (!grown) {
    SetError(SqlCode::kOutOfMemory);
    return false;
  }
  std::memcpy(grown.get(), Storage(), capacity_);
  std::memset(grown.get() + capacity_, 0, largest_ - capacity_);
  storage_ = std::move(grown);
  capacity_ = largest_;
  return true;
}

void DownloadBuffer::RaiseFailure() {
  if (!ErrorPending()) RaiseStreamFailure(records_->Error());
}

size_t DownloadBuffer::Fill(uint8_t* destination, size_t n) {
  const int32_t got = records_->ReadRaw(destination, n);
  if (got < 0) {
    ended_ = true;
    RaiseFailure();
    return 0;
  }
  const auto count = static_cast<uint32_t>(got);
  const uint32_t before = received_ != nullptr ? *received_ : 0;
  if (hook_ != nullptr &&
      ((before + count) >> kKeepAliveBlockBits) != (before >> kKeepAliveBlockBits)) {
    hook_(hook_context_);
  }
  if (count < n) ended_ = true;
  return count;
}

bool DownloadBuffer::Read(uint8_t* destination, size_t n) {
  const size_t from_held = std::min(n, held_);
  std::memcpy(destination, Storage() + first_, from_held);
  first_ += from_held;
  held_ -= from_held;
  size_t done = from_held;
  if (done < n && !ended_) done += Fill(destination + done, n - done);
  if (done == n) return true;
  // Data shorter than its fields is a broken reply.
  records_->Error().Set(StreamCode::kFraming);
  RaiseFailure();
  return false;
}

bool DownloadBuffer::ReadU16(uint16_t& value) {
  uint8_t bytes[2];
  if (!Read(bytes, sizeof bytes)) return false;
  value = static_cast<uint16_t>((bytes[0] << 8) | bytes[1]);
  return true;
}

bool DownloadBuffer::ReadU32(uint32_t& value) {
  uint8_t bytes[4];
  if (!Read(bytes, sizeof bytes)) return false;
  value = (uint32_t{bytes[0]} << 24) | (uint32_t{bytes[1]} << 16) | (uint32_t{bytes[2]} << 8) |
          bytes[3];
  return true;
}

bool DownloadBuffer::Refill(size_t n) {
  if (held_ >= n || ended_) return true;
  uint8_t* storage = Storage();
  std::memmove(storage, storage + first_, held_);
  first_ = 0;
  held_ += Fill(storage + held_, capacity_ - held_);
  std::memset(storage + held_, 0, capacity_ - held_);
  return true;
}

bool DownloadBuffer::Peek(const uint8_t*& data, size_t n, size_t& count) {
  if (n > capacity_) {
    largest_ = n;
    if (!Grow()) return false;
  }
  Refill(n);
  data = Storage() + first_;
  count = held_;
  return !CommunicationFailurePending();
}

bool DownloadBuffer::Skip(size_t n) {
  while (n > 0) {
    const size_t piece = std::min(n, capacity_);
    Refill(piece);
    if (CommunicationFailurePending()) return true;
    if (held_ == 0) {
      records_->Error().Set(StreamCode::kFraming);
      RaiseFailure();
      return false;
    }
    const size_t take = std::min(held_, piece);
    first_ += take;
    held_ -= take;
    n -= take;
  }
  return true;
}

bool DownloadBuffer::Finish(bool abandoning) {
  bool leftover = false;
  if (!abandoning) {
    for (;;) {
      const uint8_t* data = nullptr;
      size_t count = 0;
      if (!Peek(data, capacity_, count) || count == 0) break;
      leftover = true;
      first_ += count;
      held_ = 0;
    }
  }
  storage_.reset();
  capacity_ = kInlineSize;
  held_ = first_ = 0;
  if (ErrorPending()) return false;
  if (!leftover) return true;
  records_->Error().Set(StreamCode::kFraming);
  RaiseFailure();
  return false;
}

}  // namespace zm::sync
