#pragma once

#include <chrono>
#include <cstddef>
#include <memory>
#include <span>
#include <string>

#include "platform/net/byte_stream.h"
#include "platform/net/http_error.h"

namespace platform {

// Reads one HTTP/1.1 answer from a stream: its header (passing over 1xx answers), then its body
// in pieces of the caller's size, chunked, counted or up to the end of the connection. The
// header is capped; the body is not, and never held whole. A body cut short is an error, never
// an end.
class HttpResponseReader {
 public:
  static constexpr size_t kDefaultHeaderLimit = 64 * 1024;

  explicit HttpResponseReader(size_t header_limit = kDefaultHeaderLimit);
  ~HttpResponseReader();
  HttpResponseReader(const HttpResponseReader&) = delete;
  HttpResponseReader& operator=(const HttpResponseReader&) = delete;

  // For an answer to HEAD, which has no body whatever its header says.
  void ExpectNoBody();

  HttpError ReadHeader(ByteStream& stream, std::chrono::milliseconds timeout);
  // count 0 at the end of the body.
  HttpError ReadBody(ByteStream& stream, std::span<std::byte> buffer, size_t& count,
                     std::chrono::milliseconds timeout);

  int Status() const { return status_; }
  // The header as received: status line and fields, each ending in CR LF, and the empty line.
  const std::string& RawHeader() const { return raw_header_; }
  bool HeaderDone() const { return header_done_; }
  // The body was read to its end.
  bool BodyDone() const { return body_done_; }
  // The connection may carry another request once the body is done.
  bool KeepAlive() const { return keep_alive_; }
  // Some byte of the answer came, even when it did not make a header.
  bool AnythingReceived() const { return received_any_; }

  struct Parser;

 private:
  HttpError Fill(ByteStream& stream, std::chrono::milliseconds timeout);

  std::unique_ptr<Parser> parser_;
  std::string pending_;  // received and not yet parsed
  size_t header_limit_;
  bool no_body_ = false;
  bool header_done_ = false;
  bool body_done_ = false;
  bool keep_alive_ = false;
  bool at_end_of_stream_ = false;
  bool received_any_ = false;
  int status_ = 0;
  std::string raw_header_;
};

// The failure that a socket or TLS result stands for, while a request is under way.
HttpError HttpErrorOf(NetStatus status);

}  // namespace platform
