#pragma once

#include <cstdint>

#include "zmprov/api/exports/connection_call.h"
#include "zmprov/engine/error/error_state.h"

namespace zm::api {

// The frame of a status export on an object made through a connection (a table, a schema):
// body runs the operation and writes the out-arguments, then the status of the object's
// connection is the result. Memory running out is -78 on that connection.
template <typename Object, typename Body>
int32_t ObjectCall(Object& object, Body&& body) noexcept {
  ZMConnectionImpl& connection = object.GetConnection();
  try {
    body(object);
  } catch (...) {
    SetErrorLocked(connection.GetSQLCA(), SqlCode::kOutOfMemory);
  }
  return ReportStatus(connection);
}

// A 0-based column ordinal of the interface as the objects' 1-based one; false with -143 and
// the ordinal for one that no column can have.
bool ColumnOrdinal(ZMConnectionImpl& connection, int32_t index, uint16_t& column);

// A text answer into the caller's buffer: copied and cut to the capacity, or an empty text for
// none. Nothing is written for a capacity of 0 or less.
void PutText(char16_t* buffer, int32_t capacity, const char16_t* text);

}  // namespace zm::api
