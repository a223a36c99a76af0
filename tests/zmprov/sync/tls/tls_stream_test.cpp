/*
 * Connects the client's TLS and HTTPS stacks, with the real RSA and ECC plug-ins loaded, to a
 * loopback server that uses test certificates. TlsClient parses the parameters, adds the
 * certificates by address and size, and builds the stack; no connection is made until Connect is
 * called, mostly by RoundTrip. A rejected certificate therefore shows as an empty answer and an
 * error code, not as a missing stack. The server must be started before the client, whose
 * parameters contain its port.
 */
#include <gtest/gtest.h>

#include <mutex>
#include <string>

#include "tests/peers/certificates/test_certificates.h"
#include "tests/peers/loopback/loopback_server.h"
#include "tests/zmprov/sync/stream/plugin_paths.h"
#include "zmprov/sync/stream/stream_context.h"

namespace zm::sync {
namespace {

using qv_peers::TestCertificates;

// The dot marks the end of a message, so a text given to RoundTrip needs one; without it the peer
// would go on reading until the client stops.
void Echo(qv_peers::PeerConnection& peer) {
  std::string in;
  while (peer.ReadSome(in)) {
    if (in.find('.') != std::string::npos) break;
  }
  peer.WriteAll("echo " + in);
}

struct TlsClient {
  // The trusted text is not copied: its address goes into the options, so the caller's string must
  // outlive the client. The identity is joined into a member for the same reason.
  TlsClient(const std::string& word, const std::string& text, const std::string& trusted,
            const qv_peers::CertifiedKey* identity = nullptr) {
    context.RegisterBuiltIns(true);
    // Both plug-ins are loaded for every client, so the choice between them rests on the
    // parameters alone.
    EXPECT_TRUE(context.EnsureTlsPlugin(
        TlsType::kRsa, nullptr, testing::PluginPath("libtwcrsa16.so").c_str(), nullptr, error));
    EXPECT_TRUE(context.EnsureTlsPlugin(
        TlsType::kEcc, nullptr, testing::PluginPath("libtwcecc16.so").c_str(), nullptr, error));
    EXPECT_EQ(parameters.Parse(text), OptionResult::kOk);
    // What the synchronization lends: addresses and sizes of the stored certificates.
    RemoveTlsIdentityOptions(parameters);
    parameters.Append("_trusted_certs_ptr",
                      std::to_string(reinterpret_cast<uintptr_t>(trusted.data())));
    parameters.Append("_trusted_certs_size", std::to_string(trusted.size()));
    if (identity != nullptr) {
      identity_text = identity->certificate_pem + identity->key_pem;
      parameters.Append("_identity_ptr",
                        std::to_string(reinterpret_cast<uintptr_t>(identity_text.data())));
      parameters.Append("_identity_size", std::to_string(identity_text.size()));
    }
    stack = BuildStreamStack(context, word, error, parameters, callbacks);
  }
  ~TlsClient() {
    if (stack) {
      stack->top->Disconnect();
      ReleaseStreamStack(context, std::move(stack));
    }
  }
  // Gives an empty string when connecting, writing, flushing or reading fails, so callers look at
  // error for the reason. The answer is expected to be five bytes longer than the text, for the
  // "echo " in front: "hi." gives the eight bytes of "echo hi.".
  std::string RoundTrip(const std::string& text) {
    ClientSyncStream& top = *stack->top;
    if (!top.Connect()) return "";
    const auto n = static_cast<int32_t>(text.size());
    if (top.WriteAll(reinterpret_cast<const uint8_t*>(text.data()), n) != n) return "";
    if (!top.Flush(false)) return "";
    std::string answer(n + 5, '\0');
    const int32_t got =
        top.ReadAll(reinterpret_cast<uint8_t*>(answer.data()), static_cast<int32_t>(answer.size()));
    answer.resize(got < 0 ? 0 : static_cast<size_t>(got));
    return answer;
  }

  StreamContext context;
  AllocatorCallbacks callbacks;
  StreamErrorInfo error;
  OptionList parameters;
  std::string identity_text;
  std::unique_ptr<StreamStack> stack;
};

std::string Where(uint16_t port) { return "host=localhost;port=" + std::to_string(port); }

TEST(TlsStreamThreadTest, TrustedServerAnswersThroughTheRsaPlugin) {
  const TestCertificates& certificates = TestCertificates::Get();
  qv_peers::LoopbackServer server(Echo, qv_peers::LoopbackTls{certificates.server, {}});
  TlsClient client("tls", Where(server.Port()), certificates.authority.certificate_pem);
  ASSERT_NE(client.stack, nullptr) << client.error.Code();
  // The parameters don't name a type, so RSA is the default.
  EXPECT_EQ(client.stack->tls_type, TlsType::kRsa);
  EXPECT_EQ(client.RoundTrip("hi."), "echo hi.");
  EXPECT_FALSE(client.error.HasError());
}

TEST(TlsStreamThreadTest, EccPluginIsChosenByTlsType) {
  const TestCertificates& certificates = TestCertificates::Get();
  qv_peers::LoopbackServer server(Echo, qv_peers::LoopbackTls{certificates.server, {}});
  // The server's certificate is the same as in the RSA test; what changes is the plug-in on the
  // client's side.
  TlsClient client("tls", Where(server.Port()) + ";tls_type=ecc",
                   certificates.authority.certificate_pem);
  ASSERT_NE(client.stack, nullptr) << client.error.Code() << client.error.Joined();
  EXPECT_EQ(client.stack->tls_type, TlsType::kEcc);
  EXPECT_EQ(client.RoundTrip("ec."), "echo ec.");
}

TEST(TlsStreamThreadTest, WrongNameOrUntrustedCertificateFails) {
  const TestCertificates& certificates = TestCertificates::Get();
  // One certificate carries another name, one is signed by itself and one has expired. All three
  // must end in the same code with one text, although each stack is built without trouble.
  for (const qv_peers::CertifiedKey* served :
       {&certificates.other_name_server, &certificates.self_signed, &certificates.expired_server}) {
    qv_peers::LoopbackServer server(Echo, qv_peers::LoopbackTls{*served, {}});
    TlsClient client("tls", Where(server.Port()), certificates.authority.certificate_pem);
    ASSERT_NE(client.stack, nullptr);
    EXPECT_EQ(client.RoundTrip("hi."), "");
    EXPECT_EQ(client.error.Code(), kHdciCertificateRejected);
    EXPECT_EQ(client.error.TextCount(), 1u);
  }
}

TEST(TlsStreamThreadTest, ClientCertificateIsPresentedWhenRequired) {
  const TestCertificates& certificates = TestCertificates::Get();
  // The peer's function runs while the test waits for its answer, so the subject is shared between
  // threads and needs the lock. Both are declared before the server, which uses them by reference,
  // and so outlive it.
  std::mutex lock;
  std::string subject;
  qv_peers::LoopbackServer server(
      [&](qv_peers::PeerConnection& peer) {
        {
          const std::lock_guard<std::mutex> guard(lock);
          subject = peer.ClientCertificateSubject();
        }
        // Called after the inner block has released the lock, so it is not held while the peer
        // waits for data.
        Echo(peer);
      },
      qv_peers::LoopbackTls{certificates.server, qv_peers::ClientCertificateMode::kRequire});
  TlsClient client("tls", Where(server.Port()), certificates.authority.certificate_pem,
                   &certificates.client);
  ASSERT_NE(client.stack, nullptr);
  EXPECT_EQ(client.RoundTrip("id."), "echo id.");
  // The client's destructor disconnects once more, so a second Disconnect on the same stack has to
  // be harmless.
  client.stack->top->Disconnect();
  const std::lock_guard<std::mutex> guard(lock);
  EXPECT_FALSE(subject.empty());
}

TEST(TlsStreamThreadTest, HttpsCarriesRequestsInsideTls) {
  const TestCertificates& certificates = TestCertificates::Get();
  qv_peers::LoopbackServer server(
      [](qv_peers::PeerConnection& peer) {
        std::string in;
        // Waits for the blank line that ends the request's head and for the two body bytes after
        // it, since they may arrive in separate pieces.
        while (in.find("\r\n\r\nab") == std::string::npos && peer.ReadSome(in)) {
        }
        peer.WriteAll("HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok");
      },
      qv_peers::LoopbackTls{certificates.server, {}});
  TlsClient client("https", Where(server.Port()), certificates.authority.certificate_pem);
  ASSERT_NE(client.stack, nullptr);
  ClientSyncStream& top = *client.stack->top;
  ASSERT_TRUE(top.Connect());
  ASSERT_EQ(top.Write(reinterpret_cast<const uint8_t*>("ab"), 2), 2);
  ASSERT_TRUE(top.Flush(true));
  uint8_t answer[2] = {};
  // What comes up from the stack is the body alone: the two bytes announced by Content-Length,
  // without the status line and the header.
  EXPECT_EQ(top.ReadAll(answer, 2), 2);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(answer), 2), "ok");
}

}  // namespace
}  // namespace zm::sync
