// The owner a git remote names on the code-hosting service, and the cache's pictures: their types,
// the check that they decode within bounds, and the lookup that removes a file failing it.

#include "ui/app/avatar_owner.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QBuffer>
#include <QByteArray>
#include <QImage>
#include <cstring>
#include <fstream>
#include <functional>
#include <random>
#include <string>

#include "support/temp_dir.h"
#include "tests/ui/picture_files.h"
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

std::string noise(size_t n) {
  std::mt19937 random(7);
  std::string out(n, '\0');
  for (char& c : out) c = static_cast<char>(random());
  return out;
}

// A 64 × 64 PNG whose pixels are noise, so that it does not compress to a few bytes.
std::string noisy_png() {
  QImage image(64, 64, QImage::Format_RGB32);
  std::string bits = noise(64 * 64 * 4);
  for (int y = 0; y < 64; ++y) {
    std::memcpy(image.scanLine(y), bits.data() + y * 64 * 4, 64 * 4);
  }
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  EXPECT_TRUE(image.save(&buffer, "PNG"));
  return bytes.toStdString();
}

TEST_F(AvatarCache, OnlyAPictureThatDecodesWithinBoundsPasses) {
  const std::string png = fixture("red.png"), jpg = fixture("red.jpg");
  const std::string signature("\x89PNG\r\n\x1a\n", 8);
  const std::string noisy = noisy_png();
  struct Case {
    const char* name;
    std::function<std::filesystem::path(const std::filesystem::path&)> make;
    std::optional<std::string> type;
  };
  auto bytes = [](std::string b) {
    return [b](const std::filesystem::path& p) {
      std::ofstream(p, std::ios::binary) << b;
      return p;
    };
  };
  for (const Case& c : std::initializer_list<Case>{
           {"a small png", bytes(png), "png"},
           {"a noisy png", bytes(noisy), "png"},
           {"a jpeg", bytes(jpg), "jpg"},
           {"a gif", bytes(padded("red.gif")), "gif"},
           {"a webp", bytes(padded("red.webp")), "webp"},
           {"1024 pixels a side",
            [](const auto& p) { return testing::write_solid_png(p, 1024, 1, 0x112233); }, "png"},
           {"a signature then noise", bytes(signature + noise(200 * 1024)), std::nullopt},
           {"a jpeg's signature then noise", bytes("\xff\xd8\xff" + noise(4096)), std::nullopt},
           {"30000 pixels declared a side",
            [](const auto& p) { return testing::write_declaring_png(p, 30000); }, std::nullopt},
           {"1025 pixels a side",
            [](const auto& p) { return testing::write_solid_png(p, 1025, 1, 0x112233); },
            std::nullopt},
           {"a truncated png", bytes(noisy.substr(0, noisy.size() / 2)), std::nullopt},
           {"a png cut inside its header", bytes(png.substr(0, 20) + std::string(60, '\0')),
            std::nullopt},
           {"a picture past 256 KiB", bytes(png + std::string(kMaxAvatarBytes, '\0')),
            std::nullopt},
           {"text", bytes(std::string(100, 'x')), std::nullopt},
       }) {
    auto path = c.make(dir.path() / c.name);
    EXPECT_EQ(check_avatar_picture(path), c.type) << c.name;
  }
  ASSERT_EQ(::mkfifo((dir.path() / "fifo.png").c_str(), 0600), 0);
  EXPECT_EQ(check_avatar_picture(dir.path() / "fifo.png"), std::nullopt) << "and nothing waits";
}

TEST_F(AvatarCache, ALookupRemovesTheOwnersFilesThatFailTheCheck) {
  const std::string png = fixture("red.png");
  dir.write("octo.png", std::string("\x89PNG\r\n\x1a\n", 8) + noise(4096));
  dir.write("octo.jpg", "\xff\xd8\xff" + noise(4096));
  testing::write_declaring_png(dir.path() / "octo.webp", 30000);
  dir.write("octo.gif", padded("red.gif"));
  dir.write("other.png", std::string("\x89PNG\r\n\x1a\n", 8) + noise(4096));
  EXPECT_EQ(find_project_avatar(dir.path(), "octo"), dir.path() / "octo.gif");
  std::vector<std::string> left;
  for (const auto& e : std::filesystem::directory_iterator(dir.path())) {
    left.push_back(e.path().filename().string());
  }
  std::ranges::sort(left);
  EXPECT_EQ(left, (std::vector<std::string>{"octo.gif", "other.png"})) << "another owner's stays";
  EXPECT_EQ(find_project_avatar(dir.path(), "other"), std::nullopt);
  EXPECT_FALSE(std::filesystem::exists(dir.path() / "other.png"));
}

}  // namespace
}  // namespace wexl::ui
