#include "tests/peers/sync/sync_file_service.h"

#include <openssl/evp.h>

#include <optional>
#include <string_view>

namespace qv_peers {
namespace {

constexpr uint8_t kProbeTail = 10;
constexpr size_t kDigestSize = 16;

// Reads the little-endian fields of one payload; every read is checked.
class Fields {
 public:
  explicit Fields(std::string_view payload) : payload_(payload) {}
  std::optional<uint64_t> Number(size_t width) {
    if (payload_.size() - at_ < width) return std::nullopt;
    uint64_t value = 0;
    for (size_t i = 0; i < width; ++i) {
      value |= uint64_t{static_cast<uint8_t>(payload_[at_ + i])} << (8 * i);
    }
    at_ += width;
    return value;
  }
  std::optional<std::string> Bytes(size_t n) {
    if (payload_.size() - at_ < n) return std::nullopt;
    std::string out(payload_.substr(at_, n));
    at_ += n;
    return out;
  }
  std::optional<std::string> String16() {
    const std::optional<uint64_t> n = Number(2);
    return n ? Bytes(static_cast<size_t>(*n)) : std::nullopt;
  }

 private:
  std::string_view payload_;
  size_t at_ = 0;
};

void Put(std::string& out, uint64_t value, size_t width) {
  for (size_t i = 0; i < width; ++i) out.push_back(static_cast<char>((value >> (8 * i)) & 0xff));
}

std::string Md5(std::string_view bytes) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int size = 0;
  EVP_Digest(bytes.data(), bytes.size(), digest, &size, EVP_md5(), nullptr);
  return std::string(reinterpret_cast<char*>(digest), size);
}

SyncRecord FileData(uint16_t id, uint16_t status, uint8_t append, std::string_view data) {
  std::string payload;
  Put(payload, status, 2);
  Put(payload, append, 1);
  Put(payload, data.size(), 8);
  payload += data;
  return {id, 15, std::move(payload)};
}

}  // namespace

std::vector<SyncRecord> SyncFileService::operator()(const SyncRecord& record) {
  const std::lock_guard<std::mutex> guard(lock_);
  return Answer(record);
}

std::vector<SyncRecord> SyncFileService::Answer(const SyncRecord& record) {
  Fields fields(record.payload);
  switch (record.type) {
    case 59: {
      if (record.payload.empty() || static_cast<uint8_t>(record.payload.back()) != kProbeTail) {
        return {};
      }
      std::string hello;
      Put(hello, 1, 8);
      Put(hello, 0, 8);
      return {{record.id, 36, hello}};
    }
    case 12:
    case 24:
      return {{record.id, 2, ""}};
    case 34: {
      login_.clear();
      for (int i = 0; i < 3; ++i) login_.push_back(fields.String16().value_or("?"));
      login_.push_back(UnscrambleBlock(fields.String16().value_or("")).value_or("?"));
      std::vector<SyncRecord> answers;
      if (options_.error_code != 0) {
        std::string code;
        Put(code, options_.error_code, 4);
        return {{record.id, 1, code}};
      }
      std::string result;
      Put(result, options_.login_status, 2);
      Put(result, options_.login_value, options_.long_login ? 4 : 2);
      answers.push_back({record.id, static_cast<uint16_t>(options_.long_login ? 32 : 5), result});
      if (options_.keep_alive_seconds != 0) {
        std::string seconds;
        Put(seconds, options_.keep_alive_seconds, 2);
        answers.push_back({record.id, 11, seconds});
      }
      return answers;
    }
    case 38:
      while (std::optional<std::string> block = fields.String16()) {
        login_.push_back(UnscrambleBlock(*block).value_or("?"));
      }
      return {};
    case 27: {
      std::string value;
      Put(value, options_.server_value, 2);
      std::vector<SyncRecord> answers{{record.id, 27, value}};
      if (options_.server_value_17) answers.push_back({record.id, 17, value});
      return answers;
    }
    case 50: {
      upload_ = {fields.String16().value_or(""), fields.String16().value_or("")};
      return {};
    }
    case 51: {
      const std::optional<uint64_t> position = fields.Number(8);
      const std::optional<uint64_t> n = fields.Number(8);
      const std::optional<std::string> data =
          n ? fields.Bytes(static_cast<size_t>(*n)) : std::nullopt;
      std::string& held = held_[upload_];
      if (!position || !data || *position > held.size()) {
        bad_upload_ = true;
        return {};
      }
      positions_.push_back(*position);
      held.resize(static_cast<size_t>(*position));
      held += *data;
      return {};
    }
    case 52: {
      const std::string& held = held_[upload_];
      std::string answer;
      Put(answer, held.size(), 8);
      if (!held.empty()) {
        Put(answer, 0, 2);
        answer += Md5(held);
      }
      return {{record.id, 29, answer}, {record.id, 2, ""}};
    }
    case 53: {
      const std::optional<uint64_t> size = fields.Number(8);
      const std::optional<std::string> digest = fields.String16();
      std::string& held = held_[upload_];
      if (!size || !digest || *size != held.size() || *digest != Md5(held)) {
        bad_upload_ = true;
        std::string code;
        Put(code, 9, 4);
        return {{record.id, 1, code}};
      }
      files_[upload_] = std::move(held);
      held_.erase(upload_);
      return {{record.id, 28, ""}};
    }
    case 55:
      download_ = {fields.String16().value_or(""), fields.String16().value_or("")};
      return {};
    case 35:
      return DownloadAnswer(record, record.payload);
    default:
      return {};
  }
}

// A partial file that matches the start of the server's gets only the rest; a current one gets
// nothing; anything else gets the whole file.
std::vector<SyncRecord> SyncFileService::DownloadAnswer(const SyncRecord& record,
                                                        std::string_view payload) {
  Fields fields(payload);
  fields.String16();
  const uint64_t size = fields.Number(8).value_or(0);
  const std::string digest = fields.String16().value_or("");
  const auto file = files_.find(download_);
  if (options_.refuse_downloads || file == files_.end()) {
    return {FileData(record.id, 1, 0, "")};
  }
  const std::string& content = file->second;
  if (size > 0 && size <= content.size() && digest.size() == kDigestSize &&
      Md5(std::string_view(content).substr(0, static_cast<size_t>(size))) == digest) {
    const std::string_view rest = std::string_view(content).substr(static_cast<size_t>(size));
    sent_.push_back(rest.size());
    return {FileData(record.id, 0, rest.empty() ? 0 : 1, rest)};
  }
  sent_.push_back(content.size());
  return {FileData(record.id, 0, 0, content)};
}

void SyncFileService::PutFile(const std::string& remote_key, const std::string& name,
                              std::string content) {
  const std::lock_guard<std::mutex> guard(lock_);
  files_[{remote_key, name}] = std::move(content);
}

std::string SyncFileService::File(const std::string& remote_key, const std::string& name) {
  const std::lock_guard<std::mutex> guard(lock_);
  const auto it = files_.find({remote_key, name});
  return it == files_.end() ? std::string() : it->second;
}

bool SyncFileService::HasFile(const std::string& remote_key, const std::string& name) {
  const std::lock_guard<std::mutex> guard(lock_);
  return files_.count({remote_key, name}) != 0;
}

std::string SyncFileService::Held(const std::string& remote_key, const std::string& name) {
  const std::lock_guard<std::mutex> guard(lock_);
  const auto it = held_.find({remote_key, name});
  return it == held_.end() ? std::string() : it->second;
}

void SyncFileService::Hold(const std::string& remote_key, const std::string& name,
                           std::string content) {
  const std::lock_guard<std::mutex> guard(lock_);
  held_[{remote_key, name}] = std::move(content);
}

std::vector<std::string> SyncFileService::Login() {
  const std::lock_guard<std::mutex> guard(lock_);
  return login_;
}

std::vector<uint64_t> SyncFileService::PiecePositions() {
  const std::lock_guard<std::mutex> guard(lock_);
  return positions_;
}

std::vector<uint64_t> SyncFileService::SentSizes() {
  const std::lock_guard<std::mutex> guard(lock_);
  return sent_;
}

bool SyncFileService::SawBadUpload() {
  const std::lock_guard<std::mutex> guard(lock_);
  return bad_upload_;
}

}  // namespace qv_peers
