// Feeds arbitrary text to the server database layer's SQL translator, for both engines and
// both dialects: a statement or a refusal, never a read out of bounds.
#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/database/driver.h"
#include "platform/database/sql_translator.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::u16string sql;
  for (size_t i = 0; i + 1 < size; i += 2) {
    sql.push_back(static_cast<char16_t>(data[i] | (data[i + 1] << 8)));
  }
  using platform::database::Dialect;
  using platform::database::Engine;
  for (Engine engine : {Engine::kSqlite, Engine::kPostgres}) {
    for (Dialect dialect : {Dialect::kTrelm, Dialect::kVescor}) {
      try {
        platform::database::TranslateSql(sql, engine, dialect);
      } catch (const std::exception&) {
        // A refused text is the expected answer to most inputs.
      }
    }
  }
  return 0;
}
