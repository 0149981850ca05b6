// Picture downloads with the real curl against a local HTTPS server with a certificate made for
// the test: redirects, the user's curl configuration and a body sent without a length. No request
// leaves the machine.

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>

#include "support/process_util.h"
#include "support/temp_dir.h"
#include "ui/app/avatar_probe.h"

extern char** environ;

namespace wexl::ui {
namespace {

namespace fs = std::filesystem;
using wexl::testing::read_file;
using wexl::testing::ScopedEnv;

class AvatarDownload : public ::testing::Test {
 protected:
  void SetUp() override {
    const fs::path cert = dir.path() / "cert.pem", key = dir.path() / "key.pem";
    ASSERT_TRUE(wexl::testing::run_process({"openssl", "req", "-x509", "-newkey", "rsa:2048",
                                            "-nodes", "-keyout", key.string(), "-out",
                                            cert.string(), "-days", "2", "-subj", "/CN=127.0.0.1",
                                            "-addext", "subjectAltName=IP:127.0.0.1"})
                    .exited_zero());
    const fs::path body = dir.write("body.png", picture);
    const fs::path ports = dir.path() / "ports";
    std::vector<std::string> args{"python3",     WEXL_UI_APP_TEST_DIR "/picture_server.py",
                                  cert.string(), key.string(),
                                  body.string(), log_path().string(),
                                  ports.string()};
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    ASSERT_EQ(::posix_spawnp(&server_, "python3", nullptr, nullptr, argv.data(), environ), 0);
    // Python's start takes long on a loaded machine: wait for the server to answer with its
    // ports, or to end (it failed then, and waiting on would not help).
    int status = 0;
    bool ended = false;
    ASSERT_TRUE(wexl::testing::eventually(
        [&] {
          ended = ended || ::waitpid(server_, &status, WNOHANG) == server_;
          return fs::exists(ports) || ended;
        },
        std::chrono::minutes(5)))
        << "the picture server did not start";
    if (ended) server_ = -1;
    ASSERT_FALSE(ended) << "the picture server ended with status " << status;
    int https_port = 0;
    std::istringstream(read_file(ports)) >> https_port;
    base_url = "https://127.0.0.1:" + std::to_string(https_port);

    // The certificate is trusted through curl's own variable, and the user's curl configuration
    // adds a header to every request it reads.
    const fs::path home = dir.path() / "home";
    dir.write("home/.curlrc", "header = \"X-From-Curlrc: yes\"\n");
    env.emplace_back(std::make_unique<ScopedEnv>("CURL_CA_BUNDLE", cert.string()));
    env.emplace_back(std::make_unique<ScopedEnv>("HOME", home.string()));
    for (const char* name : {"CURL_HOME", "XDG_CONFIG_HOME", "https_proxy", "HTTPS_PROXY",
                             "http_proxy", "ALL_PROXY", "all_proxy"}) {
      env.emplace_back(std::make_unique<ScopedEnv>(name, std::nullopt));
    }
  }

  void TearDown() override {
    if (server_ > 0) wexl::testing::terminate_process(server_);
  }

  fs::path log_path() const { return dir.path() / "requests.log"; }

  std::optional<fs::path> download(const std::string& owner) {
    return download_avatar(avatars, owner, AvatarSource{.base_url = base_url});
  }

  std::vector<std::string> cache_files() const {
    std::vector<std::string> names;
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(avatars, ec)) {
      names.push_back(e.path().filename().string());
    }
    return names;
  }

  wexl::testing::TempDir dir;
  const std::string picture = read_file(std::string(WEXL_UI_TEST_DATA) + "/red.png");
  fs::path avatars = dir.path() / "avatars";
  std::string base_url;
  std::vector<std::unique_ptr<ScopedEnv>> env;

 private:
  pid_t server_ = -1;
};

TEST_F(AvatarDownload, FollowsRedirectsOnlyToHttps) {
  auto followed = download("to-https");
  ASSERT_TRUE(followed);
  EXPECT_EQ(*followed, avatars / "to-https.png");
  EXPECT_EQ(read_file(*followed), picture);

  EXPECT_EQ(download("to-http"), std::nullopt);
  EXPECT_EQ(cache_files(), std::vector<std::string>{"to-https.png"});
  EXPECT_THAT(read_file(log_path()), ::testing::Not(::testing::HasSubstr("http /octo.png")))
      << "the plain server was never asked";
}

TEST_F(AvatarDownload, TheUsersCurlConfigurationIsNotRead) {
  // The configuration is read by a plain curl run, so the header would arrive if it were.
  ASSERT_TRUE(wexl::testing::run_process({"curl", "-s", "-o", "/dev/null", base_url + "/probe"})
                  .exited_zero());
  ASSERT_THAT(read_file(log_path()), ::testing::HasSubstr("X-From-Curlrc"));
  fs::remove(log_path());

  ASSERT_TRUE(download("octo"));
  const std::string log = read_file(log_path());
  EXPECT_THAT(log, ::testing::HasSubstr("https /octo.png?size=64"));
  EXPECT_THAT(log, ::testing::Not(::testing::HasSubstr("X-From-Curlrc")));
}

TEST_F(AvatarDownload, ABodyWithoutALengthIsRefusedAboveTheBound) {
  EXPECT_EQ(download("unsized"), std::nullopt);
  EXPECT_TRUE(cache_files().empty());
  EXPECT_THAT(read_file(log_path()), ::testing::HasSubstr("https /unsized.png"));
}

}  // namespace
}  // namespace wexl::ui
