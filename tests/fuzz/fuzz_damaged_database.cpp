// A damaged database file, opened, read and validated through the exported functions (see
// tests/zmprov/api/sweep/damaged_file.h for the input). The seeds are small real databases with
// 1 KB pages, plain, checksummed and encrypted: two tables, an index, a long value over several
// pages and a deleted row. Inputs that once failed are kept beside them ("regression-*"), and
// the database tests replay the whole folder.
#include <cstddef>
#include <cstdint>
#include <span>

#include "tests/zmprov/api/sweep/damaged_file.h"
#include "zmprov/api/runtime/engine_manager.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool started = zm::runtime::EngineInit();
  (void)started;
  zm_test::OpenDamagedDatabase({data, size});
  return 0;
}
