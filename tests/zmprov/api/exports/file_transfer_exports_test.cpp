#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "quorvane/zmprov.h"
#include "tests/peers/sync/sync_server.h"
#include "tests/support/temp_home.h"

namespace {

using qv_peers::SyncRecord;

// Answers the first hello with a server hello (features 1) and one more record.
std::vector<SyncRecord> Hello(const SyncRecord& record) {
  if (record.type != 59) return {};
  std::string features(16, '\0');
  features[0] = 1;
  return {{record.id, 36, features}, {record.id, 2, ""}};
}

std::u16string Wide(const std::string& text) { return std::u16string(text.begin(), text.end()); }

// The listener stops the upload at its first report: the transfer ends with 218, the report
// carried the file's size, and the listener's loop ends with the transfer.
TEST(FileTransferExportsThreadTest, ListenerStopsAnUpload) {
  qv_test::TempHome home;
  {
    std::ofstream file(home.File("up.bin"), std::ios::binary);
    file << std::string(5000, 'u');
  }
  qv_peers::SyncServer server(Hello);
  const std::u16string folder = Wide(home.Path().string());
  const std::u16string where =
      Wide("host=localhost;timeout=20;port=" + std::to_string(server.Port()));

  ZMCallback* callback = ZMNativeCallbackCreate();
  ASSERT_NE(callback, nullptr);
  std::vector<NativeFileTransferStatus> reports;
  std::thread listener([&] {
    NativeFileTransferStatus status{};
    while (ZMNativeFileTransferCallback(callback, &status) == 1) {
      reports.push_back(status);
      ZMNativeFileTransferCallbackDone(callback, 1);
    }
  });
  NativeFileTransferResult result{};
  const char16_t* auth[] = {u"extra"};
  EXPECT_EQ(
      ZMNativeFileTransfer(0, u"up.bin", folder.c_str(), nullptr, ZM_STREAM_TCPIP, where.c_str(),
                           u"ann", nullptr, u"secret", u"v1", 0, auth, 1, &result, callback),
      0);
  listener.join();
  EXPECT_EQ(result.stream_error_code, ZM_STREAM_ERROR_CANCELLED);
  EXPECT_EQ(result.file_transferred, 0);
  ASSERT_FALSE(reports.empty());
  EXPECT_EQ(reports[0].total_bytes_low, 5000u);
  EXPECT_EQ(reports[0].total_bytes_high, 0u);
  // Terminated with the transfer: a late listener call returns at once.
  NativeFileTransferStatus late{};
  EXPECT_EQ(ZMNativeFileTransferCallback(callback, &late), 0);
  ZMNativeCallbackDestroy(callback);
}

// A transfer that cannot start still ends the listener's loop and fills the result.
TEST(FileTransferExportsThreadTest, MissingUserEndsTheListenerToo) {
  qv_test::TempHome home;
  ZMCallback* callback = ZMNativeCallbackCreate();
  int32_t first = -1;
  std::thread listener([&] {
    NativeFileTransferStatus status{};
    first = ZMNativeFileTransferCallback(callback, &status);
  });
  NativeFileTransferResult result{};
  EXPECT_EQ(ZMNativeFileTransfer(1, u"down.bin", nullptr, nullptr, 7, u"host=localhost", nullptr,
                                 nullptr, nullptr, u"v1", 1, nullptr, 0, &result, callback),
            0);
  listener.join();
  EXPECT_EQ(first, 0);
  EXPECT_EQ(result.stream_error_code, ZM_STREAM_ERROR_MISSING_FIELD);
  ZMNativeCallbackDestroy(callback);

  EXPECT_EQ(ZMNativeFileTransfer(1, nullptr, nullptr, nullptr, 0, nullptr, u"ann", nullptr, nullptr,
                                 u"v1", 0, nullptr, 0, &result, nullptr),
            0);
  EXPECT_EQ(result.stream_error_code, ZM_STREAM_ERROR_MISSING_FIELD);
}

}  // namespace
