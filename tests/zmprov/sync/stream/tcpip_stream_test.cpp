#include "zmprov/sync/stream/tcpip_stream.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/peers/loopback/loopback_server.h"

namespace zm::sync {
namespace {

struct Layer {
  explicit Layer(const std::string& text) : layer(nullptr, error, callbacks) {
    EXPECT_EQ(parameters.Parse(text), OptionResult::kOk);
  }
  AllocatorCallbacks callbacks;
  StreamErrorInfo error;
  OptionList parameters;
  TcpipClientSyncStream layer;
};

std::string PortText(uint16_t port) { return "host=127.0.0.1;port=" + std::to_string(port); }

TEST(TcpipStreamThreadTest, BytesGoBothWays) {
  qv_peers::LoopbackServer server([](qv_peers::PeerConnection& peer) {
    std::string in;
    while (in.size() < 5 && peer.ReadSome(in)) {
    }
    peer.WriteAll("got " + in);
  });
  Layer t(PortText(server.Port()));
  ASSERT_TRUE(t.layer.Init(t.parameters));
  ASSERT_TRUE(t.layer.Connect());
  EXPECT_NE(t.layer.GetOption(1, static_cast<uint32_t>(StreamOption::kLastSendTime)), 0u);
  EXPECT_EQ(t.layer.WriteAll(reinterpret_cast<const uint8_t*>("hello"), 5), 5);
  uint8_t buffer[9] = {};
  EXPECT_EQ(t.layer.ReadAll(buffer, 9), 9);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(buffer), 9), "got hello");
  EXPECT_TRUE(t.layer.Disconnect());
}

TEST(TcpipStreamThreadTest, PeerThatClosesGivesReceiveErrorWithZero) {
  qv_peers::LoopbackServer server([](qv_peers::PeerConnection& peer) { peer.Close(); });
  Layer t(PortText(server.Port()));
  ASSERT_TRUE(t.layer.Init(t.parameters));
  ASSERT_TRUE(t.layer.Connect());
  uint8_t byte = 0;
  EXPECT_EQ(t.layer.Read(&byte, 1), 0);
  EXPECT_EQ(t.error.Code(), 8);
  EXPECT_EQ(t.error.SystemCode(), 0u);
  EXPECT_EQ(t.error.Joined(), "0");
  EXPECT_EQ(t.layer.Read(&byte, 1), -1);  // the error is kept
}

TEST(TcpipStreamTest, ClosedPortIsConnectErrorWithWinsockCode) {
  uint16_t port = 0;
  {
    qv_peers::LoopbackServer server([](qv_peers::PeerConnection&) {});
    port = server.Port();
  }
  Layer t(PortText(port));
  ASSERT_TRUE(t.layer.Init(t.parameters));
  EXPECT_FALSE(t.layer.Connect());
  EXPECT_EQ(t.error.Code(), 63);
  EXPECT_EQ(t.error.SystemCode(), 10061u);
}

TEST(TcpipStreamThreadTest, StalledPeerTimesOutAndPollCancels) {
  qv_peers::LoopbackServer server(
      [](qv_peers::PeerConnection& peer) { peer.Pause(std::chrono::seconds(10)); });
  {
    Layer t(PortText(server.Port()) + ";timeout=1");
    ASSERT_TRUE(t.layer.Init(t.parameters));
    ASSERT_TRUE(t.layer.Connect());
    uint8_t byte = 0;
    EXPECT_EQ(t.layer.Read(&byte, 1), -1);
    EXPECT_EQ(t.error.Code(), 201);
    EXPECT_EQ(t.error.Joined(), "1");
  }
  {
    Layer t(PortText(server.Port()));
    int polls = 0;
    t.callbacks.poll = [](void* context) { return ++*static_cast<int*>(context) < 1; };
    t.callbacks.poll_context = &polls;
    ASSERT_TRUE(t.layer.Init(t.parameters));
    ASSERT_TRUE(t.layer.Connect());
    uint8_t byte = 0;
    EXPECT_EQ(t.layer.Read(&byte, 1), -1);
    EXPECT_EQ(t.error.Code(), 218);
  }
}

TEST(TcpipStreamTest, BadParametersFailInit) {
  struct Case {
    const char* text;
    uint16_t code;
    const char* parameter;
  };
  const Case cases[] = {
      {"port=70000", 74, "70000"},
      {"timeout=soon", 2, "soon"},
      {"client_port=a-b", 3, "a-b"},
      {"network_leave_open=maybe", 4, "maybe"},
      {"client_port=5000-70000", 74, "70000"},
  };
  for (const Case& c : cases) {
    Layer t(c.text);
    EXPECT_FALSE(t.layer.Init(t.parameters)) << c.text;
    EXPECT_EQ(t.error.Code(), c.code) << c.text;
    EXPECT_EQ(t.error.Joined(), c.parameter) << c.text;
  }
}

TEST(TcpipStreamThreadTest, ProxyHostTakesTheDefaultProxyPort) {
  qv_peers::LoopbackServer server([](qv_peers::PeerConnection& peer) { peer.WriteAll("p"); });
  Layer t("host=nowhere.invalid;port=1;proxy_host=127.0.0.1;_default_proxy_port=" +
          std::to_string(server.Port()));
  ASSERT_TRUE(t.layer.Init(t.parameters));
  ASSERT_TRUE(t.layer.Connect());
  uint8_t byte = 0;
  EXPECT_EQ(t.layer.Read(&byte, 1), 1);
  EXPECT_EQ(byte, 'p');
}

TEST(TcpipStreamThreadTest, BusyClientPortRangeIsExhausted) {
  qv_peers::LoopbackServer server([](qv_peers::PeerConnection&) {});
  const std::string busy = std::to_string(server.Port());
  // The only port of the range is the one the server listens on.
  Layer t(PortText(server.Port()) + ";client_port=" + busy + "-" + busy);
  ASSERT_TRUE(t.layer.Init(t.parameters));
  EXPECT_FALSE(t.layer.Connect());
  EXPECT_EQ(t.error.Code(), 60);
}

TEST(TcpipStreamTest, UnknownHostIsResolveError) {
  Layer t("host=nowhere.invalid;port=1");
  ASSERT_TRUE(t.layer.Init(t.parameters));
  EXPECT_FALSE(t.layer.Connect());
  EXPECT_EQ(t.error.Code(), 57);
  EXPECT_EQ(t.error.Joined(), "nowhere.invalid");
}

}  // namespace
}  // namespace zm::sync
