#pragma once

#include <cstdint>

#include "zmprov/query/expr/ds_expr.h"

namespace zm {

// Operator kinds of a plan tree.
enum class DsDfoKind : uint8_t {
  kRoot = 0,
  kKeysetCursor = 1,
  kTableScan = 2,
  kDummyScan = 3,
  kIndexScan = 4,
  kLikeScan = 5,
  kFilter = 6,
  kJoin = 7,
  kLeftJoin = 8,
  kRowLimit = 9,
  kTempTable = 10,
  kUnionAll = 11,
  kGroupSingle = 12,
  kGroupBy = 13,
  kCountStar = 14,
  kDistinct = 15,
  kSubQueryRoot = 16,
};

// One plan operator as the parser builds it; query compilation adds to it. A single record for
// every kind, in the statement arena; fields a kind does not use stay zero.
struct DsDfo {
  DsDfoKind kind;
  // The walker's mark that it is inside the inner input of a join.
  bool walk_inner;

  DsDfo* input;       // root, filter, row limit, temp table; outer input of a join
  DsDfo* inner;       // inner input of a join or left join
  DsExpr* predicate;  // filter, join ON, left join ON

  // Table scans.
  DsExpr* table_name;  // name node
  DsExpr* alias;       // correlation name node, or null
  uint16_t columns_to_read;

  // Query blocks (kind 0 and 16).
  DsDfo* next_root;
  DsDfo* next_from_item;
  DsExpr* select_list;  // chain of kind-43 cells
  DsExpr* alias_list;   // kind-43 cells of DsExprAlias nodes
  DsExpr* order_by;
  DsExpr* group_by;
  DsExpr* having;
  DsExpr* value_list;  // VALUES and UPDATE SET values (kind 40 / 43)
  DsExpr* derived_name;
  DsExpr* derived_columns;
  uint32_t row_count;
  uint32_t first_row;
  uint32_t star_position;
  bool has_row_limit;  // TOP n or FIRST was written (TOP 0 gives no rows)
  bool distinct;
  bool star;
  bool ungrouped;         // neither GROUP BY nor HAVING
  bool derived_table;     // a sub-query in a FROM list
  bool query_expression;  // the block over a union
  bool union_branch;      // a query-expression block that is a branch of a union
  bool top_block;         // the statement's top block

  // Unions.
  DsDfo** branches;
  uint16_t branch_count;
  bool union_distinct;
};

bool DsIsQueryBlock(const DsDfo* op);

}  // namespace zm
