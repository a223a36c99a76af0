#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>
#include <string>
#include <string_view>
#include <vector>

#include "zmprov/engine/cursor/cursor_flags.h"
#include "zmprov/query/eval/expr_compiler.h"
#include "zmprov/query/statement_tree/ds_dfo.h"

namespace zm {

class DsOperator;

// Where an operator stands, as every operation reports it.
enum class DsDfoState : uint8_t {
  kOnRow = 1,
  kBeforeFirst = 2,
  kAfterLast = 3,
  kClosed = 4,
  kFailed = 255,
};

// Opened or repositioned in a direction, an operator stands before the first row (forward) or
// after the last (backward); running off the end gives the other of the two.
inline constexpr DsDfoState StartState(CursorDirection d) {
  return d == CursorDirection::kForward ? DsDfoState::kBeforeFirst : DsDfoState::kAfterLast;
}
inline constexpr DsDfoState EndState(CursorDirection d) {
  return d == CursorDirection::kForward ? DsDfoState::kAfterLast : DsDfoState::kBeforeFirst;
}

// One execution of a plan: the flags of the cursor record it runs under, the statement's
// evaluation context and the state area in which every operator keeps its slice. The cursor
// layer owns the area, sized by DsAssignRunState, and copies the record's flags (row moved, row
// deleted; ResultCursorFlag) here before it moves the plan. The plan itself keeps no run-time
// state, so one plan serves every execution.
struct DsRun {
  static constexpr size_t kActiveOperators = 3;

  uint8_t cursor_flags = 0;
  DsEvalContext* eval = nullptr;
  uint8_t* state = nullptr;
  // The operators opened for the cursor, and the rows it has moved over since the last open.
  std::array<DsOperator*, kActiveOperators> active{};
  uint32_t row_counter = 0;

  uint8_t CursorFlags() const { return cursor_flags; }
};

// A query operator. Operators are built once when a statement is prepared and owned by its
// plan (DsPlan); their run-time state lives in the run's state area at `state_offset`.
class DsOperator {
 public:
  explicit DsOperator(DsDfoKind kind) : kind_(kind) {}
  virtual ~DsOperator() = default;
  DsOperator(const DsOperator&) = delete;
  DsOperator& operator=(const DsOperator&) = delete;

  virtual DsDfoState Open(DsRun& run, CursorDirection direction) = 0;
  virtual DsDfoState Fetch(DsRun& run, CursorDirection direction) = 0;
  // Back to the start of the direction without re-opening table cursors.
  virtual DsDfoState Reposition(DsRun& run, CursorDirection direction) = 0;
  virtual DsDfoState Close(DsRun& run) = 0;
  virtual DsDfoState GetState(DsRun& run) = 0;
  // True when the row the operator stands on was deleted or became invisible since it was read.
  virtual bool CurrentRowGone(DsRun& run) = 0;
  // Puts a new input in place of an old one (the join-order optimizer relies on it).
  virtual void ReplaceChild(DsOperator* old_child, DsOperator* new_child);

  // Makes the subtree deliver a row of NULLs (the inner side of a left join).
  virtual void NullExtend(DsRun& run);
  // Before an update of the current row: scans that read fewer columns re-read it in full.
  virtual void VisitScans(DsRun& run);

  // The inputs, in the order the plan text and the walkers visit them.
  virtual size_t InputCount() const { return 0; }
  virtual DsOperator* Input(size_t) const { return nullptr; }
  // Table-like operators: what %l prints.
  virtual std::string_view TableName() const { return {}; }
  virtual std::string_view IndexName() const { return {}; }
  virtual bool WalksRowDirectory() const { return false; }
  // Bytes of run-time state this kind keeps.
  virtual uint32_t StateSize() const;

  DsDfoKind Kind() const { return kind_; }
  uint32_t StateOffset() const { return state_offset_; }
  void SetStateOffset(uint32_t offset) { state_offset_ = offset; }
  // Rows delivered, over every execution; shown in the plan text.
  uint32_t RowsProduced() const { return rows_produced_; }

 protected:
  template <typename State>
  State& StateIn(DsRun& run) const {
    static_assert(std::is_trivially_copyable_v<State>);
    return *std::launder(reinterpret_cast<State*>(run.state + state_offset_));
  }
  void CountRow() { ++rows_produced_; }

 private:
  uint32_t state_offset_ = 0;
  uint32_t rows_produced_ = 0;
  DsDfoKind kind_;
};

// The operators of one prepared statement, owned together.
class DsPlan {
 public:
  template <typename T, typename... Args>
  T* Make(Args&&... args) {
    auto op = std::make_unique<T>(std::forward<Args>(args)...);
    T* raw = op.get();
    operators_.push_back(std::move(op));
    return raw;
  }
  size_t Size() const { return operators_.size(); }

 private:
  std::vector<std::unique_ptr<DsOperator>> operators_;
};

// The byte size of a kind's state as the plan lays it out (aligned to 8).
uint32_t DsStateSizeOfKind(DsDfoKind kind);

// Gives every operator of the tree (and of the roots chained behind it) its state slice;
// returns the size of the state area an execution needs.
uint32_t DsAssignRunState(DsOperator* root, std::span<DsOperator* const> chained_roots = {});

// The plan text: one line per root, later roots after a line feed and two spaces; "<empty>"
// without a root. Writes at most `capacity` bytes (terminated when there is room); returns the
// full length plus one. A null buffer counts as capacity 65535.
uint32_t DsDfoPlanText(const DsOperator* root, std::span<const DsOperator* const> chained_roots,
                       char* buffer, uint32_t capacity);
std::string DsDfoPlanString(const DsOperator* root,
                            std::span<const DsOperator* const> chained_roots = {});

// Opens an operator for a cursor in the first free active slot (false when none is free, or
// with the operator's open state in `state`) and resets the row counter.
bool DsCursorOpenOperator(DsRun& run, DsOperator* op, CursorDirection direction,
                          DsDfoState* state = nullptr);
// Closes an operator of a cursor, resets the row counter and frees its active slot.
DsDfoState DsCursorCloseOperator(DsRun& run, DsOperator* op);

// Three-valued predicate evaluation for a run: -1 false, 0 unknown, 1 true.
int DsDfoEvalPredicate(DsRun& run, const DsPredicateProgram* predicate);

}  // namespace zm
