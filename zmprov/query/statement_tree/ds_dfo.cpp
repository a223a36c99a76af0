/*
 * Tests whether an operator heads a query block; null gives false.
 */
#include "zmprov/query/statement_tree/ds_dfo.h"

namespace zm {

bool DsIsQueryBlock(const DsDfo* op) {
  return op != nullptr && (op->kind == DsDfoKind::kRoot || op->kind == DsDfoKind::kSubQueryRoot);
}

}  // namespace zm
