#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <future>
#include <thread>
#include <vector>

#include "platform/net/tcp_socket.h"
#include "tests/peers/loopback/loopback_server.h"

namespace platform {
namespace {

using std::chrono::milliseconds;
constexpr milliseconds kShort{100};
constexpr milliseconds kGenerous{5000};

// A handler that holds the connection open, reading nothing, until the server stops.
void Stall(qv_peers::PeerConnection& connection) {
  while (connection.Pause(milliseconds(50))) {
  }
}

TEST(TcpSocketTest, UnknownHostIsReportedAsSuch) {
  TcpSocket socket;
  EXPECT_EQ(socket.Connect("no-such-host.invalid", 80, kGenerous), NetStatus::kNameNotResolved);
}

TEST(TcpSocketTest, ClosedPortIsRefused) {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  ASSERT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
  const uint16_t port = ntohs(address.sin_port);
  close(fd);
  TcpSocket socket;
  EXPECT_EQ(socket.Connect("127.0.0.1", port, kGenerous), NetStatus::kRefused);
}

TEST(TcpSocketThreadTest, ReadTimesOutAndPeerCloseEndsTheStream) {
  qv_peers::LoopbackServer server([](qv_peers::PeerConnection& connection) {
    std::string got;
    if (connection.ReadSome(got) && got == "bye") return;  // closes on the way out
    Stall(connection);
  });
  TcpSocket socket;
  ASSERT_EQ(socket.Connect("localhost", server.Port(), kGenerous), NetStatus::kOk);
  std::byte buffer[16];
  size_t got = 0;
  EXPECT_EQ(socket.ReceiveSome(buffer, got, kShort), NetStatus::kTimeout);
  EXPECT_TRUE(socket.LooksReusable());
  const std::string bye = "bye";
  ASSERT_EQ(socket.SendAll(std::as_bytes(std::span(bye.data(), bye.size())), kGenerous),
            NetStatus::kOk);
  EXPECT_EQ(socket.ReceiveSome(buffer, got, kGenerous), NetStatus::kClosed);
  EXPECT_FALSE(socket.LooksReusable());
  // Writing on until the reset arrives must end in an error, not in SIGPIPE.
  std::vector<std::byte> block(size_t{64} * 1024);
  NetStatus status = NetStatus::kOk;
  for (int i = 0; i < 64 && status == NetStatus::kOk; ++i)
    status = socket.SendAll(block, kGenerous);
  EXPECT_EQ(status, NetStatus::kClosed);
}

TEST(TcpSocketThreadTest, CancelWakesABlockedReadAndWrite) {
  qv_peers::LoopbackServer server(Stall);
  auto cancel = std::make_shared<CancelSignal>();
  TcpSocket reader(cancel);
  ASSERT_EQ(reader.Connect("127.0.0.1", server.Port(), kGenerous), NetStatus::kOk);
  TcpSocket writer(cancel);
  ASSERT_EQ(writer.Connect("127.0.0.1", server.Port(), kGenerous), NetStatus::kOk);

  auto read = std::async(std::launch::async, [&] {
    std::byte buffer[16];
    size_t got = 0;
    return reader.ReceiveSome(buffer, got, kNoTimeLimit);
  });
  // More than any socket buffer holds, so the write blocks while nobody reads.
  auto write = std::async(std::launch::async, [&] {
    std::vector<std::byte> lots(size_t{64} * 1024 * 1024);
    return writer.SendAll(lots, kNoTimeLimit);
  });
  EXPECT_EQ(read.wait_for(kShort), std::future_status::timeout);
  cancel->Cancel();
  EXPECT_EQ(read.get(), NetStatus::kCancelled);
  EXPECT_EQ(write.get(), NetStatus::kCancelled);
  // The sockets are intact and usable once the signal is reset.
  cancel->Reset();
  EXPECT_TRUE(reader.IsOpen());
  std::byte buffer[16];
  size_t got = 0;
  EXPECT_EQ(reader.ReceiveSome(buffer, got, kShort), NetStatus::kTimeout);
}

// A loopback listener whose backlog is full: further connects hang, their SYNs unanswered.
class FullListener {
 public:
  FullListener() {
    fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        listen(fd_, 0) != 0) {
      return;
    }
    getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length);
    port_ = ntohs(address.sin_port);
    NetStatus status = NetStatus::kOk;
    while (status == NetStatus::kOk && fillers_.size() < 16) {
      fillers_.emplace_back();
      status = fillers_.back().Connect("127.0.0.1", port_, milliseconds(300));
    }
    full_ = status == NetStatus::kTimeout;
  }
  ~FullListener() { close(fd_); }
  FullListener(const FullListener&) = delete;
  FullListener& operator=(const FullListener&) = delete;

  bool Full() const { return full_; }
  uint16_t Port() const { return port_; }
  // Takes one waiting connection, which makes room for one more.
  void AcceptOne() {
    const int accepted = accept(fd_, nullptr, nullptr);
    if (accepted >= 0) close(accepted);
  }

 private:
  int fd_ = -1;
  uint16_t port_ = 0;
  bool full_ = false;
  std::vector<TcpSocket> fillers_;
};

TEST(TcpSocketThreadTest, CancelWakesABlockedConnect) {
  FullListener listener;
  ASSERT_TRUE(listener.Full()) << "the backlog never filled";
  auto cancel = std::make_shared<CancelSignal>();
  TcpSocket socket(cancel);
  auto connect = std::async(std::launch::async, [&] {
    return socket.Connect("127.0.0.1", listener.Port(), kNoTimeLimit);
  });
  EXPECT_EQ(connect.wait_for(kShort), std::future_status::timeout);
  cancel->Cancel();
  EXPECT_EQ(connect.get(), NetStatus::kCancelled);
  EXPECT_FALSE(socket.IsOpen());
}

TEST(TcpSocketTest, AConnectAsksBetweenSlicesAndGoesOnWithTheSameHandshake) {
  FullListener listener;
  ASSERT_TRUE(listener.Full()) << "the backlog never filled";
  // Room is made after the third slice; the handshake's own retry then gets through, long
  // after the slice in which it began.
  int asked = 0;
  const TcpSocket::ConnectPoll poll{kShort, [&] {
                                      if (++asked == 3) listener.AcceptOne();
                                      return true;
                                    }};
  TcpSocket socket;
  EXPECT_EQ(socket.Connect("127.0.0.1", listener.Port(), kGenerous, {}, &poll), NetStatus::kOk);
  EXPECT_GE(asked, 3);

  // A callback that says stop ends the wait at once.
  const TcpSocket::ConnectPoll stop{kShort, [] { return false; }};
  TcpSocket stopped;
  EXPECT_EQ(stopped.Connect("127.0.0.1", listener.Port(), kGenerous, {}, &stop),
            NetStatus::kCancelled);
  EXPECT_FALSE(stopped.IsOpen());
  // The time-out still holds across the slices.
  const TcpSocket::ConnectPoll on{kShort, [] { return true; }};
  TcpSocket timed;
  EXPECT_EQ(timed.Connect("127.0.0.1", listener.Port(), milliseconds(350), {}, &on),
            NetStatus::kTimeout);
}

}  // namespace
}  // namespace platform
