#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>

namespace zm {

class PlainFile;

// A forward-only source of bytes: LOAD TABLE files and schema scripts.
class ZMBinaryReader {
 public:
  virtual ~ZMBinaryReader() = default;
  // Up to buffer.size() bytes; `more` tells whether bytes remain. 0 at the end.
  virtual size_t Read(std::span<char> buffer, bool* more) = 0;
};

// Reads a file named in SQL through the engine's file layer.
class ZMFileReader : public ZMBinaryReader {
 public:
  ZMFileReader();
  ~ZMFileReader() override;
  // False with -602 (the path and the system error number) recorded when it cannot be opened.
  bool Open(const std::string& path);
  // A read that fails, or finds the file shorter than it was at open, records -602 as well and
  // answers 0: the caller sees the end of input with an error pending, never a shorter file.
  size_t Read(std::span<char> buffer, bool* more) override;
  void Close();

 private:
  void RecordFailure(uint32_t system_error);

  std::unique_ptr<PlainFile> file_;
  std::string path_;
  uint64_t size_ = 0;
  uint64_t position_ = 0;
};

// A reader over bytes in memory (scripts built by callers, tests).
class ZMMemoryReader : public ZMBinaryReader {
 public:
  explicit ZMMemoryReader(std::string_view bytes) : bytes_(bytes) {}
  size_t Read(std::span<char> buffer, bool* more) override;

 private:
  std::string_view bytes_;
  size_t position_ = 0;
};

}  // namespace zm
