// Feeds arbitrary bytes to the deploy file readers as a deploy file that arrived from a server:
// the tail reader, the digest (finished and interrupted) and the unpacking into a database,
// which inflates the payload and walks the image's pages. With the first byte odd, the bytes
// first go through the encrypting writer, so that the decrypting readers see them too.
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include "tests/fuzz/scratch_folder.h"
#include "zmprov/engine/error/sqlca.h"
#include "zmprov/engine/lock/engine_lock.h"
#include "zmprov/engine/os/plain_file.h"
#include "zmprov/sync/deploy/deploy_file.h"
#include "zmprov/sync/deploy/deploy_writer.h"

namespace {

constexpr const char* kPassword = "fuzz-pw";

std::string Folder() {
  static const qv_fuzz::ScratchFolder folder("fuzz_deploy_");
  return folder.path().string();
}

void WriteFile(const std::string& path, const uint8_t* data, size_t size) {
  zm::FileDelete(path);
  if (auto file = zm::PlainFile::Open(path, true, false)) {
    file->Write(std::as_bytes(std::span(data, size)));
  }
}

// The bytes as pieces through a writer; the byte after each cut chooses the next piece size.
void WriteEncrypted(const std::string& path, const uint8_t* data, size_t size) {
  zm::FileDelete(path);
  zm::ErrorRecord record;
  auto writer = zm::sync::DeployWriter::Open(path, kPassword, false, false, record);
  if (writer == nullptr) return;
  size_t at = 0;
  while (at < size) {
    const size_t n = std::min<size_t>(size - at, 64 + data[at] % 200);
    if (!writer->Write(at, std::as_bytes(std::span(data + at, n)), record)) break;
    at += n;
  }
  writer->Close(size % 3 != 0, record);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const bool encrypt = (data[0] & 1) != 0;
  const std::string deploy = Folder() + "/in.deploy";
  const std::string database = Folder() + "/out.zdb";
  if (encrypt) {
    WriteEncrypted(deploy, data + 1, size - 1);
  } else {
    WriteFile(deploy, data + 1, size - 1);
  }
  const char* password = encrypt ? kPassword : nullptr;
  const uint64_t length = zm::FileSizeByName(deploy);

  zm::sync::DeployHeader header;
  std::array<std::byte, 16> last{};
  uint64_t tail_size = 0;
  std::array<uint8_t, zm::kMd5DigestSize> digest{};
  zm::ErrorRecord record;
  zm::sync::DeployFileDigest(digest, password, deploy, length, &record);
  zm::sync::DeployFileDigest(digest, password, deploy, length, &record,
                             zm::sync::DeployTail::kInterrupted);

  zm::SQLCA sqlca;
  zm::InitSqlca(sqlca);
  zm::EnterEngineLock(sqlca);
  zm::sync::ReadDeployTail(deploy, header, tail_size, last);
  zm::FileDelete(database);
  zm::sync::DeployDatabase(database, password, deploy);
  zm::LeaveEngineLock();
  return 0;
}
