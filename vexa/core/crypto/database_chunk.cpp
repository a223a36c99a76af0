/*
 * Writes one piece of a downloaded database to disk, in the clear or encrypted page by page.
 * HandleFileChunk checks the chunk, opens and positions the file, then hands the bytes to one of
 * two writers. The encrypting writer builds one codec and sends a copy of each page through
 * EncryptDatabasePageWith, the routine that EncryptDatabasePage also uses with a codec of its own.
 * Nothing is kept between calls: the file on disk is the only record of progress, and problems
 * surface as ChunkFailure.
 */
#include "vexa/core/crypto/database_chunk.h"

#include <cstdio>
#include <memory>
#include <vector>

#include "platform/file/private_stream.h"
#include "vexa/core/log/client_log.h"
#include "vexa/core/text/native_path.h"
#include "vexa/core/text/vo_string.h"

namespace vo {
namespace {

constexpr std::u16string_view kPrefix = u"ZarnEncrypt: HandleFileChunk";
constexpr std::u16string_view kTestType = u"test";
// The big-endian file change counter of an SQLite database header.
constexpr size_t kChangeCounterOffset = 24;
constexpr size_t kChangeCounterBytes = 4;
constexpr int kBitsPerByte = 8;

void Log(std::u16string_view text, int32_t level) {
  if (CvexaLog* log = CvexaLog::Get(); log != nullptr) log->Write(text, level);
}

// Each detail brings its own leading space or colon, giving for example "ZarnEncrypt:
// HandleFileChunk: Seek failure."
[[noreturn]] void Raise(std::u16string_view detail) {
  throw ChunkFailure(std::u16string(kPrefix) + std::u16string(detail));
}

// unique_ptr skips its deleter for a null pointer, so fclose never receives one. The result of
// fclose is dropped here, so write errors must be caught by an earlier flush.
struct FileCloser {
  void operator()(std::FILE* file) const { std::fclose(file); }
};
using FilePtr = std::unique_ptr<std::FILE, FileCloser>;

// The path goes only to the log; the exception text leaves it out.
void RaiseCouldNotOpen(const DatabaseChunk& chunk) {
  Log(std::u16string(kPrefix) + u" unable to open file: " + std::u16string(chunk.path), kLogError);
  Raise(u" unable to open file");
}

// The file opened at the chunk's offset: created afresh at offset 0, else opened for update
// and positioned, so that a chunk sent again replaces itself.
FilePtr OpenAtOffset(const DatabaseChunk& chunk) {
  const std::string path = NativePath(chunk.path);
  if (chunk.offset == 0) {
    FilePtr file(platform::OpenPrivateStream(path, platform::StreamAccess::kWriteUpdate));
    if (file == nullptr) RaiseCouldNotOpen(chunk);
    return file;
  }
  FilePtr file(platform::OpenPrivateStream(path, platform::StreamAccess::kReadUpdate));
  if (file == nullptr) RaiseCouldNotOpen(chunk);
  // Seeking past the end would succeed and leave a gap, so the length is compared first. In a file
  // of 8192 bytes, offsets 4096 and 8192 pass and 12288 is refused. A failed ftell gives -1, which
  // is below the offset and is refused too.
  if (chunk.offset < 0 || std::fseek(file.get(), 0, SEEK_END) != 0 ||
      std::ftell(file.get()) < chunk.offset ||
      std::fseek(file.get(), chunk.offset, SEEK_SET) != 0) {
    Raise(u": Seek failure.");
  }
  return file;
}

void WriteAll(std::FILE* file, std::span<const uint8_t> bytes) {
  if (std::fwrite(bytes.data(), 1, bytes.size(), file) != bytes.size()) {
    Raise(u": Failed to write all bytes.");
  }
}

void WriteEncrypted(std::FILE* file, const DatabaseChunk& chunk) {
  const size_t page_size = static_cast<size_t>(chunk.page_size);
  // SQLite numbers pages from 1: with 4096-byte pages, offset 8192 starts at page 3.
  const uint32_t first_page = static_cast<uint32_t>(chunk.offset / chunk.page_size) + 1;
  std::vector<uint8_t> page;
  std::vector<uint8_t> output;
  try {
    page.resize(page_size);
    output.resize(page_size);
  } catch (const std::bad_alloc&) {
    Raise(u": Out of memory.");
  }
  // One codec serves the whole chunk.
  std::unique_ptr<PageCodec> codec = PageCodec::Create(chunk.key);
  const size_t pages = chunk.data.size() / page_size;
  for (size_t i = 0; i < pages; ++i) {
    const uint32_t number = first_page + static_cast<uint32_t>(i);
    const std::span<const uint8_t> source = chunk.data.subspan(i * page_size, page_size);
    // The encryption step may change the page it is given, and the chunk's data is read-only, so
    // it works on a copy.
    std::copy(source.begin(), source.end(), page.begin());
    // Set again for each page because the call overwrites it.
    int32_t capacity = chunk.page_size;
    // A codec that could not be created is reported as code 7 against the first page, through the
    // same message as a failed encryption.
    const int32_t code =
        codec == nullptr ? kPageNoMemory
                         : EncryptDatabasePageWith(*codec, page, output.data(), &capacity, number);
    if (code != kPageEncrypted) {
      Raise(u" failed encryption: page:" + DecimalText(number) + u", code:" + DecimalText(code));
    }
    WriteAll(file, output);
  }
  // A trailing part-page cannot be encrypted on its own: the server sent a broken chunk.
  if (chunk.data.size() % page_size != 0) Raise(u": Failed to write all bytes.");
}

}  // namespace

// The base class is initialised before the member, so the UTF-8 text for what() is made before the
// message is moved away.
ChunkFailure::ChunkFailure(std::u16string message)
    : std::runtime_error(Utf8Text(message)), message_(std::move(message)) {}

int32_t EncryptDatabasePageWith(PageCodec& codec, std::span<uint8_t> page, uint8_t* output,
                                int32_t* capacity, uint32_t page_number) {
  // A refusal here leaves the capacity untouched; a later failure leaves it at 0.
  if (capacity == nullptr || output == nullptr || *capacity < static_cast<int64_t>(page.size())) {
    return kPageOutputTooSmall;
  }
  *capacity = 0;
  // The counter at bytes 24 to 27 lies just past the clear header and gets encrypted, so it must
  // be raised beforehand. Bytes 00 00 00 FF become 00 00 01 00, and the highest value wraps to 0.
  // The caller's page is changed as well, so passing the same buffer twice raises it twice.
  if (page_number == 1 && page.size() >= kChangeCounterOffset + kChangeCounterBytes) {
    uint32_t counter = 0;
    for (size_t i = 0; i < kChangeCounterBytes; ++i) {
      counter = (counter << kBitsPerByte) | page[kChangeCounterOffset + i];
    }
    ++counter;
    for (size_t i = 0; i < kChangeCounterBytes; ++i) {
      page[kChangeCounterOffset + kChangeCounterBytes - 1 - i] =
          static_cast<uint8_t>(counter >> (kBitsPerByte * i));
    }
  }
  // The codec works in place, so it is given the output copy and the caller's page stays readable.
  std::copy(page.begin(), page.end(), output);
  if (!codec.EncryptPage(std::span<uint8_t>(output, page.size()), page_number)) {
    return kPageNoMemory;
  }
  *capacity = static_cast<int32_t>(page.size());
  return kPageEncrypted;
}

int32_t EncryptDatabasePage(std::span<uint8_t> page, uint8_t* output, int32_t* capacity,
                            uint32_t page_number, std::span<const uint8_t> key) {
  if (capacity == nullptr || *capacity < static_cast<int64_t>(page.size())) {
    return kPageOutputTooSmall;
  }
  std::unique_ptr<PageCodec> codec = PageCodec::Create(key);
  if (codec == nullptr) {
    *capacity = 0;
    return kPageNoMemory;
  }
  return EncryptDatabasePageWith(*codec, page, output, capacity, page_number);
}

void HandleFileChunk(const DatabaseChunk& chunk) {
  Log(kPrefix, kLogError);
  bool encrypt = !chunk.key.empty();
  if (chunk.offset == 0) Log(std::u16string(kPrefix) + u" file start", kLogTrace);
  // The closing call has an offset equal to the file size and writes nothing. It is handled before
  // the data check, so it may come without data.
  if (chunk.offset == chunk.file_size) {
    Log(std::u16string(kPrefix) + u" file complete", kLogError);
    return;
  }
  if (!chunk.has_data || chunk.path.empty()) Raise(u": SInvalid data.");
  // This type overrides a key that was supplied, and the page size and alignment checks below then
  // no longer apply.
  if (chunk.db_type == kTestType) encrypt = false;
  // Pages are encrypted by number, so the chunk must start on a page of a real page size.
  if (encrypt && (!IsCodecPageSize(chunk.page_size) || chunk.offset % chunk.page_size != 0)) {
    Raise(u": SInvalid data.");
  }
  FilePtr file = OpenAtOffset(chunk);
  if (encrypt) {
    WriteEncrypted(file.get(), chunk);
  } else {
    WriteAll(file.get(), chunk.data);
  }
  // Buffered bytes may fail only when they reach the system, so the flush comes before success is
  // logged.
  if (std::fflush(file.get()) != 0) Raise(u": Failed to write all bytes.");
  Log(u"ZarnEncrypt: BulkDownloadProgress: " +
          DecimalText(static_cast<int64_t>(chunk.offset) +
                      static_cast<int64_t>(chunk.data.size())) +
          u" of " + DecimalText(chunk.file_size) + u":",
      kLogProgress);
}

}  // namespace vo
