#include "vexa/core/store/fatal_exit.h"

#include <cstdlib>

#include "platform/log/message_box.h"
#include "vexa/core/text/native_path.h"

namespace vo {

void ShowFatalMessage(std::u16string_view caption, std::u16string_view text) {
  platform::ShowMessageBox(Utf8Text(caption), Utf8Text(text));
  std::exit(1);
}

}  // namespace vo
