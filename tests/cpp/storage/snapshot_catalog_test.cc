/*
 * Tests the JSON catalogue of snapshot records: serialize_catalog must reproduce a golden file
 * byte for byte, and parse_catalog must read that file back into an equal catalogue. Further tests
 * show which irregular inputs parse_catalog accepts (unknown keys, other time offsets, upper-case
 * ids) and the exact cause it reports for each malformed document. Every failing parse is expected
 * under the same tabular-decoding prefix, except content that is not valid UTF-8, which comes back
 * as an I/O error.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "core/infrastructure/storage/hive_parquet_store.h"

namespace vantora {
namespace {

namespace fs = std::filesystem;

// Reads the golden file in binary mode so line endings reach the comparison unchanged;
// VANTORA_TEST_DATA_DIR has to be defined by the build.
std::string golden() {
  std::ifstream in(fs::path(VANTORA_TEST_DATA_DIR) / "golden" / "snapshots.json", std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// Must match snapshots.json member for member; the second record uses edge values (a non-ASCII uf,
// year -1, num_rows at UINT64_MAX) to pin how each of them is written.
SnapshotCatalog golden_catalog() {
  SnapshotRecord first;
  first.snapshot_id = Uuid::parse("0b7e4f2a-9c3d-4e1f-8a6b-5d2c1e0f9a8b").value();
  first.dataset_id = "datasus.sih";
  first.uf = "SP";
  first.year = 2024;
  // The milliseconds in this timestamp must survive both the write and the read.
  first.created_at = parse_rfc3339("2026-01-31T14:05:09.123Z").value();
  first.num_rows = 4185;
  first.file_path = "datasus.sih/uf=SP/year=2024/snapshot=0b7e4f2a-9c3d-4e1f-8a6b-5d2c1e0f9a8b/data.parquet";
  first.sha256_parquet = "9f86d081884c7d659a2feaa0c55ad015a3bf4f1b2b0b822cd15d6c15b0f00a08";

  SnapshotRecord second;
  second.snapshot_id = Uuid::parse("c4a1d2e3-f4b5-46c7-98d9-e0f1a2b3c4d5").value();
  second.dataset_id = "datasus.sih";
  second.uf = "SÃO";
  second.year = -1;
  second.created_at = parse_rfc3339("2026-02-01T00:00:00Z").value();
  second.num_rows = UINT64_MAX;
  second.file_path = "datasus.sih/uf=SÃO/year=-1/snapshot=c4a1d2e3-f4b5-46c7-98d9-e0f1a2b3c4d5/data.parquet";
  second.sha256_parquet = "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855";
  return SnapshotCatalog{{first, second}};
}

// A catalogue of one record whose members are `body`.
std::string catalog_with_record(std::string_view body) {
  // Wraps `body` as the only record of the snapshots array; for example, body "a": 1 gives
  // {"snapshots": [{"a": 1}]}.
  return R"({"snapshots": [{)" + std::string(body) + "}]}";
}

// A complete, valid record; the malformed cases are made from it by replacing or removing one
// member.
constexpr std::string_view kRecordBody =
    R"("snapshot_id": "0b7e4f2a-9c3d-4e1f-8a6b-5d2c1e0f9a8b", "dataset_id": "d", "uf": "SP", "year": 2024, )"
    R"("created_at": "2026-01-31T14:05:09Z", "num_rows": 3, "file_path": "p", "sha256_parquet": "h")";

TEST(SnapshotCatalog, GoldenDocumentBothWays) {
  EXPECT_EQ(serialize_catalog(golden_catalog()), golden());
  const auto parsed = parse_catalog(golden());
  ASSERT_TRUE(parsed.ok()) << parsed.error().display();
  EXPECT_EQ(*parsed, golden_catalog());
  // An empty catalogue still writes the key, with an empty array and two-space indentation.
  EXPECT_EQ(serialize_catalog(SnapshotCatalog{}), "{\n  \"snapshots\": []\n}");
}

TEST(SnapshotCatalog, LenientReadings) {
  // Unknown keys anywhere are ignored; created_at in any offset comes back in UTC; ids
  // in upper case are accepted and written back in lower case.
  std::string body(kRecordBody);
  // 20 is the length of "2026-01-31T14:05:09Z"; 11:05:09 at -03:00 is 14:05:09 UTC, which is what
  // the parsed record must hold.
  body.replace(body.find("2026-01-31T14:05:09Z"), 20, "2026-01-31T11:05:09-03:00");
  body.replace(body.find("0b7e4f2a"), 8, "0B7E4F2A");
  // Unknown keys are placed at the top level (one of them holding its own "snapshots" member) and
  // inside the record ahead of the known members.
  const auto parsed = parse_catalog(R"({"extra": {"snapshots": 1}, "snapshots": [{"more": [1], )" + body + "}]}");
  ASSERT_TRUE(parsed.ok()) << parsed.error().display();
  ASSERT_EQ(parsed->snapshots.size(), 1u);
  EXPECT_EQ(parsed->snapshots[0].created_at, parse_rfc3339("2026-01-31T14:05:09Z").value());
  EXPECT_EQ(parsed->snapshots[0].snapshot_id.to_string(), "0b7e4f2a-9c3d-4e1f-8a6b-5d2c1e0f9a8b");
  EXPECT_TRUE(parse_catalog(R"({"snapshots": []})").value().snapshots.empty());
}

TEST(SnapshotCatalog, MalformedOrIncompleteDocumentsNameTheCause) {
  const std::string body(kRecordBody);
  // Removes the member named `key` together with its ", " separator; the last member has no
  // separator after it, so the text is erased to the end and the ", " left by the previous member
  // is trimmed.
  const auto without = [&](std::string_view key) {
    std::string text = body;
    const auto start = text.find("\"" + std::string(key) + "\"");
    const auto end = text.find(", ", start);
    text.erase(start, end == std::string::npos ? std::string::npos : end + 2 - start);
    if (text.ends_with(", ")) text.resize(text.size() - 2);
    return catalog_with_record(text);
  };
  // The cases cover a wrong top-level type, missing and duplicate keys, a wrong element type,
  // record members that are missing, duplicated, of the wrong type or out of range (2147483648 is
  // one past the int32 maximum, -3 is negative for an unsigned count), an invalid id or date, and
  // JSON syntax errors reported with line and column.
  const struct {
    std::string text;
    std::string cause;
  } cases[] = {
      {"[]", "invalid type: array, expected an object with the key `snapshots`"},
      {"{}", "missing field `snapshots`"},
      {R"({"snapshots": {}})", "field `snapshots`: invalid type: object, expected an array"},
      {R"({"snapshots": [], "snapshots": []})", "duplicate field `snapshots`"},
      {R"({"snapshots": [1]})", "snapshots[0]: invalid type: integer, expected a snapshot record object"},
      {without("sha256_parquet"), "snapshots[0]: missing field `sha256_parquet`"},
      {without("snapshot_id"), "snapshots[0]: missing field `snapshot_id`"},
      {catalog_with_record(body + R"(, "year": 2025)"), "snapshots[0]: duplicate field `year`"},
      {catalog_with_record(std::string(body).replace(body.find("2024"), 4, "2024.0")),
       "snapshots[0]: field `year`: invalid type: floating-point number, expected a 32-bit signed integer"},
      {catalog_with_record(std::string(body).replace(body.find("2024"), 4, "2147483648")),
       "snapshots[0]: field `year`: invalid type: integer, expected a 32-bit signed integer"},
      {catalog_with_record(std::string(body).replace(body.find("\"num_rows\": 3"), 13, "\"num_rows\": -3")),
       "snapshots[0]: field `num_rows`: invalid type: integer, expected an unsigned 64-bit integer"},
      {catalog_with_record(std::string(body).replace(body.find("\"SP\""), 4, "null")),
       "snapshots[0]: field `uf`: invalid type: null, expected a string"},
      {catalog_with_record(std::string(body).replace(body.find("0b7e4f2a"), 8, "zzzzzzzz")),
       "snapshots[0]: field `snapshot_id`: invalid UUID 'zzzzzzzz-9c3d-4e1f-8a6b-5d2c1e0f9a8b'"},
      {catalog_with_record(std::string(body).replace(body.find("2026-01-31T14:05:09Z"), 20, "31/01/2026")),
       "snapshots[0]: field `created_at`: invalid RFC 3339 date-time '31/01/2026'"},
      {"", "parse error at line 1, column 1: syntax error while parsing value - unexpected end of input; expected "
           "'[', '{', or a literal"},
      {"{\n  \"snapshots\": [\n    {,\n", "parse error at line 3, column 6: syntax error while parsing object key - "
                                          "unexpected ','; expected string literal"},
  };
  // Every cause must follow the same fixed prefix, so the message names both the catalogue and the
  // exact member at fault.
  for (const auto& c : cases) {
    const auto parsed = parse_catalog(c.text);
    ASSERT_FALSE(parsed.ok()) << c.text;
    EXPECT_EQ(parsed.error().display(),
              "Erro de decodificação tabular: Erro ao desserializar catálogo: " + c.cause)
        << c.text;
  }
}

TEST(SnapshotCatalog, ContentThatIsNotUtf8IsAnIoError) {
  // The JSON is otherwise well formed; only the value of "x" holds bytes that are not valid UTF-8.
  const auto parsed = parse_catalog("{\"snapshots\": [], \"x\": \"\xC3\x28\"}");
  ASSERT_FALSE(parsed.ok());
  EXPECT_EQ(parsed.error().kind(), ErrorKind::kPortIo);
  // The expected detail is the standard message for std::errc::illegal_byte_sequence, so its
  // wording comes from the platform.
  EXPECT_EQ(parsed.error().detail(), std::make_error_code(std::errc::illegal_byte_sequence).message());
}

}  // namespace
}  // namespace vantora
