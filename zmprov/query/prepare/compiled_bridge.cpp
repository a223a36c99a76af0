#include "zmprov/query/prepare/compiled_bridge.h"

#include <optional>
#include <string>

#include "zmprov/engine/catalog/table_definition.h"
#include "zmprov/engine/context/engine_context.h"
#include "zmprov/engine/database/database_object.h"
#include "zmprov/query/compile/query_compile.h"

namespace zm {

namespace {

// Base table and column names of result columns, from the current database's catalog.
class CurrentCatalog final : public DsCatalogNames {
 public:
  std::optional<std::string> TableName(uint16_t table) override {
    const TableDefinition* t = Find(table);
    if (t == nullptr) return std::nullopt;
    return t->name;
  }
  std::optional<std::string> ColumnName(uint16_t table, uint16_t column) override {
    const TableDefinition* t = Find(table);
    if (t == nullptr || column >= t->columns.size()) return std::nullopt;
    return t->columns[column].name;
  }

 private:
  static const TableDefinition* Find(uint16_t table) {
    DatabaseObject* database = engine_context.database;
    return database == nullptr ? nullptr : database->Table(table);
  }
};

CurrentCatalog& CurrentCatalogNames() {
  static CurrentCatalog catalog;
  return catalog;
}

}  // namespace

DsCompiledPtr NewCompiledStatement() {
  return DsCompiledPtr(new DsCompiledStatement(), [](DsCompiledStatement* p) { delete p; });
}

namespace {

DsCompileOptions OptionsFor(PrepareMode mode) {
  DsCompileOptions options;
  options.mode = static_cast<DsPrepareMode>(mode);
  // A row filter is evaluated against rows handed to it, never run: its condition must stay one
  // filter over the table scan, so no index access path may take conjuncts out of it.
  if (mode == PrepareMode::kRowFilter) options.plain_scans = true;
  return options;
}

bool Compiled(bool ok, DsCompiledStatement& out, uint32_t& position) {
  if (!ok) {
    position = out.Statement().error_position;
    return false;
  }
  out.ResultColumns().SetCatalog(&CurrentCatalogNames());
  return true;
}

}  // namespace

bool CompileParsedStatement(DsCompiledStatement& out, PrepareMode mode, uint32_t& position) {
  return Compiled(DsCompileParsedStatement(out, OptionsFor(mode)), out, position);
}

SqlStatement& CompiledParse(DsCompiledStatement& compiled) { return compiled.Statement(); }

void ResetCompiledRun(DsCompiledStatement& compiled) { compiled.ResetRun(); }

std::string CompiledPlanText(const DsCompiledStatement& compiled) { return compiled.PlanText(); }

}  // namespace zm
