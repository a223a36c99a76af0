#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "zmprov/api/objects/connection/child_list.h"
#include "zmprov/api/runtime/sqlca_registry.h"
#include "zmprov/api/runtime/validate/validation.h"
#include "zmprov/engine/datetime/calendar.h"
#include "zmprov/engine/error/sqlca.h"
#include "zmprov/sync/exchange/sync_info.h"
#include "zmprov/sync/exchange/sync_info_wide.h"
#include "zmprov/sync/exchange/sync_state.h"

namespace zm::api {

// What ExecuteWithTypedResult stores: integers with their own width, floating point, binary as
// {u16 length; bytes}, a DateTimeParts record, and text of the call's width, narrow or UTF-16.
enum class TypedResult : uint8_t {
  kInt32 = 1,
  kUInt32 = 2,
  kInt16 = 3,
  kUInt16 = 4,
  kInt64 = 5,
  kUInt64 = 6,
  kTinyInt = 7,
  kBit = 8,
  kDouble = 9,
  kFloat = 10,
  kBinary = 11,
  kTimestamp = 12,
  kString = 13,
  kNarrowString = 14,
  kWideString = 15,
};

}  // namespace zm::api

// The base of every connection handle the library hands out (opaque in the public header).
struct ZMConnection {
  virtual ~ZMConnection() = default;
};

namespace zm::api {

// The object behind a connection handle: one connection of the runtime layer, its own SQLCA,
// the objects made through it (children, closed before it), the last-error record the exports
// report from, and the text buffers that text-returning operations answer in (valid until the
// next such operation). Every operation leaves its outcome in the SQLCA. Operations that reach
// the engine take the engine lock; the object itself has no lock, so one thread at a time uses
// it. Narrow forms take text in the database character set; a key is in the ANSI code page, as
// a connect reads it.
class ZMConnectionImpl final : public ZMConnection, public ZMCPPParentObject {
 public:
  // Opens a connection from an option text in the ANSI code page. Null on failure, with the
  // status in record; on success record (when given) holds the open's status (a warning).
  static ZMConnectionImpl* Open(const char* parameters, ErrorRecord* record);
  // Creates a database, starts it and connects to it, reporting as Open does. The creation
  // parameters come from creation when given, else from parameters.
  static ZMConnectionImpl* CreateDatabase(const char* parameters, const char* creation,
                                          ErrorRecord* record);
  ~ZMConnectionImpl() override = default;
  ZMConnectionImpl(const ZMConnectionImpl&) = delete;
  ZMConnectionImpl& operator=(const ZMConnectionImpl&) = delete;

  // Closes the children, disconnects and frees the object; the final status goes into record.
  // A connection that synchronizes is refused with -1272 in record alone: the connection, its
  // children and its status stay as they were, and false is returned.
  bool Close(ErrorRecord* record);

  SQLCA& GetSQLCA() { return sqlca_; }
  // The status of the most recent operation, refreshed from the SQLCA.
  const ErrorRecord& GetLastError();
  ZMConnectionImpl& GetConnection() { return *this; }

  // One-shot statements (connection_execute.cpp). ExecuteStatement runs a statement without
  // host variables; false also for the warning 111.
  bool ExecuteStatement(const char16_t* sql);
  bool ExecuteStatement(const char* sql);
  // Prepares sql, binds the null-terminated arguments (or none) as strings to its parameters
  // in order, and reads the first column of the first row into buffer as type asks (size bytes
  // of room). True when a non-null value was stored; no row is false without an error, and an
  // unknown type or a buffer too small for the type's width is -735.
  bool ExecuteWithTypedResult(void* buffer, size_t size, uint8_t type, const char16_t* sql,
                              const char16_t* const* arguments);
  bool ExecuteWithTypedResult(void* buffer, size_t size, uint8_t type, const char* sql,
                              const char* const* arguments);
  // Runs "SET OPTION name = 'value'" (nothing after "=" for a null value); -735 for a name that
  // is not a plain identifier, so that neither argument can carry further SQL.
  bool SetDatabaseOption(const char16_t* name, const char16_t* value);
  bool SetDatabaseOption(const char* name, const char* value);
  bool SetDatabaseOptionInt(const char16_t* name, int32_t value);
  bool SetDatabaseOptionInt(const char* name, int32_t value);

  bool Commit();
  bool Rollback();
  bool Checkpoint();
  uint64_t GetLastIdentity();
  uint16_t GlobalAutoIncrementUsage();
  // Stop answers true when the flag was clear before.
  bool StartSynchronizationDelete();
  bool StopSynchronizationDelete();
  bool ChangeEncryptionKey(const char16_t* key);
  bool ChangeEncryptionKey(const char* key);
  uint32_t CountUploadRows(const char16_t* publications, uint32_t threshold);
  uint32_t CountUploadRows(const char* publications, uint32_t threshold);
  // Adds a user or changes its password, and removes one; both commit the open transaction.
  bool GrantConnectTo(const char16_t* user_id, const char16_t* password);
  bool GrantConnectTo(const char* user_id, const char* password);
  bool RevokeConnectFrom(const char16_t* user_id);
  bool RevokeConnectFrom(const char* user_id);
  // Validates the connection's database, or one table of it (null: all).
  bool ValidateDatabase(uint16_t options, runtime::ValidationCallback callback, void* context,
                        const char16_t* table);
  bool ValidateDatabase(uint16_t options, runtime::ValidationCallback callback, void* context,
                        const char* table);
  // The last download of one publication (an empty list names the default one); -1106 for a
  // list of more than one.
  bool GetLastDownloadTime(const char16_t* publications, DateTimeParts& time);
  bool GetLastDownloadTime(const char* publications, DateTimeParts& time);
  // The publications download whole at the next synchronization; committed at once.
  bool ResetLastDownloadTime(const char16_t* publications);
  bool ResetLastDownloadTime(const char* publications);

  // Synchronization (connection_sync.cpp). Synchronize runs from a stored profile (null: none)
  // merged with a parameter text; without an observer the standing listener gets the progress.
  // Each fails with -1092 while synchronization is not enabled.
  bool Synchronize(const char16_t* profile, const char16_t* parameters, sync::SyncObserver observer,
                   void* user_data);
  bool Synchronize(const char* profile, const char* parameters, sync::SyncObserver observer,
                   void* user_data);
  bool SynchronizeWithInfo(sync::SyncInfoRecord* info);
  bool SynchronizeWithInfo(sync::SyncInfoRecordWide* info);
  // Clears a request record and marks it initialised, ready to be filled in.
  void InitSyncInfo(sync::SyncInfoRecord& record);
  void InitSyncInfo(sync::SyncInfoRecordWide& record);
  // Stores the request as the synchronization profile name (replacing one of that name), or
  // drops that profile when record is null; a change is committed. -735 without a name.
  bool SetSyncProfile(const char* name, const sync::SyncInfoRecord* record);
  bool SetSyncProfile(const char16_t* name, const sync::SyncInfoRecordWide* record);
  // Undoes a kept partial download (-1103 without one).
  bool RollbackPartialDownload();
  // The stored result of the last synchronization; false when there is none.
  bool GetSyncResult(sync::SyncStateRecord& out);
  // The standing listener of the SQLCA (a null function removes it); it gets its user data and
  // the synchronization's status record.
  bool SetSyncListener(runtime::SyncListenerFunction listener, void* user_data);

  // The property text in the buffer of the call's width, or null (the property has no value,
  // or the status says why).
  const char16_t* GetDatabaseProperty(const char16_t* name);
  const char* GetDatabaseProperty(const char* name);
  uint32_t GetDatabasePropertyInt(const char16_t* name);
  uint32_t GetDatabasePropertyInt(const char* name);

  bool CreateNotificationQueue(const char16_t* queue, const char16_t* parameters);
  bool CreateNotificationQueue(const char* queue, const char* parameters);
  bool DestroyNotificationQueue(const char16_t* queue);
  bool DestroyNotificationQueue(const char* queue);
  bool DeclareEvent(const char16_t* event);
  bool DeclareEvent(const char* event);
  bool RegisterForEvent(const char16_t* event, const char16_t* object, const char16_t* queue,
                        bool register_queue);
  bool RegisterForEvent(const char* event, const char* object, const char* queue,
                        bool register_queue);
  uint32_t SendNotification(const char16_t* queue, const char16_t* event,
                            const char16_t* parameters);
  uint32_t SendNotification(const char* queue, const char* event, const char* parameters);
  uint32_t TriggerEvent(const char16_t* event, const char16_t* parameters);
  uint32_t TriggerEvent(const char* event, const char* parameters);
  // Waits up to wait_ms with the engine lock free; the event name, or null (-1266 on time-out
  // or cancel).
  const char16_t* GetNotification(const char16_t* queue, uint32_t wait_ms);
  const char* GetNotification(const char* queue, uint32_t wait_ms);
  const char16_t* GetNotificationParameter(const char16_t* queue, const char16_t* parameter);
  const char* GetNotificationParameter(const char* queue, const char* parameter);
  uint32_t CancelGetNotification(const char16_t* queue);
  uint32_t CancelGetNotification(const char* queue);

  void* SetUserPointer(void* pointer);
  void* GetUserPointer() const { return user_pointer_; }

 private:
  ZMConnectionImpl() = default;
  // Attaches a new object's SQLCA, reserves its buffers and runs connect, which connects the
  // SQLCA; null, with nothing left behind, when that fails.
  template <typename Connect>
  static ZMConnectionImpl* Make(ErrorRecord* record, Connect connect);

  // Under the engine lock (a conversion to UTF-16 reads the database's character set): the
  // text in the buffer of Char's width, or null when not ok.
  template <typename Char>
  const Char* Answer(bool ok, std::string_view text);
  template <typename Char>
  const Char* DatabaseProperty(const Char* name);
  template <typename Char>
  bool ExecuteTyped(void* buffer, size_t size, uint8_t type, const Char* sql,
                    const Char* const* arguments);
  template <typename Char>
  bool SetOption(const Char* name, const Char* value);
  template <typename Char>
  const Char* Notification(const Char* queue, uint32_t wait_ms);
  template <typename Char>
  const Char* NotificationParameter(const Char* queue, const Char* parameter);

  SQLCA sqlca_{};
  ErrorRecord last_error_{};
  std::string narrow_text_;
  std::u16string wide_text_;
  void* user_pointer_ = nullptr;
};

// The object behind a handle (the caller guarantees a live one).
inline ZMConnectionImpl& ConnectionOf(ZMConnection* handle) {
  return *static_cast<ZMConnectionImpl*>(handle);
}

}  // namespace zm::api
