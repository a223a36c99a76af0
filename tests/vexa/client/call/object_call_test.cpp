// Object calls against the loopback messaging server: the request bytes, answers 101 and 108,
// unknown answers, the request block, the limits of the header and a body that fails while it
// is sent.
#include <string>
#include <vector>

#include "tests/vexa/client/call/call_fixture.h"
#include "vexa/client/call/object.h"

namespace vexa_call_test {
namespace {

using qv_peers::CallAnswerWriter;
using qv_peers::ObjectCall;

class ObjectCallTest : public CallTest {
 protected:
  void SetUp() override {
    CallTest::SetUp();
    ASSERT_EQ(connection_->Connect(), 0);
    object_ = std::make_unique<vo::CvoObject>(connection_.get());
  }
  void TearDown() override {
    object_.reset();
    CallTest::TearDown();
  }
  int32_t Run(const char16_t* address, const char16_t* method,
              vo::CvoRequestOptions* options = nullptr, vo::CvoObject* object = nullptr) {
    vo::ClearLastError();
    (object != nullptr ? object : object_.get())->Execute(options, address, method);
    return vo::LastErrorCode();
  }

  std::unique_ptr<vo::CvoObject> object_;
};

TEST_F(ObjectCallTest, RequestBytesAreTheHeaderNamesAndParameters) {
  const int32_t count = 5;
  object_->AddParam(u"Count", vo::kCodeInt, true, &count);
  ASSERT_EQ(Run(u"A", u"m"), 0);
  const std::vector<ObjectCall> calls = calls_.Calls();
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(Hex(calls[0].body),
            "0C"
            "00"
            "00"
            "0016"
            "0065"
            "00000000"
            "FFFF"
            "FFFF"
            "01"
            "01"
            "01"
            "4100"
            "6D00"
            "07"
            "00"
            "05"
            "43006F0075006E007400"
            "00000005");
  EXPECT_EQ(calls[0].url_b.rfind("wm://vo/rmi", 0), 0u);
  // A poll announces its own count and sends no output parameters.
  vo::CvoObject poller(connection_.get());
  poller.AddParam(u"Out", vo::kCodeInt, false, &count);
  vo::CvoRequestOptions poll;
  poll.call_type = vo::kCallServerPoll;
  ASSERT_EQ(Run(u"", u"", &poll, &poller), 0);
  EXPECT_EQ(Hex(calls_.Calls().back().body),
            "0C000000120086"
            "00000000"
            "FFFFFFFF"
            "000000");
  // The server version was fetched once, before the first call.
  EXPECT_EQ(calls_.VersionRequests(), 1);
  EXPECT_EQ(vo::ServerVersionInfo::GetProtocolVersion(), 12);
}

TEST_F(ObjectCallTest, EchoUpdatesEveryKindOfParameterInPlace) {
  const int32_t number = -7;
  const bool flag = true;
  const double real = 2.5;
  const int64_t wide = 0x0102030405060708;
  vo::CvoBinary bytes(std::vector<uint8_t>{1, 2, 3});
  object_->AddParam(u"S", vo::kCodeString, true, u"text");
  object_->AddParam(u"I", vo::kCodeInt, true, &number);
  object_->AddParam(u"B", vo::kCodeBoolean, true, &flag);
  object_->AddParam(u"D", vo::kCodeDouble, true, &real);
  object_->AddParam(u"W", vo::kCodeInt64AsInput, true, &wide);
  object_->AddParam(u"Bin", vo::kCodeBinary, true, &bytes);
  ASSERT_EQ(Run(u"VOInternalVO", u"Echo"), 0);
  vo::CvoParams* params = object_->params();
  EXPECT_EQ(params->Find(u"S", false)->GetStringCopy().value_or(u""), u"text");
  EXPECT_EQ(params->Find(u"I", false)->GetInt(), -7);
  EXPECT_TRUE(params->Find(u"B", false)->GetBoolean());
  EXPECT_EQ(params->Find(u"W", false)->type(), vo::kCodeInt64);
  uint32_t length = 0;
  EXPECT_EQ(params->Find(u"Bin", false)->GetBinaryBytes(&length), (std::vector<uint8_t>{1, 2, 3}));
  const ObjectCall call = calls_.Calls().back();
  EXPECT_EQ(Hex(call.Find("W")->value), "0102030405060708");
  EXPECT_EQ(Hex(call.Find("D")->value), "4004000000000000");
}

TEST_F(ObjectCallTest, ServerErrorAnswersFillTheErrorRecord) {
  calls_.SetMethodScript("Fail", [](const ObjectCall&) {
    return CallAnswerWriter()
        .Int("EC", 1234)
        .Int("NEC", 9)
        .Text("MSG", "extra")
        .Text("DET", "detail")
        .Text("SRC", "server.cpp")
        .Finish(108);
  });
  EXPECT_EQ(Run(u"X", u"Fail"), 1234);
  const vo::ThreadErrorState& error = vo::GetThreadErrorState();
  EXPECT_EQ(error.NativeCode(), 9);
  EXPECT_EQ(error.ExtraMessage(), u"extra");
  EXPECT_EQ(error.Text(), u"detail");

  // An error answer whose code is 0 or missing, and an unknown answer, are failures.
  calls_.SetMethodScript(
      "Zero", [](const ObjectCall&) { return CallAnswerWriter().Int("EC", 0).Finish(108); });
  calls_.SetMethodScript("Odd", [](const ObjectCall&) { return CallAnswerWriter().Finish(107); });
  EXPECT_EQ(Run(u"X", u"Zero"), 1710);
  ASSERT_EQ(connection_->IsConnected() ? 0 : connection_->Connect(), 0);
  EXPECT_EQ(Run(u"X", u"Odd"), 1710);
}

TEST_F(ObjectCallTest, AReceivedBlockTravelsWithEveryLaterRequest) {
  const std::string block = "0123456789abcdef";
  calls_.SetMethodScript("Open",
                         [&](const ObjectCall&) { return CallAnswerWriter().Finish(101, block); });
  ASSERT_EQ(Run(u"A", u"Open"), 0);
  EXPECT_TRUE(object_->holds_block());
  ASSERT_EQ(Run(u"A", u"m"), 0);
  const ObjectCall second = calls_.Calls().back();
  EXPECT_EQ(second.flags, 0x01);
  EXPECT_EQ(second.header_length, 18 + 4 + 16);
  EXPECT_EQ(second.block, block);
}

TEST_F(ObjectCallTest, NamesAndCountsThatDoNotFitTheHeaderAreRefused) {
  const std::u16string longest(255, u'm');
  const std::u16string too_long(256, u'm');
  EXPECT_EQ(Run(u"A", longest.c_str()), 0);
  EXPECT_EQ(calls_.Calls().back().method.size(), 255u);
  EXPECT_EQ(Run(u"A", too_long.c_str()), 1708);
  EXPECT_EQ(Run(too_long.c_str(), u"m"), 1708);
  for (int32_t i = 0; i < 256; ++i) object_->AddParam(u"p", vo::kCodeInt, true, &i);
  EXPECT_EQ(Run(u"A", u"m"), 1724);
  EXPECT_EQ(calls_.Calls().size(), 1u);
}

// A chunk source that fails after its first chunk.
class FailingReader : public vo::VoBinaryStreamReader {
 public:
  int32_t Read(uint8_t* buffer, int32_t size) override {
    if (calls_++ == 0) {
      std::fill(buffer, buffer + std::min(size, 10), uint8_t{7});
      return std::min(size, 10);
    }
    vo::ReportError(4242, u"test", __LINE__);
    return -1;
  }

 private:
  int calls_ = 0;
};

TEST_F(ObjectCallTest, ABodyThatFailsWhileSentEndsTheCallWithItsOwnError) {
  FailingReader reader;
  object_->AddParam(u"Stream", vo::kCodeChunked, true, &reader);
  const int32_t result = Run(u"A", u"m");
  EXPECT_NE(result, 0);
  EXPECT_NE(result, 516);
  // The cut request never reached the server as a call.
  EXPECT_TRUE(calls_.Calls().empty());
}

TEST_F(ObjectCallTest, JvoCapableServerGetsTheTranslatedMethodOnItsChannel) {
  vo::ServerVersionInfo::Reset();
  calls_.SetVersionLines("ServerVersionString=2.3.1.0\nVOProtocolVersion=12\n");
  vo::CvoRequestOptions options;
  ASSERT_EQ(Run(u"VONET:ZARNBRIDGE.DLL:ZARNMESSAGECHANNEL", u"Execute", &options), 0);
  EXPECT_TRUE(options.jvo_channel);
  const ObjectCall call = calls_.Calls().back();
  EXPECT_EQ(call.method, "execute");
  EXPECT_EQ(call.address, "jvo:com.quorvane.zarn.jvo.services.MessageChannelObject");
  EXPECT_EQ(server_.Exchanges().back().suffix,
            "wm2/App/com.quorvane.zarn.jvo.services.MessageChannelObject");
  // The flag follows the address of each call.
  ASSERT_EQ(Run(u"A", u"m", &options), 0);
  EXPECT_FALSE(options.jvo_channel);
}

}  // namespace
}  // namespace vexa_call_test
