// An external encryption provider for the tests: AES-256-CBC through OpenSSL, keys derived with
// SHA-256 from the password and the database's parameters, and a salted SHA-256 password
// hasher. Built in variants that leave entry points out (TEST_PROVIDER_OMIT, a mask: 1 version,
// 2 environment, 4 error, 8 block encrypter, 16 its sessions, 32 password hasher, 64 stream,
// 128 stream connection) or answer another interface version (TEST_PROVIDER_VERSION).
//
// Failures it can be asked for: an environment parameter "reject" makes the environment
// refuse; the password "refuse-key" makes the key refuse, and "fail-decrypt" a key whose
// sessions fail every decryption; a process call over a length that is not a whole number of
// blocks fails.

#include <openssl/evp.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "zmprov/engine/provider/hdci_interface.h"

// A variant that leaves an entry point out leaves its helpers unused.
#pragma GCC diagnostic ignored "-Wunused-function"

#ifndef TEST_PROVIDER_OMIT
#define TEST_PROVIDER_OMIT 0
#endif
#ifndef TEST_PROVIDER_VERSION
#define TEST_PROVIDER_VERSION kHdciVersion
#endif

namespace {

// SHA-256 yields exactly as many bytes as an AES-256 key takes, so a digest serves directly as the
// key.
constexpr size_t kKeySize = 32;
constexpr size_t kBlockSize = 16;
constexpr uint16_t kBadLength = 1;
constexpr uint16_t kCipherFailure = 2;
constexpr uint16_t kKeyRefused = 3;
constexpr const char* kHasherSalt = "test-provider";
constexpr const char* kRejectParm = "reject";
constexpr const char* kLabelParm = "label";

// The environment comes from the allocator record it is given; keys and sessions from the C
// heap. Neither goes through operator new, which a program may replace.
constexpr size_t kLabelSize = 64;

// Keeps the allocator it came from, because the destroy call is not given one. The allocator
// record must therefore outlive the environment.
struct Environment {
  const HdciAllocator* allocator;
  char label[kLabelSize];
};

// The derived key, with a mark that makes its sessions fail when they decrypt.
struct Key {
  unsigned char bytes[kKeySize];
  bool fail_decrypt;
};

// Owns its cipher context but only borrows the key, which must outlive the session. The error
// record belongs to the session too, so each session reports its own last failure.
struct Session {
  Key* key;
  EVP_CIPHER_CTX* cipher;
  HdciErrorRecord error;
  bool decrypting;
};

// These are pointer variables and not arrays because an error record stores the address of a
// pointer to the text. Having static lifetime, they stay valid after the failing call returns.
const char* kProcessFailureText = "the data is no whole number of blocks";
const char* kCipherFailureText = "the cipher failed";
const char* kKeyRefusedText = "the key was refused";

// Writes 32 bytes to out, which the caller must provide. Any other digest length counts as a
// failure.
bool Sha256(const std::string& data, unsigned char* out) {
  unsigned int length = 0;
  return EVP_Digest(data.data(), data.size(), out, &length, EVP_sha256(), nullptr) == 1 &&
         length == kKeySize;
}

// Walks the linked list and returns the first record whose key matches exactly, case included. An
// empty list or an unknown key gives null.
const HdciParm* FindParm(const HdciParm* parms, const char* key) {
  for (const HdciParm* p = parms; p != nullptr; p = p->next) {
    if (std::strcmp(p->key, key) == 0) return p;
  }
  return nullptr;
}

void* CreateEnvironment(const HdciAllocator* allocator, uint32_t, const HdciParm* parms,
                        const char*, HdciEnvError* error) {
  if (const HdciParm* reject = FindParm(parms, kRejectParm)) {
    // The list arrives as const, yet the mark has to be set in the caller's own record, hence the
    // cast.
    const_cast<HdciParm*>(reject)->used = 1;
    error->code = kHdciConfigurationFailure;
    error->flag = 1;
    // snprintf cuts a long value to the size of the record's text and still terminates it.
    std::snprintf(error->text, sizeof error->text, "environment refused: %s", reject->value);
    return nullptr;
  }
  auto* environment =
      static_cast<Environment*>(allocator->allocate(allocator->context, sizeof(Environment)));
  if (environment == nullptr) return nullptr;
  environment->allocator = allocator;
  // The allocator need not return zeroed memory, so the label is made an empty string in case no
  // parameter sets it.
  environment->label[0] = '\0';
  if (const HdciParm* label = FindParm(parms, kLabelParm)) {
    const_cast<HdciParm*>(label)->used = 1;
    // Keeps at most 63 characters. The value is passed as an argument, not as the format, so a
    // percent sign in it is copied as it stands.
    std::snprintf(environment->label, sizeof environment->label, "%s", label->value);
  }
  return environment;
}

void DestroyEnvironment(void* e) {
  auto* environment = static_cast<Environment*>(e);
  environment->allocator->release(environment->allocator->context, environment);
}

// The key is the SHA-256 of the password followed by a zero byte and the text of each of the two
// parameters. Password "ab" with count "5" and no UUID hashes the bytes a, b, 0, 5, 0. The zero
// bytes mark where each part ends, and a missing parameter counts as empty text. The same password
// thus gives another key when either parameter changes, so both must be the same when a file is
// opened again.
void* CreateKey(void*, uint32_t, const uint8_t* password, size_t length, const HdciParm* parms,
                HdciErrorRecord* error) {
  std::string material(reinterpret_cast<const char*>(password), length);
  if (material == "refuse-key") {
    error->code = kKeyRefused;
    error->text = &kKeyRefusedText;
    return nullptr;
  }
  // Has to be decided before the loop, which appends to the material and would make the comparison
  // fail.
  const bool fail_decrypt = material == "fail-decrypt";
  for (const char* name : {"IterationCount", "DatabaseUUID"}) {
    const HdciParm* parm = FindParm(parms, name);
    material.append(1, '\0').append(parm != nullptr ? parm->value : "");
  }
  auto* key = static_cast<Key*>(std::calloc(1, sizeof(Key)));
  // The null test comes first and guards the access to the bytes. Both failures share one exit,
  // where freeing null does nothing.
  if (key == nullptr || !Sha256(material, key->bytes)) {
    std::free(key);
    error->code = kCipherFailure;
    error->text = &kCipherFailureText;
    return nullptr;
  }
  key->fail_decrypt = fail_decrypt;
  return key;
}

void DestroyKey(void* key) {
  auto* k = static_cast<Key*>(key);
  // Wipes the key before the memory returns to the heap. Unlike a plain memset, this call is not
  // optimised away.
  OPENSSL_cleanse(k->bytes, sizeof k->bytes);
  std::free(k);
}

// No cipher or key is set in the context yet: SetIv does that, so it must be called before
// Process.
void* CreateSession(void* key, HdciErrorRecord* error) {
  EVP_CIPHER_CTX* cipher = EVP_CIPHER_CTX_new();
  auto* session =
      cipher != nullptr ? static_cast<Session*>(std::calloc(1, sizeof(Session))) : nullptr;
  if (session == nullptr) {
    // Covers both failures, as freeing a null context does nothing.
    EVP_CIPHER_CTX_free(cipher);
    error->code = kCipherFailure;
    error->text = &kCipherFailureText;
    return nullptr;
  }
  session->key = static_cast<Key*>(key);
  session->cipher = cipher;
  return session;
}

// Records the failure in the session and returns 1, the failure value of the interface calls, so
// that a caller can return it directly.
int Fail(Session* session, uint16_t code, const char* const* text) {
  session->error.code = code;
  session->error.system_code = 0;
  session->error.text = text;
  return 1;
}

int SetIv(void* s, int direction, const uint8_t* iv, size_t length) {
  auto* session = static_cast<Session*>(s);
  // The length is checked first because the cipher reads a full block from iv. Each call sets
  // cipher, key, IV and direction anew, so one session can serve many messages. Padding is turned
  // off so that the output is as long as the input; with padding, decryption would hold back the
  // last block and Process would see too few bytes written.
  if (length != kBlockSize ||
      EVP_CipherInit_ex(session->cipher, EVP_aes_256_cbc(), nullptr, session->key->bytes, iv,
                        direction == kHdciEncrypt ? 1 : 0) != 1 ||
      EVP_CIPHER_CTX_set_padding(session->cipher, 0) != 1) {
    return Fail(session, kCipherFailure, &kCipherFailureText);
  }
  // Any direction other than kHdciEncrypt counts as decryption, in line with the flag passed to
  // the cipher above.
  session->decrypting = direction != kHdciEncrypt;
  return 0;
}

// Works in place and keeps the chaining state, so a message may come in several calls of whole
// blocks. 4096 bytes pass; 4100 leave a remainder of 4 and are refused before any byte is changed.
int Process(void* s, uint8_t* data, size_t length) {
  auto* session = static_cast<Session*>(s);
  if (length % kBlockSize != 0) return Fail(session, kBadLength, &kProcessFailureText);
  if (session->decrypting && session->key->fail_decrypt) {
    return Fail(session, kCipherFailure, &kCipherFailureText);
  }
  int written = 0;
  if (EVP_CipherUpdate(session->cipher, data, &written, data, static_cast<int>(length)) != 1 ||
      static_cast<size_t>(written) != length) {
    return Fail(session, kCipherFailure, &kCipherFailureText);
  }
  return 0;
}

// Points into the session, so it is valid until the session is destroyed, and its content changes
// with the next failure. A success does not clear it.
const HdciErrorRecord* SessionError(void* s) { return &static_cast<Session*>(s)->error; }

// Frees what the session owns; the key is left to DestroyKey.
void DestroySession(void* s) {
  auto* session = static_cast<Session*>(s);
  EVP_CIPHER_CTX_free(session->cipher);
  std::free(session);
}

// The hasher has no state of its own, so the environment pointer serves as its handle. That is why
// DestroyHasher must free nothing.
void* CreateHasher(void* environment) { return environment; }

// Hashes the fixed salt followed by the data. It needs room for 32 bytes and returns 1 otherwise;
// the digest goes through a local buffer, so a failure leaves the caller's memory untouched.
int Hash(void*, const uint8_t* data, size_t length, uint8_t* digest, size_t capacity) {
  unsigned char out[kKeySize];
  if (capacity < kKeySize ||
      !Sha256(std::string(kHasherSalt).append(reinterpret_cast<const char*>(data), length), out)) {
    return 1;
  }
  std::memcpy(digest, out, kKeySize);
  return 0;
}

void DestroyHasher(void*) {}

// The error texts are static, so there is nothing to free and clearing the record is enough.
void ReleaseError(void*, HdciErrorRecord* error) { *error = HdciErrorRecord{}; }

// The streams only need to be lent to the TLS layer; no test runs TLS over them.
void* CreateStream(void*, const HdciIoCallbacks*, void*, uint32_t, HdciErrorRecord* error) {
  // Every creation is refused with this code, for streams and for stream connections alike, since
  // both tables point here.
  error->code = kHdciConfigurationFailure;
  return nullptr;
}
const HdciErrorRecord* NoError(void*) { return nullptr; }
void Nothing(void*) {}

}  // namespace

extern "C" {

// Keeps the entry points visible even in a library built with hidden symbols. Together with C
// linkage it lets them be looked up by their plain names.
#define TEST_PROVIDER_EXPORT __attribute__((visibility("default")))

#if !(TEST_PROVIDER_OMIT & 1)
TEST_PROVIDER_EXPORT uint32_t HDCIGetVersion() { return TEST_PROVIDER_VERSION; }
#endif

#if !(TEST_PROVIDER_OMIT & 2)
// The table is cleared first, so a member that is not set below reads as null instead of holding
// what the caller's memory had.
TEST_PROVIDER_EXPORT void HDCIGetEnvIface(HdciEnvIface* iface) {
  *iface = HdciEnvIface{};
  iface->create = CreateEnvironment;
  iface->destroy = DestroyEnvironment;
}
#endif

#if !(TEST_PROVIDER_OMIT & 4)
TEST_PROVIDER_EXPORT void HDCIGetErrorIface(HdciErrorIface* iface) {
  iface->release = ReleaseError;
}
#endif

#if !(TEST_PROVIDER_OMIT & 8)
// Left out when bit 8 of the mask is set. A mask of 24, that is 8 + 16, drops this table and the
// session table below, while the others remain.
TEST_PROVIDER_EXPORT void HDCIGetBlockEncrypterIface(HdciBlockEncrypterIface* iface) {
  *iface = HdciBlockEncrypterIface{};
  iface->create_key = CreateKey;
  iface->destroy_key = DestroyKey;
}
#endif

#if !(TEST_PROVIDER_OMIT & 16)
// The functions are meant to be used in the order create, set_iv, process, destroy. error_info is
// for reading the cause after a call returned nonzero.
TEST_PROVIDER_EXPORT void HDCIGetBlockEncrypterSessionIface(HdciBlockEncrypterSessionIface* iface) {
  iface->create = CreateSession;
  iface->set_iv = SetIv;
  iface->process = Process;
  iface->error_info = SessionError;
  iface->destroy = DestroySession;
}
#endif

#if !(TEST_PROVIDER_OMIT & 32)
TEST_PROVIDER_EXPORT void HDCIGetPasswordHasherIface(HdciPasswordHasherIface* iface) {
  *iface = HdciPasswordHasherIface{};
  iface->create = CreateHasher;
  iface->hash = Hash;
  iface->destroy = DestroyHasher;
}
#endif

#if !(TEST_PROVIDER_OMIT & 64)
TEST_PROVIDER_EXPORT void HDCIGetStreamIface(HdciStreamIface* iface) {
  *iface = HdciStreamIface{};
  iface->create = CreateStream;
  iface->error_info = NoError;
  iface->destroy = Nothing;
}
#endif

#if !(TEST_PROVIDER_OMIT & 128)
TEST_PROVIDER_EXPORT void HDCIGetStreamConnIface(HdciStreamConnIface* iface) {
  *iface = HdciStreamConnIface{};
  iface->create = CreateStream;
  iface->error_info = NoError;
  iface->close = Nothing;
}
#endif

}  // extern "C"
