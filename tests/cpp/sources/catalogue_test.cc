/*
 * Checks the source catalogue and the registry that holds it. The table below lists, in
 * registration order, the metadata and schema width that make_catalogue_registry must give each
 * source, and the first test walks the registry against it row by row. The other tests pin the
 * numeric values of the scope tags and the schema shared by two climate sources. They also check
 * that registering an existing id replaces the entry, and that an unknown id gives a not-found
 * error. Finally, fetching with default EnginePorts must end in a validation error, for every
 * source.
 */
#include <gtest/gtest.h>

#include "core/sources/catalogue.h"
#include "core/sources/registry.h"
#include "tests/cpp/sources/raw_tables.h"

namespace vantora {
namespace {

// One expected row per source. The string_view members point at string literals, so the rows stay
// valid for the whole run. schema_fields is the field count the source's Arrow schema must report,
// and category is compared as a raw number.
struct MetadataRow {
  std::string_view id, display_name, publisher, periodicity, spatial_granularity;
  std::uint16_t first_year, last_year;
  SourceScope scope;
  std::uint8_t category;
  std::size_t schema_fields;
};

// Scope shared by most rows, compared with operator== against the scope each source reports.
const SourceScope kBrazil = SourceScope::country("BRA");

// The catalogue, in registration order.
const std::vector<MetadataRow> kCatalogue = {
    {"datasus.sim", "Sistema de Informações sobre Mortalidade (SIM/DATASUS)", "Ministério da Saúde (Brasil)",
     "Diária / Anual", "Municipal (IBGE 7 dígitos)", 1979, 2024, kBrazil, 1, 13},
    {"datasus.sinasc", "Sistema de Informações sobre Nascidos Vivos (SINASC/DATASUS)", "Ministério da Saúde (Brasil)",
     "Diária / Anual", "Municipal (IBGE 7 dígitos)", 1994, 2024, kBrazil, 1, 14},
    {"datasus.sih", "Sistema de Informações Hospitalares (SIHSUS RD/AIH - DATASUS)", "Ministério da Saúde (Brasil)",
     "Mensal / Competência", "Municipal (IBGE 7 dígitos)", 1998, 2024, kBrazil, 0, 17},
    {"datasus.sinan", "SINAN - Sistema de Informação de Agravos de Notificação", "DATASUS / Ministério da Saúde",
     "Diária / Semanal / Mensal", "Município / UF (IBGE)", 1998, 2026, kBrazil, 0, 14},
    {"datasus.siasus", "SIASUS - Sistema de Informações Ambulatoriais do SUS", "DATASUS / Ministério da Saúde",
     "Mensal", "Município / Estabelecimento (CNES)", 1994, 2026, kBrazil, 4, 11},
    {"datasus.cnes", "CNES - Cadastro Nacional de Estabelecimentos de Saúde", "DATASUS / Ministério da Saúde",
     "Mensal", "Estabelecimento / Município (IBGE)", 2005, 2026, kBrazil, 4, 12},
    {"datasus.sipni", "SI-PNI / RNDS - Sistema de Informações do Programa Nacional de Imunizações",
     "DATASUS / CGPNI / Ministério da Saúde", "Diária / Mensal", "Município / Estabelecimento (CNES)", 1994, 2026,
     kBrazil, 1, 11},
    {"datasus.sisvan", "SISVAN - Sistema de Vigilância Alimentar e Nutricional", "Ministério da Saúde / SAPS",
     "Mensal / Anual", "Município / UBS (IBGE)", 2008, 2026, kBrazil, 2, 10},
    {"datasus.siscan", "SISCAN / SISMAMA / SISCOLO - Sistema de Informação do Câncer",
     "INCA / DATASUS / Ministério da Saúde", "Mensal", "Município / Estabelecimento (IBGE)", 2013, 2026, kBrazil, 0,
     8},
    {"datasus.bps", "BPS / CMED - Banco de Preços em Saúde e Fármacos", "Ministério da Saúde / Anvisa",
     "Mensal / Semestral", "Município / Ente Comprador", 2000, 2026, kBrazil, 5, 9},
    {"ibge.censo", "IBGE Censo Demográfico", "Instituto Brasileiro de Geografia e Estatística (IBGE)", "Decenal",
     "Setor Censitário / Município (IBGE)", 1970, 2026, kBrazil, 2, 9},
    {"ibge.pnad", "IBGE PNAD Contínua - Pesquisa Nacional por Amostra de Domicílios",
     "Instituto Brasileiro de Geografia e Estatística (IBGE)", "Trimestral", "Unidade Federativa / Grande Região",
     2012, 2026, kBrazil, 2, 9},
    {"ibge.pof", "Pesquisa de Orçamentos Familiares (POF)", "Instituto Brasileiro de Geografia e Estatística (IBGE)",
     "Quinquenal", "Domicílio / UF / Grande Região", 2002, 2026, kBrazil, 2, 8},
    {"ibge.pense", "Pesquisa Nacional de Saúde do Escolar (PeNSE)", "IBGE / Ministério da Saúde", "Trienal",
     "Aluno / Escola / Município", 2009, 2026, kBrazil, 2, 10},
    {"ibge.munic", "Pesquisa de Informações Básicas Municipais (MUNIC)",
     "Instituto Brasileiro de Geografia e Estatística (IBGE)", "Bienal", "Município (5570 municípios)", 1999, 2026,
     kBrazil, 4, 7},
    {"mds.cadunico", "CadÚnico - Cadastro Único para Programas Sociais",
     "Ministério do Desenvolvimento e Assistência Social (MDS)", "Mensal", "Município / Família (IBGE)", 2003, 2026,
     kBrazil, 2, 9},
    {"environmental.inmet", "INMET - Estações Meteorológicas de Superfície",
     "Instituto Nacional de Meteorologia (INMET / MAPA)", "Horária / Diária",
     "Estação Meteorológica (Coordenadas WGS84)", 1961, 2026, kBrazil, 3, 11},
    {"environmental.bdqueimadas", "BDQueimadas - Focos de Calor e Fumaça por Satélite",
     "Instituto Nacional de Pesquisas Espaciais (INPE / MCTI)", "Diária / Satelital", "Ponto Geográfico (WGS84)",
     1998, 2026, kBrazil, 3, 10},
    {"environmental.prodes", "Monitoramento de Desmatamento por Satélite (PRODES / INPE)",
     "Instituto Nacional de Pesquisas Espaciais (INPE / MCTI)", "Anual", "Polígonos / Células H3 / Municípios", 1988,
     2026, kBrazil, 3, 8},
    {"environmental.sisagua", "SISAGUA - Vigilância da Qualidade da Água para Consumo Humano",
     "Ministério da Saúde / SVSA", "Mensal", "Município / Ponto de Coleta (IBGE)", 2007, 2026, kBrazil, 3, 10},
    {"global.who_gho", "WHO GHO - Global Health Observatory", "World Health Organization (OMS / WHO)", "Anual",
     "País (ISO 3166-1 alpha-3)", 1950, 2026, SourceScope::region("WHO_GLOBAL"), 6, 9},
    {"global.ihme_gbd", "IHME GBD - Global Burden of Disease Study",
     "Institute for Health Metrics and Evaluation (IHME / Univ. Washington)", "Anual", "País / Estado Subnacional",
     1990, 2026, SourceScope::region("IHME_GLOBAL"), 6, 10},
    {"global.copernicus_era5", "Copernicus ERA5-Land Reanalysis",
     "European Centre for Medium-Range Weather Forecasts (ECMWF)", "Horária / Diária / Mensal",
     "Grade Geodésica 0.1° / H3 Resolução 7", 1950, 2026, SourceScope::global(), 3, 11},
    {"global.worldpop", "WorldPop - High Resolution Population Mapping", "WorldPop Project / University of Southampton",
     "Anual", "Grade Contínua 100m / H3 Resolução 8", 2000, 2026, SourceScope::global(), 2, 8},
    {"global.paho_plisa", "PAHO / OPAS PLISA - Plataforma de Informação de Saúde das Américas",
     "Organização Pan-Americana da Saúde (OPAS / PAHO)", "Semanal", "País / Província / Estado (Américas)", 2014,
     2026, SourceScope::region("PAHO_AMRO"), 0, 10},
    {"global.openaq", "OpenAQ Global Air Quality Monitoring", "OpenAQ Community / EPA / EEA", "Horário e Diário",
     "Estação Terrestre / Célula H3 Res 8", 2015, 2026, SourceScope::global(), 3, 9},
    {"datasus.population", "População residente (IBGE - estimativas e censos, DATASUS)",
     "IBGE / Ministério da Saúde (Brasil)", "Anual", "Municipal (IBGE 7 dígitos)", 1980, 2024, kBrazil, 2, 6},
};

// Row i of kCatalogue is matched to entry i of list_sources(), so list_sources() must return ids
// in registration order. Reordering either the registration or this table fails the test even if
// every row is still present.
TEST(Catalogue, MetadataOfEverySourceInRegistrationOrder) {
  const SourceRegistry registry = make_catalogue_registry();
  // The count is written out separately from kCatalogue.size(), so adding a source means updating
  // both this number and the table.
  ASSERT_EQ(registry.source_count(), 27u);
  const std::vector<std::string> ids = registry.list_sources();
  ASSERT_EQ(ids.size(), kCatalogue.size());
  for (std::size_t i = 0; i < kCatalogue.size(); ++i) {
    const MetadataRow& row = kCatalogue[i];
    // Every failure inside the loop is labelled with the source id being checked.
    SCOPED_TRACE(std::string(row.id));
    EXPECT_EQ(ids[i], row.id);
    // An ASSERT inside the loop ends the whole test on the first id that is not found, not just
    // this iteration.
    auto source = registry.lookup(row.id);
    ASSERT_TRUE(source.ok());
    const SourceMetadata m = (*source)->metadata();
    EXPECT_EQ(m.id, row.id);
    EXPECT_EQ(m.display_name, row.display_name);
    EXPECT_EQ(m.publisher, row.publisher);
    EXPECT_EQ(m.periodicity, row.periodicity);
    EXPECT_EQ(m.spatial_granularity, row.spatial_granularity);
    EXPECT_EQ(m.first_year, row.first_year);
    EXPECT_EQ(m.last_year, row.last_year);
    EXPECT_EQ(m.scope, row.scope);
    EXPECT_EQ(m.category, row.category);
    auto schema = (*source)->schema();
    // Arrow reports num_fields() as int, hence the cast of the size_t column count.
    EXPECT_EQ(schema->num_fields(), static_cast<int>(row.schema_fields));
    // The schema must carry no key-value metadata; Arrow returns a null pointer when none is
    // attached.
    EXPECT_EQ(schema->metadata(), nullptr);
  }
}

// Only 0, 2 and 3 are pinned, so renumbering any of these three enumerators fails here; no tag
// with value 1 is checked.
TEST(Catalogue, ScopeTagsKeepTheirFixedValues) {
  EXPECT_EQ(static_cast<int>(SourceScope::Tag::kCountry), 0);
  EXPECT_EQ(static_cast<int>(SourceScope::Tag::kRegion), 2);
  EXPECT_EQ(static_cast<int>(SourceScope::Tag::kGlobal), 3);
}

// Both sources are looked up by id, and their Arrow schemas must compare equal field by field.
TEST(Catalogue, InmetAndEra5ShareTheClimateSchema) {
  const SourceRegistry registry = make_catalogue_registry();
  EXPECT_TRUE((*registry.lookup("environmental.inmet"))
                  ->schema()
                  ->Equals(*(*registry.lookup("global.copernicus_era5"))->schema()));
}

// Starts from an empty registry rather than the catalogue, so only the three registrations below
// count.
TEST(Registry, SameIdReplacesAndUnknownIdIsNotFound) {
  SourceRegistry registry;
  registry.register_source(make_sih_source());
  registry.register_source(make_sim_source());
  auto replacement = make_sih_source();
  // Same id as the first registration: the count stays at 2. The list keeps sih ahead of sim, so
  // the replacement takes the original slot instead of moving to the end of the registration
  // order.
  registry.register_source(replacement);
  EXPECT_EQ(registry.source_count(), 2u);
  EXPECT_EQ(registry.list_sources(), (std::vector<std::string>{"datasus.sih", "datasus.sim"}));
  // Pointer identity: the registry holds the very object passed in, not an equivalent one.
  EXPECT_EQ(registry.lookup("datasus.sih")->get(), replacement.get());

  // A lookup of an unregistered id fails instead of returning a null source.
  auto missing = registry.lookup("nao.existe");
  ASSERT_FALSE(missing.ok());
  // The full display text is compared, so both the not-found label and the quoted id in the detail
  // are fixed.
  EXPECT_EQ(missing.error().display(), "Recurso não encontrado: Fonte 'nao.existe' não registrada");
}

// Every source of the catalogue has its conversion table: none refuses for a missing
// mapping, each gets as far as asking for the missing transport (no download happens).
TEST(Catalogue, EverySourceIsMappedAndAsksForTheTransport) {
  // Every id is fetched through the catalogue registry with the same parameters.
  const SourceRegistry registry = make_catalogue_registry();
  FetchParams params;
  params.year = 2023;
  for (const auto& id : registry.list_sources()) {
    // run_to_completion drives the fetch to its result. EnginePorts{} supplies no transport, so a
    // mapped source should fail when it asks for one.
    auto result = testing::run_to_completion((*registry.lookup(id))->fetch(params, EnginePorts{}));
    ASSERT_FALSE(result.ok()) << id;
    // A validation error here means the source got past its mapping and stopped at the missing
    // transport. Streaming the id and the display text names the failing source.
    EXPECT_EQ(result.error().kind(), ErrorKind::kValidation) << id << ": " << result.error().display();
  }
}

// Same check on two factories called directly, outside any registry.
TEST(Catalogue, FetchWithoutTransportIsAnErrorNotACrash) {
  FetchParams params;
  params.year = 2023;
  // The braced list holds two function pointers, so both factories must have the same signature
  // for it to deduce.
  for (const auto& make : {make_sih_source, make_pof_source}) {
    auto result = testing::run_to_completion(make()->fetch(params, EnginePorts{}));
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.error().kind(), ErrorKind::kValidation);
  }
}

}  // namespace
}  // namespace vantora
