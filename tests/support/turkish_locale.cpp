#include "tests/support/turkish_locale.h"

#include <clocale>
#include <cstdlib>

namespace qv_test {

TurkishLocale::TurkishLocale() {
  const char* current = std::setlocale(LC_CTYPE, nullptr);
  if (current != nullptr) previous_ = current;
  const char* path = std::getenv("LOCPATH");
  had_path_ = path != nullptr;
  if (had_path_) previous_path_ = path;
  // The C library looks for locales named this way in the folders of LOCPATH.
  setenv("LOCPATH", QV_TEST_LOCALE_DIR, 1);
  set_ = std::setlocale(LC_CTYPE, QV_TURKISH_LOCALE) != nullptr;
}

TurkishLocale::~TurkishLocale() {
  std::setlocale(LC_CTYPE, previous_.c_str());
  if (had_path_) {
    setenv("LOCPATH", previous_path_.c_str(), 1);
  } else {
    unsetenv("LOCPATH");
  }
}

}  // namespace qv_test
