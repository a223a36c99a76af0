// The transport's HTTP exchange against a loopback server over real sockets: the request's
// headers and chunks, the answers that stop a request, cookies, basic authentication and TLS.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "platform/net/trust_store.h"
#include "quorvane/wayline.h"
#include "tests/peers/http/http_request.h"
#include "tests/peers/loopback/loopback_server.h"
#include "tests/support/string_body.h"
#include "tests/support/temp_home.h"
#include "tests/support/wayline_call.h"

namespace {

using qv_peers::HttpAnswer;
using qv_peers::LoopbackServer;
using qv_peers::PeerConnection;
using qv_peers::ReceivedHttpRequest;

// A server that records every request and answers each with the next scripted answer (the
// last one repeats); an empty answer keeps the connection silent.
class RecordingServer {
 public:
  explicit RecordingServer(std::vector<std::string> answers,
                           std::optional<qv_peers::LoopbackTls> tls = std::nullopt)
      : answers_(std::move(answers)),
        server_([this](PeerConnection& c) { Serve(c); }, std::move(tls)) {}

  uint16_t Port() const { return server_.Port(); }
  std::vector<ReceivedHttpRequest> Requests() {
    std::lock_guard<std::mutex> guard(lock_);
    return requests_;
  }

 private:
  void Serve(PeerConnection& connection) {
    std::string pending;
    for (;;) {
      ReceivedHttpRequest request;
      if (qv_peers::ReadHttpRequest(connection, pending, request) !=
          qv_peers::HttpReadResult::kOk) {
        return;
      }
      std::string answer;
      {
        std::lock_guard<std::mutex> guard(lock_);
        requests_.push_back(request);
        answer = answers_[std::min(next_++, answers_.size() - 1)];
      }
      if (answer.empty()) {
        connection.Pause(std::chrono::seconds(30));
        return;
      }
      if (!connection.WriteAll(answer)) return;
    }
  }

  std::mutex lock_;
  std::vector<std::string> answers_;
  size_t next_ = 0;
  std::vector<ReceivedHttpRequest> requests_;
  LoopbackServer server_;
};

using qv_test::ReadStringBody;
using qv_test::StringBody;

ConnectMethodOps* Open(const char16_t* server, uint16_t port) {
  ConnectMethodOps* connection = nullptr;
  EXPECT_EQ(qv_test::OpenFirstConnectMethod(server, port, &connection), 0);
  return connection;
}

// A context without encryption, ready to send.
WLContext* Context(ConnectMethodOps* connection, int32_t timeout = 240) {
  WLContext* context = nullptr;
  EXPECT_EQ(WLStartup(nullptr, 0, 0, &context), 0);
  WLSetSetting(context, WLSETTING_Connection, connection);
  WLSetSetting(context, WLSETTING_User, const_cast<char16_t*>(u"u"));
  WLSetSetting(context, WLSETTING_DeviceId, const_cast<char16_t*>(u"d"));
  int32_t type = 5;
  WLSetSetting(context, WLSETTING_DeviceType, &type);
  WLSetSetting(context, WLSETTING_Credential, const_cast<char16_t*>(u"p"));
  WLSetSetting(context, WLSETTING_HttpTimeout, &timeout);
  int32_t state = -1;
  EXPECT_EQ(WLStartSession(context, 0, &state), 0);
  return context;
}

int32_t SendEmpty(WLContext* context) {
  return WLSendRequest(context, 0, u"vo://", u"vo://rmi", nullptr, nullptr, 0);
}

const std::string kOk = HttpAnswer(200, "OK", "", "");

TEST(HttpTest, ChunksAndHeadersGoOutAsWritten) {
  RecordingServer server({kOk});
  ConnectMethodOps* connection = Open(u"127.0.0.1", server.Port());
  StringBody body{std::string(4097, 'x')};
  ASSERT_EQ(CMASendRequest(connection, u"wm", &ReadStringBody, &body), 0);
  EXPECT_EQ(CMASelect(connection), 1);
  CMAClose(connection);

  const auto requests = server.Requests();
  ASSERT_EQ(requests.size(), 1u);
  const ReceivedHttpRequest& request = requests[0];
  EXPECT_EQ(request.method, "POST");
  EXPECT_EQ(request.target, "/wm");
  EXPECT_EQ(request.chunk_size_texts, (std::vector<std::string>{"1000", "0001", "0000"}));
  EXPECT_EQ(request.body, body.bytes);
  EXPECT_EQ(request.Header("ZQV-RS-App-Timeout-Minute"), "5");
  EXPECT_EQ(request.Header("KeepAlive"), "210");
  EXPECT_EQ(request.Header("User-Agent"), "Quenby");
  EXPECT_FALSE(request.HasHeader("Content-Length"));
  EXPECT_NE(request.head.find("\r\nhost:127.0.0.1:" + std::to_string(server.Port()) + "\r\n"),
            std::string::npos);
}

TEST(HttpTest, RelayCookiesAndServerCookiesComeBack) {
  RecordingServer server(
      {HttpAnswer(200, "OK", "ZQV-RS-Set-Cookie: abc\r\nSet-Cookie: s=1; path=/\r\n", ""), kOk});
  WLResetCookies();
  ConnectMethodOps* connection = Open(u"127.0.0.1", server.Port());
  WLContext* context = Context(connection);
  ASSERT_EQ(SendEmpty(context), 0);
  ASSERT_EQ(SendEmpty(context), 0);
  const auto requests = server.Requests();
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[1].Header("ZQV-RS-Cookie"), "abc");
  EXPECT_EQ(requests[1].Header("Cookie"), "s=1");
  EXPECT_EQ(requests[1].Header("Zqv-Rs-Homing-Cookie"), "abc");
  char16_t* cookies = WLGetCookieByDomainPath(u"127.0.0.1", u"");
  EXPECT_EQ(std::u16string(cookies), u"s:1");
  WLFreeCookieText(cookies);
  WLShutdown(context);
  CMAClose(connection);
}

std::vector<std::u16string> realms;
void AnswerUserAndPassword(const char16_t*, const char16_t*, const char16_t* realm, char* buffer,
                           int32_t* size) {
  realms.emplace_back(realm);
  // The answer is counted by *size, not terminated.
  const std::string_view credentials = "u:p";
  credentials.copy(buffer, credentials.size());
  *size = static_cast<int32_t>(credentials.size());
}

TEST(HttpTest, UnauthorizedAnswerAsksForCredentialsForThatServerOnly) {
  RecordingServer server(
      {HttpAnswer(401, "Unauthorized", "WWW-Authenticate: Basic realm=\"field\"\r\n", ""), kOk});
  realms.clear();
  SetBasicAuthCallback(&AnswerUserAndPassword);
  ConnectMethodOps* connection = Open(u"127.0.0.1", server.Port());
  WLContext* context = Context(connection);
  ASSERT_EQ(SendEmpty(context), 0);
  EXPECT_EQ(WLSelect(context), CMERR_HttpFailed);
  EXPECT_EQ(WLGetLastHttpResponse(), 401);
  EXPECT_EQ(realms, (std::vector<std::u16string>{u"field"}));
  ASSERT_EQ(SendEmpty(context), 0);
  EXPECT_EQ(server.Requests().at(1).Header("Authorization"), "Basic dTpw");
  WLShutdown(context);
  CMAClose(connection);

  // Another server never sees that password.
  RecordingServer other({kOk});
  connection = Open(u"localhost", other.Port());
  context = Context(connection);
  ASSERT_EQ(SendEmpty(context), 0);
  EXPECT_FALSE(other.Requests().at(0).HasHeader("Authorization"));
  WLShutdown(context);
  CMAClose(connection);
  SetBasicAuthCallback(nullptr);
  ResetBasicAuthState();
}

TEST(HttpTest, UnknownHostAndSilentServerGiveTheirCodes) {
  ConnectMethodOps* connection = Open(u"no-such-host.invalid", 80);
  WLContext* context = Context(connection);
  EXPECT_EQ(SendEmpty(context), WL_NoServer);
  WLShutdown(context);
  CMAClose(connection);

  RecordingServer silent({""});
  connection = Open(u"127.0.0.1", silent.Port());
  context = Context(connection, 1);
  ASSERT_EQ(SendEmpty(context), 0);
  EXPECT_EQ(WLSelect(context), CMERR_Timeout);
  int32_t status = -1;
  int32_t connection_status = -1;
  WLGetStatus(context, &status, &connection_status);
  EXPECT_EQ(status, WLSTATUS_Timeout);
  WLShutdown(context);
  CMAClose(connection);
}

int certificate_questions = 0;
int32_t certificate_verdict = 0;
void DecideCertificate(const WLCertificateInfo* info, int32_t* accept) {
  ++certificate_questions;
  EXPECT_NE(std::string(info->subject).find("CN="), std::string::npos);
  *accept = certificate_verdict;
}

TEST(HttpTest, UntrustedServerIsRefusedUnlessTheCallbackAccepts) {
  const auto& certificates = qv_peers::TestCertificates::Get();
  RecordingServer server({kOk}, qv_peers::LoopbackTls{certificates.self_signed, {}});
  WLSetUseHttps(1);
  certificate_questions = 0;
  WLSetSslValidateCallback(&DecideCertificate);
  for (int32_t verdict : {0, 1}) {
    certificate_verdict = verdict;
    ConnectMethodOps* connection = Open(u"localhost", server.Port());
    WLContext* context = Context(connection);
    EXPECT_EQ(SendEmpty(context), verdict == 0 ? CMERR_HttpFailed : 0) << verdict;
    WLShutdown(context);
    CMAClose(connection);
  }
  EXPECT_EQ(certificate_questions, 2);
  EXPECT_EQ(server.Requests().size(), 1u);  // nothing was sent to the refused server
  WLSetSslValidateCallback(nullptr);
  WLSetUseHttps(0);
}

}  // namespace

namespace {

WLClientCertificate* offered = nullptr;
int certificate_requests = 0;
void OfferCertificate(WLClientCertificate** certificate) {
  ++certificate_requests;
  *certificate = offered;
}

TEST(HttpTest, ClientCertificateIsAskedForOnceAndPresented) {
  qv_test::TempHome home;
  const auto& certificates = qv_peers::TestCertificates::Get();
  platform::AddTrustedCertificates(certificates.authority.certificate_pem);
  const auto write = [&](const char* name, const std::string& pem) {
    const auto path = home.File(name);
    std::FILE* file = std::fopen(path.c_str(), "w");
    std::fwrite(pem.data(), 1, pem.size(), file);
    std::fclose(file);
    return path.string();
  };
  const std::string chain = write("client.pem", certificates.client.certificate_pem);
  const std::string key = write("client.key", certificates.client.key_pem);
  ASSERT_EQ(WLClientCertificateCreate(chain.c_str(), key.c_str(), nullptr, &offered), 0);

  RecordingServer server(
      {kOk}, qv_peers::LoopbackTls{certificates.server, qv_peers::ClientCertificateMode::kRequire});
  WLSetUseHttps(1);
  certificate_requests = 0;
  SetClientCertCallback(&OfferCertificate);
  for (int round = 0; round < 2; ++round) {
    ConnectMethodOps* connection = Open(u"localhost", server.Port());
    WLContext* context = Context(connection);
    EXPECT_EQ(SendEmpty(context), 0) << round;
    EXPECT_EQ(CMASelect(connection), 1);  // the HTTP answer came; its body is no packet
    WLShutdown(context);
    CMAClose(connection);
  }
  EXPECT_EQ(certificate_requests, 1);  // kept for later connections
  EXPECT_EQ(server.Requests().size(), 2u);
  WLResetSSLCertificates();
  SetClientCertCallback(nullptr);
  WLSetUseHttps(0);
  WLClientCertificateRelease(offered);
  platform::ClearTrustedCertificates();
}

TEST(HttpThreadTest, StopOutstandingRequestWakesABlockedSend) {
  RecordingServer silent({""});
  ConnectMethodOps* connection = Open(u"127.0.0.1", silent.Port());
  WLContext* context = Context(connection, 600);
  std::atomic<bool> sent{false};
  int32_t result = 0;
  std::thread sender([&] {
    result = SendEmpty(context);
    sent = true;
  });
  while (silent.Requests().empty()) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  EXPECT_EQ(WLStopOutstandingRequest(context), 0);
  sender.join();
  EXPECT_TRUE(sent);
  // A stopped request is a failure, never an answer.
  EXPECT_TRUE(result != 0 || WLSelect(context) != 1);
  WLShutdown(context);
  CMAClose(connection);
}

std::vector<int32_t> heard_statuses;
void HearStatus(int32_t status, const char16_t*, const char16_t*) {
  heard_statuses.push_back(status);
}

TEST(HttpTest, SuppressionHoldsBackOnlyNotFoundAndEndsAtAnyOtherError) {
  RecordingServer server({HttpAnswer(404, "Not Found", "", ""),
                          HttpAnswer(404, "Not Found", "", ""), HttpAnswer(500, "Broken", "", ""),
                          HttpAnswer(404, "Not Found", "", "")});
  heard_statuses.clear();
  SetHttpErrorCallback(&HearStatus);
  WLSetSuppressHttpErrors(nullptr, 1);
  ConnectMethodOps* connection = Open(u"127.0.0.1", server.Port());
  WLContext* context = Context(connection);
  for (int i = 0; i < 4; ++i) {
    ASSERT_EQ(SendEmpty(context), 0) << i;
    EXPECT_EQ(WLSelect(context), CMERR_HttpFailed) << i;
  }
  EXPECT_EQ(heard_statuses, (std::vector<int32_t>{500, 404}));
  EXPECT_EQ(WLGetLastHttpResponse(), 404);
  WLShutdown(context);
  CMAClose(connection);
  SetHttpErrorCallback(nullptr);
}

TEST(HttpTest, BadRequestAnswerDropsTheHomingCookie) {
  RecordingServer server({HttpAnswer(200, "OK", "ZQV-RS-Set-Cookie: h=1; path=/\r\n", ""),
                          HttpAnswer(400, "Bad Request", "", ""), kOk});
  WLResetRsHomingCookie();
  ConnectMethodOps* connection = Open(u"127.0.0.1", server.Port());
  WLContext* context = Context(connection);
  for (int i = 0; i < 3; ++i) ASSERT_EQ(SendEmpty(context), 0) << i;
  const auto requests = server.Requests();
  ASSERT_EQ(requests.size(), 3u);
  EXPECT_EQ(requests[1].Header("Zqv-Rs-Homing-Cookie"), "h=1;");
  EXPECT_FALSE(requests[2].HasHeader("Zqv-Rs-Homing-Cookie"));
  EXPECT_EQ(requests[2].Header("ZQV-RS-Cookie"), "h=1; path=/");  // the relay cookie stays
  WLShutdown(context);
  CMAClose(connection);
}

std::vector<std::u16string> log_lines;
void Collect(int32_t, const char16_t* text) { log_lines.emplace_back(text); }

TEST(HttpTest, SecretsNeverReachTheLog) {
  RecordingServer server(
      {HttpAnswer(200, "OK", "Set-Cookie: s=topsecret\r\nzqv-rs-set-cookie: relaysecret\r\n", "")});
  WLUseVexaLog(&Collect);
  WLSetHeaders(u"Authorization: Bearer hunter2\r\nX-Trace: 1");
  WLSetCookies(u"app:cookiesecret");
  ConnectMethodOps* connection = Open(u"127.0.0.1", server.Port());
  WLContext* context = Context(connection);
  ASSERT_EQ(SendEmpty(context), 0);
  EXPECT_EQ(server.Requests().at(0).Header("Authorization"), "Bearer hunter2");
  WLUseVexaLog(nullptr);
  for (const std::u16string& line : log_lines) {
    for (const char16_t* secret : {u"hunter2", u"cookiesecret", u"topsecret", u"relaysecret"}) {
      EXPECT_EQ(line.find(secret), std::u16string::npos) << std::string(line.begin(), line.end());
    }
  }
  EXPECT_FALSE(log_lines.empty());
  WLResetHTTPHeadersManager();
  WLResetCookies();
  WLShutdown(context);
  CMAClose(connection);
}

}  // namespace
