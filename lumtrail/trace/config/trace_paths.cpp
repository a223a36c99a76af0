/*
 * Maps trace folder names in Windows form onto the native file system, and creates and searches
 * folders there. NativeTracePath works on the text alone, so a path can be translated before its
 * folder exists; CreateFolderPath combines it with the creation step.
 */
#include "lumtrail/trace/config/trace_paths.h"

#include <string>
#include <vector>

#include "lumtrail/trace/config/trace_settings.h"
#include "platform/file/folder.h"
#include "platform/file/path_status.h"
#include "platform/home.h"
#include "platform/text/ascii.h"
#include "platform/text/utf.h"

namespace lumtrail {
namespace {

bool IsSeparator(char16_t c) { return c == u'\\' || c == u'/'; }

}  // namespace

// "C:\Logs\..\Trace" loses its drive, then "Logs" is pushed and popped again, which leaves "Trace"
// under the state folder.
std::filesystem::path NativeTracePath(std::u16string_view text) {
  std::filesystem::path root;
  std::u16string_view rest = text;
  if (!text.empty() && text[0] == u'/') {
    root = "/";
  } else {
    root = platform::HomeFolderPath(platform::HomeFolder::kState);
    if (text.size() >= 2 && platform::IsAsciiLetter(text[0]) && text[1] == u':')
      rest = text.substr(2);
  }
  std::vector<std::u16string_view> parts;
  size_t start = 0;
  // The bound includes rest.size(), where substr still gives a valid empty part; empty parts are
  // dropped, so doubled or trailing separators do no harm.
  while (start <= rest.size()) {
    size_t end = start;
    while (end < rest.size() && !IsSeparator(rest[end])) ++end;
    const std::u16string_view part = rest.substr(start, end - start);
    if (part == u"..") {
      // With nothing left to remove, ".." is ignored, which keeps the result under root.
      if (!parts.empty()) parts.pop_back();
    } else if (!part.empty() && part != u".") {
      parts.push_back(part);
    }
    start = end + 1;
  }
  std::filesystem::path path = root;
  for (const auto part : parts) path /= platform::Utf16ToUtf8(part);
  return path;
}

bool FolderExists(const std::filesystem::path& folder) { return platform::IsFolder(folder); }

bool CreateNativeFolderPath(const std::filesystem::path& folder) {
  if (FolderExists(folder)) return true;
  return platform::CreatePrivateFolders(folder) == platform::SystemError::kSuccess;
}

bool CreateFolderPath(std::u16string_view windows_path) {
  return CreateNativeFolderPath(NativeTracePath(windows_path));
}

std::filesystem::path FindEntryIgnoringCase(const std::filesystem::path& folder,
                                            std::u16string_view name) {
  std::filesystem::path exact = folder / platform::Utf16ToUtf8(name);
  // The direct check comes first, so an exact match avoids listing the folder and wins over
  // entries that differ in case.
  if (platform::PathExists(exact)) return exact;
  std::vector<std::string> entries;
  platform::ListFolder(folder, &entries);
  for (const std::string& entry : entries) {
    if (EqualsNoCase(platform::Utf8ToUtf16(entry), name)) return folder / entry;
  }
  return exact;
}

}  // namespace lumtrail
