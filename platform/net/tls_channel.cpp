#include "platform/net/tls_channel.h"

#include <arpa/inet.h>
#include <openssl/err.h>
#include <openssl/x509v3.h>
#include <sys/socket.h>

#include <cerrno>
#include <cstring>
#include <ctime>

#include "platform/net/openssl_types.h"
#include "platform/net/trust_store.h"

namespace platform {
namespace {

using Clock = std::chrono::steady_clock;

// Socket I/O for OpenSSL that never raises SIGPIPE: its own socket BIO writes with write(2).
int BioWrite(BIO* bio, const char* data, int length) {
  const int fd = static_cast<int>(BIO_get_fd(bio, nullptr));
  BIO_clear_retry_flags(bio);
  const ssize_t sent = send(fd, data, static_cast<size_t>(length), MSG_NOSIGNAL);
  if (sent < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) {
    BIO_set_retry_write(bio);
  }
  return static_cast<int>(sent);
}

int BioRead(BIO* bio, char* data, int length) {
  const int fd = static_cast<int>(BIO_get_fd(bio, nullptr));
  BIO_clear_retry_flags(bio);
  const ssize_t got = recv(fd, data, static_cast<size_t>(length), 0);
  if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) {
    BIO_set_retry_read(bio);
  }
  return static_cast<int>(got);
}

int BioPuts(BIO* bio, const char* text) {
  return BioWrite(bio, text, static_cast<int>(strlen(text)));
}

const BIO_METHOD* NoSignalSocketMethod() {
  static BIO_METHOD* method = [] {
    BIO_METHOD* m = BIO_meth_new(BIO_TYPE_SOCKET | BIO_get_new_index(), "nosignal socket");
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

CertificateProblem ProblemOf(int verify_error) {
  switch (verify_error) {
    case X509_V_OK:
      return CertificateProblem::kNone;
    case X509_V_ERR_CERT_NOT_YET_VALID:
    case X509_V_ERR_CERT_HAS_EXPIRED:
    case X509_V_ERR_ERROR_IN_CERT_NOT_BEFORE_FIELD:
    case X509_V_ERR_ERROR_IN_CERT_NOT_AFTER_FIELD:
      return CertificateProblem::kDate;
    case X509_V_ERR_HOSTNAME_MISMATCH:
    case X509_V_ERR_IP_ADDRESS_MISMATCH:
      return CertificateProblem::kName;
    case X509_V_ERR_DEPTH_ZERO_SELF_SIGNED_CERT:
    case X509_V_ERR_SELF_SIGNED_CERT_IN_CHAIN:
    case X509_V_ERR_UNABLE_TO_GET_ISSUER_CERT:
    case X509_V_ERR_UNABLE_TO_GET_ISSUER_CERT_LOCALLY:
    case X509_V_ERR_UNABLE_TO_VERIFY_LEAF_SIGNATURE:
    case X509_V_ERR_CERT_UNTRUSTED:
      return CertificateProblem::kAuthority;
    default:
      return CertificateProblem::kOther;
  }
}

FileTime FileTimeOf(const ASN1_TIME* time) {
  std::tm parts{};
  if (!time || ASN1_TIME_to_tm(time, &parts) != 1) return {};
  return FileTime::FromUnixSeconds(static_cast<int64_t>(timegm(&parts)));
}

void AddPemToStore(X509_STORE* store, const std::string& pem) {
  BioPtr in(BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size())));
  while (X509* cert = PEM_read_bio_X509(in.get(), nullptr, nullptr, nullptr)) {
    X509_STORE_add_cert(store, cert);
    X509_free(cert);
  }
  ERR_clear_error();
}

std::string OpenSslErrorText() {
  std::string text;
  while (const unsigned long code = ERR_get_error()) {
    char line[256];
    ERR_error_string_n(code, line, sizeof line);
    if (!text.empty()) text += "; ";
    text += line;
  }
  return text;
}

}  // namespace

FileTime FileTime::FromUnixSeconds(int64_t seconds) {
  constexpr int64_t kSecondsFrom1601To1970 = 11644473600;
  constexpr int64_t kTicksPerSecond = 10000000;
  const uint64_t ticks =
      static_cast<uint64_t>((seconds + kSecondsFrom1601To1970) * kTicksPerSecond);
  return {static_cast<uint32_t>(ticks & 0xFFFFFFFFu), static_cast<uint32_t>(ticks >> 32)};
}

struct TlsChannel::State {
  SslContextPtr context;
  SslPtr ssl;
  // Every reason the chain failed, gathered while OpenSSL goes on verifying.
  CertificateProblem problem = CertificateProblem::kNone;
  bool certificate_requested = false;
};

namespace {

int StateIndex() {
  static const int index = SSL_get_ex_new_index(0, nullptr, nullptr, nullptr, nullptr);
  return index;
}

TlsChannel::State* StateOf(SSL* ssl) {
  return static_cast<TlsChannel::State*>(SSL_get_ex_data(ssl, StateIndex()));
}

int VerifyCallback(int ok, X509_STORE_CTX* store) {
  if (!ok) {
    auto* ssl =
        static_cast<SSL*>(X509_STORE_CTX_get_ex_data(store, SSL_get_ex_data_X509_STORE_CTX_idx()));
    TlsChannel::State* state = ssl ? StateOf(ssl) : nullptr;
    if (state) {
      const CertificateProblem found = ProblemOf(X509_STORE_CTX_get_error(store));
      if (state->problem == CertificateProblem::kNone) {
        state->problem = found;
      } else if (state->problem != found) {
        state->problem = CertificateProblem::kSeveral;
      }
    }
  }
  return 1;  // the caller decides once the handshake is done
}

int ClientCertificateCallback(SSL* ssl, X509** /*certificate*/, EVP_PKEY** /*key*/) {
  if (TlsChannel::State* state = StateOf(ssl)) state->certificate_requested = true;
  return 0;  // go on without one
}

bool IsNumericAddress(const std::string& host) {
  unsigned char address[sizeof(in6_addr)];
  return inet_pton(AF_INET, host.c_str(), address) == 1 ||
         inet_pton(AF_INET6, host.c_str(), address) == 1;
}

}  // namespace

TlsChannel::TlsChannel() = default;

TlsChannel::~TlsChannel() { Close(); }

void TlsChannel::Close() {
  state_.reset();
  socket_.Close();
}

NetStatus TlsChannel::Handshake(TcpSocket socket, const TlsClientOptions& options,
                                std::chrono::milliseconds timeout) {
  Close();
  socket_ = std::move(socket);
  problem_ = CertificateProblem::kNone;
  server_certificate_ = {};
  certificate_requested_ = false;
  last_error_.clear();
  ERR_clear_error();
  auto state = std::make_unique<State>();
  state->context.reset(SSL_CTX_new(TLS_client_method()));
  if (!state->context) return NetStatus::kFailed;
  SSL_CTX* context = state->context.get();
  SSL_CTX_set_min_proto_version(context, TLS1_2_VERSION);
  SSL_CTX_set_verify(context, SSL_VERIFY_PEER, VerifyCallback);
  if (options.use_system_store) SSL_CTX_set_default_verify_paths(context);
  X509_STORE* store = SSL_CTX_get_cert_store(context);
  for (const std::string& pem : TrustedCertificates()) AddPemToStore(store, pem);
  for (const std::string& pem : options.trusted_pem) AddPemToStore(store, pem);
  SSL_CTX_set_client_cert_cb(context, ClientCertificateCallback);

  state->ssl.reset(SSL_new(context));
  SSL* ssl = state->ssl.get();
  if (!ssl) return NetStatus::kFailed;
  SSL_set_ex_data(ssl, StateIndex(), state.get());
  if (options.client_certificate) {
    const ClientCertificate::Material& material = options.client_certificate->Get();
    SSL_use_certificate(ssl, material.leaf.get());
    SSL_use_PrivateKey(ssl, material.key.get());
    for (int i = 0; i < sk_X509_num(material.chain.get()); ++i) {
      SSL_add1_chain_cert(ssl, sk_X509_value(material.chain.get(), i));
    }
  }
  X509_VERIFY_PARAM* param = SSL_get0_param(ssl);
  if (IsNumericAddress(options.host)) {
    X509_VERIFY_PARAM_set1_ip_asc(param, options.host.c_str());
  } else {
    SSL_set_tlsext_host_name(ssl, options.host.c_str());
    X509_VERIFY_PARAM_set1_host(param, options.host.c_str(), options.host.size());
  }
  BIO* bio = BIO_new(NoSignalSocketMethod());
  BIO_set_fd(bio, socket_.NativeHandle(), BIO_NOCLOSE);
  SSL_set_bio(ssl, bio, bio);
  state_ = std::move(state);

  const bool limited = timeout != kNoTimeLimit;
  const auto deadline = limited ? Clock::now() + timeout : Clock::time_point::max();
  for (;;) {
    const int result = SSL_connect(ssl);
    if (result == 1) break;
    const NetStatus step = Drive(result, deadline, limited);
    if (step != NetStatus::kOk) {
      certificate_requested_ = state_->certificate_requested;
      Close();
      return step == NetStatus::kClosed ? NetStatus::kFailed : step;
    }
  }
  certificate_requested_ = state_->certificate_requested;
  problem_ = state_->problem;
  if (X509* peer = SSL_get1_peer_certificate(ssl)) {
    server_certificate_.subject = NameText(X509_get_subject_name(peer));
    server_certificate_.issuer = NameText(X509_get_issuer_name(peer));
    server_certificate_.start = FileTimeOf(X509_get0_notBefore(peer));
    server_certificate_.expiry = FileTimeOf(X509_get0_notAfter(peer));
    X509_free(peer);
  } else {
    problem_ = CertificateProblem::kOther;
  }
  return NetStatus::kOk;
}

NetStatus TlsChannel::Drive(int result, Clock::time_point deadline, bool limited) {
  SSL* ssl = state_->ssl.get();
  const int error = SSL_get_error(ssl, result);
  if (error == SSL_ERROR_WANT_READ || error == SSL_ERROR_WANT_WRITE) {
    std::chrono::milliseconds left = kNoTimeLimit;
    if (limited) {
      left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
      if (left.count() <= 0) return NetStatus::kTimeout;
    }
    return socket_.WaitReady(error == SSL_ERROR_WANT_READ, left);
  }
  if (error == SSL_ERROR_ZERO_RETURN) return NetStatus::kClosed;
  last_error_ = OpenSslErrorText();
  if (error == SSL_ERROR_SYSCALL && last_error_.empty()) return NetStatus::kClosed;
  return NetStatus::kFailed;
}

NetStatus TlsChannel::SendAll(std::span<const std::byte> data, std::chrono::milliseconds timeout) {
  if (!state_) return NetStatus::kClosed;
  const bool limited = timeout != kNoTimeLimit;
  const auto deadline = limited ? Clock::now() + timeout : Clock::time_point::max();
  while (!data.empty()) {
    if (socket_.Cancel() && socket_.Cancel()->IsCancelled()) return NetStatus::kCancelled;
    size_t written = 0;
    const int result = SSL_write_ex(state_->ssl.get(), data.data(), data.size(), &written);
    if (result == 1) {
      data = data.subspan(written);
      continue;
    }
    const NetStatus step = Drive(result, deadline, limited);
    if (step != NetStatus::kOk) return step;
  }
  return NetStatus::kOk;
}

NetStatus TlsChannel::ReceiveSome(std::span<std::byte> buffer, size_t& received,
                                  std::chrono::milliseconds timeout) {
  received = 0;
  if (!state_) return NetStatus::kClosed;
  if (buffer.empty()) return NetStatus::kOk;
  const bool limited = timeout != kNoTimeLimit;
  const auto deadline = limited ? Clock::now() + timeout : Clock::time_point::max();
  for (;;) {
    if (socket_.Cancel() && socket_.Cancel()->IsCancelled()) return NetStatus::kCancelled;
    const int result = SSL_read_ex(state_->ssl.get(), buffer.data(), buffer.size(), &received);
    if (result == 1) return NetStatus::kOk;
    const NetStatus step = Drive(result, deadline, limited);
    if (step != NetStatus::kOk) return step;
  }
}

bool TlsChannel::LooksReusable() {
  if (!state_ || !socket_.IsOpen()) return false;
  SSL* ssl = state_->ssl.get();
  // Session tickets may arrive after the handshake; they are read here and are no reason to
  // drop the connection. Application bytes, an alert or the end of the stream are.
  constexpr int kRecordsToSkip = 8;
  for (int i = 0; i < kRecordsToSkip; ++i) {
    if (SSL_pending(ssl) > 0) return false;
    if (socket_.WaitReady(true, std::chrono::milliseconds(0)) != NetStatus::kTimeout) {
      char probe = 0;
      size_t got = 0;
      if (SSL_peek_ex(ssl, &probe, 1, &got) == 1) return false;
      const int error = SSL_get_error(ssl, 0);
      ERR_clear_error();
      if (error != SSL_ERROR_WANT_READ) return false;
      continue;
    }
    return true;
  }
  return false;
}

}  // namespace platform
