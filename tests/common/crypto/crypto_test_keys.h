#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace crypto_test {

// Bytes of a hexadecimal text.
std::vector<uint8_t> Hex(const std::string& text);

// One key pair made by GenerateRsaKeyPair, shared by the tests of one program (generation is
// slow); both blobs with their markers.
struct TestKeyPair {
  std::vector<uint8_t> public_blob;
  std::vector<uint8_t> private_blob;
};
const TestKeyPair& SharedKeyPair();

// An envelope of the given kind whose RSA block (OAEP for 0x80 and other kinds, PKCS#1 v1.5
// for 0x87 and 0x88) holds `block` exactly, followed by `tail`; made without the code under
// test, so that damaged headers can be tried.
std::vector<uint8_t> RawEnvelope(uint8_t kind, const std::vector<uint8_t>& block,
                                 const std::vector<uint8_t>& tail = {});

}  // namespace crypto_test
