#include <cstring>
#include <string>
#include <unordered_set>
#include <vector>

#include "zmprov/engine/error/sql_code.h"
#include "zmprov/engine/index/index_tree.h"

namespace zm {
namespace {

struct CheckState {
  std::string* problem = nullptr;
  int leaf_depth = -1;
  uint32_t previous_leaf = kNoPreviousLeaf;
  bool have_last = false;
  IndexEntry last;
};

bool Fail(std::string* problem, const std::string& text) {
  if (problem != nullptr) *problem = text;
  return false;
}

}  // namespace

// Every page has the index's k and a count within its capacity; leaves are at one depth,
// chained both ways in entry order; each separator is exactly the smallest entry of the subtree
// to its right. Entry order is checked by reading the rows, so ties of inexact keys count.
bool IndexTree::CheckStructure(std::string* problem) {
  if (Root() == kNoIndexPage) return true;
  CheckState state;
  state.problem = problem;
  RowBuffer row(scratch_.Layout());
  struct Frame {
    uint32_t page;
    int depth;
  };
  std::vector<Frame> stack{{root_, 0}};
  std::unordered_set<uint32_t> seen;
  while (!stack.empty()) {
    const Frame frame = stack.back();
    stack.pop_back();
    if (frame.depth > static_cast<int>(kMaxIndexDepth)) return Fail(problem, "too deep");
    if (!seen.insert(frame.page).second) return Fail(problem, "page linked twice");
    PageRef ref(storage_);
    Pin(ref, frame.page, false);
    if (!ref) return Fail(problem, "page cannot be read");
    IndexPage node(ref, spec_.key_length);
    if (node.K() != spec_.key_length) return Fail(problem, "wrong key length");
    const bool is_root = frame.page == root_;
    if (((node.Flags() & kIndexRootBit) != 0) != is_root) return Fail(problem, "root bit");
    if (node.IsLeaf()) {
      if (node.Count() > leaf_capacity_) return Fail(problem, "leaf over capacity");
      if (node.Count() == 0 && !is_root) return Fail(problem, "empty leaf");
      if (state.leaf_depth < 0) state.leaf_depth = frame.depth;
      if (state.leaf_depth != frame.depth) return Fail(problem, "leaves at two depths");
      if (node.Prev() != state.previous_leaf) return Fail(problem, "previous link");
      state.previous_leaf = frame.page;
      for (uint16_t i = 0; i < node.Count(); ++i) {
        IndexEntry entry;
        entry.Load(node.Leaf(i), spec_.key_length);
        if (state.have_last) {
          if (!rows_.ReadRow(state.last.row, row, row.Layout().columns.size())) {
            return Fail(problem, "row of an entry cannot be read");
          }
          SearchKey key;
          MakeSearchKey(row, spec_.layout.key_columns.size(), state.last.row, key);
          if (std::memcmp(key.entry.key, state.last.key, spec_.key_length) != 0) {
            return Fail(problem, "key bytes differ from the row's");
          }
          if (Compare(key, entry, false) >= 0) return Fail(problem, "entries out of order");
        }
        state.last = entry;
        state.have_last = true;
      }
      if (stack.empty() && node.Next() != kNoNextLeaf) return Fail(problem, "last next link");
      continue;
    }
    if (node.Count() > interior_capacity_) return Fail(problem, "interior over capacity");
    if (node.Count() == 0) return Fail(problem, "interior without separators");
    for (uint16_t i = 0; i < node.Count(); ++i) {
      IndexEntry separator;
      separator.Load(node.Group(i), spec_.key_length);
      IndexEntry smallest;
      if (!FirstEntryOf(node.Child(i + 1u), smallest)) return Fail(problem, "empty subtree");
      if (smallest.row != separator.row ||
          std::memcmp(smallest.key, separator.key, spec_.key_length) != 0) {
        return Fail(problem, "separator is not the smallest entry to its right");
      }
    }
    for (uint32_t i = node.Count() + 1u; i-- > 0;)
      stack.push_back({node.Child(i), frame.depth + 1});
  }
  return true;
}

bool ValidateIndex(IndexTree& tree, uint32_t table_rows,
                   const std::function<void(int32_t code, int32_t detail, uint32_t row)>& report) {
  uint32_t count = 0;
  uint32_t bad_row = 0;
  if (!tree.CountEntries(count, bad_row)) {
    report(static_cast<int32_t>(SqlCode::kValidationIndex), kBadIndexEntryDetail, bad_row);
    return false;
  }
  if (count != table_rows) {
    report(static_cast<int32_t>(SqlCode::kValidationIndex), kIndexCountDetail, count);
    return false;
  }
  return true;
}

}  // namespace zm
