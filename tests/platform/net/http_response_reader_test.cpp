#include "platform/net/http_response_reader.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <span>
#include <string>
#include <string_view>

namespace platform {
namespace {

// Hands out a fixed answer a piece at a time, then reports the end of the stream.
class CannedStream final : public ByteStream {
 public:
  CannedStream(std::string_view data, size_t piece) : data_(data), piece_(piece) {}

  NetStatus SendAll(std::span<const std::byte>, std::chrono::milliseconds) override {
    return NetStatus::kOk;
  }
  NetStatus ReceiveSome(std::span<std::byte> buffer, size_t& received,
                        std::chrono::milliseconds) override {
    received = 0;
    if (offset_ >= data_.size()) return NetStatus::kClosed;
    received = std::min({piece_, buffer.size(), data_.size() - offset_});
    for (size_t i = 0; i < received; ++i) buffer[i] = static_cast<std::byte>(data_[offset_ + i]);
    offset_ += received;
    return NetStatus::kOk;
  }
  bool LooksReusable() override { return false; }
  void Close() override {}

 private:
  std::string_view data_;
  size_t piece_;
  size_t offset_ = 0;
};

constexpr size_t kHeaderLimit = 4096;
constexpr std::chrono::milliseconds kNoWait{0};

// Reads the whole body; the error that ended it, if any.
HttpError ReadAll(std::string_view answer, size_t piece, std::string& body) {
  CannedStream stream(answer, piece);
  HttpResponseReader reader(kHeaderLimit);
  if (const HttpError failed = reader.ReadHeader(stream, kNoWait); failed != HttpError::kNone) {
    return failed;
  }
  std::byte buffer[7];
  for (;;) {
    size_t count = 0;
    if (const HttpError failed = reader.ReadBody(stream, buffer, count, kNoWait);
        failed != HttpError::kNone) {
      return failed;
    }
    if (count == 0) return HttpError::kNone;
    for (size_t i = 0; i < count; ++i) body.push_back(static_cast<char>(buffer[i]));
  }
}

TEST(HttpResponseReaderTest, ChunkedBodiesEndWhereTheStreamEnds) {
  constexpr std::string_view kHead = "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n";
  struct Case {
    std::string_view chunks;
    HttpError error;
    std::string_view body;
  } const cases[] = {
      {"5\r\nhello\r\n0\r\n\r\n", HttpError::kNone, "hello"},
      // A last chunk cut off before its closing line: the connection ended too early. The
      // parser once was handed the same bytes again after the end and failed an assertion.
      {"0\x0c\r\n", HttpError::kConnectionAborted, ""},
      {"0\r\n", HttpError::kConnectionAborted, ""},
      {"3\r\nabc", HttpError::kConnectionAborted, "abc"},
  };
  for (const Case& c : cases) {
    for (size_t piece : {1, 3, 64}) {
      std::string body;
      EXPECT_EQ(ReadAll(std::string(kHead) + std::string(c.chunks), piece, body), c.error)
          << c.chunks << " in pieces of " << piece;
      EXPECT_EQ(body, c.body) << c.chunks;
    }
  }
}

}  // namespace
}  // namespace platform
