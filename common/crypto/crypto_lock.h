#pragma once

#include "common/lock/critical_section.h"

// The process-wide section that serialises the RSA operations (key generation, hybrid
// encryption and decryption, signing and verification). It is re-entrant, so an operation
// that calls another takes it again on the same thread. Session and store ciphers, digests and
// random bytes do not take it: each call works on objects of its own or of its caller.
CCriticalSection& CryptoLock();
