#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <unordered_map>
#include <vector>

#include "vexa/core/store/table_file.h"

namespace vo {

// One index of a table: a red-black tree whose nodes live in fixed slots of the ".i" file.
// Node numbers are record numbers: node 0 is the tree's nil node, node 1 its head (whose left
// child is the root), and record r owns node r in every index of its table.
struct IndexDefinition {
  std::u16string name;
  std::u16string expression;
  uint16_t key_length = 0;
  std::vector<uint16_t> fields;
  uint32_t head = kUnsetNode;
  uint32_t nil = kUnsetNode;
  uint32_t free_head = kUnsetNode;

  static constexpr uint32_t kUnsetNode = 0xFFFFFFFF;
};

// A position in an index: the key and node of an entry.
struct IndexPosition {
  std::vector<uint8_t> key;
  uint32_t node = 0;
};

// All indexes of one table and their ".i" file. Used by one thread; the node cache belongs to
// the open table and is dropped at close. Results are those of the table store.
class IndexSet {
 public:
  // Called when a walk finds that the tree cannot be right (a loop, a node beyond the table).
  using CorruptionHandler = std::function<void(const std::u16string& index_name)>;

  // The ".i" image of freshly defined indexes: the count and descriptors, no node area.
  static std::vector<uint8_t> EncodeNew(const std::vector<IndexDefinition>& indexes);

  // Reads the descriptors; field numbers must lie below the field count and keys must not be
  // longer than the key bytes of those fields (slot sizes given). -502 for a bad descriptor.
  int32_t Load(TableFile* file, const std::vector<uint32_t>& slot_sizes);
  void Unload();
  void set_corruption_handler(CorruptionHandler handler) { on_corrupt_ = std::move(handler); }

  size_t count() const { return indexes_.size(); }
  const IndexDefinition& definition(size_t i) const { return indexes_[i].def; }
  int32_t Find(std::u16string_view name) const;  // -1 when none
  bool HasTrees() const;

  // Builds the tree of every index without one; rows grow from `first_row`.
  int32_t BuildMissingTrees(uint32_t first_row);
  // Forgets every tree and zeroes the node area (the first step of a rebuild).
  int32_t Reset();

  // The number that a new record takes: the first index's free head (growing from first_row).
  int32_t PeekFreeNode(uint32_t first_row, uint32_t* node);
  // Takes node `node` from index i's free list (it must be the head) and hangs it with `key`.
  int32_t Insert(size_t i, uint32_t node, std::span<const uint8_t> key, uint32_t first_row);
  int32_t Remove(size_t i, uint32_t node, std::span<const uint8_t> key);
  // Takes the head node off every free list without inserting (a deleted record in a rebuild).
  int32_t TakeWithoutKey(uint32_t first_row, uint32_t* node);
  // Gives node back to every index's free list.
  int32_t Release(uint32_t node);

  // Walks: 0 and the entry found, or -3 when there is none.
  int32_t First(size_t i, IndexPosition* out);
  int32_t Last(size_t i, IndexPosition* out);
  // The first entry after (before) a position, by key and node number.
  int32_t After(size_t i, const IndexPosition& from, IndexPosition* out);
  int32_t Before(size_t i, const IndexPosition& from, IndexPosition* out);
  // The first entry whose key is not below `key` (equal keys: the smallest node).
  int32_t LowerBound(size_t i, std::span<const uint8_t> key, IndexPosition* out);

  int32_t Flush() { return file_ == nullptr ? 0 : file_->Flush(); }

 private:
  struct Node {
    uint32_t left = 0;
    uint32_t right = 0;
    bool red = false;
    std::vector<uint8_t> key;
  };
  struct Index {
    IndexDefinition def;
    uint64_t words_offset = 0;  // of head, nil and free head in ".i"
    size_t row_offset = 0;
    std::unordered_map<uint32_t, Node> cache;
  };

  size_t NodeSize(const Index& index) const { return index.def.key_length + kNodeHeader; }
  uint64_t NodeOffset(const Index& index, uint32_t node) const {
    return area_start_ + static_cast<uint64_t>(node) * row_size_ + index.row_offset;
  }
  // A copy: the cache may drop its entry at the next read.
  int32_t ReadNode(Index& index, uint32_t node, Node* out);
  int32_t WriteLinks(Index& index, uint32_t node, uint32_t left, uint32_t right, bool red);
  int32_t SetLeft(Index& index, uint32_t node, uint32_t child);
  int32_t SetRight(Index& index, uint32_t node, uint32_t child);
  int32_t SetRed(Index& index, uint32_t node, bool red);
  int32_t WriteWords(Index& index);
  int32_t Grow(uint32_t first_row);
  int32_t ReleaseOne(Index& index, uint32_t node);
  int32_t TakeFree(Index& index, uint32_t first_row, uint32_t* node);
  int32_t Replace(Index& index, uint32_t parent, uint32_t old_child, uint32_t new_child);
  int32_t RotateLeft(Index& index, uint32_t x, uint32_t parent);
  int32_t RotateRight(Index& index, uint32_t x, uint32_t parent);
  int32_t InsertFixup(Index& index, uint32_t z, std::vector<uint32_t>& path);
  int32_t RemoveFixup(Index& index, uint32_t x, bool x_is_left, std::vector<uint32_t>& path);
  int Compare(std::span<const uint8_t> key, uint32_t key_node, bool has_node, const Node& node,
              uint32_t node_number) const;
  bool Corrupt(const Index& index);
  int32_t Position(Index& index, uint32_t node, IndexPosition* out);
  // The entry at the end of index i that always following `side` from the root reaches.
  int32_t Outermost(size_t i, uint32_t Node::*side, IndexPosition* out);
  // One descent that keeps the last node the step chose to take: the walk of every search.
  enum class Step { kLeftTake, kRightTake, kLeft, kRight };
  template <typename Decide>
  int32_t Descend(Index& index, Decide decide, IndexPosition* out);

  static constexpr size_t kNodeHeader = 9;
  static constexpr size_t kMaxDepth = 100;
  static constexpr size_t kCacheSlots = 100;
  static constexpr uint32_t kGrowRows = 40;

  TableFile* file_ = nullptr;
  std::vector<Index> indexes_;
  uint64_t area_start_ = 0;
  uint64_t row_size_ = 0;
  CorruptionHandler on_corrupt_;
};

}  // namespace vo
