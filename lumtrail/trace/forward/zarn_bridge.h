#pragma once

#include <cstdint>

#include "lumtrail/trace/forward/domain_log.h"

// The domain log's bridge as a plug-in: the library "ZarnBridge" (libZarnBridge.so beside this
// one) with two C entry points. Each returns 0 on success; any other value is a failure whose
// text (UTF-16, cut and terminated) is in `error`, and reaches the trace engine as a
// CException. Texts are zero-terminated UTF-16; none is kept after the call.
extern "C" {
using ZarnTraceToDomainLogFunction = int32_t (*)(
    const char16_t* node_id, int64_t create_time, int64_t thread_id, const char16_t* application_id,
    const char16_t* device_id, const char16_t* user_name, const char16_t* domain,
    const char16_t* package, const char16_t* security_conf, int32_t has_error, const char16_t* type,
    const char16_t* log_level, const char16_t* bucket_name, const char16_t* category,
    const char16_t* transaction_id, const char16_t* root_context_id, const char16_t* log_message,
    int32_t* result, char16_t* error, int32_t error_chars);
// `value` receives the property's value (cut and terminated); "" when no property has the name.
using ZarnGetDatasourcePropertyFunction = int32_t (*)(const char16_t* data_source,
                                                      const char16_t* properties_file,
                                                      const char16_t* name, char16_t* value,
                                                      int32_t value_chars, char16_t* error,
                                                      int32_t error_chars);
}

namespace lumtrail {

inline constexpr char kZarnBridgeLibrary[] = "ZarnBridge";
inline constexpr char kZarnTraceToDomainLog[] = "ZarnTraceToDomainLog";
inline constexpr char kZarnGetDatasourceProperty[] = "ZarnGetDatasourceProperty";

// The sink used when none is registered: loads the plug-in on first use (once per process).
// A missing library or entry point is a CException at each call.
DomainLogSink& ZarnBridgeSink();

}  // namespace lumtrail
