// A DATASUS download that is another dataset's file is refused, not mapped into rows of
// defaults: real files of tests/data offered to the sources that fetch them and to
// sources that do not.
#include <algorithm>

#include <gtest/gtest.h>

#include "core/decoders/dcl/dbc_decompressor.h"
#include "core/sources/catalogue.h"
#include "core/sources/mapped_source.h"
#include "tests/cpp/sources/raw_tables.h"

namespace vantora {
namespace {

struct Offer {
  const char* file;
  SourcePtr (*make)();
  // Empty when the file is the source's own.
  std::string refusal;
};

class ForeignFile : public ::testing::TestWithParam<Offer> {};

TEST_P(ForeignFile, OnlyTheSourcesOwnFileIsMapped) {
  const Offer& offer = GetParam();
  const SourcePtr source = offer.make();
  EnginePorts ports;
  ports.decompressor = std::make_shared<DbcDecompressor>();
  auto batches = source->normalise_download(testing::test_data_file(offer.file), ports);
  if (offer.refusal.empty()) {
    ASSERT_TRUE(batches.ok()) << batches.error().display();
    ASSERT_EQ(batches->size(), 1u);
    EXPECT_GT(batches->front()->num_rows(), 0);
    EXPECT_TRUE(batches->front()->schema()->Equals(*source->schema()));
  } else {
    ASSERT_FALSE(batches.ok()) << offer.file << " was mapped as " << source->metadata().id;
    EXPECT_EQ(batches.error().kind(), ErrorKind::kSchemaIncompatibility);
    EXPECT_EQ(batches.error().detail(), offer.refusal);
  }
}

constexpr std::string_view kNotSih =
    "a tabela DBF não tem nenhum dos campos DIAG_PRINC, DIAG_SECUN, DIAS_PERM, DT_INTER, DT_SAIDA, MORTE, "
    "MUNIC_MOV, MUNIC_RES, N_AIH, PROC_REA, UTI_MES_TO, VAL_TOT";

std::string refused_by(std::string_view id, std::string_view fields) {
  return "O arquivo baixado não pertence à fonte '" + std::string(id) + "': " + std::string(fields);
}

INSTANTIATE_TEST_SUITE_P(
    RealFiles, ForeignFile,
    ::testing::Values(
        // Births share residence, sex and colour with deaths, but not the date of death or
        // the underlying cause.
        Offer{"DNAP2019.dbc", make_sim_source,
              refused_by("datasus.sim", "a tabela DBF não tem nenhum dos campos CAUSABAS, DTOBITO")},
        Offer{"RDAC2203.dbc", make_sim_source,
              refused_by("datasus.sim", "a tabela DBF não tem nenhum dos campos CAUSABAS, DTOBITO")},
        Offer{"DORR2022.dbc", make_sim_source, ""},
        Offer{"DORR2022.dbc", make_sih_source, refused_by("datasus.sih", kNotSih)},
        Offer{"DNAP2019.dbc", make_sih_source, refused_by("datasus.sih", kNotSih)},
        Offer{"HANTBR20.dbc", make_sih_source, refused_by("datasus.sih", kNotSih)},
        // The 1995 layout lacks some of the fields read, and is still the source's own.
        Offer{"RDRR9504.dbc", make_sih_source, ""},
        Offer{"RDAC2203.dbc", make_sih_source, ""},
        Offer{"PAAP0607.dbc", make_sinan_source,
              refused_by("datasus.sinan",
                         "a tabela DBF não tem nenhum dos campos CLASSI_FIN, CON_CLASSI, CON_CRITER, CON_EVOLUC, "
                         "CRITERIO, CS_SEXO, DT_NOTIFIC, DT_SIN_PRI, EVOLUCAO, ID_AGRAVO, ID_MN_RESI, ID_MUNICIP, "
                         "NU_IDADE_N, NU_NOTIFIC")}),
    [](const auto& info) {
      std::string name = std::string(info.param.file).substr(0, 8) + "_as_" + std::string(info.param.make()->metadata().id);
      std::replace(name.begin(), name.end(), '.', '_');
      return name;
    });

}  // namespace
}  // namespace vantora
