#include "platform/memory/reserved_range.h"

#include <sys/mman.h>

#include <cctype>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string_view>

namespace platform {

namespace {

// The kilobytes on a "MemTotal:   16318000 kB" line of /proc/meminfo, when the line names `field`.
std::optional<unsigned long long> MeminfoKilobytes(std::string_view line, std::string_view field) {
  if (line.substr(0, field.size()) != field) return std::nullopt;
  line.remove_prefix(field.size());
  while (!line.empty() && std::isspace(static_cast<unsigned char>(line.front())) != 0) {
    line.remove_prefix(1);
  }
  unsigned long long kb = 0;
  const auto [end, error] = std::from_chars(line.data(), line.data() + line.size(), kb);
  if (error != std::errc()) return std::nullopt;
  return kb;
}

}  // namespace

ReservedRange::ReservedRange(size_t blocks) {
  if (blocks == 0) return;
  void* p = ::mmap(nullptr, blocks * kBlockSize, PROT_NONE,
                   MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
  if (p == MAP_FAILED) return;
  base_ = static_cast<std::byte*>(p);
  blocks_ = blocks;
}

ReservedRange::~ReservedRange() {
  if (base_ != nullptr) ::munmap(base_, blocks_ * kBlockSize);
}

bool ReservedRange::Commit(size_t index) {
  if (index >= blocks_) return false;
  return ::mprotect(Block(index), kBlockSize, PROT_READ | PROT_WRITE) == 0;
}

void ReservedRange::Decommit(size_t index) {
  if (index >= blocks_) return;
  ::madvise(Block(index), kBlockSize, MADV_DONTNEED);
  ::mprotect(Block(index), kBlockSize, PROT_NONE);
}

MemoryStatus QueryMemoryStatus() {
  MemoryStatus status;
  FILE* f = std::fopen("/proc/meminfo", "re");
  if (f == nullptr) return status;
  char line[256];
  while (std::fgets(line, sizeof(line), f) != nullptr) {
    if (const auto kb = MeminfoKilobytes(line, "MemTotal:")) status.total = *kb * 1024;
    if (const auto kb = MeminfoKilobytes(line, "MemAvailable:")) status.available = *kb * 1024;
  }
  std::fclose(f);
  return status;
}

}  // namespace platform
