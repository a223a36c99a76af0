// Feeds arbitrary bytes to the point readers: WKB given apart from its SRID, a whole stored point
// value, and well-known text. A valid point prints, and its printed text reads back.
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "tests/fuzz/engine_operation.h"
#include "zmprov/engine/spatial/point.h"

namespace {

constexpr size_t kTextLimit = 200;

// The extended text reads back, except for SRID -1, which a value may hold but the text form
// does not take.
void CheckPrints(const uint8_t* value) {
  std::string text;
  if (!zm::PointToExtText(value, text, kTextLimit)) return;
  std::array<uint8_t, zm::kPointValueSize> again{};
  if (!zm::DsParseWktPoint(text, again.data()) && zm::PointSrid(value) >= 0) std::abort();
  zm::PointToText(value, text, kTextLimit);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  zm::fuzz::EngineOperation& operation = zm::fuzz::EngineOperation::Get();
  if (size < 4) return 0;
  int32_t srid = 0;
  std::memcpy(&srid, data, sizeof(srid));
  zm::WkbPointValueIsValid(data + 4, size - 4, srid);
  if (size >= zm::kPointValueSize) {
    std::array<uint8_t, zm::kPointValueSize> value{};
    std::memcpy(value.data(), data, value.size());
    if (zm::WkbPointIsValid(value.data())) {
      double x = 0;
      double y = 0;
      zm::WkbReadPoint(value.data(), x, y);
      zm::ComparePoint(value.data(), value.data());
      CheckPrints(value.data());
    }
  }
  std::array<uint8_t, zm::kPointValueSize> parsed{};
  if (zm::DsParseWktPoint(std::string_view(reinterpret_cast<const char*>(data), size),
                          parsed.data()) &&
      zm::WkbPointIsValid(parsed.data())) {
    CheckPrints(parsed.data());
  }
  operation.Finish();
  return 0;
}
