/*
 * Reads the host name and reduces it to a short UTF-16 name, or to nothing when no usable name
 * results.
 */
#include "platform/computer_name.h"

#include <unistd.h>

#include <array>

#include "platform/text/utf.h"

namespace platform {
namespace {

constexpr size_t kHostNameBufferSize = 256;

}  // namespace

std::optional<std::u16string> ComputerName() {
  std::array<char, kHostNameBufferSize> buffer{};
  if (::gethostname(buffer.data(), buffer.size() - 1) != 0) return std::nullopt;
  std::string name(buffer.data());
  name = name.substr(0, name.find('.'));
  // A name that starts with a dot leaves nothing before it and is treated as unreadable.
  if (name.empty()) return std::nullopt;
  std::u16string wide = Utf8ToUtf16(name);
  // Cut after the conversion, so the limit counts UTF-16 units and not UTF-8 bytes.
  if (wide.size() > kMaxComputerNameLength) wide.resize(kMaxComputerNameLength);
  return wide;
}

}  // namespace platform
