#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "tests/peers/certificates/test_certificates.h"

namespace qv_peers {

enum class ClientCertificateMode : uint8_t { kNone, kRequest, kRequire };

struct LoopbackTls {
  CertifiedKey certificate;
  ClientCertificateMode client_certificates = ClientCertificateMode::kNone;
};

// One accepted connection as the server's handler sees it: blocking reads and writes that end
// when the client goes away or the server stops.
class PeerConnection {
 public:
  struct Tls;

  PeerConnection(int fd, std::unique_ptr<Tls> tls, const std::atomic<bool>& stopping,
                 std::condition_variable& wake, std::mutex& wake_lock);
  ~PeerConnection();
  PeerConnection(const PeerConnection&) = delete;
  PeerConnection& operator=(const PeerConnection&) = delete;

  // Appends what came (at most max bytes); false at the end or on failure.
  bool ReadSome(std::string& into, size_t max = 16 * 1024);
  bool WriteAll(std::string_view bytes);
  // Sleeps, but no longer than the server lives. False when the server stops meanwhile.
  bool Pause(std::chrono::milliseconds duration);
  void Close();
  bool Stopping() const { return stopping_.load(); }
  // The subject of the certificate the client presented, or empty.
  const std::string& ClientCertificateSubject() const { return client_subject_; }

 private:
  friend class LoopbackServer;

  int fd_;
  std::unique_ptr<Tls> tls_;
  const std::atomic<bool>& stopping_;
  std::condition_variable& wake_;
  std::mutex& wake_lock_;
  std::string client_subject_;
};

// A TCP server on 127.0.0.1 at a free port, plain or TLS, running a handler on a thread of its own
// for every connection. The destructor stops it: it wakes every handler and joins them.
class LoopbackServer {
 public:
  using Handler = std::function<void(PeerConnection&)>;

  explicit LoopbackServer(Handler handler, std::optional<LoopbackTls> tls = std::nullopt);
  ~LoopbackServer();
  LoopbackServer(const LoopbackServer&) = delete;
  LoopbackServer& operator=(const LoopbackServer&) = delete;

  uint16_t Port() const { return port_; }
  int ConnectionsAccepted() const { return accepted_.load(); }
  // Connections whose handler is still running.
  int ConnectionsOpen() {
    const std::lock_guard<std::mutex> guard(lock_);
    return static_cast<int>(open_fds_.size());
  }
  // Connections whose TLS handshake failed (the client refused the certificate, say).
  int HandshakesFailed() const { return handshakes_failed_.load(); }

 private:
  void AcceptLoop();
  void Serve(int fd);

  Handler handler_;
  std::optional<LoopbackTls> tls_;
  struct TlsContext;
  std::unique_ptr<TlsContext> tls_context_;
  int listen_fd_ = -1;
  uint16_t port_ = 0;
  std::atomic<bool> stopping_{false};
  std::atomic<int> accepted_{0};
  std::atomic<int> handshakes_failed_{0};
  std::mutex lock_;
  std::condition_variable wake_;
  std::vector<int> open_fds_;
  std::vector<std::thread> workers_;
  std::thread acceptor_;
};

}  // namespace qv_peers
