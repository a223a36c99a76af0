#include "vexa/core/log/client_log.h"

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <limits>
#include <mutex>
#include <vector>

#include "common/text/wide_string.h"
#include "common/time/date_time.h"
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

// Opens the log for appending; a new file is the user's alone.
std::FILE* OpenForAppend(const std::filesystem::path& path) {
  std::FILE* file = std::fopen(path.c_str(), "ab");
  if (file != nullptr) {
    std::error_code ignored;
    std::filesystem::permissions(path, platform::kPrivateFileMode, ignored);
  }
  return file;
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
    std::FILE* file = OpenForAppend(native_path_);
    if (file == nullptr) return false;
    std::fclose(file);
    enabled_ = true;
  }
  Write(Format(u"Starting Log. Platform %s. Current time: %s", kPlatform, NowIso().c_str()),
        kLogError);
  return true;
}

CvexaLog::~CvexaLog() { CloseFile(); }

void CvexaLog::Close() {
  CvoAutoLock hold(&lock_);
  CloseFile();
}

void CvexaLog::CloseFile() {
  if (file_ != nullptr) std::fclose(file_);
  file_ = nullptr;
}

std::FILE* CvexaLog::FileForAppend() {
  // One look at the path tells whether someone else removed, replaced or cut the file.
  std::error_code error;
  const uintmax_t on_disk = std::filesystem::file_size(native_path_, error);
  if (file_ != nullptr && (error || on_disk != written_size_)) CloseFile();
  if (file_ == nullptr) {
    file_ = OpenForAppend(native_path_);
    if (file_ == nullptr) return nullptr;
    std::fseek(file_, 0, SEEK_END);
    const long size = std::ftell(file_);
    written_size_ = size > 0 ? static_cast<uint64_t>(size) : 0;
  }
  return file_;
}

std::u16string CvexaLog::TimeColumn() const {
  const std::u16string now = NowIso();
  return now.size() > kTimeColumn ? now.substr(now.size() - kTimeColumn) : now;
}

bool CvexaLog::Write(std::u16string_view text, int32_t level) {
  if (!enabled_) return false;
  if (level > level_) return true;
  if (text.empty()) return false;
  const std::u16string line = Format(u"%s, T%ld, %s\n", TimeColumn().c_str(), GetShortThreadId(),
                                     std::u16string(text).c_str());
  return RollOver(line, level);
}

bool CvexaLog::WriteError(int32_t first_code, int32_t second_code, std::u16string_view text,
                          int32_t level) {
  if (!enabled_) return false;
  if (level > level_) return true;
  const int32_t id = GetShortThreadId();
  const std::u16string line =
      text.empty()
          ? Format(u"%s, T%ld, %ld, %ld\n", TimeColumn().c_str(), id, first_code, second_code)
          : Format(u"%s, T%ld, %ld, %ld %s\n", TimeColumn().c_str(), id, first_code, second_code,
                   std::u16string(text).c_str());
  return RollOver(line, level);
}

bool CvexaLog::RollOver(std::u16string_view line, int32_t level) {
  if (level > level_) return true;
  CvoAutoLock hold(&lock_);
  std::FILE* file = FileForAppend();
  if (file == nullptr) return false;
  if (written_size_ > size_limit_) {
    CloseFile();
    std::error_code ignored;
    std::filesystem::remove(native_backup_path_, ignored);
    std::filesystem::rename(native_path_, native_backup_path_, ignored);
    file = FileForAppend();
    if (file == nullptr) return false;
  }
  // The line in the ANSI code page, its line feed as carriage return and line feed.
  std::u16string text(line);
  if (!text.empty() && text.back() == u'\n') {
    text.pop_back();
    text += u"\r\n";
  }
  const std::optional<std::string> narrow =
      platform::WideToCodePage(text, platform::GetAnsiCodePage());
  const std::string bytes = narrow ? *narrow : Utf8Text(text);
  const bool written =
      std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size() && std::fflush(file) == 0;
  if (!written) {
    CloseFile();
    return false;
  }
  written_size_ += bytes.size();
  return true;
}

int32_t CvexaLog::GetShortThreadId() {
  CvoAutoLock hold(&lock_);
  const std::thread::id self = std::this_thread::get_id();
  if (auto found = short_ids_.find(self); found != short_ids_.end()) return found->second;
  const int32_t id = next_short_id_++;
  short_ids_[self] = id;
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
