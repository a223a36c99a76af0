#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "zmprov/engine/cache/page_memory_pool.h"
#include "zmprov/engine/value/row_buffer.h"

namespace zm {

// Reads a row from storage without the cache: the row directory, the record, the unpacker.
class RowReader {
 public:
  virtual ~RowReader() = default;
  virtual bool ReadRowDirect(uint16_t table, uint32_t row, RowBuffer& out, size_t columns) = 0;
};

// Unpacked row images of one database, keyed by (table id, row id), so that repeated reads skip
// the directory lookup, the record pin and the unpacking. Entries live in 64 KB arenas from the
// page memory pool, which may take arenas back at any time. The cache ages its entries, evicts
// by generation when an arena fills, and switches itself off for good when it is not worth its
// memory. Used under the engine lock.
class RowCache : public PoolClient {
 public:
  // The bucket count reported; the table starts there and doubles whenever the cached rows
  // reach kRowsPerBucket times its size, so that chains stay short in a large cache.
  static constexpr size_t kBuckets = 16384;
  static constexpr size_t kRowsPerBucket = 2;
  static constexpr uint32_t kBucketFactor = 1929;
  static constexpr size_t kArenaSize = 65536;
  static constexpr uint16_t kAllColumns = 32767;
  static constexpr uint16_t kAllTables = 65535;
  static constexpr size_t kPoolClient = 1;

  enum class Stat : uint32_t {
    kHits = 24,
    kMisses = 25,
    kCachedRows = 26,
    kBuckets = 27,
    kLongestChain = 28,
    kArenaBytes = 29,
    kBytesInUse = 30,
    kPercentInUse = 31,
  };

  RowCache() = default;
  ~RowCache() override;
  RowCache(const RowCache&) = delete;
  RowCache& operator=(const RowCache&) = delete;

  // Registers with the pool and takes the first arenas (aiming at an eighth of the file); the
  // cache is off when none can be had.
  bool Init(PageMemoryPool* pool, uint64_t file_size);
  // Reads through the cache; the path of every row read.
  bool FetchThrough(uint16_t table, uint32_t row, RowBuffer& buffer, size_t columns,
                    RowReader& reader);
  // Caches a row image just written, all columns.
  void InsertImage(uint16_t table, uint32_t row, const RowBuffer& buffer);
  void Remove(uint16_t table, uint32_t row);
  void SetRowState(uint16_t table, uint32_t row, uint8_t slot, uint16_t state);
  // Drops the table's entries (or all) and serves none of them until EndBypass.
  void BypassTable(uint16_t table);
  void EndBypass() { bypass_ = false; }
  void Clear();
  void Reset();
  // Gives every arena back to the pool and leaves the cache off until Init; the pool's owner
  // calls it before the pool goes.
  void Release();
  uint64_t Statistic(uint32_t n) const;
  bool Bypassed(uint16_t table) const;
  bool Off() const { return off_; }

  bool ReleaseBlock(std::byte*& block) override;
  bool AcquireBlock(std::byte* block) override;

 private:
  struct Arena;
  uint32_t Bucket(uint16_t table, uint32_t row) const;
  void GrowBuckets();
  uint32_t Find(uint16_t table, uint32_t row, uint32_t** link);
  uint8_t* EntryAt(uint32_t ref) const;
  void Unlink(uint32_t ref);
  void FreeEntry(uint32_t ref);
  uint32_t Allocate(size_t payload);
  uint32_t AllocateIn(size_t arena, size_t size);
  bool EvictFor(size_t need);
  void Compact(size_t arena);
  // Calls visit(offset, size) for each entry of the arena that is not freed, in arena order.
  template <typename Visit>
  void ForEachLiveEntry(size_t arena, Visit&& visit);
  void DropArenaEntries(size_t arena);
  bool AddArenas();
  void CheckEfficiency();
  void Store(uint16_t table, uint32_t row, const RowBuffer& buffer, size_t columns);
  uint32_t NextClock();
  void SwitchOff();

  PageMemoryPool* pool_ = nullptr;
  std::vector<uint32_t> buckets_ = std::vector<uint32_t>(kBuckets, 0);
  std::vector<std::byte*> arenas_;
  size_t current_ = 0;
  bool have_current_ = false;
  uint64_t cached_ = 0;
  uint64_t hits_ = 0;
  uint64_t misses_ = 0;
  uint64_t last_hits_ = 0;
  uint64_t last_misses_ = 0;
  uint64_t arena_bytes_ = 0;
  uint64_t in_use_ = 0;
  uint64_t file_size_ = 0;
  uint32_t clock_ = 0;
  uint32_t threshold_ = 256;
  uint32_t check_point_ = 1024;
  bool enabled_ = false;
  bool off_ = false;
  bool bypass_ = false;
  uint16_t bypass_table_ = kAllTables;
};

}  // namespace zm
