#pragma once

#include <cstdint>

#include "quorvane/zmprov.h"
#include "zmprov/api/exports/export_frame.h"
#include "zmprov/api/objects/connection/connection.h"

namespace zm::api {

// The frame of a status export on a connection: body runs the operation and writes the
// out-arguments, then the connection's status is the result. Memory running out is -78 on the
// connection.
template <typename Body>
int32_t ConnectionCall(ZMConnection* handle, Body&& body) noexcept {
  ZMConnectionImpl& connection = ConnectionOf(handle);
  try {
    body(connection);
  } catch (...) {
    ErrorRecord no_memory;
    no_memory.sqlcode = static_cast<int32_t>(SqlCode::kOutOfMemory);
    no_memory.sql_count = kNoSqlCount;
    CopyErrorRecordToSqlca(connection.GetSQLCA(), no_memory);
  }
  return ReportStatus(connection);
}

// Stores value through out when out is not null.
template <typename T, typename V>
void Put(T* out, V value) {
  if (out != nullptr) *out = static_cast<T>(value);
}

}  // namespace zm::api
