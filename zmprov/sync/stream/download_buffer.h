#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "zmprov/sync/stream/record_stream.h"

namespace zm::sync {

// Sits between the code that applies a download and the framing reader: lets it look at a run
// of bytes before consuming them, read big-endian integers and skip, gives the framing a chance
// to send keep-alives, and says how much was read ahead for the restart bookkeeping. Lives for
// one synchronization; runs under the engine lock, and raises its failures there.
class DownloadBuffer {
 public:
  // The synchronization's hook that lets the framing send a keep-alive when one is due.
  using KeepAliveHook = void (*)(void* context);

  // received is the synchronization's count of bytes received, which its progress reports
  // refresh; the buffer only reads it.
  void Init(RecordStream* records, const uint32_t* received, KeepAliveHook hook,
            void* hook_context);
  void Want(size_t size);
  bool Grow();
  size_t Fill(uint8_t* destination, size_t n);
  bool Read(uint8_t* destination, size_t n);
  bool ReadU16(uint16_t& value);
  bool ReadU32(uint32_t& value);
  // Up to n held bytes (fewer only at the end of the data); the rest of the storage is zero.
  bool Peek(const uint8_t*& data, size_t n, size_t& count);
  bool Skip(size_t n);
  bool Finish(bool abandoning);

  size_t Held() const { return held_; }
  size_t Capacity() const { return capacity_; }
  bool Ended() const { return ended_; }

 private:
  static constexpr size_t kInlineSize = 2;
  uint8_t* Storage() { return storage_ ? storage_.get() : inline_; }
  bool Refill(size_t n);
  void RaiseFailure();

  std::unique_ptr<uint8_t[]> storage_;
  size_t asked_ = 0;
  size_t capacity_ = kInlineSize;
  size_t largest_ = 0;
  size_t held_ = 0;
  size_t first_ = 0;
  bool ended_ = false;
  uint8_t inline_[kInlineSize] = {};
  RecordStream* records_ = nullptr;
  const uint32_t* received_ = nullptr;
  KeepAliveHook hook_ = nullptr;
  void* hook_context_ = nullptr;
};

}  // namespace zm::sync
