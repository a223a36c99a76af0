// Feeds arbitrary bytes to the client's decoder of parameter lists (with recordsets, cookies
// and arrays), as an answer or a stored request would bring them.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "vexa/core/error/thread_error.h"
#include "vexa/core/param/params.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool home = [] {
    // Recordsets spill into table files: keep them in a folder of the run's own.
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("fuzz-vexa-" + std::to_string(getpid()));
    std::filesystem::create_directories(folder);
    setenv("QUORVANE_HOME", folder.c_str(), 1);
    return true;
  }();
  (void)home;
  vo::CvoParams params;
  vo::CvoBinary binary(std::vector<uint8_t>(data, data + size));
  params.ReadFromBinary(&binary, size % 7, vo::kCallTypeQueued);
  return 0;
}
