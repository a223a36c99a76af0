#include "zmprov/engine/collation/collation_record.h"

#include <algorithm>

#include "zmprov/engine/collation/ascii_case.h"

namespace zm {

std::string_view CollationRecord::Name() const {
  const auto end = std::find(name.begin(), name.end(), '\0');
  return std::string_view(name.data(), static_cast<size_t>(end - name.begin()));
}

const CollationRecord* LookupCollationRecord(std::string_view name) {
  for (const CollationRecord& record : BuiltinCollations()) {
    if (AsciiEqualsIgnoringCase(record.Name(), name)) return &record;
  }
  return nullptr;
}

}  // namespace zm
