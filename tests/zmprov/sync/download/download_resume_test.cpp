#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>

#include "tests/zmprov/sync/download/download_fixture.h"
#include "zmprov/api/runtime/runtime_connections.h"
#include "zmprov/api/runtime/validate/validation.h"
#include "zmprov/engine/error/sql_code.h"

namespace zm::sync {
namespace {

using Table = std::map<int, std::string>;
using qv_peers::SyncFault;
using qv_peers::SyncServer;
using qv_peers::SyncServerOptions;

const Table kBefore{{1, "a"}, {2, "b"}, {3, "c"}};
const Table kAfter{{1, "z"}, {3, "c"}, {4, "d"}};

std::string Change() {
  return DownloadData(3).Upsert(4, "d").Upsert(1, "z").Delete(2).End().End().Text();
}
std::string Reset() {
  return DownloadData(4).Upsert(1, "a").Upsert(2, "b").Upsert(3, "c").Delete(4).End().End().Text();
}

SyncServerOptions CutAt(size_t byte) {
  SyncServerOptions options;
  options.fault.kind = SyncFault::Kind::kCutSend;
  options.fault.at_byte = byte;
  return options;
}

size_t BytesSent(SyncServer& server) {
  for (int i = 0; i < 1000 && server.LastBytesSent() == 0; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return server.LastBytesSent();
}

class DownloadResumeTest : public DownloadTest {
 protected:
  // Brings t back to kBefore with an uncut download.
  void ResetRows() {
    LoopbackSync clean;
    clean.script->QueueDownload(Reset());
    ASSERT_EQ(Sync(clean.server), 0) << Parameter(1);
    ASSERT_EQ(Rows(), kBefore);
  }
  // Synchronizes again after a cut one: continues a kept download, or downloads anew.
  int32_t Recover(const std::shared_ptr<qv_peers::UploadScript>& script,
                  const std::string& more = "") {
    SyncServer again([script](const qv_peers::SyncRecord& r) { return (*script)(r); });
    const bool kept = LastResult().partial_download_kept != 0;
    return Sync(again, (kept ? "ContinueDownload=yes;" : "") + more);
  }
};

// Whatever byte of the server's answers the connection breaks at, the committed rows are
// those from before or those from after, and the next synchronization completes the download.
TEST_F(DownloadResumeTest, ACutAtEveryByteResumesOrLeavesTheRowsAsTheyWere) {
  ResetRows();
  size_t total = 0;
  {
    LoopbackSync measure;
    measure.script->QueueDownload(Change());
    ASSERT_EQ(Sync(measure.server, "KeepPartialDownload=yes"), 0);
    total = BytesSent(measure.server);
    ASSERT_GT(total, 0u);
  }
  int kept = 0;
  for (size_t cut = 0; cut < total; ++cut) {
    SCOPED_TRACE("cut at byte " + std::to_string(cut));
    ResetRows();
    LoopbackSync peer(CutAt(cut));
    peer.script->QueueDownload(Change());
    peer.script->QueueDownload(Change());
    const int32_t code = Sync(peer.server, "KeepPartialDownload=yes");
    const Table seen = Rows();
    ASSERT_TRUE(seen == kBefore || seen == kAfter) << code;
    if (LastResult().partial_download_kept != 0) {
      ++kept;
      EXPECT_EQ(code, static_cast<int32_t>(SqlCode::kCommunicationsError));
      EXPECT_EQ(seen, kBefore);
    } else if (seen == kBefore) {
      EXPECT_FALSE(HeldRows());
    }
    ASSERT_EQ(Recover(peer.script, "KeepPartialDownload=yes"), 0) << Parameter(1);
    EXPECT_EQ(Rows(), kAfter);
    EXPECT_FALSE(HeldRows());
  }
  EXPECT_GT(kept, 0);
}

// A long value cut anywhere is continued with the same bytes, also when the continuation is
// cut again, and with a larger read buffer.
TEST_F(DownloadResumeTest, ALongValueCutTwiceArrivesWhole) {
  std::string body;
  for (int i = 0; i < 10000; ++i) body += static_cast<char>('a' + i % 26);
  const std::string data = DownloadData(1).End().UpsertDoc(1, body, 3000).End().Text();
  size_t total = 0;
  {
    LoopbackSync measure;
    measure.script->QueueDownload(data);
    ASSERT_EQ(Sync(measure.server, "KeepPartialDownload=yes"), 0);
    total = BytesSent(measure.server);
  }
  constexpr size_t kStride = 613;
  for (const char* buffer : {"", ";read_buffer_size=64k"}) {
    stream_extra_ = buffer;
    for (size_t cut = total - body.size(); cut < total; cut += kStride) {
      SCOPED_TRACE("cut at byte " + std::to_string(cut));
      MakeDatabase("long" + std::to_string(cut) + (*buffer != 0 ? "b" : "") + ".zdb");
      LoopbackSync peer(CutAt(cut));
      peer.script->QueueDownload(data);
      const std::string more = "KeepPartialDownload=yes";
      ASSERT_EQ(Sync(peer.server, more), static_cast<int32_t>(SqlCode::kCommunicationsError));
      ASSERT_NE(LastResult().partial_download_kept, 0);
      EXPECT_TRUE(Docs().empty());
      // The continuation breaks a little later, then goes through.
      SyncServer second([s = peer.script](const qv_peers::SyncRecord& r) { return (*s)(r); },
                        CutAt(kStride / 2));
      const int32_t code = Sync(second, "ContinueDownload=yes;" + more);
      if (code != 0) {
        ASSERT_EQ(code, static_cast<int32_t>(SqlCode::kCommunicationsError));
        ASSERT_EQ(Recover(peer.script, more), 0) << Parameter(1);
      }
      EXPECT_EQ(Docs(), (Table{{1, body}}));
      EXPECT_FALSE(HeldRows());
    }
  }
}

// A kept download outlives a request that fails before it starts, and a request that does not
// continue it undoes it first.
TEST_F(DownloadResumeTest, AKeptDownloadSurvivesABadRequestAndGoesWithAFreshOne) {
  const std::string body(9000, 'k');
  const std::string data = DownloadData(1).End().UpsertDoc(1, body, 1000).End().Text();
  size_t total = 0;
  {
    LoopbackSync measure;
    measure.script->QueueDownload(data);
    ASSERT_EQ(Sync(measure.server, "KeepPartialDownload=yes"), 0);
    total = BytesSent(measure.server);
  }
  MakeDatabase("kept.zdb");
  LoopbackSync peer(CutAt(total - body.size() / 2));
  peer.script->QueueDownload(data);
  ASSERT_EQ(Sync(peer.server, "KeepPartialDownload=yes"),
            static_cast<int32_t>(SqlCode::kCommunicationsError));
  ASSERT_NE(LastResult().partial_download_kept, 0);
  ASSERT_TRUE(HeldRows());
  EXPECT_EQ(Sync(peer.server, "UploadOnly=yes;DownloadOnly=yes"),
            static_cast<int32_t>(SqlCode::kSyncInfoInvalid));
  EXPECT_NE(LastResult().partial_download_kept, 0);
  EXPECT_TRUE(HeldRows());
  // A clean stop keeps it too.
  Reopen("kept.zdb");
  EXPECT_NE(LastResult().partial_download_kept, 0);
  EXPECT_TRUE(HeldRows());

  // Not continued: the kept rows go before the new download is applied.
  SyncServer fresh([s = peer.script](const qv_peers::SyncRecord& r) { return (*s)(r); });
  peer.script->QueueDownload(DownloadData(1).Upsert(9, "w").End().End().Text());
  ASSERT_EQ(Sync(fresh), 0) << Parameter(1);
  EXPECT_EQ(LastResult().partial_download_kept, 0);
  EXPECT_TRUE(Docs().empty());
  EXPECT_EQ(Rows(), (Table{{9, "w"}}));
  EXPECT_FALSE(HeldRows());
  EXPECT_EQ(Sync(fresh, "ContinueDownload=yes"),
            static_cast<int32_t>(SqlCode::kDownloadNotResumable));
}

std::string ReadBytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void WriteBytes(const std::filesystem::path& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// The process dies just after the break: the file holds what the database had written, and the
// next start recovers from it. Whatever byte the break came at, the rows are those from before
// or those from after, nothing stays held, the database validates, and the next
// synchronization completes the download.
TEST_F(DownloadResumeTest, ACutThenACrashLeavesWholeRowsAndTheNextSyncCompletes) {
  ResetRows();
  size_t total = 0;
  {
    LoopbackSync measure;
    measure.script->QueueDownload(Change());
    ASSERT_EQ(Sync(measure.server, "KeepPartialDownload=yes"), 0);
    total = BytesSent(measure.server);
    ASSERT_GT(total, 0u);
  }
  const std::filesystem::path file = home_.File("d.zdb");
  int kept = 0;
  for (size_t cut = 0; cut < total; ++cut) {
    SCOPED_TRACE("cut at byte " + std::to_string(cut));
    ResetRows();
    LoopbackSync peer(CutAt(cut));
    peer.script->QueueDownload(Change());
    peer.script->QueueDownload(Change());
    Sync(peer.server, "KeepPartialDownload=yes");
    kept += LastResult().partial_download_kept != 0 ? 1 : 0;
    const std::string image = ReadBytes(file);
    runtime::RuntimeDisconnectSlot(sqlca_, static_cast<uint8_t>(slot_));
    slot_ = -1;
    WriteBytes(file, image);
    const std::string parameters = "DBF=" + file.string() + ";UID=txt;PWD=kqz";
    slot_ = runtime::RuntimeConnect(sqlca_, parameters.c_str(), nullptr, nullptr, nullptr);
    ASSERT_GE(slot_, 0) << sqlca_.sqlcode;
    const Table seen = Rows();
    ASSERT_TRUE(seen == kBefore || seen == kAfter);
    EXPECT_FALSE(HeldRows());
    EXPECT_TRUE(runtime::ValidateDatabase(
        sqlca_, nullptr, 0, runtime::kValidatePages | runtime::kValidateTables, nullptr, nullptr))
        << sqlca_.sqlcode;
    ASSERT_EQ(Recover(peer.script), 0) << Parameter(1);
    EXPECT_EQ(Rows(), kAfter);
    EXPECT_FALSE(HeldRows());
  }
  EXPECT_GT(kept, 0);
}

// Over HTTP a break in the download is taken up by the stream's own resumption; without it, by
// continuing the kept download. Either way the long value arrives whole.
TEST_F(DownloadResumeTest, ACutHttpDownloadArrivesWhole) {
  stream_kind_ = "http";
  std::string body;
  for (int i = 0; i < 9000; ++i) body += static_cast<char>('A' + i % 26);
  const std::string data = DownloadData(1).End().UpsertDoc(1, body, 1000).End().Text();
  constexpr size_t kStride = 1499;
  constexpr size_t kLast = 12000;
  for (const bool resumption : {true, false}) {
    SCOPED_TRACE(resumption ? "stream resumption" : "no stream resumption");
    stream_extra_ = resumption ? "" : ";_http_enable_resumption=0";
    int taken_up = 0;
    int continued = 0;
    for (size_t cut = 200; cut < kLast; cut += kStride) {
      SCOPED_TRACE("cut at byte " + std::to_string(cut));
      MakeDatabase("http" + std::to_string(cut) + (resumption ? "r" : "") + ".zdb");
      SyncServerOptions options = CutAt(cut);
      options.http = true;
      LoopbackSync peer(options);
      peer.script->QueueDownload(data);
      const int32_t code = Sync(peer.server, "KeepPartialDownload=yes");
      taken_up += code == 0 && peer.server.Connections() > 1 ? 1 : 0;
      if (code != 0) {
        ASSERT_EQ(code, static_cast<int32_t>(SqlCode::kCommunicationsError)) << Parameter(1);
        SyncServerOptions again;
        again.http = true;
        SyncServer second([s = peer.script](const qv_peers::SyncRecord& r) { return (*s)(r); },
                          again);
        const bool kept = LastResult().partial_download_kept != 0;
        continued += kept ? 1 : 0;
        if (!kept) peer.script->QueueDownload(data);
        ASSERT_EQ(Sync(second, kept ? "ContinueDownload=yes" : ""), 0) << Parameter(1);
      }
      EXPECT_EQ(Docs(), (Table{{1, body}}));
      EXPECT_FALSE(HeldRows());
    }
    EXPECT_GT(resumption ? taken_up : continued, 0);
  }
}

}  // namespace
}  // namespace zm::sync
