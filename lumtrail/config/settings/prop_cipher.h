#pragma once

#include "lumtrail/db/value/foundation.h"

namespace com_Telmora_Corrowin {

// What the store encrypts the values of encrypted properties with: the machine's key store.
// Both directions throw an exception with the key store's message when they fail.
class PropCipher {
 public:
  virtual ~PropCipher() = default;
  virtual CByteArray Encrypt(const CByteArray& plain) = 0;
  virtual CByteArray Decrypt(const CByteArray& cipher) = 0;
};

// The cipher in use: the one installed, else the machine key store (EncryptByteArray).
PropCipher& GetPropCipher();
// Installs a cipher for the process (nullptr restores the key store's); the caller keeps it
// alive while installed.
void SetPropCipher(PropCipher* cipher);

// The stored text of an encrypted value: every cipher byte as two letters 'A' + nibble, high
// nibble first. The empty text stays empty.
std::u16string EncryptPropValue(const std::u16string& text);
// The inverse; an odd last letter is ignored, and letters outside A to P are not refused.
std::u16string DecryptPropValue(const std::u16string& text);

}  // namespace com_Telmora_Corrowin
