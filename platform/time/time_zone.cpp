/*
 * Works out the machine's current time zone and caches it. FindZoneSource turns the environment
 * into a file path, a rule text or both; ReadZone tries the file first, then the text, then falls
 * back to UTC. ZoneFileRule takes from a compiled zone file only the rule for present and future
 * times, not its table of past changes, and ParsePosixZoneRule interprets it. CurrentLocalZone
 * repeats this work only when the source, the file's stamp or the year differs from the cached
 * one.
 */
#include "platform/time/time_zone.h"

#include <sys/stat.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <mutex>

#include "platform/text/ascii.h"
#include "platform/time/civil_time.h"
#include "platform/time/clock.h"
#include "platform/time/posix_zone_rule.h"

namespace platform {
namespace {

constexpr char kZoneFileMagic[] = "TZif";
constexpr size_t kMagicSize = 4;
constexpr size_t kHeaderSize = 44;
constexpr size_t kVersionOffset = 4;
constexpr size_t kCountsOffset = 20;
constexpr size_t kLocalTimeTypeSize = 6;
constexpr size_t kLeapRecordSizeV1 = 8;
constexpr size_t kLeapRecordSizeV2 = 12;
constexpr size_t kTransitionTimeSizeV1 = 4;
constexpr size_t kTransitionTimeSizeV2 = 8;
constexpr size_t kMaxZoneFileSize = 1 << 20;
constexpr char kLocalTimeFile[] = "/etc/localtime";
constexpr char kZoneFolder[] = "/usr/share/zoneinfo";
constexpr char kUtcRule[] = "UTC0";

uint32_t LoadBig32(const std::vector<uint8_t>& bytes, size_t offset) {
  return (uint32_t{bytes[offset]} << 24) | (uint32_t{bytes[offset + 1]} << 16) |
         (uint32_t{bytes[offset + 2]} << 8) | uint32_t{bytes[offset + 3]};
}

// The six counts that follow each header, in the file's order.
struct ZoneFileCounts {
  size_t is_ut = 0;
  size_t is_std = 0;
  size_t leap = 0;
  size_t time = 0;
  size_t type = 0;
  size_t chars = 0;

  // Size of the data after a header. The extra byte per transition is its index into the local
  // time types; the time and leap record widths differ between the two blocks of a file.
  size_t BlockSize(size_t time_size, size_t leap_size) const {
    return time * (time_size + 1) + type * kLocalTimeTypeSize + chars + leap * leap_size + is_std +
           is_ut;
  }
};

std::optional<ZoneFileCounts> ReadHeader(const std::vector<uint8_t>& file, size_t offset) {
  // The first test keeps the subtraction in the second from wrapping around when offset lies
  // beyond the end.
  if (file.size() < offset || file.size() - offset < kHeaderSize) return std::nullopt;
  if (!std::equal(kZoneFileMagic, kZoneFileMagic + kMagicSize,
                  file.begin() + static_cast<std::ptrdiff_t>(offset))) {
    return std::nullopt;
  }
  const size_t counts = offset + kCountsOffset;
  ZoneFileCounts c;
  c.is_ut = LoadBig32(file, counts);
  c.is_std = LoadBig32(file, counts + 4);
  c.leap = LoadBig32(file, counts + 8);
  c.time = LoadBig32(file, counts + 12);
  c.type = LoadBig32(file, counts + 16);
  c.chars = LoadBig32(file, counts + 20);
  return c;
}

// Admits only names that can stand between angle brackets in a rule; a '>' inside, for one, would
// end the quoted name early.
bool IsPlainAbbreviation(std::string_view name) {
  if (name.size() < 3) return false;
  for (char ch : name) {
    const bool ok = IsAsciiLetterOrDigit(ch) || ch == '+' || ch == '-';
    if (!ok) return false;
  }
  return true;
}

// A version 1 file carries no rule: the zone keeps the local time type of its last transition.
std::optional<std::string> FixedRuleFromLastType(const std::vector<uint8_t>& file,
                                                 const ZoneFileCounts& c) {
  if (c.type == 0) return std::nullopt;
  const size_t times = kHeaderSize;
  const size_t indexes = times + c.time * kTransitionTimeSizeV1;
  const size_t types = indexes + c.time;
  const size_t chars = types + c.type * kLocalTimeTypeSize;
  size_t type = 0;
  // The last entry of the index array names the type in force after the final transition. A file
  // without transitions uses type 0.
  if (c.time > 0) type = file[indexes + c.time - 1];
  if (type >= c.type) return std::nullopt;
  const size_t record = types + type * kLocalTimeTypeSize;
  const auto offset = static_cast<int32_t>(LoadBig32(file, record));
  const size_t name_index = file[record + 5];
  std::string name;
  for (size_t i = name_index; i < c.chars && file[chars + i] != 0; ++i) {
    name.push_back(static_cast<char>(file[chars + i]));
  }
  if (!IsPlainAbbreviation(name)) name = "LMT";
  // The file stores seconds east of UTC and a POSIX rule counts west, hence the minus: CET at 3600
  // becomes <CET>-1. The brackets let names with digits or signs through the parser.
  return "<" + name + ">" + FormatPosixOffset(-offset);
}

std::optional<std::vector<uint8_t>> ReadSmallFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::vector<uint8_t> bytes;
  char chunk[4096];
  // The last, partly filled chunk makes read fail but leaves gcount above zero, so the second test
  // keeps its bytes. The next read then yields nothing and ends the loop.
  while (in.read(chunk, sizeof chunk) || in.gcount() > 0) {
    bytes.insert(bytes.end(), chunk, chunk + in.gcount());
    if (bytes.size() > kMaxZoneFileSize) return std::nullopt;
  }
  return bytes;
}

// Where the zone comes from: a file to read, or a rule given directly.
struct ZoneSource {
  std::string path;
  std::string rule;
};

bool HasParentStep(std::string_view name) { return name.find("..") != std::string_view::npos; }

ZoneSource FindZoneSource() {
  const char* tz = std::getenv("TZ");
  // An unset TZ means the system's zone file, whereas a TZ that is set but empty means UTC.
  if (tz == nullptr) return {kLocalTimeFile, {}};
  std::string_view value(tz);
  if (value.empty()) return {{}, kUtcRule};
  if (value.front() == ':') value.remove_prefix(1);
  if (!value.empty() && value.front() == '/') return {std::string(value), std::string(value)};
  // These values are tried only as a rule. A lone ":" leaves both members empty, which ReadZone
  // turns into UTC.
  if (value.empty() || HasParentStep(value)) return {{}, std::string(value)};
  const char* folder = std::getenv("TZDIR");
  std::string path = (folder != nullptr && *folder != '\0') ? folder : kZoneFolder;
  path += '/';
  path += value;
  // The value goes along as a rule too, so a text such as EST5EDT4 still works when no zone file
  // bears that name.
  return {path, std::string(value)};
}

// Identifies one version of a file, so that a changed zone file is read again.
struct FileStamp {
  bool exists = false;
  uint64_t device = 0;
  uint64_t inode = 0;
  int64_t size = 0;
  int64_t modified_seconds = 0;
  int64_t modified_nanoseconds = 0;

  bool operator==(const FileStamp&) const = default;
};

FileStamp StampOf(const std::string& path) {
  FileStamp stamp;
  struct stat info {};
  // A path that is empty or cannot be examined keeps the default stamp. Two such stamps compare
  // equal, and a file that appears later differs through exists.
  if (path.empty() || stat(path.c_str(), &info) != 0) return stamp;
  stamp.exists = true;
  stamp.device = info.st_dev;
  stamp.inode = info.st_ino;
  stamp.size = info.st_size;
  stamp.modified_seconds = info.st_mtim.tv_sec;
  stamp.modified_nanoseconds = info.st_mtim.tv_nsec;
  return stamp;
}

LocalZone ReadZone(const ZoneSource& source, int year) {
  if (!source.path.empty()) {
    if (auto bytes = ReadSmallFile(source.path)) {
      if (auto rule = ZoneFileRule(*bytes)) {
        if (auto zone = ParsePosixZoneRule(*rule, year)) return *zone;
      }
    }
  }
  if (!source.rule.empty()) {
    if (auto zone = ParsePosixZoneRule(source.rule, year)) return *zone;
  }
  LocalZone utc;
  utc.standard_name = utc.daylight_name = "UTC";
  return utc;
}

}  // namespace

std::optional<std::string> ZoneFileRule(const std::vector<uint8_t>& file) {
  const auto first = ReadHeader(file, 0);
  if (!first) return std::nullopt;
  const size_t first_block = first->BlockSize(kTransitionTimeSizeV1, kLeapRecordSizeV1);
  // FixedRuleFromLastType indexes the first block without checking the file's size, so this test
  // has to come before any call to it.
  if (file.size() - kHeaderSize < first_block) return std::nullopt;
  const uint8_t version = file[kVersionOffset];
  if (version < '2') return FixedRuleFromLastType(file, *first);

  const size_t second_header = kHeaderSize + first_block;
  const auto second = ReadHeader(file, second_header);
  if (!second) return std::nullopt;
  const size_t second_block = second->BlockSize(kTransitionTimeSizeV2, kLeapRecordSizeV2);
  const size_t footer = second_header + kHeaderSize;
  // At this point footer is where the second data block begins; the rule text comes after that
  // block, enclosed by two newlines. ReadHeader has shown that the header fits, so the subtraction
  // cannot wrap.
  if (file.size() - footer < second_block) return std::nullopt;
  size_t start = footer + second_block;
  if (start >= file.size() || file[start] != '\n') return FixedRuleFromLastType(file, *first);
  ++start;
  size_t end = start;
  while (end < file.size() && file[end] != '\n') ++end;
  // Without its closing newline the rule may be cut short, so it is not used.
  if (end == file.size()) return std::nullopt;
  // An empty rule means the file's author knew none; the last local time type then holds.
  if (end == start) return FixedRuleFromLastType(file, *first);
  return std::string(file.begin() + static_cast<std::ptrdiff_t>(start),
                     file.begin() + static_cast<std::ptrdiff_t>(end));
}

LocalZone CurrentLocalZone() {
  struct Cache {
    std::mutex mutex;
    bool filled = false;
    ZoneSource source;
    FileStamp stamp;
    int year = 0;
    LocalZone zone;
  };
  static Cache cache;

  const ZoneSource source = FindZoneSource();
  // Taken before the file is read: if the file is replaced in between, the new content is cached
  // under the old stamp and the next call reads it again.
  const FileStamp stamp = StampOf(source.path);
  // The year belongs to the cache key because rules given as a day of the year become dates of one
  // particular year. It comes from CurrentClock, so an installed ManualClock decides it.
  const int year = UtcCivilTime(CurrentClock().Now()).year;
  std::lock_guard lock(cache.mutex);
  if (!cache.filled || cache.source.path != source.path || cache.source.rule != source.rule ||
      !(cache.stamp == stamp) || cache.year != year) {
    cache.zone = ReadZone(source, year);
    cache.source = source;
    cache.stamp = stamp;
    cache.year = year;
    cache.filled = true;
  }
  // The result is copied while the lock is still held, so another thread's refresh cannot change
  // it halfway.
  return cache.zone;
}

}  // namespace platform
