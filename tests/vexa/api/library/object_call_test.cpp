#include "tests/peers/messaging/messaging_server.h"
#include "tests/peers/messaging/object_calls.h"
#include "tests/vexa/api/library/library_fixture.h"

namespace vexa_library_test {
namespace {

class ObjectCallTest : public LibraryTest {
 protected:
  void SetUp() override {
    StartAs(u"App");
    Configure(server_.Port());
    ASSERT_EQ(DLL_createVOObject(&proxy_), 0);
  }
  void TearDown() override { EXPECT_EQ(DLL_deleteVOObject(proxy_), 0); }

  qv_peers::MessagingServer server_;
  qv_peers::ObjectCallServer calls_{server_};
  VXHandle proxy_ = 0;
};

TEST_F(ObjectCallTest, ASynchronousCallSendsItsParametersAndReadsTheAnswer) {
  calls_.SetMethodScript("m", [](const qv_peers::ObjectCall&) {
    return qv_peers::CallAnswerWriter().Int("Result", 42, 1).Text("Name", "ok", 1).Finish(101);
  });
  ASSERT_EQ(DLL_setIntParam(proxy_, u"Count", 5, VXMODE_Input), 0);
  ASSERT_EQ(DLL_setStringParam(proxy_, u"Label", u"first", VXMODE_Output), 0);
  // Mode 6 changes the parameter of the name, whatever its case.
  ASSERT_EQ(DLL_setStringParam(proxy_, u"LABEL", u"second", VXMODE_Change), 0);
  EXPECT_EQ(DLL_setStringParam(proxy_, u"Missing", u"x", VXMODE_Change), VXERR_ParamNotFound);
  // The answer fills the output parameters that the request declares.
  ASSERT_EQ(DLL_setIntParam(proxy_, u"Result", 0, VXMODE_Output), 0);
  ASSERT_EQ(DLL_setStringParam(proxy_, u"Name", nullptr, VXMODE_Output), 0);
  int32_t request_id = -1;
  ASSERT_EQ(DLL_execute(proxy_, VXCALL_Synchronous, 30, nullptr, 0, nullptr, nullptr, u"A", u"m",
                        &request_id),
            0);
  EXPECT_EQ(request_id, 0);

  const std::vector<qv_peers::ObjectCall> seen = calls_.Calls();
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].address, "A");
  EXPECT_EQ(seen[0].method, "m");
  const qv_peers::CallParam* count = seen[0].Find("Count");
  ASSERT_NE(count, nullptr);
  EXPECT_EQ(count->kind, 0);
  EXPECT_EQ(count->Number(), 5);
  const qv_peers::CallParam* label = seen[0].Find("Label");
  ASSERT_NE(label, nullptr);
  EXPECT_EQ(label->kind, 1);
  EXPECT_EQ(label->Text(), "second");

  int32_t result = 0;
  EXPECT_EQ(DLL_getIntParam(proxy_, u"result", &result), 0);
  EXPECT_EQ(result, 42);
  char16_t* name = nullptr;
  EXPECT_EQ(DLL_getStringParam(proxy_, u"Name", &name), 0);
  // The same out pointer again: the first block is freed by the library.
  EXPECT_EQ(DLL_getStringParam(proxy_, u"Name", &name), 0);
  EXPECT_EQ(Take(name), u"ok");
  // A getter of the wrong type reports it without recording it.
  EXPECT_EQ(DLL_getIntParam(proxy_, u"Name", &result), VXERR_ParamWrongType);
  EXPECT_EQ(LastError().first, 0);
}

TEST_F(ObjectCallTest, BinariesGoBothWays) {
  calls_.SetMethodScript("bin", [](const qv_peers::ObjectCall& call) {
    const qv_peers::CallParam* in = call.Find("In");
    return qv_peers::CallAnswerWriter()
        .Binary("Out", (in != nullptr ? in->value : std::string()) + "!", 1)
        .Finish(101);
  });
  const uint8_t bytes[] = {1, 2, 3};
  ASSERT_EQ(DLL_setBinaryParam(proxy_, u"In", bytes, 3, VXMODE_Input), 0);
  ASSERT_EQ(DLL_setBinaryParam(proxy_, u"Out", nullptr, 0, VXMODE_Output), 0);
  ASSERT_EQ(DLL_execute(proxy_, VXCALL_Synchronous, 30, nullptr, 0, nullptr, nullptr, u"A", u"bin",
                        nullptr),
            0);
  uint8_t* block = nullptr;
  int32_t count = 0;
  ASSERT_EQ(DLL_getBinaryParam(proxy_, u"Out", &block, &count), 0);
  ASSERT_EQ(count, 4);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(block), 4), std::string("\x01\x02\x03!", 4));
  std::free(block);
}

int reader_calls = 0;
int32_t remaining = 0;

// Hands out `remaining` bytes of 'x' in the pieces the library asks for.
int32_t ReadReport(uint8_t* buffer, int32_t size) {
  ++reader_calls;
  const int32_t n = size < remaining ? size : remaining;
  for (int32_t i = 0; i < n; ++i) buffer[i] = 'x';
  remaining -= n;
  return n;
}

TEST_F(ObjectCallTest, AStreamedBinaryIsReadWhileSentAndForgottenWithTheParameters) {
  remaining = 300000;
  ASSERT_EQ(DLL_setStreamedBinaryParam(proxy_, u"Report", &ReadReport, VXMODE_Input), 0);
  ASSERT_EQ(DLL_execute(proxy_, VXCALL_Synchronous, 30, nullptr, 0, nullptr, nullptr, u"A",
                        u"upload", nullptr),
            0);
  const std::vector<qv_peers::ObjectCall> seen = calls_.Calls();
  ASSERT_EQ(seen.size(), 1u);
  const qv_peers::CallParam* report = seen[0].Find("Report");
  ASSERT_NE(report, nullptr);
  EXPECT_EQ(report->code, 25);
  EXPECT_EQ(report->value, std::string(300000, 'x'));

  ASSERT_EQ(DLL_clearParams(proxy_), 0);
  const int calls_before = reader_calls;
  ASSERT_EQ(DLL_execute(proxy_, VXCALL_Synchronous, 30, nullptr, 0, nullptr, nullptr, u"A",
                        u"upload", nullptr),
            0);
  EXPECT_EQ(reader_calls, calls_before);
  EXPECT_EQ(calls_.Calls().back().params.size(), 0u);
}

TEST_F(ObjectCallTest, AnUnreachableServerGivesTheConnectionsError) {
  int32_t port = 0;
  {
    qv_peers::MessagingServer gone;
    port = gone.Port();
  }
  ASSERT_EQ(DLL_setConnectionProperties2(u"127.0.0.1", port, u"c", u"user", u"activation", 0, u"/"),
            VX_ServerSettingsChanged);
  VXHandle proxy = 0;
  ASSERT_EQ(DLL_createVOObject(&proxy), 0);
  const int32_t result =
      DLL_execute(proxy, VXCALL_Synchronous, 5, nullptr, 0, nullptr, nullptr, u"A", u"m", nullptr);
  EXPECT_NE(result, 0);
  EXPECT_EQ(LastError().first, result);
  EXPECT_EQ(DLL_deleteVOObject(proxy), 0);
}

TEST_F(ObjectCallTest, AProxyWithoutServerIsHandedOutWithItsError) {
  ASSERT_EQ(DLL_setProperty(1, u"elsewhere.example"), 0);
  VXHandle proxy = 0;
  EXPECT_EQ(DLL_createVOObject(&proxy), 0);
  EXPECT_NE(proxy, 0u);
  EXPECT_EQ(DLL_deleteVOObject(proxy), 0);
  EXPECT_EQ(DLL_deleteVOObject(0), 0);
}

}  // namespace
}  // namespace vexa_library_test
