/*
 * Tests EnvSecretStore, the JSON file that holds secret environment values, together with the
 * env_store helpers that resolve values and report which names are set. A store is loaded from a
 * path, keeps a map in memory and writes the whole file again on set, remove and the first keyed
 * digest. Writes go to a temporary file next to the target and are then moved into place. The
 * tests check owner-only permissions, byte-stable output, the reserved salt member, how failed
 * writes are rolled back, and that secrets never reach the database files.
 */
#include "daemon/store/env_store.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <regex>

#include "daemon/store/db.h"
#include "daemon/store_test_util.h"
#include "support/temp_dir.h"

namespace wexl {
namespace {

using testing::file_mode;
using testing::read_file;
using testing::ScopedEnv;
using testing::TempDir;

// Loads a store and records a test failure with the loader's message if the load fails.
EnvSecretStore load(const std::filesystem::path& path) {
  auto store = EnvSecretStore::load(path);
  EXPECT_TRUE(store) << (store ? "" : store.error().message);
  return *std::move(store);
}

TEST(EnvSecretStore, MissingFileThenFirstSetCreatesItPrivately) {
  TempDir dir;
  auto path = dir.path() / "secrets.json";
  // Loading a path that does not exist gives an empty store and creates no file.
  auto store = load(path);
  EXPECT_FALSE(std::filesystem::exists(path));
  ASSERT_TRUE(store.set("TOKEN", "s3cr\"et"));
  EXPECT_EQ(file_mode(path), 0600u);
  // The embedded quote is escaped in the file and comes back unescaped after a reload.
  EXPECT_EQ(read_file(path), R"({"TOKEN":"s3cr\"et"})");
  EXPECT_EQ(load(path).get("TOKEN"), "s3cr\"et");
  // No temporary file is left beside it.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 1);
}

TEST(EnvSecretStore, SameMapGivesTheSameBytesWhateverTheOrderOfChanges) {
  TempDir dir;
  // Store a is built in sorted order. Store b overwrites MID, adds and removes GONE, and uses a
  // different order, yet both must end with the same map.
  auto a = load(dir.path() / "a.json");
  auto b = load(dir.path() / "b.json");
  ASSERT_TRUE(a.set("ZED", "1"));
  ASSERT_TRUE(a.set("ALPHA", "2"));
  ASSERT_TRUE(a.set("MID", "x"));
  ASSERT_TRUE(b.set("MID", "old"));
  ASSERT_TRUE(b.set("ALPHA", "2"));
  ASSERT_TRUE(b.set("GONE", "3"));
  ASSERT_TRUE(b.set("ZED", "1"));
  ASSERT_TRUE(b.set("MID", "x"));
  ASSERT_TRUE(*b.remove("GONE"));
  // Keys are written in sorted order with no spaces, so equal maps give equal bytes.
  EXPECT_EQ(read_file(dir.path() / "a.json"), R"({"ALPHA":"2","MID":"x","ZED":"1"})");
  EXPECT_EQ(read_file(dir.path() / "a.json"), read_file(dir.path() / "b.json"));
}

TEST(EnvSecretStore, LoadingTightensModeAndRefusesMalformedText) {
  TempDir dir;
  // A file holding only whitespace loads as an empty map. Its mode is narrowed to 0600 on load.
  auto blank = dir.write("blank.json", "  \n\t\n");
  std::filesystem::permissions(blank, std::filesystem::perms(0644));
  auto store = load(blank);
  EXPECT_FALSE(store.get("x"));
  EXPECT_EQ(file_mode(blank), 0600u);
  // The four rejected texts are a top-level array, a number value, truncated text and a null
  // value. The mode is narrowed even when the load fails.
  for (std::string text : {"[\"a\"]", R"({"A":1})", "{", R"({"A":null})"}) {
    auto path = dir.write("bad.json", text);
    auto bad = EnvSecretStore::load(path);
    ASSERT_FALSE(bad) << text;
    EXPECT_EQ(bad.error().message, "malformed JSON in secrets store '" + path.string() + "'");
    EXPECT_EQ(bad.error().code, std::errc::invalid_argument);
    EXPECT_EQ(file_mode(path), 0600u);
  }
  // A directory in the way is the system's error.
  std::filesystem::create_directory(dir.path() / "dir.json");
  EXPECT_FALSE(EnvSecretStore::load(dir.path() / "dir.json"));
}

TEST(EnvSecretStore, SaltIsReservedAndEmptyValuesAreNotPresent) {
  TempDir dir;
  // A salt member in the file is hidden from get, has_non_empty and remove. An empty value counts
  // as stored but not as set, while a single space counts as set.
  auto path = dir.write("secrets.json", R"({"__wexl_salt":"00","EMPTY":"","BLANK":" "})");
  auto store = load(path);
  EXPECT_FALSE(store.get(kSaltMember));
  EXPECT_FALSE(store.has_non_empty(kSaltMember));
  EXPECT_FALSE(*store.remove(kSaltMember));
  // remove yields false both for the salt and for a name that was never stored.
  EXPECT_FALSE(*store.remove("ABSENT"));
  EXPECT_EQ(store.get("EMPTY"), "");
  EXPECT_FALSE(store.has_non_empty("EMPTY"));
  EXPECT_TRUE(store.has_non_empty("BLANK"));
  // Resolving from the store skips an empty value entirely.
  EXPECT_FALSE(env_store::resolve_value(true, "EMPTY", store));
  EXPECT_EQ(env_store::resolve_value(true, "BLANK", store), " ");
  // The read-only scan lists only names with non-empty values. A missing path or a missing file
  // gives an empty set rather than an error.
  EXPECT_EQ(env_store::read_secret_presence_readonly(path), (std::set<std::string>{"BLANK"}));
  EXPECT_TRUE(env_store::read_secret_presence_readonly(std::nullopt).empty());
  EXPECT_TRUE(env_store::read_secret_presence_readonly(dir.path() / "none.json").empty());
}

TEST(EnvSecretStore, KeyedDigestIsStableAndSaltedOnce) {
  TempDir dir;
  auto path = dir.path() / "secrets.json";
  auto store = load(path);
  // The first digest creates a salt of 64 hex digits and saves it before answering. Later digests
  // reuse that salt and leave the file unchanged.
  auto first = store.keyed_digest("TOKEN", "value");
  ASSERT_TRUE(first);
  EXPECT_TRUE(std::regex_match(*first, std::regex("[0-9a-f]{64}")));
  std::string with_salt = read_file(path);
  EXPECT_TRUE(std::regex_match(with_salt, std::regex(R"(\{"__wexl_salt":"[0-9a-f]{64}"\})")));
  EXPECT_EQ(*store.keyed_digest("TOKEN", "value"), *first);
  EXPECT_EQ(read_file(path), with_salt);
  EXPECT_NE(*store.keyed_digest("OTHER", "value"), *first);
  EXPECT_NE(*store.keyed_digest("TOKEN", "value2"), *first);
  // It survives a reload, and is SHA-256 over salt:name:value.
  auto reloaded = load(path);
  EXPECT_EQ(*reloaded.keyed_digest("TOKEN", "value"), *first);
  // A short salt is replaced at the next digest.
  auto short_path = dir.write("short.json", R"({"__wexl_salt":"abc"})");
  auto short_store = load(short_path);
  auto digest = short_store.keyed_digest("A", "b");
  ASSERT_TRUE(digest);
  EXPECT_EQ(read_file(short_path).size(), std::string(R"({"__wexl_salt":""})").size() + 64);
  // Removing the last value keeps only the salt.
  ASSERT_TRUE(store.set("X", "1"));
  ASSERT_TRUE(*store.remove("X"));
  EXPECT_EQ(read_file(path), with_salt);
}

TEST(EnvSecretStore, KnownDigest) {
  TempDir dir;
  std::string salt(64, 'a');
  auto path = dir.write("secrets.json", "{\"__wexl_salt\":\"" + salt + "\"}");
  auto store = load(path);
  // printf 'aaaa…:N:v' | sha256sum
  std::string expected = testing::shell_output(
      "printf '%s' " + testing::shell_quote(salt + ":N:v") + " | sha256sum | cut -c1-64");
  // The shell pipeline ends its output with a newline, so one is added to the digest before
  // comparing.
  EXPECT_EQ(*store.keyed_digest("N", "v") + "\n", expected);
}

// The directory is gone and a file stands in its way: the write fails, the map is as before,
// and no temporary file is left.
TEST(EnvSecretStore, FailedWritesRestoreTheMapAndLeaveNoTemporaryFile) {
  TempDir dir;
  auto path = dir.path() / "secrets.json";
  auto store = load(path);
  ASSERT_TRUE(store.set("KEEP", "1"));
  // A directory at the file's path: the rename fails after the temporary file was written.
  std::filesystem::remove(path);
  std::filesystem::create_directories(path / "inner");
  // The new value is written to the temporary file, but moving it onto the directory fails. The
  // set reports the error and takes NEW back out of the map.
  auto failed = store.set("NEW", "2");
  ASSERT_FALSE(failed);
  EXPECT_FALSE(store.get("NEW"));
  EXPECT_EQ(store.get("KEEP"), "1");
  // The temporary name is the file name plus ".tmp." and the process id.
  auto temp = dir.path() / ("secrets.json.tmp." + std::to_string(::getpid()));
  EXPECT_FALSE(std::filesystem::exists(temp));
  auto remove_failed = store.remove("KEEP");
  ASSERT_FALSE(remove_failed);
  EXPECT_EQ(store.get("KEEP"), "1");
  // The digest would have to save a new salt, so it fails too. The salt is not kept in memory.
  auto digest_failed = store.keyed_digest("KEEP", "1");
  ASSERT_FALSE(digest_failed);
  std::filesystem::remove_all(path);
  // Once the directory is gone, a plain save writes the map as it stood before the failed calls.
  ASSERT_TRUE(store.save());
  EXPECT_EQ(read_file(path), R"({"KEEP":"1"})");  // no salt was kept after the failure
}

// Something planted at the temporary name is never written through.
TEST(EnvSecretStore, TemporaryFileIsNotFollowedThroughALink) {
  TempDir dir;
  auto path = dir.path() / "secrets.json";
  auto victim = dir.write("victim", "untouched");
  auto temp = dir.path() / ("secrets.json.tmp." + std::to_string(::getpid()));
  // A symbolic link sits at the exact temporary name this process would use.
  std::filesystem::create_symlink(victim, temp);
  auto store = load(path);
  ASSERT_TRUE(store.set("A", "1"));
  EXPECT_EQ(read_file(victim), "untouched");
  EXPECT_EQ(read_file(path), R"({"A":"1"})");
  EXPECT_FALSE(std::filesystem::is_symlink(path));
  EXPECT_EQ(file_mode(path), 0600u);
}

TEST(EnvStore, HostValuesAndCuratedNames) {
  // resolve_value with false reads the host environment. An empty or unset variable resolves to
  // nothing.
  ScopedEnv set("WEXL_TEST_HOST_VALUE", "v");
  ScopedEnv empty("WEXL_TEST_HOST_EMPTY", "");
  ScopedEnv gh("GH_TOKEN", "t");
  ScopedEnv gemini("GEMINI_API_KEY", "g");
  ScopedEnv hf("HF_TOKEN", "");
  ScopedEnv github("GITHUB_TOKEN", std::nullopt);
  ScopedEnv log(std::string(kLogFilterVariable), "debug");
  TempDir dir;
  auto store = load(dir.path() / "s.json");
  EXPECT_EQ(env_store::resolve_value(false, "WEXL_TEST_HOST_VALUE", store), "v");
  EXPECT_FALSE(env_store::resolve_value(false, "WEXL_TEST_HOST_EMPTY", store));
  EXPECT_FALSE(env_store::resolve_value(false, "WEXL_TEST_HOST_UNSET", store));
  // Only names from the function's own list that are set to a non-empty value are returned, in the
  // order of that list. HF_TOKEN is empty, GITHUB_TOKEN is unset, and the WEXL_TEST names are not
  // on the list.
  EXPECT_EQ(
      env_store::detect_curated_host_env_names(),
      (std::vector<std::string>{"GH_TOKEN", std::string(kLogFilterVariable), "GEMINI_API_KEY"}));
}

// Secret values live only in the secrets file: the database never holds them.
TEST(EnvStore, ValueNeverReachesTheDatabaseFile) {
  TempDir dir;
  const std::string secret = "sk-very-secret-value-4242";
  {
    auto db = DaemonDb::open_writer(dir.path() / "state.db");
    ASSERT_TRUE(db);
    auto store = load(dir.path() / "secrets.json");
    ASSERT_TRUE(store.set("API_KEY", secret));
    // The database row records only the name, source and scope of the variable.
    ASSERT_TRUE(db->upsert_shared_env_var("API_KEY", EnvSource::keyring_file,
                                          EnvScope::all_sessions, true));
    auto digest = store.keyed_digest("API_KEY", secret);
    ASSERT_TRUE(digest);
    auto snapshot = db->load_snapshot();
    ASSERT_EQ(snapshot->shared_env.size(), 1u);
    EXPECT_TRUE(snapshot->shared_env[0].value_present);
    // The checkpoint copies logged pages into the main database file, so both the main file and
    // its companion files are scanned below.
    ASSERT_TRUE(db->passive_checkpoint());
  }
  // Every file in the directory except the secrets file must be free of the secret text.
  for (const auto& entry : std::filesystem::directory_iterator(dir.path())) {
    if (entry.path().filename() == "secrets.json") continue;
    EXPECT_EQ(read_file(entry.path()).find(secret), std::string::npos) << entry.path();
  }
  EXPECT_NE(read_file(dir.path() / "secrets.json").find(secret), std::string::npos);
}

}  // namespace
}  // namespace wexl
