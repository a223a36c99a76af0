/*
 * Runs a TCP or TLS server on the loopback address for tests. One thread accepts connections and
 * starts a worker for each, which does the handshake if TLS is on, calls the handler and closes
 * the socket. One mutex guards the lists of open sockets and workers and also serves the condition
 * variable on which handlers pause. Stopping relies on order: set the flag, shut the sockets to
 * end blocking calls, join the acceptor, then join the workers.
 */
#include "tests/peers/loopback/loopback_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace qv_peers {
namespace {

constexpr int kBacklog = 64;

// Writes of the server must not raise SIGPIPE either: a client that hangs up is normal here.
int BioWrite(BIO* bio, const char* data, int length) {
  BIO_clear_retry_flags(bio);
  return static_cast<int>(send(static_cast<int>(BIO_get_fd(bio, nullptr)), data,
                               static_cast<size_t>(length), MSG_NOSIGNAL));
}

int BioRead(BIO* bio, char* data, int length) {
  BIO_clear_retry_flags(bio);
  return static_cast<int>(
      recv(static_cast<int>(BIO_get_fd(bio, nullptr)), data, static_cast<size_t>(length), 0));
}

int BioPuts(BIO* bio, const char* text) {
  return BioWrite(bio, text, static_cast<int>(std::strlen(text)));
}

// Starts from OpenSSL's socket BIO and replaces only reading and writing. Its control, create and
// destroy functions are reused, so BIO_set_fd and BIO_get_fd work as usual. The method is made
// once and shared by all connections.
BIO_METHOD* QuietSocketMethod() {
  static BIO_METHOD* method = [] {
    BIO_METHOD* m = BIO_meth_new(BIO_TYPE_SOCKET | BIO_get_new_index(), "peer socket");
    const BIO_METHOD* base = BIO_s_socket();
    BIO_meth_set_write(m, BioWrite);
    BIO_meth_set_read(m, BioRead);
    BIO_meth_set_puts(m, BioPuts);
    BIO_meth_set_ctrl(m, BIO_meth_get_ctrl(base));
    BIO_meth_set_create(m, BIO_meth_get_create(base));
    BIO_meth_set_destroy(m, BIO_meth_get_destroy(base));
    return m;
  }();
  return method;
}

// Returning 1 overrides the verification result, so a client certificate from any issuer completes
// the handshake and the handler can look at its subject.
int AcceptAnyClient(int /*ok*/, X509_STORE_CTX* /*store*/) { return 1; }

std::string SubjectOf(X509* cert) {
  if (!cert) return {};
  char line[512];
  // Gives the slash form, such as "/O=Loopback Test/CN=Loopback Client", cut to fit the buffer.
  X509_NAME_oneline(X509_get_subject_name(cert), line, sizeof line);
  return line;
}

}  // namespace

struct PeerConnection::Tls {
  SSL* ssl = nullptr;
  ~Tls() {
    // SSL_free also releases the BIO attached in Serve, but not the socket, which that BIO does
    // not own.
    if (ssl) SSL_free(ssl);
  }
};

struct LoopbackServer::TlsContext {
  SSL_CTX* context = nullptr;
  ~TlsContext() {
    if (context) SSL_CTX_free(context);
  }
};

// The last three are references to members of the server, so a connection must not outlive it.
PeerConnection::PeerConnection(int fd, std::unique_ptr<Tls> tls, const std::atomic<bool>& stopping,
                               std::condition_variable& wake, std::mutex& wake_lock)
    : fd_(fd), tls_(std::move(tls)), stopping_(stopping), wake_(wake), wake_lock_(wake_lock) {}

PeerConnection::~PeerConnection() = default;

bool PeerConnection::ReadSome(std::string& into, size_t max) {
  std::string buffer(max, '\0');
  ssize_t got = 0;
  if (tls_) {
    size_t count = 0;
    // An orderly TLS close and an error both give 0 here, so callers see one result for either.
    got = SSL_read_ex(tls_->ssl, buffer.data(), max, &count) == 1 ? static_cast<ssize_t>(count) : 0;
    // OpenSSL keeps errors in a queue per thread; emptying it keeps this failure from showing up
    // in a later call.
    ERR_clear_error();
  } else {
    do {
      got = recv(fd_, buffer.data(), max, 0);
    } while (got < 0 && errno == EINTR);
  }
  if (got <= 0) return false;
  into.append(buffer.data(), static_cast<size_t>(got));
  return true;
}

bool PeerConnection::WriteAll(std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t sent = 0;
    if (tls_) {
      size_t count = 0;
      sent = SSL_write_ex(tls_->ssl, bytes.data(), bytes.size(), &count) == 1
                 ? static_cast<ssize_t>(count)
                 : -1;
      ERR_clear_error();
    } else {
      sent = send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL);
      if (sent < 0 && errno == EINTR) continue;
    }
    if (sent <= 0) return false;
    // A write may take only part of the data: if 3 of 10 bytes were sent, the loop goes on with
    // the other 7.
    bytes.remove_prefix(static_cast<size_t>(sent));
  }
  return true;
}

bool PeerConnection::Pause(std::chrono::milliseconds duration) {
  std::unique_lock<std::mutex> guard(wake_lock_);
  // The predicate handles spurious wake-ups and a stop that came before the wait. wait_for returns
  // its final value, true when stopping, hence the negation. The mutex is free during the wait, so
  // other connections go on.
  return !wake_.wait_for(guard, duration, [this] { return stopping_.load(); });
}

// Only ends the traffic, which also wakes a blocked read. The descriptor stays open until Serve
// closes it, so its number cannot pass to another socket while still in use.
void PeerConnection::Close() { shutdown(fd_, SHUT_RDWR); }

LoopbackServer::LoopbackServer(Handler handler, std::optional<LoopbackTls> tls)
    : handler_(std::move(handler)), tls_(std::move(tls)) {
  if (tls_) {
    tls_context_ = std::make_unique<TlsContext>();
    SSL_CTX* context = SSL_CTX_new(TLS_server_method());
    tls_context_->context = context;
    BIO* cert_in = BIO_new_mem_buf(tls_->certificate.certificate_pem.data(),
                                   static_cast<int>(tls_->certificate.certificate_pem.size()));
    X509* cert = PEM_read_bio_X509(cert_in, nullptr, nullptr, nullptr);
    BIO_free(cert_in);
    BIO* key_in = BIO_new_mem_buf(tls_->certificate.key_pem.data(),
                                  static_cast<int>(tls_->certificate.key_pem.size()));
    EVP_PKEY* key = PEM_read_bio_PrivateKey(key_in, nullptr, nullptr, nullptr);
    BIO_free(key_in);
    if (!cert || !key || SSL_CTX_use_certificate(context, cert) != 1 ||
        SSL_CTX_use_PrivateKey(context, key) != 1) {
      std::abort();
    }
    // The context holds its own references to certificate and key, so these are released here.
    X509_free(cert);
    EVP_PKEY_free(key);
    if (tls_->client_certificates != ClientCertificateMode::kNone) {
      int mode = SSL_VERIFY_PEER;
      // With kRequest a client without a certificate is still let in; with kRequire its handshake
      // fails.
      if (tls_->client_certificates == ClientCertificateMode::kRequire) {
        mode |= SSL_VERIFY_FAIL_IF_NO_PEER_CERT;
      }
      SSL_CTX_set_verify(context, mode, AcceptAnyClient);
    }
  }
  listen_fd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // Port 0 lets the system pick a free port, which getsockname reads back after the bind.
  address.sin_port = 0;
  if (listen_fd_ < 0 || bind(listen_fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) ||
      listen(listen_fd_, kBacklog)) {
    std::abort();
  }
  socklen_t length = sizeof address;
  getsockname(listen_fd_, reinterpret_cast<sockaddr*>(&address), &length);
  port_ = ntohs(address.sin_port);
  // Started last, because the new thread uses the listening socket and the TLS context at once.
  acceptor_ = std::thread([this] { AcceptLoop(); });
}

LoopbackServer::~LoopbackServer() {
  {
    const std::lock_guard<std::mutex> guard(lock_);
    // Set under the lock that Pause holds while it tests the flag, so a handler cannot miss the
    // notification between its test and its wait.
    stopping_ = true;
    for (const int fd : open_fds_) shutdown(fd, SHUT_RDWR);
  }
  wake_.notify_all();
  shutdown(listen_fd_, SHUT_RDWR);
  // The shutdown makes the blocked accept return. The descriptor is closed only after the join, so
  // the acceptor cannot use a number that has been given to something else.
  acceptor_.join();
  close(listen_fd_);
  std::vector<std::thread> workers;
  {
    const std::lock_guard<std::mutex> guard(lock_);
    // The threads are moved out and joined without the lock, because each worker needs it at the
    // end of Serve; joining with it held would deadlock.
    workers.swap(workers_);
  }
  for (std::thread& worker : workers) worker.join();
}

void LoopbackServer::AcceptLoop() {
  for (;;) {
    const int fd = accept4(listen_fd_, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) {
      if (errno == EINTR || errno == ECONNABORTED) continue;
      return;
    }
    const std::lock_guard<std::mutex> guard(lock_);
    // A connection accepted after the destructor went through the open sockets would not be shut
    // down by it, so it is closed here and gets no worker.
    if (stopping_) {
      close(fd);
      return;
    }
    ++accepted_;
    open_fds_.push_back(fd);
    // Started under the lock, so the socket is listed before its worker can try to remove it.
    // Finished threads stay in the list until the destructor joins them.
    workers_.emplace_back([this, fd] { Serve(fd); });
  }
}

void LoopbackServer::Serve(int fd) {
  const int on = 1;
  // Sends small writes at once instead of letting the system gather them.
  setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
  std::unique_ptr<PeerConnection::Tls> tls;
  std::string client_subject;
  bool ready = true;
  if (tls_context_) {
    tls = std::make_unique<PeerConnection::Tls>();
    tls->ssl = SSL_new(tls_context_->context);
    BIO* bio = BIO_new(QuietSocketMethod());
    // BIO_NOCLOSE leaves the closing of the socket to the end of this function.
    BIO_set_fd(bio, fd, BIO_NOCLOSE);
    SSL_set_bio(tls->ssl, bio, bio);
    if (SSL_accept(tls->ssl) != 1) {
      ++handshakes_failed_;
      ready = false;
    } else if (X509* peer = SSL_get1_peer_certificate(tls->ssl)) {
      client_subject = SubjectOf(peer);
      X509_free(peer);
    }
    ERR_clear_error();
  }
  if (ready) {
    // The connection lives only in this block, so its TLS state is gone before the socket is
    // closed. The handler must not keep a reference to it.
    PeerConnection connection(fd, std::move(tls), stopping_, wake_, lock_);
    connection.client_subject_ = client_subject;
    handler_(connection);
    if (connection.tls_) SSL_shutdown(connection.tls_->ssl);
  }
  const std::lock_guard<std::mutex> guard(lock_);
  // Removed from the list and closed under one lock. Otherwise the destructor could shut down a
  // descriptor number that the system had already given to another socket.
  open_fds_.erase(std::remove(open_fds_.begin(), open_fds_.end(), fd), open_fds_.end());
  shutdown(fd, SHUT_RDWR);
  close(fd);
}

}  // namespace qv_peers
