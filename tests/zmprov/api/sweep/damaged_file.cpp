/*
 * Turns arbitrary bytes into a database file and takes it through validation by name, opening,
 * reading and full validation, ignoring what each step returns. The fake file system must be in
 * place before the first engine call and removed before it is destroyed.
 */
#include "tests/zmprov/api/sweep/damaged_file.h"

#include <memory>
#include <string>

#include "quorvane/zmprov.h"
#include "tests/support/fake_file_system.h"
#include "tests/zmprov/api/sweep/sweep_workload.h"
#include "zmprov/engine/os/store_file.h"

namespace zm_test {
namespace {

constexpr const char* kPath = "/damaged/d.zdb";
constexpr uint8_t kKeyBit = 1;

}  // namespace

void OpenDamagedDatabase(std::span<const uint8_t> input) {
  if (input.empty()) return;
  const bool keyed = (input[0] & kKeyBit) != 0;
  qv_test::FakeFileSystem fs;
  zm::SetEngineFileSystem(&fs);
  // Retries of file operations go on at once instead of waiting.
  zm::SetStoreFileRetryWait([] {});
  std::unique_ptr<platform::BlockFile> file;
  fs.Open(kPath, platform::OpenMode::kCreateAlways, file);
  file.reset();
  qv_test::FakeFileSystem::FakeFile* stored = fs.Find(kPath);
  const auto* begin = reinterpret_cast<const std::byte*>(input.data() + 1);
  // The first input byte is the flag, so an input of one byte gives an empty file. Equal visible
  // and durable contents with nothing pending make it look fully written.
  stored->visible.assign(begin, begin + (input.size() - 1));
  stored->durable = stored->visible;
  stored->pending.clear();

  const std::u16string text =
      Utf16(std::string("DBF=") + kPath + ";" + (keyed ? "DBKEY=fuzz;" : ""));
  int32_t code = 0;
  char16_t error[ZM_ERROR_TEXT_CHARS] = {};
  ZMNativeDBMgrValidateDatabase(text.c_str(), 0, &code, error);

  int32_t status = 0;
  ZMConnString* list = ZMNativeConnStringCreate(text.c_str(), &status);
  ZMConnection* connection = ZMNativeConnOpen(list, &code, error);
  ZMNativeConnStringDestroy(list);
  if (connection != nullptr) {
    DatabaseModel tables;
    std::string failure;
    ReadDatabase(connection, tables, failure);
    ZMNativeConnValidateDatabase(connection, 1, nullptr);
    ZMNativeConnClose(connection, &code, error);
  }
  zm::SetEngineFileSystem(nullptr);
  zm::SetStoreFileRetryWait(nullptr);
}

}  // namespace zm_test
