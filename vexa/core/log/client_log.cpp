#include "vexa/core/log/client_log.h"

#include <algorithm>
#include <charconv>
#include <chrono>
#include <filesystem>
#include <functional>
#include <limits>
#include <mutex>
#include <vector>

#include "common/text/wide_string.h"
#include "common/time/date_time.h"
#include "platform/file/path_change.h"
#include "platform/home.h"
#include "platform/text/code_page.h"
#include "platform/text/wide_format.h"
#include "platform/time/civil_time.h"
#include "platform/time/clock.h"
#include "vexa/core/error/error_codes.h"
#include "vexa/core/error/thread_error.h"
#include "vexa/core/store/folders.h"
#include "vexa/core/text/native_path.h"
#include "vexa/core/text/vo_string.h"

namespace vo {
namespace {

constexpr std::u16string_view kSource = u"vexaLog";
constexpr char16_t kLogFileName[] = u"vexaLog.txt";
constexpr char16_t kBackupSuffix[] = u".bak";
constexpr char16_t kVersion[] = u"3,0,13,8778";
constexpr char16_t kPlatform[] = u"Linux";
constexpr size_t kTimeColumn = 9;
constexpr size_t kDbLineLimit = 512;
constexpr uint32_t kDbErrorCategory = 16;
constexpr size_t kFirstFormatBuffer = 512;
constexpr size_t kNumberDigits = 24;
constexpr char16_t kFirstNonAscii = 0x80;
// How often the size is taken from the file, for the writes of others and a cut.
constexpr auto kSizeInterval = std::chrono::seconds(1);

std::unique_ptr<CvexaLog>& Global() {
  static std::unique_ptr<CvexaLog> log;
  return log;
}

std::mutex& GlobalLock() {
  static std::mutex lock;
  return lock;
}

void (*g_db_first_use)() = nullptr;
std::once_flag g_db_first_use_once;

std::u16string FormatV(const char16_t* format, va_list args) {
  std::vector<char16_t> buffer(kFirstFormatBuffer);
  for (;;) {
    va_list copy;
    va_copy(copy, args);
    const int n = platform::FormatWideCounted(buffer.data(), buffer.size(), format, copy);
    va_end(copy);
    if (n >= 0 && static_cast<size_t>(n) < buffer.size()) {
      return std::u16string(buffer.data(), static_cast<size_t>(n));
    }
    buffer.resize(buffer.size() * 2);
  }
}

std::u16string Format(const char16_t* format, ...) {
  va_list args;
  va_start(args, format);
  std::u16string out = FormatV(format, args);
  va_end(args);
  return out;
}

// A stable number for the calling thread, for the mapping line.
uint32_t ThreadNumber() {
  return static_cast<uint32_t>(std::hash<std::thread::id>()(std::this_thread::get_id()));
}

// The current local time in ISO 8601 basic form. A busy log writes many lines a second, so the
// text is made again only when the second changes.
std::u16string NowIso() {
  static std::mutex clock_lock;
  static int64_t made_for = std::numeric_limits<int64_t>::min();
  static std::u16string made;
  const auto now = platform::CurrentClock().Now();
  const int64_t second = std::chrono::floor<std::chrono::seconds>(now.time_since_epoch()).count();
  std::lock_guard<std::mutex> hold(clock_lock);
  if (second != made_for) {
    const platform::CivilTime local = platform::LocalCivilTime(now);
    DateTime time;
    time.SetDateTime(local.year, local.month, local.day, local.hour, local.minute, local.second);
    CWideString text;
    time.FormatISO8601(text, false);
    made.assign(text.View());
    made_for = second;
  }
  return made;
}

// The time column of a line: the last characters of the local time (day, hours, minutes and
// seconds). Each thread keeps its own copy for the second it was made in.
std::string_view TimeColumn() {
  thread_local int64_t made_for = std::numeric_limits<int64_t>::min();
  thread_local std::string column;
  const auto now = platform::CurrentClock().Now();
  const int64_t second = std::chrono::floor<std::chrono::seconds>(now.time_since_epoch()).count();
  if (second != made_for) {
    const std::u16string iso = NowIso();
    const std::u16string_view tail =
        iso.size() > kTimeColumn ? std::u16string_view(iso).substr(iso.size() - kTimeColumn) : iso;
    column.clear();
    for (const char16_t c : tail) column += static_cast<char>(c);  // digits and "T" only
    made_for = second;
  }
  return column;
}

void AppendNumber(std::string& line, int64_t value) {
  char digits[kNumberDigits];
  const auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
  line.append(digits, end);
}

// The text in the ANSI code page, as the file keeps it.
void AppendText(std::string& line, std::u16string_view text) {
  // A line ends where the text would end as a C string.
  text = text.substr(0, text.find(u'\0'));
  // Nearly every line is ASCII, which UTF-8 (the usual code page) keeps as it is: those go
  // straight into the line, without a converted copy.
  if (platform::GetAnsiCodePage() == platform::kCodePageUtf8 &&
      std::all_of(text.begin(), text.end(), [](char16_t c) { return c < kFirstNonAscii; })) {
    const size_t start = line.size();
    line.resize(start + text.size());
    std::transform(text.begin(), text.end(), line.begin() + static_cast<ptrdiff_t>(start),
                   [](char16_t c) { return static_cast<char>(c); });
    return;
  }
  const std::optional<std::string> narrow =
      platform::WideToCodePage(text, platform::GetAnsiCodePage());
  line += narrow ? *narrow : Utf8Text(text);
}

// Log files and short thread ids are told apart by this number, not by the log's address.
std::atomic<uint64_t> g_next_serial{1};

}  // namespace

bool CvexaLog::Start(std::u16string_view file_name, uint32_t size_limit_kb, int32_t level,
                     std::u16string_view app_id) {
  std::lock_guard<std::mutex> hold(GlobalLock());
  if (Global() != nullptr) {
    Global()->SetSizeLimitKB(size_limit_kb);
    Global()->SetLevel(level);
    return true;
  }
  Global().reset(new CvexaLog(std::u16string(file_name)));
  CvexaLog& log = *Global();
  log.file_name_ = file_name;
  const bool opened = log.Open(uint64_t{size_limit_kb} * kKilobyte, level, app_id);
  if (!opened) ReportError(kErrLogOpen, kSource, __LINE__);
  log.Write(Format(u"VexaLog Logging Level: %lu", static_cast<uint32_t>(level)), level);
  log.Write(u"AppId: " + std::u16string(app_id), level);
  log.Write(std::u16string(u"Kvo Version Number: ") + kVersion, level);
  return opened;
}

CvexaLog* CvexaLog::Get() {
  std::lock_guard<std::mutex> hold(GlobalLock());
  return Global().get();
}

void CvexaLog::Stop() {
  std::lock_guard<std::mutex> hold(GlobalLock());
  Global().reset();
}

CvexaLog::CvexaLog(std::u16string file_name)
    : path_(std::move(file_name)), serial_(g_next_serial.fetch_add(1)) {}

bool CvexaLog::Open(uint64_t size_limit, int32_t level, std::u16string_view app_id) {
  size_limit_ = size_limit;
  level_ = level;
  {
    CvoAutoLock hold(&lock_);
    const std::u16string folder = GetDataFolder();
    path_ = app_id.empty() ? folder + u"\\" + file_name_
                           : folder + u"\\" + SanitizeName(app_id) + u"_" + file_name_;
    native_path_ = NativePath(path_);
    native_backup_path_ = NativePath(path_ + kBackupSuffix);
    file_.Close();
    if (!FileForAppend()) return false;
    file_.Close();
    enabled_ = true;
  }
  Write(Format(u"Starting Log. Platform %s. Current time: %s", kPlatform, NowIso().c_str()),
        kLogError);
  return true;
}

CvexaLog::~CvexaLog() = default;

void CvexaLog::Close() {
  CvoAutoLock hold(&lock_);
  file_.Close();
}

bool CvexaLog::FileForAppend() {
  if (file_.IsOpen()) {
    if (file_.StillNamed()) return true;
    file_.Close();
  }
  if (!file_.Open(native_path_)) return false;
  // A new file is the user's alone, and so is one that another program made.
  platform::SetPathPermissions(native_path_, platform::kPrivateFileMode);
  const int64_t end = file_.End();
  written_size_ = end > 0 ? static_cast<uint64_t>(end) : 0;
  size_taken_ = platform::CurrentClock().Ticks();
  return true;
}

std::string& CvexaLog::BeginLine() {
  // Made in the thread's own buffer, outside the log's lock.
  thread_local std::string line;
  const int32_t id = GetShortThreadId();
  line.assign(TimeColumn());
  line += ", T";
  AppendNumber(line, id);
  line += ", ";
  return line;
}

bool CvexaLog::Write(std::u16string_view text, int32_t level) {
  if (!enabled_) return false;
  if (level > level_) return true;
  if (text.empty()) return false;
  std::string& line = BeginLine();
  AppendText(line, text);
  line += "\r\n";
  return RollOver(line, level);
}

bool CvexaLog::WriteError(int32_t first_code, int32_t second_code, std::u16string_view text,
                          int32_t level) {
  if (!enabled_) return false;
  if (level > level_) return true;
  std::string& line = BeginLine();
  AppendNumber(line, first_code);
  line += ", ";
  AppendNumber(line, second_code);
  if (!text.empty()) {
    line += ' ';
    AppendText(line, text);
  }
  line += "\r\n";
  return RollOver(line, level);
}

bool CvexaLog::RollOver(std::string_view line, int32_t level) {
  if (level > level_) return true;
  CvoAutoLock hold(&lock_);
  if (!FileForAppend()) return false;
  // The file's own size counts: it is taken now and then, and before every move to the backup.
  const auto now = platform::CurrentClock().Ticks();
  if (written_size_ > size_limit_ || now - size_taken_ >= kSizeInterval) {
    if (const int64_t end = file_.End(); end >= 0) written_size_ = static_cast<uint64_t>(end);
    size_taken_ = now;
  }
  if (written_size_ > size_limit_) {
    file_.Close();
    platform::RemovePath(native_backup_path_);
    platform::RenamePath(native_path_, native_backup_path_);
    if (!FileForAppend()) return false;
  }
  if (!file_.Append(line)) {
    file_.Close();
    return false;
  }
  written_size_ += line.size();
  return true;
}

int32_t CvexaLog::GetShortThreadId() {
  // A thread keeps the id it was given; the map, under the lock, gives it once.
  struct CachedId {
    uint64_t serial = 0;
    int32_t id = 0;
  };
  thread_local CachedId cached;
  if (cached.serial == serial_) return cached.id;
  CvoAutoLock hold(&lock_);
  const std::thread::id self = std::this_thread::get_id();
  if (auto found = short_ids_.find(self); found != short_ids_.end()) {
    cached = {serial_, found->second};
    return found->second;
  }
  const int32_t id = next_short_id_++;
  short_ids_[self] = id;
  cached = {serial_, id};
  Write(Format(u"ThreadID = %u maps to short thread id T%ld", ThreadNumber(), id), kLogError);
  return id;
}

bool StartClientLog(uint32_t size_limit_kb, int32_t level, std::u16string_view app_id) {
  return CvexaLog::Start(kLogFileName, size_limit_kb, level, app_id);
}

void SetVexaDbLogFirstUseHook(void (*hook)()) { g_db_first_use = hook; }

bool VexaDbLog(uint32_t category, const char16_t* format, ...) {
  std::call_once(g_db_first_use_once, [] {
    if (g_db_first_use != nullptr) g_db_first_use();
  });
  CvexaLog* log = CvexaLog::Get();
  const int32_t level = category == kDbErrorCategory ? kLogError : kLogTrace;
  if (log == nullptr || level > log->level()) return log != nullptr;
  std::u16string text = Format(u"%10x| ", category);
  va_list args;
  va_start(args, format);
  text += FormatV(format, args);
  va_end(args);
  if (text.size() > kDbLineLimit) text.resize(kDbLineLimit);
  while (!text.empty() && (text.back() == u'\n' || text.back() == u'\r')) text.pop_back();
  return log->Write(text, level);
}

}  // namespace vo
