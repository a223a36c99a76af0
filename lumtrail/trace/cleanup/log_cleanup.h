#pragma once

#include <cstdint>
#include <filesystem>
#include <iterator>
#include <string>

// Deleting old log files and their attachment folders. A log file is named
// <group><YYYYMMDDThhmmss>.txt, and its attachment folder is the same name without ".txt".
namespace lumtrail {

inline constexpr char16_t kLogExtension[] = u".txt";
inline constexpr size_t kLogExtensionChars = std::size(kLogExtension) - 1;
inline constexpr size_t kFileStampChars = 15;
inline constexpr size_t kStampAndExtensionChars = kFileStampChars + kLogExtensionChars;

// Keeps the newest `keep` log files of every group in the folder whose names begin with
// `prefix` (ignoring case), deleting the older ones with their attachment folders, and then the
// attachment folders of each group that are older than its oldest kept file. A file that a
// writer still holds is left, with its attachments, for a later pass.
void CleanModuleFolder(const std::filesystem::path& folder, const std::u16string& prefix,
                       uint32_t keep);

// Deletes the attachment folders named exactly group + a time stamp that sort below
// `last_kept` (a kept file's name without ".txt"), ignoring case.
void DeleteStaleAttachmentFolders(const std::filesystem::path& folder, const std::u16string& group,
                                  const std::u16string& last_kept);

// Deletes the folder with everything in it, never following a link; failures are ignored.
void DeleteFolderTree(const std::filesystem::path& folder);

// Whether the text is a file-name time stamp, YYYYMMDDThhmmss.
bool IsFileStamp(std::u16string_view text);

}  // namespace lumtrail
