/*
 * Runs a real HttpConnection against a loopback HttpPeer and compares both ends: what the client
 * reports and what the server received. Most cases go through Exchange, which takes one request
 * from opening to the last body byte and names the phase that failed. Tests that need to stop
 * halfway, send twice or stream call the connection's own methods in the same order: open, add
 * headers, send, write, end, read. The peer's count of accepted connections shows when the client
 * reused one and when it opened another.
 */
#include "platform/net/http_connection.h"

#include <gtest/gtest.h>
#include <sys/resource.h>

#include <chrono>
#include <cstdlib>
#include <future>
#include <thread>

#include "tests/peers/certificates/test_certificates.h"
#include "tests/platform/net/http_peer.h"

namespace platform {
namespace {

using qv_peers::PeerConnection;
using qv_peers::ReceivedHttpRequest;
using std::chrono::milliseconds;

// Echoes the request body without its chunk framing, so a body sent as a chunk of "hi" comes back
// as two plain bytes. A successful write returns true and leaves the connection open for the next
// request.
bool AnswerOk(const ReceivedHttpRequest& request, PeerConnection& connection) {
  return connection.WriteAll(qv_peers::HttpAnswer(200, "OK", "X-Seen: yes\r\n", request.body));
}

TEST(HttpConnectionThreadTest, RequestBytesAreExactlyWhatTheCallerGave) {
  // The client is told to go direct, because without explicit settings it would take a proxy from
  // the environment and the request head would differ.
  HttpPeer peer(AnswerOk);
  HttpConnection connection("127.0.0.1", peer.Port(), false, ProxySettings::Direct());
  // The body carries its own chunk framing; the client passes it on untouched.
  const HttpOutcome outcome =
      Exchange(connection, "relay dir/wm\x01\xC3\xA9",
               "host:127.0.0.1:80\r\n\r\nKeepAlive:210\r\nTransfer-Encoding:chunked\r\n",
               "0002\r\nhi\r\n0000\r\n\r\n");
  ASSERT_EQ(outcome.error, HttpError::kNone) << outcome.phase;
  EXPECT_EQ(outcome.status, 200);
  EXPECT_EQ(outcome.headers, "HTTP/1.1 200 OK\r\nX-Seen: yes\r\nContent-Length: 2\r\n\r\n");
  EXPECT_EQ(outcome.body, "hi");
  const auto requests = peer.Requests();
  ASSERT_EQ(requests.size(), 1u);
  // The path gains its missing leading slash, and the space, the control byte and both bytes of
  // the UTF-8 letter are percent-encoded one by one. The blank line inside the caller's header
  // text is gone, since it would have ended the head early. The lower-case "host" counts as the
  // caller's Host line, so no second one appears.
  EXPECT_EQ(requests[0].head,
            "POST /relay%20dir/wm%01%C3%A9 HTTP/1.1\r\nhost:127.0.0.1:80\r\nKeepAlive:210\r\n"
            "Transfer-Encoding:chunked\r\n\r\n");
  // The size texts keep their leading zeros, which shows that the framing was not parsed and
  // written anew on the way out.
  EXPECT_EQ(requests[0].chunk_size_texts, (std::vector<std::string>{"0002", "0000"}));

  // Without a Host line of the caller's, one is added first.
  ASSERT_EQ(Exchange(connection, "/wm", "A: 1").error, HttpError::kNone);
  EXPECT_EQ(peer.Requests()[1].head, "POST /wm HTTP/1.1\r\nHost: 127.0.0.1:" +
                                         std::to_string(peer.Port()) + "\r\nA: 1\r\n\r\n");
}

TEST(HttpConnectionTest, HeaderTextWithALoneLineBreakOrNoNameIsRefused) {
  // No peer is started: header text is judged when it is added, before SendRequest, so the port is
  // never used.
  HttpConnection connection("127.0.0.1", 1, false, ProxySettings::Direct());
  const struct {
    const char* text;
    HttpError expected;
  } cases[] = {
      {"A: 1\rB: 2", HttpError::kInvalidParameter},
      {"A: 1\nB: 2", HttpError::kInvalidParameter},
      {"A: 1\r\nB: 2\r", HttpError::kInvalidParameter},
      {"no colon here", HttpError::kInvalidHeader},
      {": empty name", HttpError::kInvalidHeader},
      {"\r\n\r\nA: 1\r\n \t\r\n", HttpError::kNone},
  };
  for (const auto& c : cases) {
    // Opening again gives each row a request of its own, so a refused text can't affect the next
    // row. The last row shows that blank lines, and lines of only spaces and tabs, are skipped and
    // not refused.
    ASSERT_EQ(connection.OpenRequest("POST", "/"), HttpError::kNone);
    EXPECT_EQ(connection.AddRequestHeaders(c.text), c.expected) << c.text;
  }
}

TEST(HttpConnectionThreadTest, InterimAnswersArePassedOverAndRedirectsAreNotFollowed) {
  // Both interim heads and the final answer leave in a single write, so the client must find the
  // 401 in bytes it may already have read along with the 100.
  HttpPeer peer([](const ReceivedHttpRequest& request, PeerConnection& connection) {
    if (request.target == "/interim") {
      return connection.WriteAll("HTTP/1.1 100 Continue\r\n\r\nHTTP/1.1 102 Processing\r\n\r\n" +
                                 qv_peers::HttpAnswer(401, "Unauthorized",
                                                      "WWW-Authenticate: Basic realm=\"r\"\r\n",
                                                      "no"));
    }
    return connection.WriteAll(
        qv_peers::HttpAnswer(302, "Found", "Location: http://elsewhere.invalid/\r\n", ""));
  });
  HttpConnection connection("localhost", peer.Port(), false, ProxySettings::Direct());
  HttpOutcome interim = Exchange(connection, "/interim", "");
  ASSERT_EQ(interim.error, HttpError::kNone) << interim.phase;
  EXPECT_EQ(interim.status, 401);
  // The raw headers hold the final answer's head alone; nothing of the interim ones is left in
  // front of it.
  EXPECT_EQ(interim.headers,
            "HTTP/1.1 401 Unauthorized\r\nWWW-Authenticate: Basic realm=\"r\"\r\n"
            "Content-Length: 2\r\n\r\n");
  EXPECT_EQ(interim.body, "no");
  HttpOutcome redirect = Exchange(connection, "/moved", "");
  ASSERT_EQ(redirect.error, HttpError::kNone);
  EXPECT_EQ(redirect.status, 302);
  // Two requests on one connection: the 302 was handed to the caller without a third request, and
  // reading both answers to the end kept the connection fit for reuse.
  EXPECT_EQ(peer.Requests().size(), 2u);
  EXPECT_EQ(peer.Connections(), 1);
}

TEST(HttpConnectionThreadTest, KeptConnectionIsTestedBeforeReuseAndDroppedWhenAbandoned) {
  // The target picks how the connection ends: "/close" announces it in a header, "/vanish" closes
  // without a word, and other targets leave it open.
  HttpPeer peer([](const ReceivedHttpRequest& request, PeerConnection& connection) {
    const bool close_after = request.target == "/close";
    const bool ok = connection.WriteAll(qv_peers::HttpAnswer(
        200, "OK", close_after ? "Connection: close\r\n" : "", "body-" + request.target));
    return ok && !close_after && request.target != "/vanish";
  });
  HttpConnection connection("127.0.0.1", peer.Port(), false, ProxySettings::Direct());
  EXPECT_EQ(Exchange(connection, "/a", "").body, "body-/a");
  EXPECT_EQ(Exchange(connection, "/b", "").body, "body-/b");
  EXPECT_EQ(peer.Connections(), 1);
  // The server says it closes: a new connection follows.
  EXPECT_EQ(Exchange(connection, "/close", "").body, "body-/close");
  EXPECT_EQ(Exchange(connection, "/c", "").body, "body-/c");
  // The first connection carried /a, /b and /close; /c needed the second.
  EXPECT_EQ(peer.Connections(), 2);
  // The server drops the connection silently: the test before reuse sees it.
  EXPECT_EQ(Exchange(connection, "/vanish", "").body, "body-/vanish");
  while (peer.ConnectionsOpen() > 0) std::this_thread::yield();
  // The wait above matters: until the peer has really closed its end, the test before reuse could
  // still find the old connection alive.
  EXPECT_EQ(Exchange(connection, "/d", "").body, "body-/d");
  EXPECT_EQ(peer.Connections(), 3);
  // An answer left unread closes its connection.
  ASSERT_EQ(connection.OpenRequest("POST", "/unread"), HttpError::kNone);
  ASSERT_EQ(connection.SendRequest(), HttpError::kNone);
  // EndRequest has taken in the answer's head, but the 12 bytes of "body-/unread" are still due.
  // On a reused connection they would be read as the start of the next answer.
  ASSERT_EQ(connection.EndRequest(), HttpError::kNone);
  EXPECT_EQ(Exchange(connection, "/e", "").body, "body-/e");
  EXPECT_EQ(peer.Connections(), 4);
  connection.CloseConnection();
  EXPECT_EQ(Exchange(connection, "/f", "").body, "body-/f");
  // An explicit close discards even a connection whose last answer was read in full, and the
  // object can still be used for /f.
  EXPECT_EQ(peer.Connections(), 5);
}

TEST(HttpConnectionThreadTest, CutOrDamagedAnswersAreErrorsNeverEnds) {
  // Every branch ends in false, so the peer closes after whatever it wrote. That makes the cut
  // visible to the client and gives each row a new connection.
  HttpPeer peer([](const ReceivedHttpRequest& request, PeerConnection& connection) {
    if (request.target == "/short") {
      // Three of the ten promised bytes arrive.
      connection.WriteAll("HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\nabc");
    } else if (request.target == "/chunk") {
      // The chunk announces five bytes and two arrive.
      connection.WriteAll("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n5\r\nab");
    } else if (request.target == "/head") {
      connection.WriteAll("HTTP/1.1 200 OK\r\nContent-Le");
    } else if (request.target == "/garbage") {
      connection.WriteAll("SMTP ready\r\n\r\n");
    } else if (request.target == "/huge") {
      // The head is well formed and complete but carries 102400 filler characters, so the refusal
      // comes from its size.
      connection.WriteAll("HTTP/1.1 200 OK\r\nX-Big: " + std::string(size_t{100} * 1024, 'x') +
                          "\r\n\r\n");
    } else if (request.target == "/eof") {
      connection.WriteAll("HTTP/1.1 200 OK\r\n\r\nall of it");
    }
    return false;
  });
  HttpConnection connection("127.0.0.1", peer.Port(), false, ProxySettings::Direct());
  const struct {
    const char* path;
    HttpError error;
    // The phase tells where the fault showed: "end" means the head never became usable, "read"
    // means the head was fine and the body broke off.
    const char* phase;
  } cases[] = {
      {"/short", HttpError::kConnectionAborted, "read"},
      {"/chunk", HttpError::kConnectionAborted, "read"},
      {"/head", HttpError::kConnectionAborted, "end"},
      {"/garbage", HttpError::kInvalidServerResponse, "end"},
      {"/huge", HttpError::kInvalidServerResponse, "end"},
      {"/eof", HttpError::kNone, ""},
  };
  for (const auto& c : cases) {
    const HttpOutcome outcome = Exchange(connection, c.path, "");
    EXPECT_EQ(outcome.error, c.error) << c.path;
    EXPECT_STREQ(outcome.phase, c.phase) << c.path;
  }
  // Up to the end of the connection is a whole body, the only way such an answer can end.
  EXPECT_EQ(Exchange(connection, "/eof", "").body, "all of it");
}

TEST(HttpConnectionThreadTest, FailuresCarryTheirInternetErrorNumbers) {
  // Takes the request in and never answers, pausing in 50 ms steps until Pause reports that it
  // should stop. The short steps let the server shut down promptly at the end of the test.
  HttpPeer silent([](const ReceivedHttpRequest&, PeerConnection& connection) {
    while (connection.Pause(milliseconds(50))) {
    }
    return false;
  });
  // The .invalid domain is reserved and never resolves, so this fails in name lookup.
  HttpConnection unknown("no-such-host.invalid", 80, false, ProxySettings::Direct());
  EXPECT_EQ(Exchange(unknown, "/", "").error, HttpError::kNameNotResolved);
  EXPECT_EQ(ErrorNumber(HttpError::kNameNotResolved), 12007);

  HttpConnection stalled("127.0.0.1", silent.Port(), false, ProxySettings::Direct());
  // The third limit is the one that runs out: the request goes out in full, and after 100 ms
  // without an answer EndRequest fails.
  stalled.SetTimeouts({milliseconds(2000), milliseconds(2000), milliseconds(100)});
  const HttpOutcome timed_out = Exchange(stalled, "/", "");
  EXPECT_EQ(timed_out.error, HttpError::kTimeout);
  EXPECT_STREQ(timed_out.phase, "end");
  EXPECT_EQ(ErrorNumber(HttpError::kTimeout), 12002);

  // Stopped from another thread while it waits for the answer.
  stalled.SetTimeouts({});
  auto waiting = std::async(std::launch::async, [&] { return Exchange(stalled, "/", ""); });
  // A result of timeout means the exchange is still blocked after 100 ms, so Cancel meets a
  // waiting call and not a finished one.
  EXPECT_EQ(waiting.wait_for(milliseconds(100)), std::future_status::timeout);
  stalled.Cancel();
  // Besides the outcome, get() gives the certainty that the other thread is done with the
  // connection before this one uses it again.
  EXPECT_EQ(waiting.get().error, HttpError::kCancelled);
  // The connection object stays usable: the next request opens a fresh connection.
  stalled.SetTimeouts({milliseconds(2000), milliseconds(2000), milliseconds(50)});
  // A time-out here, and not another kCancelled, proves that the cancellation did not stick to the
  // object.
  EXPECT_EQ(Exchange(stalled, "/", "").error, HttpError::kTimeout);
}

// Sanitizers keep freed memory in quarantine and shadow every byte, so the peak says nothing
// about the client's own use there.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool kMemoryIsMeasurable = false;
#else
// This switches off the memory check alone; the transfer and its byte counts are still tested
// under sanitizers.
constexpr bool kMemoryIsMeasurable = true;
#endif

// The value is a high-water mark for the whole process and never falls, so the difference of two
// readings is growth of the peak, not memory in use now. Linux gives it in kilobytes.
long PeakResidentKilobytes() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss;
}

TEST(HttpConnectionThreadTest, BodiesStreamBothWaysInLittleMemory) {
  // 256 MiB in pieces of 64 KiB makes 4096 chunks each way. The budget of 8 MiB is a thirty-second
  // of one body, so a client that gathered a whole body would exceed it.
  constexpr size_t kBodySize = size_t{256} * 1024 * 1024;
  constexpr size_t kPiece = size_t{64} * 1024;
  constexpr long kMemoryBudgetKilobytes = 8L * 1024;
  // Atomic because the peer's sink adds to it on a server thread while the test runs on this one.
  std::atomic<size_t> received{0};
  HttpPeer peer(
      [](const ReceivedHttpRequest&, PeerConnection& connection) {
        if (!connection.WriteAll("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n")) {
          return false;
        }
        // The size line is hexadecimal: 10000 is 65536, the value of kPiece. The two must change
        // together, here and in the client's chunk below.
        const std::string chunk = "10000\r\n" + std::string(kPiece, 'r') + "\r\n";
        for (size_t sent = 0; sent < kBodySize; sent += kPiece) {
          if (!connection.WriteAll(chunk)) return false;
        }
        return connection.WriteAll("0\r\n\r\n");
      },
      std::nullopt, [&](std::string_view bytes) { received += bytes.size(); });
  HttpConnection connection("127.0.0.1", peer.Port(), false, ProxySettings::Direct());
  const long before = PeakResidentKilobytes();
  ASSERT_EQ(connection.OpenRequest("POST", "/big"), HttpError::kNone);
  ASSERT_EQ(connection.AddRequestHeaders("Transfer-Encoding: chunked"), HttpError::kNone);
  ASSERT_EQ(connection.SendRequest(), HttpError::kNone);
  const std::string chunk = "10000\r\n" + std::string(kPiece, 'q') + "\r\n";
  for (size_t sent = 0; sent < kBodySize; sent += kPiece) {
    // The client adds no framing of its own, so the size line and the closing line break are part
    // of what is written.
    ASSERT_EQ(connection.Write(std::as_bytes(std::span(chunk.data(), chunk.size()))),
              HttpError::kNone);
  }
  const std::string end = "0\r\n\r\n";
  ASSERT_EQ(connection.Write(std::as_bytes(std::span(end.data(), end.size()))), HttpError::kNone);
  ASSERT_EQ(connection.EndRequest(), HttpError::kNone);
  size_t total = 0;
  std::vector<std::byte> buffer(kPiece);
  for (;;) {
    size_t count = 0;
    ASSERT_EQ(connection.Read(buffer, count), HttpError::kNone);
    // Success with a count of zero marks the end of the body; a cut would have come back as an
    // error.
    if (count == 0) break;
    total += count;
  }
  EXPECT_EQ(total, kBodySize);
  // Equality shows that the sink saw payload without framing. The count is final by now, because
  // the peer starts its answer only after reading the whole request.
  EXPECT_EQ(received.load(), kBodySize);
  if (kMemoryIsMeasurable) {
    EXPECT_LT(PeakResidentKilobytes() - before, kMemoryBudgetKilobytes);
  }
}

}  // namespace
}  // namespace platform
