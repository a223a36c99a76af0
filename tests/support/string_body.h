#pragma once

#include <cstdint>
#include <string>

namespace qv_test {

// A request body over a fixed text, for the transport's body readers: pulled piece by piece,
// and counting the release call the transport must make exactly once.
struct StringBody {
  std::string bytes;
  size_t position = 0;
  int releases = 0;
};

// The reader function for a StringBody state: (state, buffer, size) gives the next bytes, 0 at
// the end; (state, NULL, -1) counts a release.
int32_t ReadStringBody(void* state, void* buffer, int32_t size);

}  // namespace qv_test
