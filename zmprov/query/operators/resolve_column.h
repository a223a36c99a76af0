#pragma once

#include <cstdint>
#include <string_view>

#include "zmprov/engine/value/sql_type.h"
#include "zmprov/query/expr/ds_arena.h"
#include "zmprov/query/statement_tree/ds_dfo.h"

namespace zm {

// How a name matched a FROM item.
enum class DsMatchKind : uint8_t {
  kNone = 0,
  kColumn = 1,            // no qualifier
  kTableName = 2,         // qualified by the table name
  kCorrelation = 3,       // qualified by the correlation name
  kDerivedQualified = 4,  // a derived table's column, qualified by its name
  kDerived = 5,           // a derived table's column, no qualifier
};

// A name to resolve: an optional qualifier and the column name; receives the reference made,
// how it matched and whether a second FROM item also had it.
struct DsColumnRequest {
  std::string_view qualifier;  // empty: none
  std::string_view name;
  uint32_t position = 0;
  DsExpr* reference = nullptr;
  DsMatchKind match = DsMatchKind::kNone;
  bool ambiguous = false;
};

// A table's columns as the catalog knows them.
class DsTableColumns {
 public:
  virtual ~DsTableColumns() = default;
  // The column of the scan's table with that name: its number, type and width.
  virtual bool FindColumn(const DsDfo* scan, std::string_view name, uint16_t& column, SqlType& type,
                          uint16_t& width) = 0;
};

// Resolves a name against one FROM item (a table, index or LIKE scan, or a derived table). A
// qualifier that names the item but a column it lacks raises -143 at once.
void DsDfoResolveColumn(DsArena& arena, DsDfo* item, DsColumnRequest& request,
                        DsTableColumns& tables);
// Asks every item of a FROM list (linked through next_from_item), so that a name two items
// have is reported ambiguous.
void DsDfoResolveColumnChain(DsArena& arena, DsDfo* first, DsColumnRequest& request,
                             DsTableColumns& tables);

}  // namespace zm
