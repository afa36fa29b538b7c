// The code dictionaries and the label columns, on crafted batches and on real files.
#include "core/sources/labels/labels.h"

#include <map>
#include <set>
#include <string>
#include <vector>

#include <arrow/array.h>
#include <arrow/record_batch.h>
#include <arrow/scalar.h>
#include <arrow/type.h>
#include <gtest/gtest.h>

#include "core/decoders/dbf/reader.h"
#include "core/decoders/dcl/dbc_decompressor.h"
#include "tests/cpp/sources/raw_tables.h"

namespace vantora {
namespace {

using testing::array_of;
using testing::test_data_file;

// The label of each row as text, "null" for a null label.
std::vector<std::string> labels_as_text(const arrow::Array& column) {
  // The column has to be a dictionary array with string values; the casts are unchecked.
  const auto& dictionary = static_cast<const arrow::DictionaryArray&>(column);
  const auto& labels = static_cast<const arrow::StringArray&>(*dictionary.dictionary());
  std::vector<std::string> rows;
  for (std::int64_t row = 0; row < dictionary.length(); ++row) {
    // A null index shows as "null", so a label whose text is "null" would look the same.
    rows.push_back(dictionary.IsNull(row) ? "null" : std::string(labels.GetView(dictionary.GetValueIndex(row))));
  }
  return rows;
}

struct LookupCase {
  const char* system;
  const char* field;
  const char* code;
  const char* label;  // nullptr: not in the dictionary
  // An empty group selects the dictionary shared by all files of the system.
  const char* group = "";  // the group of files whose dictionary is asked for
};

const LookupCase kLookups[] = {
    {"sih", "RACA_COR", "01", "Branca"},
    {"sih", "RACA_COR", "1", "Branca"},      // zero padding does not matter
    {"sih", "RACA_COR", "03", "Parda"},      // SIH orders the colours unlike SIM
    {"sim", "RACACOR", "3", "Amarela"},
    {"sih", "RACA_COR", "99", "Sem informação"},
    {"sih", "SEXO", "3", "Feminino"},        // SIH writes women as 3
    {"sih", "MARCA_UTI", "0", "Não utilizou UTI"},
    {"sih", "NACIONAL", "010", "Brasil"},
    {"sih", "ETNIA", "X265", "AHANENAWA"},
    {"sih", "CAR_INT", " 02 ", "Urgência"},  // white space trimmed
    {"datasus.sih", "IDENT", "5", "Longa permanência"},
    {"sim", "TIPOBITO", "2", "Não fetal"},
    {"sim", "CIRCOBITO", "9", "Ignorado"},
    {"sim", "TPPOS", "S", "Sim"},
    {"sinasc", "LOCNASC", "5", "Aldeia indígena"},
    {"sinasc", "TPROBSON", "11", "Não classificado por falta de informação"},
    {"sinan", "CS_ESCOL_N", "1", "1ª a 4ª série incompleta do EF (antigo primário ou 1º grau)"},
    {"sinan", "CS_ESCOL_N", "01", "1ª a 4ª série incompleta do EF (antigo primário ou 1º grau)"},
    {"sinan", "CS_ESCOL_N", "10", "Não se aplica"},
    {"sinan", "CS_SEXO", "I", "Ignorado"},
    {"sinan", "CS_SEXO", "i", nullptr},      // letters are compared exactly
    {"sih", "RACA_COR", "07", nullptr},
    {"sih", "RACA_COR", "", nullptr},
    {"sih", "ETNIA", "265", nullptr},        // X265 is not a number
    // SINAN diseases with forms of their own; other diseases take the shared codes.
    {"sinan", "CLASSI_FIN", "1", "Confirmado"},
    {"sinan", "CLASSI_FIN", "10", nullptr},
    {"sinan", "CLASSI_FIN", "1", "Dengue clássico", "DENG"},
    {"sinan", "CLASSI_FIN", "10", "Dengue", "DENG"},
    {"sinan", "CLASSI_FIN", "11", "Dengue com sinais de alarme", "DENG"},
    {"sinan", "CLASSI_FIN", "12", "Dengue grave", "DENG"},
    {"sinan", "CLASSI_FIN", "5", "Descartado", "DENG"},
    {"sinan", "CLASSI_FIN", "13", "Chikungunya", "CHIK"},
    {"sinan", "CLASSI_FIN", "1", nullptr, "CHIK"},
    {"sinan", "CLASSI_FIN", "1", "Confirmado", "ZIKA"},
    {"sinan", "EVOLUCAO", "2", "Óbito pelo agravo notificado", "DENG"},  // dengue has no EVOLUCAO of its own
    {"sinan", "EVOLUCAO", "2", "Óbito por hantavirose", "HANT"},
    {"sinan", "EVOLUCAO", "1", "Alta", "MENI"},
};

// Each lookup case carries a trace naming the system, group, field and code, so a failure shows
// which case it was.
TEST(LabelDictionary, LabelOfACode) {
  for (const LookupCase& lookup : kLookups) {
    SCOPED_TRACE(std::string(lookup.system) + " " + lookup.group + " " + lookup.field + " '" + lookup.code + "'");
    // Every case's field has a dictionary; only the code lookup may come back empty.
    const auto dictionary = label_dictionary(lookup.system, lookup.field, lookup.group);
    ASSERT_TRUE(dictionary.has_value());
    const auto label = dictionary->label_of(lookup.code);
    if (lookup.label == nullptr) {
      EXPECT_FALSE(label.has_value()) << *label;
    } else {
      EXPECT_EQ(label.value_or("(none)"), lookup.label);
    }
  }
}

// Dictionaries are found by exact field name: lowercase "racacor" has none, and neither do systems
// without tables, such as sia and cnes.
TEST(LabelDictionary, FieldsWithoutADictionary) {
  EXPECT_FALSE(label_dictionary("sih", "N_AIH").has_value());
  EXPECT_FALSE(label_dictionary("sih", "racacor").has_value());
  EXPECT_FALSE(label_dictionary("sia", "SEXO").has_value());
  EXPECT_TRUE(labelled_fields("cnes").empty());
}

// Only sinan files get a group. The stem match ignores case (dengbr24 gives DENG); a stem with no
// known group, a stem too short for one, or an empty stem gives the empty group; a "datasus."
// prefix on the system is accepted.
TEST(LabelDictionary, TheGroupOfAFileIsTheLongestGroupItsNameBeginsWith) {
  const struct {
    const char* system;
    const char* stem;
    const char* group;
  } cases[] = {
      {"sinan", "DENGBR19", "DENG"}, {"datasus.sinan", "dengbr24", "DENG"}, {"sinan", "CHIKBR23", "CHIK"},
      {"sinan", "HANTBR20", "HANT"}, {"sinan", "MENIBR10", "MENI"},        {"sinan", "ZIKABR21", ""},
      {"sinan", "DEN", ""},          {"sinan", "", ""},                    {"sih", "DENGBR19", ""},
      {"sim", "DORR2022", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(dictionary_group(c.system, c.stem), c.group) << c.system << " " << c.stem;
}

// A file under another name: its disease field names the group, the file name first.
TEST(LabelDictionary, TheGroupOfATableWhoseNameTellsNoneIsItsDisease) {
  // A stem that names a group wins over the disease column, as HANTBR20 with A90 shows.
  const struct {
    const char* stem;
    const char* diseases;  // JSON array of ID_AGRAVO
    const char* group;
  } cases[] = {
      {"notificacoes", R"([null, "  ", "A90"])", "DENG"}, {"notificacoes", R"(["A900"])", "DENG"},
      {"notificacoes", R"(["A92.0"])", "CHIK"},           {"notificacoes", R"(["A928"])", ""},
      {"notificacoes", R"(["G039", "A90"])", "MENI"},     {"notificacoes", "[]", ""},
      {"HANTBR20", R"(["A90"])", "HANT"},
  };
  for (const auto& c : cases) {
    // array_of builds the ID_AGRAVO column from its JSON text.
    const auto diseases = array_of(arrow::utf8(), c.diseases);
    auto raw = arrow::RecordBatch::Make(arrow::schema({arrow::field("ID_AGRAVO", arrow::utf8())}),
                                        diseases->length(), {diseases});
    EXPECT_EQ(dictionary_group("datasus.sinan", c.stem, *raw), c.group) << c.stem << " " << c.diseases;
    // Outside sinan the disease column is ignored and the group stays empty.
    EXPECT_EQ(dictionary_group("sih", c.stem, *raw), "") << c.stem << " " << c.diseases;
  }
}

// The categorical fields the published layouts document, per system.
const std::map<std::string, std::vector<std::string>> kDocumentedFields = {
    {"sih", {"SEXO", "RACA_COR", "CAR_INT", "COMPLEX", "FINANC", "INSTRU", "MARCA_UTI", "COD_IDADE", "IDENT",
             "NACIONAL", "ESPEC", "COBRANCA", "ETNIA", "MORTE", "MARCA_UCI"}},
    {"sim", {"TIPOBITO", "SEXO", "RACACOR", "ESTCIV", "ESC", "ESC2010", "LOCOCOR", "CIRCOBITO", "ASSISTMED",
             "ACIDTRAB", "FONTE", "NECROPSIA", "GRAVIDEZ", "GESTACAO", "PARTO", "OBITOPARTO", "OBITOGRAV",
             "OBITOPUERP", "TPMORTEOCO", "ATESTANTE", "FONTEINV", "TPPOS", "ESCMAE"}},
    {"sinasc", {"LOCNASC", "ESTCIVMAE", "ESCMAE", "GESTACAO", "GRAVIDEZ", "PARTO", "CONSULTAS", "SEXO",
                "RACACOR", "IDANOMAL", "TPROBSON", "RACACORMAE", "TPAPRESENT", "STTRABPART", "STCESPARTO"}},
    {"sinan", {"CS_SEXO", "CS_RACA", "CS_GESTANT", "CS_ESCOL_N", "CLASSI_FIN", "CRITERIO", "EVOLUCAO", "CS_ZONA",
               "TP_NOT"}},
};

TEST(LabelDictionary, EverySystemHasItsDocumentedFields) {
  // The systems come back sorted by name.
  EXPECT_EQ(labelled_systems(), (std::vector<std::string_view>{"sih", "sim", "sinan", "sinasc"}));
  for (const auto& [system, fields] : kDocumentedFields) {
    const auto present = labelled_fields(system);
    for (const std::string& field : fields) {
      // A documented field only has to be present; systems may label further fields.
      EXPECT_NE(std::find(present.begin(), present.end(), field), present.end()) << system << " " << field;
    }
  }
}

TEST(LabelDictionary, NoTwoCodesOfADictionaryCompareEqual) {
  // Walks the raw tables directly, group by group, and fetches each one back through the public
  // lookup.
  for (const labels_internal::LabelTable& table : labels_internal::label_tables()) {
    const auto dictionary = label_dictionary(table.system, table.field, table.group);
    ASSERT_TRUE(dictionary.has_value());
    // The dictionary must refer to the table's own entries, not to a copy.
    ASSERT_EQ(dictionary->entries().data(), table.entries.data()) << table.system << " " << table.group;
    for (const LabelEntry& entry : dictionary->entries()) {
      // label_of finds the first equal code: a later duplicate would never be reached.
      EXPECT_EQ(dictionary->label_of(entry.code), entry.label)
          << table.system << " " << table.group << " " << table.field << " " << entry.code;
    }
  }
}

// Raw batch: N_AIH has no dictionary and gets no label column; RACA_COR holds padded, null, blank
// and unknown codes; MORTE is int64, so numbers must be labelled as well.
TEST(LabelColumns, LabelsUnknownCodesNullsAndBlanks) {
  auto raw = arrow::RecordBatch::Make(
      arrow::schema({arrow::field("N_AIH", arrow::utf8()), arrow::field("RACA_COR", arrow::utf8()),
                     arrow::field("MORTE", arrow::int64())}),
      6,
      {array_of(arrow::utf8(), R"(["a","b","c","d","e","f"])"),
       array_of(arrow::utf8(), R"(["01","1 ",null,"  ","77","99"])"),
       array_of(arrow::int64(), R"([0,1,null,1,7,0])")});
  auto columns = label_columns(*raw, "sih");
  ASSERT_TRUE(columns.ok()) << columns.error().display();
  // Only RACA_COR and MORTE get label columns.
  ASSERT_EQ(columns->size(), 2u);

  const LabelColumn& race = (*columns)[0];
  EXPECT_EQ(race.raw_field, "RACA_COR");
  // The label column is named after its raw field with a "_label" suffix and is dictionary-encoded
  // with int32 indices over strings.
  EXPECT_EQ(race.field->name(), "RACA_COR_label");
  EXPECT_TRUE(race.field->type()->Equals(arrow::dictionary(arrow::int32(), arrow::utf8())));
  // "1 " is trimmed to match "1", a blank code becomes null, and the unknown "77" keeps its own
  // text as its label.
  EXPECT_EQ(labels_as_text(*race.values),
            (std::vector<std::string>{"Branca", "Branca", "null", "null", "77", "Sem informação"}));
  // "01" and "1" share one dictionary entry.
  EXPECT_EQ(static_cast<const arrow::DictionaryArray&>(*race.values).dictionary()->length(), 3);

  const LabelColumn& death = (*columns)[1];
  EXPECT_EQ(death.field->name(), "MORTE_label");
  // The integer 7 has no label, so its decimal text is kept.
  EXPECT_EQ(labels_as_text(*death.values), (std::vector<std::string>{"Não", "Sim", "null", "Sim", "7", "Não"}));
}

TEST(LabelColumns, EachLabelFollowsItsRawField) {
  auto raw = arrow::RecordBatch::Make(
      arrow::schema({arrow::field("CS_SEXO", arrow::utf8()), arrow::field("ID_AGRAVO", arrow::utf8()),
                     arrow::field("EVOLUCAO", arrow::utf8())}),
      1, {array_of(arrow::utf8(), R"(["F"])"), array_of(arrow::utf8(), R"(["A92.8"])"),
          array_of(arrow::utf8(), R"(["1"])")});
  // The label columns are inserted into the batch as well as built.
  auto labelled = with_label_columns(raw, "datasus.sinan");
  ASSERT_TRUE(labelled.ok()) << labelled.error().display();
  // Each label column comes right after its raw field; ID_AGRAVO gets none.
  EXPECT_EQ((*labelled)->schema()->field_names(),
            (std::vector<std::string>{"CS_SEXO", "CS_SEXO_label", "ID_AGRAVO", "EVOLUCAO", "EVOLUCAO_label"}));
  // Column 4 is EVOLUCAO_label, so "1" reads as "Cura" here.
  EXPECT_EQ(labels_as_text(*(*labelled)->column(4)), (std::vector<std::string>{"Cura"}));

  auto unlabelled = with_label_columns(raw, "sia");
  ASSERT_TRUE(unlabelled.ok());
  // With no dictionaries for the system, the batch comes back equal to the input.
  EXPECT_TRUE((*unlabelled)->Equals(*raw));
}

// Per labelled field, the codes of the file that its dictionary lacks.
using Unlabelled = std::map<std::string, std::set<std::string>>;

// labelled_fields is the expected number of label columns; unlabelled lists the only codes allowed
// to lack a label.
struct RealFile {
  const char* stem;
  const char* system;
  std::size_t labelled_fields;
  Unlabelled unlabelled;
};

const RealFile kRealFiles[] = {
    // INSTRU is only filled on family-planning admissions (0 elsewhere); ETNIA only for
    // indigenous patients (0000 elsewhere). The layouts give neither filler a label.
    {"RDAC2203", "sih", 18, {{"INSTRU", {"0"}}, {"ETNIA", {"0000"}}}},
    {"DORR2022", "sim", 36, {}},
    // KOTELCHUCK 9 and TPDOCRESP 0 occur in the files but not in the published layout.
    {"DNAP2019", "sinasc", 25, {{"KOTELCHUCK", {"9"}}, {"TPDOCRESP", {"0"}}}},
    {"ZIKABR21", "sinan", 10, {}},
    {"HANTBR20", "sinan", 10, {}},
    {"TOXCBR19", "sinan", 10, {}},
};

// Names the parameter in gtest messages by its stem alone.
void PrintTo(const RealFile& file, std::ostream* out) { *out << file.stem; }

class LabelsOnRealFiles : public ::testing::TestWithParam<RealFile> {};

TEST_P(LabelsOnRealFiles, FewCodesWithoutALabelAndEachExplained) {
  const RealFile& file = GetParam();
  // The .dbc test file is decompressed to DBF bytes, then read into a raw batch.
  auto dbf = DbcDecompressor().decompress(test_data_file(std::string(file.stem) + ".dbc"));
  ASSERT_TRUE(dbf.ok()) << dbf.error().display();
  auto raw = read_dbf(*dbf);
  ASSERT_TRUE(raw.ok()) << raw.error().display();
  // The group comes from the stem only here, not from a disease column.
  const std::string_view group = dictionary_group(file.system, file.stem);
  auto columns = label_columns(**raw, file.system, group);
  ASSERT_TRUE(columns.ok()) << columns.error().display();
  EXPECT_EQ(columns->size(), file.labelled_fields);

  Unlabelled unlabelled;
  for (const LabelColumn& column : *columns) {
    ASSERT_EQ(column.values->length(), (*raw)->num_rows());
    const auto dictionary = label_dictionary(file.system, column.raw_field, group);
    const auto codes = (*raw)->GetColumnByName(column.raw_field);
    const auto labels = labels_as_text(*column.values);
    // Every row is checked against the dictionary directly, so the label column must agree with
    // label_of row by row.
    for (std::int64_t row = 0; row < codes->length(); ++row) {
      // Codes are compared as the scalar's text form, so numeric columns are checked by their
      // decimal text.
      const std::string code = codes->IsNull(row) ? "" : codes->GetScalar(row).ValueOrDie()->ToString();
      // Only trailing spaces are removed; an all-space code gives find_last_not_of the value npos,
      // and npos + 1 wraps to 0, so the result is empty.
      const std::string trimmed = code.substr(0, code.find_last_not_of(' ') + 1);
      if (trimmed.empty()) {
        EXPECT_EQ(labels[row], "null");
      } else if (!dictionary->label_of(trimmed)) {
        unlabelled[column.raw_field].insert(trimmed);
        EXPECT_EQ(labels[row], trimmed);  // an unknown code keeps its own text
      } else {
        EXPECT_EQ(labels[row], *dictionary->label_of(trimmed));
      }
    }
  }
  // The set of unknown codes must match the expected one exactly: a newly labelled code fails the
  // test as well as a new unknown one.
  EXPECT_EQ(unlabelled, file.unlabelled);
}

// The generator names each instance after its stem, so the test names show the file.
INSTANTIATE_TEST_SUITE_P(Files, LabelsOnRealFiles, ::testing::ValuesIn(kRealFiles),
                         [](const auto& info) { return std::string(info.param.stem); });

}  // namespace
}  // namespace vantora
