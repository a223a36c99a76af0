/*
 * Turns the row conditions of the selected publications into one SELECT, prepares it, and keeps
 * pointers to its scan and predicate so that rows can be tested one at a time without opening a
 * cursor. CreatePubSync makes and opens the filter, after which RowSelected loads each row into
 * the scan and evaluates the predicate. InstallStatementHooks registers that factory along with a
 * check that compiles a single condition the same way.
 */
#include "zmprov/query/pubsync/ds_pub_sync.h"

#include "zmprov/engine/catalog/publication.h"
#include "zmprov/engine/catalog/table_definition.h"
#include "zmprov/engine/context/engine_context.h"
#include "zmprov/engine/database/database_object.h"
#include "zmprov/engine/error/error_state.h"
#include "zmprov/query/compile/query_compile.h"
#include "zmprov/query/compile/schema_statement.h"
#include "zmprov/query/cursor/query_cursor.h"
#include "zmprov/query/prepare/statement_services.h"

namespace zm {

namespace {

constexpr size_t kMaskBits = 64;

// The WHERE filter of the compiled row-selection query: the first filter on the way down from
// the root through single-input operators.
const DsFilterOp* FindFilter(DsOperator* op) {
  while (op != nullptr) {
    if (const auto* filter = dynamic_cast<const DsFilterOp*>(op)) return filter;
    if (op->InputCount() != 1) return nullptr;
    op = op->Input(0);
  }
  return nullptr;
}

}  // namespace

std::string DsPubSyncText(const DatabaseObject& database, const TableDefinition& table,
                          uint64_t mask, bool& found) {
  // Names cannot hold a double quote, so quoting makes any name read as itself.
  std::string text = "SELECT * FROM \"" + table.name + "\"";
  found = false;
  // The mask has 64 bits, so a publication at index 64 or above cannot be selected, and shifting
  // by that much would be undefined.
  for (size_t i = 0; i < database.publications.size() && i < kMaskBits; ++i) {
    if ((mask & (uint64_t{1} << i)) == 0) continue;
    for (const Article& article : database.publications[i].articles) {
      // An article without a condition adds nothing to the text; it does not widen the query to
      // every row while other conditions exist.
      if (article.table_number != table.number || !article.has_condition) continue;
      // The first condition opens the WHERE parenthesis, and each later one closes its predecessor
      // before opening its own. The last is closed after the loop, which is why that step also
      // depends on found.
      text += found ? ") OR (" : " WHERE( ";
      text += article.condition;
      text += '\n';
      found = true;
    }
  }
  if (found) text += " )";
  return text;
}

DsPubSync::~DsPubSync() { Drop(); }

void DsPubSync::Drop() {
  // The flag keeps a repeated call from dropping the statement twice, which would raise -908. The
  // scan and predicate pointers lead into the plan that the drop frees, so they are cleared with
  // it.
  if (prepared_) DropStatementChecked(&statement_);
  prepared_ = false;
  scan_ = nullptr;
  predicate_ = nullptr;
}

bool DsPubSync::Open(const TableDefinition& table) {
  Drop();
  DatabaseObject* database = engine_context.database;
  if (database == nullptr) {
    SetError(SqlCode::kNotConnected);
    return false;
  }
  bool found = false;
  text_ = DsPubSyncText(*database, table, mask_, found);
  if (!PrepareStatementEx(&statement_, engine_context.sqlca, text_.c_str(),
                          PrepareMode::kRowFilter)) {
    return false;
  }
  prepared_ = true;
  statement_.row_filter = this;
  DsCompiledStatement* compiled = statement_.compiled.get();
  const std::vector<DsTableScanBase*> scans =
      compiled == nullptr ? std::vector<DsTableScanBase*>{} : DsPlanTableScans(compiled->Root());
  const DsFilterOp* filter = compiled == nullptr ? nullptr : FindFilter(compiled->Root());
  // If conditions were written but no filter turned up, going on would leave predicate_ null, and
  // RowSelected would then accept every row.
  if (scans.empty() || (found && filter == nullptr)) {
    Drop();
    SetError(SqlCode::kInternalError);
    return false;
  }
  scan_ = scans.front();
  predicate_ = filter == nullptr ? nullptr : filter->Predicate();
  return true;
}

bool DsPubSync::RowSelected(const RowBuffer& row) {
  if (ErrorPending() || !prepared_ || scan_ == nullptr) return false;
  if (predicate_ == nullptr) return true;
  scan_->LoadRow(row);
  // Only a result above 0 selects the row, and an error raised during the evaluation rejects it.
  return DsEvalPredicate(statement_.compiled->Eval(), predicate_) > 0 && !ErrorPending();
}

std::unique_ptr<PublicationRowFilter> CreatePubSync(DatabaseObject& database,
                                                    const TableDefinition& table, uint64_t mask) {
  // Open reads the publications from the current engine context, so the database passed in has to
  // be that same one.
  if (engine_context.database != &database) {
    SetError(SqlCode::kNotConnected);
    return nullptr;
  }
  auto filter = std::make_unique<DsPubSync>(mask);
  if (!filter->Open(table)) return nullptr;
  return filter;
}

namespace {

// A row condition compiles when the row-selection query over its table alone does.
bool CheckRowCondition(const TableDefinition& table, std::string_view condition) {
  std::string text = "SELECT * FROM \"" + table.name + "\" WHERE( ";
  text += condition;
  text += "\n )";
  SqlStatement probe;
  if (!PrepareStatementEx(&probe, engine_context.sqlca, text.c_str(), PrepareMode::kRowFilter)) {
    return false;
  }
  DropStatementChecked(&probe);
  return !ErrorPending();
}

}  // namespace

void InstallStatementHooks() {
  SetPublicationRowFilterFactory(&CreatePubSync);
  InstallBuiltinEngineServices();
  // Starting from the installed hooks keeps the other members as they are when this one is set.
  DsStatementHooks hooks = InstalledStatementHooks();
  hooks.check_row_condition = &CheckRowCondition;
  SetStatementHooks(hooks);
}

}  // namespace zm
