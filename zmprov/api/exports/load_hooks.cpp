#include "zmprov/api/exports/load_hooks.h"

#include <string>

#include "zmprov/api/runtime/runtime_connections.h"
#include "zmprov/engine/provider/external_provider.h"
#include "zmprov/sync/deploy/deploy_file.h"
#include "zmprov/sync/entry/sync_entry.h"
#include "zmprov/sync/entry/sync_run.h"
#include "zmprov/sync/stream/stream_context.h"

namespace zm::api {
namespace {

bool UnpackDeployFile(const std::string& deploy_file, const std::string& database_file,
                      const char* key) {
  return sync::DeployDatabase(database_file, key, deploy_file);
}

// The external encryption provider's streams serve as TLS type 1. The stream factory goes with
// the last engine user and comes back with the next synchronization; a provider bound before
// then brings it back itself.
sync::StreamContext* StreamFactory() {
  if (sync::SyncStreamContext() == nullptr) sync::EnableSynchronization();
  return sync::SyncStreamContext();
}

void InstallExternalStreams(const ExternalProviderEntries& entries) {
  StreamFactory()->SetTlsInterfaces(sync::TlsType::kStub, entries.environment, entries.stream,
                                    entries.stream_connection, entries.error);
}

void LendExternalEnvironment(void* environment) {
  StreamFactory()->SetTlsEnvironment(sync::TlsType::kStub, environment);
}

void WithdrawExternalStreams() {
  sync::StreamContext* context = sync::SyncStreamContext();
  if (context == nullptr) return;
  context->SetTlsEnvironment(sync::TlsType::kStub, nullptr);
  context->SetTlsInterfaces(sync::TlsType::kStub, nullptr, nullptr, nullptr, nullptr);
}

}  // namespace

void InstallLoadHooks() {
  runtime::SetDeployUnpacker(UnpackDeployFile);
  sync::EnableSynchronization();
  ExternalStreamHooks streams;
  streams.install = InstallExternalStreams;
  streams.set_environment = LendExternalEnvironment;
  streams.withdraw = WithdrawExternalStreams;
  SetExternalStreamHooks(streams);
}

}  // namespace zm::api
