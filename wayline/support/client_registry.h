#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace wayline {

// Registry helpers of the client's machine settings, under the local machine's hive. The key
// paths get the suffix that the application set (SetRegSuffixForWaylinelib).
enum ClientRegistryResult : int32_t {
  kRegistryOk = 0,
  kRegistryBadArgument = -1,
  kRegistryNoMemory = -2,
  kRegistryWriteFailed = -400,
  kRegistryReadFailed = -401,
  kRegistryOpenFailed = -402,
  kRegistryCreated = -403,
  kRegistryDeleteFailed = -404,
};

// An opened key: its path below the hive's root.
struct ClientRegistryKey {
  std::u16string path;
};

// The kind of device the client runs on, as the client software records it; "windows" when
// nothing else is recorded.
std::u16string GetClientDeviceType();

// Opens "software\Quorvane\Messaging Client" + suffix + "\" + name: 0; when absent and `create`
// is set it is created (-403); otherwise -402.
int32_t OpenClientRegistryKey(const char16_t* name, bool create,
                              std::unique_ptr<ClientRegistryKey>* key);
// The same under "software\Quorvane\Quorvane Messaging Server Windows Client".
int32_t OpenServerClientRegistryKey(const char16_t* name, bool create,
                                    std::unique_ptr<ClientRegistryKey>* key);
// Writes a string value (a null text deletes the value; with no value name either, the key
// with its sub-keys goes).
int32_t WriteClientRegistryValue(const ClientRegistryKey& key, const char16_t* subkey,
                                 const char16_t* value_name, const char16_t* text);
// Reads a value's bytes, two zero bytes added.
int32_t ReadClientRegistryValue(const ClientRegistryKey& key, const char16_t* subkey,
                                const char16_t* value_name, std::vector<uint8_t>* data);
int32_t DeleteServerClientRegistryKey(const char16_t* name);

// The local weekday as one bit (Sunday 64 ... Saturday 1), hour and minute.
void GetLocalTimeParts(uint8_t* day_bit, uint8_t* hour, uint8_t* minute);
int64_t GetSecondsSince1970();
// The system's major version + minor version / 1000, read once.
double GetOSVersion();

}  // namespace wayline
