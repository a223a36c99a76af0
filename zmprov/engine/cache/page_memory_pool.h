#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "platform/memory/reserved_range.h"

namespace zm {

// A client of the pool: the page cache (0) or the row cache (1).
class PoolClient {
 public:
  virtual ~PoolClient() = default;
  // Gives up one block it holds; false when it cannot (every block in use).
  virtual bool ReleaseBlock(std::byte*& block) = 0;
  // Takes a block that the pool hands out while it grows.
  virtual bool AcquireBlock(std::byte* block) = 0;
};

// The memory of one database's caches: an address range reserved once for the maximum size and
// committed in 64 KB blocks, shared by the page cache and the row cache. A client with a lower
// priority value may take blocks from clients with higher values when memory runs short.
class PageMemoryPool {
 public:
  static constexpr size_t kBlockSize = platform::ReservedRange::kBlockSize;
  static constexpr uint32_t kMinBytes = 0x80000;
  static constexpr uint32_t kMaxBytes = 0x20000000;
  static constexpr uint64_t kDefaultMaxCap = 52428800;
  static constexpr uint64_t kReserveCap = 100ull << 20;
  static constexpr size_t kClients = 2;
  static constexpr uint8_t kNoOwner = 255;

  enum class Property : uint32_t { kBlockSize = 32, kMinBlocks = 33, kMaxBlocks = 34, kInUse = 35 };

  using MemoryStatusSource = platform::MemoryStatus (*)();
  // Replaces the machine's memory status, for tests; null restores it.
  static void SetMemoryStatusSource(MemoryStatusSource source);

  // Sizes in bytes; 0 means the default.
  PageMemoryPool(uint64_t min_bytes, uint64_t max_bytes);
  bool valid() const { return range_.valid(); }

  void Register(size_t index, PoolClient* client, uint8_t priority, size_t limit);
  void Unregister(size_t index);

  // Up to n blocks for the client, committed now or taken from clients of higher priority
  // value when memory is short. Returns the blocks given.
  std::vector<std::byte*> Acquire(size_t client, size_t n);
  // The client no longer needs the block: its memory goes back to the system.
  void Return(size_t client, std::byte* block);
  // Shrinks or grows the pool's committed blocks, moving them through the clients.
  void SetSize(size_t blocks);

  size_t MinBlocks() const { return min_blocks_; }
  size_t MaxBlocks() const { return max_blocks_; }
  size_t InUse() const { return in_use_; }
  size_t Held(size_t client) const { return clients_[client].held; }
  uint32_t GetProperty(Property id) const;
  uint64_t ReserveBytes() const { return reserve_; }
  static uint64_t DefaultMaxBytes();

 private:
  struct ClientRecord {
    PoolClient* client = nullptr;
    uint8_t priority = 0;
    size_t held = 0;
    size_t limit = 0;
  };

  size_t BlockIndex(const std::byte* block) const;
  std::byte* CommitNext(size_t owner);
  size_t Steal(size_t requester, size_t n, std::vector<std::byte*>& out);
  size_t CommittableNow(size_t n) const;

  size_t min_blocks_;
  size_t max_blocks_;
  uint64_t reserve_;
  platform::ReservedRange range_;
  std::vector<uint8_t> owner_;  // Per block of the range.
  size_t in_use_ = 0;
  size_t cursor_ = 0;
  std::array<ClientRecord, kClients> clients_{};
};

}  // namespace zm
