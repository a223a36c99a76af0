#include "vexa/core/param/binary.h"

namespace vo {

void CvoBinary::SetData(std::vector<uint8_t> data) {
  stream_.reset();
  data_ = std::move(data);
}

std::vector<uint8_t> CvoBinary::DetachData() {
  std::vector<uint8_t> out = std::move(data_);
  data_.clear();
  return out;
}

int32_t CvoBinary::GetSize() const {
  if (stream_ != nullptr) return stream_->GetSize();
  return static_cast<int32_t>(data_.size());
}

void CvoBinary::AttachStream(std::unique_ptr<KrStream> stream) {
  stream_ = std::move(stream);
  if (stream_ != nullptr) stream_->Seek(0);
}

}  // namespace vo
