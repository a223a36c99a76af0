#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "zmprov/engine/database/database_object.h"
#include "zmprov/engine/options/option_list.h"

namespace zm::sync {

// The database's TLS identity material, lent to the stream parameters by address. The owner
// keeps it until the stream stack is built (the TLS layer copies it then) and wipes it after.
struct LentIdentity {
  std::vector<uint8_t> trusted_certificates;
  std::vector<uint8_t> identity;

  void Free();
};

// Replaces every entry of a key with one value; false with -78 pending when it cannot.
bool ReplaceOption(OptionList& list, std::string_view key, std::string_view value);

// The database's remote id; nullopt when it has none yet.
std::optional<std::string> ReadRemoteId(DatabaseObject& db);

// Adds the stored trusted certificates, identity and identity password to stream parameters.
bool AddIdentityOptions(DatabaseObject& db, LentIdentity& lent, OptionList& list);

}  // namespace zm::sync
