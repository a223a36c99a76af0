// Removing an entry from the tree, and the rebalancing that keeps every page but the root at
// least half full.
#include <cstring>
#include <vector>

#include "zmprov/engine/error/error_state.h"
#include "zmprov/engine/index/index_tree.h"

namespace zm {

bool IndexTree::DeleteRow(uint32_t row, const RowBuffer& buffer) {
  if (Root() == kNoIndexPage) return true;
  SearchKey key;
  MakeSearchKey(buffer, spec_.layout.key_columns.size(), row, key);
  std::vector<PathStep>& path = delete_path_;
  path.clear();
  uint32_t page = root_;
  for (;;) {
    if (path.size() > kMaxIndexDepth) {
      RaiseStorageFailure(kDamagedStructureReason);
      return false;
    }
    PageRef ref(storage_);
    Pin(ref, page, false);
    if (!ref) return false;
    IndexPage node(ref, spec_.key_length);
    if (node.IsLeaf()) break;
    const uint16_t index = ChildFor(key, node);
    path.push_back({page, index});
    page = node.Child(index);
  }
  PageRef leaf_ref(storage_);
  Pin(leaf_ref, page, true);
  if (!leaf_ref) return false;
  IndexPage leaf(leaf_ref, spec_.key_length);
  const uint16_t position = LeafPosition(key, leaf, true);
  const uint16_t count = leaf.Count();
  if (position >= count || IndexPage::Load24(leaf.Leaf(position)) != row) return true;
  IndexEntry erased;
  erased.Load(leaf.Leaf(position), spec_.key_length);
  std::memmove(leaf.Leaf(position), leaf.Leaf(position + 1u),
               size_t{static_cast<uint16_t>(count - position - 1)} * leaf.LeafEntrySize());
  leaf.SetCount(static_cast<uint16_t>(count - 1));
  ShiftCursorsForRemove(page, position);
  if (hint_.valid && hint_.leaf == page && position + 1u == count) {
    if (count > 1) {
      hint_.last.Load(leaf.Leaf(count - 2u), spec_.key_length);
    } else {
      hint_.valid = false;
    }
  }
  if (position == 0 && !path.empty() && !ReplaceErasedSeparator(path, erased.row, leaf)) {
    return false;
  }
  // Only a leaf that falls below half full changes the levels above it.
  if (path.empty() || count > leaf_capacity_ / 2) return true;
  leaf_ref.Release();
  if (!RebalanceLeaf(path, path.size() - 1, leaf_ref)) return false;
  for (size_t level = path.size() - 1; level > 0; --level) {
    PageRef node_ref(storage_);
    Pin(node_ref, path[level].page, false);
    if (!node_ref) return false;
    const uint16_t separators = IndexPage(node_ref, spec_.key_length).Count();
    node_ref.Release();
    if (separators >= (interior_capacity_ - 1) / 2) break;
    if (!RebalanceInterior(path, level - 1)) return false;
  }
  return CollapseRoot();
}

// A separator above may name the erased first entry of the leaf; it must name a live one: the
// leaf's new first entry, or the next leaf's when the leaf is now empty.
bool IndexTree::ReplaceErasedSeparator(const std::vector<PathStep>& path, uint32_t erased_row,
                                       IndexPage& leaf) {
  IndexEntry smallest;
  if (leaf.Count() > 0) {
    smallest.Load(leaf.Leaf(0), spec_.key_length);
  } else if (leaf.Next() == kNoNextLeaf || !FirstEntryOf(leaf.Next(), smallest)) {
    return true;
  }
  // Only the lowest level where the path does not take the first child has a separator on the
  // leaf's left.
  for (size_t level = path.size(); level-- > 0;) {
    if (path[level].child == 0) continue;
    PageRef above(storage_);
    Pin(above, path[level].page, true);
    if (!above) return false;
    IndexPage ancestor(above, spec_.key_length);
    IndexEntry separator;
    separator.Load(ancestor.Group(path[level].child - 1u), spec_.key_length);
    if (separator.row == erased_row) {
      smallest.Store(ancestor.Group(path[level].child - 1u), spec_.key_length);
    }
    break;
  }
  return true;
}

bool IndexTree::FirstEntryOf(uint32_t page, IndexEntry& entry) {
  for (size_t depth = 0; depth < kMaxIndexDepth; ++depth) {
    PageRef ref(storage_);
    Pin(ref, page, false);
    if (!ref) return false;
    IndexPage node(ref, spec_.key_length);
    if (node.IsLeaf()) {
      if (node.Count() == 0) return false;
      entry.Load(node.Leaf(0), spec_.key_length);
      return true;
    }
    page = node.Child(0);
  }
  return false;
}

bool IndexTree::PinSiblings(const PathStep& step, Siblings& pair) {
  Pin(pair.parent, step.page, true);
  if (!pair.parent) return false;
  IndexPage parent(pair.parent, spec_.key_length);
  pair.separators = parent.Count();
  if (pair.separators == 0) return true;
  pair.node_is_right = step.child > 0;
  pair.left_index = pair.node_is_right ? static_cast<uint16_t>(step.child - 1) : step.child;
  Pin(pair.left, parent.Child(pair.left_index), true);
  Pin(pair.right, parent.Child(pair.left_index + 1u), true);
  return pair.left && pair.right;
}

// Rebalances the leaf below path[level] with a neighbour under the same parent.
bool IndexTree::RebalanceLeaf(const std::vector<PathStep>& path, size_t level, PageRef& node_ref) {
  Siblings pair(storage_);
  if (!PinSiblings(path[level], pair)) return false;
  if (pair.separators == 0) return true;
  node_ref.Release();
  IndexPage parent(pair.parent, spec_.key_length);
  IndexPage left(pair.left, spec_.key_length);
  IndexPage right(pair.right, spec_.key_length);
  const uint16_t separators = pair.separators;
  const uint16_t left_index = pair.left_index;
  const bool node_is_right = pair.node_is_right;
  const uint32_t left_page = pair.left.Id();
  const uint32_t right_page = pair.right.Id();
  const size_t entry = left.LeafEntrySize();
  const uint16_t left_count = left.Count();
  const uint16_t right_count = right.Count();
  const uint16_t neighbour_count = node_is_right ? left_count : right_count;
  if (neighbour_count > leaf_capacity_ / 2) {
    if (node_is_right) {
      // The left neighbour's last entry moves to the front of the node.
      std::memmove(right.Leaf(1), right.Leaf(0), size_t{right_count} * entry);
      std::memcpy(right.Leaf(0), left.Leaf(left_count - 1u), entry);
      right.SetCount(static_cast<uint16_t>(right_count + 1));
      left.SetCount(static_cast<uint16_t>(left_count - 1));
      ShiftCursorsForInsert(right_page, 0);
      for (IndexCursor* cursor : cursors_) {
        if (cursor->page_ == right_page && cursor->slot_ == IndexCursor::kBeforePage) {
          cursor->page_ = left_page;
          cursor->slot_ = static_cast<uint16_t>(left_count - 2);
          if (left_count < 2) cursor->slot_ = IndexCursor::kBeforePage;
        }
      }
      MoveCursors(left_page, left_count - 1u, 1, right_page, -int64_t{left_count - 1u});
    } else {
      // The right neighbour's first entry moves to the end of the node.
      std::memcpy(left.Leaf(left_count), right.Leaf(0), entry);
      std::memmove(right.Leaf(0), right.Leaf(1), size_t{right_count - 1u} * entry);
      left.SetCount(static_cast<uint16_t>(left_count + 1));
      right.SetCount(static_cast<uint16_t>(right_count - 1));
      for (IndexCursor* cursor : cursors_) {
        if (cursor->page_ == right_page && cursor->slot_ == IndexCursor::kBeforePage) {
          cursor->page_ = left_page;
          cursor->slot_ =
              left_count == 0 ? IndexCursor::kBeforePage : static_cast<uint16_t>(left_count - 1);
        }
      }
      MoveCursors(right_page, 0, 1, left_page, left_count);
      MoveCursors(right_page, 1, right_count, right_page, -1);
      if (hint_.valid && hint_.leaf == right_page && right_count == 1) hint_.valid = false;
    }
    std::memcpy(parent.Group(left_index), right.Leaf(0), entry);
    return true;
  }
  // Merge the right page into the left one.
  std::memcpy(left.Leaf(left_count), right.Leaf(0), size_t{right_count} * entry);
  left.SetCount(static_cast<uint16_t>(left_count + right_count));
  const uint32_t next = right.Next();
  left.SetNext(next);
  for (IndexCursor* cursor : cursors_) {
    if (cursor->page_ != right_page) continue;
    cursor->page_ = left_page;
    if (cursor->slot_ == IndexCursor::kBeforePage) {
      cursor->slot_ =
          left_count == 0 ? IndexCursor::kBeforePage : static_cast<uint16_t>(left_count - 1);
    } else {
      cursor->slot_ = static_cast<uint16_t>(cursor->slot_ + left_count);
    }
  }
  if (hint_.valid && hint_.leaf == right_page) hint_.leaf = left_page;
  pair.right.Release();
  if (next != kNoNextLeaf) {
    PageRef next_ref(storage_);
    Pin(next_ref, next, true);
    if (!next_ref) return false;
    next_ref.SetU24(IndexPageField::kPrevLeaf, left_page);
  }
  FreeTreePage(right_page);
  std::memmove(parent.Group(left_index), parent.Group(left_index + 1u),
               size_t{static_cast<uint16_t>(separators - left_index - 1)} * parent.GroupSize());
  parent.SetCount(static_cast<uint16_t>(separators - 1));
  return true;
}

// Rebalances the interior page below path[level] with a neighbour under the same parent.
bool IndexTree::RebalanceInterior(const std::vector<PathStep>& path, size_t level) {
  Siblings pair(storage_);
  if (!PinSiblings(path[level], pair)) return false;
  if (pair.separators == 0) return true;
  IndexPage parent(pair.parent, spec_.key_length);
  IndexPage left(pair.left, spec_.key_length);
  IndexPage right(pair.right, spec_.key_length);
  const uint16_t separators = pair.separators;
  const uint16_t left_index = pair.left_index;
  const bool node_is_right = pair.node_is_right;
  const uint32_t left_page = pair.left.Id();
  const uint32_t right_page = pair.right.Id();
  const size_t group = left.GroupSize();
  const size_t entry = group - kRowIdSize;
  const uint16_t left_count = left.Count();
  const uint16_t right_count = right.Count();
  const uint16_t neighbour_count = node_is_right ? left_count : right_count;
  std::byte* divider = parent.Group(left_index);
  if (neighbour_count > (interior_capacity_ - 1) / 2) {
    if (node_is_right) {
      // Rotate through the parent: the left page's last child moves to the right page.
      std::memmove(right.Group(1), right.Group(0), size_t{right_count} * group);
      std::memcpy(right.Group(0), divider, entry);
      const uint32_t old_first = right.Child(0);
      right.SetChild(1, old_first);
      right.SetChild(0, left.Child(left_count));
      std::memcpy(divider, left.Group(left_count - 1u), entry);
      left.SetCount(static_cast<uint16_t>(left_count - 1));
      right.SetCount(static_cast<uint16_t>(right_count + 1));
    } else {
      std::memcpy(left.Group(left_count), divider, entry);
      left.SetCount(static_cast<uint16_t>(left_count + 1));
      left.SetChild(left_count + 1u, right.Child(0));
      std::memcpy(divider, right.Group(0), entry);
      right.SetChild(0, right.Child(1));
      std::memmove(right.Group(0), right.Group(1), size_t{right_count - 1u} * group);
      right.SetCount(static_cast<uint16_t>(right_count - 1));
    }
    return true;
  }
  // Merge: the parent's separator comes down between the two pages.
  std::memcpy(left.Group(left_count), divider, entry);
  left.SetCount(static_cast<uint16_t>(left_count + 1));
  left.SetChild(left_count + 1u, right.Child(0));
  std::memcpy(left.Group(left_count + 1u), right.Group(0), size_t{right_count} * group);
  left.SetCount(static_cast<uint16_t>(left_count + 1 + right_count));
  if (hint_.valid && hint_.parent == right_page) hint_.parent = left_page;
  pair.right.Release();
  FreeTreePage(right_page);
  std::memmove(parent.Group(left_index), parent.Group(left_index + 1u),
               size_t{static_cast<uint16_t>(separators - left_index - 1)} * parent.GroupSize());
  parent.SetCount(static_cast<uint16_t>(separators - 1));
  return true;
}

bool IndexTree::CollapseRoot() {
  // Each round takes a level off; a tree with more levels than any tree has is damaged.
  for (size_t depth = 0;; ++depth) {
    if (depth > kMaxIndexDepth) {
      RaiseStorageFailure(kDamagedStructureReason);
      return false;
    }
    PageRef root_ref(storage_);
    Pin(root_ref, root_, false);
    if (!root_ref) return false;
    const IndexPage current(root_ref, spec_.key_length);
    if (current.IsLeaf() || current.Count() > 0) return true;
    // Pinned again for writing, only when it goes.
    if (!Pin(root_ref, root_, true)) return false;
    IndexPage root(root_ref, spec_.key_length);
    const uint32_t child = root.Child(0);
    PageRef child_ref(storage_);
    Pin(child_ref, child, true);
    if (!child_ref) return false;
    IndexPage top(child_ref, spec_.key_length);
    top.SetFlags(static_cast<uint16_t>(top.Flags() | kIndexRootBit));
    const uint32_t old_root = root_;
    root_ref.Release();
    FreeTreePage(old_root);
    root_ = child;
    root_changed_ = true;
    if (hint_.valid && hint_.parent == old_root) {
      hint_.parent = top.IsLeaf() ? kNoIndexPage : hint_.parent;
      if (top.IsLeaf()) hint_.valid = hint_.leaf == child;
      if (!top.IsLeaf()) hint_.valid = false;
    }
  }
}

}  // namespace zm
