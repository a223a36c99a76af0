#include "zmprov/sync/stream/protocol_header.h"

namespace zm::sync {
namespace {

// The client version the header carries: major version, two zero bytes, then the build.
constexpr uint8_t kClientMajor = 16;
constexpr uint16_t kClientBuild = 2320;

}  // namespace

bool WriteProtocolHeader(RecordStream& records, const ProtocolHeader& header) {
  return records.BeginRecord(kProtocolHeaderType) && records.WriteU64(header.features) &&
         records.WriteU8(static_cast<uint8_t>(header.service)) && records.WriteU8(kClientMajor) &&
         records.WriteU8(0) && records.WriteU8(0) && records.WriteU16(kClientBuild) &&
         records.WriteString8(header.charset) && records.WriteU32(header.level) &&
         records.WriteU8(header.last);
}

}  // namespace zm::sync
