// The connection-string family: a parsed option list handed to the caller as a handle.

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "quorvane/zmprov.h"
#include "zmprov/api/exports/conn_string_handle.h"
#include "zmprov/api/exports/export_frame.h"
#include "zmprov/api/runtime/narrow_copy.h"
#include "zmprov/engine/options/option_list.h"

namespace zm::api {
namespace {

constexpr char kSeparator = ';';
constexpr std::string_view kUserIdAlias = "user id";
constexpr std::string_view kUserIdKey = "UID";
constexpr uint32_t kFindFlags = OptionList::kMarkRead | OptionList::kMarkDuplicates;
constexpr int32_t kStatusNoMemory = static_cast<int32_t>(OptionResult::kNoMemory);

// Enters the value of the last "user id" under UID, keeping its quote, and marks the alias
// entries so that the text an open reads leaves them out.
void CopyUserIdAlias(OptionList& list) {
  const OptionNode* alias = list.LastMatch(kUserIdAlias, kFindFlags);
  if (alias == nullptr || alias->Value().empty()) return;
  const std::string value = alias->Value();
  const char quote = (alias->flags() & OptionNode::kQuoted) ? alias->quote() : '\0';
  list.SetFlags(kUserIdAlias, OptionNode::kAliasCopied);
  list.Append(kUserIdKey, value, quote);
}

}  // namespace

SqlCode ConnectionTextForOpen(const ZMConnString& handle, std::string& text) {
  if (handle.list.Count() == 0) return SqlCode::kEmptyConnectionString;
  const size_t size = handle.list.ToText({}, kSeparator, OptionNode::kAliasCopied);
  text.assign(size, '\0');
  handle.list.ToText(text, kSeparator, OptionNode::kAliasCopied);
  text.resize(size - 1);
  return SqlCode::kOk;
}

}  // namespace zm::api

using zm::api::NoThrow;
using zm::runtime::AnsiCopy;

extern "C" {

ZMConnString* ZMNativeConnStringCreate(const char16_t* text, int32_t* status) {
  return NoThrow<ZMConnString*>(nullptr, [&]() -> ZMConnString* {
    if (status != nullptr) *status = zm::api::kStatusNoMemory;
    const AnsiCopy narrow(text);
    if (!narrow.Ok()) return nullptr;
    auto handle = std::make_unique<ZMConnString>();
    const zm::OptionResult parsed = handle->list.Parse(narrow.View());
    if (status != nullptr) *status = static_cast<int32_t>(parsed);
    if (parsed != zm::OptionResult::kOk) return nullptr;
    zm::api::CopyUserIdAlias(handle->list);
    return handle.release();
  });
}

void ZMNativeConnStringDestroy(ZMConnString* list) { delete list; }

int32_t ZMNativeConnStringGetFullString(ZMConnString* list, char16_t* buffer, int32_t capacity) {
  return NoThrow<int32_t>(0, [&]() -> int32_t {
    if (buffer == nullptr) {
      return static_cast<int32_t>(list->list.ToText({}, zm::api::kSeparator));
    }
    if (capacity <= 0) return 0;
    // Zeroed, so that no byte past the text is ever converted uninitialised.
    std::vector<char> narrow(static_cast<size_t>(capacity), '\0');
    list->list.ToText(narrow, zm::api::kSeparator);
    std::u16string wide =
        zm::runtime::WideFrom<zm::runtime::NarrowTarget::kAnsi>(std::string_view(narrow.data()));
    zm::runtime::WipeText(narrow);
    zm::api::CopyTextBounded(buffer, capacity, wide);
    const size_t written = std::min(wide.size(), static_cast<size_t>(capacity) - 1) + 1;
    zm::runtime::WipeText(wide);
    return static_cast<int32_t>(written);
  });
}

int32_t ZMNativeConnStringGetItem(ZMConnString* list, const char16_t* key, char16_t* buffer,
                                  int32_t capacity) {
  return NoThrow<int32_t>(0, [&]() -> int32_t {
    const AnsiCopy narrow_key(key);
    if (!narrow_key.Ok() || buffer == nullptr) return 0;
    std::string_view value;
    if (list->list.FindString(narrow_key.View(), value, zm::api::kFindFlags) !=
        zm::OptionResult::kOk) {
      return 0;
    }
    std::u16string wide = zm::runtime::WideFrom<zm::runtime::NarrowTarget::kAnsi>(value);
    const bool fits = capacity > 0 && wide.size() < static_cast<size_t>(capacity);
    if (fits) zm::api::CopyTextBounded(buffer, capacity, wide);
    zm::runtime::WipeText(wide);
    return fits ? 1 : 0;
  });
}

int32_t ZMNativeConnStringAppendItem(ZMConnString* list, const char16_t* key,
                                     const char16_t* value) {
  return NoThrow<int32_t>(0, [&]() -> int32_t {
    const AnsiCopy narrow_key(key);
    const AnsiCopy narrow_value(value);
    if (!narrow_key.Ok() || !narrow_value.Ok()) return 0;
    const std::optional<char> quote = zm::QuoteForAppending(narrow_key.View(), narrow_value.View());
    if (!quote) return 0;
    return list->list.Append(narrow_key.View(), narrow_value.View(), *quote) ==
                   zm::OptionResult::kOk
               ? 1
               : 0;
  });
}

}  // extern "C"
