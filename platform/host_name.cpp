/*
 * Asks the system for the host name and keeps what stands before the first dot, so "build7.lan"
 * gives "build7".
 */
#include "platform/host_name.h"

#include <unistd.h>

#include <array>

namespace platform {
namespace {
constexpr size_t kHostNameCapacity = 256;
}  // namespace

std::string ComputerName() {
  // The extra zeroed byte ends the text even when the name fills the whole capacity.
  std::array<char, kHostNameCapacity + 1> name{};
  if (::gethostname(name.data(), kHostNameCapacity) != 0) return std::string();
  std::string text(name.data());
  const size_t dot = text.find('.');
  if (dot != std::string::npos) text.resize(dot);
  return text;
}

}  // namespace platform
