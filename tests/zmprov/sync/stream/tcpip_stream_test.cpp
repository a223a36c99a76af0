/*
 * Tests TcpipClientSyncStream on its own over real loopback sockets and pins down the code, system
 * code and text that a failure leaves in the error record. Layer parses a parameter text and owns
 * the callbacks and the error record given to the stream; a test then calls Init, Connect and the
 * reads or writes, in that order. Malformed values fail in Init, while unknown hosts or adapters,
 * refused connections and used-up port ranges get through Init and fail in Connect. The dial-up
 * functions are shared by the whole process, so they are installed for one scope and cleared
 * again.
 */
#include "zmprov/sync/stream/tcpip_stream.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/peers/loopback/loopback_server.h"

namespace zm::sync {
namespace {

struct Layer {
  // The stream is declared last because it is constructed with the error record and the callbacks,
  // which must exist before it. The null argument stands for the layer below: this one is the
  // bottom.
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
    // TCP may deliver the five bytes in pieces, so the peer collects until it has them all or the
    // client stops sending.
    while (in.size() < 5 && peer.ReadSome(in)) {
    }
    peer.WriteAll("got " + in);
  });
  Layer t(PortText(server.Port()));
  ASSERT_TRUE(t.layer.Init(t.parameters));
  ASSERT_TRUE(t.layer.Connect());
  // The time of the last send is already set by connecting, before a byte has been written.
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
  // An orderly close reads as 0 and sets error 8 with system code 0, which tells it from a failed
  // socket call. Once the error is set, a further read gives -1.
  EXPECT_EQ(t.layer.Read(&byte, 1), 0);
  EXPECT_EQ(t.error.Code(), 8);
  EXPECT_EQ(t.error.SystemCode(), 0u);
  EXPECT_EQ(t.error.Joined(), "0");
  EXPECT_EQ(t.layer.Read(&byte, 1), -1);  // the error is kept
}

TEST(TcpipStreamTest, ClosedPortIsConnectErrorWithWinsockCode) {
  uint16_t port = 0;
  {
    // The server lives just long enough to yield a port number; after the block nothing listens
    // there, so the connection is refused. 10061 is Winsock's number for that, expected here
    // whatever the platform's own number is.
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
    // The counter is raised before it is compared, so the first poll gives 1 < 1, which is false,
    // and cancels the read. The callback is set after the stream was constructed, so the stream
    // must not rely on a copy made in its constructor.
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
  // 74 reports a port above 65535. In a range just the offending end is named: 5000-70000 gives
  // 70000. The other rows hand back the whole value that couldn't be read.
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
  // The host can't be resolved, so the byte can arrive only if the connection goes to the proxy's
  // address. With no proxy_port given, the port comes from _default_proxy_port.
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
  // The range is well formed, so Init takes it; Connect fails once its single port proves to be
  // taken.
  EXPECT_EQ(t.error.Code(), 60);
}

TEST(TcpipStreamTest, UnknownHostIsResolveError) {
  Layer t("host=nowhere.invalid;port=1");
  ASSERT_TRUE(t.layer.Init(t.parameters));
  EXPECT_FALSE(t.layer.Connect());
  EXPECT_EQ(t.error.Code(), 57);
  EXPECT_EQ(t.error.Joined(), "nowhere.invalid");
}

TEST(TcpipStreamThreadTest, AdapterIsFoundByNameAndAnUnknownOneIsResolveError) {
  qv_peers::LoopbackServer server([](qv_peers::PeerConnection& peer) { peer.WriteAll("a"); });
  {
    // Adapter names compare without regard to case; the loopback adapter binds 127.0.0.1.
    Layer t(PortText(server.Port()) + ";network_adapter_name=LO");
    ASSERT_TRUE(t.layer.Init(t.parameters));
    ASSERT_TRUE(t.layer.Connect()) << t.error.Code() << " " << t.error.Joined();
    uint8_t byte = 0;
    EXPECT_EQ(t.layer.Read(&byte, 1), 1);
  }
  Layer t(PortText(server.Port()) + ";network_adapter_name=no-such-adapter");
  ASSERT_TRUE(t.layer.Init(t.parameters));
  EXPECT_FALSE(t.layer.Connect());
  EXPECT_EQ(t.error.Code(), 57);
  // The code is the same as for an unknown host, so the text is what tells which name failed.
  EXPECT_EQ(t.error.Joined(), "no-such-adapter");
}

// A double of the dial-up functions, which the platform does not have.
struct DialLog {
  static inline std::string dialled;
  static inline int hang_ups = 0;
  static inline bool answer = true;
  static bool Dial(const std::string& network, uintptr_t& connection) {
    // The separator makes a repeated dial visible: two calls would leave "field;field;".
    dialled += network + ";";
    connection = 7;
    return answer;
  }
  // Counts 1 for the connection that Dial handed out and 100 for any other, so a hang-up with the
  // wrong handle can't pass for a right one.
  static void HangUp(uintptr_t connection) { hang_ups += connection == 7 ? 1 : 100; }
};

// Resets the log as well, because its static members keep their values from one test to the next.
struct DialUpInstalled {
  DialUpInstalled() {
    DialLog::dialled.clear();
    DialLog::hang_ups = 0;
    DialLog::answer = true;
    SetDialUpFunctions({DialLog::Dial, DialLog::HangUp});
  }
  ~DialUpInstalled() { SetDialUpFunctions({}); }
};

TEST(TcpipStreamThreadTest, NamedNetworkIsDialledOnceAndHungUpUnlessLeftOpen) {
  qv_peers::LoopbackServer server([](qv_peers::PeerConnection&) {});
  const std::string text = PortText(server.Port()) + ";network_name=field";
  {
    Layer t(text);
    ASSERT_TRUE(t.layer.Init(t.parameters));
    EXPECT_FALSE(t.layer.Connect());
    EXPECT_EQ(t.error.Code(), 203);
    EXPECT_EQ(t.error.SystemCode(), kDialUnavailableCode);
  }
  DialUpInstalled dial_up;
  // Two connects must share one dial, so the network connection has to survive Disconnect. By the
  // end of Fini it has been hung up once, or not at all when it is to be left open.
  for (const bool leave_open : {false, true}) {
    DialLog::dialled.clear();
    DialLog::hang_ups = 0;
    Layer t(text + (leave_open ? ";network_leave_open=yes" : ""));
    ASSERT_TRUE(t.layer.Init(t.parameters));
    ASSERT_TRUE(t.layer.Connect());
    EXPECT_TRUE(t.layer.Disconnect());
    ASSERT_TRUE(t.layer.Connect());
    EXPECT_TRUE(t.layer.Disconnect());
    EXPECT_TRUE(t.layer.Fini());
    EXPECT_EQ(DialLog::dialled, "field;");
    EXPECT_EQ(DialLog::hang_ups, leave_open ? 0 : 1);
  }
  DialLog::answer = false;
  Layer t(text);
  ASSERT_TRUE(t.layer.Init(t.parameters));
  EXPECT_FALSE(t.layer.Connect());
  EXPECT_EQ(t.error.Code(), 204);
  EXPECT_EQ(t.error.SystemCode(), kDialUnavailableCode);
  EXPECT_EQ(t.error.Joined(), "field");
  EXPECT_TRUE(t.layer.Fini());
  // A refused dial is not hung up, although the double filled in a connection handle before it
  // refused.
  EXPECT_EQ(DialLog::hang_ups, 0);
}

}  // namespace
}  // namespace zm::sync
