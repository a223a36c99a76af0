#include "zmprov/engine/collation/collation_record.h"

#include <strings.h>

#include <algorithm>
#include <string>

namespace zm {

std::string_view CollationRecord::Name() const {
  const auto end = std::find(name.begin(), name.end(), '\0');
  return std::string_view(name.data(), static_cast<size_t>(end - name.begin()));
}

const CollationRecord* LookupCollationRecord(std::string_view name) {
  const std::string wanted(name);
  for (const CollationRecord& record : BuiltinCollations()) {
    const std::string own(record.Name());
    if (strcasecmp(own.c_str(), wanted.c_str()) == 0) return &record;
  }
  return nullptr;
}

}  // namespace zm
