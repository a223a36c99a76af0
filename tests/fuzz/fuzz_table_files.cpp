// Feeds arbitrary bytes to the client's table store as the three files of a table (base, ".i"
// and ".v"), opened read-only as a damaged device would leave them, and reads every field of
// every record in table order. The index trees are loaded but not walked: a corrupt tree ends
// the process on purpose.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "tests/fuzz/scratch_folder.h"
#include "vexa/core/store/kr_database.h"
#include "vexa/core/text/native_path.h"

namespace {

constexpr int32_t kReadOnlyShared = 0x41;
constexpr size_t kLengthBytes = 2;
// A table of a few thousand records is enough to reach every path; more only slows the run.
constexpr int kRecordLimit = 4096;

const std::filesystem::path& Folder() {
  static const qv_fuzz::ScratchFolder folder("fuzz-tables-");
  static const bool installed = setenv("QUORVANE_HOME", folder.path().c_str(), 1) == 0;
  (void)installed;
  return folder.path();
}

size_t TakeLength(const uint8_t*& data, size_t& size) {
  if (size < kLengthBytes) return 0;
  const size_t length = static_cast<size_t>(data[0] | data[1] << 8);
  data += kLengthBytes;
  size -= kLengthBytes;
  return length < size ? length : size;
}

void WriteFile(const std::filesystem::path& path, const uint8_t* data, size_t size) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::filesystem::path base = Folder() / "table";
  const size_t base_size = TakeLength(data, size);
  WriteFile(base, data, base_size);
  data += base_size;
  size -= base_size;
  const size_t index_size = TakeLength(data, size);
  WriteFile(base.string() + ".i", data, index_size);
  WriteFile(base.string() + ".v", data + index_size, size - index_size);

  std::unique_ptr<vo::KrDatabase> table = vo::CreateKrDatabase();
  if (table->OpenTable(vo::WidePath(base.string()), kReadOnlyShared) != 0) return 0;
  const int32_t fields = table->GetFieldCount();
  int records = 0;
  for (int32_t r = table->First(false); r == 0 && records < kRecordLimit;
       r = table->Next(false), ++records) {
    for (int32_t f = 0; f < fields; ++f) {
      std::u16string name;
      int32_t type = 0;
      int32_t field_size = 0;
      if (table->GetFieldInfo(f, &name, &type, &field_size) != 0) continue;
      vo::KrValue value;
      table->GetFieldValue(name, &value);
    }
  }
  table->CloseTable();
  return 0;
}
