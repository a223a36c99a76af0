#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace com_Telmora_Corrowin_dblayer {

// Machine settings of the database layer (under HKEY_LOCAL_MACHINE).
inline constexpr char16_t kServerKey[] = u"software\\Quorvane\\Quorvane Messaging Server\\Server";
inline constexpr char16_t kServerRootKey[] = u"software\\Quorvane\\Quorvane Messaging Server";
inline constexpr char16_t kServerDbKey[] =
    u"software\\Quorvane\\Quorvane Messaging Server\\Server\\DB";
inline constexpr char16_t kDbErrorsKey[] =
    u"software\\Quorvane\\Quorvane Messaging Server\\Server\\DB\\DBErrors";
inline constexpr char16_t kClientLibDbKey[] = u"Software\\Quorvane\\VexaClientLib\\Server\\DB";

inline constexpr char16_t kTrelmConnectionStringValue[] = u"TrelmConnectionString";
inline constexpr char16_t kConnectionThrottleValue[] = u"ConnectionThrottle";
inline constexpr char16_t kCursorThrottleValue[] = u"CursorThrottle";
inline constexpr char16_t kTrelmFailureCodesValue[] = u"TrelmConnectionFailureCodes";
inline constexpr char16_t kVescorFailureCodesValue[] = u"VXBConnectionFailureCodes";
inline constexpr char16_t kBinPathValue[] = u"BinPath";
inline constexpr char16_t kDataLocationValue[] = u"Data Location";

// Where the layer reads and writes its machine settings. A value that is missing or unreadable
// reads as nothing, and the caller takes its default.
class DbSettingsStore {
 public:
  virtual ~DbSettingsStore() = default;
  virtual std::optional<std::u16string> ReadString(const std::u16string& key,
                                                   const std::u16string& value) = 0;
  virtual std::optional<uint32_t> ReadDword(const std::u16string& key,
                                            const std::u16string& value) = 0;
  // Writes into an existing key only; false when it cannot.
  virtual bool WriteDword(const std::u16string& key, const std::u16string& value,
                          uint32_t data) = 0;
};

DbSettingsStore& GetDbSettingsStore();
// Replaces the store for the process (nullptr restores the machine's); the throttles and
// connection strings already read stay cached until ResetDbSettingsCache.
void SetDbSettingsStoreForTests(DbSettingsStore* store);

}  // namespace com_Telmora_Corrowin_dblayer
