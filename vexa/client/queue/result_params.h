#pragma once

#include <cstdint>
#include <string_view>

#include "vexa/core/error/thread_error.h"
#include "vexa/core/param/params.h"

namespace vo {

// Names and values of the parameters that the queues add to calls and results.
inline constexpr std::u16string_view kErrorCodeParam = u"EC";
inline constexpr std::u16string_view kNativeCodeParam = u"NEC";
inline constexpr std::u16string_view kMessageParam = u"MSG";
inline constexpr std::u16string_view kDetailParam = u"DET";
inline constexpr std::u16string_view kSourceParam = u"SRC";
inline constexpr std::u16string_view kRunningParam = u"VEXA^PROC";
inline constexpr int32_t kRunningValue = 87876;
inline constexpr std::u16string_view kRetryCountParam = u"MIF^MRC";

// Appends an int parameter of a kind.
CvoParam* AddIntParam(CvoParams* params, std::u16string_view name, int32_t kind, int32_t value);
// Replaces the list by the five parameters of an error: "EC", "NEC", "MSG", "DET", "SRC".
void AddErrorParams(CvoParams* params, const ThreadErrorState& error);
// Removes every request-id parameter and appends one (int, kind 5, no name) with the id.
void SetRequestIdParam(CvoParams* params, int32_t request_id);
// The first request-id parameter (kind 5), or none.
CvoParam* FindRequestIdParam(CvoParams* params);
// Replaces the list by the marker of a request still running and its request id.
void SetRunningMarker(CvoParams* params, int32_t request_id);

}  // namespace vo
