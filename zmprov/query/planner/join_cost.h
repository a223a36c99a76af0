#pragma once

#include "zmprov/query/optimizer/join_order.h"

namespace zm {

class DsCompiler;

// The join-order optimizer's view of the catalog: how well a table can be read once the tables
// placed before it are known, judged from the predicates of its outer-join level that compare
// its columns with values those tables (or constants) supply or match them against a LIKE
// prefix, and from its indexes' leading key columns (DsIndexEstimate).
class DsPlannerCostModel final : public DsJoinCostModel {
 public:
  explicit DsPlannerCostModel(DsCompiler& compiler) : c_(compiler) {}
  uint32_t Estimate(const DsJoinTable& table, std::span<DsDfo* const> placed,
                    std::span<const DsJoinPredicate> predicates) override;

 private:
  DsCompiler& c_;
};

}  // namespace zm
