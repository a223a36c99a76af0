#include <algorithm>
#include <cstring>

#include "zmprov/engine/index/index_tree.h"

namespace zm {

IndexCursor::IndexCursor(IndexTree& tree) : tree_(&tree) { tree.cursors_.push_back(this); }

IndexCursor::~IndexCursor() {
  if (tree_ == nullptr) return;
  auto& list = tree_->cursors_;
  list.erase(std::remove(list.begin(), list.end(), this), list.end());
}

void IndexCursor::Rewind() {
  page_ = kNoPreviousLeaf;
  slot_ = 0;
  leaf_steps_ = 0;
  seek_row_ = 0;
}

uint32_t IndexCursor::StepPastSeek() {
  const uint32_t row = seek_row_;
  seek_row_ = 0;
  if (seek_writes_ != tree_->writes_ || page_ != seek_leaf_) return 0;
  const uint16_t before =
      seek_position_ == 0 ? kBeforePage : static_cast<uint16_t>(seek_position_ - 1);
  if (slot_ != before) return 0;
  slot_ = seek_position_;
  return row;
}

const std::byte* IndexCursor::CopiedEntry(uint32_t slot) const {
  if (ahead_writes_ != tree_->writes_ || slot < ahead_first_ ||
      slot >= uint32_t{ahead_first_} + ahead_count_) {
    return nullptr;
  }
  return ahead_.data() + (slot - ahead_first_) * (kRowIdSize + tree_->spec_.key_length);
}

uint32_t IndexCursor::StepAhead() {
  if (page_ != ahead_page_ || slot_ == kBeforePage) return 0;
  const std::byte* entry = CopiedEntry(uint32_t{slot_} + 1);
  if (entry == nullptr) return 0;
  ++slot_;
  return IndexPage::Load24(entry);
}

void IndexCursor::CopyAhead(uint32_t page, const IndexPage& leaf, uint32_t from) {
  const uint32_t count = leaf.Count();
  const uint32_t copied = from < count ? std::min<uint32_t>(kAheadRows, count - from) : 0;
  if (copied > 0) std::memcpy(ahead_.data(), leaf.Leaf(from), copied * leaf.LeafEntrySize());
  ahead_page_ = page;
  ahead_first_ = static_cast<uint16_t>(from);
  ahead_count_ = static_cast<uint16_t>(copied);
  ahead_writes_ = tree_->writes_;
}

bool IndexCursor::TakeLeafStep(bool forward) {
  if (steps_writes_ != tree_->writes_ || steps_forward_ != forward) {
    steps_writes_ = tree_->writes_;
    steps_forward_ = forward;
    leaf_steps_ = 0;
  }
  return tree_->TakeLeafStep(leaf_steps_);
}

// The first or last leaf, found from the root; kNoIndexPage when there is none.
uint32_t IndexCursor::EdgeLeaf(uint32_t root, bool last) {
  const uint8_t k = tree_->spec_.key_length;
  uint32_t page = root;
  for (size_t depth = 0; depth < kMaxIndexDepth && page != kNoIndexPage; ++depth) {
    PageRef ref(tree_->storage_);
    if (!tree_->Pin(ref, page, false)) return kNoIndexPage;
    IndexPage node(ref, k);
    if (node.IsLeaf()) return page;
    page = node.Child(last ? node.Count() : 0);
  }
  return kNoIndexPage;
}

void IndexCursor::MoveToEnd(Direction direction) {
  const bool forward = direction == Direction::kForward;
  Rewind();
  if (tree_ == nullptr) return;
  const uint32_t root = tree_->Root();
  uint32_t leaf = kNoIndexPage;
  if (root != kNoIndexPage) {
    if (!forward && tree_->hint_.valid) {
      leaf = tree_->hint_.leaf;
    } else {
      leaf = EdgeLeaf(root, !forward);
    }
  }
  uint16_t count = 0;
  if (leaf != kNoIndexPage) {
    PageRef ref(tree_->storage_);
    if (tree_->Pin(ref, leaf, false)) count = IndexPage(ref, tree_->spec_.key_length).Count();
  }
  if (leaf == kNoIndexPage || count == 0) {
    page_ = forward ? kNoPreviousLeaf : kNoNextLeaf;
    slot_ = 0;
    return;
  }
  page_ = leaf;
  slot_ = forward ? kBeforePage : count;
}

uint32_t IndexCursor::StepOnce(Direction direction) {
  if (tree_ == nullptr) return 0;
  const bool forward = direction == Direction::kForward;
  if (seek_row_ != 0) {
    if (!forward) {
      seek_row_ = 0;
    } else if (const uint32_t row = StepPastSeek(); row != 0) {
      return row;
    }
  }
  if (forward) {
    if (const uint32_t row = StepAhead(); row != 0) return row;
  }
  DatabaseStorage& storage = tree_->storage_;
  const uint8_t k = tree_->spec_.key_length;
  if (page_ == kNoPreviousLeaf || page_ == kNoNextLeaf) {
    const bool at_start = page_ == kNoPreviousLeaf;
    if (at_start != forward) return 0;
    MoveToEnd(direction);
    // An index without entries: the cursor passes to the other mark.
    if (page_ == kNoPreviousLeaf || page_ == kNoNextLeaf) {
      page_ = forward ? kNoNextLeaf : kNoPreviousLeaf;
      return 0;
    }
  }
  if (page_ == kNoIndexPage) return 0;
  PageRef ref(storage);
  if (!tree_->Pin(ref, page_, false)) return 0;
  if (forward) {
    uint32_t slot = slot_ == kBeforePage ? 0 : uint32_t{slot_} + 1;
    for (;;) {
      IndexPage leaf(ref, k);
      if (slot < leaf.Count()) {
        slot_ = static_cast<uint16_t>(slot);
        CopyAhead(page_, leaf, slot + 1);
        return IndexPage::Load24(leaf.Leaf(slot));
      }
      const uint32_t next = leaf.Next();
      if (next == kNoNextLeaf) {
        slot_ = leaf.Count();
        return 0;
      }
      if (!TakeLeafStep(true) || !tree_->Pin(ref, next, false)) return 0;
      page_ = next;
      slot = 0;
    }
  }
  IndexPage leaf(ref, k);
  if (slot_ != kBeforePage) {
    const uint16_t limit = std::min<uint16_t>(slot_, leaf.Count());
    if (limit > 0) {
      slot_ = static_cast<uint16_t>(limit - 1);
      return IndexPage::Load24(leaf.Leaf(slot_));
    }
  }
  for (;;) {
    IndexPage page(ref, k);
    const uint32_t previous = page.Prev();
    if (previous == kNoPreviousLeaf) {
      slot_ = kBeforePage;
      return 0;
    }
    if (!TakeLeafStep(false) || !tree_->Pin(ref, previous, false)) return 0;
    page_ = previous;
    IndexPage before(ref, k);
    if (before.Count() > 0) {
      slot_ = static_cast<uint16_t>(before.Count() - 1);
      return IndexPage::Load24(before.Leaf(slot_));
    }
  }
}

bool IndexCursor::SeekInCopy(SearchKey& key, bool& equal) {
  if (key.entry.row != 0 || ahead_page_ != seek_leaf_) return false;
  // As in the leaf: the entry before the one sought lies below the key, that one does not.
  const uint32_t position = uint32_t{seek_position_} + 1;
  const std::byte* before = CopiedEntry(position - 1);
  const std::byte* at = CopiedEntry(position);
  if (before == nullptr || at == nullptr || tree_->CompareInPlace(key, before) <= 0) return false;
  const int order = tree_->CompareInPlace(key, at);
  if (order > 0) return false;
  StandAtSeek(seek_leaf_, static_cast<uint16_t>(position), IndexPage::Load24(at));
  equal = order == 0;
  return true;
}

bool IndexCursor::SeekInLastLeaf(SearchKey& key, bool& equal) {
  if (seek_leaf_ == kNoIndexPage || seek_writes_ != tree_->writes_) return false;
  if (SeekInCopy(key, equal)) return true;
  PageRef ref(tree_->storage_);
  if (!tree_->Pin(ref, seek_leaf_, false)) return false;
  IndexPage node(ref, tree_->spec_.key_length);
  const uint16_t count = node.Count();
  if (!node.IsLeaf()) return false;
  // The first entry not below the key lies at `position` of this leaf, and in no other leaf,
  // when the entry before it is below the key and it is not.
  // A search by key alone compares as FinishSeek does, which then need not compare again.
  int order = kOrderUnknown;
  const auto lies_at = [&](uint32_t position) {
    if (position == 0 || position >= count) return false;
    if (tree_->CompareInPlace(key, node.Leaf(position - 1)) <= 0) return false;
    const int at = tree_->CompareInPlace(key, node.Leaf(position));
    if (key.entry.row == 0) order = at;
    return at <= 0;
  };
  // A seek up the key order mostly finds the entry after the one it found before.
  uint32_t position = uint32_t{seek_position_} + 1;
  if (!lies_at(position)) {
    order = kOrderUnknown;
    constexpr uint16_t kEnds = 2;
    if (count < kEnds) return false;
    if (tree_->CompareInPlace(key, node.Leaf(0)) <= 0) return false;
    if (tree_->CompareInPlace(key, node.Leaf(count - 1)) > 0) return false;
    position = tree_->LeafPosition(key, node, true);
  }
  // Seeks that keep to one leaf take the next ones, and the steps after them, from a copy of
  // the entries from the one found on.
  CopyAhead(seek_leaf_, node, position);
  equal = FinishSeek(key, seek_leaf_, node, static_cast<uint16_t>(position), false, order);
  return true;
}

void IndexCursor::StandAtSeek(uint32_t page, uint16_t position, uint32_t row) {
  page_ = page;
  slot_ = position == 0 ? kBeforePage : static_cast<uint16_t>(position - 1);
  seek_row_ = row;
  seek_leaf_ = page;
  seek_position_ = position;
  seek_writes_ = tree_->writes_;
  tree_->NoteRecentLeaf(page);
}

bool IndexCursor::FinishSeek(SearchKey& key, uint32_t page, IndexPage& node, uint16_t position,
                             bool checking, int order) {
  StandAtSeek(page, position, 0);
  IndexEntry entry;
  if (position < node.Count()) {
    const std::byte* at = node.Leaf(position);
    seek_row_ = IndexPage::Load24(at);
    if (order == kOrderUnknown) entry.Load(at, tree_->spec_.key_length);
  } else {
    order = kOrderUnknown;
    if (node.Next() == kNoNextLeaf || !tree_->FirstEntryOf(node.Next(), entry)) return false;
  }
  if (order == kOrderUnknown) {
    const uint32_t row = key.entry.row;
    key.entry.row = 0;
    order = tree_->Compare(key, entry, false);
    key.entry.row = row;
  }
  const bool equal = order == 0;
  const uint16_t kinds = kIndexUnique | kIndexUniqueKey | kIndexForeignKey;
  if (equal && checking && (tree_->spec_.flags & kinds) != 0) {
    const bool foreign = (tree_->spec_.flags & kIndexForeignKey) != 0;
    if (position < node.Count()) {
      tree_->NoteEqualEntries(key, page, position, foreign);
    } else {
      tree_->NoteEqualEntries(key, node.Next(), 0, foreign);
    }
  }
  return equal;
}

bool IndexCursor::SeekKey(SearchKey& key, bool checking) {
  Rewind();
  if (tree_ == nullptr || tree_->Root() == kNoIndexPage) return false;
  // Seeks in key order (the inner side of a join) mostly stay in one leaf.
  bool equal = false;
  if (!checking && SeekInLastLeaf(key, equal)) return equal;
  DatabaseStorage& storage = tree_->storage_;
  const uint8_t k = tree_->spec_.key_length;
  uint32_t page = tree_->root_;
  for (size_t depth = 0; depth < kMaxIndexDepth; ++depth) {
    PageRef ref(storage);
    if (!tree_->Pin(ref, page, false)) return false;
    IndexPage node(ref, k);
    if (!node.IsLeaf()) {
      page = node.Child(tree_->ChildFor(key, node));
      continue;
    }
    return FinishSeek(key, page, node, tree_->LeafPosition(key, node, true), checking);
  }
  return false;
}

uint32_t IndexCursor::Step(Direction direction, RowBuffer* buffer, size_t columns) {
  for (;;) {
    const uint32_t row = StepOnce(direction);
    if (row == 0 || buffer == nullptr) return row;
    const auto read = tree_->rows_.ReadSeenRow(row, *buffer, columns, false);
    if (read == IndexRowSource::SeenRow::kSkipped) continue;
    return read == IndexRowSource::SeenRow::kRead ? row : 0;
  }
}

uint32_t IndexCursor::StepAndRead(Direction direction, size_t key_columns, RowBuffer& buffer,
                                  bool unfiltered) {
  for (;;) {
    const uint32_t row = StepOnce(direction);
    if (row == 0) return 0;
    RowBuffer& read = tree_->scratch_;
    const auto seen = tree_->rows_.ReadSeenRow(row, read, read.Layout().columns.size(), unfiltered);
    if (seen == IndexRowSource::SeenRow::kSkipped) continue;
    if (seen == IndexRowSource::SeenRow::kFailed) return 0;
    if (CompareKeys(buffer, read, tree_->spec_.layout, key_columns) != 0) return 0;
    buffer.CopyFrom(read.Image());
    return row;
  }
}

uint32_t IndexCursor::ReadCurrent(RowBuffer* buffer, uint32_t skip) {
  if (tree_ == nullptr || page_ == kNoPreviousLeaf || page_ == kNoNextLeaf ||
      page_ == kNoIndexPage || slot_ == kBeforePage) {
    return 0;
  }
  PageRef ref(tree_->storage_);
  if (!tree_->Pin(ref, page_, false)) return 0;
  IndexPage leaf(ref, tree_->spec_.key_length);
  if (slot_ >= leaf.Count()) return 0;
  const uint32_t row = IndexPage::Load24(leaf.Leaf(slot_));
  ref.Release();
  if (buffer != nullptr && row != skip &&
      !tree_->rows_.ReadRow(row, *buffer, buffer->Layout().columns.size())) {
    return 0;
  }
  return row;
}

}  // namespace zm
