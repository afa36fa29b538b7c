#include "core/infrastructure/transport/directory_listing.h"

#include <ctime>
#include <optional>
#include <ostream>
#include <span>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace vantora::ftp {

void PrintTo(const ListingEntry& entry, std::ostream* out) {
  *out << '{' << entry.name << (entry.is_directory ? " dir" : " file") << " size=";
  if (entry.size) *out << *entry.size; else *out << '-';
  *out << " modified=";
  if (entry.modified) *out << *entry.modified; else *out << '-';
  *out << '}';
}

namespace {

// The C library's own conversion, as an oracle independent of the parser's calendar.
std::int64_t utc(int year, int month, int day, int hour = 0, int minute = 0, int second = 0) {
  std::tm t{};
  t.tm_year = year - 1900;
  t.tm_mon = month - 1;
  t.tm_mday = day;
  t.tm_hour = hour;
  t.tm_min = minute;
  t.tm_sec = second;
  return static_cast<std::int64_t>(timegm(&t));
}

ListingEntry file(std::string name, std::uint64_t size, std::optional<std::int64_t> modified) {
  return {std::move(name), false, size, modified};
}

ListingEntry folder(std::string name, std::optional<std::uint64_t> size, std::optional<std::int64_t> modified) {
  return {std::move(name), true, size, modified};
}

struct LineCase {
  const char* line;
  std::optional<ListingEntry> expected;
};

// Every case of a table through one line parser.
template <typename Parse>
void expect_lines(std::span<const LineCase> cases, Parse parse) {
  for (const LineCase& c : cases) EXPECT_EQ(parse(c.line), c.expected) << c.line;
}

// "Now" of the pyftpdlib fixtures: 2026-12-13 00:25:40 UTC.
const std::int64_t kNow = utc(2026, 12, 13, 0, 25, 40);

TEST(DirectoryListing, DosLinesAsTheDatasusServerSendsThem) {
  const LineCase cases[] = {
      {"03-15-22  10:15AM            296123 RDAC2203.dbc", file("RDAC2203.dbc", 296123, utc(2022, 3, 15, 10, 15))},
      {"07-02-19  03:41PM       <DIR>          Auxiliar", folder("Auxiliar", std::nullopt, utc(2019, 7, 2, 15, 41))},
      {"11-30-98  12:05AM              8518 DORPI93.DBC", file("DORPI93.DBC", 8518, utc(1998, 11, 30, 0, 5))},
      {"01-01-24  12:00PM                 0 vazio.dbc", file("vazio.dbc", 0, utc(2024, 1, 1, 12, 0))},
      // Four-digit years and a 24-hour clock, as other IIS settings answer.
      {"03-15-2022  22:15            296123 RDAC2203.dbc", file("RDAC2203.dbc", 296123, utc(2022, 3, 15, 22, 15))},
      // Names keep their inner spaces.
      {"05-20-21  09:00AM              1024 Leia me.pdf", file("Leia me.pdf", 1024, utc(2021, 5, 20, 9, 0))},
      // Malformed: impossible date, hour 13 on a 12-hour clock, size not a number, no name.
      {"02-30-22  10:15AM            296123 X.dbc", std::nullopt},
      {"03-15-22  13:15PM            296123 X.dbc", std::nullopt},
      {"03-15-22  10:15AM            29x123 X.dbc", std::nullopt},
      {"03-15-22  10:15AM            296123", std::nullopt},
      {"03/15/22  10:15AM            296123 X.dbc", std::nullopt},
  };
  expect_lines(cases, [](const char* line) { return parse_list_line(line); });
}

// Lines copied from pyftpdlib 2.2 answering LIST on loopback (use_gmt_times on).
TEST(DirectoryListing, UnixLinesAsPyftpdlibSendsThem) {
  const LineCase cases[] = {
      {"drwxr-xr-x   2 root     root         4096 Jul 02  2019 Auxiliar", folder("Auxiliar", 4096, utc(2019, 7, 2))},
      {"-rw-r--r--   1 root     root           55 Dec 03 00:25 DNAC2010.DBC",
       file("DNAC2010.DBC", 55, utc(2026, 12, 3, 0, 25))},
      {"-rw-r--r--   1 root     root         1200 Jul 02  2019 PASP2003a.dbc", file("PASP2003a.dbc", 1200, utc(2019, 7, 2))},
      {"-rw-r--r--   1 root     root          296 Mar 15  2022 RDAC2203.dbc", file("RDAC2203.dbc", 296, utc(2022, 3, 15))},
      // A time in a later month than now belongs to last year.
      {"-rw-r--r--   1 root     root           10 Dec 20 08:00 late.dbc", file("late.dbc", 10, utc(2025, 12, 20, 8, 0))},
      // Without a group column, with spaces in the name, a link (its target dropped).
      {"-rw-r--r-- 1 ftp 77 Jan  5  2001 two words.dbc", file("two words.dbc", 77, utc(2001, 1, 5))},
      {"lrwxrwxrwx   1 root root 11 Jan 05  2001 atual -> 200801_", ListingEntry{"atual", false, 11, utc(2001, 1, 5)}},
      // ls's summary line, devices, an unknown month, "." and "..".
      {"total 48", std::nullopt},
      {"crw-rw-rw-   1 root root 1, 3 Jan 05  2001 null", std::nullopt},
      {"-rw-r--r--   1 root root   10 Foo 05  2001 x.dbc", std::nullopt},
      {"drwxr-xr-x   2 root root 4096 Jan 05  2001 .", std::nullopt},
      {"drwxr-xr-x   2 root root 4096 Jan 05  2001 ..", std::nullopt},
  };
  expect_lines(cases, [](const char* line) { return parse_list_line(line, kNow); });
}

TEST(DirectoryListing, UnixTimeOfDayWithoutNowLeavesTheDateOut) {
  EXPECT_EQ(parse_list_line("-rw-r--r--   1 root     root           55 Dec 03 00:25 DNAC2010.DBC"),
            file("DNAC2010.DBC", 55, std::nullopt));
}

TEST(DirectoryListing, MlsdLines) {
  const LineCase cases[] = {
      // pyftpdlib 2.2 answering MLSD.
      {"modify=20261203002540;perm=r;size=55;type=file;unique=fe00g20cbb0; DNAC2010.DBC",
       file("DNAC2010.DBC", 55, utc(2026, 12, 3, 0, 25, 40))},
      {"modify=20190702154100;perm=el;size=4096;type=dir;unique=fe00g20cbab; Auxiliar",
       folder("Auxiliar", 4096, utc(2019, 7, 2, 15, 41))},
      // Facts in any case and order, fractions of a second, a name with "; " inside.
      {"Type=File;Size=12;Modify=20220315101500.123; a; b.dbc", file("a; b.dbc", 12, utc(2022, 3, 15, 10, 15))},
      {"type=file; only-type.dbc", ListingEntry{"only-type.dbc", false, std::nullopt, std::nullopt}},
      {"type=cdir;modify=20190702154100; /dissemin/publicos", std::nullopt},
      {"type=pdir;modify=20190702154100; ..", std::nullopt},
      {"type=file;size=-1; x.dbc", std::nullopt},
      {"type=file;modify=20221345101500; x.dbc", std::nullopt},
      {"type=file;size=1;no-space-before-the-name", std::nullopt},
      {"type=file;size=1; ../../etc/passwd", std::nullopt},
  };
  expect_lines(cases, parse_mlsd_line);
}

TEST(DirectoryListing, NlstLines) {
  const LineCase cases[] = {
      {"RDAC2203.dbc", ListingEntry{"RDAC2203.dbc", false, std::nullopt, std::nullopt}},
      {"/dissemin/publicos/SIM/CID9/DORES/DORPI93.DBC", ListingEntry{"DORPI93.DBC", false, std::nullopt, std::nullopt}},
      {"Dados/", std::nullopt},
      {".", std::nullopt},
  };
  expect_lines(cases, parse_nlst_line);
}

TEST(DirectoryListing, WholeListingsKeepTheServersOrderAndCountSkippedLines) {
  const std::string dos =
      "03-15-22  10:15AM            296123 RDAC2203.dbc\r\n"
      "garbage\r\n"
      "\r\n"
      "07-02-19  03:41PM       <DIR>          Auxiliar\r\n";
  Result<DirectoryListing> listing = parse_listing(dos, ListingFormat::kList);
  ASSERT_TRUE(listing.ok());
  ASSERT_EQ(listing->entries.size(), 2u);
  EXPECT_EQ(listing->entries[0].name, "RDAC2203.dbc");
  EXPECT_EQ(listing->entries[1].name, "Auxiliar");
  EXPECT_EQ(listing->skipped_lines, 1u);

  // DOS and Unix lines may come from the same server farm: each line is read on its own.
  const std::string mixed =
      "total 8\n"
      "-rw-r--r--   1 root     root          296 Mar 15  2022 RDAC2203.dbc\n"
      "03-15-22  10:15AM            296123 RDAC2204.dbc";
  listing = parse_listing(mixed, ListingFormat::kList);
  ASSERT_TRUE(listing.ok());
  ASSERT_EQ(listing->entries.size(), 2u);
  EXPECT_EQ(listing->entries[1].name, "RDAC2204.dbc");
  EXPECT_EQ(listing->skipped_lines, 1u);

  listing = parse_listing("a.dbc\nb.dbc\n", ListingFormat::kNlst);
  ASSERT_TRUE(listing.ok());
  EXPECT_EQ(listing->entries.size(), 2u);

  listing = parse_listing("", ListingFormat::kMlsd);
  ASSERT_TRUE(listing.ok());
  EXPECT_TRUE(listing->entries.empty());
}

TEST(DirectoryListing, HostileInputStaysBounded) {
  ListingOptions tight;
  tight.limits = {.max_bytes = 64, .max_entries = 3};

  const std::string too_long(65, 'a');
  Result<DirectoryListing> listing = parse_listing(too_long, ListingFormat::kNlst, tight);
  ASSERT_FALSE(listing.ok());
  EXPECT_EQ(listing.error().kind(), ErrorKind::kTransportClient);
  EXPECT_EQ(listing.error().detail(), listing_too_large_message(64));

  listing = parse_listing("a\nb\nc\nd\n", ListingFormat::kNlst, tight);
  ASSERT_FALSE(listing.ok());
  EXPECT_EQ(listing.error().detail(), listing_too_many_entries_message(3));

  // Exactly at the bounds is accepted.
  listing = parse_listing("a\nb\nc\n", ListingFormat::kNlst, tight);
  ASSERT_TRUE(listing.ok());
  EXPECT_EQ(listing->entries.size(), 3u);

  // Names that would smuggle bytes into a later RETR are skipped, not returned.
  const std::string smuggling = std::string("ok.dbc\nbad\x01name\nnul") + '\0' + "name\n";
  listing = parse_listing(smuggling, ListingFormat::kNlst);
  ASSERT_TRUE(listing.ok());
  ASSERT_EQ(listing->entries.size(), 1u);
  EXPECT_EQ(listing->skipped_lines, 2u);

  // A normal DATASUS directory: thousands of entries under the default bounds.
  std::string big;
  for (int i = 0; i < 20'000; ++i) big += "03-15-22  10:15AM            296123 PASP" + std::to_string(i) + ".dbc\r\n";
  listing = parse_listing(big, ListingFormat::kList);
  ASSERT_TRUE(listing.ok());
  EXPECT_EQ(listing->entries.size(), 20'000u);
}

}  // namespace
}  // namespace vantora::ftp
