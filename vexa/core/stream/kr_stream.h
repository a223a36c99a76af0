#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace vo {

// A byte stream that every encoding of the client core goes through. Counts are 32-bit as on
// the wire; a negative count is a failure. Streams are used by one thread at a time.
class KrStream {
 public:
  virtual ~KrStream() = default;

  virtual int32_t Open(std::u16string_view /*path*/, const char* /*mode*/) { return 0; }
  virtual int32_t Close() { return 0; }
  virtual int32_t Read(void* buffer, int32_t n) = 0;
  virtual int32_t Write(const void* buffer, int32_t n) = 0;
  // The path of a stream that lives in a file; none for the others.
  virtual const std::u16string* GetName() const { return nullptr; }
  virtual int32_t ReleaseBackingStore() { return kNotSupported; }
  virtual int32_t GetSize() { return -1; }
  int32_t GetLength() { return GetSize(); }
  // The read or write position, -1 when the stream has none.
  virtual int64_t GetPosition() { return -1; }
  // An offset from the start; kSeekEnd seeks to the end. 0 on success.
  virtual int32_t Seek(int64_t /*offset*/) { return -1; }

  // Reads up to n bytes into `bytes`, which then holds what was read (nothing after a failure).
  // Returns the count read, or the read's failure.
  int32_t ReadByteArray(int32_t n, std::vector<uint8_t>& bytes);
  // Reads up to n UTF-16LE characters into `text`: every whole character read, and a last odd
  // byte as a character of its own. Returns the bytes read; a negative n or failure as it is.
  int32_t ReadWideString(int32_t n, std::u16string& text);
  // Writes the characters, UTF-16LE and without a terminator; the count written.
  int32_t WriteWideString(std::u16string_view text);

  static constexpr int64_t kSeekEnd = -1;
  static constexpr int32_t kNotSupported = -2;
};

// A stream over a file of the run-time library's buffered files.
class KrFile : public KrStream {
 public:
  KrFile() = default;
  ~KrFile() override;
  KrFile(const KrFile&) = delete;
  KrFile& operator=(const KrFile&) = delete;

  // Closes an open file first; kOpenFailed when the file cannot be opened.
  int32_t Open(std::u16string_view path, const char* mode) override;
  int32_t Close() override;
  int32_t Read(void* buffer, int32_t n) override;
  int32_t Write(const void* buffer, int32_t n) override;
  const std::u16string* GetName() const override { return is_open() ? &path_ : nullptr; }
  int32_t GetSize() override;
  int64_t GetPosition() override;
  int32_t Seek(int64_t offset) override;

  bool is_open() const { return file_ != nullptr; }
  void set_flush_after_write(bool flush) { flush_after_write_ = flush; }
  // The errno of the last failed open.
  int last_open_errno() const { return last_open_errno_; }

  static constexpr int32_t kOpenFailed = -4;

 private:
  std::u16string path_;
  std::FILE* file_ = nullptr;
  bool flush_after_write_ = false;
  int last_open_errno_ = 0;
};

// A stream held in memory that can hand its content over as a file. Writes append; reads
// start at the read position. With a backing file every read and write goes to that file.
class KrMemoryFile : public KrStream {
 public:
  KrMemoryFile();
  // The bytes become the content (the access-buffer form: the stream owns them).
  explicit KrMemoryFile(std::vector<uint8_t> content);
  ~KrMemoryFile() override;
  KrMemoryFile(const KrMemoryFile&) = delete;
  KrMemoryFile& operator=(const KrMemoryFile&) = delete;

  // The path is ignored; a mode with "w" and no "+" empties the content.
  int32_t Open(std::u16string_view path, const char* mode) override;
  int32_t Close() override;
  // A null buffer returns the size and reads nothing.
  int32_t Read(void* buffer, int32_t n) override;
  int32_t Write(const void* buffer, int32_t n) override;
  const std::u16string* GetName() const override;
  int32_t ReleaseBackingStore() override;
  int32_t GetSize() override;
  int64_t GetPosition() override;
  int32_t Seek(int64_t offset) override;

  // Writes the content to a new file "<folder>\memfile<n>" and gives that file to the caller.
  // The empty name when the file cannot be made or written; the content is then kept.
  std::u16string SaveToFile(std::u16string_view folder);

  // Hands the content over and leaves the stream empty.
  std::vector<uint8_t> TakeContent();
  const std::vector<uint8_t>& content() const { return content_; }

 private:
  void DropBackingFile(bool delete_on_disk);

  std::vector<uint8_t> content_;
  size_t position_ = 0;
  std::unique_ptr<KrFile> backing_;
  std::u16string backing_name_;
  bool backing_reopened_ = false;
  uint64_t identity_;
};

}  // namespace vo
