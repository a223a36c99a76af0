// Any text gives a statement or an SQLCODE; the splitter cuts any script without fault.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "zmprov/query/parse/parse_text.h"
#include "zmprov/query/script/sql_splitter.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  {
    zm::SqlStatement statement(size_t{64} << 20);
    zm::DsParseStatement(statement, text);
  }
  zm::ZMMemoryReader reader(text);
  zm::DsSqlSplitter splitter(reader);
  while (const char* piece = splitter.Next()) {
    zm::SqlStatement statement(size_t{64} << 20);
    zm::DsParseStatement(statement, piece);
  }
  return 0;
}
