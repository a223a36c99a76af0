/*
 * Reads HTTP requests from a peer connection and composes simple answers. Bytes flow from the
 * connection into the caller's pending string, and each step removes from its front just what it
 * has used, so what follows a request stays there for the next one. The head must be read before
 * the body reader is made, because its framing headers decide how the body is measured. Use the
 * same pending string for the whole life of a connection.
 */
#include "tests/peers/http/http_request.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>

namespace qv_peers {
namespace {

// Checked before each further read, so pending can pass the limit by up to one read.
constexpr size_t kHeadLimit = size_t{256} * 1024;
constexpr size_t kChunkLineLimit = 1024;

bool SameIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    // The cast matters: std::tolower is undefined for negative values other than EOF, which a
    // plain char above 127 may be.
    if (std::tolower(static_cast<unsigned char>(a[i])) !=
        std::tolower(static_cast<unsigned char>(b[i]))) {
      return false;
    }
  }
  return true;
}

std::string Trim(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  return std::string(text);
}

// Makes at least `count` bytes available in pending.
bool Need(PeerConnection& connection, std::string& pending, size_t count) {
  while (pending.size() < count) {
    if (!connection.ReadSome(pending)) return false;
  }
  return true;
}

// A line up to CR LF, which is taken off pending.
HttpReadResult Line(PeerConnection& connection, std::string& pending, std::string& line) {
  for (;;) {
    const size_t end = pending.find("\r\n");
    if (end != std::string::npos) {
      line = pending.substr(0, end);
      pending.erase(0, end + 2);
      return HttpReadResult::kOk;
    }
    // Reached only while no CR LF is in pending, so chunk data already waiting behind a complete
    // line does not count against the limit.
    if (pending.size() > kChunkLineLimit) return HttpReadResult::kMalformed;
    if (!connection.ReadSome(pending)) return HttpReadResult::kClosed;
  }
}

}  // namespace

std::string ReceivedHttpRequest::Header(std::string_view name) const {
  for (const auto& [key, value] : headers) {
    if (SameIgnoringCase(key, name)) return value;
  }
  return {};
}

// Tells a header with an empty value from an absent one, which Header cannot.
bool ReceivedHttpRequest::HasHeader(std::string_view name) const {
  for (const auto& header : headers) {
    if (SameIgnoringCase(header.first, name)) return true;
  }
  return false;
}

HttpReadResult ReadHttpRequestHead(PeerConnection& connection, std::string& pending,
                                   ReceivedHttpRequest& request) {
  request = ReceivedHttpRequest();
  size_t end = 0;
  // The search comes before the read: a request that is already in pending is taken without
  // waiting for the client.
  while ((end = pending.find("\r\n\r\n")) == std::string::npos) {
    if (pending.size() > kHeadLimit) return HttpReadResult::kMalformed;
    if (!connection.ReadSome(pending)) {
      // An end with nothing pending is a normal close between requests; an end within a head is
      // malformed.
      return pending.empty() ? HttpReadResult::kClosed : HttpReadResult::kMalformed;
    }
  }
  request.head = pending.substr(0, end + 4);
  pending.erase(0, end + 4);
  std::string_view head(request.head);
  const size_t line_end = head.find("\r\n");
  const std::string_view request_line = head.substr(0, line_end);
  const size_t first = request_line.find(' ');
  const size_t second = request_line.rfind(' ');
  // The target lies between the first and the last space. For "GET /a HTTP/1.1" these are at 3 and
  // 6, which gives the two characters "/a". With a single space both positions are equal and the
  // line is refused.
  if (first == std::string_view::npos || second == first) return HttpReadResult::kMalformed;
  request.method = std::string(request_line.substr(0, first));
  request.target = std::string(request_line.substr(first + 1, second - first - 1));
  request.version = std::string(request_line.substr(second + 1));
  head.remove_prefix(line_end + 2);
  while (!head.empty()) {
    const size_t next = head.find("\r\n");
    const std::string_view line = head.substr(0, next);
    // The head ends in a blank line, so each search here finds a CR LF and next is a valid
    // position.
    head.remove_prefix(next + 2);
    if (line.empty()) break;
    const size_t colon = line.find(':');
    if (colon == std::string_view::npos) return HttpReadResult::kMalformed;
    request.headers.emplace_back(std::string(line.substr(0, colon)), Trim(line.substr(colon + 1)));
  }
  request.chunked = SameIgnoringCase(request.Header("Transfer-Encoding"), "chunked");
  return HttpReadResult::kOk;
}

HttpBodyReader::HttpBodyReader(PeerConnection& connection, std::string& pending,
                               ReceivedHttpRequest& request)
    : connection_(connection), pending_(pending), request_(request) {
  // Without chunking the whole body counts as one chunk of Content-Length bytes, and a missing
  // length means no body. A chunked body starts with nothing left, so the first Read goes to a
  // size line.
  if (!request_.chunked) {
    const std::string length_text = request_.Header("Content-Length");
    chunk_left_ = length_text.empty() ? 0 : std::strtoull(length_text.c_str(), nullptr, 10);
    done_ = chunk_left_ == 0;
  }
}

// One call hands over data from one chunk at most. Pass a max above zero, since kOk with nothing
// appended is the sign for the end of the body.
HttpReadResult HttpBodyReader::Read(std::string& into, size_t max) {
  while (!done_) {
    if (chunk_left_ > 0) {
      if (pending_.empty() && !connection_.ReadSome(pending_)) return HttpReadResult::kClosed;
      // With 10 bytes left in the chunk, 4 pending and a max of 65536, 4 are taken and 6 remain
      // for later calls.
      const size_t take = std::min({chunk_left_, pending_.size(), max});
      into.append(pending_, 0, take);
      pending_.erase(0, take);
      chunk_left_ -= take;
      request_.body_size += take;
      if (chunk_left_ == 0) {
        if (!request_.chunked) {
          done_ = true;
        } else {
          // The CR LF behind the chunk data is removed at once, so the next call finds a size line
          // at the front of pending.
          if (!Need(connection_, pending_, 2)) return HttpReadResult::kClosed;
          if (pending_.compare(0, 2, "\r\n") != 0) return HttpReadResult::kMalformed;
          pending_.erase(0, 2);
        }
      }
      return HttpReadResult::kOk;
    }
    std::string size_line;
    if (const HttpReadResult r = Line(connection_, pending_, size_line); r != HttpReadResult::kOk) {
      return r;
    }
    request_.chunk_size_texts.push_back(size_line);
    char* parsed_end = nullptr;
    // Parsing stops at the first character that is not a hex digit, so "1a;x=1" gives 26 and the
    // extension is ignored. No digit at all is malformed.
    const unsigned long long size = std::strtoull(size_line.c_str(), &parsed_end, 16);
    if (parsed_end == size_line.c_str()) return HttpReadResult::kMalformed;
    if (size == 0) {
      std::string trailer;
      // Trailer lines are dropped up to the blank line that ends the message; left in pending,
      // they would be taken for the next request.
      do {
        if (const HttpReadResult r = Line(connection_, pending_, trailer);
            r != HttpReadResult::kOk) {
          return r;
        }
      } while (!trailer.empty());
      done_ = true;
      break;
    }
    chunk_left_ = size;
  }
  return HttpReadResult::kOk;
}

HttpReadResult ReadHttpRequest(PeerConnection& connection, std::string& pending,
                               ReceivedHttpRequest& request,
                               const std::function<void(std::string_view)>& sink) {
  if (const HttpReadResult r = ReadHttpRequestHead(connection, pending, request);
      r != HttpReadResult::kOk) {
    return r;
  }
  HttpBodyReader body(connection, pending, request);
  constexpr size_t kPiece = size_t{64} * 1024;
  std::string piece;
  for (;;) {
    // Read appends, so the piece must be emptied for its size to show whether the body has ended.
    piece.clear();
    if (const HttpReadResult r = body.Read(piece, kPiece); r != HttpReadResult::kOk) return r;
    if (piece.empty()) return HttpReadResult::kOk;
    if (sink) {
      sink(piece);
    } else {
      request.body += piece;
    }
  }
}

std::string HttpAnswer(int status, std::string_view reason, std::string_view extra_headers,
                       std::string_view body) {
  std::string answer = "HTTP/1.1 " + std::to_string(status) + " " + std::string(reason) + "\r\n";
  // Inserted as given: each extra header must bring its own CR LF. With none, status 200, reason
  // OK and body "hi", the answer has the status line, "Content-Length: 2", a blank line and "hi".
  answer += extra_headers;
  answer += "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n";
  answer += body;
  return answer;
}

}  // namespace qv_peers
