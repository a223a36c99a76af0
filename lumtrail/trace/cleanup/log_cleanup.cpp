#include "lumtrail/trace/cleanup/log_cleanup.h"

#include <algorithm>
#include <chrono>
#include <functional>
#include <map>
#include <vector>

#include "lumtrail/trace/config/trace_settings.h"
#include "platform/file/append_file.h"
#include "platform/file/folder.h"
#include "platform/file/path_change.h"
#include "platform/file/path_status.h"
#include "platform/text/utf.h"
#include "platform/time/clock.h"

namespace lumtrail {
namespace {

constexpr size_t kStampTimeMark = 8;  // the 'T' between date and time
constexpr std::chrono::milliseconds kPausePerEntry{1};

bool StartsWithNoCase(std::u16string_view text, std::u16string_view prefix) {
  return text.size() >= prefix.size() && EqualsNoCase(text.substr(0, prefix.size()), prefix);
}

bool EndsWithNoCase(std::u16string_view text, std::u16string_view suffix) {
  return text.size() >= suffix.size() &&
         EqualsNoCase(text.substr(text.size() - suffix.size()), suffix);
}

// A folder itself, not a symbolic link to one: a clean-up never follows a link out of its tree.
bool IsRealFolder(const std::filesystem::path& path) {
  return platform::LinkStatusOf(path).kind == platform::PathKind::kFolder;
}

}  // namespace

bool IsFileStamp(std::u16string_view text) {
  if (text.size() != kFileStampChars) return false;
  for (size_t i = 0; i < text.size(); ++i) {
    if (i == kStampTimeMark) {
      if (text[i] != u'T') return false;
    } else if (text[i] < u'0' || text[i] > u'9') {
      return false;
    }
  }
  return true;
}

void DeleteFolderTree(const std::filesystem::path& folder) {
  const std::string text = folder.string();
  if (text.empty() || folder.filename() == "." || folder.filename() == "..") return;
  if (!IsRealFolder(folder)) return;
  std::vector<std::string> names;
  platform::ListFolder(folder, &names);
  for (const std::string& name : names) {
    const std::filesystem::path entry = folder / name;
    if (IsRealFolder(entry)) {
      DeleteFolderTree(entry);
    } else {
      platform::RemovePath(entry);
    }
    platform::CurrentClock().Sleep(kPausePerEntry);
  }
  platform::RemovePath(folder);
}

void DeleteStaleAttachmentFolders(const std::filesystem::path& folder, const std::u16string& group,
                                  const std::u16string& last_kept) {
  if (group.empty() || last_kept.empty()) return;
  std::vector<std::string> entries;
  platform::ListFolder(folder, &entries);
  std::vector<std::filesystem::path> stale;
  for (const std::string& entry : entries) {
    if (!IsRealFolder(folder / entry)) continue;
    const std::u16string name = platform::Utf8ToUtf16(entry);
    // Exactly group + stamp: own-file groups that extend this one are not its folders.
    if (name.size() != group.size() + kFileStampChars || !StartsWithNoCase(name, group)) continue;
    if (!IsFileStamp(std::u16string_view(name).substr(group.size()))) continue;
    if (!NoCaseLess()(name, last_kept)) continue;
    // The attachments of a log file that a writer still holds stay with it.
    if (!platform::FileIsUnheld(folder / platform::Utf16ToUtf8(name + kLogExtension))) continue;
    stale.push_back(folder / entry);
  }
  for (const auto& path : stale) DeleteFolderTree(path);
}

void CleanModuleFolder(const std::filesystem::path& folder, const std::u16string& prefix,
                       uint32_t keep) {
  std::vector<std::string> entries;
  platform::ListFolder(folder, &entries);
  // Group -> file names, so that a group stays whole however its names sort among others.
  std::map<std::u16string, std::vector<std::u16string>> groups;
  for (const std::string& entry : entries) {
    if (platform::StatusOf(folder / entry).kind != platform::PathKind::kFile) continue;
    const std::u16string name = platform::Utf8ToUtf16(entry);
    if (name.size() < prefix.size() + kStampAndExtensionChars) continue;
    if (!StartsWithNoCase(name, prefix) || !EndsWithNoCase(name, kLogExtension)) continue;
    groups[name.substr(0, name.size() - kStampAndExtensionChars)].push_back(name);
  }
  for (auto& [group, names] : groups) {
    std::sort(names.begin(), names.end(), std::greater<>());
    std::u16string last_kept;
    uint32_t count = 0;
    for (const std::u16string& name : names) {
      ++count;
      const std::u16string stem = name.substr(0, name.size() - kLogExtensionChars);
      if (count <= keep) {
        last_kept = stem;
        continue;
      }
      const std::filesystem::path file = folder / platform::Utf16ToUtf8(name);
      if (!platform::FileIsUnheld(file)) continue;
      platform::RemovePath(file);
      DeleteFolderTree(folder / platform::Utf16ToUtf8(stem));
    }
    DeleteStaleAttachmentFolders(folder, group, last_kept);
  }
}

}  // namespace lumtrail
