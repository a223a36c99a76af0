#include "platform/log/message_box.h"

#include <cstdio>
#include <string>

#include "platform/text/utf.h"

namespace platform {

void ShowMessageBox(std::string_view caption, std::string_view text) {
  std::string line;
  line.reserve(caption.size() + text.size() + 3);
  line.append(caption).append(": ").append(text).push_back('\n');
  std::fwrite(line.data(), 1, line.size(), stderr);
  std::fflush(stderr);
}

void ShowMessageBox(std::u16string_view caption, std::u16string_view text) {
  ShowMessageBox(Utf16ToUtf8(caption), Utf16ToUtf8(text));
}

}  // namespace platform
