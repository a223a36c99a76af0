#include "tests/peers/messaging/wm_packets.h"

#include <zlib.h>

#include <algorithm>

#include "tests/peers/messaging/wm_wire.h"

namespace qv_peers {
namespace {

constexpr size_t kMostSessionId = 128;
constexpr size_t kMostKeyBlock = 4096;
constexpr size_t kMostPrivateHeader = 16384;
constexpr size_t kMostKeyField = 256;
constexpr size_t kMostText = 4096;
constexpr size_t kMostUrl = 6144;
constexpr size_t kInflateOut = size_t{16} * 1024;
constexpr uint8_t kZlibLevel3 = 0x20;
constexpr uint8_t kZlibLevelDefault = 0x40;
constexpr uint8_t kZlibLevel9 = 0x60;
constexpr int kFastLevel = 3;
constexpr int kBestLevel = 9;

int ZlibLevel(uint8_t bits) {
  switch (bits & kWmCompressionMask) {
    case kZlibLevel3:
      return kFastLevel;
    case kZlibLevel9:
      return kBestLevel;
    case kZlibLevelDefault:
    default:
      return Z_DEFAULT_COMPRESSION;
  }
}

std::map<std::string, std::string> QueryOf(const std::string& url) {
  std::map<std::string, std::string> query;
  const size_t mark = url.find('?');
  if (mark == std::string::npos) return query;
  std::string_view rest = std::string_view(url).substr(mark + 1);
  while (!rest.empty()) {
    const size_t amp = rest.find('&');
    const std::string_view pair = rest.substr(0, amp);
    const size_t eq = pair.find('=');
    query[std::string(pair.substr(0, eq))] =
        eq == std::string_view::npos ? std::string() : std::string(pair.substr(eq + 1));
    rest = amp == std::string_view::npos ? std::string_view() : rest.substr(amp + 1);
  }
  return query;
}

// A text field: length counting a zero, then the bytes and the zero.
std::optional<std::optional<std::string>> TextField(WireReader& reader, size_t most) {
  const auto length = reader.Varint();
  if (!length || *length > most + 1) return std::nullopt;
  if (*length == 0) return std::optional<std::string>();
  auto bytes = reader.Bytes(*length);
  if (!bytes || bytes->back() != '\0') return std::nullopt;
  bytes->pop_back();
  return std::optional<std::string>(std::move(*bytes));
}

class Inflater {
 public:
  Inflater() { inflateInit(&stream_); }
  ~Inflater() { inflateEnd(&stream_); }
  Inflater(const Inflater&) = delete;
  Inflater& operator=(const Inflater&) = delete;

  bool Feed(const std::string& in, const std::function<void(const char*, size_t)>& out) {
    stream_.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(in.data()));
    stream_.avail_in = static_cast<uInt>(in.size());
    char buffer[kInflateOut];
    while (stream_.avail_in > 0 && !ended_) {
      stream_.next_out = reinterpret_cast<Bytef*>(buffer);
      stream_.avail_out = sizeof buffer;
      const int result = inflate(&stream_, Z_NO_FLUSH);
      if (result != Z_OK && result != Z_STREAM_END && result != Z_BUF_ERROR) return false;
      out(buffer, sizeof buffer - stream_.avail_out);
      if (result == Z_STREAM_END) ended_ = true;
      if (result == Z_BUF_ERROR && stream_.avail_out != 0) return false;
    }
    return stream_.avail_in == 0;
  }
  bool Ended() const { return ended_; }

 private:
  z_stream stream_{};
  bool ended_ = false;
};

}  // namespace

std::string Utf16ToUtf8(const std::string& utf16) {
  std::string out;
  for (size_t i = 0; i + 1 < utf16.size(); i += 2) {
    uint32_t unit =
        static_cast<uint8_t>(utf16[i]) | (uint32_t{static_cast<uint8_t>(utf16[i + 1])} << 8);
    if (unit == 0) break;
    if (unit >= 0xD800 && unit < 0xDC00 && i + 3 < utf16.size()) {
      const uint32_t low =
          static_cast<uint8_t>(utf16[i + 2]) | (uint32_t{static_cast<uint8_t>(utf16[i + 3])} << 8);
      if (low >= 0xDC00 && low < 0xE000) {
        unit = 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00);
        i += 2;
      }
    }
    if (unit < 0x80) {
      out += static_cast<char>(unit);
    } else if (unit < 0x800) {
      out += static_cast<char>(0xC0 | (unit >> 6));
      out += static_cast<char>(0x80 | (unit & 0x3F));
    } else if (unit < 0x10000) {
      out += static_cast<char>(0xE0 | (unit >> 12));
      out += static_cast<char>(0x80 | ((unit >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (unit & 0x3F));
    } else {
      out += static_cast<char>(0xF0 | (unit >> 18));
      out += static_cast<char>(0x80 | ((unit >> 12) & 0x3F));
      out += static_cast<char>(0x80 | ((unit >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (unit & 0x3F));
    }
  }
  return out;
}

std::optional<std::string> DecodeWmRequest(const WmByteSource& source, const WmServerKeys& keys,
                                           WmRequest& request) {
  size_t clear_count = 0;
  const auto clear_byte = [&]() -> std::optional<uint8_t> {
    std::string one;
    if (!source(one, 1)) return std::nullopt;
    ++clear_count;
    return static_cast<uint8_t>(one[0]);
  };
  const auto clear_bytes = [&](size_t count) -> std::optional<std::string> {
    std::string bytes;
    if (!source(bytes, count)) return std::nullopt;
    clear_count += count;
    return bytes;
  };

  const auto version = clear_byte();
  if (!version) return "no packet";
  request.version = *version;
  if (request.version != kWmVersion) return "version " + std::to_string(request.version);
  const auto total = ReadVarint(clear_byte);
  if (!total) return "bad total length";
  request.total_length = *total;
  const auto type_byte = clear_byte();
  if (!type_byte) return "cut in the public header";
  request.encrypted = (*type_byte & kWmEncryptedBit) != 0;
  request.compression_bits = *type_byte & kWmCompressionMask;
  request.type = *type_byte & kWmTypeMask;
  const auto sid_length = ReadVarint(clear_byte);
  if (!sid_length || *sid_length > kMostSessionId) return "bad session id length";
  const auto sid = clear_bytes(*sid_length);
  if (!sid) return "cut in the session id";
  request.session_id = *sid;
  const auto block_length = ReadVarint(clear_byte);
  if (!block_length || *block_length > kMostKeyBlock) return "bad key block length";
  const auto block = clear_bytes(*block_length);
  if (!block) return "cut in the key block";
  request.key_block = *block;

  std::unique_ptr<SessionStream> cipher;
  if (request.encrypted) {
    if (!request.key_block.empty()) {
      const auto opened = keys.public_pair->OpenEnvelope(request.key_block);
      if (!opened) {
        request.session_unknown = true;
        return "session key envelope does not open";
      }
      request.session_key = *opened;
    } else {
      const auto issued = keys.issued_key(request.session_id);
      if (!issued) {
        request.session_unknown = true;
        return "no session key issued for this session";
      }
      request.session_key = *issued;
    }
    cipher = std::make_unique<SessionStream>(request.session_key, false);
  } else {
    request.session_key = request.key_block;
  }
  const auto private_byte = [&]() -> std::optional<uint8_t> {
    auto byte = clear_byte();
    if (byte && cipher) {
      char c = static_cast<char>(*byte);
      cipher->Process(&c, 1);
      byte = static_cast<uint8_t>(c);
    }
    return byte;
  };
  const size_t before_private = clear_count;
  const auto private_size = ReadVarint(private_byte);
  if (!private_size || *private_size == 0 || *private_size > kMostPrivateHeader) {
    return "bad private header size";
  }
  auto private_bytes = clear_bytes(*private_size);
  if (!private_bytes) return "cut in the private header";
  if (cipher) cipher->Process(*private_bytes);
  if (clear_count != request.total_length) {
    return "total length " + std::to_string(request.total_length) + " but headers of " +
           std::to_string(clear_count);
  }
  (void)before_private;

  WireReader reader(*private_bytes);
  const auto key_length = reader.Varint();
  if (!key_length || *key_length > kMostKeyField) return "bad key field";
  const auto key_field = reader.Bytes(*key_length);
  const auto sequence = key_field ? reader.Varint() : std::nullopt;
  const auto error_code = sequence ? reader.Varint() : std::nullopt;
  if (!error_code) return "bad key field, sequence or error code";
  request.key_field = *key_field;
  request.sequence = *sequence;
  request.error_code = *error_code;
  const auto user = TextField(reader, kMostText);
  if (!user) return "bad user";
  request.user = *user;
  const auto flags = reader.Byte();
  const auto extra_length = flags ? reader.Varint() : std::nullopt;
  if (!extra_length || *extra_length > kMostText) return "bad flags or extra length";
  const auto extra = reader.Bytes(*extra_length);
  if (!extra) return "bad extra data";
  request.flags = *flags;
  request.extra = *extra;
  const auto url_a = TextField(reader, kMostUrl);
  const auto url_b = url_a ? TextField(reader, kMostUrl) : std::nullopt;
  if (!url_b) return "bad addresses";
  if (reader.Left() != 0) return "private header longer than its fields";
  request.url_a = *url_a;
  request.url_b = *url_b;
  if (request.url_b) request.query = QueryOf(*request.url_b);
  if (!request.extra.empty()) {
    if ((request.flags & kWmExtraEncryptedBit) != 0) {
      if (const auto opened = keys.auth_pair->OpenEnvelope(request.extra)) {
        request.extra_text = Utf16ToUtf8(*opened);
      }
    } else {
      request.extra_text = Utf16ToUtf8(request.extra);
    }
  }

  Inflater inflater;
  const auto take = [&](const char* data, size_t size) {
    request.body_size += size;
    request.body_crc = static_cast<uint32_t>(
        crc32(request.body_crc, reinterpret_cast<const Bytef*>(data), static_cast<uInt>(size)));
    const size_t room =
        WmRequest::kKeptBodyLimit - std::min(WmRequest::kKeptBodyLimit, request.body.size());
    request.body.append(data, std::min(room, size));
  };
  for (;;) {
    const auto length = ReadVarint(private_byte);
    if (!length) return "bad chunk length";
    if (*length == 0) break;
    if (request.chunk_lengths.size() < WmRequest::kKeptBodyLimit) {
      request.chunk_lengths.push_back(*length);
    }
    auto chunk = clear_bytes(*length);
    if (!chunk) return "cut in a chunk";
    if (cipher) cipher->Process(*chunk);
    if (request.compression_bits != 0) {
      if (!inflater.Feed(*chunk, take)) return "bad zlib stream";
    } else {
      const std::string& bytes = *chunk;
      take(bytes.data(), bytes.size());
    }
  }
  if (request.compression_bits != 0) {
    if (request.chunk_lengths.empty()) {
      request.body_was_empty_stream = true;
    } else if (!inflater.Ended()) {
      return "zlib stream not ended";
    }
  }
  return std::nullopt;
}

struct WmAnswerWriter::Deflater {
  z_stream stream{};
  explicit Deflater(int level) { deflateInit(&stream, level); }
  ~Deflater() { deflateEnd(&stream); }

  std::string Run(const std::string& in, int flush) {
    std::string out;
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(in.data()));
    stream.avail_in = static_cast<uInt>(in.size());
    char buffer[kInflateOut];
    int result = Z_OK;
    do {
      stream.next_out = reinterpret_cast<Bytef*>(buffer);
      stream.avail_out = sizeof buffer;
      result = deflate(&stream, flush);
      out.append(buffer, sizeof buffer - stream.avail_out);
    } while (stream.avail_out == 0 || (flush == Z_FINISH && result == Z_OK));
    return out;
  }
};

WmAnswerWriter::WmAnswerWriter(const WmAnswer& answer, Sink sink)
    : answer_(answer), sink_(std::move(sink)) {
  const bool encrypted = !answer_.encrypt_with.empty();
  if (encrypted) cipher_ = std::make_unique<SessionStream>(answer_.encrypt_with, true);
  if (answer_.compression_bits != 0) {
    deflater_ = std::make_unique<Deflater>(ZlibLevel(answer_.compression_bits));
  }
  WireWriter fields;
  fields.Field(answer_.key_field, false);
  fields.Varint(answer_.sequence);
  fields.Varint(answer_.error_code);
  fields.Varint(0);  // no user
  fields.Byte(0);    // flags
  fields.Varint(0);  // no extra data
  for (const auto* url : {&answer_.url_a, &answer_.url_b}) {
    if (*url) {
      fields.Field(**url, true);
    } else {
      fields.Varint(0);
    }
  }
  WireWriter private_header;
  private_header.Varint(static_cast<uint32_t>(fields.Text().size()));
  private_header.Bytes(fields.Text());
  if (cipher_) cipher_->Process(private_header.Text());

  WireWriter rest;
  rest.Byte(static_cast<uint8_t>(answer_.type | (encrypted ? kWmEncryptedBit : 0) |
                                 answer_.compression_bits));
  rest.Field(answer_.session_id, false);
  rest.Field(answer_.key_block, false);
  const size_t base = 1 + rest.Text().size() + private_header.Text().size();
  size_t total = base + 1;
  while (base + WireWriter::VarintSize(static_cast<uint32_t>(total)) != total) ++total;
  WireWriter packet;
  packet.Byte(kWmVersion);
  packet.Varint(static_cast<uint32_t>(total));
  packet.Bytes(rest.Text());
  packet.Bytes(private_header.Text());
  sink_(packet.Text());
}

WmAnswerWriter::~WmAnswerWriter() = default;

bool WmAnswerWriter::EmitChunks(const std::string& data, bool last) {
  std::string out;
  size_t at = 0;
  while (at < data.size()) {
    const size_t size = std::min(answer_.chunk_size, data.size() - at);
    WireWriter length;
    length.Varint(static_cast<uint32_t>(size));
    std::string piece = length.Text() + data.substr(at, size);
    if (cipher_) cipher_->Process(piece);
    out += piece;
    at += size;
  }
  if (last) {
    std::string end(1, '\0');
    if (cipher_) cipher_->Process(end);
    out += end;
  }
  return out.empty() || sink_(out);
}

bool WmAnswerWriter::Body(const std::string& bytes) {
  if (bytes.empty()) return true;
  return EmitChunks(deflater_ ? deflater_->Run(bytes, Z_NO_FLUSH) : bytes, false);
}

bool WmAnswerWriter::Finish() {
  return EmitChunks(deflater_ ? deflater_->Run(std::string(), Z_FINISH) : std::string(), true);
}

}  // namespace qv_peers
