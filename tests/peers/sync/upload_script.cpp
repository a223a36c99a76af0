#include "tests/peers/sync/upload_script.h"

#include <cstring>

#include "tests/peers/sync/digest_check.h"

namespace qv_peers {
namespace {

constexpr uint16_t kProbeHeader = 59;
constexpr uint8_t kProbeMarker = 10;
constexpr uint16_t kLogin = 34;
constexpr uint16_t kSequenceIds = 57;
constexpr uint16_t kStateQuery = 58;
constexpr uint16_t kSchema = 15;
constexpr uint16_t kSchemaDigest = 48;
constexpr uint16_t kUploadData = 19;
constexpr uint16_t kEmptyUpload = 49;
constexpr uint16_t kCommit = 20;
constexpr uint16_t kDownloadRequest = 21;
constexpr uint16_t kGroupEnd = 12;
constexpr uint16_t kClosing = 24;
constexpr uint16_t kAccepted = 2;
constexpr uint16_t kAuthResult = 5;
constexpr uint16_t kUploadAck = 9;
constexpr uint16_t kSchemaRequest = 26;
constexpr uint16_t kUploadState = 33;
constexpr uint16_t kNoDownload = 35;
constexpr uint16_t kFeatures = 36;
constexpr uint16_t kKeepPartial = 4;
constexpr uint16_t kResume = 11;
constexpr uint16_t kDownloadAck = 22;
constexpr uint16_t kDownloadNack = 23;
constexpr uint16_t kResumeKey = 3;
constexpr uint16_t kServerError = 1;
constexpr uint16_t kDownloadData = 21;
constexpr uint32_t kUnknownResumeKey = 17;
constexpr uint16_t kDownloadId = 1;
constexpr uint16_t kStateEndId = 2;
constexpr uint16_t kCommitId = 3;
constexpr uint16_t kRequestEndId = 4;

// Little-endian reads of a payload, failing softly at its end.
class Fields {
 public:
  explicit Fields(const std::string& p) : p_(p) {}
  uint32_t Uint(size_t n) {
    uint32_t v = 0;
    for (size_t i = 0; i < n && at_ < p_.size(); ++i, ++at_) {
      v |= static_cast<uint32_t>(static_cast<uint8_t>(p_[at_])) << (8 * i);
    }
    return v;
  }
  std::string Bytes(size_t n) {
    std::string s = p_.substr(std::min(at_, p_.size()), n);
    at_ += n;
    return s;
  }
  std::string Bytes16() { return Bytes(Uint(2)); }
  std::string Rest() { return Bytes(p_.size() - std::min(at_, p_.size())); }

 private:
  const std::string& p_;
  size_t at_ = 0;
};

std::string Little(uint64_t v, size_t n) {
  std::string s;
  for (size_t i = 0; i < n; ++i) s += static_cast<char>((v >> (8 * i)) & 0xFF);
  return s;
}

}  // namespace

std::vector<SyncRecord> UploadScript::operator()(const SyncRecord& record) {
  std::lock_guard<std::mutex> guard(lock_);
  std::vector<SyncRecord> answers = Answer(record);
  if (quiet_until_commit && record.type != kCommit) answers.clear();
  return answers;
}

std::vector<SyncRecord> UploadScript::Answer(const SyncRecord& record) {
  Fields f(record.payload);
  switch (record.type) {
    case kProbeHeader:
      if (!record.payload.empty() && static_cast<uint8_t>(record.payload.back()) == kProbeMarker) {
        return {{record.id, kFeatures, Little(1, 8) + Little(0, 8)}, {record.id, kAccepted, ""}};
      }
      session_ = Session{};
      return {};
    case kLogin: {
      const std::string user = f.Bytes16();
      const std::string version = f.Bytes16();
      session_.remote_id = f.Bytes16();
      const std::optional<std::string> password = UnscrambleBlock(f.Bytes16());
      login_ = {user, version, password.value_or("?")};
      return {{record.id, kAuthResult, Little(auth_status, 2) + Little(auth_value, 2)}};
    }
    case kSequenceIds:
      f.Uint(1);
      session_.prev = f.Bytes16();
      session_.curr = f.Bytes16();
      return {};
    case kStateQuery: {
      const auto it = committed_.find(session_.remote_id);
      const bool done = it != committed_.end() && it->second == session_.curr;
      return {{record.id, kUploadState, std::string(1, done ? '\x01' : '\x00')},
              {kStateEndId, kAccepted, ""}};
    }
    case kSchema:
      schemas_.insert(Md5Hex(record.payload));
      schema_ = record.payload;
      session_.schema_missing = false;
      return {};
    case kSchemaDigest: {
      std::string hex;
      static constexpr char kHex[] = "0123456789abcdef";
      for (unsigned char c : record.payload) {
        hex += kHex[c >> 4];
        hex += kHex[c & 15];
      }
      session_.schema_missing = !knows_every_schema && schemas_.count(hex) == 0;
      if (session_.schema_missing) return {{record.id, kSchemaRequest, ""}};
      return {};
    }
    case kUploadData:
      session_.upload = record.payload;
      return {};
    case kEmptyUpload:
      // The upload already received stands; the resend after a schema request is empty.
      return {};
    case kCommit:
      if (session_.schema_missing) return {{kCommitId, kAccepted, ""}};
      committed_[session_.remote_id] = session_.curr;
      uploads_.push_back(session_.upload);
      return {{kCommitId, kUploadAck, std::string(1, '\0')}};
    case kKeepPartial: {
      // The key names this download when the client asks to resume it.
      session_.resume_key = "key" + std::to_string(++resume_keys_);
      return {{record.id, kResumeKey, Little(session_.resume_key.size(), 2) + session_.resume_key}};
    }
    case kDownloadRequest:
      if (session_.schema_missing) return {};
      return Download();
    case kResume:
      return Resume(record);
    case kDownloadAck:
    case kDownloadNack:
      acks_.push_back(record);
      return {};
    case kGroupEnd:
      if (record.id == kRequestEndId) return {{kRequestEndId, kAccepted, ""}};
      return {};
    case kClosing:
      return {{record.id, kAccepted, ""}};
    default:
      return {};
  }
}

std::vector<SyncRecord> UploadScript::Download() {
  if (downloads_.empty() && download_source) {
    downloads_.push_back(
        download_source(DecodeSchema(schema_).value_or(std::vector<SchemaTable>())));
  }
  if (downloads_.empty()) return {{kDownloadId, kNoDownload, ""}};
  SyncRecord data{kDownloadId, kDownloadData, std::move(downloads_.front())};
  downloads_.pop_front();
  const std::string framed = EncodeSyncRecord(data);
  if (!session_.resume_key.empty()) kept_[session_.resume_key] = framed;
  SyncRecord answer;
  answer.payload = framed;
  answer.framed = true;
  return {answer};
}

std::vector<SyncRecord> UploadScript::Resume(const SyncRecord& record) {
  Fields f(record.payload);
  const std::string key = f.Bytes16();
  f.Uint(2);
  const uint32_t segment = f.Uint(4);
  const uint32_t offset = f.Uint(2);
  const auto kept = kept_.find(key);
  const std::string from =
      kept == kept_.end() ? std::string() : ResumeEncodedRecord(kept->second, segment, offset);
  if (from.empty()) {
    const std::string text = "no such download";
    return {
        {kDownloadId, kServerError, Little(kUnknownResumeKey, 4) + Little(text.size(), 2) + text},
        {kRequestEndId, kAccepted, ""}};
  }
  ++resumes_;
  SyncRecord answer;
  answer.payload = from;
  answer.framed = true;
  return {answer, {kRequestEndId, kAccepted, ""}};
}

void UploadScript::QueueDownload(std::string data) {
  std::lock_guard<std::mutex> guard(lock_);
  downloads_.push_back(std::move(data));
}

std::vector<SyncRecord> UploadScript::Acks() {
  std::lock_guard<std::mutex> guard(lock_);
  return acks_;
}

int UploadScript::Resumes() {
  std::lock_guard<std::mutex> guard(lock_);
  return resumes_;
}

std::vector<std::string> UploadScript::CommittedUploads() {
  std::lock_guard<std::mutex> guard(lock_);
  return uploads_;
}

std::vector<std::optional<std::vector<UploadedRow>>> UploadScript::DecodedUploads() {
  std::lock_guard<std::mutex> guard(lock_);
  std::vector<std::optional<std::vector<UploadedRow>>> decoded;
  const std::optional<std::vector<SchemaTable>> schema = DecodeSchema(schema_);
  for (const std::string& upload : uploads_) {
    decoded.push_back(schema ? DecodeUpload(*schema, upload) : std::nullopt);
  }
  return decoded;
}

std::optional<std::vector<SchemaTable>> UploadScript::Schema() {
  std::lock_guard<std::mutex> guard(lock_);
  return DecodeSchema(schema_);
}

std::vector<std::string> UploadScript::LastLogin() {
  std::lock_guard<std::mutex> guard(lock_);
  return login_;
}

}  // namespace qv_peers
