#include "vexa/core/param/binary_file_stream_reader.h"

#include <algorithm>

#include "vexa/core/error/error_codes.h"
#include "vexa/core/error/thread_error.h"

namespace vo {
namespace {

constexpr std::u16string_view kSource = u"voBinaryFileStreamReader";
constexpr int32_t kOpenReportLine = 87;
constexpr uint32_t kLengthWord = 4;

}  // namespace

CVoBinaryFileStreamReader::~CVoBinaryFileStreamReader() {
  if (wrapper_ != nullptr) file_.Close();
}

bool CVoBinaryFileStreamReader::EnsureOpen() {
  if (wrapper_ != nullptr) return true;
  ClearLastError();
  if (const int32_t r = file_.Open(path_, "rb"); r != 0) {
    ReportError(kErrQueuedItemOpen, kSource, kOpenReportLine, nullptr, r, path_.c_str());
    return false;
  }
  file_.Seek(value_offset_);
  value_remainder_ = value_length_;
  wrapper_ = std::make_unique<CvoStreamWrapper>(&file_);
  chunk_remainder_ = 0;
  return true;
}

int32_t CVoBinaryFileStreamReader::Read(uint8_t* buffer, int32_t size) {
  if (!EnsureOpen()) return -1;
  if (size < 1) return 0;
  int32_t wanted = size;
  while (wanted > 0) {
    if (chunk_remainder_ == 0) {
      if (value_remainder_ > 0) {
        if (wrapper_->ReadBig(chunk_remainder_) != 0) return -1;
        value_remainder_ -= kLengthWord;
      }
      if (chunk_remainder_ == 0) break;
    }
    const uint32_t n = std::min(static_cast<uint32_t>(wanted), chunk_remainder_);
    if (wrapper_->ReadBytes(buffer + (size - wanted), n) != 0) break;
    chunk_remainder_ -= n;
    value_remainder_ -= n;
    wanted -= static_cast<int32_t>(n);
  }
  return size - wanted;
}

}  // namespace vo
