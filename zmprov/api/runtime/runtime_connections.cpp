/*
 * Connects SQLCAs to databases and disconnects them, and starts, stops, creates and drops the
 * databases themselves. A connection exists in two places that must agree: an entry in the
 * process-wide connection table, found by slot, and a ConnectionSlot inside the database, found by
 * connection number. Operations enter the engine lock first, which selects the SQLCA's slot
 * through SelectSlot, then parse the option text into a context, find or start the database, and
 * claim both places in ConnectToDatabase. DisconnectSlot undoes this in reverse, freeing what the
 * connection held before it gives up the two claims. Results travel as pending errors in the
 * SQLCA, so many steps test ErrorPending as well as a return value.
 */
#include "zmprov/api/runtime/runtime_connections.h"

#include <algorithm>
#include <memory>
#include <optional>
#include <vector>

#include "zmprov/api/runtime/connection_table.h"
#include "zmprov/api/runtime/narrow_copy.h"
#include "zmprov/api/runtime/started_databases.h"
#include "zmprov/engine/cursor/result_cursor.h"
#include "zmprov/engine/database/transaction_hooks.h"
#include "zmprov/engine/error/error_state.h"
#include "zmprov/engine/lock/engine_lock.h"
#include "zmprov/engine/notify/database_notifications.h"
#include "zmprov/engine/registry/statement_registry.h"

namespace zm::runtime {
namespace {

// While this is null, ConnectToDatabase raises kInvalidUserOrPassword for every connect.
ConnectAuthenticator authenticator = nullptr;
DeployUnpacker deploy_unpacker = nullptr;

// What a connect takes from its parameters besides the database. The password is wiped.
struct ConnectRequest {
  std::string user_id;
  std::string password;
  std::string name;
  CommitFlush commit_flush = CommitFlush::kImmediate;

  // Runs on every way out of a connect, failed ones included, so no early return needs a wipe of
  // its own.
  ~ConnectRequest() { std::fill(password.begin(), password.end(), '\0'); }
};

// Turns the CMT-style choice of the parameters into the flush bits that a ConnectionSlot keeps.
// Delayed and grouped share one mode here, and checkpoint-only has no bit set. A value outside the
// enumeration falls through to a flush at every commit, the most durable choice.
uint8_t CommitModeOf(CommitFlush flush) {
  switch (flush) {
    case CommitFlush::kImmediate:
      return kCommitFlushAlways;
    case CommitFlush::kDelayed:
    case CommitFlush::kGrouped:
      return kCommitFlushByPolicy;
    case CommitFlush::kOnCheckpoint:
      return 0;
  }
  return kCommitFlushAlways;
}

// What the last selection chose, for the next entry of the same SQLCA on the same slot while
// the epoch stands. Every engine call selects, so this spares the table walks of each.
struct RememberedSelection {
  uint64_t epoch = 0;
  // Starts null, so the initial entry matches no real SQLCA.
  const SQLCA* sqlca = nullptr;
  uint8_t slot = kNoConnectionSlot;
  DatabaseObject* database = nullptr;  // null: the selection cleared the context
  uint8_t connection_number = kNoConnectionNumber;
};
// One entry for the whole process: when two SQLCAs take turns, each selection replaces the other's
// and goes the slow way.
RememberedSelection remembered;

// Selects from the connection table itself. A slot that is free or belongs to another SQLCA clears
// the context instead of raising an error; the operation that needs a connection finds that out
// later, for instance in RequireCurrentConnection.
void SelectSlotAfresh(uint8_t slot) {
  const ConnectionEntry* record = SlotRecord(slot);
  if (record == nullptr || record->owner == nullptr || record->owner != engine_context.sqlca) {
    ClearCurrentContext();
    return;
  }
  SelectDatabaseIndex(record->database_index);
  // The number is set only for a database that is started, because it indexes that database's
  // connections.
  if (StartedDatabaseAt(record->database_index) != nullptr) {
    engine_context.connection_number = record->connection_number;
  }
}

bool RememberedFor(uint8_t slot) {
  return remembered.epoch == ConnectionSelectionEpoch() && remembered.slot == slot &&
         remembered.sqlca == engine_context.sqlca;
}

// Every selection but that of a remembered database: kept out of line, so that the frequent
// path below needs no frame of its own.
[[gnu::noinline]] void SelectSlotSlowly(uint8_t slot) {
  // SelectSlot has already dealt with a remembered database, so a match here means that the last
  // selection ended with a cleared context, and the same answer is given again without a table
  // walk.
  if (RememberedFor(slot)) {
    ClearCurrentContext();
    return;
  }
  SelectSlotAfresh(slot);
  // Read back from the context after the selection, so a cleared context is remembered too, as a
  // null database.
  remembered = {ConnectionSelectionEpoch(), engine_context.sqlca, slot, CurrentDatabase(),
                engine_context.connection_number};
}

void SelectSlot(uint8_t slot) {
  if (remembered.database != nullptr && RememberedFor(slot)) {
    engine_context.connection_number = remembered.connection_number;
    remembered.database->Select();
    return;
  }
  SelectSlotSlowly(slot);
}

// A failed connect keeps its error but stops what was started only for it.
int32_t FailConnect() {
  // The error is set aside first, so that the stop runs with a clean status and cannot replace the
  // reason for the failed connect.
  SaveAndClearError();
  StopUnusedDatabases();
  RestoreSavedError();
  return kNoSlot;
}

// The lowest number whose owner is null. The owner alone marks a number as taken, so it must be
// set when the number is claimed and cleared when it is freed.
std::optional<uint8_t> FreeConnectionNumber(const DatabaseObject& database) {
  for (uint8_t n = 0; n < kUserConnectionCount; ++n) {
    if (database.connections[n].owner == nullptr) return n;
  }
  return std::nullopt;
}

// All checks come before the first write: user, name, free slot and free number. A failure up to
// there has no claim to undo, only a database that may have been started for it, which FailConnect
// stops.
int32_t ConnectToDatabase(uint8_t index, const ConnectRequest& request) {
  DatabaseObject* database = StartedDatabaseAt(index);
  SQLCA& sqlca = *engine_context.sqlca;
  const bool allowed = authenticator != nullptr
                           ? authenticator(*database, request.user_id, request.password)
                           : (SetError(SqlCode::kInvalidUserOrPassword), false);
  // An authenticator that answers true but leaves an error pending still fails the connect.
  if (!allowed || ErrorPending()) return FailConnect();
  // Names are unique within one SQLCA. The empty name counts as well: a second connect without a
  // name, while the first still stands, ends with kConnectionNameInUse.
  if (FindConnectionSlot(sqlca, request.name) != kNoConnectionSlot) {
    SetError(SqlCode::kConnectionNameInUse);
    return FailConnect();
  }
  const std::optional<uint8_t> slot = AllocateConnectionSlot();
  const std::optional<uint8_t> number = FreeConnectionNumber(*database);
  // The slot is scarce across the process and the number within the database; running out of
  // either gives the same error.
  if (!slot || !number) {
    SetError(SqlCode::kTooManyConnections);
    return FailConnect();
  }
  ConnectionEntry& record = *SlotRecord(*slot);
  // The remembered selection must go before the entry changes. If slot 3 was last selected while
  // free, a null database is remembered for it, and the SelectSlot below would clear the context
  // again instead of making the new connection current.
  ForgetConnectionSelection();
  record.owner = &sqlca;
  // A name longer than kConnectionNameBytes is cut to that length.
  std::copy_n(request.name.data(), std::min(request.name.size(), kConnectionNameBytes),
              record.name.data());
  record.database_index = index;
  record.connection_number = *number;
  // Reset whole before the owner goes in, so nothing of the number's previous user carries over.
  database->connections[*number] = ConnectionSlot{};
  database->connections[*number].owner = &sqlca;
  database->connections[*number].commit_mode = CommitModeOf(request.commit_flush);
  // Comes after both claims are written, so the new connection already stands when unused
  // databases are looked for.
  StopUnusedDatabases();
  // The lock entry selected the SQLCA's old slot. The new one is stored for later entries and
  // selected at once for the rest of this one.
  sqlca.SetConnectionSlot(*slot);
  SelectSlot(*slot);
  return *slot;
}

// Null parameters are read as an empty text, while a null creation text is passed on as null. The
// result is null when opening fails.
std::unique_ptr<DatabaseFileContext> OpenContext(const char* parameters, const char* creation) {
  auto context = std::make_unique<DatabaseFileContext>();
  if (!OpenDatabaseFiles(*context, parameters != nullptr ? parameters : "", creation)) {
    return nullptr;
  }
  return context;
}

// Null keeps the field, but an empty string replaces it: a name of "" discards the CON of the
// parameters.
void Override(std::string& field, const char* value) {
  if (value != nullptr) field = value;
}

// The cursors are gathered first and destroyed afterwards, so that the list is not being walked
// while Destroy runs.
void DestroyCursorsOf(DatabaseObject& database, uint8_t number) {
  std::vector<ResultCursor*> cursors;
  for (const auto& cursor : CursorsOf(database).result_cursors) {
    if (cursor->Slot() == number) cursors.push_back(cursor.get());
  }
  for (ResultCursor* cursor : cursors) cursor->Destroy();
}

void FreeChangeLog(DatabaseObject& database, uint8_t number) {
  TransactionHooks& hooks = InstalledTransactionHooks();
  if (hooks.free_change_log) hooks.free_change_log(database, number);
}

// Frees what a connection held on its database: its notification queues, change log and
// result cursors (by its number on the database), and its prepared statements. The statement
// list serves every database, so statements go by the connection's slot: numbers repeat from
// one database to the next.
void ReleaseConnection(DatabaseObject& database, uint8_t number, uint8_t slot) {
  NotificationsOf(database).DropConnectionQueues(number);
  FreeChangeLog(database, number);
  DestroyCursorsOf(database, number);
  EngineStatementRegistry().FreeConnectionStatements(slot, false);
}

}  // namespace

void SetConnectAuthenticator(ConnectAuthenticator function) { authenticator = function; }
void SetDeployUnpacker(DeployUnpacker function) { deploy_unpacker = function; }
void InstallConnectionSelector() { SetConnectionSelector(SelectSlot); }

bool RaiseNotConnected() {
  SetError(SqlCode::kNotConnected);
  return false;
}

// Each success must be paired with LeaveInternalConnection, given the number returned here. With
// connection 3 current this answers 3 and makes kInternalConnectionNumber current; leaving with 3
// restores it. The claim lives in the database alone and takes no slot of the connection table.
std::optional<uint8_t> EnterInternalConnection() {
  DatabaseObject* database = CurrentDatabase();
  if (database == nullptr) {
    SetError(SqlCode::kNotConnected);
    return std::nullopt;
  }
  ConnectionSlot& internal = database->connections[kInternalConnectionNumber];
  if (internal.owner != nullptr) {
    SetError(SqlCode::kInternalConnectionBusy);
    return std::nullopt;
  }
  internal = ConnectionSlot{};
  internal.owner = engine_context.sqlca;
  internal.commit_mode = kCommitFlushAlways;
  const uint8_t previous = engine_context.connection_number;
  engine_context.connection_number = kInternalConnectionNumber;
  return previous;
}

// The previous number is restored even when no database is current any more.
void LeaveInternalConnection(uint8_t previous) {
  if (DatabaseObject* database = CurrentDatabase()) {
    FreeChangeLog(*database, kInternalConnectionNumber);
    database->connections[kInternalConnectionNumber] = ConnectionSlot{};
  }
  engine_context.connection_number = previous;
}

void CloseConnectionCursors() {
  DatabaseObject* database = CurrentDatabase();
  if (database == nullptr || engine_context.connection_number == kNoConnectionNumber) return;
  DestroyCursorsOf(*database, engine_context.connection_number);
}

// Does not check who owns the slot; the callers here compare the owner first.
void DisconnectSlot(uint8_t slot) {
  ConnectionEntry* record = SlotRecord(slot);
  DatabaseObject* database =
      record == nullptr ? nullptr : StartedDatabaseAt(record->database_index);
  // The number indexes the database's connections below, so one out of range is refused as not
  // connected.
  if (database == nullptr || record->connection_number >= kConnectionSlotCount) {
    SetError(SqlCode::kNotConnected);
    return;
  }
  const uint8_t number = record->connection_number;
  SelectDatabaseIndex(record->database_index);
  engine_context.connection_number = number;
  // A failure recorded on the database becomes pending here. That skips the rollback below, but
  // the connection is still released.
  ReraiseDatabaseFailure();
  database->connections[number].change_log.flags = 0;
  // Tested before anything is rolled back or freed, so a refused disconnect leaves the connection
  // whole.
  if (database->synchronizing_connection == number) {
    SetError(SqlCode::kDisconnectWhileSynchronizing);
    return;
  }
  if (!ErrorPending()) database->RollbackTransaction();
  // Needs both the number and the slot, so it runs before either is given up.
  ReleaseConnection(*database, number, slot);
  database->connections[number] = ConnectionSlot{};
  FreeConnectionSlot(slot);
}

// Takes no lock itself, so the caller must hold it.
void DisconnectOwnedSlots(SQLCA& sqlca) {
  ErrorHolder worst;
  for (size_t i = 0; i < kConnectionSlots; ++i) {
    const auto slot = static_cast<uint8_t>(i);
    const ConnectionEntry* record = SlotRecord(slot);
    if (record == nullptr || record->owner != &sqlca) continue;
    DisconnectSlot(slot);
    worst.KeepWorst();
    // Each slot starts with a clean status. An error left from one slot would make DisconnectSlot
    // skip the rollback of the next.
    DiscardPendingError();
    ResetSqlcaStatus(sqlca);
  }
  StopUnusedDatabases();
  // Takes in what the stop raised, after the statuses of the slots.
  worst.KeepWorst();
  ClearCurrentContext();
  worst.Reraise();
}

int32_t RuntimeConnect(SQLCA& sqlca, const char* parameters, const char* user_id,
                       const char* password, const char* name) {
  EngineLockGuard lock(sqlca);
  std::unique_ptr<DatabaseFileContext> context = OpenContext(parameters, nullptr);
  if (context == nullptr) return FailConnect();
  // Copied before FindOrStartDatabase, which is handed the context pointer itself, so nothing
  // below depends on the context.
  ConnectRequest request;
  request.user_id = context->uid;
  request.password = context->pwd;
  request.name = context->con;
  request.commit_flush = context->commit_flush;
  std::fill(context->pwd.begin(), context->pwd.end(), '\0');
  // User id and password are replaced as a pair. With UID=a;PWD=b in the parameters and only
  // user_id "c" given, the connect uses "c" with an empty password, not "b".
  if (user_id != nullptr || password != nullptr) {
    request.user_id = user_id != nullptr ? user_id : "";
    request.password = password != nullptr ? password : "";
  }
  Override(request.name, name);
  const std::optional<uint8_t> index = FindOrStartDatabase(context);
  if (!index) return FailConnect();
  return ConnectToDatabase(*index, request);
}

void RuntimeDisconnectSlot(SQLCA& sqlca, uint8_t slot) {
  EngineLockGuard lock(sqlca);
  const ConnectionEntry* record = SlotRecord(slot);
  // A slot of another SQLCA is reported as not connected and left alone.
  if (record == nullptr || record->owner != &sqlca) {
    SetError(SqlCode::kNotConnected);
    return;
  }
  DisconnectSlot(slot);
  // After a refused or failed disconnect no database is stopped.
  if (!ErrorPending()) StopUnusedDatabases();
}

uint8_t RuntimeFindConnection(SQLCA& sqlca, const char* name) {
  EngineLockGuard lock(sqlca);
  return ResolveConnectionSlot(sqlca, name != nullptr ? name : "");
}

uint8_t RuntimeSetConnectionByName(SQLCA& sqlca, const char* name) {
  EngineLockGuard lock(sqlca);
  const uint8_t slot = FindConnectionSlot(sqlca, name != nullptr ? name : "");
  // An unknown name leaves the current connection as it was.
  if (slot == kNoConnectionSlot) {
    SetError(SqlCode::kNotConnected);
    return kNoConnectionSlot;
  }
  sqlca.SetConnectionSlot(slot);
  SelectSlot(slot);
  return slot;
}

bool RuntimeCommit(SQLCA& sqlca) {
  EngineLockGuard lock(sqlca);
  if (!RequireCurrentConnection()) return false;
  // The flush follows the commit_mode that CommitModeOf chose at connect time.
  return CurrentDatabase()->CommitTransaction(TransactionHooks::Flush::kByMode) && !ErrorPending();
}

bool RuntimeRollback(SQLCA& sqlca) {
  EngineLockGuard lock(sqlca);
  if (!RequireCurrentConnection()) return false;
  CurrentDatabase()->RollbackTransaction();
  return !ErrorPending();
}

// Makes no connection and asks for no user; success is a started database with no error pending.
bool RuntimeStartDatabase(SQLCA& sqlca, const char* parameters) {
  EngineLockGuard lock(sqlca);
  std::unique_ptr<DatabaseFileContext> context = OpenContext(parameters, nullptr);
  if (context == nullptr) return false;
  return FindOrStartDatabase(context).has_value() && !ErrorPending();
}

void RuntimeStopDatabase(SQLCA& sqlca, const char* parameters) {
  EngineLockGuard lock(sqlca);
  std::unique_ptr<DatabaseFileContext> context = OpenContext(parameters, nullptr);
  if (context == nullptr) return;
  const std::optional<uint8_t> index = FindStartedDatabase(*context);
  if (!index) {
    SetError(SqlCode::kConnectionNotFound);
    return;
  }
  StopDatabase(*index);
}

// Until StartDatabaseSlot succeeds there is no new database to stop, so these failures return
// kNoSlot directly; from ConnectToDatabase on, FailConnect does the stopping.
int32_t RuntimeCreateDatabase(SQLCA& sqlca, const char* parameters, const char* creation) {
  EngineLockGuard lock(sqlca);
  std::unique_ptr<DatabaseFileContext> context = OpenContext(parameters, creation);
  if (context == nullptr) return kNoSlot;
  if (context->db_path.empty()) {
    SetError(SqlCode::kNoDatabaseNamed);
    return kNoSlot;
  }
  if (FindStartedDatabase(*context)) {
    SetError(SqlCode::kDatabaseAlreadyRunning);
    return kNoSlot;
  }
  ConnectRequest request;
  request.user_id = context->uid;
  request.password = context->pwd;
  request.name = context->con;
  request.commit_flush = context->commit_flush;
  context->creating = true;
  if (!context->deploy_file.empty()) {
    if (deploy_unpacker == nullptr) {
      SetErrorStr(SqlCode::kFileCannotOpen, context->deploy_file.c_str());
      return kNoSlot;
    }
    // A missing key is passed as null, which keeps it apart from an empty one.
    const char* key = context->has_key ? context->key.c_str() : nullptr;
    if (!deploy_unpacker(context->deploy_file, context->db_path, key) || ErrorPending()) {
      return kNoSlot;
    }
    // The unpacker has written the database file, so the start must open it rather than create a
    // new one over it.
    context->creating = false;
  }
  const std::optional<uint8_t> index = StartDatabaseSlot(context);
  if (!index) return kNoSlot;
  return ConnectToDatabase(*index, request);
}

bool RuntimeDropDatabase(SQLCA& sqlca, const char* parameters) {
  EngineLockGuard lock(sqlca);
  std::unique_ptr<DatabaseFileContext> context = OpenContext(parameters, nullptr);
  if (context == nullptr) return false;
  // Files are deleted only when no started database matches the context.
  if (FindStartedDatabase(*context)) {
    SetErrorStr(SqlCode::kDropRunningDatabase, context->db_path.c_str());
    return false;
  }
  DeleteDatabaseFiles(*context);
  return !ErrorPending();
}

size_t DatabaseConnectionCount(SQLCA& sqlca) {
  EngineLockGuard lock(sqlca);
  const ConnectionEntry* record = SlotRecord(sqlca.ConnectionSlot());
  if (record == nullptr || record->owner != &sqlca) {
    SetError(SqlCode::kNotConnected);
    return 0;
  }
  return CountConnectionsOfDatabase(record->database_index);
}

bool RuntimeConnectUser(SQLCA& sqlca, const char* user_id, const char* password, const char* name) {
  return RuntimeConnect(sqlca, nullptr, user_id, password, name) != kNoSlot;
}

// The lock is held across the lookup and the disconnect, so the slot found is still the same
// connection; the guard inside RuntimeDisconnectSlot nests in this one.
void RuntimeDisconnectCurrent(SQLCA& sqlca, const char* name) {
  EngineLockGuard lock(sqlca);
  const uint8_t slot = ResolveConnectionSlot(sqlca, name != nullptr ? name : "");
  if (ErrorPending()) return;
  // The statements go with the connection, and only once the disconnect is allowed: one that
  // is refused (a running synchronization) leaves them all.
  RuntimeDisconnectSlot(sqlca, slot);
}

uint8_t RuntimeSetConnection(SQLCA& sqlca, const char* name) {
  return RuntimeSetConnectionByName(sqlca, name);
}

// A null text stays null through the conversion, so the rules for absent arguments hold as in the
// narrow form: null for both user id and password keeps those of the parameters.
bool RuntimeConnectUserWide(SQLCA& sqlca, const char16_t* user_id, const char16_t* password,
                            const char16_t* name) {
  return CallNarrowForm<NarrowTarget::kAnsi>(
      [&](const char* u, const char* w, const char* n) {
        return RuntimeConnectUser(sqlca, u, w, n);
      },
      user_id, password, name);
}

void RuntimeDisconnectCurrentWide(SQLCA& sqlca, const char16_t* name) {
  CallNarrowForm<NarrowTarget::kAnsi>([&](const char* n) { RuntimeDisconnectCurrent(sqlca, n); },
                                      name);
}

uint8_t RuntimeSetConnectionWide(SQLCA& sqlca, const char16_t* name) {
  return CallNarrowForm<NarrowTarget::kAnsi>(
      [&](const char* n) { return RuntimeSetConnection(sqlca, n); }, name);
}

int32_t RuntimeConnectWide(SQLCA& sqlca, const char16_t* parameters, const char16_t* user_id,
                           const char16_t* password, const char16_t* name) {
  return CallNarrowForm<NarrowTarget::kAnsi>(
      [&](const char* p, const char* u, const char* w, const char* n) {
        return RuntimeConnect(sqlca, p, u, w, n);
      },
      parameters, user_id, password, name);
}

bool RuntimeStartDatabaseWide(SQLCA& sqlca, const char16_t* parameters) {
  return CallNarrowForm<NarrowTarget::kAnsi>(
      [&](const char* p) { return RuntimeStartDatabase(sqlca, p); }, parameters);
}

void RuntimeStopDatabaseWide(SQLCA& sqlca, const char16_t* parameters) {
  CallNarrowForm<NarrowTarget::kAnsi>([&](const char* p) { RuntimeStopDatabase(sqlca, p); },
                                      parameters);
}

// A null creation text reaches the narrow form as null, not as an empty text.
int32_t RuntimeCreateDatabaseWide(SQLCA& sqlca, const char16_t* parameters,
                                  const char16_t* creation) {
  return CallNarrowForm<NarrowTarget::kAnsi>(
      [&](const char* p, const char* c) { return RuntimeCreateDatabase(sqlca, p, c); }, parameters,
      creation);
}

bool RuntimeDropDatabaseWide(SQLCA& sqlca, const char16_t* parameters) {
  return CallNarrowForm<NarrowTarget::kAnsi>(
      [&](const char* p) { return RuntimeDropDatabase(sqlca, p); }, parameters);
}

}  // namespace zm::runtime
