#pragma once

#include "common/text/byte_array.h"

// Encryption of configuration values with the machine's scheme-3 key pair, so that a value
// encrypted on one server can be read only where the same private key is stored. The keys are
// loaded from the default store ("identinfo"), or from "wmainfo" with `alternate_store`; they
// are never generated here. On success `output` takes the result; on failure it is left alone
// and a std::runtime_error carries one of the fixed messages (see the source).
void EncryptByteArray(const CByteArray& input, CByteArray& output, bool alternate_store);
void DecryptByteArray(const CByteArray& input, CByteArray& output, bool alternate_store);
