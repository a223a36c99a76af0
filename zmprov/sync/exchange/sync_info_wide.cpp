#include "zmprov/sync/exchange/sync_info_wide.h"

#include <string_view>

#include "zmprov/engine/collation/db_charset.h"

namespace zm::sync {
namespace {

enum class Target { kDatabase, kAnsi };

uint32_t Units(const char16_t* text) {
  return static_cast<uint32_t>(std::u16string_view(text).size());
}

std::string Convert(const char16_t* text, Target target) {
  const uint32_t units = Units(text);
  // A UTF-16 unit becomes at most three bytes in either character set.
  constexpr size_t kMaxBytesPerUnit = 3;
  std::string out(units * kMaxBytesPerUnit + 1, '\0');
  auto* bytes = reinterpret_cast<uint8_t*>(out.data());
  const size_t n = target == Target::kDatabase
                       ? WideToDbChars(bytes, out.size(), text, units, false, nullptr)
                       : WideToAnsiBuf(bytes, out.size(), text, units, false, nullptr);
  out.resize(n);
  return out;
}

}  // namespace

std::unique_ptr<NarrowSyncInfo> SyncInfoFromWide(const SyncInfoRecordWide& w) {
  auto narrow = std::make_unique<NarrowSyncInfo>();
  SyncInfoRecord& r = narrow->record;
  SyncInfoInit(r);
  // Reserved up front, so that the pointers into the texts stay valid while they are added.
  constexpr size_t kTextFields = 7;
  narrow->texts.reserve(kTextFields + w.auth_parm_count);
  const auto text = [&](const char16_t* value, Target target) -> const char* {
    if (value == nullptr) return nullptr;
    narrow->texts.push_back(Convert(value, target));
    return narrow->texts.back().c_str();
  };
  r.user_name = text(w.user_name, Target::kDatabase);
  r.password = text(w.password, Target::kDatabase);
  r.new_password = text(w.new_password, Target::kDatabase);
  r.script_version = text(w.script_version, Target::kDatabase);
  r.stream = w.stream;
  r.stream_parms = text(w.stream_parms, Target::kAnsi);
  r.observer = w.observer;
  r.user_data = w.user_data;
  r.upload_only = w.upload_only;
  r.download_only = w.download_only;
  r.send_download_ack = w.send_download_ack;
  r.send_column_names = w.send_column_names;
  r.ping = w.ping;
  r.keep_partial_download = w.keep_partial_download;
  r.continue_download = w.continue_download;
  r.publications = text(w.publications, Target::kDatabase);
  r.additional_parms = text(w.additional_parms, Target::kDatabase);
  for (uint8_t i = 0; w.auth_parms != nullptr && i < w.auth_parm_count; ++i) {
    narrow->auth_pointers.push_back(text(w.auth_parms[i], Target::kDatabase));
  }
  r.auth_parm_count = w.auth_parms == nullptr ? 0 : w.auth_parm_count;
  r.auth_parms = narrow->auth_pointers.empty() ? nullptr : narrow->auth_pointers.data();
  return narrow;
}

}  // namespace zm::sync
