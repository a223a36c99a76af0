#pragma once

#include <cstdint>
#include <vector>

#include "zmprov/query/operators/dfo_operator.h"

namespace zm {

// A query block (kind 0) or a sub-query block (kind 16): fetches its input and evaluates the
// select list for every row.
class DsRootOp final : public DsOperator {
 public:
  DsRootOp(DsOperator* input, const DsExprListProgram* select, bool sub_query)
      : DsOperator(sub_query ? DsDfoKind::kSubQueryRoot : DsDfoKind::kRoot),
        input_(input),
        select_(select) {}

  DsDfoState Open(DsRun& run, CursorDirection d) override { return input_->Open(run, d); }
  DsDfoState Fetch(DsRun& run, CursorDirection d) override;
  DsDfoState Reposition(DsRun& run, CursorDirection d) override {
    return input_->Reposition(run, d);
  }
  DsDfoState Close(DsRun& run) override { return input_->Close(run); }
  DsDfoState GetState(DsRun& run) override { return input_->GetState(run); }
  bool CurrentRowGone(DsRun& run) override { return input_->CurrentRowGone(run); }
  void ReplaceChild(DsOperator* old_child, DsOperator* new_child) override {
    if (input_ == old_child) input_ = new_child;
  }
  void NullExtend(DsRun& run) override;
  size_t InputCount() const override { return 1; }
  DsOperator* Input(size_t) const override { return input_; }
  const DsExprListProgram* SelectList() const { return select_; }

 private:
  DsOperator* input_;
  const DsExprListProgram* select_;
};

// Passes on the rows of its input for which the predicate is true.
class DsFilterOp final : public DsOperator {
 public:
  DsFilterOp(const DsPredicateProgram* predicate, DsOperator* input)
      : DsOperator(DsDfoKind::kFilter), input_(input), predicate_(predicate) {}

  DsDfoState Open(DsRun& run, CursorDirection d) override { return input_->Open(run, d); }
  DsDfoState Fetch(DsRun& run, CursorDirection d) override;
  DsDfoState Reposition(DsRun& run, CursorDirection d) override {
    return input_->Reposition(run, d);
  }
  DsDfoState Close(DsRun& run) override { return input_->Close(run); }
  DsDfoState GetState(DsRun& run) override { return input_->GetState(run); }
  bool CurrentRowGone(DsRun& run) override { return input_->CurrentRowGone(run); }
  void ReplaceChild(DsOperator* old_child, DsOperator* new_child) override {
    if (input_ == old_child) input_ = new_child;
  }
  size_t InputCount() const override { return 1; }
  DsOperator* Input(size_t) const override { return input_; }
  const DsPredicateProgram* Predicate() const { return predicate_; }

 private:
  DsOperator* input_;
  const DsPredicateProgram* predicate_;
};

// What the two nested-loop joins share: an outer and an inner input, opened, repositioned and
// closed in that order, and a predicate on the pair (none: every pair passes).
class DsNestedLoopOp : public DsOperator {
 public:
  DsNestedLoopOp(DsDfoKind kind, DsOperator* outer, DsOperator* inner,
                 const DsPredicateProgram* predicate)
      : DsOperator(kind), outer_(outer), inner_(inner), predicate_(predicate) {}

  DsDfoState Open(DsRun& run, CursorDirection d) override;
  DsDfoState Reposition(DsRun& run, CursorDirection d) override;
  DsDfoState Close(DsRun& run) override;
  DsDfoState GetState(DsRun& run) override;
  bool CurrentRowGone(DsRun& run) override;
  size_t InputCount() const override { return 2; }
  DsOperator* Input(size_t i) const override { return i == 0 ? outer_ : inner_; }
  const DsPredicateProgram* Predicate() const { return predicate_; }

 protected:
  struct State {
    DsDfoState state;
    bool matched;  // left join: an inner row was delivered for the current outer row
  };
  State& JoinState(DsRun& run) const { return StateIn<State>(run); }
  // Moves the outer input and restarts the inner one; kOnRow when both succeeded.
  DsDfoState Advance(DsRun& run, CursorDirection d);

  DsOperator* outer_;
  DsOperator* inner_;
  const DsPredicateProgram* predicate_;
};

// Inner join by nested loops: the inner input is read again for every outer row. Without a
// predicate every pair is delivered.
class DsJoinOp final : public DsNestedLoopOp {
 public:
  DsJoinOp(DsOperator* outer, DsOperator* inner, const DsPredicateProgram* predicate)
      : DsNestedLoopOp(DsDfoKind::kJoin, outer, inner, predicate) {}

  DsDfoState Fetch(DsRun& run, CursorDirection d) override;
};

// Left outer join by nested loops: an outer row without a matching inner row is delivered once
// with the inner side NULL. The predicate is the ON condition.
class DsLeftJoinOp final : public DsNestedLoopOp {
 public:
  DsLeftJoinOp(DsOperator* outer, DsOperator* inner, const DsPredicateProgram* on)
      : DsNestedLoopOp(DsDfoKind::kLeftJoin, outer, inner, on) {}

  DsDfoState Fetch(DsRun& run, CursorDirection d) override;
  void ReplaceChild(DsOperator* old_child, DsOperator* new_child) override;
};

// Delivers the input rows at positions first <= p < end (counted from 1), in both directions.
class DsRowLimitOp final : public DsOperator {
 public:
  DsRowLimitOp(DsOperator* input, uint32_t first_row, uint32_t row_count);

  DsDfoState Open(DsRun& run, CursorDirection d) override;
  DsDfoState Fetch(DsRun& run, CursorDirection d) override;
  DsDfoState Reposition(DsRun& run, CursorDirection d) override;
  DsDfoState Close(DsRun& run) override;
  DsDfoState GetState(DsRun& run) override { return StateIn<State>(run).state; }
  bool CurrentRowGone(DsRun& run) override { return input_->CurrentRowGone(run); }
  size_t InputCount() const override { return 1; }
  DsOperator* Input(size_t) const override { return input_; }

 private:
  uint32_t StateSize() const override { return sizeof(State); }

 private:
  // Positions count from 1; 0 is before the first row. The window's position may run one
  // ahead of or behind the input's (at its edges the input is not moved needlessly).
  struct State {
    uint64_t position;
    uint64_t input_position;
    DsDfoState state;
    bool fresh;  // opened or repositioned: the next fetch starts from the input's start
  };
  DsDfoState FetchForward(DsRun& run, State& s);
  DsDfoState FetchBackward(DsRun& run, State& s);
  // Moves the input onto row `target`; kOnRow, or the input's state when it has fewer rows.
  DsDfoState MoveInput(DsRun& run, State& s, uint64_t target);
  DsDfoState Deliver(State& s);

  DsOperator* input_;
  uint32_t first_;
  uint64_t end_;
};

// The branches of a union one after another, each branch's value list giving the union's
// columns. UNION without ALL puts a duplicate-removing temporary table in its place.
class DsUnionAllOp final : public DsOperator {
 public:
  DsUnionAllOp(std::vector<DsOperator*> branches, std::vector<const DsExprListProgram*> values,
               std::vector<DsSlot*> columns);

  DsDfoState Open(DsRun& run, CursorDirection d) override;
  DsDfoState Fetch(DsRun& run, CursorDirection d) override;
  DsDfoState Reposition(DsRun& run, CursorDirection d) override;
  DsDfoState Close(DsRun& run) override;
  DsDfoState GetState(DsRun& run) override { return StateIn<State>(run).state; }
  bool CurrentRowGone(DsRun&) override { return false; }
  void ReplaceChild(DsOperator* old_child, DsOperator* new_child) override;
  void NullExtend(DsRun& run) override;
  size_t InputCount() const override { return branches_.size(); }
  DsOperator* Input(size_t i) const override { return branches_[i]; }
  // The slot of union column i, pointing at the current branch's value.
  DsSlot* Column(size_t i) const { return columns_[i]; }

 private:
  struct State {
    int16_t current;
    DsDfoState state;
  };
  DsDfoState Start(DsRun& run, CursorDirection d, bool reposition);
  bool Publish(DsRun& run, size_t branch);

  std::vector<DsOperator*> branches_;
  std::vector<const DsExprListProgram*> values_;
  std::vector<DsSlot*> columns_;
};

// Aggregates without GROUP BY: exactly one row, computed on the first fetch.
class DsGroupSingleOp final : public DsOperator {
 public:
  DsGroupSingleOp(DsOperator* input, const DsExprListProgram* aggregates_a,
                  const DsExprListProgram* aggregates_b)
      : DsOperator(DsDfoKind::kGroupSingle), input_(input), a_(aggregates_a), b_(aggregates_b) {}

  DsDfoState Open(DsRun& run, CursorDirection d) override;
  DsDfoState Fetch(DsRun& run, CursorDirection d) override;
  DsDfoState Reposition(DsRun& run, CursorDirection d) override;
  DsDfoState Close(DsRun& run) override;
  DsDfoState GetState(DsRun& run) override { return StateIn<State>(run).state; }
  bool CurrentRowGone(DsRun&) override { return false; }
  void ReplaceChild(DsOperator* old_child, DsOperator* new_child) override {
    if (input_ == old_child) input_ = new_child;
  }
  void NullExtend(DsRun& run) override;
  size_t InputCount() const override { return 1; }
  DsOperator* Input(size_t) const override { return input_; }

 private:
  struct State {
    DsDfoState state;
    bool not_computed;
  };
  DsDfoState Start(DsRun& run, CursorDirection d, bool reposition);

  DsOperator* input_;
  const DsExprListProgram* a_;
  const DsExprListProgram* b_;
};

// GROUP BY over an input whose rows arrive grouped: one row per run of equal keys, in both
// directions.
class DsGroupByOp final : public DsOperator {
 public:
  DsGroupByOp(DsArena& arena, DsOperator* input, const DsExprListProgram* aggregates_a,
              const DsExprListProgram* keys, const DsExprListProgram* aggregates_b);

  DsDfoState Open(DsRun& run, CursorDirection d) override;
  DsDfoState Fetch(DsRun& run, CursorDirection d) override;
  DsDfoState Reposition(DsRun& run, CursorDirection d) override;
  DsDfoState Close(DsRun& run) override;
  DsDfoState GetState(DsRun& run) override { return StateIn<State>(run).state; }
  bool CurrentRowGone(DsRun&) override { return false; }
  void ReplaceChild(DsOperator* old_child, DsOperator* new_child) override {
    if (input_ == old_child) input_ = new_child;
  }
  void NullExtend(DsRun& run) override;
  size_t InputCount() const override { return 1; }
  DsOperator* Input(size_t) const override { return input_; }
  // The current group's key i: what the block's references to that key read.
  DsSlot* SavedKey(size_t i) const { return saved_keys_[i]; }

 private:
  struct State {
    DsDfoState state;
    CursorDirection last_direction;
  };
  // Reads the group that starts at the input's current (or next) row in the direction.
  DsDfoState ReadGroup(DsRun& run, State& s, CursorDirection d);
  bool StartGroup(DsRun& run);
  // Evaluates the keys of the input's row; 1 same group, 0 another, -1 failed.
  int SameGroup(DsRun& run);
  bool Accumulate(DsRun& run);

  DsOperator* input_;
  const DsExprListProgram* a_;
  const DsExprListProgram* keys_;
  const DsExprListProgram* b_;
  std::vector<DsSlot*> saved_keys_;
};

// Counts the rows of a table that the connection sees; the table layer installs the count.
class DsTableRowCounter {
 public:
  virtual ~DsTableRowCounter() = default;
  // False with the error pending.
  virtual bool CountRows(uint16_t table, uint32_t& count) = 0;
};

// COUNT(*) of a whole table: one row, counted on the first fetch without reading rows.
class DsCountStarOp final : public DsOperator {
 public:
  DsCountStarOp(uint16_t table, DsSlot* output, DsTableRowCounter* counter)
      : DsOperator(DsDfoKind::kCountStar), table_(table), output_(output), counter_(counter) {}

  DsDfoState Open(DsRun& run, CursorDirection d) override;
  DsDfoState Fetch(DsRun& run, CursorDirection d) override;
  DsDfoState Reposition(DsRun& run, CursorDirection d) override { return Open(run, d); }
  DsDfoState Close(DsRun& run) override;
  DsDfoState GetState(DsRun& run) override { return StateIn<State>(run).state; }
  bool CurrentRowGone(DsRun&) override { return false; }
  uint32_t StateSize() const override { return sizeof(State); }

 private:
  struct State {
    DsDfoState state;
    bool not_counted;
    uint32_t count;
  };

  uint16_t table_;
  DsSlot* output_;
  DsTableRowCounter* counter_;
};

// Moves over the single row of a one-row operator: 1 when the move lands on it.
DsDfoState DsMoveOverSingleRow(DsDfoState state, CursorDirection d);

// A sub-query as expressions run it: opened forward over a block root in the same run.
class DsOperatorSubquery final : public DsSubquery {
 public:
  DsOperatorSubquery(DsRootOp* root, DsRun* run) : root_(root), run_(run) {}
  bool Open() override;
  int Fetch() override;
  const DsSlot& Value() override;
  void Close() override;

 private:
  DsRootOp* root_;
  DsRun* run_;
};

}  // namespace zm
