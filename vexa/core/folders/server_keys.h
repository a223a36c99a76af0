#pragma once

#include <cstdint>
#include <string>

namespace vo {

// The keys of the public-key exchange, kept for the application whose id is set: the server's
// public and auth keys as "SERVER PUBLIC KEY" and "SERVER AUTH KEY" in its Config key, and the
// pinned verification key as "ServerVerificationKey" in Config\Connection (property 10004).
// Getters give 0 with the text, or -1; setters 0 when written, -1 for no text or a failed write.
int32_t GetServerPublicKey(std::u16string* out);
int32_t GetServerAuthKey(std::u16string* out);
int32_t GetServerVerificationKey(std::u16string* out);
int32_t SetServerPublicKey(const char16_t* text);
int32_t SetServerAuthKey(const char16_t* text);
int32_t SetServerVerificationKey(const char16_t* text);
// Always 0.
int32_t DeleteServerPublicKey();

inline constexpr char16_t kServerPublicKeyValue[] = u"SERVER PUBLIC KEY";
inline constexpr char16_t kServerAuthKeyValue[] = u"SERVER AUTH KEY";

}  // namespace vo
