#include "platform/memory/reserved_range.h"

#include <sys/mman.h>

#include <cstdio>
#include <cstring>

namespace platform {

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
    unsigned long long kb = 0;
    if (std::sscanf(line, "MemTotal: %llu kB", &kb) == 1) status.total = kb * 1024;
    if (std::sscanf(line, "MemAvailable: %llu kB", &kb) == 1) status.available = kb * 1024;
  }
  std::fclose(f);
  return status;
}

}  // namespace platform
