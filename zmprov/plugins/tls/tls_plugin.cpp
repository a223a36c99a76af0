// TLS for the synchronization streams, over OpenSSL with memory BIOs: the encrypted bytes move
// through the layer's callbacks, so that a poll inside a read may write on the same connection.
// Always verifies the chain and the server's "host" name.

#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/pkcs12.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>

#include <array>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "platform/text/ascii.h"
#include "zmprov/engine/provider/hdci_interface.h"

// C linkage keeps the exported names unmangled, so a host can look them up by plain name, and
// default visibility exports them even when the library is built with hidden symbols.
#define QV_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

// Size of the stack buffers in Drain and Feed. It bounds one callback transfer, not a message:
// longer data simply takes more rounds.
constexpr size_t kIoPiece = size_t{16} * 1024;
constexpr int kDecimal = 0;  // strtoull: decimal, 0x or 0 prefixes

struct Environment {
  HdciAllocator allocator;
};

// One stream: the configuration every connection of it shares.
struct Stream {
  const HdciIoCallbacks* io = nullptr;
  void* io_context = nullptr;
  SSL_CTX* context = nullptr;
  std::string host;
  HdciErrorRecord error{};
  std::string error_text;
  const char* error_text_ptr = nullptr;

  // The record points at error_text_ptr, which points into error_text, so the pointer is taken
  // only after the text has moved in. A Stream must therefore stay at one address, and the next
  // Fail invalidates the text of the previous one.
  void Fail(uint16_t code, std::string text) {
    error_text = std::move(text);
    error_text_ptr = error_text.c_str();
    error = HdciErrorRecord{code, 0, &error_text_ptr};
  }
};

struct Connection {
  Stream* stream = nullptr;
  const HdciIoCallbacks* io = nullptr;
  void* io_context = nullptr;
  SSL* ssl = nullptr;
  BIO* in = nullptr;   // owned by ssl
  BIO* out = nullptr;  // owned by ssl
  HdciErrorRecord error{};
  std::string error_text;
  const char* error_text_ptr = nullptr;

  // Same pointer chain as in Stream, but kept per connection, so that a failure on one connection
  // leaves the stream's record and its other connections alone.
  void Fail(uint16_t code, std::string text) {
    error_text = std::move(text);
    error_text_ptr = error_text.c_str();
    error = HdciErrorRecord{code, 0, &error_text_ptr};
  }
};

// Reports the oldest queued OpenSSL error, usually the root cause, and empties the rest of the
// thread's queue so that it cannot colour a later call. An empty queue yields the generic text.
std::string OpenSslText() {
  std::array<char, 256> text{};
  const unsigned long code = ERR_get_error();
  if (code == 0) return "TLS failure";
  ERR_error_string_n(code, text.data(), text.size());
  ERR_clear_error();
  return text.data();
}

// Walks the whole list instead of stopping at the first match, so the last duplicate wins and each
// match is marked used. With host=a followed by host=b the result is b, and both entries carry
// used = 1.
const HdciParm* Find(const HdciParm* parms, const char* key) {
  const HdciParm* found = nullptr;
  for (HdciParm* p = const_cast<HdciParm*>(parms); p != nullptr; p = p->next) {
    if (platform::AsciiEqualsIgnoringCase(p->key, key)) {
      p->used = 1;
      found = p;
    }
  }
  return found;
}

// A buffer lent through its address and size; empty when either is missing.
std::string Lent(const HdciParm* parms, const char* address_key, const char* size_key) {
  const HdciParm* address = Find(parms, address_key);
  const HdciParm* size = Find(parms, size_key);
  if (address == nullptr || size == nullptr) return {};
  // Base 0 lets the prefix choose the radix: "4096" and "0x1000" give the same number. Text that
  // is no number parses as 0 and ends up as an empty result below.
  const auto at = static_cast<uintptr_t>(std::strtoull(address->value, nullptr, kDecimal));
  const auto n = static_cast<size_t>(std::strtoull(size->value, nullptr, kDecimal));
  if (at == 0 || n == 0) return {};
  // The host lends the bytes by their address, written as a number among the parameters.
  // NOLINTNEXTLINE(performance-no-int-to-ptr)
  return std::string(reinterpret_cast<const char*>(at), n);
}

bool TrustCertificates(SSL_CTX* context, const std::string& certificates) {
  X509_STORE* store = SSL_CTX_get_cert_store(context);
  BIO* bio = BIO_new_mem_buf(certificates.data(), static_cast<int>(certificates.size()));
  int added = 0;
  // PEM may hold several certificates; each read continues where the last one stopped. The store
  // takes its own reference, so the local one is freed in every round.
  while (X509* certificate = PEM_read_bio_X509(bio, nullptr, nullptr, nullptr)) {
    added += X509_STORE_add_cert(store, certificate);
    X509_free(certificate);
  }
  BIO_free(bio);
  // Running out of PEM blocks leaves an error in the queue. It has to go, because SSL_get_error
  // consults that queue and would misjudge a later call.
  ERR_clear_error();
  if (added > 0) return true;
  // Not one PEM certificate was added, so the same bytes are tried as a single DER certificate.
  const auto* der = reinterpret_cast<const unsigned char*>(certificates.data());
  X509* certificate = d2i_X509(nullptr, &der, static_cast<long>(certificates.size()));
  if (certificate == nullptr) return false;
  const bool ok = X509_STORE_add_cert(store, certificate) == 1;
  X509_free(certificate);
  return ok;
}

// PEM certificate and key, or a PKCS#12 bundle protected by password.
bool UseIdentity(SSL_CTX* context, const std::string& identity, const std::string& password) {
  BIO* bio = BIO_new_mem_buf(identity.data(), static_cast<int>(identity.size()));
  X509* certificate = PEM_read_bio_X509(bio, nullptr, nullptr, nullptr);
  EVP_PKEY* key = nullptr;
  if (certificate != nullptr) {
    // Reading goes on behind the certificate, which suits the order certificate, key. If the key
    // comes first it has been passed already, so a second BIO starts again from the beginning.
    // With no callback given, OpenSSL takes the last argument as the passphrase.
    key = PEM_read_bio_PrivateKey(bio, nullptr, nullptr, const_cast<char*>(password.c_str()));
    if (key == nullptr) {
      BIO_free(bio);
      bio = BIO_new_mem_buf(identity.data(), static_cast<int>(identity.size()));
      key = PEM_read_bio_PrivateKey(bio, nullptr, nullptr, const_cast<char*>(password.c_str()));
    }
  } else {
    // No PEM certificate was found, so the bytes are parsed as PKCS#12. When that fails too,
    // certificate or key stays null and the check below returns false.
    const auto* der = reinterpret_cast<const unsigned char*>(identity.data());
    PKCS12* bundle = d2i_PKCS12(nullptr, &der, static_cast<long>(identity.size()));
    if (bundle != nullptr) PKCS12_parse(bundle, password.c_str(), &key, &certificate, nullptr);
    PKCS12_free(bundle);
  }
  BIO_free(bio);
  // The certificate goes in before the key, because OpenSSL then refuses a key that does not
  // belong to it. The context holds its own references, so both locals are freed on success and on
  // failure; the free functions accept null.
  const bool ok = certificate != nullptr && key != nullptr &&
                  SSL_CTX_use_certificate(context, certificate) == 1 &&
                  SSL_CTX_use_PrivateKey(context, key) == 1;
  X509_free(certificate);
  EVP_PKEY_free(key);
  ERR_clear_error();
  return ok;
}

void* EnvCreate(const HdciAllocator* allocator, uint32_t, const HdciParm*, const char*,
                HdciEnvError* error) {
  // The nothrow form turns a lack of memory into an error code and a null handle, rather than an
  // exception leaving through the C callback table.
  auto* environment = new (std::nothrow) Environment{};
  if (environment == nullptr) {
    if (error != nullptr) error->code = kHdciNoMemory;
    return nullptr;
  }
  if (allocator != nullptr) environment->allocator = *allocator;
  return environment;
}

void EnvDestroy(void* environment) { delete static_cast<Environment*>(environment); }

// The new stream has no SSL_CTX yet. StreamConfigure must succeed before ConnectionCreate can
// produce a connection.
void* StreamCreate(void*, const HdciIoCallbacks* io, void* io_context, uint32_t,
                   HdciErrorRecord* error) {
  auto* stream = new (std::nothrow) Stream{};
  if (stream == nullptr) {
    if (error != nullptr) *error = HdciErrorRecord{kHdciNoMemory, 0, nullptr};
    return nullptr;
  }
  stream->io = io;
  stream->io_context = io_context;
  return stream;
}

// Builds a complete new context and installs it only at the end; each failure path frees the new
// one and leaves the earlier context in place.
int StreamConfigure(void* handle, uint32_t, const HdciParm* parms) {
  auto* stream = static_cast<Stream*>(handle);
  SSL_CTX* context = SSL_CTX_new(TLS_client_method());
  if (context == nullptr) {
    stream->Fail(kHdciConfigurationFailure, OpenSslText());
    return kHdciFailed;
  }
  SSL_CTX_set_min_proto_version(context, TLS1_2_VERSION);
  // With SSL_VERIFY_PEER a client aborts the handshake when the server's chain does not verify.
  // The name to check is set per connection in ConnectionCreate.
  SSL_CTX_set_verify(context, SSL_VERIFY_PEER, nullptr);
  if (const HdciParm* host = Find(parms, "host")) stream->host = host->value;
  if (stream->host.empty()) stream->host = "localhost";
  // The certificates are copied now: the lender frees its buffers right after.
  const std::string trusted = Lent(parms, "_trusted_certs_ptr", "_trusted_certs_size");
  // No lent certificates, which includes a zero address or size, means OpenSSL's default verify
  // paths. Lent certificates replace those paths rather than adding to them.
  const bool trust_ok = trusted.empty() ? SSL_CTX_set_default_verify_paths(context) == 1
                                        : TrustCertificates(context, trusted);
  if (!trust_ok) {
    stream->Fail(kHdciConfigurationFailure, "the trusted certificates cannot be read");
    SSL_CTX_free(context);
    return kHdciFailed;
  }
  const std::string identity = Lent(parms, "_identity_ptr", "_identity_size");
  if (!identity.empty()) {
    const HdciParm* password = Find(parms, "_internal_identity_password");
    if (!UseIdentity(context, identity, password != nullptr ? password->value : "")) {
      stream->Fail(kHdciConfigurationFailure, "the identity cannot be read");
      SSL_CTX_free(context);
      return kHdciFailed;
    }
  }
  // Contexts are reference counted: connections made from the old one hold their own reference and
  // carry on with it.
  if (stream->context != nullptr) SSL_CTX_free(stream->context);
  stream->context = context;
  return kHdciOk;
}

void StreamEnd(void*) {}

// The pointer leads into the stream itself, so it is valid until StreamDestroy, and its content
// changes with the next Fail.
const HdciErrorRecord* StreamErrorInfo(void* handle) {
  return &static_cast<Stream*>(handle)->error;
}

void StreamDestroy(void* handle) {
  auto* stream = static_cast<Stream*>(handle);
  if (stream->context != nullptr) SSL_CTX_free(stream->context);
  delete stream;
}

void* ConnectionCreate(void* handle, const HdciIoCallbacks* io, void* io_context, uint32_t,
                       HdciErrorRecord* error) {
  auto* stream = static_cast<Stream*>(handle);
  auto connection = std::make_unique<Connection>();
  connection->stream = stream;
  connection->io = io;
  connection->io_context = io_context;
  connection->ssl = stream->context != nullptr ? SSL_new(stream->context) : nullptr;
  if (connection->ssl == nullptr) {
    // The failure is recorded on the stream because the half-built connection is destroyed on
    // return. The copy handed to the caller still points at the stream's text.
    stream->Fail(kHdciConfigurationFailure, OpenSslText());
    if (error != nullptr) *error = stream->error;
    return nullptr;
  }
  // An empty memory BIO reports "retry" rather than end of file, so TLS asks for more input with
  // SSL_ERROR_WANT_READ, which the read and write loops answer with Feed.
  connection->in = BIO_new(BIO_s_mem());
  connection->out = BIO_new(BIO_s_mem());
  // Ownership of both BIOs passes to ssl here; SSL_free releases them, and nothing else may.
  SSL_set_bio(connection->ssl, connection->in, connection->out);
  // There is no separate handshake call: the first SSL_read_ex or SSL_write_ex performs it as a
  // client.
  SSL_set_connect_state(connection->ssl);
  // This sends the name to the server (SNI), while the next call makes verification compare the
  // certificate with it. Neither replaces the other.
  SSL_set_tlsext_host_name(connection->ssl, stream->host.c_str());
  SSL_set1_host(connection->ssl, stream->host.c_str());
  return connection.release();
}

// Sends what TLS produced.
bool Drain(Connection& connection) {
  std::array<uint8_t, kIoPiece> piece;
  for (;;) {
    const int n = BIO_read(connection.out, piece.data(), static_cast<int>(piece.size()));
    if (n <= 0) return true;
    if (connection.io->write(connection.io_context, piece.data(), static_cast<size_t>(n)) !=
        kHdciOk) {
      connection.Fail(kHdciIoFailure, "the connection failed");
      return false;
    }
  }
}

// Brings in what the peer sent; false at the end of data or on failure (end says which).
bool Feed(Connection& connection, bool& end) {
  std::array<uint8_t, kIoPiece> piece;
  size_t count = 0;
  const int result = connection.io->read(connection.io_context, piece.data(), piece.size(), &count);
  // End of data has two forms, the dedicated code or a successful read of zero bytes. In both
  // cases no error is recorded, since only the caller knows whether an end is acceptable at that
  // point.
  end = result == kHdciEndOfData || (result == kHdciOk && count == 0);
  if (result != kHdciOk || count == 0) {
    if (!end) connection.Fail(kHdciIoFailure, "the connection failed");
    return false;
  }
  BIO_write(connection.in, piece.data(), static_cast<int>(count));
  return true;
}

// Classifies a failed TLS call: handshake, certificate or connection.
int Failed(Connection& connection) {
  // The verdict is examined first because a rejected certificate also leaves the handshake
  // unfinished and would otherwise be reported as a plain handshake failure.
  const long verdict = SSL_get_verify_result(connection.ssl);
  if (verdict != X509_V_OK) {
    connection.Fail(kHdciCertificateRejected, X509_verify_cert_error_string(verdict));
  } else if (!SSL_is_init_finished(connection.ssl)) {
    connection.Fail(kHdciHandshakeFailure, OpenSslText());
  } else {
    connection.Fail(kHdciIoFailure, OpenSslText());
  }
  return kHdciFailed;
}

// Repeats SSL_read_ex until it delivers data, moving bytes between the BIOs and the callbacks in
// between. On a new connection the first attempt only produces the client's hello; Drain sends it,
// Feed fetches the answer, and the loop tries again. Success with a zero count means the end of
// data.
int ConnectionRead(void* handle, uint8_t* buffer, size_t size, size_t* count) {
  auto& connection = *static_cast<Connection*>(handle);
  *count = 0;
  for (;;) {
    size_t got = 0;
    if (SSL_read_ex(connection.ssl, buffer, size, &got) == 1) {
      *count = got;
      // Reading can itself produce output, such as handshake messages, so the outgoing BIO is
      // emptied before the data is returned.
      return Drain(connection) ? kHdciOk : kHdciFailed;
    }
    // The _ex calls return 0 on failure, hence the constant. This must come before any other
    // OpenSSL call on the thread, as it looks at the error queue.
    const int reason = SSL_get_error(connection.ssl, 0);
    if (reason == SSL_ERROR_ZERO_RETURN) return kHdciOk;
    if (reason != SSL_ERROR_WANT_READ && reason != SSL_ERROR_WANT_WRITE) return Failed(connection);
    // Sending comes before receiving: the peer may be waiting for these very bytes, and reading
    // first could leave both sides waiting.
    if (!Drain(connection)) return kHdciFailed;
    if (reason == SSL_ERROR_WANT_READ) {
      bool end = false;
      if (!Feed(connection, end)) {
        if (!end) return kHdciFailed;
        return SSL_is_init_finished(connection.ssl) ? kHdciOk : Failed(connection);
      }
    }
  }
}

// Returns only when everything is written or something failed; a size of zero succeeds without
// touching TLS.
int ConnectionWrite(void* handle, const uint8_t* data, size_t size) {
  auto& connection = *static_cast<Connection*>(handle);
  size_t done = 0;
  while (done < size) {
    size_t wrote = 0;
    // done advances only on success, so a retry passes the same pointer and length, as OpenSSL
    // requires of a repeated write.
    if (SSL_write_ex(connection.ssl, data + done, size - done, &wrote) == 1) {
      done += wrote;
      if (!Drain(connection)) return kHdciFailed;
      continue;
    }
    const int reason = SSL_get_error(connection.ssl, 0);
    if (reason != SSL_ERROR_WANT_READ && reason != SSL_ERROR_WANT_WRITE) return Failed(connection);
    if (!Drain(connection)) return kHdciFailed;
    if (reason == SSL_ERROR_WANT_READ) {
      bool end = false;
      // TLS needs input to go on, for example during the handshake, so end of data is a failure
      // here, unlike in a read. Feed has recorded the other failures already.
      if (!Feed(connection, end)) return end ? Failed(connection) : kHdciFailed;
    }
  }
  return kHdciOk;
}

int ConnectionFlush(void* handle) {
  return Drain(*static_cast<Connection*>(handle)) ? kHdciOk : kHdciFailed;
}

const HdciErrorRecord* ConnectionErrorInfo(void* handle) {
  return &static_cast<Connection*>(handle)->error;
}

void ConnectionClose(void* handle) {
  auto* connection = static_cast<Connection*>(handle);
  // The closing alert is sent only after a finished handshake, as SSL_shutdown is an error before
  // that. Its delivery is best effort: the result of Drain is ignored and the peer's own alert is
  // not awaited.
  if (SSL_is_init_finished(connection->ssl)) {
    SSL_shutdown(connection->ssl);
    Drain(*connection);
  }
  SSL_free(connection->ssl);
  ERR_clear_error();
  delete connection;
}

// Nothing to release: the records are members of the stream or connection and go away with it.
void ErrorRelease(void*, HdciErrorRecord*) {}

void FillEnv(HdciEnvIface* iface) {
  *iface = HdciEnvIface{};
  iface->create = EnvCreate;
  iface->destroy = EnvDestroy;
}

void FillStream(HdciStreamIface* iface) {
  *iface = HdciStreamIface{};
  iface->create = StreamCreate;
  iface->configure = StreamConfigure;
  iface->end = StreamEnd;
  iface->error_info = StreamErrorInfo;
  iface->destroy = StreamDestroy;
}

// Positional initialization: the order must match the member order of HdciStreamConnIface.
void FillConnection(HdciStreamConnIface* iface) {
  *iface = HdciStreamConnIface{ConnectionCreate, ConnectionRead,      ConnectionWrite,
                               ConnectionFlush,  ConnectionErrorInfo, ConnectionClose};
}

void FillError(HdciErrorIface* iface) { iface->release = ErrorRelease; }

}  // namespace

QV_EXPORT uint32_t HDCIGetVersion() { return kHdciVersion; }

#if defined(QV_TLS_PLUGIN_ECC)
// The macro changes only the exported names; both sets hand out the same function tables.
QV_EXPORT void GetEccHdciEnvIface(HdciEnvIface* iface) { FillEnv(iface); }
QV_EXPORT void GetEccHdciStreamIface(HdciStreamIface* iface) { FillStream(iface); }
QV_EXPORT void GetEccHdciStreamConnIface(HdciStreamConnIface* iface) { FillConnection(iface); }
QV_EXPORT void GetEccHdciErrorIface(HdciErrorIface* iface) { FillError(iface); }
#else
QV_EXPORT void GetRsaHdciEnvIface(HdciEnvIface* iface) { FillEnv(iface); }
QV_EXPORT void GetRsaHdciStreamIface(HdciStreamIface* iface) { FillStream(iface); }
QV_EXPORT void GetRsaHdciStreamConnIface(HdciStreamConnIface* iface) { FillConnection(iface); }
QV_EXPORT void GetRsaHdciErrorIface(HdciErrorIface* iface) { FillError(iface); }
#endif
