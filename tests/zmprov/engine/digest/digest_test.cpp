/*
 * Checks the base64 codec and the digest functions against fixed expected texts. Two small
 * wrappers turn the codec's buffer-and-length calls into strings that a test can compare directly.
 * The digest test writes its results into one shared text buffer, so each comparison has to come
 * before the next call that fills it.
 */
#include <gtest/gtest.h>

#include <string>

#include "zmprov/engine/digest/digests.h"
#include "zmprov/engine/digest/encoding.h"

namespace zm {
namespace {

// A negative result becomes the text "error", which keeps a refusal apart from an empty encoding.
std::string Encode(const std::string& in, size_t line = 0) {
  char out[64];
  const int32_t n =
      Base64Encode(out, sizeof(out), reinterpret_cast<const uint8_t*>(in.data()), in.size(), line);
  return n < 0 ? "error" : std::string(out, static_cast<size_t>(n));
}

int32_t Decode(const std::string& in, std::string& out) {
  uint8_t buffer[64];
  const int32_t n = Base64Decode(buffer, sizeof(buffer), in.data(), in.size());
  // out keeps its old content when nothing was decoded, so after a refusal only the return value
  // counts.
  if (n > 0) out.assign(reinterpret_cast<char*>(buffer), static_cast<size_t>(n));
  return n;
}

TEST(Base64, EncodesDecodesAndRefusesBadGroups) {
  EXPECT_EQ(Encode("abc"), "YWJj");
  EXPECT_EQ(Encode("ab"), "YWI=");
  EXPECT_EQ(Encode("a"), "YQ==");
  EXPECT_EQ(Encode("abcdef", 8), "YWJjZGVm\r\n");
  EXPECT_EQ(Encode("abc", 6), "error");
  std::string out;
  EXPECT_EQ(Decode("YWJj\r\nZGVm", out), 6);
  EXPECT_EQ(out, "abcdef");
  EXPECT_EQ(Decode("YQ==", out), 1);
  // Padding inside a group, data after padding, a short group, a non-ASCII byte and a group after
  // the padded one: each gives -1.
  EXPECT_EQ(Decode("Y=Q=", out), -1);
  EXPECT_EQ(Decode("YQ=a", out), -1);
  EXPECT_EQ(Decode("YWJ", out), -1);
  EXPECT_EQ(Decode("YW\xC3J", out), -1);
  EXPECT_EQ(Decode("YQ==YWJj", out), -1);
}

TEST(Digests, KnownVectors) {
  // Must hold the longest text written below, the 40 digits of a 20-byte digest and the
  // terminator.
  char text[48];
  const uint8_t zero[16] = {};
  EXPECT_EQ(UuidText(zero, text), 36);
  EXPECT_STREQ(text, "00000000-0000-0000-0000-000000000000");
  HexText32(text, 8, 1);
  EXPECT_STREQ(text, "00000001");
  Md5Context md5;
  Md5Init(md5);
  Md5Update(md5, reinterpret_cast<const uint8_t*>("abc"), 3);
  uint8_t digest[16];
  Md5Final(md5, digest);
  HexBytes16(digest, text);
  EXPECT_STREQ(text, "900150983cd24fb0d6963f7d28e17f72");
  // RFC 2202 case 2.
  uint8_t mac[20];
  const std::string data = "what do ya want for nothing?";
  HmacSha1(reinterpret_cast<const uint8_t*>("Jefe"), 4,
           reinterpret_cast<const uint8_t*>(data.data()), data.size(), mac);
  HexBytes(text, mac, 20);
  EXPECT_STREQ(text, "effcdf6ae5eb2fa2d27416d5f184df9c259a7c79");
  // FIPS 180 "abc", once whole and once in pieces; a final starts the context over.
  uint8_t sha[20];
  Sha1Digest(reinterpret_cast<const uint8_t*>("abc"), 3, sha);
  HexBytes(text, sha, 20);
  EXPECT_STREQ(text, "a9993e364706816aba3e25717850c26c9cd0d89d");
  Sha1Context sha1;
  Sha1Init(sha1);
  Sha1Update(sha1, reinterpret_cast<const uint8_t*>("x"), 1);
  Sha1Final(sha1, sha);
  Sha1Update(sha1, reinterpret_cast<const uint8_t*>("a"), 1);
  Sha1Update(sha1, reinterpret_cast<const uint8_t*>("bc"), 2);
  Sha1Final(sha1, sha);
  HexBytes(text, sha, 20);
  EXPECT_STREQ(text, "a9993e364706816aba3e25717850c26c9cd0d89d");
}

}  // namespace
}  // namespace zm
