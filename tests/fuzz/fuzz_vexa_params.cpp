// Feeds arbitrary bytes to the client's decoder of parameter lists (with recordsets, cookies
// and arrays), as an answer or a stored request would bring them.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/fuzz/scratch_folder.h"
#include "vexa/core/error/thread_error.h"
#include "vexa/core/param/params.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // Recordsets spill into table files: keep them in a folder of the run's own.
  static const qv_fuzz::ScratchFolder home("fuzz-vexa-");
  static const bool installed = setenv("QUORVANE_HOME", home.path().c_str(), 1) == 0;
  (void)installed;
  vo::CvoParams params;
  vo::CvoBinary binary(std::vector<uint8_t>(data, data + size));
  params.ReadFromBinary(&binary, size % 7, vo::kCallTypeQueued);
  return 0;
}
