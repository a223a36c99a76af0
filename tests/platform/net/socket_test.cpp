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

TEST(TcpSocketThreadTest, CancelWakesABlockedConnect) {
  // A listener whose backlog is full leaves further connects hanging: the SYN goes unanswered.
  const int listener = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  ASSERT_EQ(listen(listener, 0), 0);
  getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length);
  const uint16_t port = ntohs(address.sin_port);
  std::vector<TcpSocket> fillers;
  NetStatus status = NetStatus::kOk;
  while (status == NetStatus::kOk && fillers.size() < 16) {
    fillers.emplace_back();
    status = fillers.back().Connect("127.0.0.1", port, milliseconds(300));
  }
  ASSERT_EQ(status, NetStatus::kTimeout) << "the backlog never filled";

  auto cancel = std::make_shared<CancelSignal>();
  TcpSocket socket(cancel);
  auto connect = std::async(std::launch::async,
                            [&] { return socket.Connect("127.0.0.1", port, kNoTimeLimit); });
  EXPECT_EQ(connect.wait_for(kShort), std::future_status::timeout);
  cancel->Cancel();
  EXPECT_EQ(connect.get(), NetStatus::kCancelled);
  EXPECT_FALSE(socket.IsOpen());
  close(listener);
}

}  // namespace
}  // namespace platform
