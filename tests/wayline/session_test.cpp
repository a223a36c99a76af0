// Requests and responses of a session, checked byte for byte through the exported functions.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "quorvane/wayline.h"
#include "tests/support/string_body.h"
#include "tests/support/wayline_call.h"
#include "tests/wayline/scripted_http.h"
#include "tests/wayline/test_provider.h"

namespace wayline_test {
namespace {

// The terminator is left out, so callers write the length byte and the closing zero of each packet
// text by hand.
Bytes Text(const char* text) { return Bytes(text, text + std::strlen(text)); }

Bytes Concat(std::initializer_list<Bytes> parts) {
  Bytes all;
  for (const Bytes& part : parts) all.insert(all.end(), part.begin(), part.end());
  return all;
}

using qv_test::ReadStringBody;
using qv_test::StringBody;

// Holds one context on a scripted connection. A test calls Open first, starts the session itself,
// and then uses Send and ReadAll; http_ records what went out and supplies the answers.
class SessionTest : public ::testing::Test {
 protected:
  void Open(bool with_provider) {
    // Must come before anything draws random bytes: the encrypted tests compute their keys from
    // the start of the test sequence.
    ResetTestRandom();
    if (with_provider) provider_ = TestProvider();
    ASSERT_EQ(WLStartup(provider_, 0, 0, &context_), 0);
    // Host and port are placeholders, since the scripted client's Connect ignores both and gives
    // 0.
    ASSERT_EQ(qv_test::OpenFirstConnectMethod(u"srv", 80, &connection_), 0);
    ASSERT_EQ(WLSetSetting(context_, WLSETTING_Connection, connection_), 0);
    SetText(WLSETTING_User, u"u");
    SetText(WLSETTING_DeviceId, u"d");
    int32_t windows = 5;
    ASSERT_EQ(WLSetSetting(context_, WLSETTING_DeviceType, &windows), 0);
  }

  void SetText(int32_t id, const char16_t* text) {
    ASSERT_EQ(WLSetSetting(context_, id, const_cast<char16_t*>(text)), 0);
  }

  int32_t Send(const char16_t* url_a, const char16_t* url_b, const char* body) {
    // The reader's state is a member so that it outlives the call and a test can look at its
    // release count afterwards. Each send replaces it, so the count must be checked before the
    // next one.
    body_ = StringBody{body};
    return WLSendRequest(context_, 0, url_a, url_b, &ReadStringBody, &body_, 0);
  }

  std::string ReadAll() {
    constexpr size_t kPieceSize = 3;
    std::string text;
    // The small piece makes even short bodies take several reads. Only the end-of-data code is
    // accepted, so a body that breaks off fails the test here.
    EXPECT_EQ(qv_test::ReadWholeResponse(context_, kPieceSize, &text), WLERR_EndOfData);
    return text;
  }

  void TearDown() override {
    // The context goes first because it still refers to the connection and the provider; both are
    // released only after it.
    WLShutdown(context_);
    CMAClose(connection_);
    WLFree(provider_);
  }

  ScriptedHttp http_;
  CryptoProviderTable* provider_ = nullptr;
  WLContext* context_ = nullptr;
  ConnectMethodOps* connection_ = nullptr;
  StringBody body_;
};

TEST_F(SessionTest, KeyRequestIsAClearTypeOnePacket) {
  Open(true);
  int32_t state = -1;
  ASSERT_EQ(WLStartSession(context_, 0, &state), 0);
  EXPECT_EQ(state, WLSESSION_KeyExchange);
  ASSERT_EQ(http_.script().exchanges.size(), 1u);
  EXPECT_EQ(http_.script().exchanges[0].path, u"wm");
  const Bytes expected =
      Concat({{0x03, 0x1B, 0x01, 0x00, 0x00, 0x15, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x06},
              Text("wm://"),
              {0x00, 0x06},
              Text("wm://"),
              {0x00, 0x00}});
  EXPECT_EQ(http_.script().exchanges[0].request, expected);
}

TEST_F(SessionTest, CompressedKeyRequestCarriesAnEmptyZlibStream) {
  Open(true);
  int32_t best = 9;
  ASSERT_EQ(WLSetSetting(context_, WLSETTING_Compression, &best), 0);
  int32_t state = -1;
  ASSERT_EQ(WLStartSession(context_, 0, &state), 0);
  const Bytes& sent = http_.script().exchanges.at(0).request;
  ASSERT_GT(sent.size(), 3u);
  // Type 1 as before, with the bits 0x60 added for compression.
  EXPECT_EQ(sent[2], 0x61);
  // The chunk length 8, then a zlib stream of nothing: header 78 DA, an empty final block 03 00
  // and the Adler-32 value 1; the closing zero ends the chunks.
  const Bytes body(sent.end() - 10, sent.end());
  EXPECT_EQ(body, (Bytes{0x08, 0x78, 0xDA, 0x03, 0x00, 0x00, 0x00, 0x00, 0x01, 0x00}));
}

TEST_F(SessionTest, ClearRequestCarriesCredentialAndQueryKeys) {
  Open(false);
  SetText(WLSETTING_Credential, u"p");
  int32_t state = -1;
  ASSERT_EQ(WLStartSession(context_, 0, &state), 0);
  EXPECT_EQ(state, WLSESSION_Ready);
  ASSERT_EQ(Send(u"vo://", u"vo://rmi", "hi"), 0);
  // The reader is released exactly once, within the send itself.
  EXPECT_EQ(body_.releases, 1);
  const Bytes expected = Concat({{0x03, 0x40, 0x03, 0x00, 0x00, 0x3A, 0x00, 0x00, 0x00, 0x02, 0x75,
                                  0x00, 0x00, 0x04, 0x70, 0x00, 0x00, 0x00, 0x08},
                                 Text("wm://vo"),
                                 {0x00, 0x24},
                                 Text("wm://vo/rmi?devid=d&devtype=windows"),
                                 {0x00, 0x02, 0x68, 0x69, 0x00}});
  ASSERT_EQ(http_.script().exchanges.size(), 1u);
  EXPECT_EQ(http_.script().exchanges[0].request, expected);
}

// The server's answer to the first request of an encrypted session: type 3, session id "SS",
// the next session key, sequence 7, and the body "ok", all under the request's response key.
Bytes EncryptedAnswer(const Bytes& response_key, const Bytes& next_key, uint8_t type,
                      uint8_t error_code) {
  // After the key come sequence 7, the error code and five zeros, which leave the extra field and
  // both addresses empty: 1 + 20 + 7 = 28 bytes.
  Bytes privately = Concat({{0x14}, next_key, {0x07, error_code, 0x00, 0x00, 0x00, 0x00, 0x00}});
  // The size byte goes in front only now, when the length is known, and does not count itself: 28
  // here, in 29 bytes.
  privately.insert(privately.begin(), static_cast<uint8_t>(privately.size()));
  Bytes body = {0x02, 'o', 'k', 0x00};
  Bytes secret = Concat({privately, body});
  // One keystream runs over the private header, its size byte and the body without a restart, so
  // they must be joined before it is applied.
  TestKeystream(response_key).Apply(secret.data(), secret.size());
  // Seven clear bytes plus the 29 of the private header give 36; the body is not counted. The sum
  // has to stay below 128 to fit a single length byte.
  const uint8_t total = static_cast<uint8_t>(7 + privately.size());
  return Concat({{0x03, total, static_cast<uint8_t>(0x80 | type), 0x02, 'S', 'S', 0x00}, secret});
}

Bytes Counting(uint8_t first, size_t length) {
  Bytes bytes(length);
  for (size_t i = 0; i < length; ++i) bytes[i] = static_cast<uint8_t>(first + i);
  return bytes;
}

// Starts each test with a session that is already ready: the keys are given as settings, so no key
// request is sent and the first recorded exchange is the test's own first send.
class EncryptedSessionTest : public SessionTest {
 protected:
  void SetUp() override {
    Open(true);
    SetText(WLSETTING_PublicKey, u"ABCD");
    SetText(WLSETTING_AuthKey, u"EFGH");
    SetText(WLSETTING_EncryptedCredential, u"AAAB");
    int32_t state = -1;
    ASSERT_EQ(WLStartSession(context_, 0, &state), 0);
    ASSERT_EQ(state, WLSESSION_Ready);
  }

  // The first request's session key is random bytes 0x10.., its response key the next 20.
  const Bytes session_key_ = Counting(0x10, 20);
  // The generator counts upward, so a new server session uses 40 bytes: 0x10 to 0x23 for its
  // session key and 0x24 to 0x37 for the response key. A change in the order or number of draws
  // breaks these constants.
  const Bytes response_key_ = Counting(0x24, 20);
  // Starts well away from the generated keys, so that a request under the wrong key cannot pass by
  // chance.
  const Bytes next_key_ = Counting(0x60, 20);
};

TEST_F(EncryptedSessionTest, SecondRequestContinuesTheServerSession) {
  // The answer is queued before the send because the scripted client takes it during Send, not
  // when it is read.
  http_.script().responses.push_back(EncryptedAnswer(response_key_, next_key_, 3, 0));
  ASSERT_EQ(Send(u"vo://", u"vo://rmi", "hi"), 0);
  const Bytes& first = http_.script().exchanges.at(0).request;
  // Public header: encrypted type 3, no session id, key block = marker + session key.
  ASSERT_GT(first.size(), 25u);
  EXPECT_EQ(first[2], 0x83);
  EXPECT_EQ(first[3], 0x00);
  // The block's 21 bytes are the 0xEE marker, which the test provider puts before what it
  // encrypts, and the 20 key bytes.
  EXPECT_EQ(first[4], 21);
  EXPECT_EQ(Bytes(first.begin() + 5, first.begin() + 26), Concat({{0xEE}, session_key_}));

  ASSERT_EQ(WLSelect(context_), 1);
  EXPECT_EQ(ReadAll(), "ok");

  ASSERT_EQ(Send(u"vo://", u"vo://rmi", ""), 0);
  Bytes second = http_.script().exchanges.at(1).request;
  // Session id "SS", no key block; the private header is under the next session key.
  ASSERT_EQ(Bytes(second.begin() + 2, second.begin() + 7), (Bytes{0x83, 0x02, 'S', 'S', 0x00}));
  // Seven clear bytes come first: version, length, type, the id's length, 'S', 'S' and the empty
  // key block. The keystream starts afresh at the private header's size byte.
  TestKeystream(next_key_).Apply(second.data() + 7, second.size() - 7);
  const uint8_t* p = second.data() + 7;
  EXPECT_EQ(p[1], 20);  // a fresh response key
  // Only a response key is drawn this time, so it takes the next 20 bytes after the first
  // request's 40, from 0x38 on.
  EXPECT_EQ(Bytes(p + 2, p + 22), Counting(0x24 + 20, 20));
  EXPECT_EQ(p[22], 9);                                               // the answer's sequence + 2
  EXPECT_EQ(p[23], 0);                                               // error code
  EXPECT_EQ(Bytes(p + 24, p + 28), (Bytes{0x02, 'u', 0x00, 0x00}));  // user, flags
  EXPECT_EQ(p[28], 0);                                               // no credential now
  // p[29] is the length of the first address, whose text starts at p + 30. Its end holds the
  // second length, so the second text starts at p + 31 + p[29].
  const std::string url_b(reinterpret_cast<const char*>(p + 31 + p[29]), 11);
  EXPECT_EQ(url_b, "wm://vo/rmi");  // no query keys within an open server session
}

TEST_F(EncryptedSessionTest, ErrorPacketThirtySixDropsTheSession) {
  http_.script().responses.push_back(EncryptedAnswer(response_key_, next_key_, 18, 36));
  ASSERT_EQ(Send(u"vo://", u"vo://rmi", "hi"), 0);
  EXPECT_EQ(WLSelect(context_), WLERR_Fail);
  int32_t status = -1;
  int32_t connection_status = -1;
  EXPECT_EQ(WLGetStatus(context_, &status, &connection_status), 0);
  // For this code the status is the packet's error code and not its type, 18.
  EXPECT_EQ(status, 36);
  EXPECT_EQ(connection_status, 3);

  ASSERT_EQ(Send(u"vo://", u"vo://rmi", ""), 0);
  const Bytes& again = http_.script().exchanges.at(1).request;
  EXPECT_EQ(again[3], 0x00);  // no session id: a new server session
  EXPECT_EQ(again[4], 21);    // with a key block again
  // Here the key block is present, so the clear part is 5 + 21 = 26 bytes long.
  Bytes privately(again.begin() + 26, again.end());
  // The dropped session used 40 random bytes, so the new session key starts at 0x10 + 40 = 0x38.
  TestKeystream(Counting(0x10 + 40, 20)).Apply(privately.data(), privately.size());
  EXPECT_EQ(privately[22], 0);  // sequence 0
}

TEST_F(EncryptedSessionTest, ReopeningSuffixStartsANewServerSession) {
  http_.script().responses.push_back(EncryptedAnswer(response_key_, next_key_, 3, 0));
  ASSERT_EQ(Send(u"vo://", u"vo://rmi", "hi"), 0);
  ASSERT_EQ(WLSelect(context_), 1);
  EXPECT_EQ(ReadAll(), "ok");

  body_ = StringBody{""};
  // The answer "SS" would normally let this request continue. The suffix argument becomes the
  // request path and makes the context start over, with query keys and a new key block.
  ASSERT_EQ(WLSendRequest2(u"WM2", context_, 0, u"vo://", u"vo://rmi", &ReadStringBody, &body_, 0),
            0);
  const Exchange& again = http_.script().exchanges.at(1);
  EXPECT_EQ(again.path, u"WM2");
  EXPECT_EQ(again.request[3], 0x00);  // no session id
  EXPECT_EQ(again.request[4], 21);    // the session key under the public key again
  Bytes privately(again.request.begin() + 26, again.request.end());
  TestKeystream(Counting(0x10 + 40, 20)).Apply(privately.data(), privately.size());
  EXPECT_EQ(privately[22], 0);  // sequence 0
  const std::string text(privately.begin(), privately.end());
  EXPECT_NE(text.find("wm://vo/rmi?devid=d&devtype=windows"), std::string::npos);
}

TEST_F(EncryptedSessionTest, ReadingWithoutRoomOrToReleaseLeavesTheContextUsable) {
  http_.script().responses.push_back(EncryptedAnswer(response_key_, next_key_, 3, 0));
  ASSERT_EQ(Send(u"vo://", u"vo://rmi", "hi"), 0);
  ASSERT_EQ(WLSelect(context_), 1);
  char piece[4];
  int32_t count = -1;
  // A size of zero is a valid read that gives nothing and does not end the response.
  EXPECT_EQ(WLReadResponse(context_, piece, 0, &count), 0);
  EXPECT_EQ(count, 0);
  // Without a buffer only the size -1 has a meaning, which is to release the response; a real size
  // is refused and leaves it in place, as the release on the next line shows.
  EXPECT_EQ(WLReadResponse(context_, nullptr, 4, &count), WLERR_BadArgument);
  EXPECT_EQ(WLReadResponse(context_, nullptr, -1, &count), 0);
  EXPECT_EQ(WLReadResponse(context_, piece, 4, &count), WLERR_BadArgument);  // nothing selected
  // The session that the answer opened goes on.
  ASSERT_EQ(Send(u"vo://", u"vo://rmi", ""), 0);
  // The id length of "SS": giving up the body does not cost the server session, because the
  // answer's header was already taken in.
  EXPECT_EQ(http_.script().exchanges.at(1).request[3], 0x02);
}

TEST_F(EncryptedSessionTest, CutAnswerNeverReadsAsWhole) {
  const Bytes answer = EncryptedAnswer(response_key_, next_key_, 3, 0);
  // The answer has 40 bytes: 7 clear, 29 of private header and 4 of body. The last cut, at 39,
  // lacks only the zero that ends the body, and even that must count as a failure.
  for (size_t cut = 0; cut < answer.size(); ++cut) {
    SCOPED_TRACE(cut);
    ResetTestRandom();  // every attempt uses the keys the answer was made for
    http_.script().responses.push_back(
        Bytes(answer.begin(), answer.begin() + static_cast<ptrdiff_t>(cut)));
    ASSERT_EQ(Send(u"vo://", u"vo://rmi", "hi"), 0);
    const int32_t selected = WLSelect(context_);
    if (selected == 1) {
      constexpr size_t kPieceSize = 16;
      std::string ignored;
      // The scripted client ends a cut response just as it ends a whole one, so the reader has to
      // notice the missing end mark itself and must not report the end of data.
      EXPECT_EQ(qv_test::ReadWholeResponse(context_, kPieceSize, &ignored), WLERR_Fail);
    } else {
      EXPECT_LT(selected, 0);
    }
    // Without this a request could continue a server session and draw only a response key. It
    // would then get the bytes from 0x10 on, and the prepared answer would not decrypt.
    WLCancelRequest(context_);  // the next send opens a new server session
  }
}

// The answer to a key request: key block 0xAB (the public key, letter text "KL"), key field
// 0xCD (the auth key, "MN") unless `auth_key` is false. An encrypted answer is under its key
// block.
Bytes KeyAnswer(bool auth_key, bool encrypted) {
  Bytes privately = auth_key ? Bytes{0x01, 0xCD} : Bytes{0x00};
  // Seven zeros stand for sequence, error code, a spare byte, the extra type and length, and two
  // absent addresses. With the auth key the size is 2 + 7 = 9, without it 8.
  privately.insert(privately.end(), {0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00});
  privately.insert(privately.begin(), static_cast<uint8_t>(privately.size()));
  Bytes secret = Concat({privately, {0x00}});
  if (encrypted) TestKeystream({0xAB}).Apply(secret.data(), secret.size());
  // Six clear bytes come before the private header, the key block's length and single byte among
  // them: 6 + 10 = 16 with the auth key.
  const uint8_t total = static_cast<uint8_t>(6 + privately.size());
  const uint8_t type = encrypted ? 0x82 : 0x02;
  return Concat({{0x03, total, type, 0x00, 0x01, 0xAB}, secret});
}

// Returns a copy because the getter hands over text that the caller must release with WLFree.
// Every failure reads as "(unset)", which a test can tell from a setting that holds an empty text.
std::u16string Setting(WLContext* context, int32_t id) {
  char16_t* text = nullptr;
  if (WLGetSetting(context, id, &text) != 0) return u"(unset)";
  std::u16string copy = text;
  WLFree(text);
  return copy;
}

TEST_F(SessionTest, KeyAnswerIsReadByTheFirstSend) {
  for (const bool encrypted : {false, true}) {
    SCOPED_TRACE(encrypted);
    Open(true);
    SetText(WLSETTING_Credential, u"p");
    // Taken by the key request that WLStartSession sends, but not read until the first Send.
    http_.script().responses.push_back(KeyAnswer(true, encrypted));
    int32_t state = -1;
    ASSERT_EQ(WLStartSession(context_, 0, &state), 0);
    ASSERT_EQ(state, WLSESSION_KeyExchange);
    ASSERT_EQ(Send(u"vo://", u"vo://rmi", "hi"), 0);
    // Each byte becomes two letters counted from 'A', high half first: 0xAB is 10 and 11, so K and
    // L.
    EXPECT_EQ(Setting(context_, WLSETTING_PublicKey), u"KL");
    EXPECT_EQ(Setting(context_, WLSETTING_AuthKey), u"MN");
    int32_t status = -1;
    ASSERT_EQ(WLGetSessionStatus(context_, &state, &status), 0);
    EXPECT_EQ(state, WLSESSION_Ready);
    EXPECT_EQ(status, WLSTATUS_OK);
    // The request went out in the same call, its session key under the new public key.
    ASSERT_EQ(http_.script().exchanges.size(), 2u);
    EXPECT_EQ(http_.script().exchanges[1].request[2], 0x83);
    // Each round opens its own context. The fixture calls TearDown once more after the test, so
    // the pointers are cleared to keep it from releasing the same objects twice.
    TearDown();
    context_ = nullptr;
    connection_ = nullptr;
    provider_ = nullptr;
    http_.script().exchanges.clear();
  }
}

TEST_F(SessionTest, KeyAnswerWithoutTheAuthKeyFailsTheSession) {
  Open(true);
  http_.script().responses.push_back(KeyAnswer(false, false));
  int32_t state = -1;
  ASSERT_EQ(WLStartSession(context_, 0, &state), 0);
  EXPECT_EQ(Send(u"vo://", u"vo://rmi", "hi"), WLERR_Fail);
  // A send that fails before anything goes out still releases the caller's reader, and does so
  // once.
  EXPECT_EQ(body_.releases, 1);
  int32_t status = -1;
  ASSERT_EQ(WLGetSessionStatus(context_, &state, &status), 0);
  EXPECT_EQ(state, WLSESSION_Failed);
  EXPECT_EQ(status, WLSTATUS_KeysMissing);
  EXPECT_EQ(http_.script().exchanges.size(), 1u);  // nothing more was sent
  // The failure stays with the session: later sends are refused until it is ended, and after that
  // until one is started again.
  EXPECT_EQ(Send(u"vo://", u"vo://rmi", "hi"), WLERR_Fail);
  ASSERT_EQ(WLEndSession(context_), 0);
  EXPECT_EQ(Send(u"vo://", u"vo://rmi", "hi"), WLERR_Fail);  // not started
}

TEST_F(SessionTest, ResumingNeedsBothResumeValues) {
  Open(false);
  int32_t state = -1;
  EXPECT_EQ(WLStartSession(context_, 1, &state), WLERR_BadArgument);
  // The resume values are given only at startup, so a new context is needed. The connection
  // outlives the old one and is attached to the new one below.
  WLShutdown(context_);
  ASSERT_EQ(WLStartup(nullptr, 7, 9, &context_), 0);
  ASSERT_EQ(WLSetSetting(context_, WLSETTING_Connection, connection_), 0);
  // A resumed session continues: no settings are needed and no query keys are added.
  ASSERT_EQ(WLStartSession(context_, 1, &state), 0);
  EXPECT_EQ(state, WLSESSION_Ready);
  ASSERT_EQ(Send(u"vo://", u"vo://rmi", ""), 0);
  const Bytes& sent = http_.script().exchanges.at(0).request;
  const std::string text(sent.begin(), sent.end());
  EXPECT_NE(text.find("wm://vo/rmi"), std::string::npos);
  EXPECT_EQ(text.find("devid"), std::string::npos);
}

// A clear answer: session id "S", no key field, sequence 4, then the given error code, extra
// type and bytes and the two addresses; the body "ok". `padding` zero bytes are added inside
// the private header after its fields.
Bytes ClearAnswer(uint8_t type, uint8_t error_code, uint8_t extra_type, const Bytes& extra,
                  const std::string& url_a, const std::string& url_b, size_t padding = 0) {
  // Each address is written with its terminator counted, so an empty one is 0x01 0x00 and reads
  // back as an empty text; EncryptedAnswer writes length 0 instead. With no extra bytes and two
  // empty addresses the fields take 10 bytes, the number the padding cases subtract.
  Bytes fields = Concat({{0x00, 0x04, error_code, 0x00, extra_type},
                         {uint8_t(extra.size())},
                         extra,
                         {uint8_t(url_a.size() + 1)},
                         Text(url_a.c_str()),
                         {0x00},
                         {uint8_t(url_b.size() + 1)},
                         Text(url_b.c_str()),
                         {0x00},
                         Bytes(padding, 0x00)});
  Bytes size;
  // Writes the size in groups of seven bits, highest first, skipping leading zero groups; the top
  // bit says that another byte follows. 16384 becomes 81 80 00 and 30 just 1E.
  for (uint32_t n = static_cast<uint32_t>(fields.size()), shift = 28;; shift -= 7) {
    if ((n >> shift) != 0 || shift == 0) size.push_back(uint8_t(((n >> shift) & 0x7F) | 0x80));
    if (shift == 0) break;
  }
  // The last group must not announce a further byte, so its top bit is taken away again.
  size.back() &= 0x7F;
  // The length byte stays 0x10 however many fields follow, so the cases that expect success also
  // require that the reader does not depend on it.
  return Concat({{0x03, 0x10, type, 0x01, 'S', 0x00}, size, fields, {0x02, 'o', 'k', 0x00}});
}

// Each case gives a fresh session one answer, checks what the context then reports, and sends
// again to see whether the answer's session id is used.
TEST_F(SessionTest, AnswersLeaveTheirMarkOnTheSession) {
  struct Case {
    const char* name;
    Bytes answer;
    int32_t selected;  // what WLSelect gives
    int32_t status;    // what WLGetStatus then reports
    const char16_t* url_a;
    int32_t server_flag;
    bool session;  // whether the next request continues a server session
  };
  // Types 3, 8, 31 and 9 succeed, but 9 leaves no session to continue. Type 18 reports its error
  // code if that is a known one, as 40 is, and otherwise the type itself, so 50 gives 18. Types 5
  // and 12 are reported as they are. A private header of 16384 bytes passes; one byte more fails
  // and sets no status.
  const Case cases[] = {
      {"success", ClearAnswer(3, 0, 0, {}, "wm://vo/srv/obj", "wm://"), 1, 0, u"vo://srv/obj", 0,
       true},
      {"server flag", ClearAnswer(8, 0, 3, {0x01}, "wm://vo/srv", ""), 1, 0, u"vo://srv", 1, true},
      {"other scheme", ClearAnswer(31, 0, 0, {}, "http://x/y", ""), 1, 0, u"http://x/y", 0, true},
      {"no session", ClearAnswer(9, 0, 0, {}, "wm://vo/srv", ""), 1, 0, u"(unset)", 0, false},
      {"expired", ClearAnswer(5, 0, 0, {}, "", ""), WLERR_Fail, 5, u"(unset)", 0, false},
      {"listed error", ClearAnswer(18, 40, 0, {}, "", ""), WLERR_Fail, 40, u"(unset)", 0, false},
      {"unlisted error", ClearAnswer(18, 50, 0, {}, "", ""), WLERR_Fail, 18, u"(unset)", 0, false},
      {"unknown type", ClearAnswer(12, 0, 0, {}, "", ""), WLERR_Fail, 12, u"(unset)", 0, false},
      {"largest private header", ClearAnswer(3, 0, 0, {}, "", "", 16384 - 10), 1, 0, u"", 0, true},
      {"private header too long", ClearAnswer(3, 0, 0, {}, "", "", 16385 - 10), WLERR_Fail, 0,
       u"(unset)", 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Open(false);
    SetText(WLSETTING_Credential, u"p");
    int32_t state = -1;
    ASSERT_EQ(WLStartSession(context_, 0, &state), 0);
    // Queued after the start because a session without a provider is ready at once and sends no
    // key request that would take it.
    http_.script().responses.push_back(c.answer);
    ASSERT_EQ(Send(u"vo://", u"vo://rmi", ""), 0);
    EXPECT_EQ(WLSelect(context_), c.selected);
    int32_t status = -1;
    int32_t ignored = 0;
    WLGetStatus(context_, &status, &ignored);
    EXPECT_EQ(status, c.status);
    EXPECT_EQ(Setting(context_, WLSETTING_ResponseUrlA), c.url_a);
    int32_t flag = -1;
    ASSERT_EQ(WLGetSetting(context_, WLSETTING_ServerFlag, &flag), 0);
    EXPECT_EQ(flag, c.server_flag);
    // Sent without reading or cancelling the answer, so a failed or unread response must not block
    // the next request.
    ASSERT_EQ(Send(u"vo://", u"vo://rmi", ""), 0);
    const Bytes& next = http_.script().exchanges.back().request;
    // This byte is the length of the session id, 1 for "S".
    EXPECT_EQ(next[3], c.session ? 0x01 : 0x00);  // the answer's session id, or none
    // As the loop replaces the context, the released pointers are cleared for the fixture's final
    // TearDown. provider_ was never set here.
    TearDown();
    context_ = nullptr;
    connection_ = nullptr;
    http_.script().exchanges.clear();
    http_.script().responses.clear();
  }
}

TEST_F(SessionTest, SettingsKeepTheirOwnRules) {
  Open(true);
  char16_t* text = nullptr;
  int32_t value = 0;
  // These three can be set but not read back, which is a different refusal from that of a readable
  // setting without a value, such as the prefix below.
  EXPECT_EQ(WLGetSetting(context_, WLSETTING_Credential, &text), WLERR_BadSetting);
  EXPECT_EQ(WLGetSetting(context_, WLSETTING_ValidationCode, &text), WLERR_BadSetting);
  EXPECT_EQ(WLGetSetting(context_, WLSETTING_ExtraHeaders, &text), WLERR_BadSetting);
  EXPECT_EQ(WLGetSetting(context_, WLSETTING_UrlPrefix, &text), WLERR_NotYet);
  EXPECT_EQ(WLGetSetting(context_, WLSETTING_HttpTimeout, &value), 0);
  // The same number as the default timeout of Script, which the scripted client reports.
  EXPECT_EQ(value, 240);

  // The plain credential is encrypted once, under the auth key, and then only that form stays.
  SetText(WLSETTING_AuthKey, u"AB");
  SetText(WLSETTING_Credential, u"p");
  // The getter gives the caller a text of its own, so it is freed before the variable is used for
  // the next one.
  ASSERT_EQ(WLGetSetting(context_, WLSETTING_EncryptedCredential, &text), 0);
  const std::u16string encrypted = text;
  WLFree(text);
  // 0xEE marker then "p" and its terminator in UTF-16LE: EE 70 00 00 00.
  EXPECT_EQ(encrypted, u"OOHAAAAAAA");
  // Reading again must give the same text: the stored form is returned, not a new encryption.
  ASSERT_EQ(WLGetSetting(context_, WLSETTING_EncryptedCredential, &text), 0);
  EXPECT_EQ(std::u16string(text), encrypted);
  WLFree(text);
  // Setting null clears the credential, and the encrypted form made from it goes too.
  EXPECT_EQ(WLSetSetting(context_, WLSETTING_Credential, nullptr), 0);
  EXPECT_EQ(WLGetSetting(context_, WLSETTING_EncryptedCredential, &text), WLERR_NotYet);
}

TEST_F(SessionTest, FlatFormsReportTheRoomTheyNeed) {
  Open(false);
  ConnectMethodInfo** methods = nullptr;
  int32_t count = 0;
  ASSERT_EQ(CMAQueryConnectMethodsWrap(nullptr, &methods, &count, nullptr), 0);
  char16_t name[8];
  int32_t capacity = 3;
  int32_t type = 0;
  int32_t port = -1;
  EXPECT_EQ(CMAGetTCPConnectMethodWrap(methods, 0, name, &capacity, &type, nullptr, &port),
            WLERR_BufferTooSmall);
  // The room reported is the 7 characters of "Network" without the terminator, so a caller must
  // add one; the call succeeds with 8.
  EXPECT_EQ(capacity, 7);
  capacity = 8;
  EXPECT_EQ(CMAGetTCPConnectMethodWrap(methods, 0, name, &capacity, &type, nullptr, &port), 0);
  EXPECT_EQ(std::u16string(name), u"Network");
  EXPECT_EQ(port, 0);
  CMAFreeConnectMethods(methods);

  capacity = 5;
  EXPECT_EQ(WLGetSettingStringWrap(context_, WLSETTING_UrlPrefix, name, &capacity), WLERR_NotYet);
  // Only a buffer that is too small changes the capacity. An unset setting leaves it alone, so the
  // next call can still rely on 5.
  EXPECT_EQ(capacity, 5);
  EXPECT_EQ(WLGetSettingStringWrap(context_, WLSETTING_User, name, &capacity), 0);
  EXPECT_EQ(std::u16string(name), u"u");

  // A form of another kind than the setting is refused: its value would not fit the caller's
  // out value, or a number would be read as a text.
  capacity = 8;
  EXPECT_EQ(WLGetSettingStringWrap(context_, WLSETTING_DeviceType, name, &capacity),
            WLERR_BadSetting);
  EXPECT_EQ(capacity, 8);
  // The second member stands guard behind the first: a pointer written through the int32_t address
  // would run over it on a 64-bit build and change the 77.
  struct {
    int32_t value = -1;
    int32_t after = 77;
  } out;
  EXPECT_EQ(WLGetSettingInt32Wrap(context_, WLSETTING_User, &out.value), WLERR_BadSetting);
  EXPECT_EQ(WLGetSettingInt32Wrap(context_, WLSETTING_Connection, &out.value), WLERR_BadSetting);
  EXPECT_EQ(out.after, 77);
  EXPECT_EQ(WLSetSettingInt32Wrap(context_, WLSETTING_User, 0x00410041), WLERR_BadSetting);
  EXPECT_EQ(WLSetSettingStringWrap(context_, WLSETTING_Compression, u""), WLERR_BadSetting);
  EXPECT_EQ(WLSetSettingInt32Wrap(context_, WLSETTING_Compression, 9), 0);
  EXPECT_EQ(WLGetSettingInt32Wrap(context_, WLSETTING_Compression, &out.value), 0);
  EXPECT_EQ(out.value, 9);
  EXPECT_EQ(WLSetSettingStringWrap(context_, WLSETTING_Company, u"c"), 0);
  void* pointer = nullptr;
  EXPECT_EQ(WLGetSettingPointerWrap(context_, WLSETTING_Connection, &pointer), 0);
  // The pointer form gives back the very connection that was set, not a copy.
  EXPECT_EQ(pointer, connection_);
}

// A reader of the flat form: called with itself as its state.
int flat_pulls = 0;
// Kept in globals because the flat form passes the reader its own address as state, which leaves
// no place for an object of the test.
int flat_releases = 0;
int32_t FlatBody(void* self, void* buffer, int32_t size) {
  EXPECT_EQ(self, reinterpret_cast<void*>(&FlatBody));
  // No buffer together with the size -1 is the release call, not a pull; it must be handled before
  // the copy below.
  if (buffer == nullptr && size == -1) {
    ++flat_releases;
    return 0;
  }
  // Only the first pull delivers data; the later zero tells the sender that the body is complete.
  if (flat_pulls++ > 0) return 0;
  std::memcpy(buffer, "hi", 2);
  return 2;
}

TEST_F(SessionTest, FlatSendAndReadBridgeTheCallersReaderAndBuffer) {
  Open(false);
  SetText(WLSETTING_Credential, u"p");
  int32_t state = -1;
  ASSERT_EQ(WLStartSession(context_, 0, &state), 0);
  http_.script().responses.push_back(ClearAnswer(3, 0, 0, {}, "", ""));
  ASSERT_EQ(WLSendRequestWrap2(context_, 0, u"vo://", u"vo://rmi", &FlatBody, 0), 0);
  EXPECT_EQ(flat_releases, 1);
  const Bytes& sent = http_.script().exchanges.at(0).request;
  // The two pulled bytes go out as one uncompressed chunk: length 2, the text, and the zero that
  // ends the body.
  EXPECT_EQ(Bytes(sent.end() - 4, sent.end()), (Bytes{0x02, 'h', 'i', 0x00}));

  ASSERT_EQ(WLSelect(context_), 1);
  uint8_t buffer[8] = {};
  int32_t count = 0;
  // The 3 is an offset into the buffer and the 1 a size, so the single byte lands in buffer[3].
  ASSERT_EQ(WLReadResponseWrap(context_, buffer, 3, 1, &count), 0);
  EXPECT_EQ(count, 1);
  EXPECT_EQ(buffer[3], 'o');
  // No buffer and the size -1 releases the answer's reader, as the unwrapped form does.
  EXPECT_EQ(WLReadResponseWrap(context_, nullptr, 0, -1, &count), 0);
  // After the release no answer is selected, so even a proper buffer and size are refused.
  EXPECT_EQ(WLReadResponseWrap(context_, buffer, 0, 4, &count), WLERR_BadArgument);
}

}  // namespace
}  // namespace wayline_test
