#include "zmprov/api/objects/connection/connection.h"

#include <bit>
#include <charconv>
#include <memory>
#include <type_traits>

#include "zmprov/api/runtime/connection_table.h"
#include "zmprov/api/runtime/engine_manager.h"
#include "zmprov/api/runtime/narrow_copy.h"
#include "zmprov/api/runtime/runtime_connections.h"
#include "zmprov/api/runtime/sqlca_registry.h"
#include "zmprov/api/runtime/started_databases.h"
#include "zmprov/api/runtime/users/users.h"
#include "zmprov/engine/catalog/publication.h"
#include "zmprov/engine/context/engine_context.h"
#include "zmprov/engine/database/database_object.h"
#include "zmprov/engine/datetime/timestamp.h"
#include "zmprov/engine/error/error_state.h"
#include "zmprov/engine/lock/engine_lock.h"
#include "zmprov/engine/notify/database_notifications.h"
#include "zmprov/engine/txn/transaction.h"

namespace zm::api {
namespace {

using runtime::CallNarrowForm;
using runtime::NarrowTarget;

// Both text buffers start with room for this many characters.
constexpr size_t kTextReserve = 129;
// A database property is up to 256 characters; the room holds one more for the terminator, in
// bytes of the widest narrow form.
constexpr size_t kPropertyUnits = 257;
constexpr size_t kMaxNarrowBytesPerChar = 4;
constexpr uint32_t kNoUsage = 0;

std::string_view View(const char* text) {
  return text != nullptr ? std::string_view(text) : std::string_view();
}

// Runs body(database, connection number, texts...) under the engine lock with the connection
// current; fallback (-108 in the SQLCA) without one. UTF-16 texts reach body in the database
// character set, converted under the lock, since the conversion reads the current database's
// settings. The result counts only when no error is pending.
template <typename Result, typename Body, typename... Texts>
Result WithCurrent(SQLCA& sqlca, Result fallback, Body body, const Texts*... texts) {
  EngineLockGuard lock(sqlca);
  if (!runtime::RequireCurrentConnection()) return fallback;
  DatabaseObject& database = *CurrentDatabase();
  const uint8_t number = engine_context.connection_number;
  const auto run = [&](const auto*... narrow) -> Result {
    return body(database, number, narrow...);
  };
  Result result;
  if constexpr (sizeof...(Texts) > 0 && (std::is_same_v<Texts, char16_t> && ...)) {
    result = CallNarrowForm<NarrowTarget::kDatabase>(run, texts...);
  } else {
    result = run(texts...);
  }
  return ErrorPending() ? fallback : result;
}

// True when the connection of sqlca runs a synchronization now. Looks without leaving a trace:
// the status of sqlca is as it was.
bool Synchronizing(SQLCA& sqlca) {
  const ErrorRecord kept = StatusOf(sqlca);
  bool synchronizing = false;
  {
    EngineLockGuard lock(sqlca);
    const runtime::ConnectionEntry* entry = runtime::SlotRecord(sqlca.ConnectionSlot());
    if (entry != nullptr && entry->owner == &sqlca) {
      const DatabaseObject* database = runtime::StartedDatabaseAt(entry->database_index);
      synchronizing =
          database != nullptr && database->synchronizing_connection == entry->connection_number;
    }
  }
  CopyErrorRecordToSqlca(sqlca, kept);
  return synchronizing;
}

NotificationCenter& Center(DatabaseObject& database) { return NotificationsOf(database); }

Note MakeNote(const char* event, const char* parameters) {
  Note note;
  note.name.assign(View(event));
  if (parameters != nullptr && parameters[0] != '\0') {
    note.kind = NoteParameterKind::kList;
    note.text.assign(parameters);
  }
  return note;
}

}  // namespace

template <typename Connect>
ZMConnectionImpl* ZMConnectionImpl::Make(ErrorRecord* record, Connect connect) {
  // Before the library's engine is up (or after it closed) the connection would become the
  // engine's first user itself; it is refused instead, as the manager refuses its work.
  ErrorRecord not_initialised;
  if (!runtime::ManagerCheckInit(not_initialised)) {
    if (record != nullptr) *record = not_initialised;
    return nullptr;
  }
  std::unique_ptr<ZMConnectionImpl> connection(new ZMConnectionImpl);
  SQLCA& sqlca = connection->sqlca_;
  if (!runtime::AttachSqlca(sqlca)) {
    if (record != nullptr) CopySqlcaToErrorRecord(*record, sqlca);
    return nullptr;
  }
  connection->narrow_text_.reserve(kTextReserve);
  connection->wide_text_.reserve(kTextReserve);
  connect(sqlca);
  if (record != nullptr) CopySqlcaToErrorRecord(*record, sqlca);
  if (sqlca.sqlcode < 0) {
    runtime::DetachSqlca(sqlca);
    return nullptr;
  }
  return connection.release();
}

ZMConnectionImpl* ZMConnectionImpl::Open(const char* parameters, ErrorRecord* record) {
  return Make(record, [parameters](SQLCA& sqlca) {
    runtime::RuntimeConnect(sqlca, parameters, nullptr, nullptr, nullptr);
  });
}

ZMConnectionImpl* ZMConnectionImpl::CreateDatabase(const char* parameters, const char* creation,
                                                   ErrorRecord* record) {
  return Make(record, [parameters, creation](SQLCA& sqlca) {
    runtime::RuntimeCreateDatabase(sqlca, parameters, creation);
  });
}

bool ZMConnectionImpl::Close(ErrorRecord* record) {
  // Tested before anything is closed, so that a refusal leaves the connection whole.
  if (Synchronizing(sqlca_)) {
    if (record != nullptr) {
      *record = ErrorRecord{};
      record->sqlcode = static_cast<int32_t>(SqlCode::kDisconnectWhileSynchronizing);
    }
    return false;
  }
  CloseChildren();
  runtime::RuntimeDisconnectSlot(sqlca_, sqlca_.ConnectionSlot());
  if (record != nullptr) CopySqlcaToErrorRecord(*record, sqlca_);
  if (sqlca_.Code() == SqlCode::kDisconnectWhileSynchronizing) return false;
  runtime::DetachSqlca(sqlca_);
  if (record != nullptr && record->sqlcode >= 0 && sqlca_.sqlcode < 0) {
    CopySqlcaToErrorRecord(*record, sqlca_);
  }
  delete this;
  return true;
}

const ErrorRecord& ZMConnectionImpl::GetLastError() {
  CopySqlcaToErrorRecord(last_error_, sqlca_);
  return last_error_;
}

bool ZMConnectionImpl::Commit() { return runtime::RuntimeCommit(sqlca_); }
bool ZMConnectionImpl::Rollback() { return runtime::RuntimeRollback(sqlca_); }

bool ZMConnectionImpl::Checkpoint() {
  return WithCurrent(sqlca_, false, [](DatabaseObject& database, uint8_t) {
    return database.CheckpointConnection();
  });
}

uint64_t ZMConnectionImpl::GetLastIdentity() {
  return WithCurrent<uint64_t>(
      sqlca_, 0, [](DatabaseObject& database, uint8_t) { return database.ConnGetLastIdentity(); });
}

uint16_t ZMConnectionImpl::GlobalAutoIncrementUsage() {
  return static_cast<uint16_t>(WithCurrent<uint32_t>(
      sqlca_, kNoUsage,
      [](DatabaseObject& database, uint8_t) { return database.GlobalAutoIncrementUsage(); }));
}

bool ZMConnectionImpl::StartSynchronizationDelete() {
  return WithCurrent(sqlca_, false, [](DatabaseObject& database, uint8_t number) {
    database.connections[number].commit_mode &= static_cast<uint8_t>(~kCommitStopSyncDelete);
    return true;
  });
}

bool ZMConnectionImpl::StopSynchronizationDelete() {
  return WithCurrent(sqlca_, false, [](DatabaseObject& database, uint8_t number) {
    uint8_t& mode = database.connections[number].commit_mode;
    const bool was_clear = (mode & kCommitStopSyncDelete) == 0;
    mode |= kCommitStopSyncDelete;
    return was_clear;
  });
}

bool ZMConnectionImpl::ChangeEncryptionKey(const char* key) {
  return WithCurrent(sqlca_, false, [key](DatabaseObject& database, uint8_t) {
    return database.Storage().ChangeEncryptionKey(key);
  });
}

bool ZMConnectionImpl::ChangeEncryptionKey(const char16_t* key) {
  // The key goes to the ANSI code page, as DBKEY of a connect does, so that it can be given
  // again.
  return CallNarrowForm<NarrowTarget::kAnsi>(
      [this](const char* narrow) { return ChangeEncryptionKey(narrow); }, key);
}

uint32_t ZMConnectionImpl::CountUploadRows(const char16_t* publications, uint32_t threshold) {
  return WithCurrent<uint32_t>(
      sqlca_, 0,
      [threshold](DatabaseObject& database, uint8_t, const char* list) {
        return zm::CountUploadRows(database, list != nullptr ? list : "", threshold);
      },
      publications);
}

uint32_t ZMConnectionImpl::CountUploadRows(const char* publications, uint32_t threshold) {
  return WithCurrent<uint32_t>(
      sqlca_, 0, [threshold, publications](DatabaseObject& database, uint8_t) {
        return zm::CountUploadRows(database, publications != nullptr ? publications : "",
                                   threshold);
      });
}

bool ZMConnectionImpl::GrantConnectTo(const char16_t* user_id, const char16_t* password) {
  return runtime::GrantConnectToWide(sqlca_, user_id, password);
}

bool ZMConnectionImpl::GrantConnectTo(const char* user_id, const char* password) {
  return runtime::GrantConnectToNarrow(sqlca_, user_id, password);
}

bool ZMConnectionImpl::RevokeConnectFrom(const char16_t* user_id) {
  return runtime::RevokeConnectFromWide(sqlca_, user_id);
}

bool ZMConnectionImpl::RevokeConnectFrom(const char* user_id) {
  return runtime::RevokeConnectFromNarrow(sqlca_, user_id);
}

bool ZMConnectionImpl::ValidateDatabase(uint16_t options, runtime::ValidationCallback callback,
                                        void* context, const char* table) {
  if (table == nullptr) {
    return runtime::ValidateDatabase(sqlca_, nullptr, 0, options, callback, context);
  }
  return runtime::ValidateDatabaseWithTable(sqlca_, nullptr, table, options, callback, context);
}

bool ZMConnectionImpl::ValidateDatabase(uint16_t options, runtime::ValidationCallback callback,
                                        void* context, const char16_t* table) {
  if (table == nullptr) {
    return runtime::ValidateDatabaseWide(sqlca_, nullptr, 0, options, callback, context);
  }
  return runtime::ValidateDatabaseWithTableWide(sqlca_, nullptr, table, options, callback, context);
}

namespace {

bool LastDownloadTime(DatabaseObject& database, const char* publications, DateTimeParts& time) {
  const uint64_t mask = database.ParsePublicationList(publications, true);
  if (ErrorPending()) return false;
  if (std::popcount(mask) > 1) {
    SetError(SqlCode::kTooManyPublications);
    return false;
  }
  const auto position = static_cast<size_t>(mask == 0 ? 0 : std::countr_zero(mask));
  if (position >= database.publications.size()) {
    SetError(SqlCode::kPublicationNotFound);
    return false;
  }
  TimestampDecode(database.publications[position].last_download, time);
  return true;
}

bool ResetDownloadTime(DatabaseObject& database, uint8_t, const char* publications) {
  const uint64_t mask = database.ParsePublicationList(publications, true);
  if (ErrorPending()) return false;
  return database.SetLastDownloadTimeAndCommit(mask,
                                               StoredTimestamp{kNeverDownloadedMinutes, 0, 0, 0});
}

}  // namespace

bool ZMConnectionImpl::GetLastDownloadTime(const char* publications, DateTimeParts& time) {
  return WithCurrent(
      sqlca_, false,
      [&time](DatabaseObject& database, uint8_t, const char* list) {
        return LastDownloadTime(database, list, time);
      },
      publications);
}

bool ZMConnectionImpl::GetLastDownloadTime(const char16_t* publications, DateTimeParts& time) {
  return WithCurrent(
      sqlca_, false,
      [&time](DatabaseObject& database, uint8_t, const char* list) {
        return LastDownloadTime(database, list, time);
      },
      publications);
}

bool ZMConnectionImpl::ResetLastDownloadTime(const char* publications) {
  return WithCurrent(sqlca_, false, ResetDownloadTime, publications);
}

bool ZMConnectionImpl::ResetLastDownloadTime(const char16_t* publications) {
  return WithCurrent(sqlca_, false, ResetDownloadTime, publications);
}

template <typename Char>
const Char* ZMConnectionImpl::DatabaseProperty(const Char* name) {
  return WithCurrent<const Char*>(
      sqlca_, nullptr,
      [this](DatabaseObject& database, uint8_t, const char* narrow) {
        std::string text(kPropertyUnits * kMaxNarrowBytesPerChar, '\0');
        const int id = database.FindDatabasePropertyByName(narrow, View(narrow).size());
        const bool found = id != 0 && database.GetPropertyText(id, text.data(), text.size());
        return Answer<Char>(found, text.c_str());
      },
      name);
}

const char* ZMConnectionImpl::GetDatabaseProperty(const char* name) {
  return DatabaseProperty(name);
}

const char16_t* ZMConnectionImpl::GetDatabaseProperty(const char16_t* name) {
  return DatabaseProperty(name);
}

uint32_t ZMConnectionImpl::GetDatabasePropertyInt(const char16_t* name) {
  const char16_t* text = DatabaseProperty(name);
  uint32_t value = 0;
  if (text == nullptr) return value;
  const std::string digits = runtime::AnsiCopy(text).CStr();
  std::from_chars(digits.data(), digits.data() + digits.size(), value);
  return value;
}

uint32_t ZMConnectionImpl::GetDatabasePropertyInt(const char* name) {
  const char* text = DatabaseProperty(name);
  uint32_t value = 0;
  if (text == nullptr) return value;
  const std::string_view digits(text);
  std::from_chars(digits.data(), digits.data() + digits.size(), value);
  return value;
}

namespace {

bool CreateQueue(DatabaseObject& database, uint8_t number, const char* queue, const char*) {
  return Center(database).CreateQueue(number, View(queue));
}
bool DestroyQueue(DatabaseObject& database, uint8_t number, const char* queue) {
  return Center(database).DestroyQueue(number, View(queue));
}
bool Declare(DatabaseObject& database, uint8_t, const char* event) {
  return Center(database).DeclareEvent(View(event));
}
uint32_t Send(DatabaseObject& database, uint8_t, const char* queue, const char* event,
              const char* parameters) {
  return Center(database).SendNotification(View(queue), MakeNote(event, parameters));
}
uint32_t Trigger(DatabaseObject& database, uint8_t, const char* event, const char* parameters) {
  return Center(database).RaiseEvent(View(event), MakeNote(event, parameters));
}
uint32_t Cancel(DatabaseObject& database, uint8_t, const char* queue) {
  return Center(database).CancelGetNotification(View(queue));
}

}  // namespace

bool ZMConnectionImpl::CreateNotificationQueue(const char* queue, const char* parameters) {
  return WithCurrent(sqlca_, false, CreateQueue, queue, parameters);
}

bool ZMConnectionImpl::CreateNotificationQueue(const char16_t* queue, const char16_t* parameters) {
  return WithCurrent(sqlca_, false, CreateQueue, queue, parameters);
}

bool ZMConnectionImpl::DestroyNotificationQueue(const char* queue) {
  return WithCurrent(sqlca_, false, DestroyQueue, queue);
}

bool ZMConnectionImpl::DestroyNotificationQueue(const char16_t* queue) {
  return WithCurrent(sqlca_, false, DestroyQueue, queue);
}

bool ZMConnectionImpl::DeclareEvent(const char* event) {
  return WithCurrent(sqlca_, false, Declare, event);
}

bool ZMConnectionImpl::DeclareEvent(const char16_t* event) {
  return WithCurrent(sqlca_, false, Declare, event);
}

bool ZMConnectionImpl::RegisterForEvent(const char* event, const char* object, const char* queue,
                                        bool register_queue) {
  return WithCurrent(
      sqlca_, false,
      [register_queue](DatabaseObject& database, uint8_t number, const char* e, const char* o,
                       const char* q) {
        return Center(database).RegisterForEvent(number, View(e), View(o), View(q), register_queue);
      },
      event, object, queue);
}

bool ZMConnectionImpl::RegisterForEvent(const char16_t* event, const char16_t* object,
                                        const char16_t* queue, bool register_queue) {
  return WithCurrent(
      sqlca_, false,
      [register_queue](DatabaseObject& database, uint8_t number, const char* e, const char* o,
                       const char* q) {
        return Center(database).RegisterForEvent(number, View(e), View(o), View(q), register_queue);
      },
      event, object, queue);
}

uint32_t ZMConnectionImpl::SendNotification(const char* queue, const char* event,
                                            const char* parameters) {
  return WithCurrent<uint32_t>(sqlca_, 0, Send, queue, event, parameters);
}

uint32_t ZMConnectionImpl::SendNotification(const char16_t* queue, const char16_t* event,
                                            const char16_t* parameters) {
  return WithCurrent<uint32_t>(sqlca_, 0, Send, queue, event, parameters);
}

uint32_t ZMConnectionImpl::TriggerEvent(const char* event, const char* parameters) {
  return WithCurrent<uint32_t>(sqlca_, 0, Trigger, event, parameters);
}

uint32_t ZMConnectionImpl::TriggerEvent(const char16_t* event, const char16_t* parameters) {
  return WithCurrent<uint32_t>(sqlca_, 0, Trigger, event, parameters);
}

template <typename Char>
const Char* ZMConnectionImpl::Notification(const Char* queue, uint32_t wait_ms) {
  return WithCurrent<const Char*>(
      sqlca_, nullptr,
      [this, wait_ms](DatabaseObject& database, uint8_t number, const char* q) {
        std::string name;
        const bool ok = Center(database).GetNotification(number, View(q), wait_ms, name);
        return Answer<Char>(ok, name);
      },
      queue);
}

const char* ZMConnectionImpl::GetNotification(const char* queue, uint32_t wait_ms) {
  return Notification(queue, wait_ms);
}

const char16_t* ZMConnectionImpl::GetNotification(const char16_t* queue, uint32_t wait_ms) {
  return Notification(queue, wait_ms);
}

template <typename Char>
const Char* ZMConnectionImpl::NotificationParameter(const Char* queue, const Char* parameter) {
  return WithCurrent<const Char*>(
      sqlca_, nullptr,
      [this](DatabaseObject& database, uint8_t number, const char* q, const char* p) {
        std::string value;
        const bool ok = Center(database).GetNotificationParameter(number, View(q), View(p), value);
        return Answer<Char>(ok, value);
      },
      queue, parameter);
}

const char* ZMConnectionImpl::GetNotificationParameter(const char* queue, const char* parameter) {
  return NotificationParameter(queue, parameter);
}

const char16_t* ZMConnectionImpl::GetNotificationParameter(const char16_t* queue,
                                                           const char16_t* parameter) {
  return NotificationParameter(queue, parameter);
}

uint32_t ZMConnectionImpl::CancelGetNotification(const char* queue) {
  return WithCurrent<uint32_t>(sqlca_, 0, Cancel, queue);
}

uint32_t ZMConnectionImpl::CancelGetNotification(const char16_t* queue) {
  return WithCurrent<uint32_t>(sqlca_, 0, Cancel, queue);
}

void* ZMConnectionImpl::SetUserPointer(void* pointer) {
  void* previous = user_pointer_;
  user_pointer_ = pointer;
  return previous;
}

template <typename Char>
const Char* ZMConnectionImpl::Answer(bool ok, std::string_view text) {
  if (!ok) return nullptr;
  if constexpr (std::is_same_v<Char, char16_t>) {
    wide_text_ = runtime::WideFrom<NarrowTarget::kDatabase>(text);
    return wide_text_.c_str();
  } else {
    narrow_text_.assign(text);
    return narrow_text_.c_str();
  }
}

}  // namespace zm::api
