// Feeds arbitrary text to both date parsers: the free-form reader under each date order, and the
// picture reader with a picture taken from the input. A date that reads is formatted by the same
// picture without fault.
#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "tests/fuzz/engine_operation.h"
#include "zmprov/engine/datetime/calendar.h"
#include "zmprov/engine/datetime/date_text.h"

namespace {

constexpr int kDateOrders = 3;
constexpr int kNearestCentury = 50;
constexpr size_t kFormatCapacity = 100;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  zm::fuzz::EngineOperation& operation = zm::fuzz::EngineOperation::Get();
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const zm::DateNameTable* tables[] = {&zm::EnglishDateNames()};
  // "picture NUL text", or the whole input as text under a fixed picture.
  const size_t split = input.find('\0');
  const std::string_view picture =
      split == std::string_view::npos ? "YYYY-MM-DD HH:NN:SS.SSSSSS" : input.substr(0, split);
  const std::string_view text = split == std::string_view::npos ? input : input.substr(split + 1);

  for (int order = 1; order <= kDateOrders; ++order) {
    zm::DateTimeParts parts;
    int16_t zone = 0;
    zm::ParseDateTimeText(text, parts, order, tables, kNearestCentury, zone);
  }
  zm::DateTimeParts parts;
  if (zm::ParseTimestampByPicture(text, parts, picture, tables, kNearestCentury) &&
      zm::ValidateDateFields(parts)) {
    std::array<char, kFormatCapacity> out{};
    zm::FormatPictureCore(parts, out.data(), out.size(), picture, zm::EnglishDateNames(), false, 0);
  }
  operation.Finish();
  return 0;
}
