"""Clinical code maps, biological consistency, ATC drug codes and SIGTAP procedure codes."""
import inspect

import pytest

from docstrings import summary
import vantora

VALIDATION = "Erro de validação ou esquema: "

# ICD-10 category -> (ICD-9, ICD-11, SNOMED CT); None where a map has no row.
ICD10_ROWS = {
    "A09": ("009", "1A40", None),
    "A15": ("010", "1B10", None),
    "A39": ("036", None, None),
    "A90": ("061", "1D20", None),
    "B20": ("042", "1C60", None),
    "C15": ("150", None, None),
    "C16": ("151", None, None),
    "C18": ("153", None, None),
    "C34": ("162", "2C25", None),
    "C50": ("174", "2C60", "254837009"),
    "C53": ("180", "2C77", None),
    "C61": ("185", "2C82", "254900004"),
    "C91": ("204", None, None),
    "E10": ("250", "5A10", None),
    "E11": ("250", "5A11", "44054006"),
    "E14": ("250", "5A14", None),
    "E40": ("260", "5B50", None),
    "E66": (None, "5B81", None),
    "I10": ("401", "BA00", "38341003"),
    "I11": (None, "BA01", None),
    "I20": ("413", "BA40", None),
    "I21": ("410", "BA41", "22298006"),
    "I50": ("428", "BD10", "84114007"),
    "I64": ("436", "8B20", "230690007"),
    "I70": ("440", None, None),
    "J18": ("486", "CA40", "233604007"),
    "J44": ("491", "CA22", None),
    "J45": ("493", "CA23", "195967001"),
    "K25": ("531", None, None),
    "K35": ("540", None, None),
    "K70": ("571", None, None),
    "O00": (None, "JA00", None),
    "O14": (None, "JA21", None),
    "O72": (None, "JA43", None),
    "P07": (None, "KA21", None),
    "P22": (None, "KB23", None),
    "V89": ("E819", None, None),
    "X60": ("E950", None, None),
    "X85": ("E960", None, None),
    "X95": ("E965", None, None),
}

ICD9_ROWS = {
    "009": "A09", "010": "A15", "036": "A39", "042": "B20", "061": "A90", "150": "C15",
    "151": "C16", "153": "C18", "162": "C34", "174": "C50", "180": "C53", "185": "C61",
    "204": "C91", "250": "E14", "260": "E40", "401": "I10", "410": "I21", "413": "I20",
    "428": "I50", "436": "I64", "440": "I70", "486": "J18", "491": "J44", "493": "J45",
    "531": "K25", "540": "K35", "571": "K70", "E810": "V89", "E819": "V89", "E950": "X60",
    "E960": "X85", "E965": "X95",
}

ATC_ROWS = {
    "A10BA02": ("Metformina", "6809"),
    "A10BB01": ("Glibenclamida", "4815"),
    "A10AC01": ("Insulina NPH", "5856"),
    "C09CA01": ("Losartana Potássica", "52175"),
    "C09AA02": ("Maleato de Enalapril", "3827"),
    "C03AA03": ("Hidroclorotiazida", "5487"),
    "C07AB03": ("Atenolol", "1202"),
    "B01AC06": ("Ácido Acetilsalicílico", "1191"),
    "R03AC02": ("Sulfato de Salbutamol", "435"),
    "R03BA01": ("Dipropionato de Beclometasona", "1343"),
    "J01CA04": ("Amoxicilina", "723"),
    "J01FA10": ("Azitromicina", "18631"),
}

ICD10_MAPS = [
    (vantora.map_icd10_to_icd9, 0, 33),
    (vantora.map_icd10_to_icd11, 1, 27),
    (vantora.map_icd10_to_snomed, 2, 9),
]


@pytest.mark.parametrize("function, column, rows", ICD10_MAPS, ids=["icd9", "icd11", "snomed"])
def test_icd10_maps_hold_exactly_their_rows(function, column, rows):
    answers = {key: function(key) for key in ICD10_ROWS}
    assert answers == {key: values[column] for key, values in ICD10_ROWS.items()}
    assert sum(value is not None for value in answers.values()) == rows
    assert all(isinstance(value, str) for value in answers.values() if value is not None)


def test_icd9_map_holds_exactly_its_rows():
    assert {key: vantora.map_icd9_to_icd10(key) for key in ICD9_ROWS} == ICD9_ROWS
    assert len(ICD9_ROWS) == 32
    # Keys of the other direction that have no row of their own here.
    for key in ["E81", "E8", "402", "I10", "V89", "E820"]:
        assert vantora.map_icd9_to_icd10(key) is None, key


@pytest.mark.parametrize(
    "function, text, expected",
    [
        (vantora.map_icd10_to_icd9, "I10", "401"),
        (vantora.map_icd10_to_icd9, "i10.9", "401"),
        (vantora.map_icd10_to_icd9, "  I10 \t", "401"),
        (vantora.map_icd10_to_icd9, "\u3000I10\u00a0\u2029", "401"),
        (vantora.map_icd10_to_icd9, "C50.9", "174"),
        (vantora.map_icd10_to_icd9, "C509", "174"),
        (vantora.map_icd10_to_icd9, "I11", None),
        (vantora.map_icd10_to_icd9, "", None),
        (vantora.map_icd10_to_icd9, "   ", None),
        (vantora.map_icd10_to_icd9, "I1", None),
        (vantora.map_icd10_to_icd9, "I 10", None),
        # Full Unicode upper-casing: dotless ı upper-cases to I.
        (vantora.map_icd10_to_icd9, "\u0131" + "10", "401"),
        # Zero-width space is not white space, so it is not trimmed.
        (vantora.map_icd10_to_icd9, "\u200bI10", None),
        # Three bytes that end inside a two-byte character match nothing.
        (vantora.map_icd10_to_icd9, "I1é", None),
        (vantora.map_icd10_to_icd9, "éI10", None),
        (vantora.map_icd9_to_icd10, "250", "E14"),
        (vantora.map_icd9_to_icd10, "250.01", "E14"),
        (vantora.map_icd9_to_icd10, "E819.0", "V89"),
        (vantora.map_icd9_to_icd10, "e819.0", "V89"),
        (vantora.map_icd9_to_icd10, "E810", "V89"),
        (vantora.map_icd9_to_icd10, " 401.9 ", "I10"),
        (vantora.map_icd9_to_icd10, "E81", None),
        (vantora.map_icd9_to_icd10, "", None),
        (vantora.map_icd10_to_icd11, "I64", "8B20"),
        (vantora.map_icd10_to_icd11, "A39", None),
        (vantora.map_icd10_to_icd11, "o14.1", "JA21"),
        (vantora.map_icd10_to_snomed, "I64", "230690007"),
        (vantora.map_icd10_to_snomed, "A09", None),
        (vantora.map_icd10_to_snomed, "j45.9", "195967001"),
    ],
)
def test_map_key_normalisation(function, text, expected):
    assert function(text) == expected


@pytest.mark.parametrize("code", sorted(ATC_ROWS))
def test_atc_rows(code):
    name, rxcui = ATC_ROWS[code]
    for spelling in [code, code.lower(), f" \t{code}\u00a0"]:
        assert vantora.lookup_atc(spelling) == name
        assert vantora.map_atc_to_rxnorm(spelling) == rxcui


@pytest.mark.parametrize("text", ["A10B", "A10BA03", "", "A10BA02X", "A10 BA02", "A10BA0", "A10BA02.1"])
def test_atc_only_whole_codes_match(text):
    assert vantora.lookup_atc(text) is None
    assert vantora.map_atc_to_rxnorm(text) is None


def test_atc_rxcui_is_text():
    assert vantora.map_atc_to_rxnorm("R03AC02") == "435"
    assert vantora.lookup_atc(atc_code="b01ac06") == "Ácido Acetilsalicílico"


# --- biological consistency ---------------------------------------------------------------

MALE = "Inconsistência biológica: CID '{}' atribuído a indivíduo do sexo masculino"
FEMALE = "Inconsistência biológica: CID '{}' atribuído a indivíduo do sexo feminino"
PERINATAL = "Inconsistência biológica: Causa perinatal CID '{}' atribuída a indivíduo de {} anos"
SENILE = "Inconsistência biológica: Causa neurodegenerativa senil CID '{}' atribuída a criança de {} anos"


@pytest.fixture(scope="module")
def engine():
    return vantora.Engine()


@pytest.mark.parametrize(
    "icd10, sex, age, message",
    [
        ("C61", "F", 60, FEMALE.format("C61")),
        ("C61", "M", 60, None),
        ("O80", "1", 25, MALE.format("O80")),
        ("o80", "M", 25, MALE.format("o80")),
        ("N70", "M", 30, MALE.format("N70")),
        ("n70", "M", 30, None),
        ("c61", "F", 60, None),
        ("C53.9", "male", 40, MALE.format("C53.9")),
        ("C58", "MALE", 40, MALE.format("C58")),
        ("C51", "M", 40, MALE.format("C51")),
        ("C59", "M", 40, None),
        ("N71", "M", 40, MALE.format("N71")),
        ("N72", "M", 40, None),
        ("N45", "2", 40, FEMALE.format("N45")),
        ("N40", " female ", 70, FEMALE.format("N40")),
        ("C60", "\u00a0f\u3000", 70, FEMALE.format("C60")),
        ("C64", "F", 70, None),
        ("N39", "F", 70, None),
        # Unknown or empty sex switches off the sex rules only.
        ("C61", "MASCULINO", 60, None),
        ("C61", "", 60, None),
        ("O80", "X", 25, None),
        ("P07", "MASCULINO", 5, PERINATAL.format("P07", 5)),
        # Perinatal causes from age 2 on.
        ("P07", "F", 1, None),
        ("P07", "F", 0, None),
        ("P07", "F", 2, PERINATAL.format("P07", 2)),
        ("p07", "M", 2, PERINATAL.format("p07", 2)),
        ("P96.9", "", 65535, PERINATAL.format("P96.9", 65535)),
        # Senile causes up to age 14.
        ("G30", "M", 14, SENILE.format("G30", 14)),
        ("G30", "M", 15, None),
        ("F00", "F", 0, SENILE.format("F00", 0)),
        ("F01.1", "F", 7, SENILE.format("F01.1", 7)),
        ("F03", "", 14, SENILE.format("F03", 14)),
        ("F02", "F", 7, None),
        ("g30", "M", 5, None),
        # The message quotes the code as passed, before trimming.
        (" C61 ", "F", 60, FEMALE.format(" C61 ")),
        ("\u2003O80\t", "M", 25, MALE.format("\u2003O80\t")),
        # Codes that are not checked at all.
        ("O8", "M", 25, None),
        ("P", "M", 30, None),
        ("", "M", 30, None),
        ("OB0", "M", 25, None),
        ("O8X", "M", 25, None),
        ("AB1", "F", 3, None),
        ("1C61", "F", 60, None),
        ("ÓC61", "M", 25, None),
    ],
)
def test_biological_consistency_rules(engine, icd10, sex, age, message):
    if message is None:
        assert engine.validate_biological_consistency(icd10, sex, age) is True
    else:
        with pytest.raises(ValueError) as raised:
            engine.validate_biological_consistency(icd10, sex, age)
        assert type(raised.value) is vantora.InvalidRequest
        assert raised.value.args == (VALIDATION + message,)


def test_biological_consistency_surface(engine):
    method = vantora.Engine.validate_biological_consistency
    assert summary(method) == "Valida a consistência biológica de um evento médico de acordo com sexo e idade."
    assert method.__text_signature__ == "($self, icd10, sex, age_years)"
    assert engine.validate_biological_consistency(age_years=30, sex="F", icd10="O80") is True


@pytest.mark.parametrize(
    "kwargs, fragments",
    [
        ({"icd10": 61, "sex": "F", "age_years": 60}, ["'icd10'"]),
        ({"icd10": None, "sex": "F", "age_years": 60}, ["'icd10'"]),
        ({"icd10": "C61", "sex": 2, "age_years": 60}, ["'sex'"]),
        ({"icd10": "C61", "sex": "F", "age_years": 70000}, ["'age_years'"]),
        ({"icd10": "C61", "sex": "F", "age_years": 65536}, ["'age_years'"]),
        ({"icd10": "C61", "sex": "F", "age_years": -1}, ["'age_years'"]),
        ({"icd10": "C61", "sex": "F", "age_years": 60.0}, ["'age_years'"]),
        ({"icd10": "C61", "sex": "F", "age_years": "60"}, ["'age_years'"]),
        ({"icd10": "C61", "sex": "F", "age_years": None}, ["'age_years'"]),
        ({"icd10": "C61", "sex": "F"}, ["validate_biological_consistency", "age_years"]),
        ({"icd10": "C61", "sex": "F", "age_years": 60, "age": 60}, ["validate_biological_consistency", "'age'"]),
    ],
)
def test_biological_consistency_refusals(engine, kwargs, fragments):
    with pytest.raises(TypeError) as raised:
        engine.validate_biological_consistency(**kwargs)
    for fragment in fragments:
        assert fragment in str(raised.value)


def test_biological_consistency_extreme_ages_accepted(engine):
    assert engine.validate_biological_consistency("I10", "M", 65535) is True
    assert engine.validate_biological_consistency("I10", "M", 0) is True


# --- SIGTAP -----------------------------------------------------------------------------------


@pytest.mark.parametrize(
    "code, parts",
    [
        ("03.05.01.010-7", (3, 5, 1, 10, 7)),
        ("0407040080", (4, 7, 4, 8, 0)),
        ("SIGTAP 0305010107", (3, 5, 1, 10, 7)),
        (" 99.99.99.999-9 ", (99, 99, 99, 999, 9)),
        ("0000000000", (0, 0, 0, 0, 0)),
        ("1234567890", (12, 34, 56, 789, 0)),
        ("a1b2c3d4e5f6g7h8i9j0k", (12, 34, 56, 789, 0)),
        # Non-ASCII digits are skipped like any other character.
        ("٣0305010107", (3, 5, 1, 10, 7)),
        ("0305010107\uff11", (3, 5, 1, 10, 7)),
    ],
)
def test_parse_sigtap_code(code, parts):
    parsed = vantora.parse_sigtap_code(code)
    assert type(parsed) is tuple
    assert parsed == parts
    assert all(type(part) is int for part in parsed)


@pytest.mark.parametrize(
    "code, detail",
    [
        ("030501010", "Código SIGTAP '030501010' inválido: esperado 10 dígitos, encontrado 9"),
        ("", "Código SIGTAP '' inválido: esperado 10 dígitos, encontrado 0"),
        ("SIGTAP", "Código SIGTAP 'SIGTAP' inválido: esperado 10 dígitos, encontrado 0"),
        ("٠٣٠٥٠١٠١٠٧", "Código SIGTAP '٠٣٠٥٠١٠١٠٧' inválido: esperado 10 dígitos, encontrado 0"),
        (" 03.05 ", "Código SIGTAP ' 03.05 ' inválido: esperado 10 dígitos, encontrado 4"),
        ("03050101070", "Código SIGTAP '03050101070' inválido: mais de 10 dígitos encontrados"),
        (
            "03.05.01.010-7 em 2024-01-15",
            "Código SIGTAP '03.05.01.010-7 em 2024-01-15' inválido: mais de 10 dígitos encontrados",
        ),
        ("9" * 1000, "Código SIGTAP '" + "9" * 1000 + "' inválido: mais de 10 dígitos encontrados"),
    ],
)
def test_parse_sigtap_code_errors(code, detail):
    with pytest.raises(ValueError) as raised:
        vantora.parse_sigtap_code(code)
    assert type(raised.value) is vantora.InvalidRequest
    assert raised.value.args == (VALIDATION + detail,)


@pytest.mark.parametrize(
    "function, code, expected",
    [
        (vantora.is_dialysis_procedure, "03.05.01.010-7", True),
        (vantora.is_dialysis_procedure, "0305010107", True),
        (vantora.is_dialysis_procedure, "0305010115", True),
        (vantora.is_dialysis_procedure, "03.05.01.011-5", True),
        (vantora.is_dialysis_procedure, "0305010123", False),
        (vantora.is_dialysis_procedure, "030501010", False),
        (vantora.is_dialysis_procedure, "03050101070", False),
        (vantora.is_dialysis_procedure, "0305010107 2024", False),
        (vantora.is_dialysis_procedure, "", False),
        (vantora.is_dialysis_procedure, "0407040080", False),
        (vantora.is_amputation_procedure, "0407040080", True),
        (vantora.is_amputation_procedure, "04.07.04.008-0", True),
        (vantora.is_amputation_procedure, "0407040098", True),
        (vantora.is_amputation_procedure, "04.07.04.009-8", True),
        (vantora.is_amputation_procedure, "0407040101", True),
        (vantora.is_amputation_procedure, "04 07 04 010 1", True),
        (vantora.is_amputation_procedure, "0407040110", True),
        (vantora.is_amputation_procedure, "proc: 04.07.04.011-0", True),
        (vantora.is_amputation_procedure, "0407040099", False),
        (vantora.is_amputation_procedure, "0407040080 01/2024", False),
        (vantora.is_amputation_procedure, "040704008", False),
        (vantora.is_amputation_procedure, "0305010107", False),
        (vantora.is_amputation_procedure, "", False),
    ],
)
def test_procedure_families(function, code, expected):
    assert function(code) is expected


# --- argument conversion ----------------------------------------------------------------------

TEXT_FUNCTIONS = [
    ("map_icd9_to_icd10", "icd9"),
    ("map_icd10_to_icd9", "icd10"),
    ("map_icd10_to_icd11", "icd10"),
    ("map_icd10_to_snomed", "icd10"),
    ("lookup_atc", "atc_code"),
    ("map_atc_to_rxnorm", "atc_code"),
    ("parse_sigtap_code", "code"),
    ("is_dialysis_procedure", "code"),
    ("is_amputation_procedure", "code"),
]


@pytest.mark.parametrize("name, param", TEXT_FUNCTIONS)
@pytest.mark.parametrize("value", [401, None, b"I10", 3.5, ["I10"]], ids=["int", "None", "bytes", "float", "list"])
def test_text_functions_refuse_non_text(name, param, value):
    function = getattr(vantora, name)
    with pytest.raises(TypeError) as raised:
        function(value)
    assert f"'{param}'" in str(raised.value)
    with pytest.raises(TypeError) as raised:
        function(**{param: value})
    assert f"'{param}'" in str(raised.value)


@pytest.mark.parametrize("name, param", TEXT_FUNCTIONS)
def test_text_functions_argument_matching(name, param):
    function = getattr(vantora, name)
    assert function(**{param: "0305010107"}) == function("0305010107")
    with pytest.raises(TypeError, match=name):
        function()
    with pytest.raises(TypeError, match=name):
        function("a", "b")
    with pytest.raises(TypeError, match=f"{name}.*'nope'"):
        function("a", nope="b")
    with pytest.raises(TypeError, match=f"{name}.*'{param}'"):
        function("a", **{param: "b"})


def test_text_with_lone_surrogate_is_refused_not_crashed():
    with pytest.raises(TypeError, match="'icd10'"):
        vantora.map_icd10_to_icd9("I1\ud800")


def test_str_subclass_is_text():
    class Code(str):
        pass

    assert vantora.map_icd10_to_icd9(Code("I10")) == "401"
    assert vantora.parse_sigtap_code(Code("0407040080")) == (4, 7, 4, 8, 0)
