#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

// A small file over the C run-time's streams, for the trace and log writers. Paths come in
// the Windows form ("\" becomes "/"); modes are the run-time's, as platform::ParseStreamMode
// reads them. A file it creates gets mode 0600. One thread at a time.
class CStdFile {
 public:
  enum Result : int { kOk = 0, kFailed = -4 };
  static constexpr int64_t kSeekToEnd = -1;

  CStdFile() = default;
  CStdFile(const CStdFile&) = delete;
  CStdFile& operator=(const CStdFile&) = delete;
  virtual ~CStdFile();

  // Closes an open file first (through Close), then opens. kFailed when the file does not open
  // or the mode is not one of the above; the path is kept only on success.
  int Open(const char16_t* path, const char16_t* mode);
  // kFailed when closing reports an error (the file is closed all the same); kOk otherwise,
  // also when nothing was open.
  virtual int Close();

  bool IsOpen() const { return stream_ != nullptr; }
  const std::u16string& Path() const { return path_; }

  // The bytes read or written; 0 when the file is not open.
  size_t Read(void* buffer, size_t count);
  // Flushes afterwards when auto-flush is set.
  size_t Write(const void* data, size_t count);
  void SetAutoFlush(bool flag) { auto_flush_ = flag; }

  // The end offset (the position is kept), or -1 when the file is not open or cannot seek.
  int64_t GetLength();
  // To `offset` from the start, or to the end for kSeekToEnd. kOk or kFailed.
  int Seek(int64_t offset);

 private:
  bool auto_flush_ = false;
  std::u16string path_;
  std::FILE* stream_ = nullptr;
};
