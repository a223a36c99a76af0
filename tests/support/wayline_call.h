#pragma once

// Request and response over an open transport context, for the tests that drive the transport
// through its public header. Header-only, so that only the programs that include it need the
// transport's library.
#include <cstdint>
#include <string>

#include "quorvane/wayline.h"
#include "tests/support/string_body.h"

namespace qv_test {

// Opens the first connect method (the network) to `server` at `port` into `connection`.
// Returns 0, or the failure of the listing or the opening (WLERR_Fail when nothing is listed).
inline int32_t OpenFirstConnectMethod(const char16_t* server, int32_t port,
                                      ConnectMethodOps** connection) {
  ConnectMethodInfo** methods = nullptr;
  int32_t count = 0;
  if (int32_t result = CMAQueryConnectMethods(nullptr, &methods, &count, nullptr); result != 0) {
    return result;
  }
  const int32_t opened =
      count < 1 ? int32_t{WLERR_Fail} : CMAOpen(methods[0], server, port, connection);
  CMAFreeConnectMethods(methods);
  return opened;
}

// Reads the response in pieces of `piece_size` bytes, appending them to `answer`. Returns the code
// that ended the reading: WLERR_EndOfData when everything was read.
inline int32_t ReadWholeResponse(WLContext* context, size_t piece_size, std::string* answer) {
  std::string piece(piece_size, '\0');
  int32_t count = 0;
  int32_t result;
  while ((result = WLReadResponse(context, piece.data(), static_cast<int32_t>(piece.size()),
                                  &count)) == 0) {
    answer->append(piece.data(), static_cast<size_t>(count));
  }
  return result;
}

// Sends `text` as one object call and reads the answer into `answer`. Returns 0, or the first
// failure of the send, the select or the reading.
inline int32_t CallOverWayline(WLContext* context, const std::string& text, size_t piece_size,
                               std::string* answer) {
  StringBody body{text};
  if (int32_t result = WLSendRequest(context, 0, u"vo://", u"vo://rmi", &ReadStringBody, &body, 0);
      result != 0) {
    return result;
  }
  const int32_t selected = WLSelect(context);
  if (selected != 1) return selected;
  const int32_t result = ReadWholeResponse(context, piece_size, answer);
  return result == WLERR_EndOfData ? 0 : result;
}

}  // namespace qv_test
