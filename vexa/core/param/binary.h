#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "vexa/core/stream/kr_stream.h"

namespace vo {

// A source of the chunks of a chunked binary: fills up to `size` bytes and returns the count,
// 0 when exhausted; a negative count with an error in the thread's record is a failure.
class VoBinaryStreamReader {
 public:
  virtual ~VoBinaryStreamReader() = default;
  virtual int32_t Read(uint8_t* buffer, int32_t size) = 0;
};

// The local form of a binary value: bytes in memory or an attached stream (a memory stream
// whose content may sit in a file). Values held on the server are fetched into this form by
// the connection (ParamConnection). Used by one thread at a time.
class CvoBinary {
 public:
  CvoBinary() = default;
  explicit CvoBinary(std::vector<uint8_t> data) : data_(std::move(data)) {}

  void SetData(std::vector<uint8_t> data);
  const std::vector<uint8_t>& data() const { return data_; }
  std::vector<uint8_t> DetachData();
  // The stream's size when a stream is attached, else the byte count.
  int32_t GetSize() const;

  bool HasStream() const { return stream_ != nullptr; }
  KrStream* stream() const { return stream_.get(); }
  // Replaces (and destroys) the attached stream and rewinds the new one.
  void AttachStream(std::unique_ptr<KrStream> stream);
  std::unique_ptr<KrStream> DetachStream() { return std::move(stream_); }

 private:
  std::vector<uint8_t> data_;
  std::unique_ptr<KrStream> stream_;
};

// What a parameter needs of its connection: the value of a binary that the server keeps,
// fetched by its cookie and size into `target`. 0 or the error raised.
class ParamConnection {
 public:
  virtual ~ParamConnection() = default;
  virtual int32_t FetchBinary(const std::u16string& cookie, uint32_t size, CvoBinary* target) = 0;
};

}  // namespace vo
