#include "vexa/core/settings/app_identity.h"

#include <mutex>

namespace vo {
namespace {

struct Identity {
  std::mutex mutex;
  std::u16string id;
  std::u16string prefix;
  std::u16string base_path;
};

Identity& Global() {
  static Identity identity;
  return identity;
}

void Store(std::u16string Identity::*field, std::u16string_view value) {
  Identity& identity = Global();
  const std::lock_guard<std::mutex> lock(identity.mutex);
  identity.*field = std::u16string(value);
}

std::u16string Load(std::u16string Identity::*field) {
  Identity& identity = Global();
  const std::lock_guard<std::mutex> lock(identity.mutex);
  return identity.*field;
}

}  // namespace

void SetApplicationId(std::u16string_view id) { Store(&Identity::id, id); }
std::u16string GetApplicationId() { return Load(&Identity::id); }
void SetApplicationPrefix(std::u16string_view prefix) { Store(&Identity::prefix, prefix); }
std::u16string GetApplicationPrefix() { return Load(&Identity::prefix); }
void SetApplicationBasePath(std::u16string_view path) { Store(&Identity::base_path, path); }
std::u16string GetApplicationBasePath() { return Load(&Identity::base_path); }

}  // namespace vo
