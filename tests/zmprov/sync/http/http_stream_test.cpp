#include "zmprov/sync/http/http_stream.h"

#include <gtest/gtest.h>

#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "tests/peers/http/http_request.h"
#include "tests/peers/loopback/loopback_server.h"
#include "zmprov/sync/stream/stream_context.h"

namespace zm::sync {
namespace {

using qv_peers::ReceivedHttpRequest;

// An HTTP peer that answers each request (numbered from 0 across connections) from a script.
// An answer of "" closes the connection instead; "cut:" followed by bytes sends them and closes.
class ScriptedHttpPeer {
 public:
  using Script = std::function<std::string(const ReceivedHttpRequest&, size_t index)>;

  explicit ScriptedHttpPeer(Script script)
      : script_(std::move(script)), server_([this](qv_peers::PeerConnection& peer) {
          std::string pending;
          for (;;) {
            ReceivedHttpRequest request;
            if (qv_peers::ReadHttpRequest(peer, pending, request) !=
                qv_peers::HttpReadResult::kOk) {
              return;
            }
            size_t index = 0;
            {
              const std::lock_guard<std::mutex> guard(lock_);
              index = requests_.size();
              requests_.push_back(request);
            }
            const std::string answer = script_(request, index);
            if (answer.empty()) return;
            if (answer.rfind("cut:", 0) == 0) {
              peer.WriteAll(answer.substr(4));
              return;
            }
            peer.WriteAll(answer);
          }
        }) {}

  uint16_t Port() const { return server_.Port(); }
  // Waits (briefly) until the peer has read at least n requests.
  void AwaitRequests(size_t n) {
    for (int i = 0; i < 200 && Requests().size() < n; ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
  }
  std::vector<ReceivedHttpRequest> Requests() {
    const std::lock_guard<std::mutex> guard(lock_);
    return requests_;
  }

 private:
  Script script_;
  std::mutex lock_;
  std::vector<ReceivedHttpRequest> requests_;
  qv_peers::LoopbackServer server_;
};

// A tcpip + http stack built the way a synchronization builds it.
struct HttpClient {
  explicit HttpClient(const std::string& text) {
    context.RegisterBuiltIns(true);
    EXPECT_EQ(parameters.Parse(text), OptionResult::kOk);
    stack = BuildStreamStack(context, "http", error, parameters, callbacks);
  }
  ~HttpClient() {
    if (stack) {
      stack->top->Disconnect();
      ReleaseStreamStack(context, std::move(stack));
    }
  }
  ClientSyncStream& top() { return *stack->top; }
  int32_t Send(const std::string& text) {
    return top().Write(reinterpret_cast<const uint8_t*>(text.data()),
                       static_cast<int32_t>(text.size()));
  }
  std::string Receive(size_t n) {
    std::string text(n, '\0');
    const int32_t got =
        top().ReadAll(reinterpret_cast<uint8_t*>(text.data()), static_cast<int32_t>(n));
    text.resize(got < 0 ? 0 : static_cast<size_t>(got));
    return text;
  }

  StreamContext context;
  AllocatorCallbacks callbacks;
  StreamErrorInfo error;
  OptionList parameters;
  std::unique_ptr<StreamStack> stack;
};

std::string Where(uint16_t port) {
  return "host=127.0.0.1;port=" + std::to_string(port) + ";url_suffix=s;_client_id_=c1";
}

std::string Answer(const ReceivedHttpRequest& request, std::string_view body,
                   std::string_view extra = "") {
  return qv_peers::HttpAnswer(
      200, "OK", "tw-response-no: " + request.Header("tw-request-no") + "\r\n" + std::string(extra),
      body);
}

TEST(HttpStreamThreadTest, FinalPostCarriesTheRequestAndItsAnswerIsRead) {
  ScriptedHttpPeer peer([](const ReceivedHttpRequest& request, size_t) {
    return Answer(request, request.method == "POST" ? "xyz" : "");
  });
  HttpClient client(Where(peer.Port()));
  ASSERT_NE(client.stack, nullptr);
  ASSERT_TRUE(client.top().Connect());
  ASSERT_EQ(client.Send("abc"), 3);
  ASSERT_TRUE(client.top().Flush(true));
  EXPECT_EQ(client.Receive(3), "xyz");
  ASSERT_TRUE(client.top().Disconnect());
  peer.AwaitRequests(2);
  const auto requests = peer.Requests();
  ASSERT_GE(requests.size(), 2u);
  const std::string session = requests[0].Header("tw-session-id-from-client");
  ASSERT_EQ(session.size(), 36u);
  const std::string port = std::to_string(peer.Port());
  EXPECT_EQ(requests[0].head,
            "POST /s HTTP/1.1\r\n"
            "Content-Type: application/octet-stream\r\n"
            "Content-Length: 3\r\n"
            "Host: 127.0.0.1:" +
                port +
                "\r\n"
                "tw-client-id: c1\r\n"
                "tw-session-id-from-client: " +
                session +
                "\r\n"
                "tw-request-no: 1\r\n"
                "tw-post-bytes: 0\r\n"
                "User-Agent: Zemtrafen/16.0.0.2320\r\n"
                "tw-flushed-post:\r\n"
                "\r\n");
  EXPECT_EQ(requests[0].body, "abc");
  // The end of the stream, unnumbered.
  EXPECT_EQ(requests.back().Header("tw-eos"), "y");
  EXPECT_EQ(requests.back().Header("tw-request-no"), "1");
}

TEST(HttpStreamThreadTest, ChunkedAnswerIsReadToItsLastChunk) {
  ScriptedHttpPeer peer([](const ReceivedHttpRequest& request, size_t index) -> std::string {
    const std::string head =
        "HTTP/1.1 200 OK\r\ntw-response-no: " + request.Header("tw-request-no") + "\r\n";
    if (index == 0)
      return head + "Transfer-Encoding: chunked\r\n\r\n2\r\nab\r\n1\r\nc\r\n0\r\n\r\n";
    return head + "Content-Length: 2\r\n\r\nde";
  });
  HttpClient client(Where(peer.Port()));
  ASSERT_TRUE(client.top().Connect());
  EXPECT_EQ(client.Receive(5), "abcde");
  const auto requests = peer.Requests();
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[0].method, "GET");
  EXPECT_EQ(requests[0].Header("tw-GET-bytes"), "0");
  EXPECT_EQ(requests[1].Header("tw-GET-bytes"), "3");
}

TEST(HttpStreamThreadTest, BasicAuthenticationRepeatsOnceThenFails) {
  ScriptedHttpPeer peer([](const ReceivedHttpRequest& request, size_t) {
    return qv_peers::HttpAnswer(401, "No",
                                "WWW-Authenticate: Basic realm=\"r\"\r\n" +
                                    ("tw-response-no: " + request.Header("tw-request-no") + "\r\n"),
                                "");
  });
  {
    HttpClient client(Where(peer.Port()) + ";http_userid=u;http_password=p");
    ASSERT_TRUE(client.top().Connect());
    client.Send("a");
    EXPECT_FALSE(client.top().Flush(true));
    EXPECT_EQ(client.error.Code(), 211);
    const auto requests = peer.Requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_FALSE(requests[0].HasHeader("Authorization"));
    EXPECT_EQ(requests[1].Header("Authorization"), "Basic dTpw");
  }
  HttpClient client(Where(peer.Port()));
  ASSERT_TRUE(client.top().Connect());
  client.Send("a");
  EXPECT_FALSE(client.top().Flush(true));
  EXPECT_EQ(client.error.Code(), 209);
}

TEST(HttpStreamThreadTest, MalformedAnswersGiveTheirCodes) {
  struct Case {
    std::string answer;
    uint16_t code;
    std::string parameter;
  };
  const std::vector<Case> cases = {
      {"HTTP/1.1 20 OK\r\n\r\n", 216, "HTTP/1.1 20 OK"},
      {"HTTP/1.1 200 OK\r\nX-A: a\tb\r\n\r\n", 219, ""},
      {"HTTP/1.1 200 OK\r\ntw-response-no: 9\r\n\r\n", 220, "5000"},
      // Numbers beyond 64 bits are refused, not wrapped: 2^64 + 1 would read as request 1.
      {"HTTP/1.1 200 OK\r\ntw-response-no: 18446744073709551617\r\n\r\n", 220, "5000"},
      {"HTTP/1.1 200 OK\r\nContent-Length: 18446744073709551616\r\n\r\n", 216,
       "Content-Length: 18446744073709551616"},
      {"HTTP/1.1 200 OK\r\nContent-Length: 1000000000000000000000\r\n\r\nabc", 216,
       "Content-Length: 1000000000000000000000"},
      {"HTTP/1.1 500 Boom\r\nContent-Length: 0\r\n\r\n", 86, "500"},
      {"HTTP/1.1 302 Moved\r\nContent-Length: 0\r\n\r\n", 86, "302"},
      {"HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\nzz\r\n", 216, "zz"},
      {"HTTP/1.1 200 OK\r\nWWW-Authenticate: Digest realm=\"r\", algorithm=SHA-256, "
       "nonce=\"n\"\r\n\r\n",
       215, "SHA-256"},
  };
  for (const Case& c : cases) {
    ScriptedHttpPeer peer([&c](const ReceivedHttpRequest&, size_t) { return c.answer; });
    HttpClient client(Where(peer.Port()) + ";_http_enable_resumption=false");
    ASSERT_TRUE(client.top().Connect());
    uint8_t byte = 0;
    EXPECT_EQ(client.top().Read(&byte, 1), -1) << c.answer;
    EXPECT_EQ(client.error.Code(), c.code) << c.answer;
    EXPECT_EQ(client.error.Joined(), c.parameter) << c.answer;
  }
}

TEST(HttpStreamThreadTest, CutPostResumesFromTheServersCount) {
  ScriptedHttpPeer peer([](const ReceivedHttpRequest& request, size_t index) -> std::string {
    if (index == 0) return "";  // the connection breaks before the answer
    if (request.HasHeader("tw-request-post-bytes")) {
      return Answer(request, "", "tw-POST-bytes: 2\r\n");
    }
    return Answer(request, "ok");
  });
  HttpClient client(Where(peer.Port()) + ";persistent=false");
  ASSERT_TRUE(client.top().Connect());
  client.Send("abcd");
  ASSERT_TRUE(client.top().Flush(true));
  EXPECT_EQ(client.Receive(2), "ok");
  const auto requests = peer.Requests();
  ASSERT_GE(requests.size(), 3u);
  EXPECT_EQ(requests[1].Header("Content-Length"), "0");
  EXPECT_TRUE(requests[1].HasHeader("tw-request-post-bytes"));
  EXPECT_EQ(requests[1].Header("Connection"), "close");
  EXPECT_EQ(requests[2].body, "cd");
  EXPECT_EQ(requests[2].Header("tw-post-bytes"), "2");
}

TEST(HttpStreamThreadTest, ServerCountBeyondWhatWasPostedIsRefused) {
  ScriptedHttpPeer peer([](const ReceivedHttpRequest& request, size_t index) -> std::string {
    if (index == 0) return "";
    return Answer(request, "", "tw-POST-bytes: 5\r\n");
  });
  HttpClient client(Where(peer.Port()) + ";persistent=false");
  ASSERT_TRUE(client.top().Connect());
  client.Send("abcd");
  EXPECT_FALSE(client.top().Flush(true));
  EXPECT_EQ(client.error.Code(), 216);
}

TEST(HttpStreamThreadTest, CutBodyIsFetchedAgainFromWhatArrived) {
  ScriptedHttpPeer peer([](const ReceivedHttpRequest& request, size_t index) -> std::string {
    const std::string head =
        "HTTP/1.1 200 OK\r\ntw-response-no: " + request.Header("tw-request-no") + "\r\n";
    if (index == 0) return "cut:" + head + "Content-Length: 6\r\n\r\nabc";
    return head + "Content-Length: 3\r\n\r\ndef";
  });
  HttpClient client(Where(peer.Port()));
  ASSERT_TRUE(client.top().Connect());
  EXPECT_EQ(client.Receive(6), "abcdef");
  const auto requests = peer.Requests();
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[1].Header("tw-GET-bytes"), "3");
}

TEST(HttpStreamThreadTest, ServerSessionIdReplacesTheClientsAndCookiesReturn) {
  ScriptedHttpPeer peer([](const ReceivedHttpRequest& request, size_t) {
    return Answer(request, "z", "tw-session-id: S1\r\nSet-Cookie: a=1; Path=/, b=x y\r\n");
  });
  HttpClient client(Where(peer.Port()) + ";custom_header=X-One: 1");
  ASSERT_TRUE(client.top().Connect());
  EXPECT_EQ(client.Receive(1), "z");
  client.Send("q");
  ASSERT_TRUE(client.top().Flush(true));
  EXPECT_EQ(client.Receive(1), "z");
  const auto requests = peer.Requests();
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[1].Header("tw-session-id"), "S1");
  EXPECT_FALSE(requests[1].HasHeader("tw-session-id-from-client"));
  EXPECT_EQ(requests[1].Header("Cookie"), "a=1; b=\"x y\"");
  EXPECT_EQ(requests[1].Header("X-One"), "1");
}

TEST(HttpStreamThreadTest, WriteDuringAnUnreadBodyIsHeldAndPostedAfterIt) {
  ScriptedHttpPeer peer([](const ReceivedHttpRequest& request, size_t index) {
    return Answer(request, index == 0 ? "abcd" : index == 2 ? "e" : "");
  });
  HttpClient client(Where(peer.Port()));
  ASSERT_TRUE(client.top().Connect());
  client.Send("q");
  ASSERT_TRUE(client.top().Flush(true));
  EXPECT_EQ(client.Receive(2), "ab");
  EXPECT_EQ(client.Send("zz"), 2);
  EXPECT_EQ(client.Receive(3), "cde");
  const auto requests = peer.Requests();
  ASSERT_EQ(requests.size(), 3u);
  EXPECT_TRUE(requests[0].HasHeader("tw-flushed-post"));
  EXPECT_EQ(requests[1].body, "zz");
  EXPECT_EQ(requests[1].Header("tw-post-bytes"), "1");
  // Its answer is not read: it must not pass for a flushed post.
  EXPECT_FALSE(requests[1].HasHeader("tw-flushed-post"));
  EXPECT_EQ(requests[2].method, "GET");
  EXPECT_EQ(requests[2].Header("tw-GET-bytes"), "4");
}

TEST(HttpStreamThreadTest, BufferedResponsesAreReadWholeBeforeDelivery) {
  ScriptedHttpPeer peer([](const ReceivedHttpRequest& request, size_t index) -> std::string {
    const std::string head =
        "HTTP/1.1 200 OK\r\ntw-response-no: " + request.Header("tw-request-no") + "\r\n";
    if (index == 0) {
      return head + "Transfer-Encoding: chunked\r\n\r\n3\r\nabc\r\n2\r\nde\r\n0\r\n\r\n";
    }
    // An announced length far beyond what comes: only what arrives is held.
    return "cut:" + head + "Content-Length: 1099511627776\r\n\r\nfg";
  });
  HttpClient client(Where(peer.Port()) + ";http_buffer_responses=yes;_http_enable_resumption=no");
  ASSERT_TRUE(client.top().Connect());
  EXPECT_EQ(client.Receive(5), "abcde");
  uint8_t byte = 0;
  EXPECT_EQ(client.top().Read(&byte, 1), -1);
  EXPECT_EQ(client.error.Code(), 8);
}

TEST(HttpStreamThreadTest, InformationalAnswersAreSkipped) {
  ScriptedHttpPeer peer([](const ReceivedHttpRequest& request, size_t) {
    return "HTTP/1.1 100 Continue\r\n\r\n" + Answer(request, "ok");
  });
  HttpClient client(Where(peer.Port()));
  ASSERT_TRUE(client.top().Connect());
  EXPECT_EQ(client.Receive(2), "ok");
}

TEST(HttpAuthTest, DigestResponsesFollowTheChallenge) {
  StreamErrorInfo error;
  HttpAuthState state;
  state.user = "u";
  state.password = "p";
  ASSERT_TRUE(state.ParseChallenge("Digest realm=\"r\", nonce=\"n\"", error));
  EXPECT_EQ(state.BuildAuthorization("POST", "s", true),
            "Digest username=\"u\", realm=\"r\", algorithm=\"MD5\", uri=\"/s\", nonce=\"n\", "
            "response=\"212efc383f744b7d592b618c7685affa\"");
  ASSERT_TRUE(
      state.ParseChallenge("Digest realm=\"r\", qop=\"auth\", nonce=\"n\", opaque=\"o\"", error));
  state.SetClientNonce("c");
  const std::string first = state.BuildAuthorization("GET", "/s", true);
  EXPECT_NE(first.find(", nc=00000001, cnonce=\"c\""), std::string::npos);
  EXPECT_NE(first.find(", opaque=\"o\""), std::string::npos);
  EXPECT_NE(state.BuildAuthorization("GET", "/s", true).find("nc=00000002"), std::string::npos);
  ASSERT_TRUE(state.CheckAuthenticationInfo("nextnonce=\"m\"", "s", error));
  EXPECT_EQ(state.nonce(), "m");
  EXPECT_NE(state.BuildAuthorization("GET", "/s", true).find("nc=00000001"), std::string::npos);
  EXPECT_FALSE(state.CheckAuthenticationInfo("rspauth=\"00\"", "s", error));
  EXPECT_EQ(error.Code(), 217);
  error.Clear();
  HttpAuthState other;
  EXPECT_FALSE(other.ParseChallenge("Digest realm=\"r\"", error));
  EXPECT_EQ(error.Code(), 216);
  error.Clear();
  HttpAuthState basic;
  EXPECT_TRUE(basic.ParseChallenge("Basic realm=\"r\"", error));
  EXPECT_EQ(basic.scheme(), HttpAuthState::Scheme::kBasic);
}

TEST(HttpCookiesTest, CookieTextsAreSplitReplacedAndRemoved) {
  CookieList cookies;
  EXPECT_EQ(cookies.Add("a=1; Path=/; expires=Wed, 09 Jun 2021 10:18:14 GMT, b=2"),
            CookieList::AddResult::kOk);
  EXPECT_EQ(cookies.PlainText(), "a=1,b=2");
  cookies.Add("A=3");
  EXPECT_EQ(cookies.HeaderText(), "a=3; b=2");
  cookies.Add("b");
  EXPECT_EQ(cookies.PlainText(), "a=3");
  EXPECT_EQ(cookies.Add(" ; Path=/"), CookieList::AddResult::kNothingUsable);
}

}  // namespace
}  // namespace zm::sync
