// The window's own files byte for byte: what the writers produce and what the readers forgive,
// as tables of cases; and the serial writer that replaces a file whole, latest text last.

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <functional>

#include "support/temp_dir.h"
#include "support/test_ids.h"
#include "ui/app/serial_file_writer.h"
#include "ui/app/window_file_formats.h"

namespace wexl::ui {
namespace {

using testing::host;

using namespace std::chrono_literals;
using wexl::testing::TempDir;

// host() dereferences the parse result, so h must be a valid host id text.
RecentFolderEntry recent(std::string_view h, std::string p) { return {host(h), std::move(p)}; }

// Lines "hst_local\t/p<i>" for i from `from` up to but not including `to`; (0, 2) gives
// "hst_local\t/p0\nhst_local\t/p1\n".
std::string lines_of_recent(int from, int to) {
  std::string out;
  for (int i = from; i < to; ++i) out += "hst_local\t/p" + std::to_string(i) + "\n";
  return out;
}

// Entries whose path holds a tab, LF or CR are dropped rather than escaped, since each would split
// a line or a field. Spaces and a leading ~ are kept. An empty list writes an empty text.
TEST(RecentFoldersFile, WritesOneLinePerEntryAndLeavesOutPathsWithBreaks) {
  std::vector<RecentFolderEntry> list = {
      recent("hst_local", "/a"),         recent("hst_ssh_box", "~/b c"),
      recent("hst_local", "/tab\there"), recent("hst_local", "/lf\nhere"),
      recent("hst_local", "/cr\rhere"),  recent("hst_local", "/z")};
  EXPECT_EQ(format_recent_folders(list), "hst_local\t/a\nhst_ssh_box\t~/b c\nhst_local\t/z\n");
  EXPECT_EQ(format_recent_folders({}), "");
}

// skipped holds 1-based line numbers of rejected lines. Blank and whitespace-only lines still
// count in the numbering but are never reported. Duplicates after trimming are dropped without
// being reported; the same path under another host is kept. A lone ~ path is rejected. Reading
// stops at 30 entries, a duplicate takes no place, and lines past the thirtieth are not reported.
TEST(RecentFoldersFile, ReaderCases) {
  struct Case {
    const char* name;
    std::string text;
    std::vector<RecentFolderEntry> want;
    std::vector<size_t> skipped;  // line numbers
  };
  std::vector<RecentFolderEntry> first30;
  for (int i = 0; i < 30; ++i) first30.push_back(recent("hst_local", "/p" + std::to_string(i)));
  std::vector<Case> cases = {
      {"plain",
       "hst_local\t/a\nhst_ssh_b\t/b\n",
       {recent("hst_local", "/a"), recent("hst_ssh_b", "/b")}},
      {"crlf and no last lf",
       "hst_local\t/a\r\nhst_local\t/b",
       {recent("hst_local", "/a"), recent("hst_local", "/b")}},
      {"fields trimmed", "  hst_local \t  /a b  \n", {recent("hst_local", "/a b")}},
      {"tilde between blanks skipped",
       "hst_local\t ~ \nhst_local\t/x\n",
       {recent("hst_local", "/x")},
       {1}},
      {"empty path skipped", "hst_local\t   \nhst_local\t\n", {}, {1, 2}},
      {"no tab skipped, a blank line passed over", "hst_local /a\n\n \n", {}, {1}},
      {"invalid host skipped",
       "local\t/a\nhst_\t/b\nhst_ok\t/c\n",
       {recent("hst_ok", "/c")},
       {1, 2}},
      {"an extra field skipped",
       "hst_local\t/a\tb\nhst_local\t/c\rd\nhst_local\t/e\n",
       {recent("hst_local", "/e")},
       {1, 2}},
      {"duplicates skipped",
       "hst_local\t/a\nhst_local\t /a\nhst_x\t/a\n",
       {recent("hst_local", "/a"), recent("hst_x", "/a")}},
      {"40 lines give the first 30", lines_of_recent(0, 40), first30},
      {"duplicates do not count toward 30", "hst_local\t/p0\n" + lines_of_recent(0, 40), first30},
      // One bad byte costs its own line only.
      {"lines not UTF-8 skipped, the others kept",
       lines_of_recent(0, 10) + "hst_local\t/caf\xe9\n" + lines_of_recent(10, 20) +
           "hst_\xff\t/x\n",
       [] {
         std::vector<RecentFolderEntry> v;
         for (int i = 0; i < 20; ++i) v.push_back(recent("hst_local", "/p" + std::to_string(i)));
         return v;
       }(),
       {11, 22}},
      {"a truncated character at the end",
       "hst_local\t/a\nhst_local\t/\xc3",
       {recent("hst_local", "/a")},
       {2}},
      {"only bad lines", "\xff\xfe\nnothing\nhst_local\n", {}, {1, 2, 3}},
  };
  for (const Case& c : cases) {
    std::vector<size_t> skipped;
    EXPECT_EQ(parse_recent_folders(c.text, &skipped), c.want) << c.name;
    EXPECT_EQ(skipped, c.skipped) << c.name;
  }
}

// Keys split at the first colon only, so "hst_local:/a:b" keeps ":b" in its path. A key with no
// colon, or with a tab in its path, is dropped. "hst_local:" writes a line with an empty path.
// Lines follow the set's byte order, so "/B" comes before "/a", and the path with bytes above 0x7f
// comes after "/z".
TEST(PinnedProjectsFile, WritesKeysInByteOrderSplitAtTheFirstColon) {
  std::set<std::string> keys = {"hst_local:/z", "hst_local:/a:b",    "hst_ssh_x:~",
                                "nocolon",      "hst_local:/tab\tx", "hst_local:/\xc3\xa9",
                                "hst_local:",   "hst_local:/B"};
  EXPECT_EQ(format_pinned_projects(keys),
            "hst_local\t\n"
            "hst_local\t/B\n"
            "hst_local\t/a:b\n"
            "hst_local\t/z\n"
            "hst_local\t/\xc3\xa9\n"
            "hst_ssh_x\t~\n");
}

TEST(PinnedProjectsFile, ReaderCases) {
  struct Case {
    const char* name;
    std::string text;
    std::set<std::string> want;
    std::vector<size_t> skipped;  // line numbers
  };
  std::vector<Case> cases = {
      {"plain and tilde accepted",
       "hst_local\t/a\nhst_ssh_x\t~\n",
       {"hst_local:/a", "hst_ssh_x:~"}},
      {"crlf, blanks, no last lf",
       " hst_local \t /a \r\nhst_local\t/b",
       {"hst_local:/a", "hst_local:/b"}},
      {"empty path (a key that ended with its colon) not read back",
       "hst_local\t\nhst_local\t  \n",
       {},
       {1, 2}},
      {"no tab or bad host skipped", "hst_local /a\nlocal\t/b\n", {}, {1, 2}},
      {"an extra field skipped", "hst_local\t/a\t/b\nhst_local\t/c\n", {"hst_local:/c"}, {1}},
      {"no limit", lines_of_recent(0, 40),
       [] {
         std::set<std::string> s;
         for (int i = 0; i < 40; ++i) s.insert("hst_local:/p" + std::to_string(i));
         return s;
       }()},
      {"lines not UTF-8 skipped, the others kept",
       "hst_local\t/a\nhst_local\t/caf\xe9\n\nhst_ssh_x\t/\xc3\xa9\n",
       {"hst_local:/a", "hst_ssh_x:/\xc3\xa9"},
       {2}},
      {"only bad lines", "hst_local\t/\xe9\n\xc0\xaf\t/b\n", {}, {1, 2}},
  };
  for (const Case& c : cases) {
    std::vector<size_t> skipped;
    EXPECT_EQ(parse_pinned_projects(c.text, &skipped), c.want) << c.name;
    EXPECT_EQ(skipped, c.skipped) << c.name;
  }
}

// Writing gives the choice's name plus a line feed; no choice gives nullopt rather than an empty
// text. Reading trims blank lines and spaces around the name and the agent value, and splits at
// the first colon only, so "claude:work" stays whole. An empty agent, a capitalized name, trailing
// words, an empty text or non-UTF-8 bytes give nothing.
TEST(StarredSessionFile, WriterAndReaderCases) {
  EXPECT_EQ(format_starred_session(starred::Terminal{}), "terminal\n");
  EXPECT_EQ(format_starred_session(starred::Agent{"claude:default"}), "agent:claude:default\n");
  EXPECT_EQ(format_starred_session(std::nullopt), std::nullopt);

  struct Case {
    const char* text;
    std::optional<StarredSessionChoice> want;
  };
  std::vector<Case> cases = {
      {"terminal\n", starred::Terminal{}},
      {"\n  terminal \r\n\n", starred::Terminal{}},
      {" agent: p \n", starred::Agent{"p"}},
      {"agent:claude:work", starred::Agent{"claude:work"}},
      {"agent:", std::nullopt},
      {"agent:   \n", std::nullopt},
      {"Terminal", std::nullopt},
      {"terminal x", std::nullopt},
      {"", std::nullopt},
      {"agent:caf\xe9\n", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(parse_starred_session(c.text), c.want) << c.text;
}

// A missing path and a directory both read as empty. Otherwise the bytes come back exactly as
// stored, invalid UTF-8 included, since rejecting lines is the parsers' job.
TEST(WindowFileReader, MissingOrUnreadableIsEmptyAndBytesAreLeftToTheReaders) {
  TempDir dir;
  EXPECT_EQ(read_window_file(dir.path() / "missing"), "");
  EXPECT_EQ(read_window_file(dir.path()), "");  // a directory
  auto bad = dir.write("bad", "hst_local\t/\xff\xfe\nhst_local\t/a\n");
  EXPECT_EQ(read_window_file(bad), "hst_local\t/\xff\xfe\nhst_local\t/a\n");
  auto good = dir.write("good", "hst_local\t/\xc3\xa9\n");
  EXPECT_EQ(read_window_file(good), "hst_local\t/\xc3\xa9\n");
}

// Peak memory of this process so far, in KiB.
long peak_rss_kib() {
  rusage usage{};
  ::getrusage(RUSAGE_SELF, &usage);
  // ru_maxrss is a high-water mark, so the difference between two calls shows only growth beyond
  // the earlier peak.
  return usage.ru_maxrss;
}

// Only a regular file, opened directly or through a link, of at most kMaxWindowFileBytes is read.
// A FIFO, endless devices, a directory and any larger file read as empty. The FIFO case finishing
// at all shows that reading it, with no writer present, did not block.
TEST(WindowFileReader, OnlyRegularFilesUpToTheBoundAreReadAndNothingWaits) {
  TempDir dir;
  // bound_text is exactly kMaxWindowFileBytes long: bound-1 'x' characters plus a newline. Adding
  // 'y' makes the one-byte-over case.
  std::string bound_text(kMaxWindowFileBytes - 1, 'x');
  bound_text += '\n';
  struct Case {
    const char* name;
    std::function<void(const std::filesystem::path&)> make;
    std::string want;
  };
  const Case cases[] = {
      {"fifo", [](const auto& p) { ASSERT_EQ(::mkfifo(p.c_str(), 0600), 0); }, ""},
      {"link to /dev/zero", [](const auto& p) { std::filesystem::create_symlink("/dev/zero", p); },
       ""},
      {"link to /dev/urandom",
       [](const auto& p) { std::filesystem::create_symlink("/dev/urandom", p); }, ""},
      {"directory", [](const auto& p) { std::filesystem::create_directory(p); }, ""},
      {"100 MB file",
       [](const auto& p) {
         // resize_file gives the file its 100'000'000-byte length without writing the bytes from
         // this process. Reading such a file whole would show up in the peak memory check.
         std::ofstream{p};
         std::filesystem::resize_file(p, 100'000'000);
       },
       ""},
      {"one byte over the bound",
       [&](const auto& p) { std::ofstream(p, std::ios::binary) << bound_text << 'y'; }, ""},
      {"exactly the bound",
       [&](const auto& p) { std::ofstream(p, std::ios::binary) << bound_text; }, bound_text},
      {"link to a regular file",
       [&](const auto& p) {
         dir.write("target", "hst_local\t/linked\n");
         std::filesystem::create_symlink(dir.path() / "target", p);
       },
       "hst_local\t/linked\n"},
  };
  long peak_before = peak_rss_kib();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case's path is named after its index in the array, so no case reuses an earlier case's
    // file.
    auto path = dir.path() / ("case " + std::to_string(&c - cases));
    c.make(path);
    EXPECT_EQ(read_window_file(path), c.want);
  }
  // The 100 MB file and the endless devices were never held: at most about the bound at a time.
  EXPECT_LT(peak_rss_kib() - peak_before, 48 * 1024);
}

// A save with text replaces the file and creates missing parent directories; the file gets only
// owner read and write. An empty text still leaves an empty file. nullopt deletes the file, and
// deleting one already gone is accepted.
TEST(SerialFileWriter, ReplacesTheFileWholeDeletesItAndCreatesItsDirectory) {
  TempDir dir;
  BackgroundExecutor background;
  auto path = dir.path() / "deep" / "er" / "recent-folders.tsv";
  SerialFileWriter writer(path);
  writer.save(background, "one\n");
  ASSERT_TRUE(background.wait_idle(30s));
  EXPECT_EQ(read_window_file(path), "one\n");
  EXPECT_EQ(std::filesystem::status(path).permissions() & std::filesystem::perms::all,
            std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
  writer.save(background, "");
  ASSERT_TRUE(background.wait_idle(30s));
  EXPECT_TRUE(std::filesystem::exists(path));
  EXPECT_EQ(read_window_file(path), "");
  writer.save(background, std::nullopt);
  ASSERT_TRUE(background.wait_idle(30s));
  EXPECT_FALSE(std::filesystem::exists(path));
  writer.save(background, std::nullopt);  // deleting a missing file is no error
  ASSERT_TRUE(background.wait_idle(30s));
  EXPECT_FALSE(writer.busy());
}

// 200 saves of 64 KiB and more each are issued back to back. The file must end with the text of
// save 199, the last one issued. The directory must hold only the target file, so no temporary
// file is left over.
TEST(SerialFileWriter, ManyQuickSavesEndWithTheLatestAndLeaveNoTemporary) {
  TempDir dir;
  BackgroundExecutor background;
  auto path = dir.path() / "pinned-projects.tsv";
  SerialFileWriter writer(path);
  std::string big(64 * 1024, 'x');  // long enough that saves pile up behind a running write
  for (int i = 0; i < 200; ++i) writer.save(background, std::to_string(i) + big);
  ASSERT_TRUE(background.wait_idle(60s));
  EXPECT_EQ(read_window_file(path), "199" + big);
  for (const auto& entry : std::filesystem::directory_iterator(dir.path())) {
    EXPECT_EQ(entry.path().filename(), "pinned-projects.tsv");
  }
}

// A regular file stands where the parent directory would go, so the first write cannot succeed.
// The writer is still not busy afterward. Once the file is removed, the next save creates the
// directory and writes.
TEST(SerialFileWriter, AFailedWriteIsIgnoredAndTheNextSaveWritesAgain) {
  TempDir dir;
  BackgroundExecutor background;
  auto blocker = dir.write("state", "a file where the directory should be");
  SerialFileWriter writer(blocker / "recent-folders.tsv");
  writer.save(background, "x\n");
  ASSERT_TRUE(background.wait_idle(30s));
  EXPECT_FALSE(writer.busy());
  std::filesystem::remove(blocker);
  writer.save(background, "y\n");
  ASSERT_TRUE(background.wait_idle(30s));
  EXPECT_EQ(read_window_file(blocker / "recent-folders.tsv"), "y\n");
}

}  // namespace
}  // namespace wexl::ui
