/*
 * Runs TlsChannel as a client against a LoopbackServer on 127.0.0.1. Handshake connects a plain
 * socket and moves it into the channel; RoundTrip then sends a text and reads what the Echo
 * handler answers. The certificates come from one shared TestCertificates object, and a test picks
 * which one is served and whether the client trusts its authority. The handshake status and the
 * certificate problem are separate results: a certificate that fails its check still ends in kOk,
 * with the fault told by Problem().
 */
#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "platform/net/tls_channel.h"
#include "platform/net/trust_store.h"
#include "tests/peers/certificates/test_certificates.h"
#include "tests/peers/loopback/loopback_server.h"

namespace platform {
namespace {

using qv_peers::ClientCertificateMode;
using qv_peers::LoopbackServer;
using qv_peers::LoopbackTls;
using qv_peers::PeerConnection;
using qv_peers::TestCertificates;
using std::chrono::milliseconds;
// The time limit given to each connect, handshake, send and receive, so that a silent peer ends as
// a failed status.
constexpr milliseconds kGenerous{5000};

// Gives a view, not a copy, so the string must outlive the call that uses the span.
std::span<const std::byte> Bytes(const std::string& text) {
  return std::as_bytes(std::span(text.data(), text.size()));
}

// Answers each read with "echo:" and what came, and tells who the client said it was.
void Echo(PeerConnection& connection) {
  std::string got;
  while (connection.ReadSome(got)) {
    // Compares all that one read brought, so "who" has to arrive alone and in one piece.
    if (got == "who") got = "client=" + connection.ClientCertificateSubject();
    if (!connection.WriteAll("echo:" + got)) return;
    // The next read starts from an empty string; otherwise the last answer could slip into the
    // next one.
    got.clear();
  }
}

// Starts out as failed and with a channel in place, so a TCP connect that fails needs no special
// result, and the channel pointer can be followed in either case.
struct Handshaken {
  std::unique_ptr<TlsChannel> channel = std::make_unique<TlsChannel>();
  NetStatus status = NetStatus::kFailed;
};

Handshaken Handshake(uint16_t port, const std::string& host, TlsClientOptions options) {
  Handshaken result;
  TcpSocket socket;
  if (socket.Connect("127.0.0.1", port, kGenerous) != NetStatus::kOk) return result;
  options.host = host;
  result.status = result.channel->Handshake(std::move(socket), options, kGenerous);
  return result;
}

// A failure comes back as text, so a failed comparison shows which half went wrong. There is a
// single receive of up to 512 bytes, which suits short texts only.
std::string RoundTrip(TlsChannel& channel, const std::string& text) {
  if (channel.SendAll(Bytes(text), kGenerous) != NetStatus::kOk) return "send failed";
  std::byte buffer[512];
  size_t got = 0;
  if (channel.ReceiveSome(buffer, got, kGenerous) != NetStatus::kOk) return "receive failed";
  return std::string(reinterpret_cast<const char*>(buffer), got);
}

TEST(TlsChannelThreadTest, TrustedServerVerifiesAndIsDescribed) {
  const TestCertificates& certificates = TestCertificates::Get();
  LoopbackServer server(Echo, LoopbackTls{certificates.server, ClientCertificateMode::kNone});
  TlsClientOptions options;
  options.trusted_pem = {certificates.authority.certificate_pem};
  // One certificate has to match both a DNS name and a literal address.
  for (const char* host : {"localhost", "127.0.0.1"}) {
    Handshaken tls = Handshake(server.Port(), host, options);
    ASSERT_EQ(tls.status, NetStatus::kOk) << host;
    EXPECT_EQ(tls.channel->Problem(), CertificateProblem::kNone) << host;
    const ServerCertificateInfo& info = tls.channel->ServerCertificate();
    EXPECT_EQ(info.subject, "CN=localhost,O=Loopback Test");
    EXPECT_EQ(info.issuer, "CN=Loopback Test Authority,O=Loopback Test");
    // Valid from a day ago for thirty days: 31 days of 100-ns ticks apart.
    EXPECT_EQ(info.expiry.Ticks() - info.start.Ticks(), 31ull * 24 * 3600 * 10000000);
    EXPECT_EQ(RoundTrip(*tls.channel, "hello"), "echo:hello");
    EXPECT_TRUE(tls.channel->LooksReusable());
  }
}

TEST(TlsChannelThreadTest, EachFaultOfTheServerCertificateIsNamedAndTheConnectionStaysUsable) {
  const TestCertificates& certificates = TestCertificates::Get();
  struct Case {
    const qv_peers::CertifiedKey* certificate;
    bool trust_authority;
    CertificateProblem expected;
  };
  // The self-signed certificate fails although an authority is trusted, since that authority did
  // not issue it. The good server certificate gives the same fault when no authority is trusted.
  // The last two are tried with the authority trusted, so the date or the name is what remains to
  // be reported.
  const Case cases[] = {
      {&certificates.self_signed, true, CertificateProblem::kAuthority},
      {&certificates.server, false, CertificateProblem::kAuthority},
      {&certificates.expired_server, true, CertificateProblem::kDate},
      {&certificates.other_name_server, true, CertificateProblem::kName},
  };
  for (const Case& c : cases) {
    LoopbackServer server(Echo, LoopbackTls{*c.certificate, ClientCertificateMode::kNone});
    TlsClientOptions options;
    if (c.trust_authority) options.trusted_pem = {certificates.authority.certificate_pem};
    Handshaken tls = Handshake(server.Port(), "localhost", options);
    // The handshake is complete in spite of the fault; it is up to the caller to ask Problem() and
    // decide whether to go on.
    ASSERT_EQ(tls.status, NetStatus::kOk);
    EXPECT_EQ(tls.channel->Problem(), c.expected);
    EXPECT_FALSE(tls.channel->ServerCertificate().subject.empty());
    EXPECT_EQ(RoundTrip(*tls.channel, "after"), "echo:after");
  }
}

TEST(TlsChannelThreadTest, TheProcessWideTrustStoreIsHonoured) {
  const TestCertificates& certificates = TestCertificates::Get();
  LoopbackServer server(Echo, LoopbackTls{certificates.server, ClientCertificateMode::kNone});
  // Text without a certificate in it is refused, and the store still takes a good one afterwards.
  EXPECT_FALSE(AddTrustedCertificates("not a certificate"));
  ASSERT_TRUE(AddTrustedCertificates(certificates.authority.certificate_pem));
  // The options name no trusted certificate, so the trust can only come from the process-wide
  // store.
  Handshaken tls = Handshake(server.Port(), "localhost", {});
  // Comes before the checks because a failed ASSERT leaves the test at once, and the authority
  // would then stay trusted for later tests in this process.
  ClearTrustedCertificates();
  ASSERT_EQ(tls.status, NetStatus::kOk);
  EXPECT_EQ(tls.channel->Problem(), CertificateProblem::kNone);
}

TEST(TlsChannelThreadTest, ClientCertificateIsPresentedWhenAskedFor) {
  const TestCertificates& certificates = TestCertificates::Get();
  LoopbackServer server(Echo, LoopbackTls{certificates.server, ClientCertificateMode::kRequest});
  TlsClientOptions options;
  options.trusted_pem = {certificates.authority.certificate_pem};

  Handshaken without = Handshake(server.Port(), "localhost", options);
  ASSERT_EQ(without.status, NetStatus::kOk);
  // True here means that the server asked and got nothing; further down, the same question gives
  // false once a certificate was supplied.
  EXPECT_TRUE(without.channel->ClientCertificateRequested());
  EXPECT_EQ(RoundTrip(*without.channel, "who"), "echo:client=");

  const auto from_pkcs12 = ClientCertificate::FromPkcs12(certificates.ClientPkcs12("pw"), "pw");
  ASSERT_TRUE(from_pkcs12.has_value());
  EXPECT_EQ(from_pkcs12->Subject(), "CN=Loopback Client,O=Loopback Test");
  // A wrong password gives no value.
  EXPECT_FALSE(ClientCertificate::FromPkcs12(certificates.ClientPkcs12("pw"), "wrong"));
  const auto from_pem =
      ClientCertificate::FromPem(certificates.client.certificate_pem, certificates.client.key_pem);
  ASSERT_TRUE(from_pem.has_value());
  // A key that does not belong to the certificate is refused.
  EXPECT_FALSE(
      ClientCertificate::FromPem(certificates.client.certificate_pem, certificates.server.key_pem));

  // Both ways of loading must show the server the same client.
  for (const auto& certificate : {*from_pkcs12, *from_pem}) {
    options.client_certificate = certificate;
    Handshaken with = Handshake(server.Port(), "localhost", options);
    ASSERT_EQ(with.status, NetStatus::kOk);
    EXPECT_FALSE(with.channel->ClientCertificateRequested());
    // The server side writes the name with slashes and O first, while Subject() writes it with
    // commas and CN first; it is the same name.
    EXPECT_EQ(RoundTrip(*with.channel, "who"), "echo:client=/O=Loopback Test/CN=Loopback Client");
  }
}

TEST(TlsChannelThreadTest, WritingToAPeerThatLeftFailsWithoutSigpipe) {
  const TestCertificates& certificates = TestCertificates::Get();
  // The handler returns without reading, so the peer is done with the connection right after the
  // handshake.
  LoopbackServer server([](PeerConnection&) {},
                        LoopbackTls{certificates.server, ClientCertificateMode::kNone});
  TlsClientOptions options;
  options.trusted_pem = {certificates.authority.certificate_pem};
  Handshaken tls = Handshake(server.Port(), "localhost", options);
  ASSERT_EQ(tls.status, NetStatus::kOk);
  const std::string block(size_t{64} * 1024, 'x');
  NetStatus status = NetStatus::kOk;
  // The first sends may still succeed, because the kernel takes bytes before it learns that the
  // peer is gone. Up to 64 blocks of 64 KiB, 4 MiB in all, are offered, and the loop stops at the
  // first failure.
  for (int i = 0; i < 64 && status == NetStatus::kOk; ++i) {
    status = tls.channel->SendAll(Bytes(block), kGenerous);
  }
  // SIGPIPE ends a process by default, so reaching this line already shows that the signal did not
  // strike.
  EXPECT_NE(status, NetStatus::kOk);
  EXPECT_FALSE(tls.channel->LooksReusable());
}

}  // namespace
}  // namespace platform
