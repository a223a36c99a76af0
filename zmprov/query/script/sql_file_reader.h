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
  size_t Read(std::span<char> buffer, bool* more) override;
  void Close();

 private:
  std::unique_ptr<PlainFile> file_;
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
