#pragma once

#include <string>

namespace qv_test {

// Sets a Turkish single-byte character-type locale for the object's life: the one the build made
// for the tests. Turkish folds I to a dotless i and i to a dotted I, so words folded by the
// process locale stop matching their ASCII forms.
class TurkishLocale {
 public:
  TurkishLocale();
  ~TurkishLocale();
  TurkishLocale(const TurkishLocale&) = delete;
  TurkishLocale& operator=(const TurkishLocale&) = delete;

  // False when the locale could not be set; the locale is then unchanged.
  bool Set() const { return set_; }

 private:
  std::string previous_ = "C";
  std::string previous_path_;
  bool had_path_ = false;
  bool set_ = false;
};

}  // namespace qv_test
