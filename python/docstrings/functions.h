// Docstrings of the module's functions, in CPython's text-signature form: the signature,
// a line "--", a blank line, the one-line summary, then sections for the parameters, the
// result, the errors and an example. The examples run as doctests.
#pragma once

namespace vantora::py::docs {

// The example expects 8 for "355030". Luhn doubling of every other digit from the right turns
// 0,3,0,5,5,3 into 0,3,0,5,1,3 (10 counts as 1), which sum to 12, and (10 − 2) mod 10 = 8. That
// makes the seven-digit code 3550308, which kHarmonizeIbgeCode's example returns for the same
// input.
inline constexpr char kCalculateIbgeDv[] =
    "calculate_ibge_dv(code_6_digits)\n--\n\n"
    "Calcula o Dígito Verificador oficial do IBGE (Módulo 10 Luhn) para um código de 6 dígitos.\n"
    "\n"
    "Parâmetros\n"
    "----------\n"
    "code_6_digits : str\n"
    "    Os seis primeiros dígitos do código municipal (espaços nas pontas são ignorados).\n"
    "\n"
    "Retorna\n"
    "-------\n"
    "int\n"
    "    O dígito verificador, de 0 a 9.\n"
    "\n"
    "Erros\n"
    "-----\n"
    "TypeError\n"
    "    Quando code_6_digits não é str.\n"
    "ValueError\n"
    "    \"Erro de validação ou esquema: ...\" quando o texto não tem seis dígitos.\n"
    "\n"
    "Exemplo\n"
    "-------\n"
    ">>> vantora.calculate_ibge_dv(\"355030\")  # São Paulo\n"
    "8";

// A six-digit input gains its check digit. A seven-digit input has its last digit compared with
// the computed one, so per the text a wrong final digit raises ValueError. Other lengths and
// non-digit characters also raise ValueError, while a non-str is the only TypeError case.
inline constexpr char kHarmonizeIbgeCode[] =
    "harmonize_ibge_code(raw_code)\n--\n\n"
    "Harmoniza um código municipal (de 6 ou 7 dígitos) para a representação canônica de 7 dígitos.\n"
    "\n"
    "Parâmetros\n"
    "----------\n"
    "raw_code : str\n"
    "    Código de 6 dígitos (como o DATASUS publica) ou de 7 dígitos (com o dígito verificador).\n"
    "\n"
    "Retorna\n"
    "-------\n"
    "str\n"
    "    O código de 7 dígitos; um código de 7 dígitos tem o seu dígito verificador conferido.\n"
    "\n"
    "Erros\n"
    "-----\n"
    "TypeError\n"
    "    Quando raw_code não é str.\n"
    "ValueError\n"
    "    \"Erro de validação ou esquema: ...\" para tamanho diferente de 6 ou 7, caractere não\n"
    "    numérico ou dígito verificador errado.\n"
    "\n"
    "Exemplo\n"
    "-------\n"
    ">>> vantora.harmonize_ibge_code(\"355030\")\n"
    "'3550308'";

// resolution errors fall into two ranges. Outside 0 to 255 the text gives a TypeError, while 16 to
// 255 passes that check and is rejected as a ValueError. Non-finite coordinates also give a
// ValueError. The example formats the 64-bit index in hexadecimal for comparison.
inline constexpr char kLatlngToH3[] =
    "latlng_to_h3(lat, lng, resolution)\n--\n\n"
    "Converte coordenadas de latitude e longitude em um índice hexagonal Uber H3.\n"
    "\n"
    "Parâmetros\n"
    "----------\n"
    "lat, lng : float\n"
    "    Latitude e longitude em graus decimais (WGS 84).\n"
    "resolution : int\n"
    "    Resolução H3, de 0 (células de ~4 milhões de km²) a 15 (~1 m²).\n"
    "\n"
    "Retorna\n"
    "-------\n"
    "int\n"
    "    O índice da célula (64 bits), idêntico ao das bibliotecas H3.\n"
    "\n"
    "Erros\n"
    "-----\n"
    "TypeError\n"
    "    Quando um argumento não é número ou resolution não é int de 0 a 255.\n"
    "ValueError\n"
    "    \"Erro de validação ou esquema: Resolução H3 inválida ...\" acima de 15, ou\n"
    "    \"... Coordenadas inválidas ...\" para coordenadas não finitas.\n"
    "\n"
    "Exemplo\n"
    "-------\n"
    ">>> format(vantora.latlng_to_h3(-15.7939, -47.8828, 7), \"x\")  # Brasília\n"
    "'87a8c249dffffff'";

// The S2-style cell under its two names: the same parameters, result and errors.
#define VANTORA_S2_CELL_SECTIONS                                                                    \
  "Parâmetros\n"                                                                                    \
  "----------\n"                                                                                    \
  "lat, lon : float\n"                                                                              \
  "    Latitude (-90 a 90) e longitude (-180 a 180) em graus decimais.\n"                           \
  "level : int ou None, padrão None\n"                                                              \
  "    Nível da célula, de 0 a 26; None usa o nível 10.\n"                                          \
  "\n"                                                                                              \
  "Retorna\n"                                                                                       \
  "-------\n"                                                                                       \
  "int\n"                                                                                           \
  "    O identificador da célula que contém o ponto.\n"                                             \
  "\n"                                                                                              \
  "Erros\n"                                                                                         \
  "-----\n"                                                                                         \
  "TypeError\n"                                                                                     \
  "    Quando um argumento tem o tipo errado.\n"                                                    \
  "ValueError\n"                                                                                    \
  "    \"Erro de validação ou esquema: ...\" para nível acima de 26 ou coordenadas fora do domínio.\n"

// VANTORA_S2_CELL_SECTIONS supplies identical parameter, result and error sections for both names,
// so editing it changes kLatlngToS2 and kCoordToS2Cell together. The text warns that the
// identifier uses this module's own packing and is not interchangeable with S2 library CellIds.
// The example checks only that omitting level gives the same result as level=10, the documented
// default.
inline constexpr char kLatlngToS2[] =
    "latlng_to_s2(lat, lon, level=None)\n--\n\n"
    "Converte coordenadas de latitude e longitude em um identificador S2 CellId de 64 bits.\n"
    "\n"
    "O identificador é o do próprio vantora (face do cubo, nível e índices P e Q em empacotamento\n"
    "linear); não é intercambiável com os CellId das bibliotecas S2.\n"
    "\n"
    VANTORA_S2_CELL_SECTIONS
    "\n"
    "Exemplo\n"
    "-------\n"
    ">>> celula = vantora.latlng_to_s2(-15.7939, -47.8828)\n"
    ">>> celula == vantora.latlng_to_s2(-15.7939, -47.8828, level=10)\n"
    "True";

// Alias docstring. Its example compares the keyword form level=12 with latlng_to_s2's positional
// third argument, so it exercises both argument styles and the alias at once, whatever ids are
// produced.
inline constexpr char kCoordToS2Cell[] =
    "coord_to_s2_cell(lat, lon, level=None)\n--\n\n"
    "Converte coordenadas de latitude e longitude em um identificador S2 CellId de 64 bits.\n"
    "\n"
    "O mesmo cálculo de latlng_to_s2, com outro nome.\n"
    "\n"
    VANTORA_S2_CELL_SECTIONS
    "\n"
    "Exemplo\n"
    "-------\n"
    ">>> vantora.coord_to_s2_cell(-15.7939, -47.8828, level=12) == vantora.latlng_to_s2(-15.7939, -47.8828, 12)\n"
    "True";

#undef VANTORA_S2_CELL_SECTIONS

// Inverse of the two S2 functions. A cell_id outside the unsigned 64-bit range is a TypeError; the
// id 0, a face above 5 or an invalid level is a ValueError. The round trip from (-15.7939,
// -47.8828) returns the centre of the default-level cell, (-15.82, -47.91), not the input point,
// so the values differ in the second decimal.
inline constexpr char kS2CellToCoord[] =
    "s2_cell_to_coord(cell_id)\n--\n\n"
    "Converte um identificador S2 CellId de volta para latitude e longitude centrais.\n"
    "\n"
    "Parâmetros\n"
    "----------\n"
    "cell_id : int\n"
    "    Identificador produzido por latlng_to_s2 ou coord_to_s2_cell (inteiro sem sinal de 64 bits).\n"
    "\n"
    "Retorna\n"
    "-------\n"
    "tuple[float, float]\n"
    "    (latitude, longitude) do centro da célula, em graus.\n"
    "\n"
    "Erros\n"
    "-----\n"
    "TypeError\n"
    "    Quando cell_id não é um int de 0 a 2**64 - 1.\n"
    "ValueError\n"
    "    \"Erro de validação ou esquema: ...\" para o identificador 0, face acima de 5 ou nível\n"
    "    inválido.\n"
    "\n"
    "Exemplo\n"
    "-------\n"
    ">>> lat, lon = vantora.s2_cell_to_coord(vantora.latlng_to_s2(-15.7939, -47.8828))\n"
    ">>> round(lat, 2), round(lon, 2)\n"
    "(-15.82, -47.91)";

// Traced with the docstring's rule: at the default cutoff 70, ages 30, 65 and 80 add 40 + 5 + 0 =
// 45. With cutoff_age=75 they add 45 + 10 + 0 = 55, and age 80 still adds nothing. Ages must lie
// in 0 to 65535, and a str is rejected even though it is a sequence.
inline constexpr char kComputeApvp[] =
    "compute_apvp(ages, cutoff_age=None)\n--\n\n"
    "Calcula Anos Potenciais de Vida Perdidos (APVP / YLL) para um conjunto de idades de óbito.\n"
    "\n"
    "Cada óbito antes da idade limite soma os anos que faltavam até ela; os demais somam zero.\n"
    "\n"
    "Parâmetros\n"
    "----------\n"
    "ages : sequência de int\n"
    "    Idades ao morrer, em anos completos (0 a 65535); não pode ser str.\n"
    "cutoff_age : int ou None, padrão None\n"
    "    Idade limite; None usa 70 anos.\n"
    "\n"
    "Retorna\n"
    "-------\n"
    "int\n"
    "    O total de anos potenciais de vida perdidos.\n"
    "\n"
    "Erros\n"
    "-----\n"
    "TypeError\n"
    "    Quando ages não é uma sequência de inteiros ou cutoff_age não é int.\n"
    "\n"
    "Exemplo\n"
    "-------\n"
    ">>> vantora.compute_apvp([30, 65, 80])  # (70 - 30) + (70 - 65)\n"
    "45\n"
    ">>> vantora.compute_apvp([30, 65, 80], cutoff_age=75)\n"
    "55";

// The rate is total_apvp / population × 100 000, so the example's 1200 and 50000 give 0.024 × 100
// 000 = 2400.0. A negative argument is a TypeError. A population of zero passes the type check and
// is the ValueError case.
inline constexpr char kComputeApvpRate[] =
    "compute_apvp_rate(total_apvp, population)\n--\n\n"
    "Calcula a taxa padronizada de APVP por habitante.\n"
    "\n"
    "Parâmetros\n"
    "----------\n"
    "total_apvp : int\n"
    "    Total de anos potenciais de vida perdidos (por exemplo, de compute_apvp).\n"
    "population : int\n"
    "    População de referência, maior que zero.\n"
    "\n"
    "Retorna\n"
    "-------\n"
    "float\n"
    "    APVP por 100 000 habitantes.\n"
    "\n"
    "Erros\n"
    "-----\n"
    "TypeError\n"
    "    Quando um argumento não é int não negativo.\n"
    "ValueError\n"
    "    \"Erro de validação ou esquema: População de referência para cálculo da taxa de APVP não\n"
    "    pode ser zero\".\n"
    "\n"
    "Exemplo\n"
    "-------\n"
    ">>> vantora.compute_apvp_rate(1200, 50000)\n"
    "2400.0";

// Returns an int group from 1 to 19, or None, which is the kNotCsap branch of
// classify_cid10_entry. A dot and either letter case are accepted, so "J45.9" and "j459" name the
// same code. The C50 example uses print() because doctest shows no output for a bare None result.
inline constexpr char kClassifyCid10[] =
    "classify_cid10(cid)\n--\n\n"
    "Classifica um código de diagnóstico CID-10 conforme os 19 grupos da Portaria MS/SAS nº 221/2008.\n"
    "\n"
    "Parâmetros\n"
    "----------\n"
    "cid : str\n"
    "    Código CID-10, com ou sem ponto, em maiúsculas ou minúsculas (\"J45.9\", \"j459\").\n"
    "\n"
    "Retorna\n"
    "-------\n"
    "int ou None\n"
    "    O grupo da Lista Brasileira de CSAP (1 a 19), ou None quando o código não é CSAP.\n"
    "\n"
    "Erros\n"
    "-----\n"
    "TypeError\n"
    "    Quando cid não é str.\n"
    "\n"
    "Exemplo\n"
    "-------\n"
    ">>> vantora.classify_cid10(\"J45.9\")  # asma\n"
    "7\n"
    ">>> print(vantora.classify_cid10(\"C50\"))\n"
    "None";

// Boolean counterpart of classify_cid10; is_csap_entry wraps the core result with to_python_bool.
// The tuple example checks one member and one non-member in a single doctest line.
inline constexpr char kIsCsap[] =
    "is_csap(cid)\n--\n\n"
    "Verifica se um código CID-10 pertence à Lista Brasileira de CSAP (Portaria 221/2008).\n"
    "\n"
    "Parâmetros\n"
    "----------\n"
    "cid : str\n"
    "    Código CID-10, com ou sem ponto, em maiúsculas ou minúsculas.\n"
    "\n"
    "Retorna\n"
    "-------\n"
    "bool\n"
    "    True quando o código é uma condição sensível à atenção primária.\n"
    "\n"
    "Erros\n"
    "-----\n"
    "TypeError\n"
    "    Quando cid não é str.\n"
    "\n"
    "Exemplo\n"
    "-------\n"
    ">>> vantora.is_csap(\"J45.9\"), vantora.is_csap(\"C50\")\n"
    "(True, False)";

// The four crosswalks share their parameter, result and error sections.
#define VANTORA_CODE_MAP_DOC(signature, summary, param, from, to, example, result) \
  signature "\n--\n\n" summary "\n"                                                \
  "\n"                                                                             \
  "Parâmetros\n"                                                                   \
  "----------\n"                                                                   \
  param " : str\n"                                                                 \
  "    Código " from "; espaços são ignorados e só a categoria (três caracteres) conta.\n" \
  "\n"                                                                             \
  "Retorna\n"                                                                      \
  "-------\n"                                                                      \
  "str ou None\n"                                                                  \
  "    O código " to " equivalente, ou None quando a categoria não está na tabela.\n" \
  "\n"                                                                             \
  "Erros\n"                                                                        \
  "-----\n"                                                                        \
  "TypeError\n"                                                                    \
  "    Quando " param " não é str.\n"                                              \
  "\n"                                                                             \
  "Exemplo\n"                                                                      \
  "-------\n"                                                                      \
  ">>> " example "\n" result

// VANTORA_CODE_MAP_DOC builds the header, sections and example by concatenating seven arguments,
// so each must be a string literal. The signature and param are passed separately and must name
// the same parameter by hand, because param feeds both the section heading and the TypeError line.
// Only the three-character category counts, so "250" stands for a whole category.
inline constexpr char kMapIcd9ToIcd10[] = VANTORA_CODE_MAP_DOC(
    "map_icd9_to_icd10(icd9)", "Mapeia código histórico CID-9 para o equivalente canônico na CID-10.", "icd9",
    "CID-9", "CID-10", "vantora.map_icd9_to_icd10(\"250\")  # diabetes", "'E14'");
// The example input E11.9 carries a subcategory, which the shared text says is ignored, so only
// E11 decides the result '250'.
inline constexpr char kMapIcd10ToIcd9[] = VANTORA_CODE_MAP_DOC(
    "map_icd10_to_icd9(icd10)", "Mapeia código canônico CID-10 para o equivalente histórico na CID-9.", "icd10",
    "CID-10", "CID-9", "vantora.map_icd10_to_icd9(\"E11.9\")", "'250'");
// The result literal is written as Python's repr of a str, with quotes, because doctest compares
// the printed repr.
inline constexpr char kMapIcd10ToIcd11[] = VANTORA_CODE_MAP_DOC(
    "map_icd10_to_icd11(icd10)", "Mapeia um código de mortalidade ou morbidade da CID-10 para a CID-11.",
    "icd10", "CID-10", "CID-11", "vantora.map_icd10_to_icd11(\"J45\")", "'CA23'");
// The to argument here is a phrase rather than a short name, so the generated Returns line says
// the SNOMED CT code comes back as decimal text. The example's result is therefore a quoted str,
// not an int.
inline constexpr char kMapIcd10ToSnomed[] = VANTORA_CODE_MAP_DOC(
    "map_icd10_to_snomed(icd10)", "Mapeia um código da CID-10 para o código de conceito SNOMED-CT (SCTID).",
    "icd10", "CID-10", "SNOMED CT (SCTID, em texto decimal)", "vantora.map_icd10_to_snomed(\"E11\")",
    "'44054006'");

#undef VANTORA_CODE_MAP_DOC

// Only digits count, so the dotted and plain forms in the text are the same ten-digit code. The
// result is True only when those ten digits are an amputation procedure.
inline constexpr char kIsAmputationProcedure[] =
    "is_amputation_procedure(code)\n--\n\n"
    "Verifica se um código do procedimento SIGTAP/SUS é uma amputação de membro.\n"
    "\n"
    "Parâmetros\n"
    "----------\n"
    "code : str\n"
    "    Código SIGTAP; só os dígitos contam (\"04.07.04.008-0\" e \"0407040080\" são iguais).\n"
    "\n"
    "Retorna\n"
    "-------\n"
    "bool\n"
    "    True quando os dez dígitos são um procedimento de amputação.\n"
    "\n"
    "Erros\n"
    "-----\n"
    "TypeError\n"
    "    Quando code não é str.\n"
    "\n"
    "Exemplo\n"
    "-------\n"
    ">>> vantora.is_amputation_procedure(\"04.07.04.008-0\")\n"
    "True";

// Same contract as is_amputation_procedure, but for dialysis. Unlike parse_sigtap_code, neither
// predicate lists a ValueError, so per the text malformed input gives a bool rather than raising.
inline constexpr char kIsDialysisProcedure[] =
    "is_dialysis_procedure(code)\n--\n\n"
    "Verifica se um código do procedimento SIGTAP/SUS é terapia renal substitutiva (diálise).\n"
    "\n"
    "Parâmetros\n"
    "----------\n"
    "code : str\n"
    "    Código SIGTAP; só os dígitos contam.\n"
    "\n"
    "Retorna\n"
    "-------\n"
    "bool\n"
    "    True quando os dez dígitos são um procedimento de diálise.\n"
    "\n"
    "Erros\n"
    "-----\n"
    "TypeError\n"
    "    Quando code não é str.\n"
    "\n"
    "Exemplo\n"
    "-------\n"
    ">>> vantora.is_dialysis_procedure(\"0305010107\")  # hemodiálise\n"
    "True";

inline constexpr char kParseSigtapCode[] =
    "parse_sigtap_code(code)\n--\n\n"
    "Faz parsing e validação estrutural de um código de procedimento SIGTAP de 10 dígitos.\n"
    "\n"
    "Parâmetros\n"
    "----------\n"
    "code : str\n"
    "    Código SIGTAP com ou sem separadores; deve ter exatamente dez dígitos.\n"
    "\n"
    "Retorna\n"
    "-------\n"
    "tuple[int, int, int, int, int]\n"
    "    (grupo, subgrupo, forma de organização, sequencial, dígito verificador); o dígito\n"
    "    verificador é devolvido como está, sem conferência.\n"
    "\n"
    "Erros\n"
    "-----\n"
    "TypeError\n"
    "    Quando code não é str.\n"
    "ValueError\n"
    "    \"Erro de validação ou esquema: Código SIGTAP '...' inválido: esperado 10 dígitos, ...\".\n"
    "\n"
    "Exemplo\n"
    "-------\n"
    ">>> vantora.parse_sigtap_code(\"03.05.01.010-7\")\n"
    "(3, 5, 1, 10, 7)";

// Only seven-character, substance-level codes are in the table. A higher-level code such as "A10B"
// returns None instead of raising. The lowercase example shows that case does not matter.
inline constexpr char kLookupAtc[] =
    "lookup_atc(atc_code)\n--\n\n"
    "Consulta a descrição e classe de um código ATC da OMS.\n"
    "\n"
    "Parâmetros\n"
    "----------\n"
    "atc_code : str\n"
    "    Código ATC de sete caracteres (nível da substância); espaços e minúsculas são aceitos.\n"
    "\n"
    "Retorna\n"
    "-------\n"
    "str ou None\n"
    "    O nome da substância em português, ou None para um código fora da tabela ou de nível\n"
    "    mais alto (como \"A10B\").\n"
    "\n"
    "Erros\n"
    "-----\n"
    "TypeError\n"
    "    Quando atc_code não é str.\n"
    "\n"
    "Exemplo\n"
    "-------\n"
    ">>> vantora.lookup_atc(\"a10ba02\")\n"
    "'Metformina'";

// Same input rules as lookup_atc. The RXCUI comes back as decimal text, so the example's result is
// a quoted str.
inline constexpr char kMapAtcToRxnorm[] =
    "map_atc_to_rxnorm(atc_code)\n--\n\n"
    "Mapeia um código ATC da OMS para o conceito RxNorm internacional.\n"
    "\n"
    "Parâmetros\n"
    "----------\n"
    "atc_code : str\n"
    "    Código ATC de sete caracteres; espaços e minúsculas são aceitos.\n"
    "\n"
    "Retorna\n"
    "-------\n"
    "str ou None\n"
    "    O identificador RxNorm (RXCUI, em texto decimal), ou None fora da tabela.\n"
    "\n"
    "Erros\n"
    "-----\n"
    "TypeError\n"
    "    Quando atc_code não é str.\n"
    "\n"
    "Exemplo\n"
    "-------\n"
    ">>> vantora.map_atc_to_rxnorm(\"A10BA02\")\n"
    "'6809'";

// The formula traced with the example: 100000.0 × 0.5 = 50000.0, minus 20000.0 invested, leaves
// 30000.0, and dividing by 20000.0 gives 1.5, a 150 % return. Its ValueError prefix names an
// analytic-transformation failure, unlike the validation prefix used by the other functions.
inline constexpr char kComputeRoi[] =
    "compute_roi(avoidable_cost, investment, attributable_fraction)\n--\n\n"
    "Calcula o Retorno sobre Investimento (ROI) em Saúde Coletiva na Atenção Primária.\n"
    "\n"
    "ROI = (avoidable_cost × attributable_fraction − investment) / investment.\n"
    "\n"
    "Parâmetros\n"
    "----------\n"
    "avoidable_cost : float\n"
    "    Custo evitável (por exemplo, o de internações por CSAP), não negativo.\n"
    "investment : float\n"
    "    Investimento na atenção primária, estritamente positivo.\n"
    "attributable_fraction : float\n"
    "    Fração do custo evitável atribuível ao investimento, de 0 a 1.\n"
    "\n"
    "Retorna\n"
    "-------\n"
    "float\n"
    "    O retorno como razão (1.5 = 150 %).\n"
    "\n"
    "Erros\n"
    "-----\n"
    "TypeError\n"
    "    Quando um argumento não é número.\n"
    "ValueError\n"
    "    \"Erro durante transformação analítica de dados: ...\" para investimento não positivo,\n"
    "    fração fora de [0, 1] ou custo negativo.\n"
    "\n"
    "Exemplo\n"
    "-------\n"
    ">>> vantora.compute_roi(100000.0, 20000.0, 0.5)\n"
    "1.5";

// municipalities() arrives with the municipality table; its entry point takes this text.
inline constexpr char kMunicipalities[] =
    "municipalities()\n--\n\n"
    "Retorna a tabela de todos os municípios brasileiros, lida da tabela territorial CADMUN do DATASUS.\n"
    "\n"
    "Parâmetros\n"
    "----------\n"
    "Nenhum.\n"
    "\n"
    "Retorna\n"
    "-------\n"
    "RecordBatchWrapper\n"
    "    Uma linha por código de município usado nos arquivos do DATASUS (5.652, incluindo códigos\n"
    "    de município ignorado e códigos extintos): ibge7, ibge6, name, uf (sigla da UF), uf_code,\n"
    "    status (situação na tabela: ATIVO, TRANS, IGNOR, EXTIN), in_use, capital, legal_amazon,\n"
    "    border_strip, mesoregion_code, microregion_code, health_region_code, latitude, longitude,\n"
    "    altitude_m, area_km2, year_installed, year_extinct e successor_ibge7.\n"
    "\n"
    "Erros\n"
    "-----\n"
    "ValueError\n"
    "    Quando o arquivo da tabela, instalado junto com o módulo, não é encontrado ou não pode ser\n"
    "    decodificado.\n"
    "\n"
    "Exemplo\n"
    "-------\n"
    ">>> municipios = vantora.municipalities().to_pandas()\n"
    ">>> municipios.loc[municipios[\"ibge7\"] == \"3550308\", \"name\"].item()\n"
    "'São Paulo'";

}  // namespace vantora::py::docs
