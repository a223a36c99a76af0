#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace platform {

// Per-user protection of small secrets kept in settings (activation codes, passwords): the text
// is sealed with AES-256-GCM under a key that only this user can read, a file of mode 0600 in
// the config home folder, made with 32 random bytes on first use. A sealed text is itself text,
// so that it can stand where the clear value stood: the marker kProtectedTextMarker, then base64
// of the 12-byte nonce, the ciphertext of the UTF-8 text and the 16-byte tag. Any thread.
inline constexpr std::u16string_view kProtectedTextMarker = u"qvdp1:";

// The sealed form; nothing when no key can be had (the key file cannot be read or made).
std::optional<std::u16string> ProtectText(std::u16string_view text);

// The clear text of a sealed form; nothing when the text does not carry the marker or does not
// open under this user's key (damaged, or sealed by another user).
std::optional<std::u16string> UnprotectText(std::u16string_view sealed);

bool IsProtectedText(std::u16string_view text);

}  // namespace platform
