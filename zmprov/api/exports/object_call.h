#pragma once

#include <cstdint>
#include <limits>

#include "zmprov/api/exports/export_frame.h"
#include "zmprov/api/objects/connection/connection.h"

namespace zm::api {

// The frame of a status export on an object of a connection: body runs the operation and
// writes the out-arguments, then the connection's status is the result. Memory running out is
// -78 on the connection.
template <typename Body>
int32_t ObjectCall(ZMConnectionImpl& connection, Body&& body) noexcept {
  try {
    body();
  } catch (...) {
    ErrorRecord no_memory;
    no_memory.sqlcode = static_cast<int32_t>(SqlCode::kOutOfMemory);
    no_memory.sql_count = kNoSqlCount;
    CopyErrorRecordToSqlca(connection.GetSQLCA(), no_memory);
  }
  return StatusResult(connection.GetSQLCA());
}

// The object's 1-based ordinal for a 0-based index of the interface; 0 (which every object
// refuses with its bad-ordinal code) for an index that no ordinal can hold.
inline uint16_t OrdinalOf(int32_t index) {
  if (index < 0 || index >= std::numeric_limits<uint16_t>::max()) return 0;
  return static_cast<uint16_t>(index + 1);
}

// A text answer into the caller's buffer: copied and cut to the capacity, or an empty text for
// none. Nothing is written for a capacity of 0 or less.
void PutText(char16_t* buffer, int32_t capacity, const char16_t* text);

}  // namespace zm::api
