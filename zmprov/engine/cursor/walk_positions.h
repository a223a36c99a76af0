#pragma once

#include <cstdint>
#include <map>
#include <unordered_map>

namespace zm {

// The places in a walk of a row directory of rows that moved to a new row id while the walk
// was open. A changed row gets a new id (and so a new place in row-id order); the walk keeps
// delivering it at the place it had, so that it is met once: neither again at its new id nor
// missed when the new id lies behind the walk. Empty for a walk during which nothing moved.
class WalkPositions {
 public:
  bool Empty() const { return row_at_.empty(); }
  // Clearing an empty hash map still wipes its buckets, and every close of a cursor clears.
  void Clear() {
    if (!row_at_.empty()) row_at_.clear();
    if (!place_of_.empty()) place_of_.clear();
  }

  // Row `row` now lives at `new_row`.
  void NoteMoved(uint32_t row, uint32_t new_row) {
    uint32_t place = row;
    if (const auto it = place_of_.find(row); it != place_of_.end()) {
      place = it->second;
      place_of_.erase(it);
    }
    if (new_row == place) {
      row_at_.erase(place);
      return;
    }
    row_at_[place] = new_row;
    place_of_[new_row] = place;
  }

  // A row that the walk delivers at the place of an older id, not at its own.
  bool IsMovedIn(uint32_t row) const { return !place_of_.empty() && place_of_.count(row) != 0; }

  // Places and the rows now standing there, in row-id order.
  const std::map<uint32_t, uint32_t>& Places() const { return row_at_; }

 private:
  std::map<uint32_t, uint32_t> row_at_;              // place -> row id now
  std::unordered_map<uint32_t, uint32_t> place_of_;  // row id now -> place
};

}  // namespace zm
