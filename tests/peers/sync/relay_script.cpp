#include "tests/peers/sync/relay_script.h"

#include <algorithm>

namespace qv_peers {
namespace {

constexpr uint16_t kProbeHeader = 59;
constexpr uint16_t kKeepPartial = 4;
constexpr uint16_t kDownloadRequest = 21;
constexpr uint16_t kCommit = 20;
constexpr uint8_t kInsertOrUpdate = 1;
constexpr uint8_t kDelete = 2;
constexpr uint8_t kDeleteNeverSent = 6;
constexpr uint8_t kEndOfTable = 0;

void PutLittle(std::string& out, uint64_t value, size_t n) {
  for (size_t i = 0; i < n; ++i) out += static_cast<char>((value >> (8 * i)) & 0xFF);
}

bool IsInteger(const std::string& text) {
  const size_t first = !text.empty() && text[0] == '-' ? 1 : 0;
  if (text.size() == first) return false;
  for (size_t i = first; i < text.size(); ++i) {
    if (text[i] < '0' || text[i] > '9') return false;
  }
  return true;
}

}  // namespace

bool RelayScript::KeyOrder::operator()(const std::string& x, const std::string& y) const {
  if (!IsInteger(x) || !IsInteger(y)) return x < y;
  const bool x_negative = x[0] == '-';
  const bool y_negative = y[0] == '-';
  if (x_negative != y_negative) return x_negative;
  // Of two integers of one sign the longer text is the larger magnitude.
  const bool less_magnitude = x.size() != y.size() ? x.size() < y.size() : x < y;
  const bool greater_magnitude = x.size() != y.size() ? x.size() > y.size() : x > y;
  return x_negative ? greater_magnitude : less_magnitude;
}

RelayScript::RelayScript() {
  upload_.download_source = [this](const std::vector<SchemaTable>& schema) {
    return DownloadData(schema);
  };
}

std::vector<SyncRecord> RelayScript::operator()(const SyncRecord& record) {
  if (record.type == kProbeHeader) {
    const std::lock_guard<std::mutex> guard(lock_);
    keeps_partial_ = false;
  } else if (record.type == kKeepPartial) {
    const std::lock_guard<std::mutex> guard(lock_);
    keeps_partial_ = true;
  }
  std::vector<SyncRecord> answers = upload_(record);
  if (record.type == kCommit) Keep();
  const std::lock_guard<std::mutex> guard(lock_);
  if (record.type == kDownloadRequest && keeps_partial_ && cut_at_ != 0) {
    for (SyncRecord& answer : answers) {
      if (!answer.framed || answer.payload.size() <= cut_at_) continue;
      answer.payload.resize(cut_at_);
      answer.close_after = true;
      cut_at_ = 0;
    }
  }
  return answers;
}

void RelayScript::CutNextKeptDownload(size_t bytes) {
  const std::lock_guard<std::mutex> guard(lock_);
  cut_at_ = bytes;
}

std::string RelayScript::DownloadSnapshot() {
  return DownloadData(upload_.Schema().value_or(std::vector<SchemaTable>()));
}

size_t RelayScript::RowCount() {
  const std::lock_guard<std::mutex> guard(lock_);
  size_t n = 0;
  for (const auto& [name, rows] : rows_) n += rows.size();
  return n;
}

// Takes in the uploads committed since the last call.
void RelayScript::Keep() {
  const std::vector<std::optional<std::vector<UploadedRow>>> uploads = upload_.DecodedUploads();
  const std::lock_guard<std::mutex> guard(lock_);
  for (; kept_uploads_ < uploads.size(); ++kept_uploads_) {
    if (!uploads[kept_uploads_]) continue;
    for (const UploadedRow& row : *uploads[kept_uploads_]) {
      if (row.values.empty() || !row.values[0]) continue;
      auto& table = rows_[row.table];
      if (row.operation == kInsertOrUpdate) {
        table[*row.values[0]] = row.packed;
      } else if (row.operation == kDelete || row.operation == kDeleteNeverSent) {
        table.erase(*row.values[0]);
      }
    }
  }
}

// The header, then for each table of the schema its kept rows and the end of the table.
std::string RelayScript::DownloadData(const std::vector<SchemaTable>& schema) {
  const std::lock_guard<std::mutex> guard(lock_);
  std::string body;
  size_t count = 0;
  size_t largest = 0;
  for (const SchemaTable& table : schema) {
    const auto kept = rows_.find(table.name);
    if (kept != rows_.end()) {
      for (const auto& [key, packed] : kept->second) {
        body += static_cast<char>(kInsertOrUpdate);
        body += packed;
        largest = std::max(largest, packed.size());
        ++count;
      }
    }
    body += static_cast<char>(kEndOfTable);
  }
  std::string data;
  PutLittle(data, 0, 4);
  PutLittle(data, 0, 4);
  PutLittle(data, largest, 4);
  PutLittle(data, count, 8);
  return data + body;
}

}  // namespace qv_peers
