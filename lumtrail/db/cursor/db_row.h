#pragma once

#include <string>
#include <vector>

#include "lumtrail/db/value/sql_value.h"

namespace com_Telmora_Corrowin_dblayer {

// One result row: values and their column names, in result order. Two columns may share a
// name; a lookup by name finds the first.
class DBRow {
 public:
  DBRow() = default;
  // One null value per name.
  explicit DBRow(const std::vector<std::u16string>& column_names);

  std::vector<std::u16string> GetColumnNames() const { return names_; }

  // Exact, case-sensitive names; InvalidArgException "Invalid Column Name: " + name, or
  // "Invalid Column Index: " + index.
  SQLValue& GetValue(const std::u16string& name);
  const SQLValue& GetValue(const std::u16string& name) const;
  SQLValue& GetValue(size_t index);
  const SQLValue& GetValue(size_t index) const;
  void SetValue(const std::u16string& name, const SQLValue& value);
  void SetValue(size_t index, const SQLValue& value);
  // The index of the k-th column (from 0) bearing the name, with the same failure.
  size_t IndexOf(const std::u16string& name, size_t occurrence = 0) const;

 private:
  std::vector<SQLValue> values_;
  std::vector<std::u16string> names_;
};

}  // namespace com_Telmora_Corrowin_dblayer
