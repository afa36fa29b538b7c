// Docstrings of the accessor classes, in CPython's text-signature form: the signature, a
// line "--", a blank line, the one-line summary, then sections for the parameters, the
// result, the errors and an example (`motor = vantora.Engine()`).
#pragma once

namespace vantora::py::docs {

// The arguments every accessor shares with Engine.fetch, and its result and errors.
#define VANTORA_REGIONAL_PARAMETERS                                                                 \
  "jurisdiction : str ou None, padrão None\n"                                                       \
  "    Sigla da UF (\"AC\") ou \"BR\"; None usa a abrangência padrão da fonte.\n"                   \
  "month : int ou None, padrão None\n"                                                              \
  "    Mês de competência (1 a 12) para arquivos mensais.\n"                                        \
  "harmonize_ibge : bool, padrão True\n"                                                            \
  "    Converte os códigos municipais para 7 dígitos.\n"                                            \
  "assign_h3 : int ou None, padrão None\n"                                                          \
  "    Resolução H3 (0 a 15) de uma coluna calculada das coordenadas, nas fontes que as têm.\n"     \
  "columns : None, \"all\" ou lista de str, padrão None (só por nome)\n"                        \
  "    Como em Engine.fetch: \"all\" acrescenta todos os campos do DBF, tipados; uma lista\n"     \
  "    escolhe colunas canônicas ou campos do DBF.\n"                                            \
  "labels : bool, padrão False (só por nome)\n"                                                  \
  "    Como em Engine.fetch: a coluna <CAMPO>_label após cada campo com dicionário.\n"
// Shared Returns and Errors sections, spliced into each fetch docstring by string-literal
// concatenation. It ends inside the ValueError entry, so any literal placed right after it
// continues that entry's text, as kVitalStatisticsFetch does. Editing it changes every fetch
// docstring that splices it at once.
#define VANTORA_INGESTION_RESULT                                                                    \
  "Retorna\n"                                                                                       \
  "-------\n"                                                                                       \
  "RecordBatchWrapper\n"                                                                            \
  "    O lote harmonizado e o seu manifesto FAIR.\n"                                                \
  "\n"                                                                                              \
  "Erros\n"                                                                                         \
  "-----\n"                                                                                         \
  "TypeError\n"                                                                                     \
  "    Argumento ausente, desconhecido, repetido ou de tipo errado.\n"                              \
  "ValueError\n"                                                                                    \
  "    As falhas de ingestão de Engine.fetch, com o prefixo do tipo de falha.\n"

// Class docstrings have no "name(...)" header followed by "--" and a blank line. CPython therefore
// extracts no text signature and exposes the whole string as __doc__.
inline constexpr char kHospitalMorbidityClass[] =
    "Acessor semântico para Morbidade Hospitalar do SUS (SIH-SUS / RD3).\n"
    "\n"
    "Obtido de Engine.hospital_morbidity; não pode ser criado diretamente.\n"
    "\n"
    "Exemplo\n"
    "-------\n"
    ">>> sih = vantora.Engine().hospital_morbidity";

// The header up to "--" and the blank line becomes the method's text signature. $self marks the
// bound instance and is dropped from the signature Python reports. Parameters after * are
// keyword-only, which matches the "só por nome" notes in the shared macro. The section lists year,
// years and enrich_csap first and then splices the shared regional parameters, so its order
// differs from the signature's. A parameter added to the signature needs a matching entry here or
// in the macro. Per the text, years wins over year, and the manifest is the last year's.
inline constexpr char kHospitalMorbidityFetch[] =
    "fetch($self, jurisdiction=None, year=None, years=None, month=None, harmonize_ibge=True, "
    "assign_h3=None, enrich_csap=True, *, columns=None, labels=False)\n--\n\n"
    "Ingestão e harmonização de AIH/SIH-SUS com suporte a anos múltiplos.\n"
    "\n"
    "Parâmetros\n"
    "----------\n"
    "year : int ou None, padrão None\n"
    "    Ano de competência; None (sem years) usa 2024.\n"
    "years : sequência de int ou None, padrão None\n"
    "    Vários anos, baixados em ordem e concatenados; o manifesto é o do último. Tem\n"
    "    precedência sobre year.\n"
    "enrich_csap : bool, padrão True\n"
    "    Acrescenta is_csap, csap_group_id e csap_group_name.\n"
    VANTORA_REGIONAL_PARAMETERS
    "\n"
    VANTORA_INGESTION_RESULT
    "\n"
    "Exemplo\n"
    "-------\n"
    ">>> lote = motor.hospital_morbidity.fetch(jurisdiction=\"AC\", year=2022, month=3)\n"
    ">>> lote.num_rows, \"is_csap\" in lote.column_names()\n"
    "(4185, True)";

// Same class-docstring shape as kHospitalMorbidityClass: summary, where the object comes from, and
// an example, with no signature header.
inline constexpr char kVitalStatisticsClass[] =
    "Acessor semântico para Estatísticas Vitais (SIM e SINASC).\n"
    "\n"
    "Obtido de Engine.vital_statistics; não pode ser criado diretamente.\n"
    "\n"
    "Exemplo\n"
    "-------\n"
    ">>> vitais = vantora.Engine().vital_statistics";

// source is the first positional parameter, so the example's fetch("SINASC", ...) binds it by
// position. Unlike the hospital fetch, there is no years or enrich_csap parameter. The two
// literals after VANTORA_INGESTION_RESULT extend its ValueError entry with the unknown-source
// message, which the text says is raised before any download.
inline constexpr char kVitalStatisticsFetch[] =
    "fetch($self, source=\"SIM\", jurisdiction=None, year=2024, month=None, harmonize_ibge=True, "
    "assign_h3=None, *, columns=None, labels=False)\n--\n\n"
    "Ingestão e harmonização de SIM (Mortalidade) ou SINASC (Nascidos Vivos).\n"
    "\n"
    "Parâmetros\n"
    "----------\n"
    "source : str, padrão \"SIM\"\n"
    "    \"SIM\" (óbitos) ou \"SINASC\" (nascidos vivos), sem distinção de maiúsculas.\n"
    "year : int, padrão 2024\n"
    "    Ano dos registros.\n"
    VANTORA_REGIONAL_PARAMETERS
    "\n"
    VANTORA_INGESTION_RESULT
    "    \"Fonte vital desconhecida '...'. Use 'SIM' ou 'SINASC'\" para outra fonte, antes de\n"
    "    qualquer download.\n"
    "\n"
    "Exemplo\n"
    "-------\n"
    ">>> nascidos = motor.vital_statistics.fetch(\"SINASC\", jurisdiction=\"AP\", year=2019)\n"
    ">>> nascidos.num_rows > 0\n"
    "True";

// Class docstring for the notifications accessor, in the same signature-less shape as the other
// accessor classes.
inline constexpr char kNotificationsClass[] =
    "Acessor semântico para Notificações de Agravos (SINAN).\n"
    "\n"
    "Obtido de Engine.notifications; não pode ser criado diretamente.\n"
    "\n"
    "Exemplo\n"
    "-------\n"
    ">>> sinan = vantora.Engine().notifications";

// disease takes the place of source as the first positional parameter, so the example's "ZIKA"
// binds to disease and jurisdiction stays None. The listed codes are examples, since the list ends
// with "...", and case is ignored per the text.
inline constexpr char kNotificationsFetch[] =
    "fetch($self, disease=\"DENG\", jurisdiction=None, year=2024, month=None, harmonize_ibge=True, "
    "assign_h3=None, *, columns=None, labels=False)\n--\n\n"
    "Ingestão e harmonização de notificações epidemiológicas SINAN (ex: dengue, tuberculose).\n"
    "\n"
    "Parâmetros\n"
    "----------\n"
    "disease : str, padrão \"DENG\"\n"
    "    Código do agravo no SINAN (\"DENG\", \"ZIKA\", \"CHIK\", \"TUBE\", \"HANT\", ...), sem\n"
    "    distinção de maiúsculas.\n"
    "year : int, padrão 2024\n"
    "    Ano das notificações.\n"
    VANTORA_REGIONAL_PARAMETERS
    "\n"
    VANTORA_INGESTION_RESULT
    "\n"
    "Exemplo\n"
    "-------\n"
    ">>> zika = motor.notifications.fetch(\"ZIKA\", year=2021)\n"
    ">>> zika.num_rows > 0\n"
    "True";

// Class docstring for the climate accessor, same shape as the other accessor classes.
inline constexpr char kGlobalClimateClass[] =
    "Acessor semântico para Reanálise Climática e Atmosférica Global (Copernicus ERA5).\n"
    "\n"
    "Obtido de Engine.global_climate; não pode ser criado diretamente.\n"
    "\n"
    "Exemplo\n"
    "-------\n"
    ">>> clima = vantora.Engine().global_climate";

// The signature has no harmonize_ibge, assign_h3, columns or labels, so
// VANTORA_REGIONAL_PARAMETERS is not spliced in. jurisdiction and month are documented here
// directly, and only the shared result and error sections are reused. The SKIP directive keeps the
// example from running, and its line has no expected output, so doctest would compare nothing even
// if it did run.
inline constexpr char kGlobalClimateFetchReanalysis[] =
    "fetch_reanalysis($self, jurisdiction=None, year=2024, month=None, grid_type=None)\n--\n\n"
    "Ingestão de reanálise horária e diária ERA5 com suporte a malhas planetárias.\n"
    "\n"
    "Parâmetros\n"
    "----------\n"
    "jurisdiction : str ou None, padrão None\n"
    "    Recorte territorial; None usa o padrão da fonte.\n"
    "year : int, padrão 2024\n"
    "    Ano da reanálise.\n"
    "month : int ou None, padrão None\n"
    "    Mês (1 a 12); None para o ano inteiro.\n"
    "grid_type : str ou None, padrão None\n"
    "    Malha dos dados (passada à fonte como o filtro grid_type).\n"
    "\n"
    VANTORA_INGESTION_RESULT
    "\n"
    "Exemplo\n"
    "-------\n"
    ">>> era5 = motor.global_climate.fetch_reanalysis(year=2023, month=1)  # doctest: +SKIP";

#undef VANTORA_REGIONAL_PARAMETERS
#undef VANTORA_INGESTION_RESULT

}  // namespace vantora::py::docs
