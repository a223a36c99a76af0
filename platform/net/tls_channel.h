#pragma once

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/net/byte_stream.h"
#include "platform/net/certificate_info.h"
#include "platform/net/client_certificate.h"
#include "platform/net/tcp_socket.h"

namespace platform {

struct TlsClientOptions {
  std::string host;                      // sent as the server name and checked against it
  std::vector<std::string> trusted_pem;  // trusted beside the system and process stores
  bool use_system_store = true;
  std::optional<ClientCertificate> client_certificate;  // presented when the server asks
};

// TLS over a connected TCP socket. The handshake completes even when the server certificate does
// not verify: Problem() then says why and ServerCertificate() describes it, and the caller either
// goes on with this same connection (the user accepted the certificate) or closes it.
class TlsChannel final : public ByteStream {
 public:
  TlsChannel();
  ~TlsChannel() override;
  TlsChannel(const TlsChannel&) = delete;
  TlsChannel& operator=(const TlsChannel&) = delete;

  // Takes over the socket. kOk once the handshake is done; a failure closes the connection.
  NetStatus Handshake(TcpSocket socket, const TlsClientOptions& options,
                      std::chrono::milliseconds timeout);

  CertificateProblem Problem() const { return problem_; }
  const ServerCertificateInfo& ServerCertificate() const { return server_certificate_; }
  // The server asked for a client certificate and none was given.
  bool ClientCertificateRequested() const { return certificate_requested_; }
  // The OpenSSL text of the last failure, for log lines.
  const std::string& LastError() const { return last_error_; }

  NetStatus SendAll(std::span<const std::byte> data, std::chrono::milliseconds timeout) override;
  NetStatus ReceiveSome(std::span<std::byte> buffer, size_t& received,
                        std::chrono::milliseconds timeout) override;
  bool LooksReusable() override;
  void Close() override;

  TcpSocket& Socket() { return socket_; }

  struct State;  // the OpenSSL objects

 private:
  NetStatus Drive(int result, std::chrono::steady_clock::time_point deadline, bool limited);

  TcpSocket socket_;
  std::unique_ptr<State> state_;
  CertificateProblem problem_ = CertificateProblem::kNone;
  ServerCertificateInfo server_certificate_;
  bool certificate_requested_ = false;
  std::string last_error_;
};

}  // namespace platform
