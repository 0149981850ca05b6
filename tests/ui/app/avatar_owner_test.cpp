// The owner a git remote names on the code-hosting service, and the cache's picture types.

#include "ui/app/avatar_owner.h"

#include <gtest/gtest.h>

#include <string>

#include "support/temp_dir.h"
#include "ui/app/avatar_cache.h"

namespace wexl::ui {
namespace {

TEST(AvatarOwner, RemotesAndTheOwnerTheyName) {
  const std::string o39(39, 'a');
  const std::string o40(40, 'a');
  struct Case {
    std::string remote;
    std::optional<std::string> owner;
  };
  for (const Case& c : std::initializer_list<Case>{
           {"https://github.com/octo/repo.git", "octo"},
           {"git@github.com:octo/repo.git", "octo"},
           {"ssh://git@github.com/octo/repo.git", "octo"},
           {"github.com/octo/repo", "octo"},
           {"github.com:octo/repo", "octo"},
           {"https://github.com/octo", "octo"},
           {"  HTTPS://GitHub.COM/Octo-Cat/Repo.git\n", "octo-cat"},
           {"https://user:TOKEN@github.com/Owner/x.git", "owner"},
           {"https://github.com/a1-b2/x", "a1-b2"},
           // Ports, users and passwords: the owner is the path's first part, never the port.
           {"ssh://u:pw@github.com:22/owner11/x", "owner11"},
           {"ssh://git@github.com:22/octo/x.git", "octo"},
           {"https://github.com:443/octo/x", "octo"},
           {"https://github.com:/octo/x", "octo"},
           {"https://u:p@ss@github.com:8443/octo/x", "octo"},
           {"git+ssh://git@github.com/octo/x", "octo"},
           {"ssh://github.com:22", std::nullopt},
           {"ssh://git@github.com:22/", std::nullopt},
           {"https://github.com:4x3/octo/x", std::nullopt},
           {"https://github.com.evil.test/octo/x", std::nullopt},
           {"https://evil.test/github.com/octo/x", std::nullopt},
           {"https://evil.test/x@github.com/octo", std::nullopt},
           // The scp form has no port: what follows the colon is the path.
           {"git@github.com:22/x.git", "22"},
           {"u@github.com:octo", "octo"},
           {"git@github.com:/octo/x", std::nullopt},
           // The service's name as part of a longer host name.
           {"https://www.github.com/octo/x", std::nullopt},
           {"https://notgithub.com/octo/x", std::nullopt},
           {"xgithub.com:octo/x", std::nullopt},
           // A slash form in the wrong place rules out a colon form later in the text.
           {"ssh://gist.github.com/x@github.com:octo/y", std::nullopt},
           {"https://gitlab.com/octo/x", std::nullopt},
           {"", std::nullopt},
           {"https://github.com/", std::nullopt},
           {"https://github.com//x", std::nullopt},
           {"https://github.com/" + o39 + "/x", o39},
           {"https://github.com/" + o40 + "/x", std::nullopt},
           {"https://github.com/-octo/x", std::nullopt},
           {"https://github.com/octo-/x", std::nullopt},
           {"https://github.com/oc_to/x", std::nullopt},
           {"https://github.com/oc.to/x", std::nullopt},
           {"git@github.com:oc to/x", std::nullopt},
       }) {
    EXPECT_EQ(avatar_owner(c.remote), c.owner) << c.remote;
  }
}

class AvatarCache : public ::testing::Test {
 protected:
  static std::string fixture(const std::string& name) {
    return wexl::testing::read_file(std::string(WEXL_UI_TEST_DATA) + "/" + name);
  }
  // The small fixtures padded past the size below which no file counts as a picture.
  static std::string padded(const std::string& name) {
    return fixture(name) + std::string(64, '\0');
  }

  wexl::testing::TempDir dir;
};

TEST_F(AvatarCache, TypesByTheFirstBytesOfFilesOfAtLeast64Bytes) {
  const std::string png = fixture("red.png");
  struct Case {
    const char* name;
    std::string bytes;
    std::optional<std::string> type;
  };
  for (const Case& c : std::initializer_list<Case>{
           {"a.png", png, "png"},
           {"b.jpg", fixture("red.jpg"), "jpg"},
           {"c.gif", padded("red.gif"), "gif"},
           {"d.webp", padded("red.webp"), "webp"},
           {"short.png", png.substr(0, 63), std::nullopt},
           {"just.png", png.substr(0, 64), "png"},
           {"small.gif", fixture("red.gif"), std::nullopt},
           {"wave", std::string("RIFF\x1c\0\0\0WAVE", 12) + std::string(64, 'x'), std::nullopt},
           {"text", std::string(100, 'x'), std::nullopt},
           {"named.png", padded("red.gif"), "gif"},
       }) {
    EXPECT_EQ(detect_avatar_image_type(dir.write(c.name, c.bytes)), c.type) << c.name;
  }
  EXPECT_EQ(detect_avatar_image_type(dir.path() / "missing.png"), std::nullopt);
  std::filesystem::create_directories(dir.path() / "folder.png");
  EXPECT_EQ(detect_avatar_image_type(dir.path() / "folder.png"), std::nullopt);
}

TEST_F(AvatarCache, TheFirstFileWhoseContentMatchesItsNameIsTaken) {
  const std::string png = fixture("red.png"), jpg = fixture("red.jpg");
  struct Case {
    const char* label;
    std::vector<std::pair<std::string, std::string>> files;  // extension, content
    std::optional<std::string> found;                        // extension
  };
  for (const Case& c : std::initializer_list<Case>{
           {"png", {{"png", png}, {"jpg", jpg}}, "png"},
           {"short png", {{"png", png.substr(0, 63)}, {"jpg", jpg}}, "jpg"},
           {"jpeg under png", {{"png", jpg}, {"jpg", jpg}}, "jpg"},
           {"jpeg under png alone", {{"png", jpg}}, std::nullopt},
           {"webp before gif", {{"gif", padded("red.gif")}, {"webp", padded("red.webp")}}, "webp"},
           {"gif", {{"gif", padded("red.gif")}}, "gif"},
           {"none", {}, std::nullopt},
       }) {
    wexl::testing::TempDir cache;
    for (const auto& [ext, bytes] : c.files) cache.write("octo." + ext, bytes);
    cache.write("other.png", png);
    auto found = find_project_avatar(cache.path(), "octo");
    std::optional<std::filesystem::path> want;
    if (c.found) want = cache.path() / ("octo." + *c.found);
    EXPECT_EQ(found, want) << c.label;
  }
}

}  // namespace
}  // namespace wexl::ui
