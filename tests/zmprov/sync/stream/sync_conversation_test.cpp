/*
 * Sends records through complete client stacks (plain TCP, HTTP, TLS, HTTPS, zlib, and HTTP
 * proxies) to a loopback SyncServer and checks what arrives at both ends. A test starts the
 * server, then builds a Conversation from a layer word and a parameter text holding the server's
 * port, so the server has to come first. Run connects, sends one record 59 and reads the two
 * records that Probe answers with. The tests then compare the record types, the stream error code
 * and what the server or proxy has logged.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/peers/certificates/test_certificates.h"
#include "tests/peers/sync/http_proxy.h"
#include "tests/peers/sync/sync_server.h"
#include "tests/zmprov/sync/stream/plugin_paths.h"
#include "zmprov/sync/stream/record_stream.h"
#include "zmprov/sync/stream/stream_context.h"

namespace zm::sync {
namespace {

using qv_peers::SyncFault;
using qv_peers::SyncRecord;
using qv_peers::SyncServerOptions;

// Answers a record 59 with a 36 (supported 1) and a 2, both repeating its id.
std::vector<SyncRecord> Probe(const SyncRecord& record) {
  if (record.type != 59) return {};
  return {{record.id, 36, std::string(1, '\x01')}, {record.id, 2, ""}};
}

struct Conversation {
  // Prepares the stack and opens the record stream on its top layer, but leaves connecting to Run.
  // If the stack can't be built, the pointer stays null and Run returns false, so a test sees a
  // failed run with the code in error rather than a crash.
  Conversation(const std::string& word, const std::string& text) {
    context.RegisterBuiltIns(true);
    platform::SystemError system = platform::SystemError::kSuccess;
    zlib = platform::Library::Load(testing::PluginPath("libtwczlib16.so"), &system);
    if (zlib != nullptr) {
      context.SetFactory(LayerType::kZlib,
                         zlib->SymbolAs<LayerFactory>(LayerFactoryEntryName(LayerType::kZlib)));
    }
    context.EnsureTlsPlugin(TlsType::kRsa, nullptr, testing::PluginPath("libtwcrsa16.so").c_str(),
                            nullptr, error);
    EXPECT_EQ(parameters.Parse(text), OptionResult::kOk);
    // The options carry the certificate text as an address and a size in decimal digits. The text
    // is therefore kept in a member, which must stay unchanged as long as the stack may read it.
    trusted = qv_peers::TestCertificates::Get().authority.certificate_pem;
    parameters.Append("_trusted_certs_ptr",
                      std::to_string(reinterpret_cast<uintptr_t>(trusted.data())));
    parameters.Append("_trusted_certs_size", std::to_string(trusted.size()));
    stack = BuildStreamStack(context, word, error, parameters, callbacks);
    if (stack) records.Open(stack->top, callbacks, error, kRecordBufferSize);
  }
  // The stack is disconnected and released in the destructor's body, while the context, the
  // options and the certificate text it was built from are all still alive.
  ~Conversation() {
    if (stack) {
      stack->top->Disconnect();
      ReleaseStreamStack(context, std::move(stack));
    }
  }
  // Sends the probe with a password and a large field, then reads the answers.
  bool Run(std::vector<uint16_t>& types) {
    if (!stack || !stack->top->Connect()) return false;
    const std::string large(9000, 'L');
    if (!records.BeginRecord(59) || !records.WriteU64(1) ||
        !records.WriteScrambledString("secret", 6) || !records.WriteString16(large) ||
        !records.FlushMessage(true)) {
      return false;
    }
    // Probe copies the request's id into both answers, so 10000 is the id under which the 59
    // travelled. The type is stored before the id is checked, so a wrong id still leaves the type
    // for the test to show.
    for (int i = 0; i < 2; ++i) {
      if (!records.NextRecord()) return false;
      types.push_back(records.RecordType());
      if (records.RecordId() != 10000) return false;
    }
    return true;
  }

  // Declared before the context and so destroyed after it: the context holds a factory function
  // that lives in this library.
  std::unique_ptr<platform::Library> zlib;
  StreamContext context;
  AllocatorCallbacks callbacks;
  StreamErrorInfo error;
  OptionList parameters;
  std::string trusted;
  std::unique_ptr<StreamStack> stack;
  RecordStream records;
};

std::string Where(uint16_t port) {
  return "host=localhost;url_suffix=sync;timeout=20;port=" + std::to_string(port);
}

TEST(SyncConversationThreadTest, ProbeTravelsOverEveryTransport) {
  struct Case {
    const char* word;
    SyncServerOptions options;
    const char* extra;
  };
  SyncServerOptions http;
  http.http = true;
  // Copied from http, so this server also speaks HTTP; it is paired below with a client set to
  // version 1.0 without persistent connections.
  SyncServerOptions chunked_closing = http;
  chunked_closing.chunked = true;
  chunked_closing.close_each = true;
  SyncServerOptions basic = http;
  basic.basic_user = "u:p";
  SyncServerOptions digest = http;
  digest.digest_user = "u:p";
  SyncServerOptions zlib;
  zlib.zlib = true;
  SyncServerOptions tls;
  tls.tls = qv_peers::LoopbackTls{qv_peers::TestCertificates::Get().server, {}};
  SyncServerOptions https = tls;
  https.http = true;
  const Case cases[] = {
      {"tcpip", {}, ""},
      {"http", http, ""},
      {"http", chunked_closing, ";version=1.0;persistent=no"},
      {"http", basic, ";http_userid=u;http_password=p"},
      {"http", digest, ";http_userid=u;http_password=p"},
      {"tcpip", zlib, ";compression=zlib"},
      {"tls", tls, ""},
      {"https", https, ""},
  };
  for (const Case& c : cases) {
    // The server outlives the conversation of its round, because locals are destroyed in reverse
    // order; the client can still disconnect from a live peer.
    qv_peers::SyncServer server(Probe, c.options);
    Conversation conversation(c.word, Where(server.Port()) + c.extra);
    std::vector<uint16_t> types;
    EXPECT_TRUE(conversation.Run(types)) << c.word << c.extra << " " << conversation.error.Code();
    EXPECT_EQ(types, (std::vector<uint16_t>{36, 2})) << c.word << c.extra;
    const auto received = server.Received();
    ASSERT_EQ(received.size(), 1u) << c.word << c.extra;
    EXPECT_EQ(received[0].type, 59);
    // 8 bytes for the number, 2 + 8 for the length and the scrambled block of the six-letter
    // password, 2 + 9000 for the large field: 9020 in all. The scrambled block thus starts at
    // offset 8 + 2 = 10.
    EXPECT_EQ(received[0].payload.size(), 8u + 2 + 8 + 2 + 9000);
    const auto password =
        qv_peers::UnscrambleBlock(std::string_view(received[0].payload).substr(10, 8));
    EXPECT_EQ(password.value_or("?"), "secret");
    EXPECT_FALSE(server.SawMalformed());
  }
}

TEST(SyncConversationThreadTest, BrokenRepliesGiveStreamErrors) {
  struct Case {
    SyncFault fault;
    uint16_t code;
    const char* extra;
  };
  // A cut gives code 8 in either direction. The request is over 9000 bytes long, so a cut after
  // 100 received bytes falls inside it. The stall row needs its appended timeout of 1 to win over
  // the 20 from Where, since a stall of five seconds would fit into 20.
  const Case cases[] = {
      {{SyncFault::Kind::kCutSend, 3}, 8, ""},
      {{SyncFault::Kind::kCorruptSend, 4}, 231, ""},  // the flags: a continuation too short
      {{SyncFault::Kind::kCutReceive, 100}, 8, ""},
      {{SyncFault::Kind::kStallSend, 3, std::chrono::seconds(5)}, 201, ";timeout=1"},
  };
  for (const Case& c : cases) {
    SyncServerOptions options;
    options.fault = c.fault;
    qv_peers::SyncServer server(Probe, options);
    Conversation conversation("tcpip", Where(server.Port()) + c.extra);
    std::vector<uint16_t> types;
    EXPECT_FALSE(conversation.Run(types));
    EXPECT_EQ(conversation.error.Code(), c.code) << c.fault.at_byte;
  }
}

TEST(SyncConversationThreadTest, HttpAnswerCutInItsBodyIsResumed) {
  SyncServerOptions options;
  options.http = true;
  // The first answer's head is 111 bytes (its session id has 36); the cut falls five bytes
  // into its 15-byte body.
  options.fault = {SyncFault::Kind::kCutSend, 116};
  qv_peers::SyncServer server(Probe, options);
  Conversation conversation("http", Where(server.Port()));
  std::vector<uint16_t> types;
  EXPECT_TRUE(conversation.Run(types)) << conversation.error.Code();
  EXPECT_EQ(types, (std::vector<uint16_t>{36, 2}));
  // The request must have reached the server's handler once: resuming fetches the rest of the
  // answer and doesn't send the record again.
  EXPECT_EQ(server.Received().size(), 1u);
  const auto heads = server.HttpHeads();
  ASSERT_GE(heads.size(), 2u);
  EXPECT_NE(heads[1].find("GET /sync HTTP/1.1\r\n"), std::string::npos);
  // The client reports the body bytes it already has: 116 sent less 111 of head leaves 5.
  EXPECT_NE(heads[1].find("tw-GET-bytes: 5\r\n"), std::string::npos);
}

TEST(SyncConversationThreadTest, ProxiesCarryHttpAndTunnelHttps) {
  SyncServerOptions http;
  http.http = true;
  SyncServerOptions https = http;
  https.tls = qv_peers::LoopbackTls{qv_peers::TestCertificates::Get().server, {}};
  struct Case {
    const char* word;
    SyncServerOptions options;
    std::string proxy_user;
    bool digest;
    std::string credentials;
    const char* first_line;
  };
  const Case cases[] = {
      {"http", http, "", false, "", "POST http://localhost:"},
      {"https", https, "", false, "", "CONNECT localhost:"},
      {"http", http, "pu:pp", false, ";http_proxy_userid=pu;http_proxy_password=pp",
       "POST http://localhost:"},
      {"https", https, "pu:pp", false, ";http_proxy_userid=pu;http_proxy_password=pp",
       "CONNECT localhost:"},
      {"http", http, "pu:pp", true, ";http_proxy_userid=pu;http_proxy_password=pp",
       "POST http://localhost:"},
      {"https", https, "pu:pp", true, ";http_proxy_userid=pu;http_proxy_password=pp",
       "CONNECT localhost:"},
  };
  for (const Case& c : cases) {
    qv_peers::SyncServer server(Probe, c.options);
    qv_peers::HttpProxy proxy(c.proxy_user, c.digest);
    Conversation conversation(c.word, Where(server.Port()) + ";proxy_host=127.0.0.1;proxy_port=" +
                                          std::to_string(proxy.Port()) + c.credentials);
    std::vector<uint16_t> types;
    EXPECT_TRUE(conversation.Run(types))
        << c.word << c.credentials << " " << conversation.error.Code();
    EXPECT_EQ(types, (std::vector<uint16_t>{36, 2})) << c.word;
    const auto heads = proxy.Heads();
    ASSERT_FALSE(heads.empty());
    // Searching backwards from position 0 can match at the start alone, so this is a prefix test.
    // The port after the host must be the sync server's, not the proxy's.
    EXPECT_EQ(heads[0].rfind(c.first_line + std::to_string(server.Port()), 0), 0u) << heads[0];
    if (!c.proxy_user.empty()) {
      ASSERT_GE(heads.size(), 2u);
      // The Basic header is compared to the end of its line. The Digest header is compared up to
      // the realm, because what follows depends on the nonce.
      const char* expected = c.digest
                                 ? "Proxy-Authorization: Digest username=\"pu\", realm=\"sync\""
                                 : "Proxy-Authorization: Basic cHU6cHA=\r\n";
      EXPECT_NE(heads[1].find(expected), std::string::npos) << heads[1];
    }
  }
}

}  // namespace
}  // namespace zm::sync
