#include "tests/support/turkish_locale.h"

#include <clocale>

namespace qv_test {

TurkishLocale::TurkishLocale() {
  const char* current = std::setlocale(LC_CTYPE, nullptr);
  if (current != nullptr) previous_ = current;
  // The single-byte form first: there both letters fold to other bytes.
  for (const char* name : {"tr_TR.ISO-8859-9", "tr_TR.iso88599", "tr_TR.UTF-8", "tr_TR.utf8"}) {
    if (std::setlocale(LC_CTYPE, name) != nullptr) {
      set_ = true;
      return;
    }
  }
}

TurkishLocale::~TurkishLocale() { std::setlocale(LC_CTYPE, previous_.c_str()); }

}  // namespace qv_test
