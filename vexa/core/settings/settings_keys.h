#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace vo {

// The registry places of the client's settings, all under the current user's hive:
//   Software\Quorvane\VexaClientLib                      the library key (value AppPath)
//     \<sanitised application id>\Config                 the store's root
//       \<folder>[\<encoded subfolder>]                  property values
//       \Modified\<id>                                   changes still to be reported
inline constexpr std::u16string_view kLibraryKey = u"Software\\Quorvane\\VexaClientLib";
inline constexpr std::u16string_view kMessagingClientKey = u"software\\Quorvane\\Messaging Client";

// Key paths of the application whose id is set (app_identity.h); each is created when it does
// not exist yet. Nothing while no application id is set.
std::optional<std::u16string> GetLibraryKeyPath();
std::optional<std::u16string> GetConfigKeyPath();
std::optional<std::u16string> GetConnectionKeyPath();
std::optional<std::u16string> GetAdvancedKeyPath();
std::optional<std::u16string> GetModifiedKeyPath();

// The Config key of an application id (not created).
std::u16string ConfigKeyPathOf(std::u16string_view app_id);

// A subfolder name as a key name: "%" becomes "%25", then "\" becomes "%5C".
std::u16string EncodeSubfolder(std::u16string_view subfolder);

// AppPath of the library key, else the running program's folder, else the empty text.
std::u16string GetAppPath();

}  // namespace vo
