#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zm {

// How a select-list item was written, as the describe operations answer for it.
enum class DsColumnNameKind : uint8_t {
  kExpression = 0,            // named by its alias
  kTableColumn = 1,           // a table column, no qualifier
  kTableColumnWithTable = 2,  // a table column with its table name
  kTableColumnWithAlias = 3,  // a table column with the correlation name
  kCorrelatedName = 4,        // a name with a correlation name
  kName = 5,                  // a name alone
  kNoDescriptor = 6,          // never stored: answered when there is no descriptor
};

inline constexpr uint16_t kNoBaseId = 65535;

// The names of tables and columns by id, for base names. The statement layer answers from the
// current database's catalog.
class DsCatalogNames {
 public:
  virtual ~DsCatalogNames() = default;
  virtual std::optional<std::string> TableName(uint16_t table) = 0;
  virtual std::optional<std::string> ColumnName(uint16_t table, uint16_t column) = 0;
};

// What a describe operation answers: the SQLCODE (0, 100 when there is nothing to describe,
// -143 for a column number out of range), a name and a qualifier.
struct DsColumnDescription {
  int32_t sqlcode = 0;
  std::string name;
  std::string qualifier;
};

// The descriptors of a prepared query's result columns: how each select-list item was written.
// Query compilation adds them; the programming interfaces find columns by name and describe
// them. Names are kept as copies, so the statement text need not outlive them.
class DsResultColumns {
 public:
  struct Descriptor {
    uint16_t number;  // 0-based position in the select list
    DsColumnNameKind kind;
    uint16_t base_table = kNoBaseId;
    uint16_t base_column = kNoBaseId;
    std::optional<std::string> alias;
    std::optional<std::string> correlation;  // correlation or table name as written
    std::optional<std::string> column;       // column name as written
  };

  // Adds the descriptor of column `number` by the kind's rules: an expression keeps its base
  // column and names only when it is a column reference (base given), a table column its base
  // and names, a name its names; other kinds only the alias.
  void Add(uint16_t number, DsColumnNameKind kind, std::optional<std::string> alias,
           std::optional<std::string> correlation, std::optional<std::string> column,
           std::optional<std::pair<uint16_t, uint16_t>> base);
  void SetColumnCount(uint16_t count) { count_ = count; }
  uint16_t ColumnCount() const { return count_; }
  void SetCatalog(DsCatalogNames* names) { names_ = names; }

  // 1-based column number of a name ("col" or "table.col", split at the last dot); 0 when not
  // found, ambiguous or empty.
  uint16_t FindColumnByName(std::string_view name) const;

  DsColumnDescription DescribeName(uint16_t n) const;
  DsColumnDescription DescribeQualified(uint16_t n) const;
  // Base column name and base table name.
  DsColumnDescription DescribeBaseColumn(uint16_t n) const;
  DsColumnDescription DescribeLabel(uint16_t n) const;
  DsColumnNameKind DescribeKind(uint16_t n) const;

 private:
  // -143 out of range, 100 without a descriptor, else 0 with `out` set.
  int32_t Locate(uint16_t n, const Descriptor** out) const;
  std::optional<std::string> BaseColumnName(const Descriptor& d) const;
  std::optional<std::string> BaseTableName(const Descriptor& d) const;
  DsColumnDescription ByKind(const Descriptor& d, DsColumnNameKind kind) const;

  std::vector<Descriptor> descriptors_;  // newest first
  uint16_t count_ = 0;
  DsCatalogNames* names_ = nullptr;
};

}  // namespace zm
