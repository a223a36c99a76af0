/*
 * Opens connections for the two products, keeps the process-wide count of them under a throttle
 * and works out the connection string each product needs. OpenDBConnection and
 * OpenVescorDBConnection fetch a string, which is built from the machine settings on first use and
 * then cached, and pass it to CreateDBConnection, which takes a count and picks the class. A count
 * taken there must be matched by one call of ReturnConnectionCount. Sessions that renewal gives up
 * while they still look open go to RetireConnection, which holds them.
 */
#include "lumtrail/db/connection/connection_factory.h"

#include <atomic>
#include <filesystem>
#include <mutex>
#include <vector>

#include "common/codec/base64.h"
#include "lumtrail/db/connection/db_settings.h"
#include "lumtrail/db/connection/product_connections.h"
#include "lumtrail/db/value/exceptions.h"
#include "platform/database/module_names.h"
#include "platform/file/path_status.h"
#include "platform/file/whole_file.h"
#include "platform/home.h"
#include "platform/text/ascii.h"
#include "platform/text/utf.h"

namespace com_Telmora_Corrowin_dblayer {
namespace {

constexpr int32_t kDefaultConnectionThrottle = 2000;
constexpr int32_t kDefaultCursorThrottle = 47;
constexpr char16_t kDefaultTrelmFailureCodes[] = u"-308";
constexpr size_t kShortestEncodedString = 5;
constexpr char16_t kProviderPrefix[] = u"Provider=";
constexpr char16_t kVescorMarker[] = u"Vescor";
constexpr char kDefaultDatabaseFile[] = "lumtrail.db";
constexpr char16_t kUnknownModule[] = u"Unknown";

constexpr char kVescorSettingsFile[] = "vxbsettings.ini";
constexpr char kVescorSection[] = "CWRT";
constexpr char kServerTypeKey[] = "SERVER_TYPE";
constexpr char kServerNameKey[] = "SERVER_NAME";
constexpr int32_t kRemoteServerType = 2;
constexpr size_t kMaxServerName = 259;
constexpr char16_t kVescorStringStart[] =
    u"Provider=Vescor.OLEDB.1;User ID=vxbsys;Persist Security Info=False;Vescor Security "
    u"Mode=VXB_IGNORERIGHTS;Vescor Filter Options=RESPECT_WHEN_COUNTING;Vescor Server Type=";

// State shared by the whole process. The counters are atomic and need no lock; strings_lock guards
// both cached strings, where empty means not built yet, and retired_lock guards the parked
// sessions.
struct FactoryState {
  std::atomic<int32_t> connection_count{0};
  std::atomic<int32_t> connection_throttle{0};  // 0: not read yet
  std::atomic<int32_t> cursor_throttle{0};
  std::mutex strings_lock;
  std::u16string trelm_string;
  std::u16string vescor_string;
  std::mutex retired_lock;
  // Parked sessions stay open for the life of the process, by design of the renewal.
  std::vector<std::unique_ptr<platform::database::Connection>> retired;
};

// Never destroyed: connections may close from static destructors of other modules.
FactoryState& State() {
  static FactoryState* state = new FactoryState();
  return *state;
}

// Reads a limit once and keeps it in the cache. Since 0 marks an unread cache, a setting of 0 is
// returned as 0 and read again on the next call.
int32_t ReadThrottle(std::atomic<int32_t>& cache, const char16_t* value, int32_t fallback) {
  int32_t throttle = cache.load();
  if (throttle != 0) return throttle;
  const auto read = GetDbSettingsStore().ReadDword(kClientLibDbKey, value);
  throttle = read ? static_cast<int32_t>(*read) : fallback;
  cache.store(throttle);
  return throttle;
}

std::u16string DecodeTrelmString(const std::u16string& setting) {
  // The setting is Base64 text; its characters are ASCII, as the ANSI code page gives them.
  std::string narrow = platform::Utf16ToUtf8(setting);
  if (!narrow.empty() && narrow.back() == '\0') narrow.pop_back();
  const CByteArray encoded(static_cast<int32_t>(narrow.size()),
                           reinterpret_cast<const uint8_t*>(narrow.data()));
  CByteArray bytes;
  if (Base64Decode(encoded, bytes) != 0) {
    throw DBException(u"Failed to decode the TrelmConnectionString.");
  }
  std::u16string decoded;
  // Joins two bytes into one unit, low byte first: 0x50 0x00 gives 0x0050, the letter P. The bound
  // i + 1 leaves out an odd last byte, and a zero unit ends the text.
  for (int32_t i = 0; i + 1 < bytes.GetSize(); i += 2) {
    const auto unit = static_cast<char16_t>(bytes.GetData()[i] | (bytes.GetData()[i + 1] << 8));
    if (unit == u'\0') break;
    decoded += unit;
  }
  return decoded;
}

std::u16string DefaultTrelmString() {
  std::filesystem::path folder;
  if (platform::EnsureHomeFolder(platform::HomeFolder::kState, &folder) !=
      platform::SystemError::kSuccess) {
    // A folder that cannot be prepared is no error here: its path still goes into the string.
    folder = platform::HomeFolderPath(platform::HomeFolder::kState);
  }
  std::u16string path = platform::Utf8ToUtf16((folder / kDefaultDatabaseFile).string());
  std::u16string quoted;
  for (const char16_t c : path) {
    quoted += c;
    // A quote inside the quoted Data Source is doubled, so that it does not end the value: a
    // folder named a"b is written a""b.
    if (c == u'"') quoted += c;
  }
  return u"Provider=SQLite;Data Source=\"" + quoted + u"\"";
}

std::u16string FileName(const std::u16string& path) {
  const size_t slash = path.find_last_of(u"/\\");
  if (path.empty()) return kUnknownModule;
  return slash == std::u16string::npos ? path : path.substr(slash + 1);
}

// A key of an INI section, as the system's profile reader finds it: names ignore case and
// surrounding blanks.
std::string ReadIniValue(const std::filesystem::path& file, const std::string& section,
                         const std::string& key) {
  const auto trim = [](const std::string& text) {
    const size_t first = text.find_first_not_of(" \t\r");
    if (first == std::string::npos) return std::string();
    return text.substr(first, text.find_last_not_of(" \t\r") - first + 1);
  };
  // A file that cannot be read counts as empty, so the caller gets the same empty string as for a
  // missing key.
  const std::string text = platform::ReadWholeFile(file).value_or(std::string());
  bool in_section = false;
  for (size_t start = 0; start < text.size();) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    const std::string line = trim(text.substr(start, end - start));
    start = end + 1;
    if (line.empty() || line[0] == ';') continue;
    if (line.front() == '[') {
      const size_t close = line.find(']');
      // For [CWRT] the closing bracket is at 5, so the four characters from 1 are the name. Each
      // header sets the flag anew, so another section's header, or one without a closing bracket,
      // ends the current section.
      in_section =
          close != std::string::npos && platform::AsciiLowerText(trim(line.substr(1, close - 1))) ==
                                            platform::AsciiLowerText(section);
      continue;
    }
    // Only the first equals sign splits the line, so a value may hold more of them. The first
    // matching key wins, even when its value is empty.
    const size_t equals = line.find('=');
    if (in_section && equals != std::string::npos &&
        platform::AsciiLowerText(trim(line.substr(0, equals))) == platform::AsciiLowerText(key)) {
      return trim(line.substr(equals + 1));
    }
  }
  return std::string();
}

std::u16string ReadServerString(const char16_t* key, const char16_t* value) {
  return GetDbSettingsStore().ReadString(key, value).value_or(std::u16string());
}

// Looks beside the binaries first and falls back to the data folder, where the file is not checked
// for. An empty path means that BinPath is not set; BuildVescorString then keeps the remote type,
// finds no server name and throws.
std::filesystem::path VescorSettingsFilePath() {
  const std::u16string bin = ReadServerString(kServerRootKey, kBinPathValue);
  if (bin.empty()) return {};
  std::filesystem::path path =
      std::filesystem::path(platform::Utf16ToUtf8(bin)) / kVescorSettingsFile;
  if (platform::PathExists(path)) return path;
  const std::u16string data = ReadServerString(kServerKey, kDataLocationValue);
  if (data.empty()) throw DBException(u"Could not retrieve Corrowin Data Directory");
  return std::filesystem::path(platform::Utf16ToUtf8(data)) / kVescorSettingsFile;
}

std::u16string BuildVescorString() {
  const std::filesystem::path file = VescorSettingsFilePath();
  int32_t server_type = kRemoteServerType;
  std::string server_name;
  if (!file.empty()) {
    const std::string type = ReadIniValue(file, kVescorSection, kServerTypeKey);
    // Text without a leading number parses to 0, which selects the local server; a missing or
    // empty value keeps the remote default.
    if (!type.empty()) server_type = static_cast<int32_t>(std::strtol(type.c_str(), nullptr, 10));
  }
  std::u16string text = kVescorStringStart;
  if (server_type == kRemoteServerType) {
    if (!file.empty()) server_name = ReadIniValue(file, kVescorSection, kServerNameKey);
    if (server_name.size() > kMaxServerName) server_name.resize(kMaxServerName);
    if (server_name.empty())
      throw DBException(u"Could not retrieve values from Vescor settings file");
    text += u"VXB_REMOTE_SERVER;Data Source=" + platform::Utf8ToUtf16(server_name);
  } else {
    text += u"VXB_LOCAL_SERVER;Data Source=" + ReadServerString(kServerKey, kDataLocationValue);
  }
  // A remote server named HOST ends up as Data Source=HOST\CRW\CRW.dct.
  return text + u"\\CRW" + u"\\" + u"CRW.dct";
}

}  // namespace

std::unique_ptr<DBConnection> OpenDBConnection() {
  return CreateDBConnection(GetTrelmConnectionString());
}

std::unique_ptr<DBConnection> OpenVescorDBConnection() {
  return CreateDBConnection(GetVescorConnectionString());
}

std::unique_ptr<DBConnection> CreateDBConnection(const std::u16string& connection_string) {
  FactoryState& state = State();
  // Counts first and checks after, so that two threads cannot both take the last place. With a
  // throttle of 2000, the 2000th connection passes; the 2001st gives its count back and throws.
  if (state.connection_count.fetch_add(1) + 1 > GetConnectionThrottle()) {
    state.connection_count.fetch_sub(1);
    throw ExceededThrottleException(u"Connection count is at throttle limit");
  }
  // The constructors give the count back when they throw.
  if (connection_string.find(kVescorMarker) != std::u16string::npos) {
    return std::make_unique<VescorConnection>(connection_string);
  }
  return std::make_unique<TrelmConnection>(connection_string);
}

std::u16string GetTrelmConnectionString() {
  FactoryState& state = State();
  // Held while the setting is read and decoded, so threads that come together build the string
  // once. If decoding throws, nothing is cached and the next call starts afresh.
  std::lock_guard<std::mutex> guard(state.strings_lock);
  if (state.trelm_string.empty()) {
    const auto setting = GetDbSettingsStore().ReadString(kServerKey, kTrelmConnectionStringValue);
    std::u16string text;
    if (!setting || setting->empty()) {
      text = DefaultTrelmString();
    } else if (setting->size() >= kShortestEncodedString &&
               setting->rfind(kProviderPrefix, 0) != 0) {
      // Reached by text of five or more characters that does not start with the provider prefix,
      // compared with case. Shorter text is used as it stands.
      text = DecodeTrelmString(*setting);
    } else {
      text = *setting;
    }
    state.trelm_string = text;
  }
  return state.trelm_string;
}

std::u16string GetVescorConnectionString() {
  FactoryState& state = State();
  std::lock_guard<std::mutex> guard(state.strings_lock);
  if (state.vescor_string.empty()) state.vescor_string = BuildVescorString();
  return state.vescor_string;
}

int32_t GetConnectionThrottle() {
  return ReadThrottle(State().connection_throttle, kConnectionThrottleValue,
                      kDefaultConnectionThrottle);
}

int32_t GetCursorThrottle() {
  return ReadThrottle(State().cursor_throttle, kCursorThrottleValue, kDefaultCursorThrottle);
}

int32_t GetConnectionCount() { return State().connection_count.load(); }

// There is no floor at 0: a second return for the same connection would let more connections
// through than the throttle allows.
void ReturnConnectionCount() { State().connection_count.fetch_sub(1); }

// The Trelm default covers a missing setting only; one that is present but empty leaves no codes.
// The Vescor codes have no default. Neither is cached here, so a change applies from the next
// call.
std::u16string GetConnectionFailureCodes(int32_t db_type) {
  if (db_type == kVescorDBType) return ReadServerString(kServerDbKey, kVescorFailureCodesValue);
  return GetDbSettingsStore()
      .ReadString(kServerDbKey, kTrelmFailureCodesValue)
      .value_or(kDefaultTrelmFailureCodes);
}

// Leaves the connection count and the parked sessions alone, as they describe live objects and not
// settings.
void ResetDbSettingsCache() {
  FactoryState& state = State();
  state.connection_throttle.store(0);
  state.cursor_throttle.store(0);
  std::lock_guard<std::mutex> guard(state.strings_lock);
  state.trelm_string.clear();
  state.vescor_string.clear();
}

std::u16string GetProcessModuleNames() {
  return FileName(platform::database::ExecutableFileName()) + u":" +
         FileName(platform::database::OwnModuleFileName());
}

void RetireConnection(std::unique_ptr<platform::database::Connection> connection) {
  FactoryState& state = State();
  std::lock_guard<std::mutex> guard(state.retired_lock);
  state.retired.push_back(std::move(connection));
  // Written under the lock, so that the last write carries the highest number. The result is
  // ignored; the session stays parked either way.
  GetDbSettingsStore().WriteDword(kDbErrorsKey, GetProcessModuleNames(),
                                  static_cast<uint32_t>(state.retired.size()));
}

}  // namespace com_Telmora_Corrowin_dblayer
