#pragma once

#include <cstdint>
#include <string>

namespace vo {

// The connection profile in the application's property store: server (1), port (2), company
// (3), activation code (10002) and user name (10001).
struct StoredProfile {
  std::u16string server;
  uint16_t port = 0;
  std::u16string company_id;
  std::u16string activation_code;
  std::u16string user_name;
};

// With `upper_case_user` the user name's letters a-z become A-Z (the proxies' form).
StoredProfile ReadStoredProfile(bool upper_case_user);

// Sets the transport's process-wide HTTPS switch from the stored UseHTTPS, as every path that
// reaches the server must before it connects.
void ApplyHttpsSwitch();

// True when the store holds the whole profile; otherwise records 14802 "Connection not
// configured." and gives false.
bool RequireConfigured();

}  // namespace vo
