/*
 * Shares a fixed range of memory blocks among registered clients. Acquire commits free blocks
 * while the system has memory above a reserve, and otherwise takes blocks from clients with a
 * higher priority number through their ReleaseBlock. owner_ names the holder of each block,
 * in_use_ counts the committed ones and each client record counts its own, so the three have to
 * change together. SetSize moves the whole pool towards a target by asking clients to release or
 * accept blocks.
 */
#include "zmprov/engine/cache/page_memory_pool.h"

#include <algorithm>

namespace zm {
namespace {

platform::MemoryStatus SystemStatus() { return platform::QueryMemoryStatus(); }
// Shared by all pools; null passed to SetMemoryStatusSource restores the system's figures.
PageMemoryPool::MemoryStatusSource status_source = SystemStatus;

constexpr uint64_t kReserveDivisor = 16;
constexpr uint64_t kDefaultShareNumerator = 22;
constexpr uint64_t kDefaultShareDenominator = 32;
constexpr size_t kMinStolen = 4;
constexpr uint8_t kTopPriority = 2;

uint64_t Reserve(uint64_t total) {
  return std::min(total / kReserveDivisor, PageMemoryPool::kReserveCap);
}

uint64_t Clamp(uint64_t v) {
  return std::clamp<uint64_t>(v, PageMemoryPool::kMinBytes, PageMemoryPool::kMaxBytes);
}

}  // namespace

void PageMemoryPool::SetMemoryStatusSource(MemoryStatusSource source) {
  status_source = source != nullptr ? source : SystemStatus;
}

// Before the caps, 1024 MB in total leaves 960 MB after a reserve of 64 MB, and 22/32 of that is
// 660 MB.
uint64_t PageMemoryPool::DefaultMaxBytes() {
  const platform::MemoryStatus status = status_source();
  const uint64_t reserve = Reserve(status.total);
  const uint64_t share =
      (status.total - reserve) * kDefaultShareNumerator / kDefaultShareDenominator;
  return Clamp(std::min(share, kDefaultMaxCap));
}

// Zero selects the default for either limit, and the maximum is raised to the minimum if it is
// lower. Later initialisers read min_blocks_ and max_blocks_, so those members must be declared
// first.
PageMemoryPool::PageMemoryPool(uint64_t min_bytes, uint64_t max_bytes)
    : min_blocks_(Clamp(min_bytes == 0 ? kMinBytes : min_bytes) / kBlockSize),
      max_blocks_(std::max<size_t>(
          (max_bytes == 0 ? DefaultMaxBytes() : Clamp(max_bytes)) / kBlockSize, min_blocks_)),
      reserve_(Reserve(status_source().total)),
      range_(max_blocks_),
      owner_(max_blocks_, kNoOwner) {}

void PageMemoryPool::Register(size_t index, PoolClient* client, uint8_t priority, size_t limit) {
  clients_[index] = ClientRecord{client, priority, 0, limit};
}

// Decommits whatever the client still holds, so it must no longer use its blocks.
void PageMemoryPool::Unregister(size_t index) {
  for (size_t b = 0; b < owner_.size(); ++b) {
    if (owner_[b] == index) {
      range_.Decommit(b);
      owner_[b] = kNoOwner;
      --in_use_;
    }
  }
  clients_[index] = ClientRecord{};
}

size_t PageMemoryPool::BlockIndex(const std::byte* block) const {
  return static_cast<size_t>(block - range_.Block(0)) / kBlockSize;
}

size_t PageMemoryPool::CommittableNow(size_t n) const {
  size_t allowed = std::min(n, max_blocks_ - in_use_);
  // The first request of an empty pool is not measured against free memory. Later ones must leave
  // the reserve untouched: room for 5.5 blocks above it allows 5.
  if (in_use_ > 0) {
    const uint64_t available = status_source().available;
    if (available <= reserve_ + kBlockSize) return 0;
    allowed = std::min<size_t>(allowed, (available - reserve_) / kBlockSize);
  }
  return allowed;
}

// Searches round robin from the last block handed out. The caller updates the client's held count.
std::byte* PageMemoryPool::CommitNext(size_t owner) {
  for (size_t i = 0; i < owner_.size(); ++i) {
    const size_t b = (cursor_ + i) % owner_.size();
    if (owner_[b] != kNoOwner) continue;
    if (!range_.Commit(b)) return nullptr;
    owner_[b] = static_cast<uint8_t>(owner);
    ++in_use_;
    cursor_ = (b + 1) % owner_.size();
    return range_.Block(b);
  }
  return nullptr;
}

size_t PageMemoryPool::Steal(size_t requester, size_t n, std::vector<std::byte*>& out) {
  const uint8_t own = clients_[requester].priority;
  size_t sum = 0;
  for (const ClientRecord& c : clients_) {
    if (c.client != nullptr && c.priority > own) sum += c.held;
  }
  // Takes a quarter of what the lower-ranking clients hold, but at least 4, and no more than they
  // have or was asked: with 40 held, a request for 6 gets 6 and one for 20 gets 10.
  const size_t amount = std::min({std::max(sum / 4, kMinStolen), sum, n});
  size_t taken = 0;
  // Priority 2 gives first. The level stays above the requester's own, so its equals are not
  // asked.
  for (int level = kTopPriority; level > own && taken < amount; --level) {
    for (size_t i = 0; i < kClients && taken < amount; ++i) {
      ClientRecord& c = clients_[i];
      if (i == requester || c.client == nullptr || c.priority < level) continue;
      std::byte* block = nullptr;
      while (taken < amount && c.client->ReleaseBlock(block)) {
        --c.held;
        // The block stays committed and only changes owner, so in_use_ does not move; Acquire adds
        // it to the requester's count.
        owner_[BlockIndex(block)] = static_cast<uint8_t>(requester);
        out.push_back(block);
        ++taken;
      }
    }
  }
  return taken;
}

// May return fewer blocks than asked, or none. Stealing happens only when nothing can be
// committed; a partial grant is not topped up.
std::vector<std::byte*> PageMemoryPool::Acquire(size_t client, size_t n) {
  std::vector<std::byte*> out;
  const size_t now = CommittableNow(n);
  if (now == 0) {
    Steal(client, n, out);
  } else {
    for (size_t i = 0; i < now; ++i) {
      std::byte* block = CommitNext(client);
      if (block == nullptr) break;
      out.push_back(block);
    }
  }
  clients_[client].held += out.size();
  return out;
}

void PageMemoryPool::Return(size_t client, std::byte* block) {
  const size_t b = BlockIndex(block);
  // A block the client does not own is ignored, which keeps the counts right.
  if (b >= owner_.size() || owner_[b] != client) return;
  range_.Decommit(b);
  owner_[b] = kNoOwner;
  --in_use_;
  --clients_[client].held;
}

void PageMemoryPool::SetSize(size_t blocks) {
  blocks = std::clamp(blocks, min_blocks_, max_blocks_);
  // Each pass admits the next priority as well, so priority 0 is asked only if the others did not
  // release enough.
  for (int level = kTopPriority; level >= 0 && in_use_ > blocks; --level) {
    for (size_t i = 0; i < kClients && in_use_ > blocks; ++i) {
      ClientRecord& c = clients_[i];
      if (c.client == nullptr || c.priority < level) continue;
      std::byte* block = nullptr;
      while (in_use_ > blocks && c.client->ReleaseBlock(block)) Return(i, block);
    }
  }
  const size_t growth = blocks > in_use_ ? blocks - in_use_ : 0;
  size_t given = 0;
  for (size_t i = 0; i < kClients && in_use_ < blocks; ++i) {
    ClientRecord& c = clients_[i];
    if (c.client == nullptr) continue;
    // Client 0 stops after about a quarter of the growth, leaving the rest to the others: for 16
    // blocks it gets 5, as the test passes with 0 to 4 given.
    while (in_use_ < blocks && c.held < c.limit && (i != 0 || given * 4 <= growth)) {
      std::byte* block = CommitNext(i);
      if (block == nullptr) return;
      // Counted before the offer, because Return takes it off again if the client refuses.
      ++c.held;
      if (!c.client->AcquireBlock(block)) {
        Return(i, block);
        break;
      }
      ++given;
    }
  }
}

uint32_t PageMemoryPool::GetProperty(Property id) const {
  switch (id) {
    case Property::kBlockSize:
      return kBlockSize;
    case Property::kMinBlocks:
      return static_cast<uint32_t>(min_blocks_);
    case Property::kMaxBlocks:
      return static_cast<uint32_t>(max_blocks_);
    case Property::kInUse:
      return static_cast<uint32_t>(in_use_);
  }
  return 0;
}

}  // namespace zm
