/*
 * Tests the numbers given to registered message names and the delivery of posts to message
 * windows, across threads and forked processes. Each test first makes a TempHome, which points
 * QUORVANE_HOME at a fresh folder, so the name table and the window sockets belong to that test
 * and to the children it forks. A child reports through its exit code, because a failed
 * expectation inside it would not reach the parent's test run.
 */
#include "platform/window/message_window.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <thread>

#include "platform/home.h"
#include "platform/window/window_message_names.h"
#include "tests/support/temp_home.h"

namespace platform {
namespace {

// Runs body in a child process and answers its exit code.
template <typename Body>
int InChild(Body body) {
  const pid_t child = ::fork();
  // _exit skips destructors and exit handlers, so the child's copies of the TempHome and the
  // window do not clean up what the parent still uses.
  if (child == 0) ::_exit(body());
  int status = 0;
  ::waitpid(child, &status, 0);
  // A child ended by a signal gives -1, which matches neither 0 nor 1 from the bodies used here.
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(WindowMessageNamesTest, OneNumberPerNameInEveryProcess) {
  qv_test::TempHome home;
  const uint32_t first = RegisterWindowMessage(u"RefreshData");
  EXPECT_EQ(first, kFirstRegisteredMessage);
  EXPECT_EQ(RegisterWindowMessage(u"refreshdata"), first);
  const uint32_t second = RegisterWindowMessage(u"Stop");
  EXPECT_EQ(second, first + 1);
  // Another process sees the same numbers and extends the same table.
  EXPECT_EQ(InChild([&] {
              return RegisterWindowMessage(u"STOP") == second &&
                             RegisterWindowMessage(u"Third") == second + 1
                         ? 0
                         : 1;
            }),
            0);
  // The child took this number, so the parent can only know it from the shared table.
  EXPECT_EQ(RegisterWindowMessage(u"third"), second + 1);

  // A high surrogate without its partner is not valid UTF-16.
  const char16_t lone_surrogate[] = {u'a', char16_t(0xD800), 0};
  for (const std::u16string& bad :
       {std::u16string(), std::u16string(u"a\nb"), std::u16string(kMaxMessageNameChars + 1, u'x'),
        std::u16string(lone_surrogate)}) {
    EXPECT_EQ(RegisterWindowMessage(bad), 0u);
  }
  // The refused names used up no number: Third holds second + 1, so the next one is second + 2.
  // This name has exactly the longest allowed length.
  EXPECT_EQ(RegisterWindowMessage(std::u16string(kMaxMessageNameChars, u'x')), second + 2);
}

TEST(WindowMessageNamesTest, TornLastLineKeepsItsNumber) {
  qv_test::TempHome home;
  std::filesystem::path folder;
  ASSERT_EQ(EnsureHomeFolder(HomeFolder::kRuntime, &folder), SystemError::kSuccess);
  {
    FILE* table = std::fopen((folder / "window-messages").c_str(), "w");
    // The last line lacks its newline. alpha holds the first number and bet the next, so gamma
    // must get the third and must not be glued onto bet.
    std::fputs("alpha\nbet", table);
    std::fclose(table);
  }
  EXPECT_EQ(RegisterWindowMessage(u"gamma"), kFirstRegisteredMessage + 2);
  EXPECT_EQ(RegisterWindowMessage(u"bet"), kFirstRegisteredMessage + 1);
}

TEST(MessageWindowTest, PostsArriveFromThreadsAndProcessesInOrder) {
  qv_test::TempHome home;
  auto window = MessageWindow::Create(u"Receiver");
  ASSERT_NE(window, nullptr);
  EXPECT_EQ(MessageWindow::Create(u"RECEIVER"), nullptr);  // the class is taken
  EXPECT_TRUE(PostWindowMessage(window->Id(), {0xC001, 1, 2}));
  EXPECT_EQ(InChild([&] { return PostWindowMessage(window->Id(), {0xC002, 3, 4}) ? 0 : 1; }), 0);
  std::thread poster([&] { PostWindowMessage(window->Id(), {0x8001, 0, 0}); });
  // Joining before the first Wait fixes the order of the three posts, which the checks below rely
  // on.
  poster.join();

  const std::optional<WindowMessage> a = window->Wait();
  ASSERT_TRUE(a.has_value());
  EXPECT_EQ(a->number, 0xC001u);
  EXPECT_EQ(a->second, 2u);
  const std::optional<WindowMessage> b = window->Wait();
  ASSERT_TRUE(b.has_value());
  EXPECT_EQ(b->number, 0xC002u);
  EXPECT_EQ(b->first, 3u);
  EXPECT_EQ(window->Wait()->number, 0x8001u);

  EXPECT_TRUE(PostWindowMessage(window->Id(), {1, 0, 0}));
  EXPECT_TRUE(PostWindowMessage(window->Id(), {2, 0, 0}));
  const uint64_t id = window->Id();
  // The two posts that were never waited for are counted here.
  EXPECT_EQ(window->CloseAndDrain(), 2u);
  EXPECT_FALSE(PostWindowMessage(id, {1, 0, 0}));
  EXPECT_TRUE(UnregisterWindowClass(u"receiver"));
  EXPECT_FALSE(UnregisterWindowClass(u"receiver"));
}

// Datagrams from outside are checked: only the exact message form is taken.
TEST(MessageWindowTest, MalformedDatagramsAreDropped) {
  qv_test::TempHome home;
  auto window = MessageWindow::Create(u"Strict");
  ASSERT_NE(window, nullptr);
  std::filesystem::path folder;
  ASSERT_EQ(EnsureHomeFolder(HomeFolder::kRuntime, &folder), SystemError::kSuccess);
  // Sixteen hexadecimal digits of the 64-bit id and the terminator.
  char name[17];
  std::snprintf(name, sizeof(name), "%016llx", static_cast<unsigned long long>(window->Id()));
  const std::string path = (folder / "windows" / name).string();
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
  const int fd = ::socket(AF_UNIX, SOCK_DGRAM, 0);
  const auto send = [&](const std::vector<unsigned char>& bytes) {
    ::sendto(fd, bytes.data(), bytes.size(), 0, reinterpret_cast<sockaddr*>(&address),
             sizeof(address));
  };
  send(std::vector<unsigned char>(23, 0));
  send(std::vector<unsigned char>(4096, 0xFF));
  std::vector<unsigned char> reserved(kWindowDatagramSize, 0);
  // The size is right here, so only this one nonzero byte can get the datagram refused.
  reserved[4] = 1;
  send(reserved);
  std::vector<unsigned char> good(kWindowDatagramSize, 0);
  // The number is little-endian: the bytes 05 C0 read as 0xC005. Byte 8 is the lowest byte of
  // first.
  good[0] = 0x05;
  good[1] = 0xC0;
  good[8] = 7;
  send(good);
  ::close(fd);
  // The good datagram was sent last, so getting it from the first Wait shows that the three before
  // it left nothing in the queue.
  const std::optional<WindowMessage> message = window->Wait();
  ASSERT_TRUE(message.has_value());
  EXPECT_EQ(message->number, 0xC005u);
  EXPECT_EQ(message->first, 7u);
  window.reset();
  UnregisterWindowClass(u"Strict");
}

}  // namespace
}  // namespace platform
