/*
 * Falls back to the built-in folder on an empty text, which covers both an unreadable value and an
 * empty one, since the reader yields empty text on failure.
 */
#include "common/system/trace_folder.h"

#include "common/registry/registry_helpers.h"
#include "common/registry/server_settings.h"
#include "common/text/result_code.h"

namespace {
constexpr char16_t kTraceFolderValue[] = u"TraceFolderRelativePathDefault";
constexpr char16_t kBuiltInTraceFolder[] = u"\\..\\VantorServer\\Logs";
}  // namespace

int GetDefaultTraceFolder(CWideString& out) {
  ReadRegistryStringValue(out, RegistryRoot::kLocalMachine, kServerSettingsKey, kTraceFolderValue);
  if (out.IsEmpty()) out = kBuiltInTraceFolder;
  return kCommonOk;
}
