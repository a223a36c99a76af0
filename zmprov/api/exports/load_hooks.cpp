#include "zmprov/api/exports/load_hooks.h"

#include <string>

#include "zmprov/api/runtime/runtime_connections.h"
#include "zmprov/sync/deploy/deploy_file.h"
#include "zmprov/sync/entry/sync_entry.h"

namespace zm::api {
namespace {

bool UnpackDeployFile(const std::string& deploy_file, const std::string& database_file,
                      const char* key) {
  return sync::DeployDatabase(database_file, key, deploy_file);
}

}  // namespace

void InstallLoadHooks() {
  runtime::SetDeployUnpacker(UnpackDeployFile);
  sync::EnableSynchronization();
}

}  // namespace zm::api
