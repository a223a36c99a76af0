/*
 * Seals short texts with AES-GCM under a random key kept in a file in the user's configuration
 * folder. UserKey supplies the key to both directions: it reads the file, or makes it on first
 * use, and caches the result for the current home. ProtectText produces the marker followed by
 * Base64 of nonce, ciphertext and tag, and UnprotectText takes the same layout apart. Failures to
 * get the key, and library exceptions while sealing or opening, come back as an empty optional.
 */
#include "platform/data_protection.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cryptopp/aes.h>
#include <cryptopp/filters.h>
#include <cryptopp/gcm.h>
#include <cryptopp/osrng.h>
#include <array>
#include <cerrno>
#include <filesystem>
#include <mutex>
#include <vector>

#include "platform/home.h"
#include "platform/text/base64.h"
#include "platform/text/utf.h"

namespace platform {
namespace {

constexpr size_t kKeySize = 32;
constexpr size_t kNonceSize = 12;
constexpr int kTagSize = 16;
constexpr char kKeyFileName[] = "data_protection.key";
constexpr mode_t kKeyFileMode = 0600;

using Key = std::array<CryptoPP::byte, kKeySize>;

// Loops because a read may deliver fewer bytes than asked for. A file that ends before 32 bytes
// gives false, and key may then be partly overwritten; bytes after the first 32 are ignored.
bool ReadKeyFile(const std::filesystem::path& path, Key* key) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  size_t got = 0;
  while (got < key->size()) {
    const ssize_t n = ::read(fd, key->data() + got, key->size() - got);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    got += static_cast<size_t>(n);
  }
  ::close(fd);
  return got == key->size();
}

// The key file appears whole or not at all: it is written under a private name and linked into
// place, so two processes that start at once agree on the first key made.
bool MakeKeyFile(const std::filesystem::path& path, Key* key) {
  CryptoPP::AutoSeededRandomPool random;
  random.GenerateBlock(key->data(), key->size());
  const std::filesystem::path temporary =
      path.string() + ".new." + std::to_string(static_cast<long>(::getpid()));
  const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, kKeyFileMode);
  if (fd < 0) return false;
  // The fsync comes before the link, so the final name is not given to a key whose contents have
  // not yet been flushed.
  const bool written = ::write(fd, key->data(), key->size()) == static_cast<ssize_t>(key->size()) &&
                       ::fsync(fd) == 0;
  ::close(fd);
  // Unlike a rename, link fails when the target exists, so a key that is already in place is never
  // replaced.
  const bool linked = written && ::link(temporary.c_str(), path.c_str()) == 0;
  ::unlink(temporary.c_str());
  if (linked) return true;
  // Reached when another process linked its key first, and also when the write failed. The key
  // generated here is overwritten by the one in the file, so both processes end up sealing with
  // the same key.
  return ReadKeyFile(path, key);
}

// The key of the current home; tests change the home, so the cache follows it.
std::optional<Key> UserKey() {
  static std::mutex mutex;
  static std::string cached_for;
  static Key cached{};
  static bool have = false;
  // Held during the file work as well as the cache lookup. The temporary name differs by process
  // id only, so two threads making a key at once would otherwise write to the same file.
  const std::lock_guard<std::mutex> lock(mutex);
  const std::string environment = HomeEnvironmentKey();
  if (have && cached_for == environment) return cached;
  std::filesystem::path folder;
  if (EnsureHomeFolder(HomeFolder::kConfig, &folder) != SystemError::kSuccess) return std::nullopt;
  const std::filesystem::path path = folder / kKeyFileName;
  Key key{};
  if (!ReadKeyFile(path, &key) && !MakeKeyFile(path, &key)) return std::nullopt;
  // The cache is filled on success only, so a failed attempt is tried again on the next call.
  cached = key;
  cached_for = environment;
  have = true;
  return key;
}

}  // namespace

bool IsProtectedText(std::u16string_view text) {
  // For a text shorter than the marker, substr returns what there is and the comparison is false.
  return text.substr(0, kProtectedTextMarker.size()) == kProtectedTextMarker;
}

std::optional<std::u16string> ProtectText(std::u16string_view text) {
  const std::optional<Key> key = UserKey();
  if (!key) return std::nullopt;
  try {
    std::array<CryptoPP::byte, kNonceSize> nonce{};
    CryptoPP::AutoSeededRandomPool random;
    // GCM must not use a nonce twice under one key, so each call draws a new one; sealing the same
    // text twice therefore gives different results.
    random.GenerateBlock(nonce.data(), nonce.size());
    CryptoPP::GCM<CryptoPP::AES>::Encryption cipher;
    cipher.SetKeyWithIV(key->data(), key->size(), nonce.data(), nonce.size());
    // The nonce goes in front unencrypted, because decryption needs it. With its 12 bytes, a
    // 5-byte text and the 16-byte tag, sealed grows to 33 bytes, or 44 Base64 characters.
    std::string sealed(reinterpret_cast<const char*>(nonce.data()), nonce.size());
    const std::string plain = Utf16ToUtf8(text);
    // The source pumps the whole text within its constructor, so sealed is complete on the next
    // line. It owns the filter, and the filter owns the sink, which is why neither is deleted
    // here.
    CryptoPP::StringSource source(plain, true,
                                  new CryptoPP::AuthenticatedEncryptionFilter(
                                      cipher, new CryptoPP::StringSink(sealed), false, kTagSize));
    return std::u16string(kProtectedTextMarker) + Utf8ToUtf16(Base64Encode(sealed));
  } catch (const CryptoPP::Exception&) {
    return std::nullopt;
  }
}

std::optional<std::u16string> UnprotectText(std::u16string_view sealed_text) {
  if (!IsProtectedText(sealed_text)) return std::nullopt;
  const std::optional<Key> key = UserKey();
  if (!key) return std::nullopt;
  try {
    std::vector<uint8_t> sealed_bytes;
    if (!Base64Decode(Utf16ToUtf8(sealed_text.substr(kProtectedTextMarker.size())),
                      Base64Reading::kStrict, &sealed_bytes)) {
      return std::nullopt;
    }
    const std::string sealed(sealed_bytes.begin(), sealed_bytes.end());
    // An empty text still seals to 12 + 16 = 28 bytes, so anything shorter cannot hold both nonce
    // and tag. The check also keeps the subtraction below from wrapping.
    if (sealed.size() < kNonceSize + kTagSize) return std::nullopt;
    CryptoPP::GCM<CryptoPP::AES>::Decryption cipher;
    cipher.SetKeyWithIV(key->data(), key->size(),
                        reinterpret_cast<const CryptoPP::byte*>(sealed.data()), kNonceSize);
    std::string plain;
    // The default flags expect the tag at the end and throw when it does not match. A different
    // key or a changed byte thus ends in the catch below, and plain is not returned.
    CryptoPP::StringSource source(
        reinterpret_cast<const CryptoPP::byte*>(sealed.data()) + kNonceSize,
        sealed.size() - kNonceSize, true,
        new CryptoPP::AuthenticatedDecryptionFilter(
            cipher, new CryptoPP::StringSink(plain),
            CryptoPP::AuthenticatedDecryptionFilter::DEFAULT_FLAGS, kTagSize));
    return Utf8ToUtf16(plain);
  } catch (const CryptoPP::Exception&) {
    return std::nullopt;
  }
}

}  // namespace platform
