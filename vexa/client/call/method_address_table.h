#pragma once

#include <string>

namespace vo {

// The server methods that moved from the VONET channel to the jvo channel, with the lowest
// server version that offers each there.
class MethodAddressTable {
 public:
  // Replaces method and address by their jvo form when the pair is in the table and the
  // server's version is new enough; true when it did.
  static bool Translate(std::u16string& method, std::u16string& address);
};

}  // namespace vo
