#include "tests/peers/messaging/messaging_server.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <future>
#include <vector>

#include "platform/net/http_connection.h"
#include "tests/peers/certificates/test_certificates.h"
#include "tests/peers/messaging/wm_wire.h"

namespace qv_peers {
namespace {

using platform::HttpConnection;
using platform::HttpError;
using platform::ProxySettings;

std::string Hex(std::string_view text) {
  std::string out;
  for (size_t i = 0; i + 1 < text.size(); i += 3) {
    out += static_cast<char>(std::stoi(std::string(text.substr(i, 2)), nullptr, 16));
  }
  return out;
}

struct Reply {
  HttpError error = HttpError::kNone;
  int status = 0;
  std::string headers;
  std::string body;
};

// Posts a WM packet as the transport does: one chunked POST.
Reply Post(HttpConnection& connection, const std::string& path, const std::string& packet) {
  Reply reply;
  connection.OpenRequest("POST", path);
  connection.AddRequestHeaders("Transfer-Encoding: chunked");
  if ((reply.error = connection.SendRequest()) != HttpError::kNone) return reply;
  char size[16];
  std::snprintf(size, sizeof size, "%04X\r\n", static_cast<unsigned>(packet.size()));
  const std::string framed = std::string(size) + packet + "\r\n0000\r\n\r\n";
  if ((reply.error = connection.Write(std::as_bytes(std::span(framed.data(), framed.size())))) !=
      HttpError::kNone) {
    return reply;
  }
  if ((reply.error = connection.EndRequest()) != HttpError::kNone) return reply;
  reply.status = connection.StatusCode();
  reply.headers = connection.RawHeaders();
  for (;;) {
    std::byte buffer[4096];
    size_t count = 0;
    if ((reply.error = connection.Read(buffer, count)) != HttpError::kNone) return reply;
    if (count == 0) return reply;
    reply.body.append(reinterpret_cast<const char*>(buffer), count);
  }
}

// An answer packet read back field by field (the test's own reading of the layout).
struct ParsedAnswer {
  uint8_t type_byte = 0;
  std::string session_id, key_block, key_field;
  uint32_t sequence = 0, error_code = 0;
  std::optional<std::string> url_a, url_b;
  std::string body;
};

std::optional<ParsedAnswer> ParseAnswer(const std::string& bytes, const std::string& key = {}) {
  WireReader reader(bytes);
  ParsedAnswer answer;
  if (reader.Byte() != kWmVersion) return std::nullopt;
  const auto total = reader.Varint();
  answer.type_byte = reader.Byte().value_or(0);
  answer.session_id = reader.Bytes(reader.Varint().value_or(0)).value_or("");
  answer.key_block = reader.Bytes(reader.Varint().value_or(0)).value_or("");
  std::string rest = bytes.substr(reader.Offset());
  if (!key.empty()) SessionStream(key, false).Process(rest);
  WireReader inner(rest);
  const auto size = inner.Varint();
  if (!total || !size || *total != reader.Offset() + inner.Offset() + *size) return std::nullopt;
  answer.key_field = inner.Bytes(inner.Varint().value_or(0)).value_or("");
  answer.sequence = inner.Varint().value_or(0);
  answer.error_code = inner.Varint().value_or(0);
  if (inner.Varint() != 0u || inner.Byte() != 0 || inner.Varint() != 0u) return std::nullopt;
  for (auto* url : {&answer.url_a, &answer.url_b}) {
    const uint32_t length = inner.Varint().value_or(0);
    if (length > 0) *url = inner.Bytes(length).value_or("").substr(0, length - 1);
  }
  std::string chunks;
  for (uint32_t length = inner.Varint().value_or(0); length != 0;
       length = inner.Varint().value_or(0)) {
    chunks += inner.Bytes(length).value_or("");
  }
  if (inner.Left() != 0) return std::nullopt;
  if ((answer.type_byte & kWmCompressionMask) != 0 && !chunks.empty()) {
    std::string out(1 << 16, '\0');
    uLongf length = static_cast<uLongf>(out.size());
    if (uncompress(reinterpret_cast<Bytef*>(out.data()), &length,
                   reinterpret_cast<const Bytef*>(chunks.data()), chunks.size()) != Z_OK) {
      return std::nullopt;
    }
    out.resize(length);
    chunks = out;
  }
  answer.body = chunks;
  return answer;
}

TEST(MessagingServerThreadTest, KeyRequestsOfEitherBodyGetBothPublicKeys) {
  MessagingServer server;
  HttpConnection connection("127.0.0.1", server.Port(), false, ProxySettings::Direct());
  const std::string clear = Hex("03 1B 01 00 00 15 00 00 00 01 00 00 00 06 ") + "wm://" +
                            Hex("00 06 ") + "wm://" + Hex("00 00 ");
  const std::string level9 = Hex("03 1B 61 00 00 15 00 00 00 01 00 00 00 06 ") + "wm://" +
                             Hex("00 06 ") + "wm://" + Hex("00 08 78 DA 03 00 00 00 00 01 00 ");
  for (const std::string& packet : {clear, level9}) {
    const Reply reply = Post(connection, "/wm", packet);
    ASSERT_EQ(reply.error, HttpError::kNone);
    ASSERT_EQ(reply.status, 200);
    const auto answer = ParseAnswer(reply.body);
    ASSERT_TRUE(answer.has_value());
    EXPECT_EQ(answer->type_byte & kWmTypeMask, kWmKeyAnswer);
    EXPECT_EQ(answer->type_byte & kWmEncryptedBit, 0);
    EXPECT_EQ(answer->key_block, server.PublicKeyBlob());
    EXPECT_EQ(answer->key_field, server.AuthKeyBlob());
  }
  const std::string blob = server.PublicKeyBlob();
  EXPECT_EQ(static_cast<uint8_t>(blob[0]), 0x82);
  EXPECT_EQ(blob.substr(blob.size() - 5), Hex("02 03 00 00 11 "));
  const auto exchanges = server.Exchanges();
  ASSERT_EQ(exchanges.size(), 2u);
  EXPECT_FALSE(exchanges[1].failure) << *exchanges[1].failure;
  EXPECT_EQ(exchanges[1].packet.compression_bits, 0x60);
  EXPECT_EQ(exchanges[0].http.chunk_size_texts.front(), "001C");

  server.RotateKeys();
  EXPECT_NE(server.PublicKeyBlob(), blob);
}

TEST(MessagingServerThreadTest, AClearRequestOpensASessionAndIsEchoed) {
  MessagingServer server;
  HttpConnection connection("localhost", server.Port(), false, ProxySettings::Direct());
  const std::string packet = Hex("03 40 03 00 00 3A 00 00 00 02 ") + "u" +
                             Hex("00 00 04 70 00 00 00 08 ") + "wm://vo" + Hex("00 24 ") +
                             "wm://vo/rmi?devid=d&devtype=windows" + Hex("00 02 68 69 00 ");
  const Reply reply = Post(connection, "/wm", packet);
  ASSERT_EQ(reply.status, 200);
  const auto answer = ParseAnswer(reply.body);
  ASSERT_TRUE(answer.has_value());
  EXPECT_EQ(answer->type_byte, kWmRequest);
  EXPECT_EQ(answer->body, "hi");
  EXPECT_EQ(answer->sequence, 1u);
  EXPECT_EQ(answer->key_field.size(), 20u);
  EXPECT_FALSE(answer->session_id.empty());
  EXPECT_EQ(server.IssuedKey(answer->session_id), answer->key_field);
  EXPECT_EQ(answer->url_b, "wm://vo/rmi?devid=d&devtype=windows");

  const RecordedExchange exchange = server.Exchanges().at(0);
  ASSERT_FALSE(exchange.failure) << *exchange.failure;
  EXPECT_EQ(exchange.prefix, "/");
  EXPECT_EQ(exchange.suffix, "wm");
  EXPECT_EQ(exchange.packet.user, "u");
  EXPECT_EQ(exchange.packet.extra_text, "p");
  EXPECT_EQ(exchange.packet.url_a, "wm://vo");
  EXPECT_EQ(exchange.packet.query.at("devid"), "d");
  EXPECT_EQ(exchange.packet.query.at("devtype"), "windows");
  EXPECT_EQ(exchange.packet.chunk_lengths, std::vector<uint32_t>{2});
}

// A request built as an encrypting client would, for the round trip through the server.
std::string EncryptedRequest(const std::string& session_id, const std::string& key_block,
                             const std::string& session_key, const std::string& key_field,
                             uint32_t sequence, const std::string& extra, const std::string& body) {
  WireWriter fields;
  fields.Field(key_field, false);
  fields.Varint(sequence);
  fields.Varint(0);
  fields.Field("u", true);
  fields.Byte(extra.empty() ? 0 : kWmExtraEncryptedBit);
  fields.Field(extra, false);
  fields.Field("wm://vo", true);
  fields.Field("wm://vo/rmi?devid=d&devtype=windows", true);
  WireWriter private_part;
  private_part.Varint(static_cast<uint32_t>(fields.Text().size()));
  private_part.Bytes(fields.Text());
  WireWriter public_rest;
  public_rest.Byte(kWmRequest | kWmEncryptedBit);
  public_rest.Field(session_id, false);
  public_rest.Field(key_block, false);
  const size_t base = 1 + public_rest.Text().size() + private_part.Text().size();
  const size_t total = base + WireWriter::VarintSize(static_cast<uint32_t>(base + 2));
  WireWriter body_part;
  body_part.Field(body, false);
  body_part.Byte(0);
  std::string secret = private_part.Text() + body_part.Text();
  SessionStream(session_key, true).Process(secret);
  WireWriter packet;
  packet.Byte(kWmVersion);
  packet.Varint(static_cast<uint32_t>(total));
  return packet.Text() + public_rest.Text() + secret;
}

TEST(MessagingServerThreadTest, EncryptedSessionsOpenTheirEnvelopesAndAnswerUnderTheKeyField) {
  MessagingServer server;
  HttpConnection connection("127.0.0.1", server.Port(), false, ProxySettings::Direct());
  const std::string session_key = RandomBytes(20);
  const std::string key_field = RandomBytes(20);
  const auto key_block = ServerKeyPair::SealEnvelope(server.PublicKeyBlob(), session_key);
  const auto credential = ServerKeyPair::SealEnvelope(server.AuthKeyBlob(), Hex("70 00 00 00 "));
  ASSERT_TRUE(key_block && credential);
  const Reply first =
      Post(connection, "/wm",
           EncryptedRequest("", *key_block, session_key, key_field, 0, *credential, "secret"));
  ASSERT_EQ(first.status, 200);
  const auto answer = ParseAnswer(first.body, key_field);
  ASSERT_TRUE(answer.has_value());
  EXPECT_EQ(answer->type_byte, kWmRequest | kWmEncryptedBit);
  EXPECT_EQ(answer->body, "secret");
  const RecordedExchange opened = server.Exchanges().at(0);
  ASSERT_FALSE(opened.failure) << *opened.failure;
  EXPECT_EQ(opened.packet.session_key, session_key);
  EXPECT_EQ(opened.packet.extra_text, "p");

  // The second request of the session: no key block, the issued key, sequence + 2.
  const std::string next_field = RandomBytes(20);
  const Reply second = Post(connection, "/wm",
                            EncryptedRequest(answer->session_id, "", answer->key_field, next_field,
                                             answer->sequence + 2, "", "again"));
  const auto again = ParseAnswer(second.body, next_field);
  ASSERT_TRUE(again.has_value());
  EXPECT_EQ(again->body, "again");
  EXPECT_EQ(again->session_id, answer->session_id);
  EXPECT_EQ(again->sequence, answer->sequence + 3);

  // A session key nobody issued: an error packet that makes the client start over.
  const Reply unknown = Post(
      connection, "/wm", EncryptedRequest("nobody", "", RandomBytes(20), next_field, 2, "", ""));
  const auto error = ParseAnswer(unknown.body);
  ASSERT_TRUE(error.has_value());
  EXPECT_EQ(error->type_byte, kWmError);
  EXPECT_EQ(error->error_code, 36u);
}

TEST(MessagingServerThreadTest, ScriptedAnswersComeOneRequestEach) {
  MessagingServer server;
  HttpConnection connection("127.0.0.1", server.Port(), false, ProxySettings::Direct());
  const std::string packet = Hex("03 1B 01 00 00 15 00 00 00 01 00 00 00 06 ") + "wm://" +
                             Hex("00 06 ") + "wm://" + Hex("00 00 ");
  ScriptedAnswer unauthorized;
  unauthorized.http_status = 401;
  unauthorized.realm = "relay";
  server.Script(unauthorized);
  ScriptedAnswer cookies;
  cookies.set_cookies = {"a=1; path=/", "b=2"};
  cookies.relay_cookie = "s=1; path=/";
  server.Script(cookies);
  ScriptedAnswer expired;
  expired.packet_type = kWmSessionExpired;
  server.Script(expired);
  ScriptedAnswer error;
  error.packet_type = kWmError;
  error.error_code = 41;
  server.Script(error);
  ScriptedAnswer cut;
  cut.cut_after = 10;
  server.Script(cut);

  const Reply first = Post(connection, "/wm", packet);
  EXPECT_EQ(first.status, 401);
  EXPECT_NE(first.headers.find("WWW-Authenticate: Basic realm=\"relay\"\r\n"), std::string::npos);
  const Reply second = Post(connection, "/wm", packet);
  EXPECT_NE(second.headers.find("Set-Cookie: a=1; path=/\r\nSet-Cookie: b=2\r\n"
                                "ZQV-RS-Set-Cookie: s=1; path=/\r\n"),
            std::string::npos);
  EXPECT_EQ(ParseAnswer(Post(connection, "/wm", packet).body)->type_byte, kWmSessionExpired);
  const auto coded = ParseAnswer(Post(connection, "/wm", packet).body);
  EXPECT_EQ(coded->type_byte, kWmError);
  EXPECT_EQ(coded->error_code, 41u);
  EXPECT_EQ(Post(connection, "/wm", packet).error, HttpError::kConnectionAborted);
  EXPECT_EQ(Post(connection, "/wm", packet).status, 200);
  EXPECT_EQ(server.Exchanges().size(), 6u);
}

TEST(MessagingServerThreadTest, PathFormsAreRoutedAndFourClientsAreServedAtOnce) {
  MessagingServer::Options options;
  options.accepted_prefixes = {"/zqv_relay_server/client/gw_client.dll/acme/"};
  MessagingServer server(options);
  const std::string packet = Hex("03 1B 01 00 00 15 00 00 00 01 00 00 00 06 ") + "wm://" +
                             Hex("00 06 ") + "wm://" + Hex("00 00 ");
  // Each client holds its connection open in the middle of its request until all four are in.
  std::vector<std::future<int>> clients;
  clients.reserve(4);
  for (int i = 0; i < 4; ++i) {
    clients.push_back(std::async(std::launch::async, [&] {
      HttpConnection connection("127.0.0.1", server.Port(), false, ProxySettings::Direct());
      connection.OpenRequest("POST", "/zqv_relay_server/client/gw_client.dll/acme/wm2/app/Class");
      connection.AddRequestHeaders("Transfer-Encoding: chunked");
      if (connection.SendRequest() != HttpError::kNone) return -1;
      // Bounded, so that a client that failed cannot hang the others.
      const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(5);
      while (server.Connections() < 4 && std::chrono::steady_clock::now() < give_up) {
        std::this_thread::yield();
      }
      char size[16];
      std::snprintf(size, sizeof size, "%04X\r\n", static_cast<unsigned>(packet.size()));
      const std::string framed = std::string(size) + packet + "\r\n0000\r\n\r\n";
      connection.Write(std::as_bytes(std::span(framed.data(), framed.size())));
      if (connection.EndRequest() != HttpError::kNone) return -1;
      return connection.StatusCode();
    }));
  }
  for (auto& client : clients) EXPECT_EQ(client.get(), 200);
  HttpConnection connection("127.0.0.1", server.Port(), false, ProxySettings::Direct());
  EXPECT_EQ(Post(connection, "/wm", packet).status, 404);
  EXPECT_EQ(Post(connection, "/cli/zqrelayserver/acme/wm", packet).status, 404);
  const auto exchanges = server.Exchanges();
  ASSERT_EQ(exchanges.size(), 6u);
  EXPECT_EQ(exchanges[0].prefix, "/zqv_relay_server/client/gw_client.dll/acme/");
  EXPECT_EQ(exchanges[0].suffix, "wm2/app/Class");
}

TEST(MessagingServerThreadTest, AnswersCanStreamAndBeCompressedOrClearOnScript) {
  MessagingServer server;
  server.SetHandler([](const WmRequest&) {
    MessagingAnswer answer;
    auto left = std::make_shared<int>(3);
    answer.body_source = [left](std::string& piece) {
      if ((*left)-- == 0) return false;
      piece = std::string(5000, static_cast<char>('a' + *left));
      return true;
    };
    return answer;
  });
  HttpConnection connection("127.0.0.1", server.Port(), false, ProxySettings::Direct());
  const std::string key_request = Hex("03 1B 01 00 00 15 00 00 00 01 00 00 00 06 ") + "wm://" +
                                  Hex("00 06 ") + "wm://" + Hex("00 00 ");
  const std::string clear_request = Hex("03 40 03 00 00 3A 00 00 00 02 ") + "u" +
                                    Hex("00 00 04 70 00 00 00 08 ") + "wm://vo" + Hex("00 24 ") +
                                    "wm://vo/rmi?devid=d&devtype=windows" + Hex("00 02 68 69 00 ");
  const std::string expected =
      std::string(5000, 'c') + std::string(5000, 'b') + std::string(5000, 'a');
  const Reply streamed = Post(connection, "/wm", clear_request);
  EXPECT_NE(streamed.headers.find("Transfer-Encoding: chunked"), std::string::npos);
  const auto plain = ParseAnswer(streamed.body);
  ASSERT_TRUE(plain.has_value());
  EXPECT_EQ(plain->body, expected);

  ScriptedAnswer compressed;
  compressed.compression_bits = 0x60;
  server.Script(compressed);
  const auto deflated = ParseAnswer(Post(connection, "/wm", clear_request).body);
  ASSERT_TRUE(deflated.has_value());
  EXPECT_EQ(deflated->type_byte, kWmRequest | 0x60);
  EXPECT_EQ(deflated->body, expected);

  // An encrypted request answered in clear on script.
  const auto key_answer = ParseAnswer(Post(connection, "/wm", key_request).body);
  ASSERT_TRUE(key_answer.has_value());
  const std::string session_key = RandomBytes(20);
  ScriptedAnswer clear;
  clear.encrypt = false;
  server.Script(clear);
  const auto unencrypted = ParseAnswer(
      Post(connection, "/wm",
           EncryptedRequest("", *ServerKeyPair::SealEnvelope(key_answer->key_block, session_key),
                            session_key, RandomBytes(20), 0, "", "x"))
          .body);
  ASSERT_TRUE(unencrypted.has_value());
  EXPECT_EQ(unencrypted->type_byte, kWmRequest);
  EXPECT_EQ(unencrypted->body, expected);
}

TEST(MessagingServerThreadTest, ServesTlsWithAnUntrustedCertificateAndAsksForClientCertificates) {
  const TestCertificates& certificates = TestCertificates::Get();
  MessagingServer::Options options;
  options.tls = LoopbackTls{certificates.self_signed, ClientCertificateMode::kRequest};
  MessagingServer server(options);
  HttpConnection connection("localhost", server.Port(), true, ProxySettings::Direct());
  connection.SetClientCertificate(platform::ClientCertificate::FromPem(
      certificates.client.certificate_pem, certificates.client.key_pem));
  const std::string key_request = Hex("03 1B 01 00 00 15 00 00 00 01 00 00 00 06 ") + "wm://" +
                                  Hex("00 06 ") + "wm://" + Hex("00 00 ");
  EXPECT_EQ(Post(connection, "/wm", key_request).error, HttpError::kCertificateAuthorityInvalid);
  connection.AcceptServerCertificate();
  ASSERT_EQ(connection.SendRequest(), HttpError::kNone);
  const std::string framed = "001C\r\n" + key_request + "\r\n0000\r\n\r\n";
  ASSERT_EQ(connection.Write(std::as_bytes(std::span(framed.data(), framed.size()))),
            HttpError::kNone);
  ASSERT_EQ(connection.EndRequest(), HttpError::kNone);
  EXPECT_EQ(connection.StatusCode(), 200);
  ASSERT_EQ(server.Exchanges().size(), 1u);
  EXPECT_EQ(server.Exchanges()[0].client_certificate, "/O=Loopback Test/CN=Loopback Client");
}

TEST(MessagingServerThreadTest, AnswersCanBeCutCorruptedOrStalledAtAnyByte) {
  MessagingServer server;
  HttpConnection connection("127.0.0.1", server.Port(), false, ProxySettings::Direct());
  const std::string key_request = Hex("03 1B 01 00 00 15 00 00 00 01 00 00 00 06 ") + "wm://" +
                                  Hex("00 06 ") + "wm://" + Hex("00 00 ");
  const std::string whole = Post(connection, "/wm", key_request).body;
  ASSERT_GT(whole.size(), 200u);
  for (size_t at = 0; at < whole.size(); ++at) {
    ScriptedAnswer cut;
    cut.cut_after = at;
    server.Script(cut);
    const Reply reply = Post(connection, "/wm", key_request);
    EXPECT_EQ(reply.error, HttpError::kConnectionAborted) << at;
    ScriptedAnswer corrupt;
    corrupt.corrupt_at = at;
    server.Script(corrupt);
    std::string expected = whole;
    expected[at] = static_cast<char>(~expected[at]);
    EXPECT_EQ(Post(connection, "/wm", key_request).body, expected) << at;
  }

  ScriptedAnswer stall;
  stall.stall_after = 5;
  server.Script(stall);
  connection.SetTimeouts(
      {std::chrono::seconds(5), std::chrono::seconds(5), std::chrono::milliseconds(100)});
  const Reply stalled = Post(connection, "/wm", key_request);
  EXPECT_EQ(stalled.error, HttpError::kTimeout);
  EXPECT_EQ(stalled.body.size(), 5u);
  ScriptedAnswer vanish;
  vanish.close_without_answer = true;
  server.Script(vanish);
  EXPECT_EQ(Post(connection, "/wm", key_request).error, HttpError::kConnectionAborted);
}

}  // namespace
}  // namespace qv_peers
