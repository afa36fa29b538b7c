/*
 * Checks how a validated archive request becomes the files it wants and how those files are found
 * in directory listings. Each test builds a CheckedRequest with checked(), which expects
 * validation to pass against the shared current year. It then feeds that request to resolve_files
 * or single_file_location, and feeds the resulting WantedFile or FileCandidate to match_listing,
 * part_of, directories_to_list, find_in_listings, files_in_listings or not_published_error.
 * Listings are built in memory with listing_of, or parsed from LIST text. Table-driven tests tag
 * each row with SCOPED_TRACE or a streamed message, so a failure names the file it concerns.
 */
#include "core/sources/archive/resolution.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/sources/archive/fetch_params_request.h"
#include "core/sources/archive/listed_files.h"
#include "core/sources/archive/validation.h"
#include "tests/cpp/sources/archive_test_requests.h"

namespace vantora::archive {
namespace {

using testing::checked;
using testing::RequestValues;

// One row of the location table. kind defaults to kDbc, so only the rows that expect a plain DBF
// file set it.
struct LocationCase {
  RequestValues request;
  const char* directory;
  const char* name;
  FileKind kind = FileKind::kDbc;
};

// Each era of each system, with file names DATASUS publishes (the real files of the test
// data among them).
TEST(ArchiveResolution, SingleFileLocationOfEachEra) {
  // The rows pin down era boundaries and naming. SIH 1995 and 12/2007 land in 199201_200712 while
  // 2008 onward lands in 200801_. SIM 1993 is under CID9 with a two-digit year (DORPI93.DBC),
  // while 1997 is under CID10 with four digits. A group may be given in either case ("er" gives
  // ERSP2403.dbc) or through the sub_system, disease or type filters. SINAN names carry BR even
  // when a unit such as SP is asked.
  const LocationCase cases[] = {
      {{"datasus.sih", {"AC"}, {2022}, {3}}, "/dissemin/publicos/SIHSUS/200801_/Dados/", "RDAC2203.dbc"},
      {{"datasus.sih", {"rr"}, {1995}, {4}}, "/dissemin/publicos/SIHSUS/199201_200712/Dados/", "RDRR9504.dbc"},
      {{"datasus.sih", {"SP"}, {2007}, {12}, "RJ"}, "/dissemin/publicos/SIHSUS/199201_200712/Dados/", "RJSP0712.dbc"},
      {{"datasus.sih", {"SP"}, {2024}, {3}, "er"}, "/dissemin/publicos/SIHSUS/200801_/Dados/", "ERSP2403.dbc"},
      {{"datasus.sih", {"MG"}, {2010}, {6}, "SP"}, "/dissemin/publicos/SIHSUS/200801_/Dados/", "SPMG1006.dbc"},
      {{"datasus.sih", {"BR"}, {2019}, {1}, "CH"}, "/dissemin/publicos/SIHSUS/200801_/Dados/", "CHBR1901.dbc"},
      {{"datasus.siasus", {"AP"}, {2006}, {7}}, "/dissemin/publicos/SIASUS/199407_200712/Dados/", "PAAP0607.dbc"},
      {{"datasus.siasus", {"RR"}, {2008}, {12}, "BI"}, "/dissemin/publicos/SIASUS/200801_/Dados/", "BIRR0812.dbc"},
      {{"datasus.siasus", {"PB"}, {2017}, {7}, std::nullopt, {{"sub_system", "atd"}}},
       "/dissemin/publicos/SIASUS/200801_/Dados/", "ATDPB1707.dbc"},
      {{"datasus.siasus", {"RN"}, {2023}, {6}, "PS"}, "/dissemin/publicos/SIASUS/200801_/Dados/", "PSRN2306.dbc"},
      {{"datasus.sim", {"PI"}, {1993}}, "/dissemin/publicos/SIM/CID9/DORES/", "DORPI93.DBC"},
      {{"datasus.sim", {"RR"}, {1997}}, "/dissemin/publicos/SIM/CID10/DORES/", "DORR1997.dbc"},
      {{"datasus.sim", {"RR"}, {2022}}, "/dissemin/publicos/SIM/CID10/DORES/", "DORR2022.dbc"},
      {{"datasus.sim", {}, {2024}}, "/dissemin/publicos/SIM/CID10/DORES/", "DOBR2024.dbc"},
      {{"datasus.sim", {}, {2023}, {}, "DOFET"}, "/dissemin/publicos/SIM/CID10/DOFET/", "DOFET23.dbc"},
      {{"datasus.sim", {}, {1996}, {}, "domat"}, "/dissemin/publicos/SIM/CID10/DOFET/", "DOMAT96.dbc"},
      {{"datasus.sinasc", {"RR"}, {1994}}, "/dissemin/publicos/SINASC/ANT/DNRES/", "DNRRR94.DBC"},
      {{"datasus.sinasc", {"AP"}, {2019}}, "/dissemin/publicos/SINASC/1996_/Dados/DNRES/", "DNAP2019.dbc"},
      {{"datasus.sinasc", {"AC"}, {2010}}, "/dissemin/publicos/SINASC/1996_/Dados/DNRES/", "DNAC2010.dbc"},
      {{"datasus.sinan", {}, {2020}, {}, "HANT"}, "/dissemin/publicos/SINAN/DADOS/FINAIS/", "HANTBR20.dbc"},
      {{"datasus.sinan", {"SP"}, {2019}}, "/dissemin/publicos/SINAN/DADOS/FINAIS/", "DENGBR19.dbc"},
      {{"datasus.sinan", {}, {2021}, {}, "zika"}, "/dissemin/publicos/SINAN/DADOS/FINAIS/", "ZIKABR21.dbc"},
      {{"datasus.sinan", {"BR"}, {2019}, {}, "TOXC"}, "/dissemin/publicos/SINAN/DADOS/FINAIS/", "TOXCBR19.dbc"},
      {{"datasus.sinan", {}, {2016}, {}, std::nullopt, {{"disease", "pest"}}},
       "/dissemin/publicos/SINAN/DADOS/FINAIS/", "PESTBR16.dbc"},
      {{"datasus.cnes", {"AP"}, {2005}, {10}}, "/dissemin/publicos/CNES/200508_/Dados/ST/", "STAP0510.dbc"},
      {{"datasus.cnes", {"RR"}, {2006}, {10}, std::nullopt, {{"type", "lt"}}},
       "/dissemin/publicos/CNES/200508_/Dados/LT/", "LTRR0610.dbc"},
      {{"datasus.cnes", {"PE"}, {2016}, {8}}, "/dissemin/publicos/CNES/200508_/Dados/ST/", "STPE1608.dbc"},
      {{"datasus.sipni", {"RN"}, {2002}}, "/dissemin/publicos/PNI/DADOS/", "DPNIRN02.DBF", FileKind::kDbf},
      {{"datasus.sipni", {"SP"}, {2015}, {}, "CPNI"}, "/dissemin/publicos/PNI/DADOS/", "CPNISP15.DBF", FileKind::kDbf},
      {{"datasus.siscan", {"MS"}, {2013}, {12}, "CC"}, "/dissemin/publicos/SISCAN/SISCOLO4/Dados/", "CCMS1312.dbc"},
      {{"datasus.siscan", {"AM"}, {2014}, {8}}, "/dissemin/publicos/SISCAN/SISMAMA/Dados/", "MMAM1408.dbc"},
  };
  // The same checked request goes through single_file_location and resolve_files, so the two paths
  // must agree on the file; the kind check looks only at the first candidate.
  for (const LocationCase& c : cases) {
    SCOPED_TRACE(c.name);
    const CheckedRequest request = checked(c.request);
    Result<FileLocation> location = single_file_location(request);
    ASSERT_TRUE(location.ok()) << location.error().display();
    EXPECT_EQ(location->directory, c.directory);
    EXPECT_EQ(location->name, c.name);
    EXPECT_EQ(resolve_files(request).front().candidates.front().kind, c.kind);
  }
}

// Keeps the candidates' order, so the comparison below checks the order of directories and not
// just which ones appear.
std::vector<std::string> directories_of(const WantedFile& file) {
  std::vector<std::string> out;
  for (const FileCandidate& candidate : file.candidates) out.push_back(candidate.directory);
  return out;
}

// Candidates come final directory first, then preliminary ones. SIM 1990 has only CID9 and no
// preliminary directory. SINASC 2024 has three directories in a fixed order. The DOINF group is
// looked for in the DOFET directories.
TEST(ArchiveResolution, CandidatesAreFinalDirectoriesThenPreliminaryOnes) {
  struct Case {
    RequestValues request;
    std::vector<std::string> directories;
  };
  const Case cases[] = {
      {{"datasus.sim", {"RJ"}, {2024}},
       {"/dissemin/publicos/SIM/CID10/DORES/", "/dissemin/publicos/SIM/PRELIM/DORES/"}},
      {{"datasus.sim", {"RJ"}, {1990}}, {"/dissemin/publicos/SIM/CID9/DORES/"}},
      {{"datasus.sim", {}, {2025}, {}, "DOINF"},
       {"/dissemin/publicos/SIM/CID10/DOFET/", "/dissemin/publicos/SIM/PRELIM/DOFET/"}},
      {{"datasus.sinasc", {"SP"}, {2024}},
       {"/dissemin/publicos/SINASC/1996_/Dados/DNRES/", "/dissemin/publicos/SINASC/NOV/DNRES/",
        "/dissemin/publicos/SINASC/PRELIM/DNRES/"}},
      {{"datasus.sinan", {}, {2025}, {}, "CHIK"},
       {"/dissemin/publicos/SINAN/DADOS/FINAIS/", "/dissemin/publicos/SINAN/DADOS/PRELIM/"}},
  };
  // Each of these requests asks for one unit and one year of an annual system, so exactly one
  // wanted file is expected.
  for (const Case& c : cases) {
    const std::vector<WantedFile> wanted = resolve_files(checked(c.request));
    ASSERT_EQ(wanted.size(), 1u);
    EXPECT_EQ(directories_of(wanted.front()), c.directories) << c.request.source;
  }
}

// Formats a wanted file as "SP 2023/2", or "SP 2023" when it has no month.
std::string describe(const WantedFile& file) {
  std::string out(file.uf);
  out += " " + std::to_string(file.year);
  if (file.month) out += "/" + std::to_string(*file.month);
  return out;
}

// "sp" repeats "SP" after upper-casing, so it is dropped and the request keeps SP then AC. The
// loops nest jurisdiction, then year, then month, each in the order asked (2023 before 2022, month
// 2 before 1). That gives 2 units × 2 years × 2 months = 8 files.
TEST(ArchiveResolution, FilesComeInTheOrderAskedByJurisdictionThenYearThenMonth) {
  const std::vector<WantedFile> wanted =
      resolve_files(checked({"datasus.sih", {"SP", "ac", "sp"}, {2023, 2022}, {2, 1}}));
  std::vector<std::string> order;
  for (const WantedFile& file : wanted) order.push_back(describe(file));
  EXPECT_EQ(order, (std::vector<std::string>{"SP 2023/2", "SP 2023/1", "SP 2022/2", "SP 2022/1", "AC 2023/2",
                                             "AC 2023/1", "AC 2022/2", "AC 2022/1"}));
}

// An empty jurisdiction list and "all" both expand to the 27 units for SIH, since it has no
// national file. The first unit is RO and the last is DF.
TEST(ArchiveResolution, WholeCountryAndAllMonths) {
  // Every unit, in IBGE order, for a group without a national file.
  std::vector<WantedFile> wanted = resolve_files(checked({"datasus.sih", {}, {2022}, {1}}));
  ASSERT_EQ(wanted.size(), 27u);
  EXPECT_EQ(wanted.front().candidates.front().name, "RDRO2201.dbc");
  EXPECT_EQ(wanted.back().candidates.front().name, "RDDF2201.dbc");
  EXPECT_EQ(resolve_files(checked({"datasus.sih", {"all"}, {2022}, {1}})).size(), 27u);

  // "all" asks for the units even where a national file exists; nothing asks for the national file.
  wanted = resolve_files(checked({"datasus.sim", {"ALL"}, {2022}}));
  // "ALL" in upper case is taken like "all", and even SIM, which has a BR file, gets 27 unit
  // files.
  ASSERT_EQ(wanted.size(), 27u);
  EXPECT_EQ(wanted.front().uf, "RO");

  // No month: all twelve, except the months before an era begins.
  wanted = resolve_files(checked({"datasus.siasus", {"SP"}, {2020}}));
  // With no month asked, SIASUS 2020 gives all twelve months. SIASUS 1994 gives only July to
  // December, which is 6 files starting at PASP9407. CNES 2005 begins in August, which is 5
  // months, plus 12 for 2006.
  ASSERT_EQ(wanted.size(), 12u);
  wanted = resolve_files(checked({"datasus.siasus", {"SP"}, {1994}}));
  ASSERT_EQ(wanted.size(), 6u);
  EXPECT_EQ(wanted.front().candidates.front().name, "PASP9407.dbc");
  wanted = resolve_files(checked({"datasus.cnes", {"SP"}, {2005, 2006}}));
  EXPECT_EQ(wanted.size(), 5u + 12u);
}

// For a national-file group, any set of units collapses to one BR file. Named units become
// residence_ufs, upper-cased and in the order asked. An empty list, "all", or a list that includes
// BR leaves the filter empty. The SIM DOMAT group behaves the same way.
TEST(ArchiveResolution, NationalFilesStandForTheUnitsAskedAndCarryTheirResidenceFilter) {
  struct Case {
    RequestValues request;
    std::vector<std::string_view> residence_ufs;
  };
  const Case cases[] = {
      {{"datasus.sinan", {"SP", "rj"}, {2019}}, {"SP", "RJ"}},
      {{"datasus.sinan", {}, {2019}}, {}},
      {{"datasus.sinan", {"all"}, {2019}}, {}},
      {{"datasus.sinan", {"BR", "SP"}, {2019}}, {}},
      {{"datasus.sim", {"PE"}, {2020}, {}, "DOMAT"}, {"PE"}},
  };
  for (const Case& c : cases) {
    const std::vector<WantedFile> wanted = resolve_files(checked(c.request));
    ASSERT_EQ(wanted.size(), 1u);
    EXPECT_EQ(wanted.front().uf, "BR");
    EXPECT_EQ(wanted.front().residence_ufs, c.residence_ufs);
  }
  // One national file per year, whatever the number of units.
  EXPECT_EQ(resolve_files(checked({"datasus.sinan", {"SP", "RJ", "MG"}, {2018, 2019}})).size(), 2u);
}

// Entry names in listing order, for comparing match results as plain strings.
std::vector<std::string> names_of(const std::vector<ftp::ListingEntry>& entries) {
  std::vector<std::string> out;
  for (const ftp::ListingEntry& entry : entries) out.push_back(entry.name);
  return out;
}

// Each name becomes a file entry, not a directory, with both optional fields left empty.
std::vector<ftp::ListingEntry> listing_of(std::initializer_list<const char*> names) {
  std::vector<ftp::ListingEntry> out;
  for (const char* name : names) out.push_back({name, false, std::nullopt, std::nullopt});
  return out;
}

// From split_listing only parts a, b and c match, returned in letter order and not listing order,
// with c matched despite its lower-case name. PASP2004a is another month, PASP20031 has a digit
// suffix and PASP2003aa a two-letter one. PASP2003a.dbf has the wrong extension and XPASP2003a has
// a prefix. When a whole file and a part both exist, the whole file comes first. The LEIV disease
// resolves to the LEI stem, so LEIVBR21 is not taken.
TEST(ArchiveResolution, MatchingIgnoresCaseAndGathersSplitParts) {
  struct Case {
    RequestValues request;
    std::vector<ftp::ListingEntry> listing;
    std::vector<std::string> matched;
  };
  std::vector<ftp::ListingEntry> split_listing =
      listing_of({"PASP2003b.dbc", "PASP2004a.dbc", "pasp2003c.DBC", "PASP20031.dbc", "PASP2003aa.dbc",
                  "PASP2003a.dbf", "PASP2003a.dbc", "XPASP2003a.dbc"});
  // Named like part d but flagged as a directory; the expected matches stop at c, so directories
  // are never returned.
  split_listing.push_back({"PASP2003d.dbc", true, std::nullopt, std::nullopt});  // a folder, not a file
  const Case cases[] = {
      // A month published in parts: every part, in order; a whole file would come first.
      {{"datasus.siasus", {"SP"}, {2020}, {3}}, split_listing, {"PASP2003a.dbc", "PASP2003b.dbc", "pasp2003c.DBC"}},
      {{"datasus.siasus", {"SP"}, {2020}, {3}}, listing_of({"PASP2003b.dbc", "PASP2003.dbc"}),
       {"PASP2003.dbc", "PASP2003b.dbc"}},
      // Upper-case names on the server, lower-case ones asked, and the other way round.
      {{"datasus.sinasc", {"AC"}, {2010}}, listing_of({"DNAC2009.DBC", "DNAC2010.DBC"}), {"DNAC2010.DBC"}},
      {{"datasus.sim", {"pi"}, {1993}}, listing_of({"dorpi93.dbc"}), {"dorpi93.dbc"}},
      // Parts belong to the systems that split months; elsewhere a suffix is another file.
      {{"datasus.sih", {"AC"}, {2022}, {3}}, listing_of({"RDAC2203a.dbc"}), {}},
      // A misspelt name DATASUS kept.
      {{"datasus.sinan", {}, {2022}, {}, "LEIV"}, listing_of({"LEIBR22.dbc", "LEIVBR21.dbc"}), {"LEIBR22.dbc"}},
      // Plain DBF: the .dbc of the same stem is another file.
      {{"datasus.sipni", {"RN"}, {2002}}, listing_of({"DPNIRN02.dbc", "DPNIRN02.DBF"}), {"DPNIRN02.DBF"}},
      // Absent.
      {{"datasus.sih", {"AC"}, {2022}, {3}}, listing_of({"RDAC2202.dbc", "RDAC2204.dbc"}), {}},
  };
  // Only the first candidate of the single wanted file is matched, so these cases test the matcher
  // against one directory's entries.
  for (const Case& c : cases) {
    const std::vector<WantedFile> wanted = resolve_files(checked(c.request));
    ASSERT_EQ(wanted.size(), 1u);
    EXPECT_EQ(names_of(match_listing(wanted.front().candidates.front(), c.listing)), c.matched)
        << wanted.front().candidates.front().name;
  }
}

// DOS-style LIST text uses MM-DD-YY dates, AM/PM times and <DIR> for folders. The entries that
// match keep the size parsed from the text, so sp[0], part a, carries 98765432.
TEST(ArchiveResolution, MatchesEntriesOfAParsedDatasusListing) {
  const char* text =
      "07-02-19  03:41PM       <DIR>          Auxiliar\r\n"
      "04-11-20  09:12AM          98765432 PASP2003a.dbc\r\n"
      "04-11-20  09:13AM          87654321 PASP2003b.dbc\r\n"
      "04-11-20  09:10AM           1234567 PAAC2003.dbc\r\n";
  Result<ftp::DirectoryListing> listing = ftp::parse_listing(text, ftp::ListingFormat::kList);
  ASSERT_TRUE(listing.ok());
  const std::vector<WantedFile> wanted = resolve_files(checked({"datasus.siasus", {"SP", "AC"}, {2020}, {3}}));
  ASSERT_EQ(wanted.size(), 2u);
  const std::vector<ftp::ListingEntry> sp = match_listing(wanted[0].candidates.front(), listing->entries);
  ASSERT_EQ(sp.size(), 2u);
  EXPECT_EQ(sp[0].size, 98765432u);
  EXPECT_EQ(names_of(match_listing(wanted[1].candidates.front(), listing->entries)),
            (std::vector<std::string>{"PAAC2003.dbc"}));
}

// '\0' marks the whole file. A single letter suffix is reported in lower case, so 'A' becomes 'a'.
// A non-letter suffix, a missing extension and an empty name all give nullopt.
TEST(ArchiveResolution, PartOfNamesThePart) {
  const std::vector<WantedFile> wanted = resolve_files(checked({"datasus.siasus", {"SP"}, {2020}, {3}}));
  const FileCandidate& candidate = wanted.front().candidates.front();
  EXPECT_EQ(part_of(candidate, "PASP2003.dbc"), '\0');
  EXPECT_EQ(part_of(candidate, "PASP2003A.DBC"), 'a');
  EXPECT_EQ(part_of(candidate, "PASP2003z.dbc"), 'z');
  EXPECT_EQ(part_of(candidate, "PASP2003-.dbc"), std::nullopt);
  EXPECT_EQ(part_of(candidate, "PASP2003"), std::nullopt);
  EXPECT_EQ(part_of(candidate, ""), std::nullopt);
}

TEST(ArchiveResolution, WithoutAListingBothCasesOfTheExtensionAreTried) {
  struct Case {
    RequestValues request;
    const char* name;
    const char* other;
  };
  const Case cases[] = {
      {{"datasus.sinasc", {"AC"}, {2010}}, "DNAC2010.dbc", "DNAC2010.DBC"},
      {{"datasus.sim", {"PI"}, {1993}}, "DORPI93.DBC", "DORPI93.dbc"},
      {{"datasus.sipni", {"RN"}, {2002}}, "DPNIRN02.DBF", "DPNIRN02.dbf"},
  };
  for (const Case& c : cases) {
    Result<FileLocation> location = single_file_location(checked(c.request));
    ASSERT_TRUE(location.ok());
    EXPECT_EQ(location->name, c.name);
    EXPECT_EQ(location->other_names, (std::vector<std::string>{c.other}));
  }
}

// SIH with a year but no month resolves to 12 monthly files, so single_file_location refuses with
// a validation error whose detail gives that count.
TEST(ArchiveResolution, SingleFileLocationRefusesRequestsOfSeveralFiles) {
  Result<FileLocation> location = single_file_location(checked({"datasus.sih", {"SP"}, {2022}}));
  ASSERT_FALSE(location.ok());
  EXPECT_EQ(location.error().kind(), ErrorKind::kValidation);
  EXPECT_NE(location.error().detail().find("abrange 12 arquivos"), std::string::npos);
}

// All three wanted files share the same two candidate directories, so directories_to_list returns
// each directory once, in candidate order. find_in_listings tries candidates in order and stops at
// the first listing with a match. RJ is found in CID10 and only its 2023 file is taken. AC is
// found only in PRELIM. SP is found nowhere, and its error lists every directory searched.
TEST(ArchiveResolution, ListingsGatheredByDirectoryServeEveryWantedFile) {
  // SIM 2023 for two units: the final directory holds RJ, only the preliminary one holds AC.
  const std::vector<WantedFile> wanted = resolve_files(checked({"datasus.sim", {"RJ", "AC", "SP"}, {2023}}));
  ASSERT_EQ(wanted.size(), 3u);
  EXPECT_EQ(directories_to_list(wanted), (std::vector<std::string_view>{"/dissemin/publicos/SIM/CID10/DORES/",
                                                                         "/dissemin/publicos/SIM/PRELIM/DORES/"}));
  // Listings map a directory path to its parsed entries and are looked up by the candidate's
  // directory string, so paths must match exactly, trailing slash included.
  Listings listings;
  listings["/dissemin/publicos/SIM/CID10/DORES/"] = listing_of({"DORJ2023.dbc", "DORJ2022.dbc"});
  listings["/dissemin/publicos/SIM/PRELIM/DORES/"] = listing_of({"DOAC2023.DBC"});

  std::optional<FileMatch> rj = find_in_listings(wanted[0], listings);
  ASSERT_TRUE(rj.has_value());
  EXPECT_EQ(rj->candidate->stage, Stage::kFinal);
  EXPECT_EQ(names_of(rj->entries), (std::vector<std::string>{"DORJ2023.dbc"}));

  std::optional<FileMatch> ac = find_in_listings(wanted[1], listings);
  ASSERT_TRUE(ac.has_value());
  EXPECT_EQ(ac->candidate->stage, Stage::kPreliminary);
  EXPECT_EQ(ac->candidate->directory, "/dissemin/publicos/SIM/PRELIM/DORES/");

  EXPECT_FALSE(find_in_listings(wanted[2], listings).has_value());
  const CoreError absent = not_published_error(wanted[2]);
  EXPECT_EQ(absent.kind(), ErrorKind::kNotFound);
  EXPECT_EQ(absent.cause(), ErrorCause::kNotPublished);
  EXPECT_EQ(absent.detail(),
            "Arquivo DOSP2023.dbc não publicado pelo DATASUS (procurado em /dissemin/publicos/SIM/CID10/DORES/, "
            "/dissemin/publicos/SIM/PRELIM/DORES/)");

  // SINAN: a closed year under FINAIS, an open one only under PRELIM.
  listings["/dissemin/publicos/SINAN/DADOS/FINAIS/"] = listing_of({"DENGBR23.dbc"});
  // 2023 is matched under FINAIS and 2025 under PRELIM. The MG request still becomes a BR file,
  // filtered to MG residents.
  listings["/dissemin/publicos/SINAN/DADOS/PRELIM/"] = listing_of({"DENGBR24.dbc", "DENGBR25.dbc"});
  const std::vector<WantedFile> dengue = resolve_files(checked({"datasus.sinan", {"MG"}, {2023, 2025}}));
  ASSERT_EQ(dengue.size(), 2u);
  EXPECT_EQ(find_in_listings(dengue[0], listings)->candidate->directory, "/dissemin/publicos/SINAN/DADOS/FINAIS/");
  EXPECT_EQ(find_in_listings(dengue[1], listings)->candidate->directory, "/dissemin/publicos/SINAN/DADOS/PRELIM/");
  EXPECT_EQ(dengue[1].residence_ufs, (std::vector<std::string_view>{"MG"}));

  // A directory not listed is passed over, not taken as empty of everything.
  listings.erase("/dissemin/publicos/SIM/CID10/DORES/");
  // With the CID10 listing removed, RJ's file appears in no remaining listing, so nothing is
  // found.
  EXPECT_FALSE(find_in_listings(wanted[0], listings).has_value());
}

// Today's single-file requests keep their file names through the archive path.
TEST(ArchiveResolution, FetchParamsOfOneFileResolveToTheSameName) {
  struct Case {
    const char* source;
    FetchParams params;
    const char* name;
  };
  const Case cases[] = {
      {"datasus.sih", {.jurisdiction = "SP", .month = 3, .year = 2024}, "RDSP2403.dbc"},
      {"datasus.sim", {.jurisdiction = "RJ", .year = 2022}, "DORJ2022.dbc"},
      {"datasus.sim", {.year = 2022}, "DOBR2022.dbc"},
      {"datasus.sinan", {.jurisdiction = "pe", .year = 2024}, "DENGBR24.dbc"},
      {"datasus.sinan", {.extra_filters = {{"disease", "tube"}}, .year = 2023}, "TUBEBR23.dbc"},
      {"datasus.siasus", {.jurisdiction = "sp", .extra_filters = {{"sub_system", "pa"}}, .month = 7, .year = 2023},
       "PASP2307.dbc"},
      {"datasus.cnes", {.jurisdiction = "mg", .extra_filters = {{"type", "lt"}}, .month = 11, .year = 2024},
       "LTMG2411.dbc"},
  };
  for (const Case& c : cases) {
    Result<CheckedRequest> request = validate_request(archive_request_for(c.source, c.params), testing::kCurrentYear);
    ASSERT_TRUE(request.ok()) << request.error().display();
    Result<FileLocation> location = single_file_location(*request);
    ASSERT_TRUE(location.ok()) << location.error().display();
    EXPECT_EQ(location->name, c.name);
  }
}

// The catalogue's matcher indexes each listing by name; it finds what match_listing finds,
// whole files before parts, in the order of the request, and says which part each entry is.
TEST(ArchiveResolution, FilesInListingsFollowTheRequestAndNameTheParts) {
  // Two units × two months give four wanted files in the order SP/3, SP/4, AC/3, AC/4. SP/3 yields
  // the whole file, then parts a and b. SP/4 yields nothing because PASP2004x.dbf has the wrong
  // extension. BISP2003 belongs to another group and PASP2003aa is not a part. So the result
  // follows the request and not the scrambled listing, and only split parts carry a letter.
  const std::vector<WantedFile> wanted = resolve_files(checked({"datasus.siasus", {"SP", "AC"}, {2020}, {3, 4}}));
  const Listings listings{{"/dissemin/publicos/SIASUS/200801_/Dados/",
                           listing_of({"PAAC2004.dbc", "PASP2003b.dbc", "PASP2003a.dbc", "PAAC2003.DBC",
                                       "PASP2004x.dbf", "BISP2003.dbc", "PASP2003aa.dbc", "PASP2003.dbc"})}};
  std::vector<std::string> names;
  std::vector<std::optional<char>> parts;
  std::vector<int> months;
  for (const ListedFile& listed : files_in_listings(wanted, listings)) {
    names.push_back(listed.entry.name);
    parts.push_back(listed.part);
    months.push_back(*listed.file->month);
  }
  EXPECT_EQ(names, (std::vector<std::string>{"PASP2003.dbc", "PASP2003a.dbc", "PASP2003b.dbc", "PAAC2003.DBC",
                                             "PAAC2004.dbc"}));
  EXPECT_EQ(parts, (std::vector<std::optional<char>>{std::nullopt, 'a', 'b', std::nullopt, std::nullopt}));
  EXPECT_EQ(months, (std::vector<int>{3, 3, 3, 3, 4}));
  // For each wanted file alone, files_in_listings must return exactly what find_in_listings
  // matched, and nothing when it found no match (SP/4).
  for (const WantedFile& file : wanted) {
    std::vector<std::string> one;
    for (const ListedFile& listed : files_in_listings(std::span(&file, 1), listings)) one.push_back(listed.entry.name);
    const std::optional<FileMatch> match = find_in_listings(file, listings);
    EXPECT_EQ(one, match ? names_of(match->entries) : std::vector<std::string>{}) << file.candidates.front().name;
  }
}

// No years: every year the group is published up to the current one, and with months
// asked, the years whose eras publish them.
TEST(ArchiveResolution, EveryYearSpansTheArchive) {
  // every_year with month 3 starts at 1995, because March 1994 precedes the era. That gives 1995
  // to 2024, 30 years. With no months asked, the partial year 1994 counts too. With neither years
  // nor every_year, validation fails.
  ArchiveRequest request = testing::make_request({"datasus.siasus", {"AC"}, {}, {3}});
  request.every_year = true;
  Result<CheckedRequest> checked_request = validate_request(request, 2024);
  ASSERT_TRUE(checked_request.ok()) << checked_request.error().detail();
  EXPECT_EQ(checked_request->years.front(), 1995);  // SIA begins in July 1994
  EXPECT_EQ(checked_request->years.back(), 2024);
  EXPECT_EQ(checked_request->years.size(), 30u);
  request.months = {};
  checked_request = validate_request(request, 2024);
  ASSERT_TRUE(checked_request.ok());
  EXPECT_EQ(checked_request->years.front(), 1994);
  request.every_year = false;
  EXPECT_FALSE(validate_request(request, 2024).ok());  // no year, not asked for every one
}

}  // namespace
}  // namespace vantora::archive
