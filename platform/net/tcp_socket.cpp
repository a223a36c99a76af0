#include "platform/net/tcp_socket.h"

#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

namespace platform {
namespace {

using Clock = std::chrono::steady_clock;

struct Deadline {
  Clock::time_point at;
  bool limited;

  static Deadline After(std::chrono::milliseconds timeout) {
    if (timeout == kNoTimeLimit) return {Clock::time_point::max(), false};
    return {Clock::now() + timeout, true};
  }
  // Milliseconds left for poll: -1 without a limit, 0 once passed.
  int PollMillis() const {
    if (!limited) return -1;
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(at - Clock::now());
    if (left.count() <= 0) return 0;
    constexpr int64_t kLongestSlice = 1 << 30;
    return static_cast<int>(left.count() < kLongestSlice ? left.count() : kLongestSlice);
  }
  bool Passed() const { return limited && Clock::now() >= at; }
  // The earlier of this deadline and one slice from now.
  Deadline Within(std::chrono::milliseconds slice) const {
    const Clock::time_point end = Clock::now() + slice;
    return limited && at < end ? *this : Deadline{end, true};
  }
};

// Waits for events on fd or the cancel signal. kOk when fd is ready.
NetStatus WaitFor(int fd, short events, const Deadline& deadline, const CancelSignal* cancel,
                  int& last_errno) {
  for (;;) {
    // A Cancel whose wake-up a Reset took is still in the flag.
    if (cancel && cancel->IsCancelled()) return NetStatus::kCancelled;
    pollfd entries[2] = {{fd, events, 0}, {cancel ? cancel->WaitHandle() : -1, POLLIN, 0}};
    const nfds_t count = cancel ? 2 : 1;
    const int ready = poll(entries, count, deadline.PollMillis());
    if (ready < 0) {
      if (errno == EINTR) continue;
      last_errno = errno;
      return NetStatus::kFailed;
    }
    if (cancel && (entries[1].revents & POLLIN) != 0) return NetStatus::kCancelled;
    if (ready > 0 && entries[0].revents != 0) return NetStatus::kOk;
    if (deadline.Passed()) return NetStatus::kTimeout;
  }
}

struct AddressList {
  addrinfo* head = nullptr;
  ~AddressList() {
    if (head) freeaddrinfo(head);
  }
};

int Resolve(const std::string& host, uint16_t port, int family, int flags, AddressList& out) {
  addrinfo hints{};
  hints.ai_family = family;
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_protocol = IPPROTO_TCP;
  hints.ai_flags = flags;
  const std::string service = std::to_string(port);
  return getaddrinfo(host.empty() ? nullptr : host.c_str(), service.c_str(), &hints, &out.head);
}

}  // namespace

TcpSocket::TcpSocket(std::shared_ptr<CancelSignal> cancel) : cancel_(std::move(cancel)) {}

TcpSocket::~TcpSocket() { Close(); }

TcpSocket::TcpSocket(TcpSocket&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)),
      last_errno_(other.last_errno_),
      cancel_(std::move(other.cancel_)) {}

TcpSocket& TcpSocket::operator=(TcpSocket&& other) noexcept {
  if (this != &other) {
    Close();
    fd_ = std::exchange(other.fd_, -1);
    last_errno_ = other.last_errno_;
    cancel_ = std::move(other.cancel_);
  }
  return *this;
}

void TcpSocket::Close() {
  if (fd_ >= 0) close(fd_);
  fd_ = -1;
}

NetStatus TcpSocket::Connect(const std::string& host, uint16_t port,
                             std::chrono::milliseconds timeout, const LocalEndpoint& local,
                             const ConnectPoll* poll) {
  Close();
  last_errno_ = 0;
  const Deadline deadline = Deadline::After(timeout);
  AddressList remote;
  const int resolved = Resolve(host.empty() ? "localhost" : host, port, AF_UNSPEC, 0, remote);
  if (resolved != 0) {
    last_errno_ = resolved == EAI_SYSTEM ? errno : 0;
    // A resolver that cannot be reached (EAI_AGAIN) leaves the name unresolved all the same.
    return resolved == EAI_NONAME || resolved == EAI_FAIL || resolved == EAI_NODATA ||
                   resolved == EAI_AGAIN
               ? NetStatus::kNameNotResolved
               : NetStatus::kFailed;
  }
  NetStatus last = NetStatus::kRefused;
  for (const addrinfo* entry = remote.head; entry; entry = entry->ai_next) {
    last = ConnectOne(entry->ai_addr, entry->ai_addrlen, entry->ai_family, local, deadline.at,
                      deadline.limited, poll);
    if (last == NetStatus::kOk || last == NetStatus::kCancelled || last == NetStatus::kTimeout) {
      return last;
    }
  }
  return last;
}

NetStatus TcpSocket::ConnectOne(const void* address, uint32_t address_length, int family,
                                const LocalEndpoint& local, Clock::time_point deadline_at,
                                bool has_deadline, const ConnectPoll* poll) {
  const Deadline deadline{deadline_at, has_deadline};
  fd_ = socket(family, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, IPPROTO_TCP);
  if (fd_ < 0) {
    last_errno_ = errno;
    return NetStatus::kFailed;
  }
  const int on = 1;
  setsockopt(fd_, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
  if (!local.address.empty() || local.port != 0) {
    AddressList bind_to;
    if (Resolve(local.address, local.port, family, AI_PASSIVE, bind_to) != 0 || !bind_to.head) {
      Close();
      return NetStatus::kFailed;
    }
    setsockopt(fd_, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    if (bind(fd_, bind_to.head->ai_addr, bind_to.head->ai_addrlen) != 0) {
      last_errno_ = errno;
      Close();
      return NetStatus::kFailed;
    }
  }
  if (connect(fd_, static_cast<const sockaddr*>(address), address_length) != 0) {
    if (errno != EINPROGRESS) {
      last_errno_ = errno;
      Close();
      return NetStatus::kRefused;
    }
    NetStatus waited = NetStatus::kTimeout;
    for (;;) {
      waited = WaitFor(fd_, POLLOUT, poll != nullptr ? deadline.Within(poll->slice) : deadline,
                       cancel_.get(), last_errno_);
      if (waited != NetStatus::kTimeout || poll == nullptr || deadline.Passed()) break;
      // The handshake goes on while the caller is asked.
      if (!poll->go_on()) {
        waited = NetStatus::kCancelled;
        break;
      }
    }
    if (waited != NetStatus::kOk) {
      Close();
      return waited;
    }
    int pending = 0;
    socklen_t length = sizeof pending;
    getsockopt(fd_, SOL_SOCKET, SO_ERROR, &pending, &length);
    if (pending != 0) {
      last_errno_ = pending;
      Close();
      return NetStatus::kRefused;
    }
  }
  return NetStatus::kOk;
}

NetStatus TcpSocket::WaitReady(bool readable, std::chrono::milliseconds timeout) {
  if (fd_ < 0) return NetStatus::kClosed;
  return WaitFor(fd_, readable ? POLLIN : POLLOUT, Deadline::After(timeout), cancel_.get(),
                 last_errno_);
}

NetStatus TcpSocket::SendAll(std::span<const std::byte> data, std::chrono::milliseconds timeout) {
  if (fd_ < 0) return NetStatus::kClosed;
  const Deadline deadline = Deadline::After(timeout);
  while (!data.empty()) {
    if (cancel_ && cancel_->IsCancelled()) return NetStatus::kCancelled;
    const ssize_t sent = send(fd_, data.data(), data.size(), MSG_NOSIGNAL);
    if (sent > 0) {
      data = data.subspan(static_cast<size_t>(sent));
      continue;
    }
    if (sent < 0 && errno == EINTR) continue;
    if (sent < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      const NetStatus waited = WaitFor(fd_, POLLOUT, deadline, cancel_.get(), last_errno_);
      if (waited != NetStatus::kOk) return waited;
      continue;
    }
    last_errno_ = errno;
    return errno == EPIPE || errno == ECONNRESET ? NetStatus::kClosed : NetStatus::kFailed;
  }
  return NetStatus::kOk;
}

NetStatus TcpSocket::ReceiveSome(std::span<std::byte> buffer, size_t& received,
                                 std::chrono::milliseconds timeout) {
  received = 0;
  if (fd_ < 0) return NetStatus::kClosed;
  if (buffer.empty()) return NetStatus::kOk;
  const Deadline deadline = Deadline::After(timeout);
  for (;;) {
    if (cancel_ && cancel_->IsCancelled()) return NetStatus::kCancelled;
    const ssize_t got = recv(fd_, buffer.data(), buffer.size(), 0);
    if (got > 0) {
      received = static_cast<size_t>(got);
      return NetStatus::kOk;
    }
    if (got == 0) return NetStatus::kClosed;
    if (errno == EINTR) continue;
    if (errno == EAGAIN || errno == EWOULDBLOCK) {
      const NetStatus waited = WaitFor(fd_, POLLIN, deadline, cancel_.get(), last_errno_);
      if (waited != NetStatus::kOk) return waited;
      continue;
    }
    last_errno_ = errno;
    return errno == ECONNRESET ? NetStatus::kClosed : NetStatus::kFailed;
  }
}

bool TcpSocket::LooksReusable() {
  if (fd_ < 0) return false;
  pollfd entry{fd_, POLLIN, 0};
  const int ready = poll(&entry, 1, 0);
  // Readable means end of stream, a reset or bytes nobody asked for: none of them can carry a
  // new request.
  return ready == 0;
}

}  // namespace platform
