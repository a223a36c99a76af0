/*
 * Feeds 20000 rounds of random bytes to the row unpacker, the packed decimal reader, the date,
 * decimal and uuid text parsers and the point readers. Each round derives one text from the same
 * bytes for the text parsers. Results are not compared with expected values, so only a crash, an
 * escaping exception or a sanitizer report fails the test.
 */
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "tests/zmprov/engine/value/engine_operation.h"
#include "zmprov/engine/convert/convert.h"
#include "zmprov/engine/datetime/date_text.h"
#include "zmprov/engine/number/decimal_text.h"
#include "zmprov/engine/spatial/point.h"
#include "zmprov/engine/value/row_buffer.h"

namespace zm {
namespace {

// Random and mutated bytes through every reader of outside input: none may read out of bounds
// (the sanitizer build checks that) and each either succeeds or fails cleanly.
class UntrustedInputTest : public test::EngineOperation {};

TEST_F(UntrustedInputTest, RandomBytesNeverBreakTheReaders) {
  const RowLayout layout = MakeRowLayout("t", 1,
                                         {{"a", SqlType::kVarchar, 8, true},
                                          {"b", SqlType::kNumeric, 0x0209, true},
                                          {"c", SqlType::kGeometry, kAnySrid, true},
                                          {"d", SqlType::kTimestampTz, 0, false},
                                          {"e", SqlType::kLongBinary, 0, true},
                                          {"f", SqlType::kBigint, 0, false}});
  RowBuffer row(layout);
  // The fixed seed makes the sequence repeat from run to run, so a failing round can be
  // reproduced.
  std::mt19937 rng(99);
  const DateNameTable* tables[] = {&EnglishDateNames()};
  const std::string alphabet = "0123456789-:/.T Wwe+ZapmMarJan,";
  for (int round = 0; round < 20000; ++round) {
    // Lengths run from 0 to 39, so empty input is covered too.
    std::vector<uint8_t> bytes(rng() % 40);
    for (uint8_t& b : bytes) b = static_cast<uint8_t>(rng());
    size_t consumed = 0;
    size_t longs = 0;
    row.Unpack(bytes, 6, round % 2 == 0, consumed, longs);
    Decimal d;
    DecimalFromPacked(bytes, static_cast<int>(bytes.size() * 2), 2, d, 30);
    std::string text;
    // The alphabet has 31 characters, so byte 33 becomes index 2, the character '2'; the text is
    // as long as the byte buffer.
    for (size_t i = 0; i < bytes.size(); ++i) text += alphabet[bytes[i] % alphabet.size()];
    DateTimeParts parts;
    int16_t zone = 0;
    ParseDateTimeText(text, parts, 1 + round % 3, tables, 50, zone);
    ParseTimestampByPicture(text, parts, "YYYY-MM-DD HH:NN:SS.SSS", tables, 50);
    ParseDecimalText(text.data(), text.size(), d, 1 + round % 64, nullptr);
    uint8_t uuid[16];
    // Clearing after a refused text keeps its error from carrying over into later calls.
    if (!TextToUuid(text.data(), text.size(), uuid)) ClearError();
    uint8_t point[28];
    DsParseWktPoint(text, point);
    WkbPointValueIsValid(bytes.data(), bytes.size(), 0);
  }
  SUCCEED();
}

}  // namespace
}  // namespace zm
