#include "vexa/core/settings/client_provision.h"

#include <array>
#include <filesystem>
#include <optional>
#include <vector>

#include "common/codec/letter_nibble.h"
#include "platform/file/path_status.h"
#include "platform/file/whole_file.h"
#include "platform/home.h"
#include "platform/registry/registry.h"
#include "platform/text/code_page.h"
#include "platform/text/wide_chars.h"
#include "vexa/core/folders/server_keys.h"
#include "vexa/core/log/client_log.h"
#include "vexa/core/settings/settings_keys.h"
#include "vexa/core/text/file_helpers.h"
#include "vexa/core/text/native_path.h"
#include "vexa/core/text/vo_string.h"

namespace vo {
namespace {

// Content of this many units or more is refused as a whole.
constexpr size_t kMaxContentUnits = 1024;
constexpr uint8_t kByteOrderMark[] = {0xFF, 0xFE};
constexpr std::u16string_view kLogPrefix = u"CClientProvision::ImportProvisioningFileData  ";

enum class ApplyPath { kRecorded, kUnrecorded, kVerificationKey, kProtocol };

struct FileKey {
  std::u16string_view key;
  std::u16string_view short_key;  // empty when there is none
  uint32_t id;
  ApplyPath path;
  std::u16string_view log_label;
};

// In the order in which the values are applied.
constexpr std::array<FileKey, 9> kFileKeys = {{
    {u"servername=", u"s=", kPropServerName, ApplyPath::kRecorded, u"server: "},
    {u"serverport=", u"p=", kPropServerPort, ApplyPath::kRecorded, u"port: "},
    {u"companyid=", u"c=", kPropCompanyId, ApplyPath::kRecorded, u"company ID: "},
    {u"username=", u"u=", kPropUserName, ApplyPath::kUnrecorded, u"user: "},
    {u"activationcode=", u"a=", kPropActivationCode, ApplyPath::kUnrecorded, u"activation code: "},
    {u"serververificationkey=", u"", kPropServerVerificationKey, ApplyPath::kVerificationKey,
     u"verification key: "},
    {u"autoreghint=", u"", kPropAutoRegistrationHint, ApplyPath::kUnrecorded, u"autoreg hint: "},
    {u"urlsuffix=", u"", kPropUrlPrefix, ApplyPath::kRecorded, u"url suffix: "},
    {u"protocol=", u"", kPropUseHttps, ApplyPath::kProtocol, u"protocol: "},
}};

void Log(std::u16string_view text) {
  if (CvexaLog* log = CvexaLog::Get()) log->Write(text, kLogError);
}

bool Exists(const std::u16string& path) { return platform::PathExists(NativePath(path)); }

bool StartsWithNoCase(std::u16string_view text, std::u16string_view prefix) {
  if (prefix.empty() || text.size() < prefix.size()) return false;
  return EqualsIgnoreCase(text.substr(0, prefix.size()), prefix);
}

// The file's text, or nothing when it cannot be read, is empty or is too large.
std::optional<std::u16string> ReadContent(std::u16string_view file_path) {
  // A byte order mark and as many units as make a file too large, in either form.
  constexpr size_t kReadLimit = sizeof(kByteOrderMark) + kMaxContentUnits * sizeof(char16_t);
  const std::optional<std::string> content =
      platform::ReadFileStart(NativePath(file_path), kReadLimit);
  if (!content) return std::nullopt;
  std::string_view bytes = *content;
  const bool wide = bytes.size() >= sizeof(kByteOrderMark) &&
                    static_cast<uint8_t>(bytes[0]) == kByteOrderMark[0] &&
                    static_cast<uint8_t>(bytes[1]) == kByteOrderMark[1];
  if (wide) {
    Log(u"CClientProvision::ImportProvisioningFileData parse unicode.");
    bytes.remove_prefix(sizeof(kByteOrderMark));
  } else {
    Log(u"CClientProvision::ImportProvisioningFileData parse ascii.");
    bytes = bytes.substr(0, kMaxContentUnits);
  }
  const size_t got = bytes.size();
  const size_t units = wide ? got / sizeof(char16_t) : got;
  if (units == 0 || units >= kMaxContentUnits) return std::nullopt;
  if (!wide) {
    return platform::CodePageToWide(bytes, platform::kCodePageAnsi);
  }
  std::u16string text(units, u'\0');
  for (size_t i = 0; i < units; ++i) {
    text[i] = static_cast<char16_t>(static_cast<uint8_t>(bytes[2 * i]) |
                                    static_cast<uint8_t>(bytes[2 * i + 1]) << 8);
  }
  return text;
}

bool IsLineEnd(char16_t c) { return c == u'\n' || c == u'\r' || c == u';'; }

// The lines of the file: each ends at a line feed, a carriage return or a semicolon, and white
// space and further semicolons after a line end are skipped.
std::vector<std::u16string_view> SplitLines(std::u16string_view text) {
  std::vector<std::u16string_view> lines;
  size_t at = 0;
  while (at < text.size()) {
    size_t end = at;
    while (end < text.size() && !IsLineEnd(text[end])) ++end;
    lines.push_back(text.substr(at, end - at));
    at = end;
    while (at < text.size() && (text[at] == u';' || platform::IsWideSpace(text[at]))) ++at;
  }
  return lines;
}

std::u16string LetterForm(const std::vector<uint8_t>& bytes) {
  std::vector<uint8_t> copy(bytes);
  auto count = static_cast<uint16_t>(copy.size());
  uint8_t* data = copy.data();
  char16_t* letters = nullptr;
  if (copy.size() > UINT16_MAX ||
      LetterNibbleCodec(&data, &count, &letters, kBytesToLetters) != 0 || letters == nullptr) {
    return std::u16string();
  }
  std::u16string text(letters);
  delete[] letters;
  return text;
}

}  // namespace

CClientProvision::CClientProvision(CClientSettings* settings, std::u16string_view app_id)
    : settings_(settings), app_name_(SanitizeName(app_id)) {}

std::u16string CClientProvision::FileName() const {
  return u"Quorvane_Messaging_" + app_name_ + u".cfg";
}

bool CClientProvision::ProvisionDevice(const char16_t* path_pointer) {
  std::u16string path = path_pointer != nullptr ? path_pointer : u"";
  if (!path.empty()) {
    if (!Exists(path)) return false;
  } else {
    std::filesystem::path folder;
    if (platform::EnsureHomeFolder(platform::HomeFolder::kData, &folder) ==
        platform::SystemError::kSuccess) {
      path = WidePath(folder.string()) + u"/Quorvane/VOMessaging/" + FileName();
    } else {
      path = u"/" + FileName();
    }
    if (!Exists(path)) {
      Log(u"CClientProvision::ProvisionDevice: no file found: " + path);
      path = GetAppPath() + u"/" + FileName();
      if (!Exists(path)) {
        Log(u"CClientProvision::ProvisionDevice: no file found.");
        return false;
      }
    }
  }
  Log(u"CClientProvision::ProvisionDevice: found file: " + path);
  const bool result = ImportProvisioningFileData(path);
  Log(std::u16string(u"CClientProvision::ImportProvisioningFileData returned: ") +
      (result ? u"true" : u"false"));
  return result;
}

bool CClientProvision::ImportProvisioningFileData(std::u16string_view file_path) {
  const std::optional<std::u16string> content = ReadContent(file_path);
  if (!content) return false;
  std::array<std::optional<std::u16string>, kFileKeys.size()> values;
  for (const std::u16string_view line : SplitLines(*content)) {
    for (size_t k = 0; k < kFileKeys.size(); ++k) {
      const FileKey& key = kFileKeys[k];
      const std::u16string_view matched = StartsWithNoCase(line, key.key)         ? key.key
                                          : StartsWithNoCase(line, key.short_key) ? key.short_key
                                                                                  : u"";
      if (matched.empty()) continue;
      values[k] = std::u16string(line.substr(matched.size()));
      break;
    }
  }
  bool seen = false;
  for (const auto& value : values) seen = seen || value.has_value();
  if (!seen) return false;

  bool result = true;
  bool verification_key_set = false;
  for (size_t k = 0; k < kFileKeys.size(); ++k) {
    if (!values[k]) continue;
    const FileKey& key = kFileKeys[k];
    const std::u16string& value = *values[k];
    switch (key.path) {
      case ApplyPath::kRecorded:
      case ApplyPath::kUnrecorded:
        Log(std::u16string(kLogPrefix) + std::u16string(key.log_label) +
            (key.id == kPropActivationCode ? u"" : value));
        if (settings_->StoreChecked(key.id, value, key.path == ApplyPath::kRecorded) !=
            kSettingsOk) {
          result = false;
        }
        break;
      case ApplyPath::kVerificationKey: {
        if (value.empty()) break;
        std::u16string text = value;
        const std::vector<uint8_t> bytes = DecodeBase64Groups(value);
        if (!bytes.empty()) {
          text = LetterForm(bytes);
          Log(std::u16string(kLogPrefix) + std::u16string(key.log_label) + text);
        } else {
          Log(std::u16string(kLogPrefix) + u"ERROR: Cannot decode verification key: " + value);
        }
        if (settings_->SetValue(key.id, text.c_str()) != kSettingsOk) result = false;
        verification_key_set = true;
        break;
      }
      case ApplyPath::kProtocol: {
        Log(std::u16string(kLogPrefix) + std::u16string(key.log_label) + value);
        const char16_t* flag = StartsWithNoCase(value, u"HTTPS")  ? u"1"
                               : StartsWithNoCase(value, u"HTTP") ? u"0"
                                                                  : nullptr;
        if (flag == nullptr) {
          Log(std::u16string(kLogPrefix) + u"unsupported protocol!");
        } else if (settings_->SetValue(key.id, flag) != kSettingsOk) {
          result = false;
        }
        break;
      }
    }
    if (key.id == kPropServerVerificationKey && verification_key_set && settings_->IsConfigured()) {
      // The next connection fetches the server's key afresh.
      platform::Registry(platform::RegistryHive::kCurrentUser)
          .DeleteValue(settings_->config_path(), kServerPublicKeyValue);
    }
  }
  return result;
}

}  // namespace vo
