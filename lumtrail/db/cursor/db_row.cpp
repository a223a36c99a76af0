#include "lumtrail/db/cursor/db_row.h"

#include "lumtrail/db/value/exceptions.h"
#include "lumtrail/db/value/text_functions.h"

namespace com_Telmora_Corrowin_dblayer {
DBRow::DBRow(const std::vector<std::u16string>& column_names)
    : values_(column_names.size()), names_(column_names) {}

size_t DBRow::IndexOf(const std::u16string& name, size_t occurrence) const {
  for (size_t i = 0; i < names_.size(); ++i) {
    if (names_[i] == name && occurrence-- == 0) return i;
  }
  throw InvalidArgException(u"Invalid Column Name: " + name);
}

SQLValue& DBRow::GetValue(const std::u16string& name) { return values_[IndexOf(name)]; }

const SQLValue& DBRow::GetValue(const std::u16string& name) const { return values_[IndexOf(name)]; }

SQLValue& DBRow::GetValue(size_t index) {
  if (index >= values_.size())
    throw InvalidArgException(u"Invalid Column Index: " + DecimalText(index));
  return values_[index];
}

const SQLValue& DBRow::GetValue(size_t index) const {
  if (index >= values_.size())
    throw InvalidArgException(u"Invalid Column Index: " + DecimalText(index));
  return values_[index];
}

void DBRow::SetValue(const std::u16string& name, const SQLValue& value) {
  values_[IndexOf(name)] = value;
}

void DBRow::SetValue(size_t index, const SQLValue& value) { GetValue(index) = value; }

}  // namespace com_Telmora_Corrowin_dblayer
