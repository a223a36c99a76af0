#include "zmprov/query/temp/temp_rows.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstring>

#include "zmprov/engine/catalog/table_definition.h"
#include "zmprov/engine/database/database_object.h"
#include "zmprov/engine/memory/byte_order.h"
#include "zmprov/engine/storage/database_storage.h"
#include "zmprov/engine/storage/persistent_storage.h"

namespace zm {

namespace {

// Bytes of one chunk of row images.
constexpr size_t kChunkBytes = size_t{64} * 1024;
// What one node of the lookup tree of a unique table costs besides its row.
constexpr size_t kTreeNodeBytes = 48;
// Spreads the first half of a key over the hash.
constexpr uint64_t kHashMultiplier = 0x9E3779B97F4A7C15ULL;
// Each temporary table holds at least this much in memory before its rows go to the
// temporary file. Kept small beside the cache share, so that a database given a small cache
// also sorts in little memory; a larger cache raises the bound with it.
constexpr size_t kLeastMemoryBound = size_t{4} * 1024 * 1024;
// And up to this share of the most the page cache may hold.
constexpr size_t kCacheShare = 4;
std::atomic<size_t> memory_bound{kDsTempBoundFromCache};

int Sign(int v) { return (v > 0) - (v < 0); }

// Key bytes compared as one big-endian word.
constexpr size_t kKeyWord = sizeof(uint64_t);
static_assert(DsTempRowStore::kKeyBytes == 2 * kKeyWord);

}  // namespace

size_t DsTempTableMemoryBound(DatabaseObject& database) {
  const size_t bound = memory_bound.load(std::memory_order_relaxed);
  if (bound != kDsTempBoundFromCache) return bound;
  DatabaseStorage& storage = database.Storage();
  const size_t frames = storage.Storage().Cache().GetStatistic(PageCache::Statistic::kMaxFrames);
  return std::max(kLeastMemoryBound, frames * storage.PageSize() / kCacheShare);
}

size_t DsTempTableMemoryBound() { return memory_bound.load(std::memory_order_relaxed); }

size_t DsSetTempTableMemoryBound(size_t bytes) {
  return memory_bound.exchange(bytes, std::memory_order_relaxed);
}

DsTempRowStore::DsTempRowStore(const TableDefinition& table)
    : layout_(table.layout),
      image_size_(std::max<size_t>(table.layout.image_size, 1)),
      rows_per_chunk_(std::max<size_t>(kChunkBytes / image_size_, 1)),
      unique_(Less{this}) {
  index_.key_capacity = static_cast<uint8_t>(kKeyBytes);
  if (!table.indexes.empty()) index_.key_columns = table.indexes[0].key_columns;
}

void DsTempRowStore::Clear() {
  unique_.clear();
  exact_.clear();
  hashed_ = true;
  entries_.clear();
  order_.clear();
  probe_row_ = nullptr;
}

size_t DsTempRowStore::Bytes() const {
  return entries_.size() * (image_size_ + sizeof(Entry) + sizeof(uint32_t)) +
         (unique_.size() + exact_.size()) * kTreeNodeBytes;
}

void DsTempRowStore::MakeEntry(const RowBuffer& row, Entry& entry) {
  size_t prefix = kKeyBytes;
  BuildIndexKey(row, index_, index_.key_columns.size(), std::span<uint8_t>(entry.key, kKeyBytes),
                &prefix);
  entry.exact = index_.ExactKey();
  entry.prefix = static_cast<uint8_t>(entry.exact ? kKeyBytes : std::min(prefix, kKeyBytes));
}

std::span<uint8_t> DsTempRowStore::Image(uint32_t row) {
  return {chunks_[row / rows_per_chunk_].get() + (row % rows_per_chunk_) * image_size_,
          image_size_};
}

uint32_t DsTempRowStore::Append(const RowBuffer& row) {
  const auto n = static_cast<uint32_t>(entries_.size());
  if (n / rows_per_chunk_ >= chunks_.size()) {
    chunks_.push_back(std::make_unique<uint8_t[]>(rows_per_chunk_ * image_size_));
  }
  entries_.emplace_back();
  MakeEntry(row, entries_.back());
  const std::span<const uint8_t> image = row.Image();
  std::memcpy(Image(n).data(), image.data(), std::min(image.size(), image_size_));
  return n;
}

size_t DsTempRowStore::ExactKeyHash::operator()(const ExactKey& k) const {
  return static_cast<size_t>((k.high * kHashMultiplier) ^ k.low);
}

DsTempRowStore::ExactKey DsTempRowStore::ExactKeyOf(const Entry& entry) {
  ExactKey k{};
  std::memcpy(&k.high, entry.key, sizeof(k.high));
  std::memcpy(&k.low, entry.key + sizeof(k.high), sizeof(k.low));
  return k;
}

void DsTempRowStore::UseTree() {
  if (!hashed_) return;
  hashed_ = false;
  exact_.clear();
  for (uint32_t n = 0; n < entries_.size(); ++n) unique_.insert(n);
}

uint32_t DsTempRowStore::Find(const RowBuffer& row) {
  MakeEntry(row, probe_);
  if (hashed_ && probe_.exact) {
    const auto it = exact_.find(ExactKeyOf(probe_));
    return it == exact_.end() ? kNoRow : it->second;
  }
  UseTree();
  probe_row_ = &row;
  const auto it = unique_.find(kNoRow);
  probe_row_ = nullptr;
  return it == unique_.end() ? kNoRow : *it;
}

uint32_t DsTempRowStore::InsertUnique(const RowBuffer& row) {
  const uint32_t n = Append(row);
  if (hashed_ && entries_[n].exact) {
    exact_.emplace(ExactKeyOf(entries_[n]), n);
  } else {
    // The tree takes every row, this one included.
    if (hashed_) {
      UseTree();
    } else {
      unique_.insert(n);
    }
  }
  return n;
}

int DsTempRowStore::Compare(uint32_t a, uint32_t b) {
  bool decided = false;
  const int by_bytes = CompareKeyBytes(EntryOf(a), EntryOf(b), decided);
  if (decided) return by_bytes;
  // Only now are the row images needed.
  const RowBuffer left(layout_, a == kNoRow ? std::span<uint8_t>() : Image(a));
  const RowBuffer right(layout_, b == kNoRow ? std::span<uint8_t>() : Image(b));
  return Sign(CompareKeys(a == kNoRow ? *probe_row_ : left, b == kNoRow ? *probe_row_ : right,
                          index_, index_.key_columns.size()));
}

int DsTempRowStore::CompareKeyBytes(const Entry& x, const Entry& y, bool& decided) {
  const size_t common = std::min(x.prefix, y.prefix);
  size_t from = 0;
  // Sorting compares keys most of all: the leading word decides most pairs by itself.
  if (common >= kKeyWord) {
    const uint64_t a = GetU64BE(x.key);
    const uint64_t b = GetU64BE(y.key);
    if (a != b) {
      decided = true;
      return a < b ? -1 : 1;
    }
    from = kKeyWord;
  }
  const int bytes = std::memcmp(x.key + from, y.key + from, common - from);
  decided = bytes != 0 || (x.exact && y.exact);
  return Sign(bytes);
}

int DsTempRowStore::CompareRows(const Entry& x, const RowBuffer& a, const Entry& y,
                                const RowBuffer& b) {
  bool decided = false;
  const int by_bytes = CompareKeyBytes(x, y, decided);
  return decided ? by_bytes : Sign(CompareKeys(a, b, index_, index_.key_columns.size()));
}

void DsTempRowStore::Finish() {
  order_.clear();
  if (!exact_.empty()) {
    // One row per key: the key bytes alone give the order.
    order_.reserve(exact_.size());
    for (const auto& [key, row] : exact_) order_.push_back(row);
    exact_.clear();
    std::sort(order_.begin(), order_.end(), [this](uint32_t a, uint32_t b) {
      const uint8_t* x = entries_[a].key;
      const uint8_t* y = entries_[b].key;
      const uint64_t x_high = GetU64BE(x);
      const uint64_t y_high = GetU64BE(y);
      if (x_high != y_high) return x_high < y_high;
      return GetU64BE(x + kKeyWord) < GetU64BE(y + kKeyWord);
    });
    return;
  }
  if (!unique_.empty()) {
    order_.reserve(unique_.size());
    order_.assign(unique_.begin(), unique_.end());
    unique_.clear();
    return;
  }
  order_.resize(entries_.size());
  for (uint32_t n = 0; n < order_.size(); ++n) order_[n] = n;
  // Equal keys stay in arrival order.
  std::stable_sort(order_.begin(), order_.end(), [this](uint32_t a, uint32_t b) {
    const Entry& x = entries_[a];
    const Entry& y = entries_[b];
    if (x.prefix >= kKeyWord && y.prefix >= kKeyWord) {
      const uint64_t x_word = GetU64BE(x.key);
      const uint64_t y_word = GetU64BE(y.key);
      if (x_word != y_word) return x_word < y_word;
    }
    return Compare(a, b) < 0;
  });
}

}  // namespace zm
