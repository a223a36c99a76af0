#pragma once

#include <filesystem>
#include <string>

namespace qv_test {

// A fresh, empty state folder for one test: sets QUORVANE_HOME to it for the life of the object
// and removes it afterwards. Every test that touches files, the registry or logs makes one, so
// that tests never share state and can run in parallel.
class TempHome {
 public:
  TempHome();
  ~TempHome();
  TempHome(const TempHome&) = delete;
  TempHome& operator=(const TempHome&) = delete;

  const std::filesystem::path& Path() const { return path_; }
  // A path below the folder; the file itself is not created.
  std::filesystem::path File(const std::string& name) const { return path_ / name; }

 private:
  std::filesystem::path path_;
  std::string previous_;
  bool had_previous_ = false;
};

}  // namespace qv_test
