// Opening and closing connections, their error functions and their engine-level operations.

#include <string>

#include "quorvane/zmprov.h"
#include "zmprov/api/exports/conn_string_handle.h"
#include "zmprov/api/exports/connection_call.h"
#include "zmprov/api/exports/export_frame.h"
#include "zmprov/api/exports/timestamp_convert.h"
#include "zmprov/api/objects/connection/connection.h"
#include "zmprov/api/objects/schema/database_schema.h"
#include "zmprov/api/objects/table/table_object.h"
#include "zmprov/api/runtime/manager/database_manager.h"
#include "zmprov/api/runtime/narrow_copy.h"
#include "zmprov/api/runtime/runtime_connections.h"
#include "zmprov/engine/convert/convert.h"
#include "zmprov/engine/database/database_object.h"
#include "zmprov/engine/error/error_state.h"
#include "zmprov/engine/lock/engine_lock.h"

using zm::api::ConnectionCall;
using zm::api::ConnectionOf;
using zm::api::NoThrow;
using zm::api::Put;
using zm::api::ZMConnectionImpl;

extern "C" {

ZMConnection* ZMNativeConnOpen(ZMConnString* list, int32_t* sqlcode, char16_t* error_text) {
  Put(sqlcode, zm::SqlCode::kOutOfMemory);
  if (error_text != nullptr) error_text[0] = u'\0';
  return NoThrow<ZMConnection*>(nullptr, [&]() -> ZMConnection* {
    zm::ErrorRecord record;
    std::string text;
    ZMConnectionImpl* connection = nullptr;
    if (list == nullptr) {
      record.sqlcode = static_cast<int32_t>(zm::SqlCode::kEmptyConnectionString);
    } else if (const zm::SqlCode code = zm::api::ConnectionTextForOpen(*list, text);
               code != zm::SqlCode::kOk) {
      record.sqlcode = static_cast<int32_t>(code);
    } else {
      connection = ZMConnectionImpl::Open(text.c_str(), &record);
    }
    zm::runtime::WipeText(text);
    zm::api::ReportRecord(record, sqlcode, error_text);
    return connection;
  });
}

void ZMNativeConnClose(ZMConnection* connection, int32_t* sqlcode, char16_t* error_text) {
  zm::api::NoThrowVoid([&] {
    zm::ErrorRecord record;
    if (connection == nullptr) {
      record.sqlcode = static_cast<int32_t>(zm::SqlCode::kNotConnected);
    } else {
      ConnectionOf(connection).Close(&record);
    }
    zm::api::ReportRecord(record, sqlcode, error_text);
  });
}

int32_t ZMNativeConnGetErrorCode(ZMConnection* connection) {
  return ConnectionOf(connection).GetLastError().sqlcode;
}

int32_t ZMNativeConnGetErrorParameterCount(ZMConnection* connection) {
  return zm::api::ErrorParameterCount(ConnectionOf(connection).GetLastError());
}

int32_t ZMNativeConnGetErrorParameter(ZMConnection* connection, int32_t index, char16_t* buffer,
                                      int32_t capacity) {
  return zm::api::CopyErrorParameter(ConnectionOf(connection).GetLastError(), index, buffer,
                                     capacity);
}

int32_t ZMNativeConnGetSQLCount(ZMConnection* connection) {
  return ConnectionOf(connection).GetLastError().sql_count;
}

int32_t ZMNativeConnCommit(ZMConnection* connection) {
  return ConnectionCall(connection, [](ZMConnectionImpl& c) { c.Commit(); });
}

int32_t ZMNativeConnRollback(ZMConnection* connection) {
  return ConnectionCall(connection, [](ZMConnectionImpl& c) { c.Rollback(); });
}

int32_t ZMNativeConnGlobalAutoIncrementUsage(ZMConnection* connection, uint16_t* usage) {
  return ConnectionCall(connection,
                        [&](ZMConnectionImpl& c) { Put(usage, c.GlobalAutoIncrementUsage()); });
}

int32_t ZMNativeConnGetLastIdentity(ZMConnection* connection, uint64_t* identity) {
  return ConnectionCall(connection,
                        [&](ZMConnectionImpl& c) { Put(identity, c.GetLastIdentity()); });
}

int32_t ZMNativeConnChangeEncryptionKey(ZMConnection* connection, const char16_t* new_key) {
  return ConnectionCall(connection, [&](ZMConnectionImpl& c) { c.ChangeEncryptionKey(new_key); });
}

int32_t ZMNativeConnCountUploadRows(ZMConnection* connection, const char16_t* publications,
                                    int32_t threshold, int32_t* count) {
  return ConnectionCall(connection, [&](ZMConnectionImpl& c) {
    const auto limit = threshold < 0 ? 0u : static_cast<uint32_t>(threshold);
    Put(count, c.CountUploadRows(publications, limit));
  });
}

int32_t ZMNativeConnGetLastDownloadTime(ZMConnection* connection, const char16_t* publications,
                                        NativeTimestamp* time) {
  return ConnectionCall(connection, [&](ZMConnectionImpl& c) {
    zm::DateTimeParts parts{};
    if (c.GetLastDownloadTime(publications, parts) && time != nullptr) {
      *time = zm::api::FromEngineParts(parts);
    }
  });
}

int32_t ZMNativeConnResetLastDownloadTime(ZMConnection* connection, const char16_t* publications) {
  return ConnectionCall(connection,
                        [&](ZMConnectionImpl& c) { c.ResetLastDownloadTime(publications); });
}

int32_t ZMNativeConnStartSynchronizationDelete(ZMConnection* connection) {
  return ConnectionCall(connection, [](ZMConnectionImpl& c) { c.StartSynchronizationDelete(); });
}

int32_t ZMNativeConnStopSynchronizationDelete(ZMConnection* connection) {
  return ConnectionCall(connection, [](ZMConnectionImpl& c) { c.StopSynchronizationDelete(); });
}

int32_t ZMNativeConnGetDatabaseProperty(ZMConnection* connection, const char16_t* name,
                                        char16_t* buffer, int32_t capacity, uint8_t* is_null) {
  return ConnectionCall(connection, [&](ZMConnectionImpl& c) {
    const char16_t* text = c.GetDatabaseProperty(name);
    zm::api::CopyTextBounded(buffer, capacity, text != nullptr ? text : u"");
    Put(is_null, text == nullptr ? 1 : 0);
  });
}

int32_t ZMNativeConnGrantConnectTo(ZMConnection* connection, const char16_t* user_id,
                                   const char16_t* password) {
  return ConnectionCall(connection,
                        [&](ZMConnectionImpl& c) { c.GrantConnectTo(user_id, password); });
}

int32_t ZMNativeConnRevokeConnectFrom(ZMConnection* connection, const char16_t* user_id) {
  return ConnectionCall(connection, [&](ZMConnectionImpl& c) { c.RevokeConnectFrom(user_id); });
}

int32_t ZMNativeConnValidateDatabase(ZMConnection* connection, int16_t full_check,
                                     const char16_t* table_name) {
  return ConnectionCall(connection, [&](ZMConnectionImpl& c) {
    c.ValidateDatabase(
        full_check != 0 ? zm::runtime::kFullValidation : zm::runtime::kQuickValidation, nullptr,
        nullptr, table_name);
  });
}

int32_t ZMNativeConnOpenTable(ZMConnection* connection, const char16_t* table_name,
                              const char16_t* index_name, ZMTable** table) {
  Put(table, nullptr);
  return ConnectionCall(connection, [&](ZMConnectionImpl& c) {
    Put(table, static_cast<ZMResultSet*>(zm::api::ZMTableImpl::Open(c, table_name, index_name)));
  });
}

int32_t ZMNativeConnGetSchema(ZMConnection* connection, ZMDatabaseSchema** schema) {
  Put(schema, nullptr);
  return ConnectionCall(connection, [&](ZMConnectionImpl& c) {
    zm::ResetSqlcaStatus(c.GetSQLCA());
    // The object lives on the connection's child list until it or the connection closes.
    if (schema != nullptr) *schema = zm::api::ZMDatabaseSchemaImpl::Open(c);
  });
}

int32_t ZMNativeConnGetNewUUID(ZMConnection* connection, uint8_t* uuid) {
  return ConnectionCall(connection, [&](ZMConnectionImpl& c) {
    zm::ResetSqlcaStatus(c.GetSQLCA());
    if (uuid == nullptr) {
      zm::SetErrorLocked(c.GetSQLCA(), zm::SqlCode::kBadArgument);
      return;
    }
    // A failed generator throws, which reports -78: the caller never gets a zero UUID as one.
    zm::NewUuid(uuid);
  });
}

int32_t ZMNativeConnSetDatabaseOption(ZMConnection* connection, const char16_t* name,
                                      const char16_t* value) {
  return ConnectionCall(connection, [&](ZMConnectionImpl& c) { c.SetDatabaseOption(name, value); });
}

}  // extern "C"
