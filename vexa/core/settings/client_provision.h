#pragma once

#include <string>
#include <string_view>

#include "vexa/core/settings/client_settings.h"

namespace vo {

// Configures the client from a small key=value file, "Quorvane_Messaging_<sanitised id>.cfg",
// found at a given path, in the user's data folder under "Quorvane/VOMessaging", or in the
// application's folder (GetAppPath). The file comes from outside: it is read only up to 1024
// units, and every value passes the same checks as the application's own changes. Server, port,
// company and URL suffix are recorded for the server like the user's own changes. The store is
// not owned.
class CClientProvision {
 public:
  CClientProvision(CClientSettings* settings, std::u16string_view app_id);

  // A null or empty path searches the standard places. False when no file is found or the
  // import fails.
  bool ProvisionDevice(const char16_t* path);
  // True only when the file could be read, held a known key, and every value was applied.
  bool ImportProvisioningFileData(std::u16string_view file_path);

  std::u16string FileName() const;

 private:
  CClientSettings* settings_;
  std::u16string app_name_;
};

}  // namespace vo
