#include "zmprov/sync/exchange/sync_validate.h"

#include <algorithm>
#include <vector>

#include "zmprov/engine/database/database_object.h"
#include "zmprov/engine/error/error_state.h"

namespace zm::sync {
namespace {

constexpr const char* kInitVerify = "init_verify";
constexpr const char* kPingParm = "Ping";
constexpr const char* kDownloadOnlyParm = "DownloadOnly (download_only)";
constexpr const char* kUploadOnlyParm = "UploadOnly (upload_only)";
constexpr const char* kUserParm = "TidewireUid (user_name)";
constexpr const char* kVersionParm = "ScriptVersion (version)";
constexpr const char* kPublicationsParm = "Publications";
constexpr const char* kAuthParm = "AuthParms (auth_parms)";
constexpr const char* kTableOrderParm = "TableOrder (table_order)";
constexpr const char* kAdditionalParm = "additional_parms";

bool Invalid(const char* parm) {
  SetErrorStr(SqlCode::kSyncInfoInvalid, parm);
  return false;
}

// Referenced tables first; among equals the directory order.
void PlaceParentsFirst(DatabaseObject& db, uint16_t id, std::vector<bool>& placed,
                       std::vector<bool>& visiting, std::vector<uint16_t>& order) {
  if (placed[id] || visiting[id]) return;
  visiting[id] = true;
  for (const IndexDefinition& index : db.tables[id]->indexes) {
    if (index.IsForeignKey() && index.referenced_table < db.tables.size() &&
        index.referenced_table != id) {
      PlaceParentsFirst(db, index.referenced_table, placed, visiting, order);
    }
  }
  visiting[id] = false;
  if (!placed[id]) {
    placed[id] = true;
    order.push_back(id);
  }
}

}  // namespace

bool ParseTableOrder(DatabaseObject& db, const std::optional<std::string>& text) {
  const size_t count = db.tables.size();
  std::vector<uint16_t> order;
  std::vector<bool> placed(count, false);
  if (text.has_value()) {
    const std::optional<std::vector<std::string>> names = SplitAuthParms(*text);
    if (!names.has_value()) {
      SetErrorStr(SqlCode::kBadParameterList, kTableOrderParm);
      return false;
    }
    for (const std::string& name : *names) {
      const uint16_t id = db.LookupTableId(name);
      if (id >= count) {
        SetErrorStr(SqlCode::kTableNotFound, name.c_str());
        return false;
      }
      if (placed[id]) {
        SetErrorStr(SqlCode::kArticleTableRepeated, name.c_str());
        return false;
      }
      placed[id] = true;
      order.push_back(id);
    }
  }
  std::vector<bool> visiting(count, false);
  for (uint16_t id = 0; id < count; ++id) PlaceParentsFirst(db, id, placed, visiting, order);
  for (size_t n = 0; n < count; ++n) db.tables[n]->order_slot = order[n];
  return true;
}

bool SyncInfoValidate(DatabaseObject& db, const SyncInfoRecord& r, const SyncSettings& settings) {
  if (!SyncInfoInitialised(r)) return Invalid(kInitVerify);
  const int modes = (r.continue_download != 0) + (r.upload_only != 0) + (r.download_only != 0);
  if (r.ping != 0 && modes != 0) return Invalid(kPingParm);
  if (modes >= 2) return Invalid(r.download_only != 0 ? kDownloadOnlyParm : kUploadOnlyParm);
  if (r.user_name == nullptr) return Invalid(kUserParm);
  if (!ParseTableOrder(db, settings.table_order)) return false;
  // A continued download resumes what an earlier request began: it needs nothing more.
  if (r.continue_download != 0) return true;
  if (r.script_version == nullptr || *r.script_version == '\0') return Invalid(kVersionParm);
  if (r.publications != nullptr && !db.ValidatePublicationList(r.publications)) {
    DiscardPendingError();
    return Invalid(kPublicationsParm);
  }
  for (uint8_t i = 0; i < r.auth_parm_count; ++i) {
    if (r.auth_parms == nullptr || r.auth_parms[i] == nullptr) return Invalid(kAuthParm);
  }
  return true;
}

bool SyncInfoParseAdditionalParms(DatabaseObject& db, const SyncInfoRecord& r) {
  if (!SyncInfoInitialised(r)) return Invalid(kInitVerify);
  SyncSettings settings;
  if (!SyncParmsLoad(settings, r.additional_parms)) {
    if (!ErrorPending()) return Invalid(kAdditionalParm);
    return false;
  }
  return SyncInfoValidate(db, r, settings);
}

}  // namespace zm::sync
