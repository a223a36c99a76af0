/*
 * Feeds script bytes to a caller in chunks, from a file or from memory. Opening a file takes its
 * size once, and reads then move a position toward that size. A failed read drops the file handle,
 * so later reads answer 0 with nothing more to come.
 */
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
  path_ = path;
  platform::SystemError error = platform::SystemError::kSuccess;
  file_ = PlainFile::Open(path, false, false, &error);
  if (!file_) {
    RecordFailure(static_cast<uint32_t>(error));
    return false;
  }
  if (!file_->Size(size_)) {
    // Recorded before Close, which clears the path that the error carries.
    RecordFailure(static_cast<uint32_t>(platform::SystemError::kReadFault));
    Close();
    return false;
  }
  position_ = 0;
  return true;
}

void ZMFileReader::RecordFailure(uint32_t system_error) {
  const std::string number = std::to_string(system_error);
  SetErrorStr2(SqlCode::kFileCannotOpen, path_.c_str(), number.c_str());
}

size_t ZMFileReader::Read(std::span<char> buffer, bool* more) {
  size_t count = 0;
  if (file_ && position_ < size_ && !buffer.empty()) {
    file_->Seek(position_);
    const int64_t n = file_->Read(std::as_writable_bytes(buffer));
    // The position is still below the size taken at open, so 0 bytes here means the file ended
    // early; that is recorded with the end-of-file code, a failed read with the read-fault code.
    if (n > 0 && static_cast<uint64_t>(n) <= buffer.size()) {
      count = static_cast<size_t>(n);
    } else {
      RecordFailure(static_cast<uint32_t>(n == PlainFile::kFailed
                                              ? platform::SystemError::kReadFault
                                              : platform::SystemError::kHandleEof));
      file_.reset();
    }
  }
  position_ += count;
  *more = file_ != nullptr && position_ < size_;
  return count;
}

void ZMFileReader::Close() {
  file_.reset();
  path_.clear();
  size_ = 0;
  position_ = 0;
}

size_t ZMMemoryReader::Read(std::span<char> buffer, bool* more) {
  // The position never passes the size, so the subtraction cannot wrap. With 10 bytes, position 8
  // and room for 4, count is 2.
  const size_t count = std::min(buffer.size(), bytes_.size() - position_);
  std::memcpy(buffer.data(), bytes_.data() + position_, count);
  position_ += count;
  *more = position_ < bytes_.size();
  return count;
}

}  // namespace zm
