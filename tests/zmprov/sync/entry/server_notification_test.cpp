/*
 * Runs the server-notification table function against a peer server inside the test process and
 * checks both ends of the exchange. The scripted answer goes out when a request ends, the function
 * turns it into the text a statement would see, and the server's record log then shows which
 * request bytes were sent. The fixture supplies the database, the engine lock is held around the
 * calls, and the server's port is written into the stream text that goes in as the first argument.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "tests/peers/sync/sync_server.h"
#include "tests/zmprov/query/functions/call_fixture.h"
#include "tests/zmprov/sync/download/download_fixture.h"
#include "zmprov/engine/database/database_object.h"
#include "zmprov/engine/lock/engine_lock.h"
#include "zmprov/query/functions/table/builtin_table.h"

namespace zm::sync {
namespace {

using qv_peers::SyncRecord;

// Prefixes the text with its length as two bytes, low byte first: "ask" becomes 3, 0, 'a', 's',
// 'k'. Two bytes hold at most 65535, so longer text must not be passed.
std::string Text16(std::string_view text) {
  return std::string{static_cast<char>(text.size() & 0xff), static_cast<char>(text.size() >> 8)} +
         std::string(text);
}

// Answers the end of a request (record 24) with the text "[n1]ok".
std::vector<SyncRecord> Answer(const SyncRecord& record) {
  if (record.type != 24) return {};
  // The explicit length 3 keeps the NUL in the string; without it the constructor would stop at
  // "n1".
  return {{10002, 18, "\xc9" + Text16(std::string("n1\0", 3)) + Text16("ok")}};
}

// The server-notification function as a statement would call it, on a database with
// synchronization enabled (the fixture enables it).
class ServerNotificationTest : public DownloadTest {
 protected:
  test::Arg Call(uint16_t port, const std::vector<test::Arg>& rest) {
    std::vector<test::Arg> args{
        test::Text("tcpip{host=localhost;port=" + std::to_string(port) + ";timeout=20}")};
    args.insert(args.end(), rest.begin(), rest.end());
    // The result starts out as null, so a caller that finds it not null knows the function has set
    // it.
    test::Arg result{std::make_shared<DataValue>(SqlType::kVarchar, kWidth), true};
    result.value->SetZero();
    test::EvalCall(kOpServerNotification, kWidth, args, *result.value, result.null);
    return result;
  }
  static std::string Str(const test::Arg& a) {
    return std::string(reinterpret_cast<const char*>(a.value->Bytes()), a.value->StoredLength());
  }

  static constexpr uint16_t kWidth = 40;
};

TEST_F(ServerNotificationTest, AsksTheServerWithTheGivenTextOrTheRemoteId) {
  qv_peers::SyncServer server(Answer);
  EngineLockGuard lock(sqlca_);
  const test::Arg given = Call(server.Port(), {test::Text("ask"), test::Text("dev")});
  ASSERT_EQ(sqlca_.sqlcode, 0);
  ASSERT_FALSE(given.null);
  EXPECT_EQ(Str(given), "[n1]ok");

  // With a null second argument the function falls back on this option, which the last request
  // below must carry.
  ASSERT_TRUE(CurrentDatabase()->SetRemoteIdOption("rid-7", 5));
  const test::Arg defaulted =
      Call(server.Port(), {test::Text("ask"), test::Null(SqlType::kVarchar)});
  ASSERT_EQ(sqlca_.sqlcode, 0);
  EXPECT_EQ(Str(defaulted), "[n1]ok");

  const std::vector<SyncRecord> received = server.Received();
  std::vector<std::string> requests;
  for (const SyncRecord& r : received) {
    if (r.type == 47) requests.push_back(r.payload);
  }
  const std::string head = "\xc8" + std::string("\x08US-ASCII") + Text16("ask");
  EXPECT_EQ(requests, (std::vector<std::string>{head + Text16("dev"), head + Text16("rid-7")}));
}

}  // namespace
}  // namespace zm::sync
