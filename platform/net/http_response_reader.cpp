// The one place where HTTP answers are parsed.
#include "platform/net/http_response_reader.h"

// GCC's optimiser, with the sanitizers on, believes an optional inside the parser's field
// handling may be read unset; the warning is about the library's code, not ours.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif
#include <boost/beast/core/buffers_range.hpp>
#include <boost/beast/http/buffer_body.hpp>
#include <boost/beast/http/error.hpp>
#include <boost/beast/http/parser.hpp>
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif

#include <array>
#include <limits>
#include <optional>

namespace platform {
namespace {

namespace http = boost::beast::http;
using ResponseParser = http::response_parser<http::buffer_body>;

constexpr size_t kReceiveSize = size_t{16} * 1024;
constexpr int kFirstInterimStatus = 100;
constexpr int kLastInterimStatus = 199;
constexpr int kSwitchingProtocols = 101;

}  // namespace

struct HttpResponseReader::Parser {
  std::optional<ResponseParser> parser;

  void Start(size_t header_limit, bool no_body) {
    parser.emplace();
    parser->header_limit(static_cast<std::uint32_t>(header_limit));
    // No cap on bodies. (The empty optional would say so too, but this release of the parser
    // compares counted lengths against it as if it were zero.)
    parser->body_limit(std::numeric_limits<std::uint64_t>::max());
    parser->eager(false);
    if (no_body) parser->skip(true);
  }
};

HttpError HttpErrorOf(NetStatus status) {
  switch (status) {
    case NetStatus::kOk:
      return HttpError::kNone;
    case NetStatus::kTimeout:
      return HttpError::kTimeout;
    case NetStatus::kCancelled:
      return HttpError::kCancelled;
    case NetStatus::kNameNotResolved:
      return HttpError::kNameNotResolved;
    case NetStatus::kRefused:
      return HttpError::kCannotConnect;
    case NetStatus::kClosed:
      return HttpError::kConnectionAborted;
    case NetStatus::kFailed:
      break;
  }
  return HttpError::kConnectionReset;
}

HttpResponseReader::HttpResponseReader(size_t header_limit)
    : parser_(std::make_unique<Parser>()), header_limit_(header_limit) {
  parser_->Start(header_limit_, no_body_);
}

HttpResponseReader::~HttpResponseReader() = default;

void HttpResponseReader::ExpectNoBody() {
  no_body_ = true;
  parser_->parser->skip(true);
}

HttpError HttpResponseReader::Fill(ByteStream& stream, std::chrono::milliseconds timeout) {
  std::array<std::byte, kReceiveSize> buffer;
  size_t got = 0;
  const NetStatus status = stream.ReceiveSome(buffer, got, timeout);
  if (status == NetStatus::kClosed) {
    at_end_of_stream_ = true;
    return HttpError::kNone;
  }
  if (status != NetStatus::kOk) return HttpErrorOf(status);
  received_any_ = true;
  pending_.append(reinterpret_cast<const char*>(buffer.data()), got);
  return HttpError::kNone;
}

HttpError HttpResponseReader::ReadHeader(ByteStream& stream, std::chrono::milliseconds timeout) {
  while (!header_done_) {
    ResponseParser& parser = *parser_->parser;
    boost::beast::error_code error;
    const size_t used =
        pending_.empty() ? 0
                         : parser.put(boost::asio::buffer(pending_.data(), pending_.size()), error);
    if (error && error != http::error::need_more && error != http::error::need_buffer) {
      return HttpError::kInvalidServerResponse;
    }
    if (parser.is_header_done()) {
      const int status = static_cast<int>(parser.get().result_int());
      if (status >= kFirstInterimStatus && status <= kLastInterimStatus &&
          status != kSwitchingProtocols) {
        pending_.erase(0, used);
        parser_->Start(header_limit_, no_body_);
        continue;
      }
      raw_header_.assign(pending_, 0, used);
      pending_.erase(0, used);
      status_ = status;
      header_done_ = true;
      keep_alive_ = parser.keep_alive();
      if (parser.is_done()) body_done_ = true;
      break;
    }
    if (at_end_of_stream_) return HttpError::kConnectionAborted;
    if (pending_.size() > header_limit_) return HttpError::kInvalidServerResponse;
    if (const HttpError failed = Fill(stream, timeout); failed != HttpError::kNone) return failed;
  }
  return HttpError::kNone;
}

HttpError HttpResponseReader::ReadBody(ByteStream& stream, std::span<std::byte> buffer,
                                       size_t& count, std::chrono::milliseconds timeout) {
  count = 0;
  if (!header_done_) return HttpError::kIncorrectState;
  ResponseParser& parser = *parser_->parser;
  parser.eager(true);
  while (!body_done_ && count == 0 && !buffer.empty()) {
    if (parser.is_done()) {
      body_done_ = true;
      break;
    }
    if (pending_.empty()) {
      if (at_end_of_stream_) {
        boost::beast::error_code error;
        parser.put_eof(error);
        if (error) return HttpError::kConnectionAborted;
        keep_alive_ = false;
        body_done_ = true;
        break;
      }
      if (const HttpError failed = Fill(stream, timeout); failed != HttpError::kNone) {
        return failed;
      }
      continue;
    }
    auto& body = parser.get().body();
    body.data = buffer.data();
    body.size = buffer.size();
    boost::beast::error_code error;
    const size_t used = parser.put(boost::asio::buffer(pending_.data(), pending_.size()), error);
    pending_.erase(0, used);
    count = buffer.size() - body.size;
    body.data = nullptr;
    body.size = 0;
    if (count > 0 || error == http::error::need_buffer) continue;
    if (error && error != http::error::need_more) return HttpError::kInvalidServerResponse;
    if (used == 0) {
      // The parser wants more than is pending. It must not be handed the same bytes again with
      // nothing added (it may take them as a complete piece), so the end is met here.
      if (!at_end_of_stream_) {
        if (pending_.size() > header_limit_) return HttpError::kInvalidServerResponse;
        if (const HttpError failed = Fill(stream, timeout); failed != HttpError::kNone) {
          return failed;
        }
      }
      if (at_end_of_stream_) {
        boost::beast::error_code eof_error;
        parser.put_eof(eof_error);
        if (eof_error) return HttpError::kConnectionAborted;
        keep_alive_ = false;
        body_done_ = true;
        break;
      }
    }
  }
  if (parser.is_done()) body_done_ = true;
  return HttpError::kNone;
}

}  // namespace platform
