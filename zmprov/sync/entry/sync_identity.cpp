/*
 * Reads a database's remote id and TLS identity material from its catalog and turns the latter
 * into stream options. Certificates and identity are passed as hex address and size, so the
 * buffers in LentIdentity must stay in place until the stream is built; the password is passed as
 * text.
 */
#include "zmprov/sync/entry/sync_identity.h"

#include <algorithm>
#include <cstdio>

#include "zmprov/engine/catalog/catalog_entry.h"
#include "zmprov/engine/error/error_state.h"
#include "zmprov/engine/params/db_parameters.h"

namespace zm::sync {
namespace {

// Lowercase digits without a prefix: a size of 4096 becomes "1000".
std::string Hex(uintptr_t value) {
  char text[2 * sizeof(uintptr_t) + 1];
  std::snprintf(text, sizeof text, "%lx", static_cast<unsigned long>(value));
  return text;
}

}  // namespace

void LentIdentity::Free() {
  // Swapping with an empty vector gives the storage back, which clear() need not do. Option
  // entries that name these addresses must no longer be used afterwards.
  std::vector<uint8_t>().swap(trusted_certificates);
  std::fill(identity.begin(), identity.end(), uint8_t{0});
  std::vector<uint8_t>().swap(identity);
}

bool ReplaceOption(OptionList& list, std::string_view key, std::string_view value) {
  list.RemoveAll(key);
  if (list.Append(key, value) == OptionResult::kOk) return true;
  SetError(SqlCode::kOutOfMemory);
  return false;
}

std::optional<std::string> ReadRemoteId(DatabaseObject& db) {
  return ReadCatalogEntryText(db, CatalogKeyName(kKeyRemoteId), kOpt);
}

bool AddIdentityOptions(DatabaseObject& db, LentIdentity& lent, OptionList& list) {
  if (auto certs = ReadCatalogEntryBytes(db, CatalogKeyName(kKeySyncCertificates), kSys)) {
    // Moved into `lent` before the address is taken, so that the option names the buffer that
    // outlasts this function.
    lent.trusted_certificates = std::move(*certs);
    if (!ReplaceOption(list, "_trusted_certs_ptr",
                       Hex(reinterpret_cast<uintptr_t>(lent.trusted_certificates.data()))) ||
        !ReplaceOption(list, "_trusted_certs_size", Hex(lent.trusted_certificates.size()))) {
      return false;
    }
  }
  if (auto identity = ReadCatalogEntryBytes(db, CatalogKeyName(kKeySyncIdentity), kSys)) {
    lent.identity = std::move(*identity);
    if (!ReplaceOption(list, "_identity_ptr",
                       Hex(reinterpret_cast<uintptr_t>(lent.identity.data()))) ||
        !ReplaceOption(list, "_identity_size", Hex(lent.identity.size()))) {
      return false;
    }
  }
  if (auto password = ReadCatalogEntryText(db, CatalogKeyName(kKeySyncIdentityPassword), kSys)) {
    // The outcome is kept aside so that the local password is overwritten before a failure
    // returns.
    const bool ok = ReplaceOption(list, "_internal_identity_password", *password);
    std::fill(password->begin(), password->end(), '\0');
    if (!ok) return false;
  }
  return !ErrorPending();
}

}  // namespace zm::sync
