#include "tests/peers/messaging/object_calls.h"

#include <algorithm>
#include <vector>

namespace qv_peers {
namespace {

constexpr size_t kRequestHeaderSize = 18;
constexpr uint8_t kRequestMarker = 0x0C;
constexpr uint8_t kBlockFlag = 0x01;
constexpr uint8_t kTrailerFlag = 0x02;
constexpr size_t kBlockSize = 16;
constexpr size_t kTrailerSize = 4;
constexpr uint8_t kArrayBit = 0x80;
constexpr uint16_t kAnswerResult = 101;

// Big-endian reading over the body, with every length checked against what is left.
class BodyReader {
 public:
  explicit BodyReader(const std::string& bytes) : bytes_(bytes) {}
  bool Take(size_t n, std::string* out) {
    if (bytes_.size() - at_ < n) return false;
    if (out != nullptr) *out = bytes_.substr(at_, n);
    at_ += n;
    return true;
  }
  bool Byte(uint8_t* out) {
    std::string b;
    if (!Take(1, &b)) return false;
    *out = static_cast<uint8_t>(b[0]);
    return true;
  }
  bool Big(size_t n, uint64_t* out) {
    std::string b;
    if (!Take(n, &b)) return false;
    *out = 0;
    for (char c : b) *out = (*out << 8) | static_cast<uint8_t>(c);
    return true;
  }
  size_t Position() const { return at_; }
  std::string Since(size_t start) const { return bytes_.substr(start, at_ - start); }

 private:
  const std::string& bytes_;
  size_t at_ = 0;
};

std::string BigBytes(uint64_t value, size_t n) {
  std::string out(n, '\0');
  for (size_t i = 0; i < n; ++i) out[n - 1 - i] = static_cast<char>((value >> (8 * i)) & 0xFF);
  return out;
}

// ASCII (and any BMP character given as one UTF-8 sequence of up to three bytes) to UTF-16LE.
std::string Utf8ToUtf16(const std::string& text) {
  std::string out;
  for (size_t i = 0; i < text.size();) {
    const auto c = static_cast<uint8_t>(text[i]);
    uint32_t unit = c;
    size_t length = 1;
    if (c >= 0xE0 && i + 2 < text.size()) {
      unit = ((c & 0x0Fu) << 12) | ((static_cast<uint8_t>(text[i + 1]) & 0x3Fu) << 6) |
             (static_cast<uint8_t>(text[i + 2]) & 0x3Fu);
      length = 3;
    } else if (c >= 0xC0 && i + 1 < text.size()) {
      unit = ((c & 0x1Fu) << 6) | (static_cast<uint8_t>(text[i + 1]) & 0x3Fu);
      length = 2;
    }
    out += static_cast<char>(unit & 0xFF);
    out += static_cast<char>(unit >> 8);
    i += length;
  }
  return out;
}

// The fixed value width of a scalar code; 0 for codes with a length of their own, -1 for codes
// without a value form.
int Width(uint8_t code) {
  switch (code) {
    case 1:
    case 2:
    case 21:
      return 1;
    case 8:
    case 10:
      return 2;
    case 3:
    case 7:
    case 9:
      return 4;
    case 4:
    case 13:
    case 14:
      return 8;
    case 18:
    case 19:
    case 20:
      return 14;
    case 0:
    case 6:
    case 11:
    case 12:
    case 22:
    case 23:
    case 24:
    case 25:
    case 26:
      return 0;
    default:
      return -1;
  }
}

// Bytes of a fixed-width recordset field value, by field type; -1 for types of no fixed width.
int FieldWidth(uint8_t type) {
  switch (type) {
    case 1:
    case 9:
    case 10:
      return 8;
    case 4:
    case 5:
    case 8:
      return 4;
    case 6:
    case 7:
      return 2;
    case 11:
      return 1;
    default:
      return -1;
  }
}

// A recordset is kept whole in the value: its definitions, then its records up to the end
// marker, each field that its null flags leave present.
std::optional<std::string> ReadRecordsetValue(BodyReader& in, std::string* value) {
  const size_t start = in.Position();
  uint64_t fields = 0;
  if (!in.Big(2, &fields)) return "cut recordset";
  std::vector<uint8_t> types;
  for (uint64_t i = 0; i < fields; ++i) {
    uint8_t length = 0, type = 0;
    if (!in.Byte(&length) || !in.Take(size_t{2} * length, nullptr) || !in.Byte(&type) ||
        !in.Take(4, nullptr)) {
      return "cut recordset field";
    }
    types.push_back(type);
  }
  if (fields != 0) {
    if (!in.Take(4, nullptr)) return "cut record count";
    for (;;) {
      uint8_t marker = 0;
      if (!in.Byte(&marker)) return "cut record";
      if (marker == 0x24) break;
      if (marker != 0x7E) return "bad record marker";
      std::string flags;
      if (!in.Take((fields + 7) / 8, &flags)) return "cut null flags";
      for (size_t i = 0; i < types.size(); ++i) {
        if (((static_cast<uint8_t>(flags[i / 8]) >> (i % 8)) & 1) != 0) continue;
        uint64_t length = 0;
        if (types[i] == 2 || types[i] == 3) {
          if (!in.Big(4, &length) || !in.Take(types[i] == 2 ? 2 * length : length, nullptr)) {
            return "cut recordset value";
          }
          continue;
        }
        const int width = FieldWidth(types[i]);
        if (width < 0 || !in.Take(static_cast<size_t>(width), nullptr)) return "bad field value";
      }
    }
  }
  *value = in.Since(start);
  return std::nullopt;
}

std::optional<std::string> ReadValue(BodyReader& in, CallParam& p) {
  const uint8_t code = p.code;
  if ((code & kArrayBit) != 0) {
    const uint8_t element = code & static_cast<uint8_t>(~kArrayBit);
    if (element == 0 || element == 11 || element == 22) return std::nullopt;
    const int width = Width(element);
    if (width < 0) return "array of an unknown code";
    uint64_t count = 0;
    if (!in.Big(4, &count)) return "cut array count";
    if (!in.Take(count * static_cast<uint64_t>(width), &p.value)) return "cut array";
    return std::nullopt;
  }
  uint64_t length = 0;
  switch (code) {
    case 0:
    case 6:
    case 22:
    case 26:
      if (!in.Big(4, &length) || !in.Take(length, &p.value)) return "cut value";
      return std::nullopt;
    case 12:
      return std::nullopt;
    case 11:
      return ReadRecordsetValue(in, &p.value);
    case 23: {
      uint64_t size = 0;
      if (!in.Big(4, &size) || !in.Big(4, &length) || !in.Take(length, &p.cookie)) {
        return "cut cookie";
      }
      p.size = static_cast<uint32_t>(size);
      return std::nullopt;
    }
    case 24:
      if (!in.Big(4, &length)) return "cut size";
      p.size = static_cast<uint32_t>(length);
      return std::nullopt;
    case 25:
      for (;;) {
        if (!in.Big(4, &length)) return "cut chunk length";
        if (length == 0) return std::nullopt;
        std::string chunk;
        if (!in.Take(length, &chunk)) return "cut chunk";
        p.value += chunk;
        p.chunk_lengths.push_back(static_cast<uint32_t>(length));
      }
    default: {
      const int width = Width(code);
      if (width <= 0) return "unknown type code";
      if (!in.Take(static_cast<size_t>(width), &p.value)) return "cut scalar";
      return std::nullopt;
    }
  }
}

}  // namespace

std::optional<int64_t> CallParam::Number() const {
  if (code != 7 && code != 8 && code != 9 && code != 10 && code != 13) return std::nullopt;
  uint64_t v = 0;
  for (char c : value) v = (v << 8) | static_cast<uint8_t>(c);
  if (code == 7) return static_cast<int32_t>(static_cast<uint32_t>(v));
  if (code == 8) return static_cast<int16_t>(static_cast<uint16_t>(v));
  return static_cast<int64_t>(v);
}

std::string CallParam::Text() const {
  std::string units = value;
  while (units.size() >= 2 && units[units.size() - 1] == '\0' && units[units.size() - 2] == '\0') {
    units.resize(units.size() - 2);
  }
  return Utf16ToUtf8(units);
}

const CallParam* ObjectCall::Find(const std::string& name) const {
  for (const CallParam& p : params) {
    if (p.name == name) return &p;
  }
  return nullptr;
}

std::optional<std::string> DecodeObjectCall(const std::string& body, ObjectCall& call) {
  BodyReader in(body);
  std::string header;
  if (!in.Take(kRequestHeaderSize, &header)) return "cut header";
  const auto byte = [&](size_t i) { return static_cast<uint8_t>(header[i]); };
  if (byte(0) != kRequestMarker) return "not an object call";
  call.flags = byte(2);
  call.header_length = static_cast<uint16_t>((byte(3) << 8) | byte(4));
  call.call_type = static_cast<uint16_t>((byte(5) << 8) | byte(6));
  call.count = byte(15);
  std::string address;
  std::string method;
  if (!in.Take(size_t{2} * byte(16), &address) || !in.Take(size_t{2} * byte(17), &method))
    return "cut names";
  call.address = Utf16ToUtf8(address);
  call.method = Utf16ToUtf8(method);
  if ((call.flags & kBlockFlag) != 0 && !in.Take(kBlockSize, &call.block)) return "cut block";
  if ((call.flags & kTrailerFlag) != 0 && !in.Take(kTrailerSize, nullptr)) return "cut trailer";
  for (;;) {
    CallParam p;
    uint8_t name_length = 0;
    if (!in.Byte(&p.code)) break;  // the body ends between parameters
    std::string name;
    if (!in.Byte(&p.kind) || !in.Byte(&name_length) || !in.Take(size_t{2} * name_length, &name)) {
      return "cut parameter head";
    }
    p.name = Utf16ToUtf8(name);
    if (auto failure = ReadValue(in, p)) return failure;
    call.params.push_back(std::move(p));
  }
  return std::nullopt;
}

CallAnswerWriter& CallAnswerWriter::Raw(uint8_t code, const std::string& name,
                                        const std::string& value, uint8_t kind) {
  const std::string units = Utf8ToUtf16(name);
  params_ += static_cast<char>(code);
  params_ += static_cast<char>(kind);
  params_ += static_cast<char>(units.size() / 2);
  params_ += units;
  params_ += value;
  ++count_;
  return *this;
}

CallAnswerWriter& CallAnswerWriter::Int(const std::string& name, int32_t value, uint8_t kind) {
  return Raw(7, name, BigBytes(static_cast<uint32_t>(value), 4), kind);
}

CallAnswerWriter& CallAnswerWriter::Text(const std::string& name, const std::string& utf8,
                                         uint8_t kind) {
  const std::string units = Utf8ToUtf16(utf8) + std::string(2, '\0');
  return Raw(0, name, BigBytes(units.size(), 4) + units, kind);
}

CallAnswerWriter& CallAnswerWriter::Binary(const std::string& name, const std::string& bytes,
                                           uint8_t kind) {
  return Raw(6, name, BigBytes(bytes.size(), 4) + bytes, kind);
}

CallAnswerWriter& CallAnswerWriter::SizeOnly(const std::string& name, uint32_t size, uint8_t kind) {
  return Raw(24, name, BigBytes(size, 4), kind);
}

CallAnswerWriter& CallAnswerWriter::Cookie(const std::string& name, const std::string& cookie,
                                           uint32_t size, uint8_t kind) {
  return Raw(23, name, BigBytes(size, 4) + BigBytes(cookie.size(), 4) + cookie, kind);
}

std::string CallAnswerWriter::Finish(uint16_t response_code, const std::string& block,
                                     std::optional<uint8_t> count) const {
  std::string out;
  out += '\0';
  out += static_cast<char>(block.empty() ? 0 : kBlockFlag);
  out += std::string(2, '\0');
  out += BigBytes(response_code, 2);
  out += static_cast<char>(count.value_or(count_));
  out += block;
  out += params_;
  return out;
}

ObjectCallServer::ObjectCallServer(MessagingServer& server) {
  server.SetHandler([this](const WmRequest& request) { return Handle(request); });
}

void ObjectCallServer::SetVersionLines(std::string lines) {
  std::lock_guard guard(lock_);
  version_lines_ = std::move(lines);
}

void ObjectCallServer::SetMethodScript(const std::string& method, MethodScript script) {
  std::lock_guard guard(lock_);
  scripts_[method] = std::move(script);
}

void ObjectCallServer::PutStreamData(const std::string& cookie, std::string bytes) {
  std::lock_guard guard(lock_);
  stream_data_[cookie] = std::move(bytes);
}

bool ObjectCallServer::HasStreamData(const std::string& cookie) const {
  std::lock_guard guard(lock_);
  return stream_data_.count(cookie) != 0;
}

void ObjectCallServer::SetKeepBodies(bool keep) {
  std::lock_guard guard(lock_);
  keep_bodies_ = keep;
}

void ObjectCallServer::SetOversizeScript(std::function<std::string(uint64_t)> script) {
  std::lock_guard guard(lock_);
  oversize_script_ = std::move(script);
}

std::vector<ObjectCall> ObjectCallServer::Calls() const {
  std::lock_guard guard(lock_);
  return calls_;
}

int ObjectCallServer::VersionRequests() const {
  std::lock_guard guard(lock_);
  return version_requests_;
}

std::map<std::string, std::map<uint32_t, std::string>> ObjectCallServer::SavedFragments() const {
  std::lock_guard guard(lock_);
  return fragments_;
}

MessagingAnswer ObjectCallServer::Handle(const WmRequest& request) {
  MessagingAnswer answer;
  const std::string url_b = request.url_b.value_or("");
  if (url_b.find("getversion") != std::string::npos) {
    std::lock_guard guard(lock_);
    ++version_requests_;
    answer.body = version_lines_;
    return answer;
  }
  if (request.body_size > request.body.size()) {
    std::lock_guard guard(lock_);
    if (oversize_script_) {
      answer.body = oversize_script_(request.body_size);
      return answer;
    }
  }
  ObjectCall call;
  call.url_b = url_b;
  call.body = request.body;
  if (DecodeObjectCall(request.body, call)) {
    // Not an object call this server can read: an answer no client accepts.
    answer.body = CallAnswerWriter().Finish(0);
    std::lock_guard guard(lock_);
    calls_.push_back(std::move(call));
    return answer;
  }
  answer.body = Dispatch(call);
  std::lock_guard guard(lock_);
  if (!keep_bodies_) {
    call.body.clear();
    for (CallParam& param : call.params) param.value.clear();
  }
  calls_.push_back(std::move(call));
  return answer;
}

std::string ObjectCallServer::Dispatch(const ObjectCall& call) {
  MethodScript script;
  {
    std::lock_guard guard(lock_);
    if (auto it = scripts_.find(call.method); it != scripts_.end()) script = it->second;
  }
  if (script) return script(call);
  const bool internal = call.address == kInternalObject || call.address == kJvoInternalObject;
  if (internal && call.method == "Echo") {
    CallAnswerWriter writer;
    for (const CallParam& p : call.params) {
      std::string value = p.value;
      if (p.code == 0 || p.code == 6 || p.code == 22 || p.code == 26) {
        value = BigBytes(p.value.size(), 4) + p.value;
      }
      if (p.code != 25 && p.code != 23 && p.code != 24 && p.code != 11) {
        writer.Raw(p.code, p.name, value, p.kind);
      }
    }
    return writer.Finish(kAnswerResult);
  }
  if (internal && call.method == "GetStreamData") {
    const CallParam* cookie = call.Find("Cookie");
    const CallParam* start = call.Find("StartIdx");
    const CallParam* count = call.Find("ByteCount");
    std::string data;
    {
      std::lock_guard guard(lock_);
      if (cookie != nullptr) {
        if (auto it = stream_data_.find(cookie->Text()); it != stream_data_.end())
          data = it->second;
      }
    }
    const auto from =
        static_cast<size_t>(std::max<int64_t>(0, start ? start->Number().value_or(0) : 0));
    const auto want =
        static_cast<size_t>(std::max<int64_t>(0, count ? count->Number().value_or(0) : 0));
    const std::string piece = from < data.size() ? data.substr(from, want) : std::string();
    // "ReturnData" comes last, as a length; its bytes follow the parameters.
    return CallAnswerWriter()
               .SizeOnly("ReturnData", static_cast<uint32_t>(piece.size()))
               .Finish(kAnswerResult) +
           piece;
  }
  if (internal && call.method == "RemoveStreamData") {
    if (const CallParam* cookie = call.Find("Cookie")) {
      std::lock_guard guard(lock_);
      stream_data_.erase(cookie->Text());
    }
    return CallAnswerWriter().Finish(kAnswerResult);
  }
  if (internal && call.method == "SaveD2sData") {
    const CallParam* data = call.Find("Data");
    const CallParam* sequence = call.Find("SeqNum");
    const CallParam* guid = call.Find("GUID");
    if (data != nullptr && sequence != nullptr && guid != nullptr) {
      std::lock_guard guard(lock_);
      fragments_[guid->Text()][static_cast<uint32_t>(sequence->Number().value_or(0))] = data->value;
    }
    return CallAnswerWriter().Finish(kAnswerResult);
  }
  return CallAnswerWriter().Finish(kAnswerResult);
}

}  // namespace qv_peers
