// The archive tables are facts typed by hand; these checks catch the typing slips a
// reviewer reading them line by line might miss.
#include <algorithm>
#include <set>
#include <string>

#include <gtest/gtest.h>

#include "core/domain/ascii_case.h"
#include "core/sources/archive/archive_coverage.h"
#include "core/sources/archive/datasus_archives.h"
#include "core/sources/archive/description.h"
#include "core/domain/federative_units.h"
#include "core/sources/archive/archive_request.h"
#include "core/sources/archive/name_template.h"
#include "core/sources/catalogue.h"

namespace vantora::archive {
namespace {

// For each declaration: group codes are unique, upper-case A to Z and labelled, and some era
// publishes each of them. The default group must be declared, and at least one group filter key
// must exist.
TEST(ArchiveDeclarations, EveryTableIsConsistent) {
  for (const ArchiveDeclaration* archive : datasus_archives()) {
    SCOPED_TRACE(std::string(archive->source_id));
    std::set<std::string_view> codes;
    for (const ArchiveGroup& group : archive->groups) {
      EXPECT_TRUE(codes.insert(group.code).second) << "repeated group " << group.code;
      EXPECT_FALSE(group.label.empty()) << group.code;
      EXPECT_TRUE(std::all_of(group.code.begin(), group.code.end(), [](char c) { return c >= 'A' && c <= 'Z'; }));
      // A group declared by no era could never produce a file name.
      const bool published = std::any_of(archive->eras.begin(), archive->eras.end(),
                                         [&](const ArchiveEra& era) { return era_publishes(era, group); });
      EXPECT_TRUE(published) << "no era publishes " << group.code;
    }
    EXPECT_NE(find_group(*archive, archive->default_group), nullptr);
    EXPECT_FALSE(archive->group_filter_keys.empty());

    // Each era may list only declared groups and needs at least one directory. Each directory is a
    // well-formed template under /dissemin/publicos/ that ends with a slash, so a file name can be
    // appended.
    for (const ArchiveEra& era : archive->eras) {
      SCOPED_TRACE(std::string(era.label));
      for (std::string_view code : era.groups) EXPECT_TRUE(codes.contains(code)) << code;
      ASSERT_FALSE(era.directories.empty());
      for (std::string_view directory : era.directories) {
        EXPECT_TRUE(template_is_well_formed(directory)) << directory;
        EXPECT_TRUE(directory.starts_with("/dissemin/publicos/") && directory.ends_with("/")) << directory;
      }
      EXPECT_TRUE(template_is_well_formed(era.name_pattern)) << era.name_pattern;
      // Only three extension spellings occur. The kind is kDbf exactly when the extension is .dbf
      // in any case, so .dbc and .DBC share the other kind.
      EXPECT_TRUE(era.extension == ".dbc" || era.extension == ".DBC" || era.extension == ".DBF") << era.extension;
      EXPECT_EQ(era.kind == FileKind::kDbf, equals_ignoring_ascii_case(era.extension, ".dbf"));
      EXPECT_GE(era.first_month, 1);
      EXPECT_LE(era.first_month, 12);
      // An era marked kStillPublished has no end. A closed era must not end before its first
      // month, compared as month_index values.
      if (era.last_year != kStillPublished) {
        EXPECT_LE(month_index(era.first_year, era.first_month), month_index(era.last_year, era.last_month));
      }
      // A monthly name needs the month; an annual one must not have it.
      EXPECT_EQ(era.name_pattern.find("{mm}") != std::string_view::npos,
                archive->periodicity == Periodicity::kMonthly);
    }
  }
}

// datasus_archives must list exactly these ten sources in this order, with matching ids.
// find_archive must return the same declaration pointer, and nullptr for an id with no archive.
TEST(ArchiveDeclarations, EveryDatasusSourceOfTheCatalogueHasOneAndOnlyThose) {
  const SourcePtr sources[] = {make_sim_source(),    make_sinasc_source(), make_sih_source(),   make_sinan_source(),
                               make_siasus_source(), make_cnes_source(),   make_sipni_source(), make_sisvan_source(),
                               make_siscan_source(), make_bps_source()};
  ASSERT_EQ(datasus_archives().size(), std::size(sources));
  for (std::size_t i = 0; i < std::size(sources); ++i) {
    EXPECT_EQ(datasus_archives()[i]->source_id, sources[i]->metadata().id);
    EXPECT_EQ(find_archive(sources[i]->metadata().id), datasus_archives()[i]);
  }
  EXPECT_EQ(find_archive("ibge.censo"), nullptr);
}

TEST(ArchiveDeclarations, FederativeUnits) {
  // There are 27 units with distinct codes. Lookup ignores case, and "BR" or a one-letter text is
  // not a unit.
  ASSERT_EQ(federative_units().size(), 27u);
  std::set<std::string_view> codes;
  for (const FederativeUnit& unit : federative_units()) codes.insert(unit.code);
  EXPECT_EQ(codes.size(), 27u);
  EXPECT_EQ(find_federative_unit("sp")->ibge_code, "35");
  EXPECT_EQ(find_federative_unit("Df")->name, "Distrito Federal");
  EXPECT_EQ(find_federative_unit("BR"), nullptr);
  EXPECT_EQ(find_federative_unit("S"), nullptr);
}

TEST(ArchiveDescription, DescribesErasGroupsJurisdictionsAndKeys) {
  // An open era reports last_year as nullopt, and its directory comes back as a literal path. The
  // first group is the default.
  const SourceDescription sih = describe_archive(*find_archive("datasus.sih"), "SIH");
  EXPECT_EQ(sih.display_name, "SIH");
  EXPECT_EQ(sih.periodicity, "Mensal");
  EXPECT_EQ(sih.group_argument, "group");
  ASSERT_EQ(sih.eras.size(), 2u);
  EXPECT_EQ(sih.eras[0].first_year, 1992);
  EXPECT_EQ(sih.eras[0].last_year, 2007);
  EXPECT_EQ(sih.eras[1].last_year, std::nullopt);
  EXPECT_EQ(sih.eras[1].directory, "/dissemin/publicos/SIHSUS/200801_/Dados/");
  EXPECT_EQ(sih.eras[1].groups.size(), 5u);
  ASSERT_FALSE(sih.groups.empty());
  EXPECT_EQ(sih.groups[0].code, "RD");
  EXPECT_EQ(sih.groups[0].label, "AIH Reduzida");
  EXPECT_TRUE(sih.groups[0].is_default);
  EXPECT_FALSE(sih.groups[1].is_default);
  // CH has a national file, so BR is a valid jurisdiction of the source.
  EXPECT_EQ(sih.jurisdictions.size(), 29u);
  EXPECT_EQ(sih.jurisdictions.back(), "all");

  const SourceDescription sia = describe_archive(*find_archive("datasus.siasus"), "SIA");
  EXPECT_EQ(sia.jurisdictions.size(), 28u);
  EXPECT_EQ(sia.eras[0].first_month, 7);

  const SourceDescription sinan = describe_archive(*find_archive("datasus.sinan"), "SINAN");
  EXPECT_EQ(sinan.periodicity, "Anual");
  EXPECT_EQ(sinan.group_argument, "disease");
  EXPECT_EQ(sinan.groups[0].coverage, "nacional");
  EXPECT_TRUE(sinan.eras[1].preliminary);
  // SINAN's extra keys come back in this order: disease and then group.
  EXPECT_EQ((std::vector<std::string_view>(sinan.extra_filter_keys.begin(), sinan.extra_filter_keys.end())),
            (std::vector<std::string_view>{"disease", "group"}));

  const SourceDescription sim = describe_archive(*find_archive("datasus.sim"), "SIM");
  EXPECT_EQ(sim.eras[0].groups, (std::vector<std::string_view>{"DO"}));
  EXPECT_EQ(sim.eras[3].groups.size(), 4u);
  EXPECT_EQ(describe_archive(*find_archive("datasus.sipni"), "SI-PNI").eras[0].file_format, "dbf");
}

// {yy} gives the last two digits (2003 becomes "03") and {mm} pads the month (7 becomes "07"). An
// unknown name or a stray brace is copied as it stands, and template_is_well_formed rejects a name
// it does not know, such as {month}.
TEST(ArchiveTemplates, FillsEveryPlaceholder) {
  const TemplateValues values{.group = "PA", .folder = "SISMAMA", .uf = "SP", .year = 2003, .month = 7};
  EXPECT_EQ(fill_template("{group}{uf}{yy}{mm}", values), "PASP0307");
  EXPECT_EQ(fill_template("DO{uf}{yyyy}", values), "DOSP2003");
  EXPECT_EQ(fill_template("/SISCAN/{folder}/Dados/", values), "/SISCAN/SISMAMA/Dados/");
  EXPECT_EQ(fill_template("{unknown}{", values), "{unknown}{");
  EXPECT_FALSE(template_is_well_formed("{group}{month}"));
  EXPECT_TRUE(template_is_well_formed("VAN_{uf}_{yyyy}"));
}

}  // namespace
}  // namespace vantora::archive
