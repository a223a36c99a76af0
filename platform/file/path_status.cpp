/*
 * Answers questions about a path from a fresh stat or lstat, so an answer can be out of date as
 * soon as another program acts. StatusOf and LinkStatusOf differ only in the call they make and
 * share FromStat; PathExists and IsFolder build on StatusOf, while SameFile compares raw results.
 */
#include "platform/file/path_status.h"

#include <sys/stat.h>

namespace platform {
namespace {

constexpr mode_t kPermissionBits = 07777;

PathKind KindOf(mode_t mode) {
  if (S_ISREG(mode)) return PathKind::kFile;
  if (S_ISDIR(mode)) return PathKind::kFolder;
  if (S_ISLNK(mode)) return PathKind::kLink;
  return PathKind::kOther;
}

PathStatus FromStat(const struct stat& st) {
  PathStatus status;
  status.kind = KindOf(st.st_mode);
  status.size = static_cast<uint64_t>(st.st_size);
  status.modified = std::chrono::system_clock::time_point(
      std::chrono::duration_cast<std::chrono::system_clock::duration>(
          std::chrono::seconds(st.st_mtim.tv_sec) + std::chrono::nanoseconds(st.st_mtim.tv_nsec)));
  // Drops the file type bits: st_mode 0100644 gives 0644.
  status.permissions = static_cast<std::filesystem::perms>(st.st_mode & kPermissionBits);
  return status;
}

}  // namespace

PathStatus StatusOf(const std::filesystem::path& path) {
  struct stat st {};
  // Every failure counts as kMissing, a refused search as well as an absent name.
  if (::stat(path.c_str(), &st) != 0) return {};
  return FromStat(st);
}

PathStatus LinkStatusOf(const std::filesystem::path& path) {
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0) return {};
  return FromStat(st);
}

bool PathExists(const std::filesystem::path& path) { return StatusOf(path).exists(); }

bool IsFolder(const std::filesystem::path& path) {
  return StatusOf(path).kind == PathKind::kFolder;
}

bool SameFile(const std::filesystem::path& a, const std::filesystem::path& b) {
  struct stat first {};
  struct stat second {};
  if (::stat(a.c_str(), &first) != 0 || ::stat(b.c_str(), &second) != 0) return false;
  // Inode numbers are unique only within one device, so both must match.
  return first.st_dev == second.st_dev && first.st_ino == second.st_ino;
}

}  // namespace platform
