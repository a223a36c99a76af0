#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "lumtrail/db/connection/db_connection.h"

namespace com_Telmora_Corrowin {

// The role a registered device gets.
inline constexpr int32_t kRegisteredDeviceRole = 2;

// Who uses which device: registration with a validation code, activation under a device
// name, the names of a device's user, and one device property. User names are compared and
// stored in upper case; device names as given. Refusals of ActivateDevice and SetDeviceName
// are CExceptions with the bare text; lookups that find nothing are DBExceptions. Each
// statement stands alone: a failure part way leaves the earlier rows.
class UserDeviceStore {
 public:
  // Opens a connection of its own.
  UserDeviceStore();
  // Borrows the caller's connection, which must outlive the store.
  explicit UserDeviceStore(com_Telmora_Corrowin_dblayer::DBConnection& connection);
  ~UserDeviceStore();
  UserDeviceStore(const UserDeviceStore&) = delete;
  UserDeviceStore& operator=(const UserDeviceStore&) = delete;

  bool UserHasDevices(const std::u16string& user_name);
  bool UserHasActivatedDevice(const std::u16string& user_name);
  bool UserIdHasDevices(int32_t user_id);
  bool UserIdHasActivatedDevice(int32_t user_id);
  bool IsDeviceNameInUse(const std::u16string& device_name);
  bool DeviceExists(int32_t device_id);
  bool IsDeviceActivated(int32_t device_id);
  // DBException "DeviceId doesn't exist" when the device has no user.
  void GetDeviceUserNames(int32_t device_id, std::u16string& user_name, std::u16string& device_name,
                          std::u16string& notes_user_name);
  void GetDeviceUserDisplayNames(int32_t device_id, std::u16string& user_name,
                                 std::u16string& device_name, std::u16string& notes_user_name);
  // DBException "Device doesn't exist".
  std::u16string GetDeviceType(int32_t device_id);
  int32_t GetDeviceIdByName(const std::u16string& device_name);

  // A zero expiry is stored as NULL: the code never expires.
  void RegisterUserDevice(const std::u16string& user_name, const std::u16string& validation_code,
                          const std::u16string& notes_user_name, int32_t& device_id,
                          int32_t& user_id, const com_Telmora_Corrowin_dblayer::DateTime& expiry,
                          int32_t* user_device_id = nullptr);
  void ActivateDevice(const std::u16string& user_name, const std::u16string& validation_code,
                      const std::u16string& device_name);
  void SetDeviceName(int32_t device_id, const std::u16string& name);
  // DBException "Device doesn't exist" when the device has no configuration.
  void SetDevicePropertyValue(int32_t device_id, int32_t prop_id, const std::u16string& value,
                              com_Telmora_Corrowin_dblayer::DateTime& last_update,
                              int32_t display_mode);
  // False when nothing is stored, or the device has no configuration.
  bool GetDevicePropertyValue(int32_t device_id, int32_t prop_id, std::u16string& value,
                              com_Telmora_Corrowin_dblayer::DateTime& last_update,
                              int32_t& display_mode);

 private:
  void ReadDeviceUserNames(int32_t device_id, bool display, std::u16string& user_name,
                           std::u16string& device_name, std::u16string& notes_user_name);
  int32_t LocalNodeId();
  int32_t DeviceConfigId(int32_t device_id);

  std::unique_ptr<com_Telmora_Corrowin_dblayer::DBConnection> owned_;
  com_Telmora_Corrowin_dblayer::DBConnection& connection_;
};

void AddDeviceRole(com_Telmora_Corrowin_dblayer::DBConnection& connection, int32_t device_id,
                   int32_t role_id);

}  // namespace com_Telmora_Corrowin
