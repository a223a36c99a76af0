#include "zmprov/sync/stream/client_sync_stream.h"

#include <chrono>

namespace zm::sync {

bool ReadUnsignedParameter(OptionList& parameters, std::string_view key, uint32_t& out,
                           StreamErrorInfo& error, bool& bad, bool suffix) {
  OptionNode* node = parameters.LastMatch(key, OptionList::kMarkRead);
  if (node == nullptr) return false;
  if (node->GetUnsigned(out, suffix) != OptionResult::kOk) {
    error.SetText(StreamCode::kNotUnsigned, 0, node->Value());
    bad = true;
    return false;
  }
  return true;
}

bool ReadRangeParameter(OptionList& parameters, std::string_view key, uint32_t& low, uint32_t& high,
                        StreamErrorInfo& error, bool& bad) {
  OptionNode* node = parameters.LastMatch(key, OptionList::kMarkRead);
  if (node == nullptr) return false;
  if (node->ReadValue(low, high) != OptionResult::kOk) {
    error.SetText(StreamCode::kNotRange, 0, node->Value());
    bad = true;
    return false;
  }
  return true;
}

bool ReadBoolParameter(OptionList& parameters, std::string_view key, bool& out,
                       StreamErrorInfo& error, bool& bad) {
  OptionNode* node = parameters.LastMatch(key, OptionList::kMarkRead);
  if (node == nullptr) return false;
  if (node->GetBool(out) != OptionResult::kOk) {
    error.SetText(StreamCode::kNotBoolean, 0, node->Value());
    bad = true;
    return false;
  }
  return true;
}

bool ReadTextParameter(OptionList& parameters, std::string_view key, std::string& out) {
  OptionNode* node = parameters.LastMatch(key, OptionList::kMarkRead);
  if (node == nullptr) return false;
  out = node->Value();
  return true;
}

uint32_t NowSeconds() {
  return static_cast<uint32_t>(std::chrono::duration_cast<std::chrono::seconds>(
                                   std::chrono::system_clock::now().time_since_epoch())
                                   .count());
}

}  // namespace zm::sync
