#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "zmprov/engine/context/engine_context.h"
#include "zmprov/engine/database/database_object.h"
#include "zmprov/engine/error/error_state.h"
#include "zmprov/engine/error/sqlca.h"

namespace zm::runtime {

// Connecting to and disconnecting from databases, and the operations that start, stop, create
// and drop them. Each Runtime operation enters the engine lock with the caller's SQLCA and
// reports only through it. Parameters are option texts (docs/connection-strings.md) in the ANSI
// code page.

// The result of a connect that gave no slot.
inline constexpr int32_t kNoSlot = -2;

// Checks a connect's user id and password against the database's users, raising the reason
// (-103) when they may not connect. The users' layer installs it; without one no connect is
// allowed.
using ConnectAuthenticator = bool (*)(DatabaseObject& database, std::string_view user_id,
                                      std::string_view password);
void SetConnectAuthenticator(ConnectAuthenticator authenticator);

// Writes the database file from a deploy file with the key (null without DBKEY), for a create
// that names one; raises its failure. The deploy layer installs it when the library loads;
// without one such a create fails with -602.
using DeployUnpacker = bool (*)(const std::string& deploy_file, const std::string& database_file,
                                const char* key);
void SetDeployUnpacker(DeployUnpacker unpacker);

// Makes the current slot's connection and database current at the outermost lock entry. Called
// when the runtime starts.
void InstallConnectionSelector();

// -108 without a current connection; otherwise raises again a failure recorded on the
// database. True when no error is pending. Inline: every runtime operation asks it first.
bool RaiseNotConnected();
inline bool RequireCurrentConnection() {
  DatabaseObject* database = engine_context.database;
  if (database == nullptr || engine_context.connection_number == kNoConnectionNumber) {
    return RaiseNotConnected();
  }
  const DatabaseFailureState* failure = engine_context.database_failure;
  if (failure != nullptr && failure->recorded) ReraiseDatabaseFailure();
  database->connections[engine_context.connection_number].change_log.flags = 0;
  return !ErrorPending();
}

// Claims the current database's internal connection (14) for the current SQLCA, set up as a
// connect does with a flush at every commit, and makes it current; -1110 when it is claimed
// already. Answers the connection number to go back to.
std::optional<uint8_t> EnterInternalConnection();
// Frees the internal connection's change log and claim, and makes previous current again.
void LeaveInternalConnection(uint8_t previous);

// Destroys the result cursors of the current connection.
void CloseConnectionCursors();

// Disconnects a slot under the lock: rolls its transaction back and frees what the connection
// held. Refused with -1272 (the connection stays) while the connection synchronizes.
void DisconnectSlot(uint8_t slot);
// Disconnects every slot sqlca owns and stops the databases left unused, keeping the worst
// status in sqlca.
void DisconnectOwnedSlots(SQLCA& sqlca);

// The slot of the new connection, or kNoSlot. user_id, password and name override the
// parameters' UID, PWD and CON when given (not null).
int32_t RuntimeConnect(SQLCA& sqlca, const char* parameters, const char* user_id,
                       const char* password, const char* name);
void RuntimeDisconnectSlot(SQLCA& sqlca, uint8_t slot);
// The slot of sqlca's connection of that name (null or empty: the current one); -108 and
// kNoConnectionSlot when there is none.
uint8_t RuntimeFindConnection(SQLCA& sqlca, const char* name);
// Makes sqlca's connection of that name (null or empty: the unnamed one) current; its slot.
uint8_t RuntimeSetConnectionByName(SQLCA& sqlca, const char* name);
bool RuntimeCommit(SQLCA& sqlca);
bool RuntimeRollback(SQLCA& sqlca);
bool RuntimeStartDatabase(SQLCA& sqlca, const char* parameters);
void RuntimeStopDatabase(SQLCA& sqlca, const char* parameters);
// Creates and starts a database and connects to it: the new slot, or kNoSlot. The creation
// parameters come from creation when given, else from parameters. -96 when it runs already.
int32_t RuntimeCreateDatabase(SQLCA& sqlca, const char* parameters, const char* creation);
// Deletes a database's files; -651 (with the file) while it runs.
bool RuntimeDropDatabase(SQLCA& sqlca, const char* parameters);
// RuntimeConnect without parameters: the sole started database. True when a slot was obtained.
bool RuntimeConnectUser(SQLCA& sqlca, const char* user_id, const char* password, const char* name);
// Disconnects sqlca's connection of that name (null: the current one), with its statements;
// -108 when there is none, -1272 (nothing closed) while it synchronizes.
void RuntimeDisconnectCurrent(SQLCA& sqlca, const char* name);
// RuntimeSetConnectionByName.
uint8_t RuntimeSetConnection(SQLCA& sqlca, const char* name);
// Connection-table entries in use on the database of sqlca's connection; -108 and 0 without one.
size_t DatabaseConnectionCount(SQLCA& sqlca);

// The UTF-16 twins: every text goes to the ANSI code page first, the copies wiped afterwards.
int32_t RuntimeConnectWide(SQLCA& sqlca, const char16_t* parameters, const char16_t* user_id,
                           const char16_t* password, const char16_t* name);
bool RuntimeStartDatabaseWide(SQLCA& sqlca, const char16_t* parameters);
void RuntimeStopDatabaseWide(SQLCA& sqlca, const char16_t* parameters);
int32_t RuntimeCreateDatabaseWide(SQLCA& sqlca, const char16_t* parameters,
                                  const char16_t* creation);
bool RuntimeDropDatabaseWide(SQLCA& sqlca, const char16_t* parameters);
bool RuntimeConnectUserWide(SQLCA& sqlca, const char16_t* user_id, const char16_t* password,
                            const char16_t* name);
void RuntimeDisconnectCurrentWide(SQLCA& sqlca, const char16_t* name);
uint8_t RuntimeSetConnectionWide(SQLCA& sqlca, const char16_t* name);

}  // namespace zm::runtime
