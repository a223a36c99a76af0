#pragma once

#include <cstdint>
#include <string_view>

#include "zmprov/sync/stream/record_stream.h"

namespace zm::sync {

// The record that opens every conversation with a server: the features the client offers, the
// service it asks for, its version, and the character set of its texts. The level and the last
// byte are each service's own; the server reads them as they stand.
inline constexpr uint16_t kProtocolHeaderType = 59;

enum class ServerService : uint8_t { kSynchronization = 1, kFile = 3, kText = 4 };

struct ProtocolHeader {
  uint64_t features = 0;
  ServerService service = ServerService::kSynchronization;
  std::string_view charset;
  uint32_t level = 0;
  uint8_t last = 0;
};

// Begins the record and writes its fields; false when the record stream failed.
bool WriteProtocolHeader(RecordStream& records, const ProtocolHeader& header);

}  // namespace zm::sync
