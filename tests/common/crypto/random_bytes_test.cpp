#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <set>
#include <thread>

#include "common/crypto/crypto_status.h"
#include "common/crypto/random_digest.h"

namespace {

using Block = std::array<uint8_t, 32>;

Block Draw() {
  Block block{};
  EXPECT_EQ(GenerateRandomBytes(block.data(), static_cast<int32_t>(block.size())), kCryptoOk);
  return block;
}

// A pool kept by the thread must not hand a forked child the bytes its parent gets next.
TEST(RandomBytesTest, AChildProcessNeverRepeatsItsParentsBytes) {
  Draw();  // the parent's pool exists before the fork
  int pipe_ends[2];
  ASSERT_EQ(::pipe(pipe_ends), 0);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    const Block block = Draw();
    const bool sent =
        ::write(pipe_ends[1], block.data(), block.size()) == static_cast<ssize_t>(block.size());
    ::_exit(sent ? 0 : 1);
  }
  ::close(pipe_ends[1]);
  Block from_child{};
  const ssize_t got = ::read(pipe_ends[0], from_child.data(), from_child.size());
  ::close(pipe_ends[0]);
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_EQ(got, static_cast<ssize_t>(from_child.size()));
  EXPECT_NE(Draw(), from_child);
}

// Threads, and one thread across many seeds, give bytes that never meet.
TEST(RandomBytesTest, ThreadsAndReseedsGiveDistinctBlocks) {
  constexpr int kDrawsPerThread = 3000;  // 96 KB: past one reseed
  std::array<std::set<Block>, 2> seen;
  std::thread other([&] {
    for (int i = 0; i < kDrawsPerThread; ++i) seen[1].insert(Draw());
  });
  for (int i = 0; i < kDrawsPerThread; ++i) seen[0].insert(Draw());
  other.join();
  EXPECT_EQ(seen[0].size(), static_cast<size_t>(kDrawsPerThread));
  for (const Block& block : seen[1]) EXPECT_EQ(seen[0].count(block), 0u);
}

}  // namespace
