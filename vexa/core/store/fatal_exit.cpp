#include "vexa/core/store/fatal_exit.h"

#include <cstdio>
#include <cstdlib>

#include "vexa/core/text/native_path.h"

namespace vo {

void ShowFatalMessage(std::u16string_view caption, std::u16string_view text) {
  std::fprintf(stderr, "%s: %s\n", Utf8Text(caption).c_str(), Utf8Text(text).c_str());
  std::fflush(stderr);
  std::exit(1);
}

}  // namespace vo
