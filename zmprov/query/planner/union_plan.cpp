#include "zmprov/query/bind/bind_expr.h"
#include "zmprov/query/bind/cast.h"
#include "zmprov/query/planner/block_planner.h"

namespace zm {

// A branch's values as the union delivers them: each read from the branch and converted to the
// type of the union's column where the two differ.
DsExprListProgram* DsBlockPlanner::UnionBranchValues(
    const std::vector<DsSlot*>& sources, const std::vector<const DsExpr*>& source_types) {
  const std::vector<DsExpr*>& types = c_.Info(block_).union_columns;
  std::vector<DsExpr*> converted;
  for (size_t i = 0; i < types.size(); ++i) {
    DsExpr* read = NewRef(source_types[i]);
    read->slot = sources[i];
    if (read->type != types[i]->type || read->width != types[i]->width) {
      DsExpr* cast =
          DsMakeCastNode(arena_, read, types[i]->type, types[i]->width, types[i]->position);
      DsBindExpr(c_.bind, &cast);
      read = cast;
    }
    converted.push_back(read);
  }
  return ListOf(converted);
}

// The branches of a UNION ALL one after the other (a nested union inside them), each converted
// to the union's column types; UNION goes on through a table that keeps each distinct row once.
// `columns` receives the slots the union's columns are read from.
DsOperator* DsBlockPlanner::PlanUnion(DsDfo* op, std::vector<DsSlot*>& columns) {
  const std::vector<DsExpr*>& types = c_.Info(block_).union_columns;
  std::vector<DsOperator*> branches;
  std::vector<const DsExprListProgram*> values;
  for (uint16_t b = 0; b < op->branch_count; ++b) {
    DsDfo* branch = op->branches[b];
    std::vector<DsSlot*> sources;
    std::vector<const DsExpr*> source_types;
    if (branch->kind == DsDfoKind::kUnionAll) {
      branches.push_back(PlanUnion(branch, sources));
      for (const DsExpr* t : types) source_types.push_back(t);
    } else {
      DsRootOp* root = c_.PlanBlock(branch, true);
      branches.push_back(root);
      for (uint32_t i = 0; i < root->SelectList()->count; ++i) {
        sources.push_back(root->SelectList()->items[i]->result);
        source_types.push_back(root->SelectList()->items[i]->root);
      }
    }
    values.push_back(UnionBranchValues(sources, source_types));
  }
  std::vector<DsSlot*> slots;
  slots.reserve(types.size());
  for (const DsExpr* t : types) {
    slots.push_back(DsNewSlot(arena_, static_cast<SqlType>(t->type), t->width));
  }
  c_.materialized_ = true;
  DsOperator* result = Make<DsUnionAllOp>(std::move(branches), std::move(values), slots);
  if (!op->union_distinct) {
    columns = slots;
    return result;
  }
  std::vector<DsExpr*> reads;
  std::vector<DsTempKey> keys;
  for (size_t i = 0; i < types.size(); ++i) {
    DsExpr* read = NewRef(types[i]);
    read->slot = slots[i];
    reads.push_back(read);
    keys.push_back({static_cast<uint16_t>(i), false});
  }
  DsTempTableOp* temp = TempTable(result, reads, keys, true, DsMaterialize::kInsertDistinct);
  columns.clear();
  for (size_t i = 0; i < types.size(); ++i) columns.push_back(temp->Column(i));
  return temp;
}

}  // namespace zm
