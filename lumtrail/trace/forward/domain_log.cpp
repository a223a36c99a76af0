#include "lumtrail/trace/forward/domain_log.h"

#include <atomic>

#include "lumtrail/db/value/exceptions.h"
#include "lumtrail/trace/forward/config_device_profile.h"
#include "lumtrail/trace/forward/zarn_bridge.h"

namespace lumtrail {
namespace {

std::atomic<DomainLogSink*> domain_log_sink{nullptr};
std::atomic<DeviceProfileSource*> device_profile_source{nullptr};

DomainLogSink& RequireSink() {
  DomainLogSink* sink = domain_log_sink.load(std::memory_order_acquire);
  return sink != nullptr ? *sink : ZarnBridgeSink();
}

}  // namespace

void SetDomainLogSink(DomainLogSink* sink) {
  domain_log_sink.store(sink, std::memory_order_release);
}

void SetDeviceProfileSource(DeviceProfileSource* source) {
  device_profile_source.store(source, std::memory_order_release);
}

std::u16string GetDatasourceProperty(const std::u16string& data_source,
                                     const std::u16string& properties_file,
                                     const std::u16string& name) {
  return RequireSink().GetDatasourceProperty(data_source, properties_file, name);
}

int32_t CallDomainLog(const DomainLogRecord& record) {
  return RequireSink().TraceToDomainLog(record);
}

DeviceProfile ReadDeviceProfile(int32_t device_id) {
  DeviceProfileSource* source = device_profile_source.load(std::memory_order_acquire);
  if (source != nullptr) return source->ReadDeviceProfile(device_id);
  static ConfigDeviceProfileSource configuration_store;
  return configuration_store.ReadDeviceProfile(device_id);
}

}  // namespace lumtrail
