// The download cache's layout on disk: locations mapped inside the root or refused, the
// facts kept beside a payload, and a payload changed on disk found out and removed.
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/infrastructure/provenance/uuid.h"
#include "core/infrastructure/storage/download_cache.h"

namespace vantora {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view kDefaultHost = "ftp.datasus.gov.br";

std::vector<std::uint8_t> bytes_of(std::string_view text) { return {text.begin(), text.end()}; }

std::string read_text(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST(DownloadCachePaths, ALocationBecomesHostAndRemotePathUnderTheRoot) {
  struct Case {
    std::string_view location;
    std::string_view file;  // relative to the root
  };
  // The second case has no scheme or host, so it is filed under kDefaultHost; the last shows that
  // ".." only counts as a whole path part.
  const Case cases[] = {
      {"ftp://ftp.datasus.gov.br/dissemin/publicos/SIHSUS/200801_/Dados/RDAC2203.dbc",
       "ftp.datasus.gov.br/dissemin/publicos/SIHSUS/200801_/Dados/RDAC2203.dbc"},
      {"/dissemin/publicos/SIM/CID10/DORES/DORR2022.dbc", "ftp.datasus.gov.br/dissemin/publicos/SIM/CID10/DORES/DORR2022.dbc"},
      {"https://datasus.saude.gov.br/a/b.csv", "datasus.saude.gov.br/a/b.csv"},
      {"ftp://127.0.0.1:2121/x.dbc", "127.0.0.1:2121/x.dbc"},
      {"ftp://host/a..b/c..", "host/a..b/c.."},  // dots inside a name climb nowhere
  };
  // The root is only joined into paths here; the test never creates it.
  const fs::path root = "/cache";
  for (const Case& c : cases) {
    Result<DownloadCachePaths> paths = download_cache_paths(root, c.location, kDefaultHost);
    ASSERT_TRUE(paths.ok()) << c.location << ": " << paths.error().display();
    EXPECT_EQ(paths->file, root / c.file) << c.location;
    const std::string name = paths->file.filename().string();
    // The facts name is derived from the payload's file name alone, so two payloads in one
    // directory never share a facts file.
    EXPECT_EQ(paths->facts, paths->file.parent_path() / ("." + name + ".facts.json")) << c.location;
    EXPECT_EQ(paths->lock.parent_path(), paths->file.parent_path()) << c.location;
    EXPECT_EQ(paths->partial.parent_path(), paths->file.parent_path()) << c.location;
  }
}

// Each refused location must fail as a validation error whose detail is built from that exact
// location, so the message always names the input.
TEST(DownloadCachePaths, LocationsThatWouldLeaveTheRootOrShadowTheCachesOwnFilesAreRefused) {
  using namespace std::string_view_literals;
  // Covers climbing parts, "." parts, empty parts, a trailing slash, a missing host or path,
  // backslashes, an embedded NUL, a query, a fragment, a name the cache uses for its own files, a
  // relative path and the empty string.
  const std::string_view refused[] = {
      "ftp://host/../etc/passwd",
      "ftp://host/a/../../b.dbc",
      "ftp://host/a/./b.dbc",
      "ftp://../a.dbc",
      "ftp://host//etc/passwd",  // an empty part: the rest would read as an absolute path
      "ftp://host/dir/",         // a directory, no file
      "ftp://host",
      "ftp:///a.dbc",            // no host
      "ftp://host/a\\..\\b.dbc",
      "ftp://host/a\0b.dbc"sv,
      "ftp://host/.RDAC2203.dbc.facts.json",  // the cache's own names begin with a dot
      "https://host/api?year=2022",
      "https://host/file#part",
      "relative/path.dbc",
      "",
  };
  for (std::string_view location : refused) {
    Result<DownloadCachePaths> paths = download_cache_paths("/cache", location, kDefaultHost);
    // The streamed message is only evaluated when the assertion fails, that is when the result
    // holds paths, so reading paths->file there is allowed.
    ASSERT_FALSE(paths.ok()) << location << " -> " << paths->file;
    EXPECT_EQ(paths.error().kind(), ErrorKind::kValidation);
    EXPECT_EQ(paths.error().detail(), outside_download_cache_message(location));
  }
}

// Runs once with a modification time and once without, so the written record must also carry an
// absent time and read it back as absent.
TEST(DownloadFacts, TheRecordReadsBackAsWritten) {
  const std::vector<std::uint8_t> payload = bytes_of("abc");
  for (std::optional<std::int64_t> modified : {std::optional<std::int64_t>(1647339300), std::optional<std::int64_t>()}) {
    Result<DownloadFacts> facts = facts_of(payload, modified);
    ASSERT_TRUE(facts.ok());
    EXPECT_EQ(facts->size, 3u);
    EXPECT_EQ(facts->modified, modified);
    // What `printf abc | sha256sum` prints.
    EXPECT_EQ(facts->sha256, "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
    // Writing the facts as text and parsing them again must give an equal record.
    Result<DownloadFacts> read = parse_download_facts(download_facts_text(*facts));
    ASSERT_TRUE(read.ok()) << read.error().display();
    EXPECT_EQ(*read, *facts);
  }
}

// Every malformed record fails as a cache storage error with one fixed detail, whatever the fault:
// not JSON, not an object, a missing, negative or string size, a missing or non-numeric modified
// time, one beyond the 64-bit range, or a digest that is missing, one digit short or in upper
// case.
TEST(DownloadFacts, ARecordThatIsNotOneIsUnreadable) {
  // Sixty-four lowercase hex digits form a well-formed digest, so in each case only the field
  // under test is wrong.
  const std::string digest(64, 'a');
  const std::string refused[] = {
      "",
      "not json",
      "[]",
      R"({"modified": null, "sha256": ")" + digest + R"("})",
      R"({"size": -1, "modified": null, "sha256": ")" + digest + R"("})",
      R"({"size": "3", "modified": null, "sha256": ")" + digest + R"("})",
      R"({"size": 3, "sha256": ")" + digest + R"("})",
      R"({"size": 3, "modified": "yesterday", "sha256": ")" + digest + R"("})",
      R"({"size": 3, "modified": 18446744073709551615, "sha256": ")" + digest + R"("})",
      R"({"size": 3, "modified": null})",
      R"({"size": 3, "modified": null, "sha256": ")" + std::string(63, 'a') + R"("})",
      R"({"size": 3, "modified": null, "sha256": ")" + std::string(64, 'A') + R"("})",
  };
  for (const std::string& text : refused) {
    Result<DownloadFacts> facts = parse_download_facts(text);
    ASSERT_FALSE(facts.ok()) << text;
    EXPECT_EQ(facts.error().kind(), ErrorKind::kCacheStorage) << text;
    EXPECT_EQ(facts.error().detail(), kUnreadableDownloadFactsMessage) << text;
  }
}

// Each test gets its own root under the temporary directory, named by a random UUID, and TearDown
// removes it.
class DownloadCacheTest : public ::testing::Test {
 protected:
  DownloadCacheTest()
      : root_(fs::temp_directory_path() / ("vantora-downloads-" + Uuid::random_v4().value().to_string())) {}
  void TearDown() override { fs::remove_all(root_); }

  // Calls value() directly, so it is meant only for locations the cache accepts.
  DownloadCachePaths entry(std::string_view location) const { return cache_.paths_of(location).value(); }

  fs::path root_;
  // Declared after root_, so root_ is already built when cache_ is constructed from it.
  DownloadCache cache_{root_, std::string(kDefaultHost)};
};

TEST_F(DownloadCacheTest, AStoredPayloadLoadsWithItsFactsAndNoTemporaryFileIsLeft) {
  const DownloadCachePaths paths = entry("/dissemin/Dados/RDAC2203.dbc");
  // Before anything is stored, load succeeds with an empty optional: a miss is not an error.
  ASSERT_FALSE(cache_.load(paths).value().has_value());
  const std::vector<std::uint8_t> payload = bytes_of("payload bytes");
  Result<DownloadFacts> stored = cache_.store(paths, payload, 1647339300);
  ASSERT_TRUE(stored.ok()) << stored.error().display();

  Result<std::optional<CachedDownload>> loaded = cache_.load(paths);
  ASSERT_TRUE(loaded.ok() && loaded->has_value());
  EXPECT_EQ((*loaded)->payload, payload);
  EXPECT_EQ((*loaded)->facts, *stored);
  EXPECT_EQ(read_text(paths.file), "payload bytes");
  // No name containing ".part" may remain in the entry's directory once the store has finished.
  for (const auto& item : fs::directory_iterator(paths.file.parent_path())) {
    EXPECT_EQ(item.path().filename().string().find(".part"), std::string::npos) << item.path();
  }
}

// After each kind of damage, load must report a miss rather than an error and remove both the
// payload and its facts file.
TEST_F(DownloadCacheTest, AnEntryWhoseFilesNoLongerAgreeIsRemovedWhenRead) {
  struct Case {
    const char* name;
    void (*spoil)(const DownloadCachePaths&);
  };
  const Case cases[] = {
      {"a byte changed", [](const DownloadCachePaths& p) { std::ofstream(p.file, std::ios::binary) << "payload bytez"; }},
      {"cut short", [](const DownloadCachePaths& p) { fs::resize_file(p.file, 4); }},
      {"payload gone", [](const DownloadCachePaths& p) { fs::remove(p.file); }},
      {"facts garbled", [](const DownloadCachePaths& p) { std::ofstream(p.facts, std::ios::binary) << "{"; }},
  };
  // Each case stores the entry again, because the case before it left it removed.
  for (const Case& c : cases) {
    const DownloadCachePaths paths = entry("/dissemin/Dados/RDAC2203.dbc");
    ASSERT_TRUE(cache_.store(paths, bytes_of("payload bytes"), 1647339300).ok());
    c.spoil(paths);
    Result<std::optional<CachedDownload>> loaded = cache_.load(paths);
    ASSERT_TRUE(loaded.ok()) << c.name << ": " << loaded.error().display();
    EXPECT_FALSE(loaded->has_value()) << c.name;
    EXPECT_FALSE(fs::exists(paths.file)) << c.name;
    EXPECT_FALSE(fs::exists(paths.facts)) << c.name;
  }
}

TEST_F(DownloadCacheTest, WritersInSeveralProcessesLeaveOneWholePayload) {
  // Each writer stores its own payload of one repeated byte many times over; a reader in
  // between must always find one writer's payload whole, never a mix.
  const DownloadCachePaths paths = entry("/dissemin/Dados/BIG.dbc");
  constexpr int kWriters = 4;
  constexpr std::size_t kSize = 1 << 20;
  std::vector<pid_t> children;
  for (int w = 0; w < kWriters; ++w) {
    // The child checks its own work, stores and reports only through its exit status, and leaves
    // with _exit so it runs no atexit handlers or stdio flushes inherited from the parent.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      DownloadCache cache(root_, std::string(kDefaultHost));
      // Each writer's payload repeats its own byte ('a', 'b', ...), so a payload mixed from two
      // writers shows up as differing bytes.
      const std::vector<std::uint8_t> payload(kSize, static_cast<std::uint8_t>('a' + w));
      bool fine = true;
      for (int round = 0; round < 20 && fine; ++round) {
        // The round number is passed as the modification time; only the payload is checked.
        fine = cache.store(paths, payload, round).ok();
        Result<std::optional<CachedDownload>> loaded = cache.load(paths);
        // The loaded payload must be a full 1 MiB and consist of one repeated byte, meaning it is
        // some single writer's whole payload.
        fine = fine && loaded.ok() && loaded->has_value() && (*loaded)->payload.size() == kSize &&
               std::all_of((*loaded)->payload.begin(), (*loaded)->payload.end(),
                           [&](std::uint8_t b) { return b == (*loaded)->payload.front(); });
      }
      ::_exit(fine ? 0 : 1);
    }
    children.push_back(child);
  }
  // Every child must have exited normally with status 0.
  for (pid_t child : children) {
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
  // Once all writers are done, the entry must still load with a payload of full size.
  Result<std::optional<CachedDownload>> loaded = cache_.load(paths);
  ASSERT_TRUE(loaded.ok() && loaded->has_value());
  EXPECT_EQ((*loaded)->payload.size(), kSize);
}

}  // namespace
}  // namespace vantora
