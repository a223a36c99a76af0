/*
 * Stands in for the network at the bottom of a stream stack, so that tests can inspect the exact
 * bytes sent and choose those received. Write appends to one vector, while Read moves a position
 * through the other. The remaining calls succeed without effect, count themselves or answer from
 * public fields that a test sets beforehand.
 */
#pragma once

#include <algorithm>
#include <cstdint>
#include <vector>

#include "zmprov/sync/stream/client_sync_stream.h"

namespace zm::sync::testing {

// A bottom layer over two byte vectors: what was written, and what reads deliver (at most
// max_read bytes per call, to show that readers cope with short reads).
class MemoryStream final : public ClientSyncStreamBase {
 public:
  MemoryStream(StreamErrorInfo& error, const AllocatorCallbacks& callbacks)
      : ClientSyncStreamBase(nullptr, error, callbacks) {}

  std::vector<uint8_t> written;
  std::vector<uint8_t> input;
  size_t read_at = 0;
  size_t max_read = 3;
  int flushes = 0;
  int end_steps = 0;
  uint32_t last_send = 0;
  uintptr_t needs_request_ends = 0;

  bool Init(OptionList&) override { return true; }
  bool Fini() override { return true; }
  bool Connect() override { return true; }
  bool Disconnect() override { return true; }
  int32_t Write(const uint8_t* data, int32_t n) override {
    written.insert(written.end(), data, data + n);
    return n;
  }
  int32_t Read(uint8_t* buffer, int32_t n) override {
    // With the default max_read of 3, a caller wanting 8 bytes gets 3, 3 and 2. Exhausted input
    // counts as a receive error, not as a quiet end.
    const size_t take = std::min({static_cast<size_t>(n), input.size() - read_at, max_read});
    if (take == 0) {
      error_.SetNumber(StreamCode::kReceive, 0, 0);
      return 0;
    }
    std::copy_n(input.data() + read_at, take, buffer);
    read_at += take;
    return static_cast<int32_t>(take);
  }
  bool Flush(bool) override {
    ++flushes;
    return true;
  }
  bool SetOption(uint32_t, uint32_t, uintptr_t, uintptr_t) override { return false; }
  uintptr_t GetOption(uint32_t, uint32_t option) override {
    if (option == static_cast<uint32_t>(StreamOption::kLastSendTime)) return last_send;
    if (option == static_cast<uint32_t>(StreamOption::kNeedsRequestEnds)) {
      return needs_request_ends;
    }
    return 0;
  }
  bool EndExchangeStep() override {
    ++end_steps;
    return true;
  }
  // Frees nothing, because the tests own this object as a member or a local.
  bool Release() override { return true; }
};

}  // namespace zm::sync::testing
