/*
 * Checks the exact download locations that the catalogue registry's sources build from fetch
 * parameters, and the errors they give instead of a location. Each LocationCase becomes
 * FetchParams through params_of and is passed to primary_url, and the result must match the
 * expected text character for character. A second test feeds malformed or out-of-range web
 * arguments and expects validation errors that name the argument, the value and the valid form.
 * The tests change the OPENAQ_API_KEY environment variable of the process: the first sets it, the
 * OpenAQ test unsets it and then sets it back to a non-empty value. The last test checks that only
 * SIH and SIM return mirror locations.
 */
#include <gtest/gtest.h>

#include <cstdlib>

#include "core/sources/registry.h"

namespace vantora {
namespace {

// jurisdiction and month are optional so a case can leave them unset and exercise each source's
// defaults. filters uses the same transparent-comparator map type that params_of assigns directly
// to extra_filters.
struct LocationCase {
  std::string id;
  std::optional<std::string> jurisdiction;
  std::uint16_t year;
  std::optional<std::uint8_t> month;
  std::map<std::string, std::string, std::less<>> filters;
  std::string expected;
};

// Copies a case into the parameters primary_url receives, leaving every other FetchParams field at
// its default.
FetchParams params_of(const LocationCase& c) {
  FetchParams params;
  params.jurisdiction = c.jurisdiction;
  params.year = c.year;
  params.month = c.month;
  params.extra_filters = c.filters;
  return params;
}

// Common prefix of every DATASUS FTP location, so each case only spells out the part that varies.
const std::string kFtp = "ftp://ftp.datasus.gov.br/dissemin/publicos/";
const std::string kIbge = "https://ftp.ibge.gov.br";

// The key is set to a non-empty value before the OpenAQ case; its expected location contains no
// trace of the key.
TEST(PrimaryUrl, EveryTemplateOfTheCatalogue) {
  // OpenAQ builds its location only with a key at hand; the key never enters the location.
  setenv("OPENAQ_API_KEY", "key-in-the-environment", 1);
  // Traced defaults: SIH with no jurisdiction and no month gives RDBR0501, and "ac" with 2100/13
  // gives RDac0013, so the jurisdiction's case is kept and the month is not range-checked. SINAN
  // upper-cases "rj" to RJ. The key "Disease" is not "disease", so the default DENG is used.
  const std::vector<LocationCase> cases = {
      {"datasus.sih", "SP", 2024, 3, {}, kFtp + "SIHSUS/200801_/Dados/RDSP2403.dbc"},
      {"datasus.sih", std::nullopt, 2005, std::nullopt, {}, kFtp + "SIHSUS/200801_/Dados/RDBR0501.dbc"},
      {"datasus.sih", std::nullopt, 2024, std::nullopt, {}, kFtp + "SIHSUS/200801_/Dados/RDBR2401.dbc"},
      {"datasus.sih", "ac", 2100, 13, {}, kFtp + "SIHSUS/200801_/Dados/RDac0013.dbc"},
      {"datasus.sim", "RJ", 2022, std::nullopt, {}, kFtp + "SIM/CID10/DORES/DORJ2022.dbc"},
      {"datasus.sim", std::nullopt, 2022, 5, {}, kFtp + "SIM/CID10/DORES/DOBR2022.dbc"},
      {"datasus.sinasc", "RJ", 2022, std::nullopt, {}, kFtp + "SINASC/1996_/Dados/DNRES/DNRJ2022.dbc"},
      {"datasus.sinan", "rj", 2023, std::nullopt, {{"disease", "tube"}}, kFtp + "SINAN/DADOS/PRELIM/TUBERJ23.dbc"},
      {"datasus.sinan", "pe", 2024, std::nullopt, {}, kFtp + "SINAN/DADOS/PRELIM/DENGPE24.dbc"},
      {"datasus.sinan", std::nullopt, 2019, std::nullopt, {{"disease", "chik"}}, kFtp + "SINAN/DADOS/PRELIM/CHIKBR19.dbc"},
      {"datasus.sinan", "sp", 2019, std::nullopt, {{"Disease", "chik"}}, kFtp + "SINAN/DADOS/PRELIM/DENGSP19.dbc"},
      {"datasus.siasus", "sp", 2023, 7, {{"sub_system", "pa"}}, kFtp + "SIASUS/200801_/Dados/PASP2307.dbc"},
      {"datasus.siasus", std::nullopt, 2023, std::nullopt, {}, kFtp + "SIASUS/200801_/Dados/PABR2301.dbc"},
      {"datasus.cnes", "mg", 2024, 11, {{"type", "lt"}}, kFtp + "CNES/200508_/Dados/lt/LTMG2411.dbc"},
      {"datasus.cnes", std::nullopt, 2005, 10, {}, kFtp + "CNES/200508_/Dados/ST/STBR0510.dbc"},
      {"datasus.sipni", "ba", 2021, std::nullopt, {}, kFtp + "PNI/DADOS/DPNIBA21.DBF"},
      {"datasus.sisvan", "ce", 2020, std::nullopt, {}, kFtp + "SISVAN/DADOS/VAN_CE_2020.dbc"},
      {"datasus.siscan", "pr", 2018, std::nullopt, {{"exam_type", "cito"}}, kFtp + "SISCAN/DADOS/CITOPR18.dbc"},
      {"datasus.siscan", std::nullopt, 2018, std::nullopt, {}, kFtp + "SISCAN/DADOS/MAMBR18.dbc"},
      {"datasus.bps", "SP", 2019, 4, {}, kFtp + "BPS/DADOS/BPS_2019.dbc"},
      {"ibge.censo", "SP", 2022, std::nullopt, {},
       "https://servicodados.ibge.gov.br/api/v3/agregados/4709/periodos/2022/variaveis/93?localidades=N6%5Ball%5D"},
      {"ibge.censo", std::nullopt, 2010, std::nullopt, {{"table", "1378"}, {"variable", "93"}},
       "https://servicodados.ibge.gov.br/api/v3/agregados/1378/periodos/2010/variaveis/93?localidades=N6%5Ball%5D"},
      {"ibge.pnad", std::nullopt, 2023, 8, {},
       kIbge + "/Trabalho_e_Rendimento/Pesquisa_Nacional_por_Amostra_de_Domicilios_continua/Trimestral/Microdados/2023/"
               "PNADC_2023_trimestre_03.parquet"},
      {"ibge.pnad", std::nullopt, 2023, std::nullopt, {},
       kIbge + "/Trabalho_e_Rendimento/Pesquisa_Nacional_por_Amostra_de_Domicilios_continua/Trimestral/Microdados/2023/"
               "PNADC_2023_trimestre_01.parquet"},
      {"ibge.pnad", std::nullopt, 999, 0, {},
       kIbge + "/Trabalho_e_Rendimento/Pesquisa_Nacional_por_Amostra_de_Domicilios_continua/Trimestral/Microdados/999/"
               "PNADC_0999_trimestre_01.parquet"},
      {"ibge.pnad", std::nullopt, 2023, 12, {},
       kIbge + "/Trabalho_e_Rendimento/Pesquisa_Nacional_por_Amostra_de_Domicilios_continua/Trimestral/Microdados/2023/"
               "PNADC_2023_trimestre_04.parquet"},
      {"ibge.pof", "SP", 2018, std::nullopt, {}, kIbge + "/Orcamentos_Familiares/POF_2018/Microdados/dados.zip"},
      {"ibge.pense", std::nullopt, 2019, std::nullopt, {}, kIbge + "/pense/pense_2019/microdados/dados.zip"},
      {"ibge.munic", std::nullopt, 2021, std::nullopt, {}, kIbge + "/Perfil_Municipios/MUNIC_2021/Base_de_Dados.zip"},
      {"mds.cadunico", "MG", 2023, std::nullopt, {},
       "https://dados.gov.br/dados/conjuntos-dados/cadunico/cadunico_mg_2023.parquet"},
      {"mds.cadunico", std::nullopt, 2023, std::nullopt, {},
       "https://dados.gov.br/dados/conjuntos-dados/cadunico/cadunico_br_2023.parquet"},
      {"environmental.inmet", "SP", 2023, 1, {{"station", "A701"}},
       "https://apitempo.inmet.gov.br/estacao/2023-01-01/2023-01-31/A701"},
      {"environmental.inmet", std::nullopt, 2024, 2, {{"station", "A001"}},
       "https://apitempo.inmet.gov.br/estacao/2024-02-01/2024-02-29/A001"},
      {"environmental.inmet", std::nullopt, 2023, std::nullopt, {{"station", "B803"}},
       "https://apitempo.inmet.gov.br/estacao/2023-01-01/2023-12-31/B803"},
      {"environmental.bdqueimadas", std::nullopt, 2024, std::nullopt, {},
       "https://terrabrasilis.dpi.inpe.br/queimadas/dados-abertos/download/?ano=2024&pais=Brasil"},
      {"environmental.prodes", std::nullopt, 2022, std::nullopt, {},
       "http://terrabrasilis.dpi.inpe.br/download/dataset/prodes-legal-amz/yearly/deforestation_2022.parquet"},
      {"environmental.sisagua", std::nullopt, 2021, std::nullopt, {},
       "https://dados.gov.br/dados/conjuntos-dados/sisagua-vigilancia/2021.parquet"},
      {"global.who_gho", std::nullopt, 2019, std::nullopt, {},
       "https://ghoapi.azureedge.net/api/WHOSIS_000001?$filter=SpatialDimType%20eq%20%27COUNTRY%27%20and%20TimeDim%20eq%202019"},
      {"global.who_gho", std::nullopt, 2019, std::nullopt, {{"indicator", "mdg_0000000001"}},
       "https://ghoapi.azureedge.net/api/mdg_0000000001?$filter=SpatialDimType%20eq%20%27COUNTRY%27%20and%20TimeDim%20eq%202019"},
      {"global.ihme_gbd", std::nullopt, 2021, std::nullopt, {},
       "https://ghdx.healthdata.org/record/ihme-data/gbd-2021-BRA.parquet"},
      {"global.ihme_gbd", "arg", 2021, std::nullopt, {},
       "https://ghdx.healthdata.org/record/ihme-data/gbd-2021-arg.parquet"},
      {"global.copernicus_era5", "SP", 2023, 6, {},
       "https://cds.climate.copernicus.eu/api/v2/resources/reanalysis-era5-land-2023.parquet"},
      {"global.worldpop", std::nullopt, 2020, std::nullopt, {},
       "https://data.worldpop.org/GIS/Population/Global_2000_2020/2020/BRA/BRA_ppp_2020.parquet"},
      {"global.paho_plisa", std::nullopt, 2024, std::nullopt, {},
       "https://opendata.paho.org/plisa/arbovirus/2024/BRA.parquet"},
      {"global.openaq", "SP", 2023, std::nullopt, {{"sensor", "3917"}},
       "https://api.openaq.org/v3/sensors/3917/measurements?datetime_from=2023-01-01T00:00:00Z"
       "&datetime_to=2024-01-01T00:00:00Z&limit=1000"},
  };
  // The registry is built once and every case is looked up in it. An unknown id stops the test at
  // the ASSERT that follows.
  const SourceRegistry registry = make_catalogue_registry();
  for (const auto& c : cases) {
    auto source = registry.lookup(c.id);
    ASSERT_TRUE(source.ok()) << c.id;
    // Each case's FetchParams are rebuilt by params_of, so no case changes another's parameters.
    auto url = (*source)->primary_url(params_of(c));
    ASSERT_TRUE(url.ok());
    EXPECT_EQ(*url, c.expected) << c.id;
  }
}

// Arguments that become part of a web location are checked before any location is built:
// the error names the argument, the value and the valid form.
TEST(PrimaryUrl, WebArgumentsAreCheckedFirst) {
  // None of these cases sets a jurisdiction, so each refusal comes only from the year, month or
  // filters given.
  struct Case {
    std::string id;
    std::uint16_t year;
    std::optional<std::uint8_t> month;
    std::map<std::string, std::string, std::less<>> filters;
    std::string detail;
  };
  // A missing station or sensor filter gives a different message from a malformed one. Ranges are
  // source-specific: INMET months must be 1 to 12 and years 2000 to 2026, while BDQueimadas years
  // must be 1998 to 2026.
  const Case cases[] = {
      {"global.who_gho", 2019, std::nullopt, {{"indicator", "WHOSIS_000001/../x"}},
       "Argumento inválido para a fonte 'global.who_gho': indicator = 'WHOSIS_000001/../x'; forma válida: 1 a 64 "
       "letras, dígitos ou '_' (ex.: WHOSIS_000001)"},
      {"global.who_gho", 2019, std::nullopt, {{"indicator", ""}},
       "Argumento inválido para a fonte 'global.who_gho': indicator = ''; forma válida: 1 a 64 letras, dígitos ou "
       "'_' (ex.: WHOSIS_000001)"},
      {"global.who_gho", 2019, std::nullopt, {{"indicator", "a b"}},
       "Argumento inválido para a fonte 'global.who_gho': indicator = 'a b'; forma válida: 1 a 64 letras, dígitos ou "
       "'_' (ex.: WHOSIS_000001)"},
      {"environmental.inmet", 2023, 1, {},
       "A fonte 'environmental.inmet' exige o filtro 'station' (uma letra maiúscula e três dígitos (ex.: A701))"},
      {"environmental.inmet", 2023, 1, {{"station", "a701"}},
       "Argumento inválido para a fonte 'environmental.inmet': station = 'a701'; forma válida: uma letra maiúscula "
       "e três dígitos (ex.: A701)"},
      {"environmental.inmet", 2023, 13, {{"station", "A701"}},
       "Argumento inválido para a fonte 'environmental.inmet': month = '13'; forma válida: 1 a 12"},
      {"environmental.inmet", 1999, 1, {{"station", "A701"}},
       "Argumento inválido para a fonte 'environmental.inmet': year = '1999'; forma válida: 2000 a 2026"},
      {"environmental.bdqueimadas", 1997, std::nullopt, {},
       "Argumento inválido para a fonte 'environmental.bdqueimadas': year = '1997'; forma válida: 1998 a 2026"},
      {"global.openaq", 2023, std::nullopt, {},
       "A fonte 'global.openaq' exige o filtro 'sensor' (1 a 12 dígitos decimais)"},
      {"global.openaq", 2023, std::nullopt, {{"sensor", "12&limit=9"}},
       "Argumento inválido para a fonte 'global.openaq': sensor = '12&limit=9'; forma válida: 1 a 12 dígitos "
       "decimais"},
      {"ibge.censo", 2022, std::nullopt, {{"table", "4709?x"}},
       "Argumento inválido para a fonte 'ibge.censo': table = '4709?x'; forma válida: 1 a 8 dígitos decimais"},
      {"ibge.censo", 2022, std::nullopt, {{"variable", "1234567890"}},
       "Argumento inválido para a fonte 'ibge.censo': variable = '1234567890'; forma válida: 1 a 8 dígitos "
       "decimais"},
  };
  const SourceRegistry registry = make_catalogue_registry();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.detail);
    FetchParams params;
    params.year = c.year;
    params.month = c.month;
    params.extra_filters = c.filters;
    auto url = (*registry.lookup(c.id))->primary_url(params);
    // If a location is built despite the bad argument, the ASSERT fails and printing *url shows
    // the location that was produced.
    ASSERT_FALSE(url.ok()) << *url;
    EXPECT_EQ(url.error().kind(), ErrorKind::kValidation);
    EXPECT_EQ(url.error().detail(), c.detail);
  }
}

// A service that needs a key refuses before building a location while its variable is
// unset or empty, and says which variable and header.
TEST(PrimaryUrl, OpenAqWithoutItsKeyIsRefused) {
  const SourceRegistry registry = make_catalogue_registry();
  auto source = registry.lookup("global.openaq");
  ASSERT_TRUE(source.ok());
  FetchParams params;
  params.year = 2023;
  params.extra_filters = {{"sensor", "3917"}};
  // Both an unset variable (the null pointer) and an empty one must produce the same refusal.
  for (const char* value : {static_cast<const char*>(nullptr), ""}) {
    if (value == nullptr) {
      unsetenv("OPENAQ_API_KEY");
    } else {
      setenv("OPENAQ_API_KEY", value, 1);
    }
    auto url = (*source)->primary_url(params);
    ASSERT_FALSE(url.ok());
    EXPECT_EQ(url.error().kind(), ErrorKind::kValidation);
    EXPECT_EQ(url.error().detail(),
              "A fonte 'global.openaq' exige uma chave de API: defina a variável de ambiente OPENAQ_API_KEY "
              "(enviada no cabeçalho X-API-Key somente a https://api.openaq.org)");
  }
  // Setting any non-empty key makes the same parameters succeed, so the refusal came from the key
  // alone. This also leaves the variable set for code that runs afterwards.
  setenv("OPENAQ_API_KEY", "k", 1);
  EXPECT_TRUE((*source)->primary_url(params).ok());
}

// With SP, 2024 and month 3, SIH gives two mirrors, an https location and an ftp2 location, both
// for the same RDSP2403.dbc file as the primary location.
TEST(MirrorUrls, OnlySihAndSimHaveTwo) {
  const SourceRegistry registry = make_catalogue_registry();
  FetchParams params;
  params.jurisdiction = "SP";
  params.year = 2024;
  params.month = 3;
  EXPECT_EQ((*registry.lookup("datasus.sih"))->mirror_urls(params),
            (std::vector<std::string>{
                "https://datasus.saude.gov.br/transferencia-download-de-arquivos/dissemin/publicos/SIHSUS/200801_/"
                "Dados/RDSP2403.dbc",
                "ftp://ftp2.datasus.gov.br/dissemin/publicos/SIHSUS/200801_/Dados/RDSP2403.dbc"}));
  // Without a jurisdiction, SIM uses BR, and the month of 3 has no effect on its yearly file name,
  // DOBR2024.
  params.jurisdiction.reset();
  EXPECT_EQ((*registry.lookup("datasus.sim"))->mirror_urls(params),
            (std::vector<std::string>{
                "https://datasus.saude.gov.br/transferencia-download-de-arquivos/dissemin/publicos/SIM/CID10/DORES/"
                "DOBR2024.dbc",
                "ftp://ftp2.datasus.gov.br/dissemin/publicos/SIM/CID10/DORES/DOBR2024.dbc"}));
  // Every other id the registry lists must return an empty mirror list for the same parameters.
  for (const auto& id : registry.list_sources()) {
    if (id == "datasus.sih" || id == "datasus.sim") continue;
    EXPECT_TRUE((*registry.lookup(id))->mirror_urls(params).empty()) << id;
  }
}

}  // namespace
}  // namespace vantora
