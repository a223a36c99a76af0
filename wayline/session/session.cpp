// Sessions, requests and responses of a context.
#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>

#include "platform/text/ascii.h"
#include "wayline/connect/connect_method.h"
#include "wayline/packet/request_stream.h"
#include "wayline/packet/response_parser.h"
#include "wayline/session/context.h"
#include "wayline/support/http_switches.h"
#include "wayline/support/log.h"
#include "wayline/support/url.h"

namespace wayline {
namespace {

constexpr char16_t kPublicKeyAddress[] = u"wm://";
constexpr char16_t kWmScheme[] = u"wm";
constexpr char16_t kDefaultSuffix[] = u"wm";
constexpr char16_t kReopeningSuffix[] = u"wm2";
constexpr int32_t kKeyAnswerDrain = 50;
constexpr int32_t kRequestKindOne = 1;
// A server-flag extra carries the flag in the low bit of its first byte.
constexpr uint8_t kServerFlagBit = 0x01;

bool IsEmpty(const WLContext::Text& text) { return !text.has_value() || text->empty(); }

// The connection's zlib state for one direction, made on first use.
ZlibCodec* CodecFor(WLContext* context, ZlibDirection direction) {
  std::unique_ptr<ZlibCodec>& codec =
      direction == ZlibDirection::kDeflate ? context->deflater : context->inflater;
  if (codec == nullptr) codec = ZlibCodec::Create(direction);
  return codec.get();
}

// Releases memory that the provider's convert slot made.
struct Freed {
  void operator()(void* memory) const { std::free(memory); }
};

// Letter text to bytes through the provider (slot 9, direction 0).
int32_t TextToBytes(WLContext* context, const std::u16string& text, Bytes* bytes) {
  uint8_t* raw = nullptr;
  uint16_t length = 0;
  char16_t* in = const_cast<char16_t*>(text.c_str());
  const int32_t result = context->provider->convert(context->provider_handle, &raw, &length, &in,
                                                    WLCONVERT_TextToBytes);
  std::unique_ptr<uint8_t, Freed> owned(raw);
  if (result != 0) return result;
  bytes->assign(raw, raw + (raw != nullptr ? length : 0));
  return 0;
}

// Bytes to letter text (slot 9, direction 1).
int32_t BytesToText(WLContext* context, const Bytes& bytes, std::u16string* text) {
  uint8_t* in = const_cast<uint8_t*>(bytes.data());
  uint16_t length = static_cast<uint16_t>(bytes.size());
  char16_t* raw = nullptr;
  const int32_t result = context->provider->convert(context->provider_handle, &in, &length, &raw,
                                                    WLCONVERT_BytesToText);
  std::unique_ptr<char16_t, Freed> owned(raw);
  if (result != 0 || raw == nullptr) return result != 0 ? result : WLERR_Fail;
  *text = raw;
  return 0;
}

Bytes Utf16WithTerminator(const std::u16string& text) {
  Bytes bytes;
  bytes.reserve((text.size() + 1) * 2);
  for (char16_t unit : text) {
    bytes.push_back(static_cast<uint8_t>(unit & 0xFF));
    bytes.push_back(static_cast<uint8_t>(unit >> 8));
  }
  bytes.push_back(0);
  bytes.push_back(0);
  return bytes;
}

std::u16string PrefixedPath(const WLContext* context, const char16_t* suffix) {
  return context->url_prefix.value_or(u"") + suffix;
}

int32_t Send(WLContext* context, const std::u16string& path, std::unique_ptr<WMRequestStream> s) {
  return CMASendRequest(context->connection, path.c_str(), &ReadThrough<WMRequestStream>,
                        s.release());
}

int32_t SendWMPublicKeyRequest(WLContext* context) {
  WLLog(u"SendWMPublicKeyRequest sending\n");
  WMPacket packet;
  packet.type = kTypePublicKeyRequest;
  packet.compression_bits = WMCompressionBits(context->compression);
  packet.provider = context->provider;
  if (packet.compression_bits != 0) packet.zlib_codec = CodecFor(context, ZlibDirection::kDeflate);
  packet.url_a = kPublicKeyAddress;
  packet.url_b = kPublicKeyAddress;
  std::unique_ptr<WMRequestStream> stream;
  const int32_t result = write_wm_packet(context->provider_handle, &packet, BodyReader(), &stream);
  if (result != 0) return result;
  return Send(context, PrefixedPath(context, kDefaultSuffix), std::move(stream));
}

// The caller's address with its scheme moved into the path, under the "wm" scheme.
int32_t RewriteForRequest(WLUrl url, std::u16string* out) {
  url.path.insert(url.path.begin(), url.scheme);
  url.scheme = kWmScheme;
  *out = BuildWLUrl(url);
  return 0;
}

// The reverse, for response addresses; any other address stays as received.
std::u16string RewriteFromResponse(const std::u16string& address) {
  WLUrl url;
  if (ParseWLUrl(address, &url) != kUrlOk || url.path.empty()) return address;
  if (!platform::AsciiEqualsIgnoringCase(url.scheme, kWmScheme)) return address;
  url.scheme = url.path.front();
  url.path.erase(url.path.begin());
  return BuildWLUrl(url);
}

void AddQueryKey(WLUrl* url, const char16_t* key, const std::u16string& value) {
  url->query.emplace(key, value);  // a key the caller gave keeps its value
}

// The first request of a server session carries the session key under the public key, and the
// credential or validation code.
int32_t AddSessionOpening(WLContext* context, WMPacket* packet) {
  if (IsEmpty(context->public_key)) {
    packet->encrypted = false;
  } else if (context->provider != nullptr) {
    if (TextToBytes(context, *context->public_key, &packet->public_key) != 0) return WLERR_Fail;
  }
  if (context->validation_mode == 1) {
    if (!context->validation_code.has_value()) return WLERR_BadArgument;
    packet->extra = Utf16WithTerminator(*context->validation_code);
  } else if (!IsEmpty(context->encrypted_credential)) {
    if (TextToBytes(context, *context->encrypted_credential, &packet->extra) != 0) {
      return WLERR_Fail;
    }
    packet->extra_encrypted = true;
  } else if (!IsEmpty(context->credential)) {
    packet->extra = Utf16WithTerminator(*context->credential);
  }
  return 0;
}

int32_t SendWMRequest(const char16_t* suffix, WLContext* context, int32_t kind,
                      const char16_t* url_a, const char16_t* url_b, BodyReader body) {
  WMPacket packet;
  packet.provider = context->provider;
  WLUrl address_b;
  if (ParseWLUrl(url_b != nullptr ? url_b : u"", &address_b) != kUrlOk) return WLERR_BadArgument;
  if (!context->session) {
    context->DropSession();
    AddQueryKey(&address_b, u"devid", context->device_id.value_or(u""));
    if (context->archived_device_id.has_value()) {
      AddQueryKey(&address_b, u"devidarchived", *context->archived_device_id);
    }
    if (context->noauth != 0) AddQueryKey(&address_b, u"noauth", u"true");
    AddQueryKey(&address_b, u"devtype", device_type_name(context->device_type));
    if (context->connection_id.has_value()) {
      AddQueryKey(&address_b, u"connid", *context->connection_id);
    }
    if (context->validation_mode == 1) {
      AddQueryKey(&address_b, u"valcode", context->validation_code.value_or(u""));
    }
  }
  WLUrl address_a;
  if (RewriteForRequest(std::move(address_b), &packet.url_b) != 0 ||
      ParseWLUrl(url_a != nullptr ? url_a : u"", &address_a) != kUrlOk ||
      RewriteForRequest(std::move(address_a), &packet.url_a) != 0) {
    return WLERR_BadArgument;
  }
  packet.type = kind == kRequestKindOne ? kTypeRequestKind1 : kTypeRequest;
  packet.compression_bits = WMCompressionBits(context->compression);
  if (packet.compression_bits != 0) packet.zlib_codec = CodecFor(context, ZlibDirection::kDeflate);
  packet.encrypted = context->encrypt != 0;
  packet.session_id = context->session_id;
  packet.sequence = context->session ? context->sequence + 2 : 0;
  packet.key_material = context->session_key;
  packet.user = context->user.value_or(u"");
  if (context->session_key.empty()) {
    if (int32_t result = AddSessionOpening(context, &packet); result != 0) return result;
  }
  std::unique_ptr<WMRequestStream> stream;
  int32_t result = write_wm_packet(context->provider_handle, &packet, std::move(body), &stream);
  if (result == 0) result = Send(context, PrefixedPath(context, suffix), std::move(stream));
  context->response_key = packet.encrypted ? packet.key_field : Bytes();
  context->sequence = packet.sequence;
  return result;
}

// Pulls response bytes from the connection. The parser takes the packet's head and each
// chunk length a byte at a time, so the reader asks the connection for a whole piece at once and
// hands it out from there: one read of the connection (and one line of its log) per piece
// rather than per byte.
class WMResponseReader {
 public:
  static constexpr int32_t kLookAhead = 6;
  static constexpr int32_t kPieceSize = 4096;

  explicit WMResponseReader(ConnectMethodOps* connection) : connection_(connection) {}

  // Makes sure that the first six bytes of the answer have arrived.
  int32_t Fill() {
    while (filled_ < kLookAhead) {
      int32_t count = 0;
      const int32_t result =
          CMAReadResponse(connection_, piece_.data() + filled_, kPieceSize - filled_, &count);
      if (result != 0) return result;
      filled_ += count;
    }
    return 0;
  }

  int32_t Read(uint8_t* buffer, int32_t size) {
    if (size <= 0) return 0;
    int32_t given = TakeBuffered(buffer, size);
    while (given < size && !ended_) {
      int32_t count = 0;
      const int32_t result = CMAReadResponse(connection_, piece_.data(), kPieceSize, &count);
      if (result == WLERR_EndOfData) {
        ended_ = true;
        break;
      }
      if (result != 0) {
        WLLog(u"WMResponseReadFunction - returning WLERR_Fail\n");
        return WLERR_Fail;
      }
      handed_ = 0;
      filled_ = count;
      given += TakeBuffered(buffer + given, size - given);
    }
    return given;
  }

 private:
  int32_t TakeBuffered(uint8_t* buffer, int32_t size) {
    const int32_t n = std::min(size, filled_ - handed_);
    if (n <= 0) return 0;
    std::memcpy(buffer, piece_.data() + handed_, static_cast<size_t>(n));
    handed_ += n;
    return n;
  }

  ConnectMethodOps* connection_;
  std::array<uint8_t, kPieceSize> piece_{};
  int32_t filled_ = 0;
  int32_t handed_ = 0;
  bool ended_ = false;
};

bool IsServerErrorStatus(uint32_t code) {
  return (code >= WLSTATUS_FirstServerCode && code < WLSTATUS_Cancelled) ||
         code == WLSTATUS_LastServerCode;
}

void DrainKeyAnswer(BodyReader& body) {
  uint8_t discard[kKeyAnswerDrain];
  body.Read(discard, kKeyAnswerDrain);
  body.Release();
}

}  // namespace

int32_t GetWLStatusFromWMResp(uint8_t type) {
  int32_t status = type;
  switch (type) {
    case kTypePublicKeyRequest:
    case kTypePublicKeyAnswer:
    case kTypeRequest:
    case kTypeAnswer8:
    case kTypeAnswerNoSession:
    case kTypeRequestKind1:
    case kTypeAnswer31:
      status = WLSTATUS_OK;
      break;
    default:
      break;
  }
  WLLog(u"GetWLStatusFromWMResp - status = %d\n", status);
  return status;
}

int32_t ValidateWLContext(WLContext* context, bool credential_required) {
  if (context->session) return 0;
  if (!context->user.has_value() || !context->device_id.has_value() ||
      context->device_type == WLContext::kDeviceTypeUnset) {
    return WLERR_BadArgument;
  }
  if (context->validation_mode == 1) {
    return context->connection_id.has_value() && context->validation_code.has_value()
               ? 0
               : WLERR_BadArgument;
  }
  if (!credential_required) return 0;
  if (IsEmpty(context->validation_code) && IsEmpty(context->credential) &&
      IsEmpty(context->encrypted_credential)) {
    return WLERR_NoCredential;
  }
  if (context->provider == nullptr) return context->credential.has_value() ? 0 : WLERR_BadArgument;
  if (context->encrypted_credential.has_value()) return 0;
  if (!context->credential.has_value()) return WLERR_BadArgument;
  std::u16string encrypted;
  return EncryptedCredential(context, &encrypted) == 0 ? 0 : WLERR_BadArgument;
}

int32_t EncryptedCredential(WLContext* context, std::u16string* out) {
  if (context->encrypted_credential.has_value()) {
    *out = *context->encrypted_credential;
    return 0;
  }
  if (!context->credential.has_value()) return WLERR_NotYet;
  if (context->provider == nullptr) return WLERR_BadArgument;
  if (!context->auth_key.has_value()) return WLERR_Fail;
  Bytes auth_key;
  if (TextToBytes(context, *context->auth_key, &auth_key) != 0) return WLERR_Fail;
  const CryptoProviderTable* provider = context->provider;
  void* key_object = nullptr;
  if (provider->public_key_create(context->provider_handle, &key_object, WLCRYPTO_Kind) != 0) {
    return WLERR_Fail;
  }
  const Bytes plain = Utf16WithTerminator(*context->credential);
  uint8_t* output = nullptr;
  int32_t output_length = 0;
  const int32_t result = provider->public_key_encrypt(
      context->provider_handle, key_object, auth_key.data(), static_cast<uint16_t>(auth_key.size()),
      plain.data(), static_cast<int32_t>(plain.size()), &output, &output_length);
  provider->public_key_free(key_object);
  Bytes encrypted;
  if (output != nullptr && output_length > 0) encrypted.assign(output, output + output_length);
  if (output != nullptr) provider->free_bytes(output);
  if (result != 0 || encrypted.empty()) return WLERR_Fail;
  std::u16string text;
  if (BytesToText(context, encrypted, &text) != 0) return WLERR_Fail;
  context->encrypted_credential = text;
  context->credential.reset();  // from now on only the encrypted form remains
  *out = std::move(text);
  return 0;
}

int32_t ReadWMHeader(WLContext* context, WMPacket* packet, BodyReader* body) {
  auto reader = std::make_unique<WMResponseReader>(context->connection);
  if (int32_t result = reader->Fill(); result != 0) {
    WLLog(u"ReadWMHeader failed - error %ld\n", result);
    return result == WLERR_Timeout ? WLERR_Timeout : WLERR_Fail;
  }
  packet->provider = context->provider;
  packet->zlib_codec = CodecFor(context, ZlibDirection::kInflate);
  std::unique_ptr<WMParseContext> parse;
  int32_t code = 0;
  BodyReader source(&ReadThrough<WMResponseReader>, reader.release());
  if (ReadWMVersionAndLength(context->provider_handle, std::move(source), packet, &parse, &code) !=
      0) {
    return WLERR_Fail;
  }
  if (int32_t result = ParseWMPublicHeader(parse.get(), packet, &code); result != 0) {
    WLLog(u"ReadWMHeader failed after ParseWMPublicHeader - rc = %ld\n", result);
    AbandonWMParseContext(&parse);
    return WLERR_Fail;
  }
  context->status = GetWLStatusFromWMResp(packet->type);
  if (context->status != WLSTATUS_OK) {
    if (packet->type == kTypeSessionExpired) context->session = false;
    if (packet->type == kTypeErrorPacket) {
      // An error answer is encrypted like any other answer.
      packet->key_material = context->response_key;
      BodyReader ignored;
      ParseWMPacket(&parse, packet, &ignored, &code);
      WLLog(u"ReadWMHeader - error code = %ld\n", static_cast<int32_t>(packet->error_code));
      if (IsServerErrorStatus(packet->error_code)) {
        context->status = static_cast<int32_t>(packet->error_code);
        if (packet->error_code == WLSTATUS_SessionInvalid) context->session = false;
      }
    }
    return WLERR_Fail;
  }
  // A key answer is under the public key it carries; any other under the request's response key.
  packet->key_material =
      packet->type == kTypePublicKeyAnswer ? packet->public_key : context->response_key;
  if (packet->type != kTypeAnswerNoSession && !packet->session_id.empty() && context->noauth == 0) {
    context->session = true;
    context->established_by_response = true;
  }
  if (!context->session) context->DropSession();
  if (ParseWMPacket(&parse, packet, body, &code) != 0) return WLERR_Fail;
  if (packet->type != kTypePublicKeyAnswer && packet->type != kTypeAnswerNoSession) {
    context->response_url_a = RewriteFromResponse(packet->url_a);
    context->response_url_b = RewriteFromResponse(packet->url_b);
  }
  return 0;
}

}  // namespace wayline

using wayline::BodyReader;
using wayline::WLLog;

extern "C" {

int32_t WLStartSession(WLContext* context, int32_t resume, int32_t* state) {
  WLLog(u"WLStartSession - may get keys?");
  wayline::SetLastHttpStatus(0);
  if (context == nullptr) return WLERR_BadArgument;
  if (state != nullptr) *state = WLSESSION_Ready;
  if (context->connection == nullptr) {
    WLLog(u"WLStartSession - 0");
    return WLERR_BadArgument;
  }
  if (resume != 0) {
    if (context->resume_a == 0 || context->resume_b == 0) {
      WLLog(u"WLStartSession - 2");
      return WLERR_BadArgument;
    }
    context->session = true;
  } else {
    WLLog(u"WLStartSession - 1");
    context->DropSession();
    if (int32_t result = wayline::ValidateWLContext(context, false); result != 0) return result;
  }
  context->status = WLSTATUS_OK;
  WLLog(u"WLStartSession - Look at key");
  if (context->public_key.has_value()) {
    WLLog(u"WLStartSession - pszPublicKey");
    WLLog(u"%s", context->public_key->c_str());
  }
  if (context->auth_key.has_value()) {
    WLLog(u"WLStartSession - pszAuthKey");
    WLLog(u"%s", context->auth_key->c_str());
  }
  if (wayline::IsEmpty(context->public_key) || wayline::IsEmpty(context->auth_key)) {
    WLLog(u"WLStartSession - Get keys");
    if (context->provider != nullptr) {
      context->state = WLSESSION_KeyExchange;
      if (state != nullptr) *state = WLSESSION_KeyExchange;
      return wayline::SendWMPublicKeyRequest(context);
    }
  }
  WLLog(u"WLStartSession - Happy path");
  context->state = WLSESSION_Ready;
  if (state != nullptr) *state = WLSESSION_Ready;
  return 0;
}

int32_t WLGetSessionStatus(WLContext* context, int32_t* state, int32_t* status) {
  if (context == nullptr) return WLERR_BadArgument;
  const auto report = [&](int32_t result) {
    if (state != nullptr) *state = context->state;
    if (status != nullptr) *status = context->status;
    return result;
  };
  if (context->state != WLSESSION_KeyExchange) return report(0);
  const int32_t selected = CMASelect(context->connection);
  if (selected < 0) {
    context->state = WLSESSION_Failed;
    const bool timed_out = selected == CMERR_SelectTimeout || selected == CMERR_Timeout;
    context->status = timed_out ? WLSTATUS_Timeout : WLSTATUS_KeyWaitFailed;
    return report(timed_out ? WLERR_Timeout : WLERR_Fail);
  }
  wayline::WMPacket packet;
  BodyReader body;
  if (int32_t result = wayline::ReadWMHeader(context, &packet, &body); result != 0) {
    context->state = WLSESSION_Failed;
    if (state != nullptr) *state = context->state;
    if (result == WLERR_Timeout) {
      context->status = WLSTATUS_Timeout;
      if (status != nullptr) *status = context->status;
    }
    return result;
  }
  if (packet.type == wayline::kTypePublicKeyAnswer) {
    context->public_key.reset();
    context->auth_key.reset();
    std::u16string text;
    if (context->provider != nullptr) {
      if (!packet.public_key.empty() &&
          wayline::BytesToText(context, packet.public_key, &text) == 0) {
        context->public_key = text;
      }
      if (!packet.key_field.empty() &&
          wayline::BytesToText(context, packet.key_field, &text) == 0) {
        context->auth_key = text;
      }
    }
    const bool both = context->public_key.has_value() && context->auth_key.has_value();
    context->state = both ? WLSESSION_Ready : WLSESSION_Failed;
    context->status = both ? WLSTATUS_OK : WLSTATUS_KeysMissing;
  } else {
    context->state = WLSESSION_Failed;
    context->status = wayline::GetWLStatusFromWMResp(packet.type);
  }
  wayline::DrainKeyAnswer(body);
  return report(0);
}

int32_t WLEndSession(WLContext* context) {
  if (context == nullptr) return WLERR_BadArgument;
  context->DropSession();
  context->state = WLSESSION_NotStarted;
  return 0;
}

int32_t WLSendRequest2(const char16_t* suffix, WLContext* context, int32_t kind,
                       const char16_t* url_a, const char16_t* url_b, WLReadFunction reader,
                       void* reader_state, int32_t noauth) {
  BodyReader body(reader, reader_state);  // released exactly once, whatever happens
  if (context == nullptr) return WLERR_BadArgument;
  if (context->state == WLSESSION_NotStarted || context->state == WLSESSION_Failed) {
    return WLERR_Fail;
  }
  if (context->state == WLSESSION_KeyExchange) {
    WLGetSessionStatus(context, nullptr, nullptr);
    if (context->state == WLSESSION_Failed) return WLERR_Fail;
    if (context->state == WLSESSION_KeyExchange) return WLERR_NotYet;
  }
  const std::u16string_view suffix_text = suffix != nullptr ? suffix : u"";
  if (platform::AsciiEqualsIgnoringCase(suffix_text, wayline::kReopeningSuffix) &&
      context->established_by_response) {
    context->DropSession();
  }
  if (int32_t result = wayline::ValidateWLContext(context, noauth == 0); result != 0) {
    return result;
  }
  context->response_reader.Release();
  context->response_url_a.reset();
  context->response_url_b.reset();
  context->noauth = noauth;
  const int32_t result = wayline::SendWMRequest(suffix != nullptr ? suffix : u"", context, kind,
                                                url_a, url_b, std::move(body));
  if (result == 0) context->header_read = false;
  return result;
}

int32_t WLSendRequest(WLContext* context, int32_t kind, const char16_t* url_a,
                      const char16_t* url_b, WLReadFunction reader, void* reader_state,
                      int32_t noauth) {
  return WLSendRequest2(wayline::kDefaultSuffix, context, kind, url_a, url_b, reader, reader_state,
                        noauth);
}

int32_t WLSelect(WLContext* context) {
  if (context == nullptr) return WLERR_BadArgument;
  int32_t selected = CMASelect(context->connection);
  if (selected <= 0) {
    if (selected == CMERR_Cancelled) context->status = WLSTATUS_Cancelled;
    if (selected == CMERR_ReadTimeout || selected == CMERR_Timeout) {
      context->status = WLSTATUS_Timeout;
    }
    return selected;
  }
  if (!context->header_read) {
    wayline::WMPacket packet;
    BodyReader body;
    const int32_t result = wayline::ReadWMHeader(context, &packet, &body);
    if (result != 0) {
      context->response_reader = std::move(body);
      return result;
    }
    context->sequence = packet.sequence;
    context->session_key = std::move(packet.key_field);
    context->session_id = std::move(packet.session_id);
    if (packet.extra_type == wayline::kExtraTypeServerFlag && !packet.extra.empty()) {
      context->server_flag = packet.extra[0] & wayline::kServerFlagBit;
    }
    context->response_reader = std::move(body);
    context->header_read = true;
    selected = CMASelect(context->connection);
  }
  return selected;
}

int32_t WLReadResponse(WLContext* context, void* buffer, int32_t size, int32_t* count) {
  if (count != nullptr) *count = 0;
  if (context == nullptr || (buffer == nullptr && size != BodyReader::kReleaseSize)) {
    return WLERR_BadArgument;
  }
  if (size == 0) return 0;
  if (size == BodyReader::kReleaseSize) {
    context->response_reader.Release();
    return 0;
  }
  if (context->response_reader.Empty()) return WLERR_BadArgument;
  const int32_t n = context->response_reader.Read(buffer, size);
  if (n <= 0) {
    context->response_reader.Release();
    return n < 0 ? WLERR_Fail : WLERR_EndOfData;
  }
  if (count != nullptr) *count = n;
  return 0;
}

int32_t WLCancelRequest(WLContext* context) {
  if (context == nullptr) return WLERR_BadArgument;
  context->header_read = true;
  context->response_reader.Release();
  context->response_url_a.reset();
  context->response_url_b.reset();
  context->DropSession();
  return CMACancelRequest(context->connection);
}

int32_t WLStopOutstandingRequest(WLContext* context) {
  if (context == nullptr) return WLERR_BadArgument;
  return wayline::CMAStopOutstandingRequest(context->connection);
}

int32_t WLGetStatus(WLContext* context, int32_t* status, int32_t* connection_status) {
  if (context == nullptr) return WLERR_BadArgument;
  if (status != nullptr) *status = context->status;
  return CMAGetStatus(context->connection, connection_status);
}

}  // extern "C"
