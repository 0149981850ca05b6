// The avatar probe on real git work trees, with stand-in curl and git programs that record what
// they were asked and answer with fixture bytes.

#include "ui/app/avatar_probe.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spdlog/sinks/ostream_sink.h>
#include <spdlog/spdlog.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <regex>
#include <sstream>

#include "support/process_util.h"
#include "support/temp_dir.h"
#include "tests/ui/app/git_work_tree.h"
#include "tests/ui/picture_files.h"

namespace wexl::ui {
namespace {

namespace fs = std::filesystem;
using wexl::testing::read_file;

std::string data_file(const std::string& name) {
  return read_file(std::string(WEXL_UI_TEST_DATA) + "/" + name);
}

class AvatarProbe : public ::testing::Test {
 protected:
  std::string repo(const std::string& name, std::optional<std::string> remote = std::nullopt) {
    return make_git_work_tree(root.path() / name, remote);
  }

  // A curl that notes its arguments, writes `body` to its -o file, runs `also` and exits with
  // `status`.
  AvatarSource stand_in_curl(const std::string& body, int status = 0,
                             const std::string& also = "") {
    fs::path body_file = root.write("curl/body", body);
    fs::path script = root.write(
        "curl/curl",
        "#!/bin/sh\n"
        "for a in \"$@\"; do printf '%s\\n' \"$a\"; done >> '" +
            calls_file().string() +
            "'\n"
            "echo --end-- >> '" +
            calls_file().string() +
            "'\n"
            "while [ $# -gt 1 ]; do [ \"$1\" = -o ] && out=$2; shift; done\n"
            "cp '" +
            body_file.string() + "' \"$out\"\n" + also + "\nexit " + std::to_string(status) + "\n");
    fs::permissions(script, fs::perms::owner_all);
    return AvatarSource{.curl = script.string(), .base_url = "https://pictures.test"};
  }

  fs::path calls_file() const { return root.path() / "curl" / "calls"; }

  // The argument lists the stand-in curl was started with, in order.
  std::vector<std::vector<std::string>> curl_calls() const {
    std::vector<std::vector<std::string>> calls(1);
    std::istringstream in(read_file(calls_file()));
    for (std::string line; std::getline(in, line);) {
      if (line == "--end--") {
        calls.emplace_back();
      } else {
        calls.back().push_back(line);
      }
    }
    calls.pop_back();
    return calls;
  }

  // The names in the cache directory, sorted.
  std::vector<std::string> cache_files() const {
    std::vector<std::string> names;
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(avatars, ec)) {
      names.push_back(e.path().filename().string());
    }
    std::ranges::sort(names);
    return names;
  }

  wexl::testing::TempDir root;
  fs::path avatars = root.path() / "state" / "avatars";
};

TEST_F(AvatarProbe, WorkTreesRemotesAndOwnersDecideTheEntries) {
  const std::string with_git = repo("plain");
  const std::string inside = with_git + "/src/deep";
  fs::create_directories(inside);
  const std::string elsewhere = repo("elsewhere", "https://gitlab.com/octo/x.git");
  const std::string bad_owner = repo("bad", "git@github.com:-octo/x.git");
  const std::string not_repo = (root.path() / "loose").string();
  fs::create_directories(not_repo);
  const std::string missing = (root.path() / "missing").string();
  AvatarSource curl = stand_in_curl(data_file("red.png"));

  auto entries = probe_project_avatars({not_repo, with_git, inside, missing, elsewhere, bad_owner},
                                       avatars, curl);
  EXPECT_EQ(entries, (std::vector<AvatarProbeEntry>{{with_git, std::nullopt},
                                                    {inside, std::nullopt},
                                                    {elsewhere, std::nullopt},
                                                    {bad_owner, std::nullopt}}));
  EXPECT_TRUE(curl_calls().empty());
  EXPECT_FALSE(fs::exists(avatars)) << "nothing to download makes no cache directory";
}

TEST_F(AvatarProbe, ADownloadAsksCurlForTheOwnersPictureOnlyOverHttps) {
  const std::string dir = repo("app", "git@github.com:Octo/app.git");
  AvatarSource curl = stand_in_curl(data_file("red.png"));

  auto entries = probe_project_avatars({dir}, avatars, curl);
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(entries[0].avatar, (avatars / "octo.png").string());
  EXPECT_EQ(read_file(avatars / "octo.png"), data_file("red.png"));
  EXPECT_EQ(cache_files(), std::vector<std::string>{"octo.png"});
  struct stat st {};
  ASSERT_EQ(::stat(avatars.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);

  auto calls = curl_calls();
  ASSERT_EQ(calls.size(), 1u);
  const std::string tmp_pattern =
      std::regex_replace(avatars.string(), std::regex(R"([.^$|()\[\]{}*+?\\])"), R"(\$&)") +
      R"(/\.tmp\.octo\.)" + std::to_string(::getpid()) + R"(\.[1-9][0-9]*)";
  EXPECT_THAT(calls[0],
              ::testing::ElementsAre("-q", "-fsSL", "--proto", "=https", "--proto-redir", "=https",
                                     "--max-redirs", "3", "--max-time", "5", "--max-filesize",
                                     "262144", "-o", ::testing::MatchesRegex(tmp_pattern),
                                     "https://pictures.test/octo.png?size=64"));
}

TEST_F(AvatarProbe, WhatADownloadLeavesInTheCache) {
  const std::string png = data_file("red.png");
  const std::string gif = data_file("red.gif") + std::string(64, '\0');
  const std::string unbounded = png + std::string(300 * 1024, '\0');
  const std::string declaring =
      read_file(ui::testing::write_declaring_png(root.path() / "declaring.png", 30000));
  struct Case {
    const char* label;
    std::string body;
    int status;
    std::string also;  // more of the stand-in's script
    std::vector<std::string> files;
    std::optional<std::string> avatar;
  };
  int made = 0;
  for (const Case& c : std::initializer_list<Case>{
           {"a gif is kept as one", gif, 0, "", {"octo.gif"}, "octo.gif"},
           {"a jpeg", data_file("red.jpg"), 0, "", {"octo.jpg"}, "octo.jpg"},
           {"above 256 KiB", unbounded, 0, "", {}, std::nullopt},
           {"garbage", std::string(500, 'x'), 0, "", {}, std::nullopt},
           {"noise behind a png signature",
            std::string("\x89PNG\r\n\x1a\n", 8) + std::string(4096, '\x5a'),
            0,
            "",
            {},
            std::nullopt},
           {"a png declaring 30000 pixels a side", declaring, 0, "", {}, std::nullopt},
           {"a truncated png", png.substr(0, png.size() - 20), 0, "", {}, std::nullopt},
           {"too short", png.substr(0, 63), 0, "", {}, std::nullopt},
           {"curl failed", png, 22, "", {}, std::nullopt},
           // Another download of the owner finished meanwhile: its file is the answer.
           {"failed but cached by another",
            png,
            22,
            "cp \"$out\" \"$(dirname \"$out\")/octo.png\"",
            {"octo.png"},
            "octo.png"},
       }) {
    wexl::testing::TempDir cache;
    avatars = cache.path() / "avatars";
    const std::string dir = repo("r" + std::to_string(++made), "https://github.com/octo/app");
    auto entries = probe_project_avatars({dir}, avatars, stand_in_curl(c.body, c.status, c.also));
    ASSERT_EQ(entries.size(), 1u) << c.label;
    std::optional<std::string> want;
    if (c.avatar) want = (avatars / *c.avatar).string();
    EXPECT_EQ(entries[0].avatar, want) << c.label;
    EXPECT_EQ(cache_files(), c.files) << c.label << ": no temporary file is left";
  }
}

TEST_F(AvatarProbe, ProjectsOfOneOwnerShareOneDownload) {
  const std::string a = repo("a", "https://github.com/octo/a.git");
  const std::string b = repo("b", "git@github.com:OCTO/b.git");
  AvatarSource curl = stand_in_curl(data_file("red.png"));

  auto entries = probe_project_avatars({a, b}, avatars, curl);
  const std::string file = (avatars / "octo.png").string();
  EXPECT_EQ(entries, (std::vector<AvatarProbeEntry>{{a, file}, {b, file}}));
  EXPECT_EQ(curl_calls().size(), 1u);

  // A later probe (another window start) finds the cached file without asking again.
  EXPECT_EQ(probe_project_avatars({b}, avatars, curl), (std::vector<AvatarProbeEntry>{{b, file}}));
  EXPECT_EQ(curl_calls().size(), 1u);
}

TEST_F(AvatarProbe, ATokenInTheRemoteReachesNoArgumentAndNoLogLine) {
  const std::string dir = repo("secret", "https://user:TOKEN@github.com/Owner/x.git");
  std::ostringstream log;
  auto previous = spdlog::default_logger();
  auto capture = std::make_shared<spdlog::logger>(
      "capture", std::make_shared<spdlog::sinks::ostream_sink_mt>(log));
  capture->set_level(spdlog::level::trace);
  spdlog::set_default_logger(capture);

  // Once with a failing download, so that the failure is logged too.
  auto entries = probe_project_avatars({dir}, avatars, stand_in_curl("", 22));
  spdlog::set_default_logger(previous);

  ASSERT_EQ(entries.size(), 1u);
  auto calls = curl_calls();
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].back(), "https://pictures.test/owner.png?size=64");
  EXPECT_THAT(read_file(calls_file()), ::testing::Not(::testing::HasSubstr("TOKEN")));
  EXPECT_THAT(log.str(), ::testing::Not(::testing::HasSubstr("TOKEN")));
  EXPECT_THAT(log.str(), ::testing::HasSubstr("owner")) << "the failure was logged";
}

TEST_F(AvatarProbe, AGitThatHangsIsKilledAndCountsAsNoAnswer) {
  // One directory git is asked whether it is a work tree, one it is asked for the remote.
  const std::string loose = (root.path() / "loose").string();
  fs::create_directories(loose);
  const std::string with_git = (root.path() / "tree").string();
  fs::create_directories(with_git + "/.git");
  fs::path pids = root.path() / "git-pids";
  fs::path git =
      root.write("bin/git", "#!/bin/sh\necho $$ >> '" + pids.string() + "'\nexec sleep 60\n");
  fs::permissions(git, fs::perms::owner_all);
  wexl::testing::ScopedEnv path("PATH", (root.path() / "bin").string() + ":" +
                                            wexl::testing::env_or("PATH", "/usr/bin:/bin"));

  auto start = std::chrono::steady_clock::now();
  auto entries = probe_project_avatars({loose, with_git}, avatars, stand_in_curl(""));
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(40));
  EXPECT_EQ(entries, (std::vector<AvatarProbeEntry>{{with_git, std::nullopt}}));
  std::istringstream in(read_file(pids));
  int started = 0;
  for (pid_t pid; in >> pid; ++started) {
    EXPECT_NE(::kill(pid, 0), 0) << "git " << pid << " was killed and reaped";
  }
  EXPECT_EQ(started, 2);
}

TEST_F(AvatarProbe, ACurlThatOverrunsItsOwnLimitIsKilledAndLeavesNothing) {
  const std::string dir = repo("slow", "https://github.com/octo/app");
  fs::path pid_file = root.path() / "curl-pid";
  AvatarSource curl = stand_in_curl(data_file("red.png"), 0,
                                    "echo $$ > '" + pid_file.string() + "'; exec sleep 60");

  auto start = std::chrono::steady_clock::now();
  auto entries = probe_project_avatars({dir}, avatars, curl);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(40));
  EXPECT_EQ(entries, (std::vector<AvatarProbeEntry>{{dir, std::nullopt}}));
  EXPECT_TRUE(cache_files().empty()) << "the partial download is removed";
  pid_t pid = 0;
  std::istringstream(read_file(pid_file)) >> pid;
  ASSERT_GT(pid, 0);
  EXPECT_NE(::kill(pid, 0), 0) << "curl was killed and reaped";
}

}  // namespace
}  // namespace wexl::ui
