#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>

#include "platform/net/byte_stream.h"
#include "platform/net/cancel_signal.h"
#include "platform/net/net_status.h"

namespace platform {

// A wait without a time limit.
inline constexpr std::chrono::milliseconds kNoTimeLimit = std::chrono::milliseconds::max();

// Where a connection starts from, for callers that must bind before they connect.
struct LocalEndpoint {
  std::string address;  // numeric or a name; empty: any
  uint16_t port = 0;    // 0: any
};

// One TCP connection, always non-blocking underneath, so that every wait honours its time-out
// and the cancel signal (which another thread may raise at any time; the socket itself stays
// owned by the thread that uses it). Writes never raise SIGPIPE; Nagle is off.
class TcpSocket final : public ByteStream {
 public:
  explicit TcpSocket(std::shared_ptr<CancelSignal> cancel = nullptr);
  ~TcpSocket() override;
  TcpSocket(TcpSocket&& other) noexcept;
  TcpSocket& operator=(TcpSocket&& other) noexcept;
  TcpSocket(const TcpSocket&) = delete;
  TcpSocket& operator=(const TcpSocket&) = delete;

  // Asked after each slice of a connect's wait whether to go on waiting: a handshake that takes
  // longer than a slice goes on where it was, and false gives kCancelled.
  struct ConnectPoll {
    std::chrono::milliseconds slice;
    std::function<bool()> go_on;
  };

  // Resolves host (IPv6 and IPv4) and tries each address in turn until one answers, all within
  // the time-out. An unknown name gives kNameNotResolved; no listener gives kRefused.
  NetStatus Connect(const std::string& host, uint16_t port, std::chrono::milliseconds timeout,
                    const LocalEndpoint& local = {}, const ConnectPoll* poll = nullptr);

  // Sends every byte, or fails.
  NetStatus SendAll(std::span<const std::byte> data, std::chrono::milliseconds timeout) override;
  // Waits for at least one byte and gives what came (received > 0), or kClosed at the end.
  NetStatus ReceiveSome(std::span<std::byte> buffer, size_t& received,
                        std::chrono::milliseconds timeout) override;

  // Waits until the socket can be read (readable) or written (!readable).
  NetStatus WaitReady(bool readable, std::chrono::milliseconds timeout);

  // True when the peer has neither closed the connection nor sent anything unasked: a kept-alive
  // connection is tested so before a request goes out on it.
  bool LooksReusable() override;

  bool IsOpen() const { return fd_ >= 0; }
  void Close() override;

  // The errno of the last failure (0 when the last failure was not the system's).
  int LastSystemError() const { return last_errno_; }
  const std::shared_ptr<CancelSignal>& Cancel() const { return cancel_; }
  void SetCancel(std::shared_ptr<CancelSignal> cancel) { cancel_ = std::move(cancel); }
  int NativeHandle() const { return fd_; }

 private:
  NetStatus ConnectOne(const void* address, uint32_t address_length, int family,
                       const LocalEndpoint& local, std::chrono::steady_clock::time_point deadline,
                       bool has_deadline, const ConnectPoll* poll);

  int fd_ = -1;
  int last_errno_ = 0;
  std::shared_ptr<CancelSignal> cancel_;
};

}  // namespace platform
