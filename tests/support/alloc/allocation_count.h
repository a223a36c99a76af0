#pragma once

#include <cstddef>
#include <cstdint>

namespace qv_test {

// Counts the heap blocks the whole program takes and gives back, on every thread, so that a
// test can show that a path allocates nothing or keeps nothing. Linking this replaces the
// global operator new and delete; under a sanitizer, whose allocator cannot be replaced, the
// sanitizer's hooks report every block instead (malloc's included). So only the test programs
// that count link it.

// False when the sanitizer refused the hooks: then nothing is counted.
bool CountingHeapBlocks();

uint64_t HeapBlocksTaken();
uint64_t HeapBlocksGivenBack();

// The bytes of the C heap in use now.
size_t HeapBytesInUse();

// The blocks taken since it was made.
class HeapBlocksSince {
 public:
  HeapBlocksSince() : start_(HeapBlocksTaken()) {}
  uint64_t Taken() const { return HeapBlocksTaken() - start_; }

 private:
  uint64_t start_;
};

}  // namespace qv_test
