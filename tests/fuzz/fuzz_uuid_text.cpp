// Feeds arbitrary text to the UUID readers. A UUID that reads prints as 36 characters that read
// back to the same 16 bytes.
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "tests/fuzz/engine_operation.h"
#include "zmprov/engine/convert/convert.h"

namespace {

constexpr size_t kUuidBytes = 16;
constexpr size_t kUuidTextLength = 36;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  zm::fuzz::EngineOperation& operation = zm::fuzz::EngineOperation::Get();
  const char* text = reinterpret_cast<const char*>(data);
  std::array<uint8_t, kUuidBytes> uuid{};
  if (zm::TextToUuid(text, size, uuid.data())) {
    std::string printed;
    if (!zm::UuidToText(uuid.data(), uuid.size(), printed) || printed.size() != kUuidTextLength) {
      std::abort();
    }
    std::array<uint8_t, kUuidBytes> again{};
    if (!zm::TextToUuid(printed.data(), printed.size(), again.data()) || again != uuid) {
      std::abort();
    }
  }
  std::array<uint8_t, kUuidBytes> lenient{};
  zm::TextToUuidBytes(text, size, lenient.data());
  operation.Finish();
  return 0;
}
