// The real executable: where each screen goes and the exit status each command line ends in.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "support/skip.h"
#include "support/temp_dir.h"

namespace wexl {
namespace {

// status stays -1 when no executable is known or the child did not exit normally.
struct Outcome {
  int status = -1;
  std::string out;
  std::string err;
};

std::string slurp(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// WEXL_BIN when set, else the path the build recorded.
const char* wexl_bin() {
  if (const char* bin = std::getenv("WEXL_BIN")) return bin;
#ifdef WEXL_BIN_PATH
  return WEXL_BIN_PATH;
#else
  return nullptr;
#endif
}

// Runs `bin` (the wexl executable by default) with `args`, and `env` ("NAME=value") added to
// this process's environment.
Outcome run_wexl(const std::vector<std::string>& args, const std::vector<std::string>& env = {},
                 const char* bin = wexl_bin()) {
  // The child writes to files in a fresh temporary directory rather than to pipes. The parent can
  // then simply wait and read both outputs afterwards, without draining either stream while the
  // child runs.
  if (!bin) return {};
  testing::TempDir dir;
  auto out_file = dir.path() / "out", err_file = dir.path() / "err";
  pid_t pid = ::fork();
  if (pid == 0) {
    int out = ::open(out_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    int err = ::open(err_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    int in = ::open("/dev/null", O_RDONLY);
    // Exit status 126 marks a failed redirection and 127 a failed execv, which only returns on
    // failure.
    if (out < 0 || err < 0 || in < 0) ::_exit(126);
    ::dup2(in, 0);
    ::dup2(out, 1);
    ::dup2(err, 2);
    // putenv runs in the child only, so the test process keeps its own environment.
    for (const auto& assignment : env) ::putenv(const_cast<char*>(assignment.c_str()));
    // argv[0] is the executable path itself, followed by the arguments and the terminating null
    // that execv needs.
    std::vector<char*> argv{const_cast<char*>(bin)};
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    ::execv(bin, argv.data());
    ::_exit(127);
  }
  Outcome result;
  int wstatus = 0;
  // Only a normal exit sets the status; a signal or a failed fork or wait leaves it at -1.
  if (pid > 0 && ::waitpid(pid, &wstatus, 0) == pid && WIFEXITED(wstatus)) {
    result.status = WEXITSTATUS(wstatus);
  }
  result.out = slurp(out_file);
  result.err = slurp(err_file);
  return result;
}

class WexlBinary : public ::testing::Test {
 protected:
  // Every test in this suite is skipped when the executable is missing or not runnable.
  void SetUp() override {
    if (!wexl_bin() || ::access(wexl_bin(), X_OK) != 0) {
      WEXL_SKIP() << "the wexl executable is not available (set WEXL_BIN)";
    }
  }
};

TEST_F(WexlBinary, VersionAndHelpGoToStdoutAndSucceed) {
  for (const auto& args :
       std::vector<std::vector<std::string>>{{"--version"},
                                             {"-V"},
                                             {"--json", "--version"},
                                             {"--help"},
                                             {"-h"},
                                             {"help", "session"},
                                             {"session", "--help"},
                                             {"session", "write", "-h", "--json"}}) {
    Outcome r = run_wexl(args);
    SCOPED_TRACE(args.front());
    EXPECT_EQ(r.status, 0);
    EXPECT_FALSE(r.out.empty());
    EXPECT_EQ(r.err, "");
  }
  // The exact version line is checked, and a group's help reads the same whichever way it is asked
  // for.
  EXPECT_EQ(run_wexl({"--version"}).out, "wexl 0.1.0\n");
  EXPECT_EQ(run_wexl({"help", "session"}).out, run_wexl({"session", "--help"}).out);
}

TEST_F(WexlBinary, UsageErrorsGoToStderrWithStatusTwo) {
  for (const auto& args :
       std::vector<std::vector<std::string>>{{"session"},
                                             {"frobnicate"},
                                             {"host", "frobnicate"},
                                             {"account", "--version"},
                                             {"--json=1", "session", "ls"},
                                             {"agent", "new", "--cwd", "/tmp"}}) {
    Outcome r = run_wexl(args);
    SCOPED_TRACE(args.front());
    // Usage errors end with status 2 and write nothing to standard output.
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.out, "");
    EXPECT_FALSE(r.err.empty());
  }
  Outcome group = run_wexl({"session"});
  // A bare group prints on standard error the same text that `session -h` prints on standard
  // output.
  EXPECT_EQ(group.err, run_wexl({"session", "-h"}).out);
  Outcome unknown = run_wexl({"frobnicate"});
  // rfind at position 0 is a starts-with test: the message must open the error output.
  EXPECT_EQ(unknown.err.rfind("error: unrecognized subcommand 'frobnicate'\n", 0), 0u)
      << unknown.err;
}

// The toolkit costs tens of milliseconds to map and relocate: the command-line roles never load
// it, only the window role does (through a module beside the executable).
TEST_F(WexlBinary, CommandRolesNeverLoadTheWindowToolkit) {
  for (const auto& args : std::vector<std::vector<std::string>>{
           {"--version"}, {"--help"}, {"session", "--help"}, {"frobnicate"}}) {
    // LD_DEBUG=libs makes the glibc loader log each library it loads to standard error. Finding
    // "calling init" proves a trace was made, so the absence of the toolkit and module names shows
    // they were not loaded.
    Outcome r = run_wexl(args, {"LD_DEBUG=libs"});
    SCOPED_TRACE(args.front());
    EXPECT_NE(r.err.find("calling init"), std::string::npos) << "no loader trace: " << r.err;
    EXPECT_EQ(r.err.find("libQt6"), std::string::npos);
    EXPECT_EQ(r.err.find("wexl-window"), std::string::npos);
  }
}

// An executable whose window module is missing says where it looked, and fails.
TEST_F(WexlBinary, TheWindowRoleWithoutItsModuleIsAReportedError) {
  // A hard link in a directory of its own: the executable finds its module beside the path it
  // was started by.
  auto alone = std::filesystem::path(wexl_bin()).parent_path() /
               ("window-module-missing-" + std::to_string(::getpid()));
  // The process id in the directory name keeps concurrent runs from sharing the directory.
  std::filesystem::create_directories(alone);
  auto linked = alone / "wexl";
  std::error_code ec;
  std::filesystem::create_hard_link(wexl_bin(), linked, ec);
  // A hard link can fail, for example across file systems, and a copy is tried instead. copy_file
  // clears ec when it succeeds.
  if (ec) std::filesystem::copy_file(wexl_bin(), linked, ec);
  ASSERT_FALSE(ec) << ec.message();
  testing::TempDir home;
  for (const auto& args : std::vector<std::vector<std::string>>{{}, {"app"}}) {
    // HOME and WEXL_HOME point at an empty temporary directory, so the run starts with an empty
    // home.
    Outcome r =
        run_wexl(args, {"HOME=" + home.path().string(), "WEXL_HOME=" + home.path().string()},
                 linked.c_str());
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    // The message must start with the module path beside the linked executable, not beside the one
    // the build made.
    EXPECT_EQ(r.err.rfind("error: [Io] the window module is not installed (looked for " +
                              (alone / "wexl-window.so").string(),
                          0),
              0u)
        << r.err;
  }
  std::filesystem::remove_all(alone);
}

}  // namespace
}  // namespace wexl
