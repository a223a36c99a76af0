// The messaging client's state is the process's: the application id is set once, and the
// client's threads and stores live until the process ends. So this program runs each of its
// tests in a process of its own, whether ctest asks for one test or a developer runs them all.

#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

extern char** environ;

namespace {

// Set in the environment of a child: it runs what its filter names, in itself.
constexpr const char* kChildVariable = "VEXA_LIBRARY_TEST_CHILD";
constexpr int kLineChars = 1024;

std::string SelfPath() {
  std::vector<char> path(kLineChars);
  const ssize_t length = readlink("/proc/self/exe", path.data(), path.size() - 1);
  return length > 0 ? std::string(path.data(), static_cast<size_t>(length)) : std::string();
}

// Runs the program with the arguments and the child variable set; its exit status, or -1.
int RunChild(const std::string& self, const std::vector<std::string>& arguments,
             std::string* output) {
  std::vector<char*> argv{const_cast<char*>(self.c_str())};
  for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);
  int pipe_ends[2] = {-1, -1};
  if (output != nullptr && pipe(pipe_ends) != 0) return -1;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (output != nullptr) {
    posix_spawn_file_actions_adddup2(&actions, pipe_ends[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, pipe_ends[0]);
  }
  setenv(kChildVariable, "1", 1);
  pid_t child = -1;
  const int spawned = posix_spawn(&child, self.c_str(), &actions, nullptr, argv.data(), environ);
  unsetenv(kChildVariable);
  posix_spawn_file_actions_destroy(&actions);
  if (output != nullptr) {
    close(pipe_ends[1]);
    char buffer[kLineChars];
    ssize_t count = 0;
    while ((count = read(pipe_ends[0], buffer, sizeof buffer)) > 0) {
      output->append(buffer, static_cast<size_t>(count));
    }
    close(pipe_ends[0]);
  }
  if (spawned != 0) return -1;
  int status = 0;
  if (waitpid(child, &status, 0) != child) return -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// The full names of the tests that the filter selects, as the program lists them.
std::vector<std::string> SelectedTests(const std::string& self, const std::string& filter) {
  std::string listing;
  RunChild(self, {"--gtest_list_tests", "--gtest_filter=" + filter}, &listing);
  std::vector<std::string> names;
  std::string suite;
  size_t start = 0;
  while (start < listing.size()) {
    size_t end = listing.find('\n', start);
    if (end == std::string::npos) end = listing.size();
    std::string line = listing.substr(start, end - start);
    start = end + 1;
    if (const size_t comment = line.find("  #"); comment != std::string::npos) line.resize(comment);
    if (line.empty()) continue;
    if (line[0] != ' ') {
      suite = line;
    } else {
      names.push_back(suite + line.substr(line.find_first_not_of(' ')));
    }
  }
  return names;
}

}  // namespace

int main(int argc, char** argv) {
  testing::InitGoogleTest(&argc, argv);
  if (std::getenv(kChildVariable) != nullptr || GTEST_FLAG_GET(list_tests)) {
    return RUN_ALL_TESTS();
  }
  const std::string self = SelfPath();
  const std::vector<std::string> tests = SelectedTests(self, GTEST_FLAG_GET(filter));
  std::vector<std::string> failed;
  for (const std::string& test : tests) {
    std::fflush(stdout);
    if (RunChild(self, {"--gtest_filter=" + test}, nullptr) != 0) failed.push_back(test);
  }
  std::printf("== %zu test(s) in processes of their own, %zu failed\n", tests.size(),
              failed.size());
  for (const std::string& test : failed) std::printf("== FAILED %s\n", test.c_str());
  // No test at all means that the listing failed: a filter that selects none is a mistake too.
  return tests.empty() || !failed.empty() ? 1 : 0;
}
