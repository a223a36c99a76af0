#include "zmprov/query/script/sql_file_reader.h"

#include <algorithm>
#include <cstring>
#include <string_view>

#include "platform/system_error.h"
#include "zmprov/engine/error/error_state.h"
#include "zmprov/engine/error/sql_code.h"
#include "zmprov/engine/os/plain_file.h"

namespace zm {

ZMFileReader::ZMFileReader() = default;
ZMFileReader::~ZMFileReader() = default;

bool ZMFileReader::Open(const std::string& path) {
  Close();
  platform::SystemError error = platform::SystemError::kSuccess;
  file_ = PlainFile::Open(path, false, false, &error);
  if (!file_) {
    const std::string number = std::to_string(static_cast<uint32_t>(error));
    SetErrorStr2(SqlCode::kFileCannotOpen, path.c_str(), number.c_str());
    return false;
  }
  if (!file_->Size(size_)) {
    Close();
    return false;
  }
  position_ = 0;
  return true;
}

size_t ZMFileReader::Read(std::span<char> buffer, bool* more) {
  size_t count = 0;
  if (file_) {
    file_->Seek(position_);
    const int64_t n = file_->Read(std::as_writable_bytes(buffer));
    if (n > 0 && static_cast<uint64_t>(n) <= buffer.size()) count = static_cast<size_t>(n);
  }
  position_ += count;
  *more = position_ < size_;
  return count;
}

void ZMFileReader::Close() {
  file_.reset();
  size_ = 0;
  position_ = 0;
}

size_t ZMMemoryReader::Read(std::span<char> buffer, bool* more) {
  const size_t count = std::min(buffer.size(), bytes_.size() - position_);
  std::memcpy(buffer.data(), bytes_.data() + position_, count);
  position_ += count;
  *more = position_ < bytes_.size();
  return count;
}

}  // namespace zm
