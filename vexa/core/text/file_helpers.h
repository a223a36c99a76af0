#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

namespace vo {

// Deletes every file (not folder) of the folder whose name matches the wildcard pattern ("*"
// any run, "?" one character, letters in either case; "*.*" matches every name) and that the
// process may read and write. Missing folders delete nothing.
void DeleteFilesMatching(std::u16string_view folder, std::u16string_view pattern);
// True when the file is gone because of this call.
bool DeleteFileByName(std::u16string_view path);
// True when the name matches the wildcard pattern.
bool MatchesWildcard(std::u16string_view name, std::u16string_view pattern);

// Standard base64 (RFC 4648) of whole 4-character groups, extra characters after the last
// whole group ignored; "=" pads the last group only. Empty when a group holds a character
// outside the alphabet or misplaced padding, so that a corrupt value never decodes.
std::vector<uint8_t> DecodeBase64Groups(std::u16string_view text);

}  // namespace vo
