#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "zmprov/engine/value/value_ref.h"
#include "zmprov/query/eval/expr_program.h"
#include "zmprov/query/operators/row_operators.h"

namespace zm {

// The values of a quantified sub-query (IN, ANY, ALL), kept between evaluations: while the outer
// values the sub-query reads are those of the last evaluation, the values already delivered
// are read again from the cache and the sub-query goes on from where it stood; other outer
// values restart it. The sub-query stays open from its first evaluation until the plan closes
// (ClosePlan). A long result type is not kept: such a sub-query runs again every time.
class DsSubqueryCache final : public DsSubquery {
 public:
  // `tree` delivers the values in its first select item; `outer` are the slots of the outer
  // query that the sub-query reads.
  DsSubqueryCache(DsRun& run, DsRootOp* tree, std::vector<const DsSlot*> outer);

  bool Open() override;
  int Fetch() override;
  const DsSlot& Value() override { return *value_; }
  // Ends one evaluation; the sub-query stays open.
  void Close() override {}
  // Closes the sub-query, when the plan closes.
  DsDfoState ClosePlan();
  // Values kept so far.
  uint32_t CachedCount() const { return count_; }

 private:
  bool KeysMatch() const;
  void SaveKeys();

  DsRun& run_;
  DsRootOp* tree_;
  std::vector<const DsSlot*> outer_;
  std::vector<std::unique_ptr<DataValue>> keys_;
  std::vector<bool> key_null_;
  const DsSlot* source_;
  std::unique_ptr<DataValue> out_value_;
  std::unique_ptr<DsSlot> out_;
  const DsSlot* value_;
  bool pass_through_;
  size_t stride_ = 0;
  std::vector<uint8_t> values_;
  std::vector<bool> nulls_;
  uint32_t count_ = 0;
  uint32_t read_ = 0;
  bool open_ = false;
  bool exhausted_ = false;
};

}  // namespace zm
