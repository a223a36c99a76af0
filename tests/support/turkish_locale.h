#pragma once

#include <string>

namespace qv_test {

// Sets a Turkish character-type locale for the object's life, where one is installed. Turkish
// folds I to a dotless i and i to a dotted I, so words folded by the process locale stop
// matching their ASCII forms.
class TurkishLocale {
 public:
  TurkishLocale();
  ~TurkishLocale();
  TurkishLocale(const TurkishLocale&) = delete;
  TurkishLocale& operator=(const TurkishLocale&) = delete;

  // False where no Turkish locale is installed; the locale is then unchanged.
  bool Set() const { return set_; }

 private:
  std::string previous_ = "C";
  bool set_ = false;
};

}  // namespace qv_test
