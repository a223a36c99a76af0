#include "vexa/client/version/server_version.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "common/text/wide_string.h"
#include "platform/text/ascii.h"
#include "platform/text/code_page.h"
#include "platform/text/wide_chars.h"
#include "vexa/client/call/call_errors.h"
#include "vexa/client/call/call_log.h"
#include "vexa/client/call/connection.h"
#include "vexa/client/call/connection_settings.h"
#include "vexa/core/error/thread_error.h"

namespace vo {
namespace {

constexpr uint16_t kVersionTimeoutSeconds = 60;
constexpr int32_t kReadPiece = 1024;
constexpr double kSecondsPerDay = 86400.0;
constexpr int kVersionComponents = 4;
constexpr std::u16string_view kJvoFeature = u"jvo";
constexpr std::u16string_view kJvoSinceVersion = u"2.2.0.0";
constexpr std::u16string_view kUnknownVersion = u"Unknown";

std::u16string_view Trim(std::u16string_view text) {
  while (!text.empty() && platform::IsWideSpace(text.back())) text.remove_suffix(1);
  while (!text.empty() && platform::IsWideSpace(text.front())) text.remove_prefix(1);
  return text;
}

// The runtime's text-to-integer reading: blanks, an optional sign, leading digits.
int32_t LeadingInteger(std::u16string_view text) {
  size_t i = 0;
  while (i < text.size() && platform::IsWideSpace(text[i])) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == u'-' || text[i] == u'+')) negative = text[i++] == u'-';
  int64_t value = 0;
  constexpr int64_t kLimit = 2147483647;
  for (; i < text.size() && text[i] >= u'0' && text[i] <= u'9'; ++i) {
    value = std::min(value * 10 + (text[i] - u'0'), kLimit + 1);
  }
  if (negative) value = -value;
  return static_cast<int32_t>(std::clamp<int64_t>(value, -kLimit - 1, kLimit));
}

// An empty body: the version request carries nothing.
int32_t EmptyBody(void*, void*, int32_t) { return 0; }

}  // namespace

ServerVersionInfo::Record& ServerVersionInfo::record() {
  static Record current;
  return current;
}

std::recursive_mutex& ServerVersionInfo::lock() {
  static std::recursive_mutex version_lock;
  return version_lock;
}

void ServerVersionInfo::Reset() {
  std::lock_guard guard(lock());
  ClearPersisted();
  record() = Record{};
}

std::u16string ServerVersionInfo::GetVersion() {
  std::lock_guard guard(lock());
  if (record().version_text.empty()) LoadPersisted();
  return record().version_text;
}

int32_t ServerVersionInfo::GetProtocolVersion() {
  std::lock_guard guard(lock());
  return record().protocol_version;
}

DateTime ServerVersionInfo::GetLastRefresh() {
  std::lock_guard guard(lock());
  return record().last_refresh;
}

int32_t ServerVersionInfo::GetRefreshPeriod() {
  std::lock_guard guard(lock());
  return record().refresh_period;
}

void ServerVersionInfo::SetRefreshPeriod(int32_t seconds) {
  std::lock_guard guard(lock());
  record().refresh_period = std::max(seconds, 0);
}

bool ServerVersionInfo::IsStale() {
  std::lock_guard guard(lock());
  const Record& r = record();
  if (r.last_refresh.GetValue() == 0) return true;
  if (r.refresh_period <= 0) return false;
  const double elapsed = (DateTime::Now().GetValue() - r.last_refresh.GetValue()) * kSecondsPerDay;
  return static_cast<int64_t>(elapsed) > r.refresh_period;
}

void ServerVersionInfo::ParseLocked(std::u16string_view text) {
  Record& r = record();
  bool saw_jvo = false;
  while (!text.empty()) {
    const size_t end = text.find(u'\n');
    const std::u16string_view line = Trim(text.substr(0, end));
    text = end == std::u16string_view::npos ? std::u16string_view() : text.substr(end + 1);
    const size_t equals = line.find(u'=');
    if (line.empty() || equals == std::u16string_view::npos ||
        line.find(u'=', equals + 1) != std::u16string_view::npos) {
      continue;
    }
    const std::u16string_view key = line.substr(0, equals);
    const std::u16string_view value = line.substr(equals + 1);
    if (key == u"ServerVersionString") {
      r.version_text = std::u16string(value);
    } else if (key == u"VOProtocolVersion") {
      r.protocol_version = LeadingInteger(value);
    } else if (key == kJvoFeature) {
      saw_jvo = true;
      r.jvo_capable = value != u"false";
    }
  }
  if (!saw_jvo) r.jvo_capable = VersionAtLeast(r.version_text, kJvoSinceVersion);
}

void ServerVersionInfo::ParseVersionInfo(std::u16string_view text) {
  std::lock_guard guard(lock());
  ParseLocked(text);
}

void ServerVersionInfo::PersistVersionInfo(std::u16string_view text, const DateTime& time) {
  ConnectionSettings& settings = GetConnectionSettings();
  settings.WriteAdvanced(kServerVersionValue, text);
  CWideString iso;
  if (time.FormatISO8601(iso, false) == 0)
    settings.WriteAdvanced(kVersionRefreshTimeValue, iso.View());
  CallLog(kLogTrace, u"ServerVersionInfo::PersistVersionInfo : " + std::u16string(text));
}

void ServerVersionInfo::LoadPersisted() {
  std::lock_guard guard(lock());
  ConnectionSettings& settings = GetConnectionSettings();
  if (auto text = settings.ReadAdvanced(kServerVersionValue); text && !text->empty()) {
    ParseLocked(*text);
  }
  if (auto time = settings.ReadAdvanced(kVersionRefreshTimeValue); time && !time->empty()) {
    DateTime parsed;
    if (parsed.ParseISO8601(*time) == 0) record().last_refresh = parsed;
  }
}

void ServerVersionInfo::ClearPersisted() {
  ConnectionSettings& settings = GetConnectionSettings();
  settings.WriteAdvanced(kServerVersionValue, u"");
  settings.WriteAdvanced(kVersionRefreshTimeValue, u"");
}

bool ServerVersionInfo::IsServerCapableOf(std::u16string_view feature) {
  if (!platform::AsciiEqualsIgnoringCase(feature, kJvoFeature)) return false;
  std::lock_guard guard(lock());
  if (record().jvo_capable) return true;
  if (GetVersion().empty()) {
    CallLog(kLogTrace, u"IsServerCapableOf() failed. No version.");
    return false;
  }
  return record().jvo_capable;
}

void ServerVersionInfo::RefreshVersionInfo(CvoConnection& source) {
  if (source.GetServer() == nullptr || *source.GetServer() == u'\0' ||
      source.GetUserName() == nullptr || *source.GetUserName() == u'\0') {
    CallLog(kLogTrace, u"RefreshVersionInfo incomplete settings.");
    return;
  }
  ClearLastError();
  std::lock_guard guard(lock());
  CvoConnection connection;
  connection.CopyProfileFrom(source, true);
  connection.set_timeout(kVersionTimeoutSeconds);
  if (connection.Connect() != 0) {
    CallLog(kLogTrace, u"Failed to connect for server version.");
    return;
  }
  const std::u16string url =
      u"wm://getversion?getversion=y&port=" + NumberText(connection.GetPort());
  if (connection.Send(u"wm", u"vo://", url.c_str(), &EmptyBody, nullptr, nullptr) != 0) {
    CallLog(kLogTrace, u"Failed to retrieve server version.");
    ClearLastError();
    return;
  }
  const int32_t waited = connection.WaitForResponse();
  if (waited == 0) {
    std::vector<uint8_t> bytes;
    int32_t result = 0;
    for (;;) {
      uint8_t piece[kReadPiece];
      int32_t count = 0;
      result = connection.ReadResponse(piece, kReadPiece, &count);
      if (result != 0 || count <= 0) break;
      bytes.insert(bytes.end(), piece, piece + count);
    }
    // Only a body read to its end counts: a cut one leaves the record as it was.
    if (GetThreadErrorState().NativeCode() == WLERR_EndOfData) {
      const std::string narrow(bytes.begin(), bytes.end());
      const std::u16string text =
          platform::CodePageToWide(narrow.c_str(), platform::kCodePageAnsi).value_or(u"");
      ParseLocked(text);
      record().last_refresh = DateTime::Now();
      PersistVersionInfo(text, record().last_refresh);
    }
  } else if (waited == kErrVersionUnknownA || waited == kErrVersionUnknownB) {
    record().version_text = std::u16string(kUnknownVersion);
    record().last_refresh = DateTime::Now();
    PersistVersionInfo(u"ServerVersionString=Unknown", record().last_refresh);
  }
  ClearLastError();
}

bool VersionAtLeast(std::u16string_view a, std::u16string_view b) {
  if (a.empty() || b.empty()) return false;
  const auto split = [](std::u16string_view text) {
    std::vector<int32_t> parts;
    while (static_cast<int>(parts.size()) < kVersionComponents && !text.empty()) {
      const size_t dot = text.find(u'.');
      parts.push_back(LeadingInteger(text.substr(0, dot)));
      if (dot == std::u16string_view::npos) break;
      text = text.substr(dot + 1);
    }
    parts.resize(kVersionComponents, 0);
    return parts;
  };
  const std::vector<int32_t> left = split(a);
  const std::vector<int32_t> right = split(b);
  for (int i = 0; i < kVersionComponents; ++i) {
    if (left[i] != right[i]) return left[i] > right[i];
  }
  return true;
}

std::u16string UrlEncode(std::u16string_view text) {
  constexpr std::u16string_view kKept = u"*+-./=_";
  constexpr char16_t kHex[] = u"0123456789ABCDEF";
  std::u16string out;
  for (char16_t c : text) {
    if (platform::IsAsciiLetterOrDigit(c) || kKept.find(c) != std::u16string_view::npos) {
      out += c;
      continue;
    }
    const auto low = static_cast<uint8_t>(c & 0xFF);
    out += u'%';
    out += kHex[low >> 4];
    out += kHex[low & 0xF];
  }
  return out;
}

}  // namespace vo
