/*
 * Reads the name out of a collation record and finds a built-in record by name with a linear scan.
 */
#include "zmprov/engine/collation/collation_record.h"

#include <algorithm>

#include "platform/text/ascii.h"

namespace zm {

// A name that fills all twelve characters has no NUL, and the view then spans the whole field.
std::string_view CollationRecord::Name() const {
  const auto end = std::find(name.begin(), name.end(), '\0');
  return std::string_view(name.data(), static_cast<size_t>(end - name.begin()));
}

const CollationRecord* LookupCollationRecord(std::string_view name) {
  for (const CollationRecord& record : BuiltinCollations()) {
    if (platform::AsciiEqualsIgnoringCase(record.Name(), name)) return &record;
  }
  return nullptr;
}

}  // namespace zm
