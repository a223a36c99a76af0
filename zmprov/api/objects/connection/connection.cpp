#include "zmprov/api/objects/connection/connection.h"

#include <bit>
#include <charconv>
#include <memory>

#include "zmprov/api/runtime/connection_table.h"
#include "zmprov/api/runtime/narrow_copy.h"
#include "zmprov/api/runtime/runtime_connections.h"
#include "zmprov/api/runtime/sqlca_registry.h"
#include "zmprov/api/runtime/started_databases.h"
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

// Runs body(database, connection number) under the engine lock with the connection current;
// fallback (-108 in the SQLCA) without one. The result counts only when no error is pending.
template <typename Result, typename Body>
Result WithCurrent(SQLCA& sqlca, Result fallback, Body body) {
  EngineLockGuard lock(sqlca);
  if (!runtime::RequireCurrentConnection()) return fallback;
  const Result result = body(*CurrentDatabase(), engine_context.connection_number);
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
  return CallNarrowForm<NarrowTarget::kDatabase>(
      [&](const char* list) {
        return WithCurrent<uint32_t>(sqlca_, 0, [&](DatabaseObject& database, uint8_t) {
          return zm::CountUploadRows(database, list != nullptr ? list : "", threshold);
        });
      },
      publications);
}

bool ZMConnectionImpl::GetLastDownloadTime(const char* publications, DateTimeParts& time) {
  return WithCurrent(sqlca_, false, [&](DatabaseObject& database, uint8_t) {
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
  });
}

bool ZMConnectionImpl::GetLastDownloadTime(const char16_t* publications, DateTimeParts& time) {
  return CallNarrowForm<NarrowTarget::kDatabase>(
      [&](const char* list) { return GetLastDownloadTime(list, time); }, publications);
}

bool ZMConnectionImpl::ResetLastDownloadTime(const char* publications) {
  return WithCurrent(sqlca_, false, [&](DatabaseObject& database, uint8_t) {
    const uint64_t mask = database.ParsePublicationList(publications, true);
    if (ErrorPending()) return false;
    return database.SetLastDownloadTimeAndCommit(mask,
                                                 StoredTimestamp{kNeverDownloadedMinutes, 0, 0, 0});
  });
}

bool ZMConnectionImpl::ResetLastDownloadTime(const char16_t* publications) {
  return CallNarrowForm<NarrowTarget::kDatabase>(
      [this](const char* list) { return ResetLastDownloadTime(list); }, publications);
}

const char* ZMConnectionImpl::GetDatabaseProperty(const char* name) {
  std::string text(kPropertyUnits * kMaxNarrowBytesPerChar, '\0');
  const bool found = WithCurrent(sqlca_, false, [&](DatabaseObject& database, uint8_t) {
    const int id = database.FindDatabasePropertyByName(name, View(name).size());
    return id != 0 && database.GetPropertyText(id, text.data(), text.size());
  });
  text.resize(std::char_traits<char>::length(text.c_str()));
  return AnswerNarrow(found, text);
}

const char16_t* ZMConnectionImpl::GetDatabaseProperty(const char16_t* name) {
  const char* narrow = CallNarrowForm<NarrowTarget::kDatabase>(
      [this](const char* n) { return GetDatabaseProperty(n); }, name);
  return AnswerWide(narrow != nullptr, View(narrow));
}

uint32_t ZMConnectionImpl::GetDatabasePropertyInt(const char16_t* name) {
  const char* text = CallNarrowForm<NarrowTarget::kDatabase>(
      [this](const char* n) { return GetDatabaseProperty(n); }, name);
  uint32_t value = 0;
  if (text == nullptr) return value;
  const std::string_view digits(text);
  std::from_chars(digits.data(), digits.data() + digits.size(), value);
  return value;
}

bool ZMConnectionImpl::CreateNotificationQueue(const char* queue, const char*) {
  return WithCurrent(sqlca_, false, [&](DatabaseObject& database, uint8_t number) {
    return Center(database).CreateQueue(number, View(queue));
  });
}

bool ZMConnectionImpl::CreateNotificationQueue(const char16_t* queue, const char16_t* parameters) {
  return CallNarrowForm<NarrowTarget::kDatabase>(
      [this](const char* q, const char* p) { return CreateNotificationQueue(q, p); }, queue,
      parameters);
}

bool ZMConnectionImpl::DestroyNotificationQueue(const char* queue) {
  return WithCurrent(sqlca_, false, [&](DatabaseObject& database, uint8_t number) {
    return Center(database).DestroyQueue(number, View(queue));
  });
}

bool ZMConnectionImpl::DestroyNotificationQueue(const char16_t* queue) {
  return CallNarrowForm<NarrowTarget::kDatabase>(
      [this](const char* q) { return DestroyNotificationQueue(q); }, queue);
}

bool ZMConnectionImpl::DeclareEvent(const char* event) {
  return WithCurrent(sqlca_, false, [&](DatabaseObject& database, uint8_t) {
    return Center(database).DeclareEvent(View(event));
  });
}

bool ZMConnectionImpl::DeclareEvent(const char16_t* event) {
  return CallNarrowForm<NarrowTarget::kDatabase>([this](const char* e) { return DeclareEvent(e); },
                                                 event);
}

bool ZMConnectionImpl::RegisterForEvent(const char* event, const char* object, const char* queue,
                                        bool register_queue) {
  return WithCurrent(sqlca_, false, [&](DatabaseObject& database, uint8_t number) {
    return Center(database).RegisterForEvent(number, View(event), View(object), View(queue),
                                             register_queue);
  });
}

bool ZMConnectionImpl::RegisterForEvent(const char16_t* event, const char16_t* object,
                                        const char16_t* queue, bool register_queue) {
  return CallNarrowForm<NarrowTarget::kDatabase>(
      [&](const char* e, const char* o, const char* q) {
        return RegisterForEvent(e, o, q, register_queue);
      },
      event, object, queue);
}

uint32_t ZMConnectionImpl::SendNotification(const char* queue, const char* event,
                                            const char* parameters) {
  const Note note = MakeNote(event, parameters);
  return WithCurrent<uint32_t>(sqlca_, 0, [&](DatabaseObject& database, uint8_t) {
    return Center(database).SendNotification(View(queue), note);
  });
}

uint32_t ZMConnectionImpl::SendNotification(const char16_t* queue, const char16_t* event,
                                            const char16_t* parameters) {
  return CallNarrowForm<NarrowTarget::kDatabase>(
      [this](const char* q, const char* e, const char* p) { return SendNotification(q, e, p); },
      queue, event, parameters);
}

uint32_t ZMConnectionImpl::TriggerEvent(const char* event, const char* parameters) {
  const Note note = MakeNote(event, parameters);
  return WithCurrent<uint32_t>(sqlca_, 0, [&](DatabaseObject& database, uint8_t) {
    return Center(database).RaiseEvent(View(event), note);
  });
}

uint32_t ZMConnectionImpl::TriggerEvent(const char16_t* event, const char16_t* parameters) {
  return CallNarrowForm<NarrowTarget::kDatabase>(
      [this](const char* e, const char* p) { return TriggerEvent(e, p); }, event, parameters);
}

const char* ZMConnectionImpl::GetNotification(const char* queue, uint32_t wait_ms) {
  std::string name;
  const bool ok = WithCurrent(sqlca_, false, [&](DatabaseObject& database, uint8_t number) {
    return Center(database).GetNotification(number, View(queue), wait_ms, name);
  });
  return AnswerNarrow(ok, name);
}

const char16_t* ZMConnectionImpl::GetNotification(const char16_t* queue, uint32_t wait_ms) {
  const char* name = CallNarrowForm<NarrowTarget::kDatabase>(
      [&](const char* q) { return GetNotification(q, wait_ms); }, queue);
  return AnswerWide(name != nullptr, View(name));
}

const char* ZMConnectionImpl::GetNotificationParameter(const char* queue, const char* parameter) {
  std::string value;
  const bool ok = WithCurrent(sqlca_, false, [&](DatabaseObject& database, uint8_t number) {
    return Center(database).GetNotificationParameter(number, View(queue), View(parameter), value);
  });
  return AnswerNarrow(ok, value);
}

const char16_t* ZMConnectionImpl::GetNotificationParameter(const char16_t* queue,
                                                           const char16_t* parameter) {
  const char* value = CallNarrowForm<NarrowTarget::kDatabase>(
      [this](const char* q, const char* p) { return GetNotificationParameter(q, p); }, queue,
      parameter);
  return AnswerWide(value != nullptr, View(value));
}

uint32_t ZMConnectionImpl::CancelGetNotification(const char* queue) {
  return WithCurrent<uint32_t>(sqlca_, 0, [&](DatabaseObject& database, uint8_t) {
    return Center(database).CancelGetNotification(View(queue));
  });
}

uint32_t ZMConnectionImpl::CancelGetNotification(const char16_t* queue) {
  return CallNarrowForm<NarrowTarget::kDatabase>(
      [this](const char* q) { return CancelGetNotification(q); }, queue);
}

void* ZMConnectionImpl::SetUserPointer(void* pointer) {
  void* previous = user_pointer_;
  user_pointer_ = pointer;
  return previous;
}

const char16_t* ZMConnectionImpl::AnswerWide(bool ok, std::string_view text) {
  if (!ok) return nullptr;
  wide_text_ = runtime::WideFrom<NarrowTarget::kDatabase>(text);
  return wide_text_.c_str();
}

const char* ZMConnectionImpl::AnswerNarrow(bool ok, std::string_view text) {
  if (!ok) return nullptr;
  narrow_text_.assign(text);
  return narrow_text_.c_str();
}

}  // namespace zm::api
