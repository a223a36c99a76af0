#pragma once

#include <atomic>
#include <chrono>
#include <cstdarg>
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <thread>

#include "platform/file/watched_append_file.h"
#include "vexa/core/sync/locks.h"

namespace vo {

// Log levels: errors and start-up lines, progress lines, and trace lines.
enum LogLevel : int32_t { kLogError = 1, kLogProgress = 2, kLogTrace = 4 };

// The one client log: a text file in the data folder, "<application id>_vexaLog.txt", rotated
// into one ".bak" generation when it grows past its size limit. Lines above the configured
// level are dropped before they are formatted. Any thread may write. The file stays open
// between lines and each line reaches the system in one write before the caller goes on; other
// programs may read, copy, cut, remove, move away or replace it between lines, and the next
// line goes into the file of the log's name. Writing never fails the caller's operation: a
// line that cannot be written is lost.
class CvexaLog {
 public:
  ~CvexaLog();
  CvexaLog(const CvexaLog&) = delete;
  CvexaLog& operator=(const CvexaLog&) = delete;

  // Starts the global log, or, when it runs already, sets its size limit and level.
  static bool Start(std::u16string_view file_name, uint32_t size_limit_kb, int32_t level,
                    std::u16string_view app_id);
  // The global log; none before the first start.
  static CvexaLog* Get();
  // Ends the global log (the library's end, and tests).
  static void Stop();

  bool Open(uint64_t size_limit, int32_t level, std::u16string_view app_id);
  void Close();
  bool Write(std::u16string_view text, int32_t level);
  bool WriteError(int32_t first_code, int32_t second_code, std::u16string_view text, int32_t level);
  // Appends one finished line, in the bytes that go into the file.
  bool RollOver(std::string_view line, int32_t level);
  int32_t GetShortThreadId();

  void SetSizeLimitKB(uint32_t kb) { size_limit_ = uint64_t{kb} * kKilobyte; }
  void SetLevel(int32_t level) { level_ = level; }
  int32_t level() const { return level_; }
  const std::u16string& path() const { return path_; }

  static constexpr uint64_t kKilobyte = 1024;

 private:
  explicit CvexaLog(std::u16string file_name);
  // Starts a line in the thread's buffer: the time column and the short thread id.
  std::string& BeginLine();
  // The file to append to, opened again when the one kept open is no longer the log file.
  bool FileForAppend();

  // Read by every writer without the lock; changed by the settings.
  std::atomic<int32_t> level_{kLogError};
  std::atomic<bool> enabled_{false};
  std::atomic<uint64_t> size_limit_{0};
  std::u16string file_name_;
  std::u16string path_;
  std::filesystem::path native_path_;  // path_ as the file system names it, and its backup
  std::filesystem::path native_backup_path_;
  CvoCriticalSection lock_;
  // The open file, its size as far as this log knows and when the file last told it; under
  // the lock.
  platform::WatchedAppendFile file_;
  uint64_t written_size_ = 0;
  std::chrono::steady_clock::time_point size_taken_;
  std::map<std::thread::id, int32_t> short_ids_;
  int32_t next_short_id_ = 1;
  // Tells this log from an earlier one at the same address, for the threads' cached ids.
  const uint64_t serial_;
};

// Starts the global log as the library start does, with the file name "vexaLog.txt".
bool StartClientLog(uint32_t size_limit_kb, int32_t level, std::u16string_view app_id);

// The request store's log line: "%10x| " and the category, then the message (at most 512
// characters in all, trailing line feeds removed); level 1 for category 16, else 4.
bool VexaDbLog(uint32_t category, const char16_t* format, ...);
// Run once, before the first request-store line, when set (the library's one-time start).
void SetVexaDbLogFirstUseHook(void (*hook)());

}  // namespace vo
