#pragma once

#include <cstdint>
#include <cstring>
#include <vector>

#include "quorvane/zmprov.h"
#include "zmprov/api/exports/object_call.h"
#include "zmprov/engine/error/error_state.h"

namespace zm::api {

// Binds a binary value of the interface in the form the objects take: a 16-bit length, then the
// bytes. A length outside 0..ZM_MAX_BYTES_LENGTH is -735 and binds nothing; a null data binds
// NULL. bind receives the prefixed copy (or null), which lives until it returns. Without memory
// for the copy nothing is bound and the connection reports -78, as every other call does.
template <typename Bind>
int32_t BindPrefixedBytes(ZMConnectionImpl& connection, const uint8_t* data, int32_t length,
                          Bind&& bind) {
  if (length < 0 || length > ZM_MAX_BYTES_LENGTH) {
    SetErrorLocked(connection.GetSQLCA(), SqlCode::kBadArgument);
    return kExportFalse;
  }
  return ObjectCall(connection, [&] {
    if (data == nullptr) {
      bind(static_cast<const uint8_t*>(nullptr));
      return;
    }
    const auto prefix = static_cast<uint16_t>(length);
    std::vector<uint8_t> copy(sizeof(prefix) + static_cast<size_t>(length));
    std::memcpy(copy.data(), &prefix, sizeof(prefix));
    std::memcpy(copy.data() + sizeof(prefix), data, static_cast<size_t>(length));
    bind(static_cast<const uint8_t*>(copy.data()));
  });
}

}  // namespace zm::api
