/*
 * A scan over a vector of rows serves as the leaf of operator plans under test. Its position lives
 * in the run state, not in the object, so the plan's state must be laid out before Open. Open and
 * Reposition place it just outside the rows, and Fetch moves one step and copies the row into the
 * slots that expressions read.
 */
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "zmprov/query/bind/cast.h"
#include "zmprov/query/operators/dfo_operator.h"

namespace zm_test {

using Row = std::vector<std::optional<int32_t>>;

// An in-memory table scan over integer rows, for operator tests: it moves both ways and keeps
// one slot per column up to date, as a table scan keeps its row buffer.
class VectorScan final : public zm::DsOperator {
 public:
  VectorScan(zm::DsArena& arena, std::string name, size_t columns, std::vector<Row> rows)
      : DsOperator(zm::DsDfoKind::kTableScan), name_(std::move(name)), rows_(std::move(rows)) {
    for (size_t i = 0; i < columns; ++i) {
      slots_.push_back(zm::DsNewSlot(arena, zm::SqlType::kInteger, 4));
    }
  }

  zm::DsDfoState Open(zm::DsRun& run, zm::CursorDirection d) override {
    ++opens_;
    return Reposition(run, d);
  }
  zm::DsDfoState Reposition(zm::DsRun& run, zm::CursorDirection d) override {
    // Positions 1 to n are rows, 0 is before the first and n + 1 is after the last.
    Pos(run) = d == zm::CursorDirection::kForward ? 0 : static_cast<int32_t>(rows_.size()) + 1;
    return zm::StartState(d);
  }
  zm::DsDfoState Fetch(zm::DsRun& run, zm::CursorDirection d) override {
    ++fetches_;
    int32_t& p = Pos(run);
    const int32_t n = static_cast<int32_t>(rows_.size());
    p += d == zm::CursorDirection::kForward ? 1 : -1;
    // The position is held at the ends, so repeated fetches past an end do not drift. With 3 rows
    // it stays at 4, and the next backward fetch delivers row 3.
    if (p <= 0) {
      p = 0;
      return zm::DsDfoState::kBeforeFirst;
    }
    if (p > n) {
      p = n + 1;
      return zm::DsDfoState::kAfterLast;
    }
    const Row& row = rows_[static_cast<size_t>(p - 1)];
    // Each row must have at least as many values as the scan has columns, since row[i] is not
    // range checked.
    for (size_t i = 0; i < slots_.size(); ++i) {
      if (row[i].has_value()) {
        slots_[i]->SetValue();
        slots_[i]->value.Store<int32_t>(*row[i]);
      } else {
        slots_[i]->SetNull();
      }
    }
    CountRow();
    return zm::DsDfoState::kOnRow;
  }
  zm::DsDfoState Close(zm::DsRun&) override { return zm::DsDfoState::kClosed; }
  zm::DsDfoState GetState(zm::DsRun& run) override {
    const int32_t p = Pos(run);
    if (p <= 0) return zm::DsDfoState::kBeforeFirst;
    if (p > static_cast<int32_t>(rows_.size())) return zm::DsDfoState::kAfterLast;
    return zm::DsDfoState::kOnRow;
  }
  bool CurrentRowGone(zm::DsRun&) override { return false; }
  // Changes the slots but not the position, so the scan can go on afterwards from where it stood.
  void NullExtend(zm::DsRun&) override {
    for (zm::DsSlot* slot : slots_) slot->SetNull();
  }
  std::string_view TableName() const override { return name_; }
  bool WalksRowDirectory() const override { return true; }

  // The slot pointers stay the same for the scan's life, so references made before the first fetch
  // remain valid.
  zm::DsSlot* Column(size_t i) const { return slots_[i]; }
  // Counts attempts, including those that run off an end, unlike CountRow, which is reached just
  // for delivered rows.
  size_t fetches_ = 0;
  size_t opens_ = 0;

 private:
  int32_t& Pos(zm::DsRun& run) { return StateIn<int32_t>(run); }

  std::string name_;
  std::vector<Row> rows_;
  std::vector<zm::DsSlot*> slots_;
};

}  // namespace zm_test
