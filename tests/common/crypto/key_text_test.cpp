/*
 * Checks the letter form of keys and envelopes, in which a byte becomes two letters from A to P,
 * and the string encryption built on it. Key texts come from the shared public blob. Encrypted
 * texts are turned back by DecodeLetters and opened with the private blob by OpenEnvelope, so the
 * checks reach the plaintext and not just the length. The recurring sizes follow from one another:
 * 141 key bytes are 282 letters, and the smallest envelope of 131 bytes is 262.
 */
#include "common/crypto/key_text.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "common/crypto/asym_context.h"
#include "common/crypto/crypto_bytes.h"
#include "common/crypto/crypto_status.h"
#include "common/crypto/hybrid_envelope.h"
#include "common/crypto/server_string.h"
#include "tests/common/crypto/crypto_test_keys.h"

namespace {

using crypto_test::SharedKeyPair;

std::u16string PublicKeyText() { return *LettersOf(SharedKeyPair().public_blob); }

// Expects success and uses EXPECT_EQ, since a function that returns a value cannot use ASSERT_EQ.
// After a failure the outputs must still be null and 0 for the copy below to be empty.
std::vector<uint8_t> OpenEnvelope(const std::vector<uint8_t>& envelope) {
  SessionCipher cipher;
  const auto& blob = SharedKeyPair().private_blob;
  uint8_t* out = nullptr;
  int32_t out_length = 0;
  EXPECT_EQ(
      RsaHybridDecrypt(&cipher, blob.data(), static_cast<uint16_t>(blob.size()), envelope.data(),
                       static_cast<int32_t>(envelope.size()), &out, &out_length),
      kCryptoOk);
  std::vector<uint8_t> data(out, out + out_length);
  ReleaseCryptoBytes(out);
  return data;
}

// Letter text to bytes without the 16-bit limit of the codec, worked out here.
std::vector<uint8_t> DecodeLetters(const std::u16string& letters) {
  std::vector<uint8_t> bytes;
  for (size_t i = 0; i + 1 < letters.size(); i += 2) {
    // The high half comes first: "IC" is 8 * 16 + 2 = 0x82.
    bytes.push_back(static_cast<uint8_t>((letters[i] - u'A') * 16 + (letters[i + 1] - u'A')));
  }
  return bytes;
}

TEST(KeyText, BlobTypesByMarker) {
  struct Case {
    uint8_t first;
    size_t length;
    int key, ciphertext, signature;
  };
  // One blob is put to three questions, and the answers differ: 0x80 gives 3 as a ciphertext, 0 as
  // a key and 1 as a signature. The first byte decides except for 0x84, where 64 bytes are not
  // enough for a signature and 65 are.
  const Case cases[] = {
      {0x00, 1, 1, 1, 1}, {0x07, 1, 1, 1, 1},  {0x80, 1, 0, 3, 1},  {0x81, 1, 3, 0, 1},
      {0x82, 1, 3, 0, 1}, {0x84, 64, 0, 0, 1}, {0x84, 65, 0, 0, 3}, {0x87, 1, 0, 3, 1},
      {0x88, 1, 0, 0, 1}, {0x90, 1, 0, 0, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.first);
    std::vector<uint8_t> blob(c.length, 0);
    blob[0] = c.first;
    EXPECT_EQ(KeyBlobType(blob.data(), blob.size()), c.key);
    EXPECT_EQ(CiphertextBlobType(blob.data(), blob.size()), c.ciphertext);
    EXPECT_EQ(SignatureBlobType(blob.data(), blob.size()), c.signature);
  }
  EXPECT_EQ(KeyBlobType(nullptr, 0), 0);
  EXPECT_EQ(SignatureBlobType(nullptr, 0), 0);
}

TEST(KeyText, LettersFingerprintsAndTypes) {
  uint8_t two[] = {0x82, 0x0F};
  uint8_t* bytes = two;
  uint16_t count = 2;
  char16_t* text = nullptr;
  // The last argument picks the direction, 1 for bytes to letters and 0 for letters to bytes; 3 is
  // refused below. The results belong to the caller and are freed with delete[], not with
  // ReleaseCryptoBytes.
  ASSERT_EQ(ConvertKeyText(&bytes, &count, &text, 1), kCryptoOk);
  EXPECT_EQ(std::u16string(text), u"ICAP");
  uint8_t* back = nullptr;
  ASSERT_EQ(ConvertKeyText(&back, &count, &text, 0), kCryptoOk);
  EXPECT_EQ(std::vector<uint8_t>(back, back + count), (std::vector<uint8_t>{0x82, 0x0F}));
  EXPECT_EQ(ConvertKeyText(&back, &count, &text, 3), kCryptoFailed);
  delete[] text;
  delete[] back;

  EXPECT_EQ(KeyTextType(u"ICAP"), 3);
  EXPECT_EQ(KeyTextType(u"AH"), 1);
  EXPECT_EQ(KeyTextType(u""), 0);
  EXPECT_EQ(KeyTextType(nullptr), 0);

  const std::u16string key_text = PublicKeyText();
  CWideString key(key_text.c_str());
  CWideString kept = key;
  // The number is the longest text left as it is: the key has exactly 282 letters and stays. With
  // 50 it becomes a fingerprint of 42 letters, that is 21 bytes, of which "ID" is the marker 0x83.
  KeyTextToFingerprint(kept, 282);
  EXPECT_EQ(kept, key);
  KeyTextToFingerprint(key, 50);
  EXPECT_EQ(key.GetLength(), 42);
  EXPECT_EQ(key.Left(2), u"ID");
}

TEST(KeyText, TestAndEncryptWithKeyText) {
  const std::u16string key = PublicKeyText();
  EXPECT_EQ(TestPublicKeyText(key.c_str()), kCryptoOk);
  EXPECT_EQ(TestPublicKeyText(u""), kCryptoBadInput);
  EXPECT_EQ(TestPublicKeyText(u"IDAAAA"), kCryptoBadInput);  // a fingerprint, not a key
  EXPECT_EQ(TestPublicKeyText(u"ICAAAA"), kCryptoFailed);    // DER that does not decode

  const CWideString sealed = EncryptTextWithKeyText(u"abc", key.c_str());
  // The text goes in with its terminator, 4 * 2 = 8 bytes, which fit the block whole. "IAAAIA" is
  // 80 00 80, the kind and the block length.
  ASSERT_EQ(sealed.GetLength(), 262);
  EXPECT_EQ(sealed.Left(6), u"IAAAIA");
  EXPECT_EQ(OpenEnvelope(DecodeLetters(std::u16string(sealed.View()))),
            (std::vector<uint8_t>{'a', 0, 'b', 0, 'c', 0, 0, 0}));
  // There is no status here, so an undecodable key shows only as an empty result.
  EXPECT_TRUE(EncryptTextWithKeyText(u"abc", u"ICAA").IsEmpty());
}

TEST(ServerString, LengthProtocolAndRoundTrip) {
  const std::u16string key = PublicKeyText();
  const std::u16string longest_whole(41, u'x');
  int32_t length = 0;
  // A null buffer asks for the length. 41 characters are 82 bytes, the most that fits the block,
  // because this function leaves the terminator out of the plaintext.
  EXPECT_EQ(EncryptStringForServer(key.c_str(), longest_whole.c_str(), nullptr, &length),
            kServerStringBufferTooSmall);
  EXPECT_EQ(length, 262);
  // Room for the letters but not the terminator leaves the buffer untouched.
  std::u16string buffer(300, u'#');
  length = 262;
  EXPECT_EQ(EncryptStringForServer(key.c_str(), u"hi", buffer.data(), &length),
            kServerStringBufferTooSmall);
  EXPECT_EQ(length, 262);
  EXPECT_EQ(buffer, std::u16string(300, u'#'));

  length = 263;
  // On entry the length is the room including the terminator, 263; on return it is the letters
  // without it, 262. The '#' after the terminator shows that nothing was written beyond.
  ASSERT_EQ(EncryptStringForServer(key.c_str(), u"hi", buffer.data(), &length), kCryptoOk);
  EXPECT_EQ(length, 262);
  EXPECT_EQ(buffer[262], u'\0');
  EXPECT_EQ(buffer[263], u'#');
  EXPECT_EQ(OpenEnvelope(DecodeLetters(buffer.substr(0, 262))),
            (std::vector<uint8_t>{'h', 0, 'i', 0}));

  length = 0;
  EXPECT_EQ(EncryptStringForServer(key.c_str(), std::u16string(42, u'x').c_str(), nullptr, &length),
            kServerStringBufferTooSmall);
  EXPECT_EQ(length, 2 * 155);  // 84 bytes: 60 in the block, 24 in the tail
  EXPECT_EQ(EncryptStringForServer(u"", u"hi", nullptr, &length), kCryptoMissing);
  EXPECT_EQ(EncryptStringForServer(u"ICAAAA", u"hi", nullptr, &length), kCryptoFailed);
  EXPECT_EQ(EncryptStringForServer(key.c_str(), u"hi", nullptr, nullptr), kCryptoMissing);
}

TEST(ServerString, EnvelopesBeyondSixteenBitsAreEncodedWhole) {
  const std::u16string key = PublicKeyText();
  // 40,000 characters are 80,000 bytes: an envelope of 80,071 bytes.
  std::u16string text(40000, u'q');
  // A different last character makes a lost or wrapped end visible; its low byte is at 2 * 39999 =
  // 79998.
  text[39999] = u'z';
  int32_t length = 0;
  ASSERT_EQ(EncryptStringForServer(key.c_str(), text.c_str(), nullptr, &length),
            kServerStringBufferTooSmall);
  ASSERT_EQ(length, 2 * 80071);
  std::u16string buffer(static_cast<size_t>(length) + 1, u'#');
  // The reported length leaves out the terminator, so one more is needed before it is passed back
  // as room.
  ++length;
  ASSERT_EQ(EncryptStringForServer(key.c_str(), text.c_str(), buffer.data(), &length), kCryptoOk);
  const auto opened = OpenEnvelope(DecodeLetters(buffer.substr(0, size_t{2} * 80071)));
  ASSERT_EQ(opened.size(), 80000u);
  EXPECT_EQ(opened[79998], 'z');
  EXPECT_EQ(opened[0], 'q');
}

}  // namespace
