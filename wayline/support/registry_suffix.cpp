#include "wayline/support/registry_suffix.h"

#include <mutex>

namespace wayline {
namespace {

std::mutex suffix_lock;
std::u16string& Suffix() {
  static std::u16string suffix;
  return suffix;
}

}  // namespace

const char16_t* SetRegistrySuffix(std::u16string_view suffix) {
  std::lock_guard<std::mutex> lock(suffix_lock);
  Suffix() = suffix;
  return Suffix().c_str();
}

std::u16string RegistrySuffix() {
  std::lock_guard<std::mutex> lock(suffix_lock);
  return Suffix();
}

}  // namespace wayline
