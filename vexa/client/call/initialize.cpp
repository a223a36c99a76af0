#include "vexa/client/call/initialize.h"

#include <atomic>
#include <string>

#include "platform/home.h"
#include "platform/registry/registry.h"
#include "quorvane/wayline.h"
#include "vexa/client/call/call_log.h"
#include "vexa/client/call/server_binary.h"
#include "vexa/core/datetime/client_zones.h"
#include "vexa/core/error/thread_error.h"
#include "vexa/core/folders/data_folders.h"
#include "vexa/core/settings/settings_keys.h"
#include "vexa/core/store/fatal_exit.h"
#include "vexa/core/store/folders.h"
#include "vexa/core/text/file_helpers.h"
#include "vexa/core/text/native_path.h"

namespace vo {
namespace {

std::atomic<bool> initialised{false};

// The transport's lines in the client log, without their trailing line feed.
void TransportLogAdapter(int32_t level, const char16_t* text) {
  if (text == nullptr) return;
  std::u16string_view line(text);
  if (!line.empty() && line.back() == u'\n') line.remove_suffix(1);
  CallLog(level, line);
}

void EmptyTempFolder() {
  const std::u16string folder = GetLibraryTempFolder();
  if (folder.empty()) return;
  platform::CreatePrivateFolders(NativePath(folder));
  DeleteFilesMatching(folder, u"*.*");
}

}  // namespace

void VOInitialize() {
  if (initialised.exchange(true)) return;
  GetThreadErrorState();
  platform::Registry(platform::RegistryHive::kCurrentUser).CreateKey(kMessagingClientKey);
  // With an application id set, its Advanced and Modified folders; otherwise they are made on
  // first use.
  GetAdvancedKeyPath();
  GetModifiedKeyPath();
  BuildDataFolders();
  // Times of the client follow the client's zone rules, not the server's registry settings.
  UseClientZoneRules();
  EmptyTempFolder();
  WLUseVexaLog(&TransportLogAdapter);
  CvoServerBinary::CleanOldFiles();
}

bool IsVOInitialized() { return initialised.load(); }

void RequireVOInitialize() {
  if (!IsVOInitialized()) {
    ShowFatalMessage(u"VO Not Initialized",
                     u"Call VOInitialize Function prior to any other usage.");
  }
}

}  // namespace vo
