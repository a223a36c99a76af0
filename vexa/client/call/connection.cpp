/*
 * Carries a connection from its profile through the transport session to the requests sent over
 * it. Connect opens the network connection, the crypto library and the transport context in that
 * order, applies the settings, and lets RunPathLoop find a URL prefix that the server answers;
 * ReleaseTransport undoes whatever part of this was reached. A request then goes through Send,
 * WaitForResponse and ReadResponse on the thread that uses the connection. StopOutstandingRequest
 * may come from another thread, which is why the context and connection handle are swapped under
 * handle_lock_. Device type, remembered path and clock are shared by all connections.
 */
#include "vexa/client/call/connection.h"

#include <chrono>
#include <set>

#include "vexa/client/call/call_errors.h"
#include "vexa/client/call/call_log.h"
#include "vexa/client/call/connection_settings.h"
#include "vexa/client/call/initialize.h"
#include "vexa/core/crypto/transport_crypto.h"
#include "vexa/core/error/thread_error.h"
#include "vexa/core/text/vo_string.h"

namespace vo {
namespace {

constexpr std::u16string_view kSource = u"voConnection";
constexpr size_t kMaxPasswordUnits = 255;
constexpr int32_t kDefaultDeviceType = 5;
constexpr int32_t kLastDeviceType = 10;
constexpr int32_t kCompressionOn = 9;
constexpr int32_t kStatusNotFound = 404;
constexpr int32_t kStatusForbidden = 403;
constexpr int32_t kStatusUnauthorized = 401;
// The client gives up this many seconds before the full timeout; SelectResponse shows the sum.
constexpr uint32_t kTimeoutMargin = 2;
constexpr std::u16string_view kCidToken = u"%cid%";
constexpr std::u16string_view kCidPathToken = u"%cid%/";
constexpr std::u16string_view kArchivePrefix = u"DeviceIDArchive";
// The prefix, server, port, company id and application id, each pair apart by one ":".
constexpr size_t kArchiveNameSeparators = 4;

// The URL path forms tried in order when no prefix is stored.
constexpr std::u16string_view kUrlPathTable[] = {
    u"/", u"/zqv_relay_server/client/gw_client.dll/%cid%/", u"/cli/zqrelayserver/%cid%/", u"/"};
// Index 3, the last form, has no company token. It is the only one tried without a company id, and
// the one at which the search ends.
constexpr int32_t kPathCount = static_cast<int32_t>(std::size(kUrlPathTable));

// Shared by all connections: a path that once answered 401 is tried first.
std::atomic<int32_t> remembered_path_index{-1};
std::atomic<int32_t> device_type{kDefaultDeviceType};

// The count is cut to 32 bits. Only differences between two readings are used, and unsigned
// subtraction keeps those right across a wrap.
uint32_t SteadySeconds() {
  return static_cast<uint32_t>(std::chrono::duration_cast<std::chrono::seconds>(
                                   std::chrono::steady_clock::now().time_since_epoch())
                                   .count());
}
std::atomic<CvoConnection::SecondsClock> seconds_clock{&SteadySeconds};

// Ids of connections without a name: the smallest free numbers are reused.
struct ConnectionIdPool {
  // Guards both members. The set is ordered, so its first element is the smallest free id: with 1,
  // 2 and 3 given out and 2 released, the next connection gets 2 and the one after it 4.
  std::mutex lock;
  std::set<uint32_t> released;
  uint32_t counter = 0;
};
ConnectionIdPool& IdPool() {
  static ConnectionIdPool pool;
  return pool;
}

// Status-to-error pairs of the transport's statuses that have a client code.
struct StatusError {
  int32_t status;
  int32_t error;
};
// The pairs do not follow one offset: status 34 gives 576, but 35 gives 574 and 36 gives 572. A
// new status needs its own row.
constexpr StatusError kStatusErrors[] = {
    {4, 550},  {5, 551},  {6, 552},  {7, 553},  {12, 555}, {13, 556}, {14, 557},
    {15, 558}, {16, 559}, {17, 560}, {18, 561}, {19, 562}, {20, 563}, {21, 564},
    {22, 565}, {23, 566}, {24, 567}, {25, 568}, {26, 569}, {27, 570}, {28, 571},
    {32, 573}, {33, 575}, {34, 576}, {35, 574}, {36, 572}, {37, 577}, {38, 578},
    {39, 579}, {40, 580}, {41, 581}, {42, 582}, {43, 583}};

bool EndsWith(std::u16string_view text, std::u16string_view end) {
  return text.size() >= end.size() && text.substr(text.size() - end.size()) == end;
}

const char16_t* OrNull(const std::optional<std::u16string>& text) {
  return text ? text->c_str() : nullptr;
}

std::optional<std::u16string> Copy(const char16_t* text) {
  if (text == nullptr) return std::nullopt;
  return std::u16string(text);
}

int32_t SetText(WLContext* context, int32_t id, const std::u16string& text) {
  // The setter takes a pointer to non-const data, hence the cast.
  return WLSetSetting(context, id, const_cast<char16_t*>(text.c_str()));
}

int32_t SetNumber(WLContext* context, int32_t id, int32_t value) {
  // Passes the address of the parameter, which lives only as long as this call.
  return WLSetSetting(context, id, &value);
}

// The stored prefix in the form the path loop uses; empty means the path table.
std::u16string NormalisePrefix(std::u16string prefix, const std::u16string& cid) {
  // A prefix that already ends in "/" is used as it stands, without adding the company token.
  if (prefix.empty() || EndsWith(prefix, u"/")) return prefix;
  // Any other prefix that begins with "/wm" is dropped, which sends the connect to the path table.
  if (prefix.rfind(u"/wm", 0) == 0) return {};
  if (EndsWith(prefix, u"/wm")) {
    // Removes "wm" and keeps the slash: "/abc/wm" becomes "/abc/". With company "42" the step
    // below makes it "/abc/%cid%/", and RunPathLoop turns that into "/abc/42/".
    prefix.resize(prefix.size() - 2);
  } else {
    prefix += u"/";
  }
  if (!cid.empty() && prefix.find(kCidPathToken) == std::u16string::npos &&
      prefix.find(cid) == std::u16string::npos) {
    prefix += kCidPathToken;
  }
  return prefix;
}

}  // namespace

void CvoConnection::SetSecondsClock(SecondsClock clock) {
  seconds_clock.store(clock != nullptr ? clock : &SteadySeconds);
}

int32_t CvoConnection::StatusToError(int32_t status) {
  for (const StatusError& pair : kStatusErrors) {
    if (pair.status == status) return pair.error;
  }
  // 0 means that the status has no client code; each caller then picks its own fallback.
  return 0;
}

// Leaves the profile empty: until SetProfile or CopyProfileFrom supplies a server, Connect fails
// with 2907.
CvoConnection::CvoConnection() {
  RequireVOInitialize();
  initialised_ = true;
}

CvoConnection::CvoConnection(const char16_t* server, uint16_t port, const char16_t* company_id,
                             const char16_t* activation_code, const char16_t* user_name,
                             const char16_t* password) {
  RequireVOInitialize();
  ClearLastError();
  // 255 units pass, 256 do not. A constructor has no result, so the thread's error record is the
  // only sign; no profile is set and Connect will refuse.
  if (password != nullptr && std::u16string_view(password).size() > kMaxPasswordUnits) {
    ReportError(kErrPasswordTooLong, kSource, __LINE__);
    return;
  }
  initialised_ = true;
  SetProfile(server, port, company_id, activation_code, user_name, password);
}

CvoConnection::~CvoConnection() { Disconnect(); }

// Records the error for the calling thread and hands the same code back, so that a failing step
// can report and return in one statement.
int32_t CvoConnection::Fail(int32_t code, int line, int32_t native) {
  ReportError(code, kSource, line, nullptr, native);
  return code;
}

int32_t CvoConnection::SetProfile(const char16_t* server, uint16_t port, const char16_t* company_id,
                                  const char16_t* activation_code, const char16_t* user_name,
                                  const char16_t* password) {
  // Both checks come before the profile is touched: a refused call leaves the old one in place.
  if (server == nullptr || *server == u'\0') return Fail(kErrNoServer, __LINE__);
  if (port == 0) return Fail(kErrNoPort, __LINE__);
  // Starts from an empty profile, so a connection name, device id or suffix set earlier is lost
  // and must be set again afterwards. The arguments must not point into this object's own profile,
  // which is replaced before they are copied.
  profile_ = ConnectionProfile{};
  profile_.port = port;
  profile_.server = std::u16string(server);
  // A null user name stays absent, while a null company, activation code or password becomes an
  // empty text.
  profile_.user_name = Copy(user_name);
  profile_.company_id = std::u16string(company_id != nullptr ? company_id : u"");
  profile_.activation_code = std::u16string(activation_code != nullptr ? activation_code : u"");
  profile_.password = std::u16string(password != nullptr ? password : u"");
  GetDeviceName();
  return 0;
}

void CvoConnection::SetConnectionName(const char16_t* name) {
  if (name != nullptr) profile_.connection_name = std::u16string(name);
}

void CvoConnection::SetDeviceId(const char16_t* id) {
  if (id == nullptr) return;
  profile_.device_id_override = std::u16string(id);
  // Drops the composed name, so that the next GetDeviceName builds it from the new id.
  // SetNameSuffix does the same.
  profile_.device_name.reset();
}

void CvoConnection::SetNameSuffix(const char16_t* suffix) {
  if (suffix == nullptr) return;
  profile_.name_suffix = std::u16string(suffix);
  profile_.device_name.reset();
}

// The getters return pointers into the profile, or null for an absent value. They hold only until
// the profile is next changed.
const char16_t* CvoConnection::GetServer() const { return OrNull(profile_.server); }
const char16_t* CvoConnection::GetUserName() const { return OrNull(profile_.user_name); }
const char16_t* CvoConnection::GetPassword() const { return OrNull(profile_.password); }
const char16_t* CvoConnection::GetCompanyId() const { return OrNull(profile_.company_id); }
const char16_t* CvoConnection::GetConnectionName() const {
  return OrNull(profile_.connection_name);
}
const char16_t* CvoConnection::GetActivationCode() const {
  return OrNull(profile_.activation_code);
}

std::u16string CvoConnection::GetDeviceName() {
  // Composed on the first call and kept: id "D1" with suffix "x" gives "D1__x". That first call
  // writes to the profile, so it must not run on two threads at once.
  if (!profile_.device_name) {
    if (!profile_.device_id_override) {
      profile_.device_id_override = GetConnectionSettings().DeviceId();
    }
    std::u16string name = *profile_.device_id_override;
    if (profile_.name_suffix) name += u"__" + *profile_.name_suffix;
    profile_.device_name = std::move(name);
  }
  return *profile_.device_name;
}

void CvoConnection::CopyProfileFrom(CvoConnection& other, bool keep_device_name) {
  initialised_ = true;
  // Taken complete with the other connection's suffix. Set below as the plain id, it does not get
  // the suffix a second time, because SetProfile has cleared this object's own.
  const std::u16string device_name = other.GetDeviceName();
  if (SetProfile(other.GetServer(), other.GetPort(), other.GetCompanyId(),
                 other.GetActivationCode(), other.GetUserName(), other.GetPassword()) != 0) {
    return;
  }
  // Without keep_device_name the name stays the one SetProfile composed from the settings' device
  // id. The connection name is not copied in either case.
  if (keep_device_name) SetDeviceId(device_name.c_str());
}

int32_t CvoConnection::setDeviceType(int32_t type) {
  const int32_t old = device_type.load();
  int32_t result = kErrDeviceTypeRange;
  // 0 to 10 are accepted. Any other value keeps the old type and returns 1302 without recording an
  // error. Open sessions are not touched, as the type is read during Connect.
  if (type >= 0 && type <= kLastDeviceType) {
    device_type.store(type);
    result = 0;
  }
  CallLog(kLogError, u"CvoConnection::setDeviceType from " + NumberText(old) + u" to " +
                         NumberText(device_type.load()) + u" ");
  return result;
}

int32_t CvoConnection::GetDeviceType() { return device_type.load(); }

void CvoConnection::SetUseHttps(bool use_https) { WLSetUseHttps(use_https ? 1 : 0); }

const char16_t* CvoConnection::NameForLog() const {
  return profile_.connection_name ? profile_.connection_name->c_str() : nullptr;
}

// A named connection uses its name and takes no number. Otherwise the number is kept in
// connection_id_ until ReleaseConnectionId returns it to the pool.
void CvoConnection::AssignConnectionId() {
  if (profile_.connection_name) {
    SetText(context_, WLSETTING_ConnectionId, *profile_.connection_name);
    return;
  }
  if (!connection_id_) {
    ConnectionIdPool& pool = IdPool();
    std::lock_guard guard(pool.lock);
    uint32_t id;
    if (!pool.released.empty()) {
      id = *pool.released.begin();
      pool.released.erase(pool.released.begin());
    } else {
      // Incremented before use, so the first id is 1.
      id = ++pool.counter;
    }
    connection_id_ = NumberText(id);
  }
  SetText(context_, WLSETTING_ConnectionId, *connection_id_);
}

void CvoConnection::ReleaseConnectionId() {
  if (!connection_id_) return;
  ConnectionIdPool& pool = IdPool();
  std::lock_guard guard(pool.lock);
  // The text is always a number made by AssignConnectionId, since a connection name is never
  // stored in connection_id_; the conversion can rely on that.
  pool.released.insert(static_cast<uint32_t>(
      std::stoul(std::string(connection_id_->begin(), connection_id_->end()))));
  connection_id_.reset();
}

int32_t CvoConnection::OpenConnectMethod() {
  // The zeroed structure supplies the terminator behind the name, which is copied without one.
  ConnectMethodInfo method{};
  constexpr std::u16string_view kNetwork = u"Network";
  std::copy(kNetwork.begin(), kNetwork.end(), method.name);
  method.type = CM_TypeNetwork;
  method.type_code = CM_TypeCodeNetwork;
  ConnectMethodOps* handle = nullptr;
  const int32_t result =
      CMAOpen(&method, profile_.server->c_str(), static_cast<int32_t>(profile_.port), &handle);
  // The lock is taken only to store the handle. Opening may take long, and a stop from another
  // thread must not wait for it.
  std::lock_guard guard(handle_lock_);
  connect_handle_ = result == 0 ? handle : nullptr;
  return result;
}

void CvoConnection::ReleaseTransport() {
  WLContext* context = nullptr;
  ConnectMethodOps* handle = nullptr;
  {
    std::lock_guard guard(handle_lock_);
    // Both pointers are taken out under the lock. A stop holds the same lock for its whole call,
    // so after this block no other thread can still be using the context through it.
    context = context_;
    handle = connect_handle_;
    context_ = nullptr;
    connect_handle_ = nullptr;
  }
  if (context != nullptr) {
    // The context is ended before the connection it uses is closed, and the callback table is
    // freed only when no context can call into it.
    WLEndSession(context);
    WLShutdown(context);
  }
  ReleaseConnectionId();
  if (handle != nullptr) CMAClose(handle);
  // The two flags tell which libraries this object has started, so a Connect that broke off
  // halfway is undone only as far as it got, and a second release does nothing.
  if (crypto_) {
    WLFree(table_);
    table_ = nullptr;
    CryptoShutdown();
    crypto_ = false;
  }
  if (connect_method_) {
    CMAShutdown();
    connect_method_ = false;
  }
}

void CvoConnection::Disconnect() {
  // May be called with nothing open; it then only writes the log line.
  connected_ = false;
  ReleaseTransport();
  CallLog(kLogError, NameForLog() != nullptr
                         ? u"Disconnected " + std::u16string(NameForLog()) + u" connection"
                         : std::u16string(u"Disconnected client connection"));
}

int32_t CvoConnection::ApplySettings() {
  if (SetNumber(context_, WLSETTING_DeviceType, device_type.load()) != 0) {
    return Fail(kErrSetDeviceType, __LINE__);
  }
  ConnectionSettings& settings = GetConnectionSettings();
  // A value that is not stored counts as on.
  const auto is_on = [&](std::u16string_view name) {
    return settings.ReadAdvancedFlag(name).value_or(true);
  };
  if (SetNumber(context_, WLSETTING_Compression,
                is_on(kCompressionEnabledValue) ? kCompressionOn : 0) != 0) {
    return Fail(kErrSetCompression, __LINE__);
  }
  if (SetNumber(context_, WLSETTING_Encrypt, is_on(kEncryptionEnabledValue) ? 1 : 0) != 0) {
    return Fail(kErrSetEncryption, __LINE__);
  }
  using Key = ConnectionSettings::Key;
  // Keys kept from an earlier exchange are offered to the transport. A missing or empty key is
  // left out, and a failure to set one does not stop the connect.
  if (auto key = settings.ReadKey(Key::kServerPublic); key && !key->empty()) {
    SetText(context_, WLSETTING_PublicKey, *key);
  }
  if (auto key = settings.ReadKey(Key::kServerAuth); key && !key->empty()) {
    SetText(context_, WLSETTING_AuthKey, *key);
  }
  return 0;
}

int32_t CvoConnection::Connect() {
  user_cancel_ = false;
  ClearLastError();
  // A failure from here on leaves what was opened in place; the next Connect, Disconnect or the
  // destructor releases it.
  if (!initialised_ || !profile_.server) return Fail(kErrNoServer, __LINE__);
  // A connect after a failed one starts from nothing: what the earlier one opened goes first.
  ReleaseTransport();
  if (!connect_method_) {
    if (CMAInit() != 0) return Fail(kErrConnectInit, __LINE__);
    connect_method_ = true;
  }
  if (OpenConnectMethod() != 0) return Fail(kErrConnectOpen, __LINE__);
  if (CryptoInit() != 0) return Fail(kErrCryptoInit, __LINE__);
  if (TransportCryptoCallbacks(&table_) != 0) {
    // crypto_ is not set yet, so ReleaseTransport would not undo CryptoInit; it has to be done
    // here.
    CryptoShutdown();
    return Fail(kErrCryptoTable, __LINE__);
  }
  crypto_ = true;
  WLContext* context = nullptr;
  if (WLStartup(table_, 0, 0, &context) != 0) return Fail(kErrTransportStart, __LINE__);
  int32_t connection_set = 0;
  {
    // A stop from another thread reads the context's connection under the same lock.
    std::lock_guard guard(handle_lock_);
    context_ = context;
    connection_set = WLSetSetting(context_, WLSETTING_Connection, connect_handle_);
  }
  if (connection_set != 0) return Fail(kErrSetConnection, __LINE__);
  if (SetText(context_, WLSETTING_User, profile_.user_name.value_or(u"")) != 0) {
    return Fail(kErrSetUser, __LINE__);
  }
  // An empty password is not handed over at all, whereas a missing user name is set as empty text.
  if (profile_.password && !profile_.password->empty() &&
      SetText(context_, WLSETTING_Credential, *profile_.password) != 0) {
    return Fail(kErrSetPassword, __LINE__);
  }
  if (profile_.activation_code && !profile_.activation_code->empty()) {
    // The mode is set before the code, and neither is set without an activation code.
    if (SetNumber(context_, WLSETTING_ValidationMode, 1) != 0) {
      return Fail(kErrSetValidationMode, __LINE__);
    }
    if (SetText(context_, WLSETTING_ValidationCode, *profile_.activation_code) != 0) {
      return Fail(kErrSetValidationCode, __LINE__);
    }
  }
  AssignConnectionId();
  const std::u16string company = profile_.company_id.value_or(u"");
  if (SetText(context_, WLSETTING_Company, company) != 0) return Fail(kErrSetCompany, __LINE__);
  if (SetText(context_, WLSETTING_DeviceId, GetDeviceName()) != 0) {
    return Fail(kErrSetDeviceId, __LINE__);
  }
  // The device swap and the settings must be handed over before RunPathLoop starts the session.
  if (const int32_t code = CheckDeviceSwap(); code != 0) return code;
  if (const int32_t code = ApplySettings(); code != 0) return code;
  // Company "0" counts as no company when the URL is built, though the transport still received
  // "0" above.
  const std::u16string cid = company == u"0" ? std::u16string() : company;
  const std::u16string stored = GetConnectionSettings().ReadAdvanced(kUrlPrefixValue).value_or(u"");
  if (const int32_t code = RunPathLoop(NormalisePrefix(stored, cid), stored, cid); code != 0) {
    return code;
  }
  // The path loop may return with HTTP errors still suppressed from a form that was not the last.
  WLSetSuppressHttpErrors(context_, 0);
  connected_ = true;
  CallLog(kLogError, NameForLog() != nullptr
                         ? u"Connected " + std::u16string(NameForLog()) + u" connection"
                         : std::u16string(u"Connected client connection"));
  return 0;
}

// Tries URL prefixes until a session starts. A given prefix is the only form; an empty one selects
// the path table. With company "42" and no remembered index, 404 or 403 leads from "/" through the
// two forms that contain "/42/" to the final "/". A 401 repeats the same form once, and other HTTP
// answers end the search.
int32_t CvoConnection::RunPathLoop(std::u16string prefix, const std::u16string& stored,
                                   const std::u16string& cid) {
  const bool table_mode = prefix.empty();
  const std::u16string prefix_form = prefix;
  int32_t index = 0;
  bool done = false;
  bool seen_401 = false;
  const auto fail = [&](int32_t status, int32_t http_status) {
    int32_t code = StatusToError(status);
    // The transport's own status decides first. Without a code for it, HTTP 401 gives 551 and
    // anything else 515.
    if (code == 0) code = http_status == kStatusUnauthorized ? kErrHttpAuthFailed : kErrKeyExchange;
    WLSetSuppressHttpErrors(context_, 0);
    return Fail(code, __LINE__);
  };
  while (!done) {
    if (table_mode) {
      if (cid.empty()) {
        index = kPathCount - 1;
      } else if (remembered_path_index.load() != -1) {
        index = remembered_path_index.load();
      }
      prefix = std::u16string(kUrlPathTable[index]);
      prefix = ReplaceAllText(std::move(prefix), kCidToken, cid);
      // Suppression is lifted for the last form, whose failure is the one to be reported.
      done = index == kPathCount - 1;
      WLSetSuppressHttpErrors(context_, done ? 0 : 1);
    } else {
      done = true;
      prefix = prefix_form;
      prefix = ReplaceAllText(std::move(prefix), kCidToken, cid);
      // The rewritten form is stored before it is tried. It ends in "/" from then on, so
      // NormalisePrefix leaves it alone at the next connect.
      if (prefix != stored) SaveUrlPrefix(prefix);
    }
    CallLog(kLogError, u"Connect URL: " + prefix);
    SetText(context_, WLSETTING_UrlPrefix, prefix);
    if (timeout_ != 0) SetNumber(context_, WLSETTING_HttpTimeout, timeout_);
    int32_t state = WLSESSION_NotStarted;
    if (const int32_t started = WLStartSession(context_, 0, &state); started != 0) {
      WLSetSuppressHttpErrors(context_, 0);
      return Fail(started == WL_NoServer ? kErrConnectOpen : kErrSessionStart, __LINE__, started);
    }
    // No key exchange is going on, so there are no keys to check and no prefix to store; the
    // connect counts as done.
    if (state != WLSESSION_KeyExchange) return 0;
    int32_t status = 0;
    int32_t polled = 0;
    while (state == WLSESSION_KeyExchange) {
      status = 0;  // an unreadable answer leaves no status: 515
      polled = WLGetSessionStatus(context_, &state, &status);
    }
    if (state == WLSESSION_Ready) {
      // The keys come first: a server whose key does not match must not get its prefix stored.
      if (const int32_t code = CheckAndStoreKeys(); code != 0) return code;
      SaveUrlPrefix(prefix);
      return 0;
    }
    WLEndSession(context_);
    // A timeout ends the search without asking for the HTTP answer, so the code comes from the
    // status or is 515.
    if (polled == WLERR_Timeout) return fail(status, 0);
    const int32_t http_status = WLGetLastHttpResponse();
    if (http_status == kStatusUnauthorized) {
      // The same form once more, after the basic-authentication callback had its chance: in
      // table mode the remembered index brings the loop back to it.
      remembered_path_index.store(index);
      // This overrides the value set at the top, so even the last form or a single prefix gets its
      // second try. A second 401 in a row ends the loop.
      done = seen_401;
      seen_401 = true;
    } else {
      seen_401 = false;
      remembered_path_index.store(-1);
      if (http_status != kStatusNotFound && http_status != kStatusForbidden) done = true;
    }
    if (done) return fail(status, http_status);
    // Each further try needs a fresh connection. If none can be opened, the failure reported is
    // that of the form just tried.
    if (!ReopenConnectMethod()) return fail(status, http_status);
    if (!HandConnectionToContext()) {
      WLSetSuppressHttpErrors(context_, 0);
      return Fail(kErrSetConnection, __LINE__);
    }
    // Leads to the next form after 403 or 404. After a 401 the remembered index replaces this
    // value at the top of the loop.
    ++index;
  }
  return 0;
}

bool CvoConnection::ReopenConnectMethod() {
  ConnectMethodOps* old = nullptr;
  {
    // The context lets go of the old connection before it closes, so that a stop from
    // another thread never reaches a closed one.
    std::lock_guard guard(handle_lock_);
    old = connect_handle_;
    connect_handle_ = nullptr;
    WLSetSetting(context_, WLSETTING_Connection, nullptr);
  }
  CMAClose(old);
  return OpenConnectMethod() == 0;
}

bool CvoConnection::HandConnectionToContext() {
  std::lock_guard guard(handle_lock_);
  // Set under the lock because a stop from another thread reaches the connection through the
  // context.
  return WLSetSetting(context_, WLSETTING_Connection, connect_handle_) == 0;
}

int32_t CvoConnection::CheckAndStoreKeys() {
  using Key = ConnectionSettings::Key;
  ConnectionSettings& settings = GetConnectionSettings();
  char16_t* text = nullptr;
  if (WLGetSetting(context_, WLSETTING_PublicKey, &text) == 0 && text != nullptr) {
    // Copied so that the transport's text can be freed at once and no later return has to do it.
    const std::u16string received(text);
    WLFree(text);
    const std::optional<std::u16string> pinned = settings.ReadKey(Key::kServerVerification);
    // With no stored verification key the received one is accepted and stored below, and later
    // connects are held to it. A different key fails with 584 before any stored key is changed.
    if (pinned && !pinned->empty() && *pinned != received) {
      CallLog(kLogError, u"CvoConnection::Connect - Server Public Key Verification Failed");
      WLSetSuppressHttpErrors(context_, 0);
      return Fail(kErrKeyVerification, __LINE__);
    }
    settings.WriteKey(Key::kServerPublic, received);
    settings.WriteKey(Key::kServerVerification, received);
  }
  text = nullptr;
  if (WLGetSetting(context_, WLSETTING_AuthKey, &text) == 0 && text != nullptr) {
    settings.WriteKey(Key::kServerAuth, text);
    WLFree(text);
  }
  return 0;
}

int32_t CvoConnection::SaveUrlPrefix(const std::u16string& url) {
  ConnectionSettings& settings = GetConnectionSettings();
  const std::u16string old = settings.ReadAdvanced(kUrlPrefixValue).value_or(u"");
  // An unchanged prefix causes neither a write nor a Modified entry.
  if (old == url) return 0;
  CallLog(kLogError, u"Saving URL:  old: " + old + u", new: " + url);
  const bool written = settings.WriteAdvanced(kUrlPrefixValue, url);
  // The entry is made even when the write failed. RunPathLoop ignores this function's result, so a
  // failed write is recorded as 526 without stopping the connect.
  settings.MarkModified(kUrlPrefixPropertyId, url);
  if (!written) return Fail(kErrStoreUrlPrefix, __LINE__);
  return 0;
}

std::u16string CvoConnection::ArchiveValueName() const {
  const std::u16string application = GetConnectionSettings().ApplicationId();
  const std::u16string port = NumberText(profile_.port);
  const std::u16string_view server = profile_.server ? *profile_.server : std::u16string_view();
  const std::u16string_view company =
      profile_.company_id ? *profile_.company_id : std::u16string_view();
  std::u16string name;
  name.reserve(kArchivePrefix.size() + server.size() + port.size() + company.size() +
               application.size() + kArchiveNameSeparators);
  // Server "srv", port 80, company "7" and application "app" give "DeviceIDArchive:srv:80:7:app".
  // A missing part leaves its place empty between the colons. Changing this form would hide the
  // ids archived so far.
  name.append(kArchivePrefix).append(u":").append(server).append(u":").append(port);
  name.append(u":").append(company).append(u":").append(application);
  return name;
}

int32_t CvoConnection::CheckDeviceSwap() {
  const std::optional<std::u16string> archived =
      GetConnectionSettings().ReadArchive(ArchiveValueName());
  // Nothing archived for this server, port, company and application: there is no earlier id to
  // swap from.
  if (!archived) return 0;
  const std::u16string current = GetDeviceName();
  int32_t result;
  if (*archived != current) {
    // The session's device id is already the new one; the archived id is handed over beside it, so
    // both are known when the session starts.
    result = SetText(context_, WLSETTING_ArchivedDeviceId, *archived);
    CallLog(kLogError, u"DeviceID has changed.  Invoke Device Swap.  Original '" + *archived +
                           u" and new " + current);
  } else {
    result = WLSetSetting(context_, WLSETTING_ArchivedDeviceId, nullptr);
  }
  return result != 0 ? Fail(kErrDeviceSwap, __LINE__) : 0;
}

// Remembers the name for CheckDeviceSwap at the next connect. A failed write is recorded, but the
// request goes on.
void CvoConnection::ArchiveDeviceName() {
  if (!GetConnectionSettings().WriteArchive(ArchiveValueName(), GetDeviceName())) {
    ReportError(kErrArchiveWrite, kSource, __LINE__);
  }
}

int32_t CvoConnection::Send(const char16_t* suffix, const char16_t* address_a,
                            const char16_t* address_b, WLReadFunction read, void* read_state,
                            const CvoRequestOptions* options) {
  // The body reader is released on every path that does not reach the transport.
  const auto release = [&](int32_t code, int line) {
    // A null buffer with size -1 tells the reader to let go of its state. Once WLSendRequest2 has
    // been called, this lambda must not be used any more.
    if (read != nullptr) read(read_state, nullptr, -1);
    return Fail(code, line);
  };
  if (connect_handle_ == nullptr || context_ == nullptr) {
    return release(kErrTransportStart, __LINE__);
  }
  const CvoRequestOptions defaults;
  if (options == nullptr) options = &defaults;
  // Set for each request, 0 included, since the timeout may have changed since Connect.
  if (SetNumber(context_, WLSETTING_HttpTimeout, timeout_) != 0) {
    return release(kErrSetTimeout, __LINE__);
  }
  std::u16string headers;
  // The optional passport line ends in CR LF; the device line after it is the last and has no line
  // end of its own.
  if (options->trace_passport.GetLength() > 0) {
    headers += u"dravik-passport: " + std::u16string(options->trace_passport.View()) + u"\r\n";
  }
  headers += u"X-ZARN-APPCID: " + GetDeviceName();
  if (SetText(context_, WLSETTING_ExtraHeaders, headers) != 0) {
    return release(kErrSetExtraHeaders, __LINE__);
  }
  // Read before sending, so that the time spent on the request body counts towards the timeout.
  request_start_ = seconds_clock.load()();
  const int32_t result = WLSendRequest2(suffix, context_, 0, address_a, address_b, read, read_state,
                                        options->no_authentication ? 1 : 0);
  if (result != 0) {
    return Fail(result == WLERR_NoCredential ? kErrNoCredential : kErrSendFailed, __LINE__, result);
  }
  return 0;
}

int32_t CvoConnection::SelectResponse(bool* ready) {
  const int32_t selected = WLSelect(context_);
  const uint32_t now = seconds_clock.load()();
  // With a timeout of 30 the wait ends once 28 seconds have passed, as 28 + 2 >= 30; a timeout of
  // 1 or 2 ends at the first look. The test precedes the result of the select, so an answer that
  // arrives this late is dropped too. 0 means no limit.
  if (timeout_ != 0 && now - request_start_ + kTimeoutMargin >= timeout_) {
    const std::u16string text = u"client timed out waiting for server - timeout value set as " +
                                NumberText(timeout_) + u" seconds";
    ReportError(kErrClientTimedOut, kSource, __LINE__, text.c_str(), selected < 0 ? selected : 0);
    return kErrClientTimedOut;
  }
  if (selected < 0) return FailTransfer(__LINE__, selected);
  if (selected > 0) {
    *ready = true;
    // A later wait for the same request counts from this answer and not from the sending.
    request_start_ = now;
  }
  return 0;
}

int32_t CvoConnection::WaitForResponse() {
  // A cancel is looked for before and after each wait, so that one during the wait is seen
  // before anything else happens.
  const auto cancelled = [this] {
    // The exchange takes the flag back, so one stop cancels one wait and does not reach the next
    // request.
    if (!user_cancel_.exchange(false)) return false;
    CallLog(kLogError, u"CvoConnection::WaitForResponse() - user cancel: CancelRequest");
    CancelRequest();
    return true;
  };
  bool ready = false;
  while (!ready) {
    if (cancelled()) return Fail(kErrUserCancel, __LINE__);
    // Looked at in each round before SelectResponse, which uses the context without a test.
    if (context_ == nullptr) return Fail(kErrTransportStart, __LINE__);
    if (const int32_t code = SelectResponse(&ready); code != 0) return code;
    // Comes before `ready` is acted on: a cancel wins over an answer that arrived in the same
    // wait.
    if (cancelled()) return Fail(kErrUserCancel, __LINE__);
    ArchiveDeviceName();
  }
  return 0;
}

int32_t CvoConnection::ReadResponse(void* buffer, int32_t size, int32_t* count) {
  *count = 0;
  // The count is already 0, so a caller that looks at it after a failure finds no data.
  if (context_ == nullptr) return Fail(kErrTransportStart, __LINE__);
  const int32_t result = WLReadResponse(context_, buffer, size, count);
  // Negative results are transport failures and close the connection; others go back to the caller
  // unchanged.
  if (result < 0) return FailTransfer(__LINE__, result);
  return result;
}

int32_t CvoConnection::FailTransfer(int32_t line, int32_t transport_result) {
  int32_t status = 0;
  int32_t connection_status = 0;
  // The status must be read before Disconnect, which destroys the context. Status 7 gives 553, and
  // a status without a code gives 516.
  WLGetStatus(context_, &status, &connection_status);
  int32_t code = StatusToError(status);
  if (code == 0) code = kErrSendFailed;
  ReportError(code, kSource, line, nullptr, transport_result);
  // From here on the context is null, so further sends and reads fail with 506 until the next
  // Connect.
  Disconnect();
  return code;
}

int32_t CvoConnection::CancelRequest() {
  // Reads the context without the lock and therefore belongs on the connection's own thread; other
  // threads use StopOutstandingRequest.
  if (context_ != nullptr) {
    CallLog(kLogError, u"CvoConnection::CancelRequest(): WLCancelRequest");
    WLCancelRequest(context_);
  }
  return 0;
}

void CvoConnection::StopOutstandingRequest() {
  CallLog(kLogError, u"CvoConnection::StopOutstandingRequest(): mbUserCancelled = true");
  // Set before the transport is stopped, so that a wait which the stop wakes finds the flag. With
  // no wait running it stays set until the next WaitForResponse or Connect clears it.
  user_cancel_ = true;
  // Held during the call, so that ReleaseTransport cannot end the context meanwhile.
  std::lock_guard guard(handle_lock_);
  if (context_ != nullptr) WLStopOutstandingRequest(context_);
}

}  // namespace vo
