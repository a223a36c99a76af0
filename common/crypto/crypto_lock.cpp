#include "common/crypto/crypto_lock.h"

CCriticalSection& CryptoLock() {
  // Never destroyed, so that threads still running at exit can take it.
  static auto* section = new CCriticalSection();
  return *section;
}
