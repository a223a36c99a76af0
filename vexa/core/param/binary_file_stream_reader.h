#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "vexa/core/param/binary.h"
#include "vexa/core/stream/kr_stream.h"
#include "vexa/core/stream/stream_wrapper.h"

namespace vo {

// The chunk source of a chunked binary that lies in a file: the stored chunks (each a 32-bit
// big-endian length and its bytes, ended by a zero length) are read back and their bytes
// delivered again without the lengths, so that the value can be sent once more. The file is
// opened at the first read.
class CVoBinaryFileStreamReader : public VoBinaryStreamReader {
 public:
  CVoBinaryFileStreamReader(std::u16string path, uint32_t value_offset, uint32_t value_length)
      : path_(std::move(path)), value_offset_(value_offset), value_length_(value_length) {}
  ~CVoBinaryFileStreamReader() override;

  // The bytes placed in the buffer: 0 when the value is exhausted or size < 1; -1 when the file
  // cannot be opened (1309 with the path) or a chunk length cannot be read.
  int32_t Read(uint8_t* buffer, int32_t size) override;

 private:
  bool EnsureOpen();

  std::u16string path_;
  uint32_t value_offset_;
  uint32_t value_length_;
  std::unique_ptr<CvoStreamWrapper> wrapper_;
  KrFile file_;
  uint32_t chunk_remainder_ = 0;
  int64_t value_remainder_ = 0;
};

}  // namespace vo
