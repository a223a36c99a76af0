#include "zmprov/engine/rows/row_cache.h"

#include <algorithm>
#include <cstring>

namespace zm {
namespace {

// Arena header: next arena, end of used space, bytes freed inside.
constexpr size_t kArenaUsed = 4;
constexpr size_t kArenaFreed = 8;
constexpr uint32_t kArenaHeader = 12;
// Allocation header: its offset (bit 31 once freed), its size with this header.
constexpr uint32_t kAllocHeader = 8;
constexpr uint32_t kFreedBit = 0x80000000;
// Entry fields.
constexpr size_t kTable = 0;
constexpr size_t kColumns = 2;
constexpr size_t kRow = 4;
constexpr size_t kAge = 8;
constexpr size_t kNext = 12;
constexpr size_t kImageBytes = 16;
constexpr size_t kPieceCount = 18;
constexpr size_t kPieces = 20;
constexpr size_t kPieceSize = 4;
constexpr size_t kMaxPieces = 1024;

constexpr uint32_t kClockMask = 0x1FFFFFFF;
constexpr uint32_t kGenerationShift = 29;
constexpr uint32_t kGenerationUnit = 1u << kGenerationShift;
constexpr uint32_t kTopGeneration = 7;
constexpr uint32_t kMinThreshold = 256;
constexpr uint32_t kCheckInterval = 1024;
constexpr size_t kMinEvictNeed = 6553;
constexpr uint32_t kCutoffRaiseEvery = 3;
constexpr uint64_t kGoodHitRatio = 10;
constexpr uint64_t kFullPercent = 90;
constexpr uint32_t kPoolShare = 8;
constexpr uint16_t kTailSlack = 16;
constexpr uint8_t kCachePriority = 1;

template <typename T>
T Get(const uint8_t* at) {
  T v;
  std::memcpy(&v, at, sizeof(T));
  return v;
}
template <typename T>
void Put(uint8_t* at, T v) {
  std::memcpy(at, &v, sizeof(T));
}

uint8_t* Base(std::byte* arena) { return reinterpret_cast<uint8_t*>(arena); }
uint32_t Round4(size_t n) { return static_cast<uint32_t>((n + 3) & ~size_t{3}); }
uint32_t MakeRef(size_t arena, uint32_t payload) {
  return static_cast<uint32_t>((arena + 1) << 16) | payload;
}
size_t RefArena(uint32_t ref) { return (ref >> 16) - 1; }
uint32_t RefOffset(uint32_t ref) { return ref & 0xFFFF; }

}  // namespace

RowCache::~RowCache() { Release(); }

void RowCache::Release() {
  if (pool_ != nullptr) {
    for (std::byte* arena : arenas_) {
      if (arena != nullptr) pool_->Return(kPoolClient, arena);
    }
    pool_->Unregister(kPoolClient);
  }
  pool_ = nullptr;
  arenas_.clear();
  buckets_.assign(kBuckets, 0);
  arena_bytes_ = 0;
  cached_ = 0;
  in_use_ = 0;
  have_current_ = false;
  enabled_ = false;
  off_ = false;
  bypass_ = false;
}

uint32_t RowCache::Bucket(uint16_t table, uint32_t row) const {
  // The size is a power of two.
  return static_cast<uint32_t>((uint64_t{table} * kBucketFactor + row) & (buckets_.size() - 1));
}

template <typename Visit>
void RowCache::ForEachLiveEntry(size_t index, Visit&& visit) {
  uint8_t* arena = Base(arenas_[index]);
  const uint32_t used = Get<uint32_t>(arena + kArenaUsed);
  for (uint32_t at = kArenaHeader; at + kAllocHeader <= used;) {
    const uint32_t size = Get<uint32_t>(arena + at + 4);
    if (size == 0) break;
    if ((Get<uint32_t>(arena + at) & kFreedBit) == 0) visit(at, size);
    at += size;
  }
}

void RowCache::GrowBuckets() {
  std::fill(buckets_.begin(), buckets_.end(), 0);
  buckets_.resize(buckets_.size() * 2, 0);
  for (size_t a = 0; a < arenas_.size(); ++a) {
    if (arenas_[a] == nullptr) continue;
    uint8_t* arena = Base(arenas_[a]);
    ForEachLiveEntry(a, [&](uint32_t at, uint32_t) {
      uint8_t* entry = arena + at + kAllocHeader;
      uint32_t& head = buckets_[Bucket(Get<uint16_t>(entry + kTable), Get<uint32_t>(entry + kRow))];
      Put<uint32_t>(entry + kNext, head);
      head = MakeRef(a, at + kAllocHeader);
    });
  }
}

uint8_t* RowCache::EntryAt(uint32_t ref) const {
  return Base(arenas_[RefArena(ref)]) + RefOffset(ref);
}

uint32_t RowCache::Find(uint16_t table, uint32_t row, uint32_t** link) {
  uint32_t* at = &buckets_[Bucket(table, row)];
  while (*at != 0) {
    uint8_t* entry = EntryAt(*at);
    if (Get<uint16_t>(entry + kTable) == table && Get<uint32_t>(entry + kRow) == row) {
      if (link != nullptr) *link = at;
      return *at;
    }
    at = reinterpret_cast<uint32_t*>(entry + kNext);
  }
  return 0;
}

void RowCache::Unlink(uint32_t ref) {
  uint8_t* entry = EntryAt(ref);
  uint32_t* at = &buckets_[Bucket(Get<uint16_t>(entry + kTable), Get<uint32_t>(entry + kRow))];
  while (*at != 0 && *at != ref) at = reinterpret_cast<uint32_t*>(EntryAt(*at) + kNext);
  if (*at == ref) *at = Get<uint32_t>(entry + kNext);
}

void RowCache::FreeEntry(uint32_t ref) {
  uint8_t* arena = Base(arenas_[RefArena(ref)]);
  uint8_t* header = arena + RefOffset(ref) - kAllocHeader;
  const uint32_t size = Get<uint32_t>(header + 4);
  Put<uint32_t>(header, Get<uint32_t>(header) | kFreedBit);
  Put<uint32_t>(arena + kArenaFreed, Get<uint32_t>(arena + kArenaFreed) + size);
  in_use_ -= size;
  --cached_;
}

void RowCache::Remove(uint16_t table, uint32_t row) {
  if (!enabled_ || off_) return;
  const uint32_t ref = Find(table, row, nullptr);
  if (ref == 0) return;
  Unlink(ref);
  FreeEntry(ref);
}

bool RowCache::Bypassed(uint16_t table) const {
  return !enabled_ || off_ || (bypass_ && (bypass_table_ == kAllTables || bypass_table_ == table));
}

bool RowCache::Init(PageMemoryPool* pool, uint64_t file_size) {
  std::fill(buckets_.begin(), buckets_.end(), 0);
  pool_ = pool;
  file_size_ = file_size;
  threshold_ = kMinThreshold;
  check_point_ = kCheckInterval;
  enabled_ = true;
  if (pool_ == nullptr) {
    off_ = true;
    return false;
  }
  pool_->Register(kPoolClient, this, kCachePriority, pool_->MaxBlocks());
  if (!AddArenas()) off_ = true;
  return !off_;
}

bool RowCache::AcquireBlock(std::byte* block) {
  uint8_t* arena = Base(block);
  Put<uint32_t>(arena, 0);
  Put<uint32_t>(arena + kArenaUsed, kArenaHeader);
  Put<uint32_t>(arena + kArenaFreed, 0);
  const auto hole = std::find(arenas_.begin(), arenas_.end(), nullptr);
  if (hole != arenas_.end()) {
    *hole = block;
  } else {
    arenas_.push_back(block);
  }
  arena_bytes_ += kArenaSize;
  return true;
}

bool RowCache::AddArenas() {
  const size_t wanted =
      static_cast<size_t>((file_size_ / kPoolShare + kArenaSize - 1) / kArenaSize);
  const size_t n = std::max(wanted, pool_->MinBlocks());
  const std::vector<std::byte*> blocks = pool_->Acquire(kPoolClient, n);
  for (std::byte* block : blocks) AcquireBlock(block);
  return !blocks.empty();
}

void RowCache::DropArenaEntries(size_t index) {
  ForEachLiveEntry(index, [&](uint32_t at, uint32_t) {
    const uint32_t ref = MakeRef(index, at + kAllocHeader);
    Unlink(ref);
    FreeEntry(ref);
  });
}

bool RowCache::ReleaseBlock(std::byte*& block) {
  size_t index = arenas_.size();
  for (size_t i = 0; i < arenas_.size(); ++i) {
    if (arenas_[i] != nullptr && (!have_current_ || i != current_)) index = i;
  }
  if (index == arenas_.size() && have_current_ && arenas_[current_] != nullptr) index = current_;
  if (index == arenas_.size()) return false;
  DropArenaEntries(index);
  block = arenas_[index];
  arenas_[index] = nullptr;
  arena_bytes_ -= kArenaSize;
  if (have_current_ && index == current_) have_current_ = false;
  if (pool_ != nullptr && pool_->Held(kPoolClient) - 1 < pool_->InUse() / kPoolShare) off_ = true;
  return true;
}

void RowCache::SwitchOff() {
  off_ = true;
  Clear();
}

uint32_t RowCache::NextClock() {
  if (clock_ + 1 > kClockMask) {
    for (size_t a = 0; a < arenas_.size(); ++a) {
      if (arenas_[a] == nullptr) continue;
      uint8_t* arena = Base(arenas_[a]);
      ForEachLiveEntry(a, [&](uint32_t at, uint32_t) {
        uint8_t* entry = arena + at + kAllocHeader;
        Put<uint32_t>(entry + kAge, Get<uint32_t>(entry + kAge) & ~kClockMask);
      });
    }
    clock_ = 1;
  } else {
    ++clock_;
  }
  return clock_;
}

uint32_t RowCache::AllocateIn(size_t index, size_t size) {
  uint8_t* arena = Base(arenas_[index]);
  const uint32_t used = Get<uint32_t>(arena + kArenaUsed);
  Put<uint32_t>(arena + used, used);
  Put<uint32_t>(arena + used + 4, static_cast<uint32_t>(size));
  Put<uint32_t>(arena + kArenaUsed, used + static_cast<uint32_t>(size));
  in_use_ += size;
  return MakeRef(index, used + kAllocHeader);
}

void RowCache::Compact(size_t index) {
  uint8_t* arena = Base(arenas_[index]);
  uint32_t dest = kArenaHeader;
  ForEachLiveEntry(index, [&](uint32_t at, uint32_t size) {
    if (dest != at) {
      const uint32_t old_ref = MakeRef(index, at + kAllocHeader);
      uint8_t* entry = arena + at + kAllocHeader;
      uint32_t* link =
          &buckets_[Bucket(Get<uint16_t>(entry + kTable), Get<uint32_t>(entry + kRow))];
      while (*link != 0 && *link != old_ref) {
        link = reinterpret_cast<uint32_t*>(EntryAt(*link) + kNext);
      }
      std::memmove(arena + dest, arena + at, size);
      Put<uint32_t>(arena + dest, dest);
      if (*link == old_ref) *link = MakeRef(index, dest + kAllocHeader);
    }
    dest += size;
  });
  Put<uint32_t>(arena + kArenaUsed, dest);
  Put<uint32_t>(arena + kArenaFreed, 0);
}

bool RowCache::EvictFor(size_t need) {
  const size_t count = arenas_.size();
  if (count == 0) return false;
  uint64_t cutoff = clock_ > threshold_ ? clock_ - threshold_ : 0;
  const size_t start = have_current_ ? current_ + 1 : 0;
  size_t chosen = count;
  const size_t limit = count * (kTopGeneration + 2) * kCutoffRaiseEvery;
  for (size_t visit = 0; visit < limit && chosen == count; ++visit) {
    const size_t index = (start + visit) % count;
    if (arenas_[index] == nullptr) continue;
    uint8_t* arena = Base(arenas_[index]);
    const uint32_t used = Get<uint32_t>(arena + kArenaUsed);
    ForEachLiveEntry(index, [&](uint32_t at, uint32_t) {
      uint8_t* entry = arena + at + kAllocHeader;
      uint32_t age = Get<uint32_t>(entry + kAge);
      if ((age >> kGenerationShift) > 0) age -= kGenerationUnit;
      Put<uint32_t>(entry + kAge, age);
      if (age <= cutoff) {
        const uint32_t ref = MakeRef(index, at + kAllocHeader);
        Unlink(ref);
        FreeEntry(ref);
      }
    });
    const size_t room = kArenaSize - used + Get<uint32_t>(arena + kArenaFreed);
    if (room >= need) {
      chosen = index;
    } else if ((visit + 1) % kCutoffRaiseEvery == 0) {
      cutoff = std::min<uint64_t>(cutoff + kGenerationUnit, UINT32_MAX);
    }
  }
  threshold_ = std::max<uint32_t>(static_cast<uint32_t>(cached_ / kPoolShare), kMinThreshold);
  if (chosen == count) return false;
  Compact(chosen);
  current_ = chosen;
  have_current_ = true;
  return true;
}

uint32_t RowCache::Allocate(size_t payload) {
  const size_t size = Round4(payload + kAllocHeader);
  if (have_current_ && arenas_[current_] != nullptr &&
      kArenaSize - Get<uint32_t>(Base(arenas_[current_]) + kArenaUsed) > size) {
    return AllocateIn(current_, size);
  }
  if (!EvictFor(std::max(payload, kMinEvictNeed))) return 0;
  if (kArenaSize - Get<uint32_t>(Base(arenas_[current_]) + kArenaUsed) < size) return 0;
  return AllocateIn(current_, size);
}

void RowCache::Store(uint16_t table, uint32_t row, const RowBuffer& buffer, size_t columns) {
  const RowLayout& layout = buffer.Layout();
  const size_t n = std::min(columns, layout.columns.size());
  // The columns in image order, and the pieces that leave out long unused tails.
  std::array<uint16_t, size_t{2} * kMaxPieces> pieces{};
  size_t piece_count = 0;
  std::vector<const ColumnLayout*> order;
  order.reserve(n);
  for (size_t i = 0; i < n; ++i) {
    const size_t column = i < layout.storage_order.size() ? layout.storage_order[i] : i;
    order.push_back(&layout.columns[column]);
  }
  std::sort(order.begin(), order.end(),
            [](const ColumnLayout* a, const ColumnLayout* b) { return a->offset < b->offset; });
  size_t end = layout.image_size;
  if (columns != kAllColumns && n < layout.columns.size() && !order.empty()) {
    const ColumnLayout& last = *order.back();
    end = last.offset + TypeStorageSize(last.Type(), last.size, nullptr);
  }
  uint32_t start = 0;
  const auto image = buffer.Image();
  // The last pair stays free for the tail, which also takes what the pieces could not.
  for (size_t i = 0; i < order.size() && piece_count + 4 <= pieces.size(); ++i) {
    const ColumnLayout& c = *order[i];
    if (c.Type() != SqlType::kVarchar && c.Type() != SqlType::kBinary) continue;
    const uint16_t length = Get<uint16_t>(image.data() + c.offset);
    if (c.size <= length + kTailSlack) continue;
    const auto piece_end = static_cast<uint32_t>(c.offset + kLengthPrefixSize + length);
    pieces[piece_count++] = static_cast<uint16_t>(start);
    pieces[piece_count++] = static_cast<uint16_t>(piece_end - start);
    start = i + 1 < order.size() ? order[i + 1]->offset : static_cast<uint32_t>(end);
  }
  if (start < end) {
    pieces[piece_count++] = static_cast<uint16_t>(start);
    pieces[piece_count++] = static_cast<uint16_t>(end - start);
  }
  size_t bytes = 0;
  for (size_t p = 0; p < piece_count; p += 2) bytes += pieces[p + 1];
  const size_t groups = piece_count / 2;
  const uint32_t ref = Allocate(bytes + kPieces + groups * kPieceSize);
  if (ref == 0) return;
  uint8_t* entry = EntryAt(ref);
  Put<uint16_t>(entry + kTable, table);
  Put<uint16_t>(entry + kColumns,
                static_cast<uint16_t>(
                    columns == kAllColumns || n >= layout.columns.size() ? kAllColumns : n));
  Put<uint32_t>(entry + kRow, row);
  Put<uint32_t>(entry + kAge, NextClock());
  Put<uint16_t>(entry + kImageBytes, static_cast<uint16_t>(bytes));
  Put<uint16_t>(entry + kPieceCount, static_cast<uint16_t>(groups));
  uint8_t* data = entry + kPieces + groups * kPieceSize;
  for (size_t p = 0; p < piece_count; p += 2) {
    Put<uint16_t>(entry + kPieces + p * 2, pieces[p]);
    Put<uint16_t>(entry + kPieces + p * 2 + 2, pieces[p + 1]);
    std::memcpy(data, image.data() + pieces[p], pieces[p + 1]);
    data += pieces[p + 1];
  }
  uint32_t& head = buckets_[Bucket(table, row)];
  Put<uint32_t>(entry + kNext, head);
  head = ref;
  ++cached_;
  if (cached_ > buckets_.size() * kRowsPerBucket) GrowBuckets();
  CheckEfficiency();
}

void RowCache::CheckEfficiency() {
  if (clock_ < check_point_) return;
  check_point_ = (check_point_ + kCheckInterval) & kClockMask;
  if (hits_ < last_hits_ || misses_ < last_misses_) {
    hits_ = misses_ = last_hits_ = last_misses_ = 0;
    return;
  }
  const uint64_t new_hits = hits_ - last_hits_;
  const uint64_t new_misses = misses_ - last_misses_;
  if (new_misses > 0 && new_hits / new_misses < kGoodHitRatio && arena_bytes_ > 0 &&
      in_use_ * 100 > arena_bytes_ * kFullPercent && pool_ != nullptr) {
    if (!AddArenas() && pool_->Held(kPoolClient) < pool_->InUse() / kPoolShare) SwitchOff();
  }
  last_hits_ = hits_;
  last_misses_ = misses_;
}

bool RowCache::FetchThrough(uint16_t table, uint32_t row, RowBuffer& buffer, size_t columns,
                            RowReader& reader) {
  if (row == 0) return false;
  if (Bypassed(table)) return reader.ReadRowDirect(table, row, buffer, columns);
  const size_t all = buffer.Layout().columns.size();
  const uint16_t wanted =
      columns >= all ? kAllColumns : static_cast<uint16_t>(std::min<size_t>(columns, kAllColumns));
  uint32_t* link = nullptr;
  if (const uint32_t ref = Find(table, row, &link)) {
    uint8_t* entry = EntryAt(ref);
    const uint16_t cached = Get<uint16_t>(entry + kColumns);
    if (cached == kAllColumns || (wanted != kAllColumns && cached >= wanted)) {
      ++hits_;
      const uint16_t groups = Get<uint16_t>(entry + kPieceCount);
      const uint8_t* data = entry + kPieces + size_t{groups} * kPieceSize;
      auto image = buffer.Image();
      for (uint16_t g = 0; g < groups; ++g) {
        const uint16_t offset = Get<uint16_t>(entry + kPieces + g * kPieceSize);
        const uint16_t length = Get<uint16_t>(entry + kPieces + g * kPieceSize + 2);
        if (size_t{offset} + length <= image.size())
          std::memcpy(image.data() + offset, data, length);
        data += length;
      }
      const uint32_t age = Get<uint32_t>(entry + kAge);
      if (clock_ - std::min(clock_, age & kClockMask) > threshold_) {
        const uint32_t generation = std::min(kTopGeneration, (age >> kGenerationShift) + 1);
        Put<uint32_t>(entry + kAge, (generation << kGenerationShift) | clock_);
      }
      return true;
    }
    Unlink(ref);
    FreeEntry(ref);
  }
  ++misses_;
  if (!reader.ReadRowDirect(table, row, buffer, columns)) return false;
  if (Bypassed(table)) return true;
  Store(table, row, buffer, wanted);
  return true;
}

void RowCache::InsertImage(uint16_t table, uint32_t row, const RowBuffer& buffer) {
  if (Bypassed(table)) return;
  Remove(table, row);
  Store(table, row, buffer, kAllColumns);
}

void RowCache::SetRowState(uint16_t table, uint32_t row, uint8_t slot, uint16_t state) {
  if (!enabled_ || off_) return;
  const uint32_t ref = Find(table, row, nullptr);
  if (ref == 0) return;
  uint8_t* entry = EntryAt(ref);
  // The first piece starts at the image header: byte 0 the slot, bytes 2-3 the state word.
  if (Get<uint16_t>(entry + kPieceCount) == 0 || Get<uint16_t>(entry + kPieces) != 0) return;
  uint8_t* data = entry + kPieces + size_t{Get<uint16_t>(entry + kPieceCount)} * kPieceSize;
  data[0] = slot;
  data[2] = static_cast<uint8_t>(state & 0xFF);
  data[3] = static_cast<uint8_t>(state >> 8);
}

void RowCache::BypassTable(uint16_t table) {
  bypass_ = true;
  bypass_table_ = table;
  if (!enabled_ || off_) return;
  for (uint32_t& head : buckets_) {
    uint32_t* at = &head;
    while (*at != 0) {
      const uint32_t ref = *at;
      uint8_t* entry = EntryAt(ref);
      if (table == kAllTables || Get<uint16_t>(entry + kTable) == table) {
        *at = Get<uint32_t>(entry + kNext);
        FreeEntry(ref);
      } else {
        at = reinterpret_cast<uint32_t*>(entry + kNext);
      }
    }
  }
}

void RowCache::Clear() {
  std::fill(buckets_.begin(), buckets_.end(), 0);
  for (std::byte* arena : arenas_) {
    if (arena == nullptr) continue;
    Put<uint32_t>(Base(arena) + kArenaUsed, kArenaHeader);
    Put<uint32_t>(Base(arena) + kArenaFreed, 0);
  }
  cached_ = 0;
  in_use_ = 0;
  if (off_ && pool_ != nullptr) {
    for (std::byte* arena : arenas_) {
      if (arena != nullptr) pool_->Return(kPoolClient, arena);
    }
    arenas_.clear();
    arena_bytes_ = 0;
    have_current_ = false;
  }
}

void RowCache::Reset() {
  Clear();
  have_current_ = false;
  clock_ = 0;
  check_point_ = kCheckInterval;
}

uint64_t RowCache::Statistic(uint32_t n) const {
  if (!enabled_) return 0;
  switch (static_cast<Stat>(n)) {
    case Stat::kHits:
      return hits_;
    case Stat::kMisses:
      return misses_;
    case Stat::kCachedRows:
      return cached_;
    case Stat::kBuckets:
      return kBuckets;
    case Stat::kLongestChain: {
      uint64_t longest = 0;
      for (const uint32_t head : buckets_) {
        uint64_t length = 0;
        for (uint32_t ref = head; ref != 0; ref = Get<uint32_t>(EntryAt(ref) + kNext)) ++length;
        longest = std::max(longest, length);
      }
      return longest;
    }
    case Stat::kArenaBytes:
      return arena_bytes_;
    case Stat::kBytesInUse:
      return in_use_;
    case Stat::kPercentInUse:
      return arena_bytes_ == 0 ? 0 : in_use_ * 100 / arena_bytes_;
  }
  return 0;
}

}  // namespace zm
