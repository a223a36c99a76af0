#pragma once

#include <cstdint>
#include <string>

// The road of a passport thread's records to the server's domain log, a component outside this
// library. The records go to a registered sink, else to the ZarnBridge plug-in (zarn_bridge.h);
// when neither is there every forward fails with a CException, which the trace engine reports
// and ignores. A device's user and properties come from the configuration store unless another
// source is registered.
namespace lumtrail {

// The 17 values the domain log receives, in its order.
struct DomainLogRecord {
  std::u16string node_id;   // computer name
  int64_t create_time = 0;  // milliseconds since 1970-01-01 UTC
  int64_t thread_id = 0;
  std::u16string application_id;  // device property 2902
  std::u16string device_id;       // the passport's device name
  std::u16string user_name;       // the device's user
  std::u16string domain;          // device property 7
  std::u16string package;         // always empty
  std::u16string security_conf;   // device property 2900
  bool has_error = false;         // the record is an Error
  std::u16string type;            // "XML"
  std::u16string log_level;       // "Debug", "Info", "Warn", "Error" or "Disable"
  std::u16string bucket_name;     // "MESSAGING_SERVER"
  std::u16string category;        // "lumtrail.dll"
  std::u16string transaction_id;
  std::u16string root_context_id;
  std::u16string log_message;  // the XML record
};

// Receives forwarded records. Called on the tracing thread under the module's lock, so it must
// not trace into the module it serves except through "ZarnBridge". Reports failure by throwing
// com_Telmora_Corrowin::CException.
class DomainLogSink {
 public:
  virtual ~DomainLogSink() = default;
  virtual int32_t TraceToDomainLog(const DomainLogRecord& record) = 0;
  // The value of the property `name` of a data source's properties file; "" when none has it.
  virtual std::u16string GetDatasourceProperty(const std::u16string& data_source,
                                               const std::u16string& properties_file,
                                               const std::u16string& name) = 0;
};

// What the configuration store knows of a device.
struct DeviceProfile {
  std::u16string user_name;
  std::u16string application_id;  // property 2902
  std::u16string domain;          // property 7
  std::u16string security_conf;   // property 2900
};

class DeviceProfileSource {
 public:
  virtual ~DeviceProfileSource() = default;
  // May throw CException; device id 0 is a device that was not found, which is still sent.
  virtual DeviceProfile ReadDeviceProfile(int32_t device_id) = 0;
};

// Registers the sink or source for the process (null removes it). The object must outlive
// every trace call that may use it.
void SetDomainLogSink(DomainLogSink* sink);
void SetDeviceProfileSource(DeviceProfileSource* source);

// The bridge's data-source lookup: a CException without a bridge.
std::u16string GetDatasourceProperty(const std::u16string& data_source,
                                     const std::u16string& properties_file,
                                     const std::u16string& name);

// Hands the record to the bridge; a CException without one.
int32_t CallDomainLog(const DomainLogRecord& record);
// The device's profile from the registered source, else from the configuration store.
DeviceProfile ReadDeviceProfile(int32_t device_id);

}  // namespace lumtrail
