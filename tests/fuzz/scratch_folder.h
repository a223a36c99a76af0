#pragma once

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>

namespace qv_fuzz {

// A folder of the run's own, made on first use and removed when the run ends, so that a long
// run in fork mode leaves no folder behind for each of its jobs. Keep one in a function-local
// static; a run that crashes keeps its folder for the one who looks into it.
class ScratchFolder {
 public:
  explicit ScratchFolder(std::string_view prefix, const std::filesystem::path& base =
                                                      std::filesystem::temp_directory_path()) {
    std::string pattern = (base / (std::string(prefix) + "XXXXXX")).string();
    if (mkdtemp(pattern.data()) == nullptr) std::abort();
    path_ = pattern;
  }
  ~ScratchFolder() {
    std::error_code error;
    std::filesystem::remove_all(path_, error);
  }
  ScratchFolder(const ScratchFolder&) = delete;
  ScratchFolder& operator=(const ScratchFolder&) = delete;

  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

}  // namespace qv_fuzz
