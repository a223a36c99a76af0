/*
 * Covers the two things that can stand between the client and a plain exchange: TLS certificates
 * and proxies. In the TLS tests a certificate problem surfaces from SendRequest, the caller
 * settles it on the same connection object, and SendRequest is called again without reopening the
 * request. In the proxy tests an HttpPeer plays the proxy, and the recorded request heads show
 * what the client asked of it. Environment variables are set through a guard object that puts the
 * old values back.
 */
#include <gtest/gtest.h>

#include <cstdlib>

#include "platform/net/http_connection.h"
#include "tests/peers/certificates/test_certificates.h"
#include "tests/platform/net/http_peer.h"

namespace platform {
namespace {

using qv_peers::ClientCertificateMode;
using qv_peers::LoopbackTls;
using qv_peers::PeerConnection;
using qv_peers::ReceivedHttpRequest;
using qv_peers::TestCertificates;

// Puts the subject the server saw into the body, so the client side can check which certificate it
// really presented.
bool AnswerWithClient(const ReceivedHttpRequest&, PeerConnection& connection) {
  return connection.WriteAll(
      qv_peers::HttpAnswer(200, "OK", "", "client=" + connection.ClientCertificateSubject()));
}

TEST(HttpsConnectionThreadTest, AnAcceptedCertificateGoesOnOverTheSameConnection) {
  const TestCertificates& certificates = TestCertificates::Get();
  // The certificate is signed by itself and the connection is given no trusted certificates, so
  // the chain ends at an unknown authority.
  HttpPeer peer(AnswerWithClient,
                LoopbackTls{certificates.self_signed, ClientCertificateMode::kNone});
  HttpConnection connection("localhost", peer.Port(), true, ProxySettings::Direct());

  const HttpOutcome refused = Exchange(connection, "/wm", "");
  EXPECT_EQ(refused.error, HttpError::kCertificateAuthorityInvalid);
  EXPECT_STREQ(refused.phase, "send");
  // The certificate stays readable after the refusal, so that a caller can show it before
  // deciding. Subject and issuer are equal because it is self-signed.
  ASSERT_NE(connection.ServerCertificate(), nullptr);
  EXPECT_EQ(connection.ServerCertificate()->subject, "CN=localhost,O=Loopback Test");
  EXPECT_EQ(connection.ServerCertificate()->issuer, "CN=localhost,O=Loopback Test");
  // The refusal comes before any HTTP is sent: the peer has seen a connection but no request.
  EXPECT_TRUE(peer.Requests().empty());

  // Sending again without a verdict is refused again; after it, the same connection carries on.
  EXPECT_EQ(connection.SendRequest(), HttpError::kCertificateAuthorityInvalid);
  connection.AcceptServerCertificate();
  // The request opened by Exchange is still pending, so the call picks it up where the refusal
  // left it.
  ASSERT_EQ(connection.SendRequest(), HttpError::kNone);
  ASSERT_EQ(connection.EndRequest(), HttpError::kNone);
  EXPECT_EQ(connection.StatusCode(), 200);
  size_t count = 0;
  std::byte buffer[64];
  // Reads the answer to its end, without which the connection could not be kept for the exchange
  // below.
  while (connection.Read(buffer, count) == HttpError::kNone && count > 0) {
  }
  // One connection served the refused attempt, the repeated refusal and the accepted request.
  EXPECT_EQ(peer.Connections(), 1);
  EXPECT_EQ(peer.Requests().size(), 1u);
  // The kept connection needs no new verdict, but a new connection asks again.
  EXPECT_EQ(Exchange(connection, "/wm", "").status, 200);
  EXPECT_EQ(peer.Connections(), 1);
  // Acceptance is not shared between objects: the same server with the same certificate is refused
  // again here.
  HttpConnection fresh("localhost", peer.Port(), true, ProxySettings::Direct());
  EXPECT_EQ(Exchange(fresh, "/wm", "").error, HttpError::kCertificateAuthorityInvalid);
}

TEST(HttpsConnectionThreadTest, CertificateFaultsMapToTheirNumbers) {
  const TestCertificates& certificates = TestCertificates::Get();
  // The first certificate must cover both the host name and the IP address; the other two have one
  // fault each.
  const struct {
    const qv_peers::CertifiedKey* certificate;
    const char* host;
    HttpError expected;
  } cases[] = {
      {&certificates.server, "localhost", HttpError::kNone},
      {&certificates.server, "127.0.0.1", HttpError::kNone},
      {&certificates.expired_server, "localhost", HttpError::kCertificateDateInvalid},
      {&certificates.other_name_server, "localhost", HttpError::kCertificateNameInvalid},
  };
  for (const auto& c : cases) {
    // A peer has a single certificate, so each row needs its own peer and its own client.
    HttpPeer peer(AnswerWithClient, LoopbackTls{*c.certificate, ClientCertificateMode::kNone});
    HttpConnection connection(c.host, peer.Port(), true, ProxySettings::Direct());
    // Trusting the test authority removes the issuer as a cause, so the date or the name is the
    // one fault left to report.
    connection.SetTrustedCertificates({certificates.authority.certificate_pem});
    EXPECT_EQ(Exchange(connection, "/wm", "").error, c.expected) << c.host;
  }
  EXPECT_EQ(ErrorNumber(HttpError::kCertificateDateInvalid), 12037);
  EXPECT_EQ(ErrorNumber(HttpError::kCertificateNameInvalid), 12038);
  EXPECT_EQ(ErrorNumber(HttpError::kCertificateAuthorityInvalid), 12045);
  // No row above produces this error; only its number is checked.
  EXPECT_EQ(ErrorNumber(HttpError::kCertificateErrors), 12055);
}

TEST(HttpsConnectionThreadTest, AServerThatAsksForAClientCertificateGetsOneOnceItIsSet) {
  const TestCertificates& certificates = TestCertificates::Get();
  HttpPeer peer(AnswerWithClient,
                LoopbackTls{certificates.server, ClientCertificateMode::kRequire});
  HttpConnection connection("localhost", peer.Port(), true, ProxySettings::Direct());
  connection.SetTrustedCertificates({certificates.authority.certificate_pem});
  // The server insists on a certificate and none is set yet, which comes back as an error of its
  // own that the caller can act on.
  const HttpOutcome asked = Exchange(connection, "/wm", "");
  EXPECT_EQ(asked.error, HttpError::kClientCertificateNeeded);
  EXPECT_EQ(ErrorNumber(asked.error), 12044);

  // Set on the existing connection object, with no new OpenRequest: the pending request is kept.
  connection.SetClientCertificate(
      ClientCertificate::FromPem(certificates.client.certificate_pem, certificates.client.key_pem));
  // The same request is sent again, as the transport does after its callback gave a certificate.
  ASSERT_EQ(connection.SendRequest(), HttpError::kNone);
  ASSERT_EQ(connection.EndRequest(), HttpError::kNone);
  std::byte buffer[128];
  size_t count = 0;
  // One read is enough: the body is 42 bytes and the buffer holds 128.
  ASSERT_EQ(connection.Read(buffer, count), HttpError::kNone);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(buffer), count),
            "client=/O=Loopback Test/CN=Loopback Client");
}

// Sets an environment variable for one test and puts the old value back.
class ScopedEnvironment {
 public:
  ScopedEnvironment(const char* name, const std::string& value) : name_(name) {
    // The old value is copied before setenv runs, since that call may invalidate the pointer
    // getenv returned.
    if (const char* old = std::getenv(name)) old_ = old;
    setenv(name, value.c_str(), 1);
  }
  ~ScopedEnvironment() {
    if (old_) {
      setenv(name_, old_->c_str(), 1);
    } else {
      unsetenv(name_);
    }
  }

 private:
  // Kept as a pointer and used again in the destructor, so the name must outlive the object;
  // string literals do.
  const char* name_;
  // Empty means the variable was not set, which is different from being set to an empty string:
  // the first is removed again, the second restored.
  std::optional<std::string> old_;
};

TEST(HttpProxyThreadTest, PreconfiguredProxiesComeFromTheEnvironment) {
  // Plays a proxy that refuses tunnels but answers plain requests itself, so no real target is
  // needed.
  HttpPeer proxy([](const ReceivedHttpRequest& request, PeerConnection& connection) {
    if (request.method == "CONNECT") {
      return connection.WriteAll(qv_peers::HttpAnswer(407, "Proxy Authentication Required",
                                                      "Proxy-Authenticate: Basic realm=\"p\"\r\n",
                                                      "who?"));
    }
    return connection.WriteAll(qv_peers::HttpAnswer(200, "OK", "", "via proxy"));
  });
  // The "@" in the user name is written as %40, because a bare one would be taken for the end of
  // the credentials. The client decodes it before building the header.
  const std::string address = "http://us%40r:pw@127.0.0.1:" + std::to_string(proxy.Port()) + "/";
  ScopedEnvironment http("http_proxy", address);
  ScopedEnvironment https("https_proxy", address);
  // Holds an exact name and a domain with a leading dot, with a space after the comma that must
  // not become part of the entry.
  ScopedEnvironment no_proxy("no_proxy", "example.invalid, .skip.invalid");

  // Leaving out the proxy argument makes the client consult the environment.
  HttpConnection plain("server.test", 8080, false);
  const HttpOutcome proxied = Exchange(plain, "wm", "A: 1");
  ASSERT_EQ(proxied.error, HttpError::kNone) << proxied.phase;
  EXPECT_EQ(proxied.body, "via proxy");
  // The client never looks up server.test, a name that doesn't resolve in public DNS; it hands it
  // to the proxy as a full URL, with the port, and adds the slash missing from "wm".
  ASSERT_EQ(proxy.Requests().size(), 1u);
  // "us@r:pw" in Base64.
  EXPECT_EQ(proxy.Requests()[0].head,
            "POST http://server.test:8080/wm HTTP/1.1\r\nHost: server.test:8080\r\nA: 1\r\n"
            "Proxy-Authorization: Basic dXNAcjpwdw==\r\n\r\n");

  // A refused tunnel is the answer the caller reads.
  HttpConnection secure("server.test", 443, true);
  // TLS never starts, because the proxy turns the tunnel down. Its 407 arrives as an ordinary
  // answer with status and body, not as a connection error.
  const HttpOutcome refused = Exchange(secure, "/wm", "");
  ASSERT_EQ(refused.error, HttpError::kNone) << refused.phase;
  EXPECT_EQ(refused.status, 407);
  EXPECT_EQ(refused.body, "who?");
  ASSERT_EQ(proxy.Requests().size(), 2u);
  // The recorded head is the CONNECT alone: the POST and its path stay with the client when there
  // is no tunnel.
  EXPECT_EQ(proxy.Requests()[1].head,
            "CONNECT server.test:443 HTTP/1.1\r\nHost: server.test:443\r\n"
            "Proxy-Authorization: Basic dXNAcjpwdw==\r\n\r\n");

  // Bypassed names go direct (and here, find nobody).
  for (const char* host : {"example.invalid", "a.skip.invalid", "skip.invalid"}) {
    HttpConnection direct(host, 80, false);
    // Failing in name lookup is the proof of going direct, since the proxy would have answered
    // 200. The last host shows that ".skip.invalid" also covers the bare domain.
    EXPECT_EQ(Exchange(direct, "/", "").error, HttpError::kNameNotResolved) << host;
  }
  EXPECT_EQ(proxy.Requests().size(), 2u);
}

TEST(HttpProxyThreadTest, AnExplicitProxyWinsOverTheEnvironment) {
  HttpPeer proxy([](const ReceivedHttpRequest&, PeerConnection& connection) {
    return connection.WriteAll(qv_peers::HttpAnswer(200, "OK", "", ""));
  });
  // Points at a port where no proxy of this test listens, so the exchange succeeds only if the
  // explicit settings are used.
  ScopedEnvironment http("http_proxy", "http://127.0.0.1:1/");
  ProxySettings settings;
  settings.mode = ProxySettings::Mode::kExplicit;
  settings.host = "127.0.0.1";
  settings.port = proxy.Port();
  settings.user = "u";
  settings.password = "p";
  HttpConnection connection("server.test", 80, false, settings);
  ASSERT_EQ(Exchange(connection, "/x", "").error, HttpError::kNone);
  // Port 80 is the default for http and is left out of both the URL and the Host line, unlike 8080
  // in the test above. The credentials "u:p" become "dTpw" in Base64.
  EXPECT_EQ(proxy.Requests().at(0).head,
            "POST http://server.test/x HTTP/1.1\r\nHost: server.test\r\n"
            "Proxy-Authorization: Basic dTpw\r\n\r\n");
}

}  // namespace
}  // namespace platform
