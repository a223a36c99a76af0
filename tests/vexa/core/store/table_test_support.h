#pragma once

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "tests/support/temp_home.h"
#include "vexa/core/store/kr_database.h"
#include "vexa/core/store/table_format.h"
#include "vexa/core/text/native_path.h"
#include "vexa/core/text/vo_string.h"

namespace vo::test {

inline std::vector<uint8_t> ReadFileBytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

inline void WriteFileBytes(const std::filesystem::path& path, const std::vector<uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
}

inline KrValue Int32(int64_t v) {
  KrValue value;
  value.SetInteger(kKrInt32, v);
  return value;
}

inline KrValue Text(const std::u16string& text) {
  KrValue value;
  value.SetText(text);
  return value;
}

inline KrValue Bytes(size_t n, uint8_t fill) {
  KrValue value;
  value.SetBytes(std::vector<uint8_t>(n, fill));
  return value;
}

// A table in the test's own state folder, named by an absolute path.
struct TableFixture {
  qv_test::TempHome home;
  std::filesystem::path base = home.File("table");
  std::u16string name = WidePath(base.string());
  std::unique_ptr<KrDatabase> db = CreateKrDatabase();

  std::filesystem::path File(const char* suffix) const { return base.string() + suffix; }
};

}  // namespace vo::test
