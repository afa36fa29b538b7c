// Digests, run ids and date-times as the manifest and the snapshot catalogue write them.
#include <gtest/gtest.h>

#include <set>

#include "core/infrastructure/provenance/sha256.h"
#include "core/infrastructure/provenance/utc_time.h"
#include "core/infrastructure/provenance/uuid.h"

namespace vantora {
namespace {

using namespace std::chrono;

// Fixed digests for the empty input and for "abc", as lower-case hex.
TEST(Sha256, KnownDigestsAndIncrementalEqualsOneShot) {
  EXPECT_EQ(sha256_hex(std::string_view()).value(),
            "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
  EXPECT_EQ(sha256_hex(std::string_view("abc")).value(),
            "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");

  // Multiplying by 31 and truncating to char makes the bytes vary, so a chunk dropped or repeated
  // changes the digest.
  std::string text(100'000, 'x');
  for (std::size_t i = 0; i < text.size(); ++i) text[i] = static_cast<char>(i * 31);
  Sha256 incremental;
  // 777 does not divide 100000: after 128 chunks (99456 bytes) the last update is 544 bytes. The
  // chunks also cross the 64-byte block boundaries at odd offsets.
  for (std::size_t pos = 0; pos < text.size(); pos += 777) {
    ASSERT_TRUE(incremental.update(text.data() + pos, std::min<std::size_t>(777, text.size() - pos)));
  }
  EXPECT_EQ(incremental.finish_hex().value(), sha256_hex(text).value());
}

// In every id, position 14 is the version digit '4' and position 19 is one of 8, 9, a or b. Output
// is always lower case, parses back to an equal id, and all 64 draws are distinct.
TEST(Uuid, RandomV4HasVersionAndVariantAndLowerCaseGroups) {
  std::set<std::string> seen;
  for (int i = 0; i < 64; ++i) {
    const Uuid uuid = Uuid::random_v4().value();
    const std::string text = uuid.to_string();
    ASSERT_EQ(text.size(), 36u);
    EXPECT_EQ(text[8], '-');
    EXPECT_EQ(text[13], '-');
    EXPECT_EQ(text[14], '4');
    EXPECT_EQ(text[18], '-');
    EXPECT_NE(std::string_view("89ab").find(text[19]), std::string_view::npos) << text;
    EXPECT_EQ(text[23], '-');
    EXPECT_EQ(text.find_first_of("ABCDEF"), std::string::npos);
    EXPECT_EQ(Uuid::parse(text), uuid);
    seen.insert(text);
  }
  EXPECT_EQ(seen.size(), 64u);
}

// Upper case and the bare 32-digit form both parse to the same id. Rejected inputs are an empty
// text, one digit short, an underscore separator, a non-hex 'g', and a hyphen one place off.
TEST(Uuid, ParseAcceptsBothCasesAndPlainFormOnly) {
  const auto lower = Uuid::parse("3f2c8a91-7b4e-4d2a-9c1f-0e6b5d4a3c21");
  ASSERT_TRUE(lower.has_value());
  EXPECT_EQ(Uuid::parse("3F2C8A91-7B4E-4D2A-9C1F-0E6B5D4A3C21"), lower);
  EXPECT_EQ(Uuid::parse("3f2c8a917b4e4d2a9c1f0e6b5d4a3c21"), lower);
  for (std::string_view bad : {"", "3f2c8a91-7b4e-4d2a-9c1f-0e6b5d4a3c2", "3f2c8a91_7b4e-4d2a-9c1f-0e6b5d4a3c21",
                               "3f2c8a91-7b4e-4d2a-9c1f-0e6b5d4a3c2g", "3f2c8a917-b4e-4d2a-9c1f-0e6b5d4a3c21"}) {
    EXPECT_FALSE(Uuid::parse(bad).has_value()) << bad;
  }
}

// Formatting picks the shortest of 0, 3, 6 or 9 fraction digits that still holds the value
// exactly: 100 ms gives ".100" and 1 µs gives ".000001". Every text parses back to the same
// instant.
TEST(Rfc3339, FormatsZeroThreeSixOrNineFractionDigits) {
  const UtcTime base = sys_days{year{2026} / January / 31} + hours{14} + minutes{5} + seconds{9};
  const struct {
    nanoseconds fraction;
    std::string_view text;
  } cases[] = {
      {nanoseconds{0}, "2026-01-31T14:05:09Z"},
      {milliseconds{123}, "2026-01-31T14:05:09.123Z"},
      {milliseconds{100}, "2026-01-31T14:05:09.100Z"},
      {microseconds{123456}, "2026-01-31T14:05:09.123456Z"},
      {microseconds{1}, "2026-01-31T14:05:09.000001Z"},
      {nanoseconds{123456789}, "2026-01-31T14:05:09.123456789Z"},
      {nanoseconds{1}, "2026-01-31T14:05:09.000000001Z"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(format_rfc3339(base + c.fraction), c.text);
    EXPECT_EQ(parse_rfc3339(c.text), base + c.fraction) << c.text;
  }
  EXPECT_EQ(format_rfc3339(UtcTime{}), "1970-01-01T00:00:00Z");
}

// Lower-case t and z and a space separator are accepted. Offsets are converted to UTC: 23:30 at
// -03:00 on 29 February 2024 is 02:30 on 1 March, and 08:00 at +05:30 is also 02:30.
TEST(Rfc3339, ParsesAnyOffsetIntoUtc) {
  const UtcTime expected = sys_days{year{2024} / March / 1} + hours{2} + minutes{30};
  for (std::string_view text : {"2024-03-01T02:30:00Z", "2024-03-01t02:30:00z", "2024-03-01 02:30:00Z",
                                "2024-02-29T23:30:00-03:00", "2024-03-01T08:00:00+05:30",
                                "2024-03-01T02:30:00.000000000000Z", "2024-03-01T02:30:00+00:00"}) {
    EXPECT_EQ(parse_rfc3339(text), expected) << text;
  }
  // Digits past the ninth are dropped.
  EXPECT_EQ(parse_rfc3339("2024-03-01T02:30:00.1234567899Z"), expected + nanoseconds{123456789});
}

// A time without an offset, an impossible date or time, an empty fraction, an offset with no
// colon, trailing text, a compact or slash-separated form, a one-digit month, and both far-off
// years are all refused.
TEST(Rfc3339, RefusesWhatIsNotADateTime) {
  for (std::string_view text :
       {"", "2024-03-01", "2024-03-01T02:30:00", "2024-02-30T00:00:00Z", "2024-03-01T24:00:00Z",
        "2024-03-01T02:60:00Z", "2024-03-01T02:30:00.Z", "2024-03-01T02:30:00+0300", "2024-03-01T02:30:00Z ",
        "2024/03/01T02:30:00Z", "20240301T023000Z", "2024-03-01T02:30:00+24:00", "2024-3-01T02:30:00Z",
        "9999-12-31T23:59:59Z", "1000-01-01T00:00:00Z"}) {
    EXPECT_FALSE(parse_rfc3339(text).has_value()) << text;
  }
}

}  // namespace
}  // namespace vantora
