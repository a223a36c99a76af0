/*
 * Puts one text request to a synchronization server and copies the answer into the caller's
 * buffer. A call record on the stack carries the database and the lent identity bytes to two
 * callbacks, which get it back through the hooks' context pointer. That record must therefore
 * outlive the request, and its identity bytes are released as soon as the request returns.
 */
#include "zmprov/sync/entry/server_notification.h"

#include <algorithm>
#include <optional>
#include <string>

#include "zmprov/engine/context/engine_context.h"
#include "zmprov/engine/storage/database_storage.h"
#include "zmprov/engine/storage/persistent_storage.h"
#include "zmprov/sync/entry/sync_identity.h"
#include "zmprov/sync/entry/sync_run.h"
#include "zmprov/sync/stream/server_text_request.h"

namespace zm::sync {
namespace {

constexpr auto kChangesPending =
    static_cast<uint32_t>(PersistentStorage::Statistic::kChangesPending);

// What one request lends its stream stack, and where its remote id comes from.
struct NotificationCall {
  DatabaseObject& db;
  LentIdentity lent;
};

std::optional<std::string> CallRemoteId(void* context) {
  return ReadRemoteId(static_cast<NotificationCall*>(context)->db);
}

void AddCallIdentity(OptionList& parameters, void* context) {
  auto& call = *static_cast<NotificationCall*>(context);
  AddIdentityOptions(call.db, call.lent, parameters);
}

}  // namespace

bool AskServerNotification(const char* stream_parameters, const char* second, const char* third,
                           char* out, uint32_t capacity, uint32_t& length) {
  StreamContext* context = SyncStreamContext();
  DatabaseObject* db = engine_context.database;
  if (context == nullptr || db == nullptr) return false;
  NotificationCall call{*db, {}};
  ServerTextHooks hooks;
  hooks.remote_id = CallRemoteId;
  hooks.add_tls_identity = AddCallIdentity;
  hooks.context = &call;
  // Other connections may work meanwhile unless this one holds changes not yet written.
  hooks.suspend_engine_lock =
      engine_context.lock_nesting == 1 && db->Storage().GetStorageStatistic(kChangesPending) == 0;
  std::string answer;
  const bool answered = RequestServerText(
      *context, stream_parameters, second != nullptr ? second : "", third, capacity, answer, hooks);
  // Comes before the result is looked at, so the lent bytes are released on the failing path too.
  call.lent.Free();
  // An answer of exactly `capacity` bytes still fits. A longer one is refused whole rather than
  // cut, and then neither out nor length is written.
  if (!answered || answer.size() > capacity) return false;
  // The result slot is counted, not terminated.
  std::copy(answer.begin(), answer.end(), out);
  length = static_cast<uint32_t>(answer.size());
  return true;
}

}  // namespace zm::sync
