// A downloaded table is decoded only in the fields its mapping reads: the canonical batch
// must be the one the whole table gives, on every real DATASUS file of tests/data.
#include <algorithm>

#include <gtest/gtest.h>

#include "core/decoders/dbf/reader.h"
#include "core/decoders/dcl/dbc_decompressor.h"
#include "core/sources/catalogue.h"
#include "core/sources/mapped_source.h"
#include "tests/cpp/sources/raw_tables.h"

namespace vantora {
namespace {

// Returns null for a source that is not a MappedSource.
std::shared_ptr<const MappedSource> mapped(const SourcePtr& source) {
  return std::dynamic_pointer_cast<const MappedSource>(source);
}

// The list is the union of the fields read across every RD layout, in byte order (DIAGSEC9 sorts
// before DIAG_PRINC because 'S' is below '_').
TEST(DecodedFields, SihReadsTheFieldsOfEveryRdLayout) {
  EXPECT_EQ(mapped(make_sih_source())->fields_read(),
            (std::vector<std::string>{"COD_IDADE", "DIAGSEC1",   "DIAGSEC2",  "DIAGSEC3",  "DIAGSEC4",   "DIAGSEC5",
                                      "DIAGSEC6",  "DIAGSEC7",   "DIAGSEC8",  "DIAGSEC9",  "DIAG_PRINC", "DIAG_SEC",
                                      "DIAG_SECUN", "DIAS_PERM", "DT_INTER",  "DT_SAIDA",  "IDADE",      "MORTE",
                                      "MUNIC_MOV", "MUNIC_RES",  "N_AIH",     "PROC_REA",  "SEXO",       "UTI_MES_TO",
                                      "UTI_TOTAL", "VAL_TOT"}));
}

// Every alternative named in a first-of rule is read, and the sorted, duplicate-free checks mean
// each field name appears exactly once.
TEST(DecodedFields, EveryFieldOfAFirstOfRuleIsRead) {
  const auto source = mapped(make_who_gho_source());
  const auto& fields = source->fields_read();
  for (const char* alternative : {"SpatialDim", "Country", "TimeDim", "Year", "Dim1", "Sex", "NumericValue", "Value"}) {
    EXPECT_NE(std::find(fields.begin(), fields.end(), alternative), fields.end()) << alternative;
  }
  EXPECT_TRUE(std::is_sorted(fields.begin(), fields.end()));
  EXPECT_EQ(std::adjacent_find(fields.begin(), fields.end()), fields.end());
}

// stem names a .dbc file under the test data, and make builds the source whose mapping reads it.
struct RealDownload {
  const char* stem;
  SourcePtr (*make)();
};

class DecodedFieldsOnRealFiles : public ::testing::TestWithParam<RealDownload> {};

// The expected batch comes from decompressing the file, reading every DBF field and normalising
// the result. normalise_download, which decodes only fields_read(), must give an identical batch.
TEST_P(DecodedFieldsOnRealFiles, CanonicalBatchEqualsTheWholeTables) {
  const auto source = mapped(GetParam().make());
  const auto dbc = testing::test_data_file(std::string(GetParam().stem) + ".dbc");
  EnginePorts ports;
  // Both paths use the same decompressor, so any difference can only come from which fields are
  // decoded.
  ports.decompressor = std::make_shared<DbcDecompressor>();

  auto dbf = ports.decompressor->decompress(dbc);
  ASSERT_TRUE(dbf.ok());
  auto whole = read_dbf(*dbf);
  ASSERT_TRUE(whole.ok());
  auto expected = source->normalise_table(**whole);
  ASSERT_TRUE(expected.ok()) << expected.error().display();

  auto downloaded = source->normalise_download(dbc, ports);
  ASSERT_TRUE(downloaded.ok()) << downloaded.error().display();
  ASSERT_EQ(downloaded->size(), 1u);
  // A non-empty batch keeps the comparison from passing on two empty results.
  EXPECT_GT((*downloaded)[0]->num_rows(), 0);
  EXPECT_TRUE((*downloaded)[0]->Equals(**expected));
}

// Each case is named after its stem, so stems must be unique and made only of letters, digits and
// underscores. Several stems share a factory because they cover different layouts of the same
// source.
INSTANTIATE_TEST_SUITE_P(Datasus, DecodedFieldsOnRealFiles,
                         ::testing::Values(RealDownload{"RDAC2203", make_sih_source},
                                           RealDownload{"RDRR9504", make_sih_source},
                                           RealDownload{"DORR2022", make_sim_source},
                                           RealDownload{"DNAP2019", make_sinasc_source},
                                           RealDownload{"HANTBR20", make_sinan_source},
                                           RealDownload{"ZIKABR21", make_sinan_source},
                                           RealDownload{"PAAP0607", make_siasus_source},
                                           RealDownload{"STAP0510", make_cnes_source},
                                           RealDownload{"DORR1997", make_sim_source},
                                           RealDownload{"TOXCBR19", make_sinan_source},
                                           RealDownload{"PESTBR16", make_sinan_source},
                                           RealDownload{"BIRR0812", make_siasus_source},
                                           RealDownload{"ATDPB1707", make_siasus_source},
                                           RealDownload{"PSRN2306", make_siasus_source},
                                           RealDownload{"STPE1608", make_cnes_source},
                                           RealDownload{"LTRR0610", make_cnes_source},
                                           RealDownload{"CCMS1312", make_siscan_source},
                                           RealDownload{"MMAM1408", make_siscan_source}),
                         [](const auto& info) { return std::string(info.param.stem); });

}  // namespace
}  // namespace vantora
