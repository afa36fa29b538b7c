"""Whole records: columns="all" gives every raw field of a real DATASUS file, typed by its
DBF type, with values equal to an independent decode (pyreaddbc and dbfread, the tools
Python users read these files with), for every layout, era and group of the real files
bundled in tests/data; lists of columns, unknown names, labels, and the CSAP flag unknown
until the enrichment runs."""
import datetime
import io
import shutil
import tempfile
import zipfile
from pathlib import Path

import pyarrow as pa
import pytest

import vantora
from datasus_servers import DATA

SIA_PATH = "dissemin/publicos/SIASUS/200801_/Dados/"
# The municipality table the package embeds: a DATASUS table read by no source.
CADMUN = DATA.parent.parent / "python" / "data" / "CADMUN.DBF"
SCRAMBLED = {"AP_CNSPCN", "CNS_PAC", "CPF_PROF", "NU_CNS"}
# Code pages the language-driver byte names in these files; 0 names none (UTF-8 when the
# value is valid UTF-8, else Windows-1252).
CODE_PAGES = {0x02: "cp850", 0x03: "cp1252", 0x35: "cp850", 0x58: "cp1252"}

# (file, where the primary server publishes it or None for its usual path, fetch arguments)
FILES = [
    ("RDAC2203.dbc", None, dict(source_id="datasus.sih", jurisdiction="AC", year=2022, month=3)),
    ("RDRR9504.dbc", None, dict(source_id="datasus.sih", jurisdiction="RR", year=1995, month=4)),
    ("PAAP0607.dbc", None, dict(source_id="datasus.siasus", jurisdiction="AP", year=2006, month=7,
                                extra_filters={"sub_system": "pa"})),
    ("ATDPB1707.dbc", SIA_PATH + "ATDPB1707.dbc",
     dict(source_id="datasus.siasus", jurisdiction="PB", year=2017, month=7, extra_filters={"sub_system": "atd"})),
    ("BIRR0812.dbc", SIA_PATH + "BIRR0812.dbc",
     dict(source_id="datasus.siasus", jurisdiction="RR", year=2008, month=12, extra_filters={"sub_system": "bi"})),
    ("PSRN2306.dbc", SIA_PATH + "PSRN2306.dbc",
     dict(source_id="datasus.siasus", jurisdiction="RN", year=2023, month=6, extra_filters={"sub_system": "ps"})),
    ("STAP0510.dbc", None, dict(source_id="datasus.cnes", jurisdiction="AP", year=2005, month=10)),
    ("DORR2022.dbc", None, dict(source_id="datasus.sim", jurisdiction="RR", year=2022)),
    ("DNAP2019.dbc", None, dict(source_id="datasus.sinasc", jurisdiction="AP", year=2019)),
    ("HANTBR20.dbc", None, dict(source_id="datasus.sinan", year=2020, extra_filters={"disease": "HANT"})),
    ("ZIKABR21.dbc", None, dict(source_id="datasus.sinan", year=2021, extra_filters={"disease": "ZIKA"})),
    # Older eras: the SIM layout of 1996-2005, the ICD-9 era of SIM and SINASC before 1996.
    ("DORR1997.dbc", None, dict(source_id="datasus.sim", jurisdiction="RR", year=1997)),
    ("DORPI93.DBC", None, dict(source_id="datasus.sim", jurisdiction="PI", year=1993)),
    ("DNRRR94.DBC", None, dict(source_id="datasus.sinasc", jurisdiction="RR", year=1994)),
    # Closed SINAN years; PESTBR16 declares a code page no table names (0x25).
    ("TOXCBR19.dbc", None, dict(source_id="datasus.sinan", year=2019, extra_filters={"disease": "TOXC"})),
    ("PESTBR16.dbc", None, dict(source_id="datasus.sinan", year=2016, extra_filters={"disease": "PEST"})),
    # Other CNES groups and a state-sized ST file.
    ("STPE1608.dbc", None, dict(source_id="datasus.cnes", jurisdiction="PE", year=2016, month=8)),
    ("LTRR0610.dbc", None,
     dict(source_id="datasus.cnes", jurisdiction="RR", year=2006, month=10, extra_filters={"group": "LT"})),
    # Cancer screening, each exam in the folder of its own system.
    ("CCMS1312.dbc", None,
     dict(source_id="datasus.siscan", jurisdiction="MS", year=2013, month=12, extra_filters={"group": "CC"})),
    ("MMAM1408.dbc", None,
     dict(source_id="datasus.siscan", jurisdiction="AM", year=2014, month=8, extra_filters={"group": "MM"})),
    # A plain DBF: the population table of the rates' denominators.
    # DATASUS publishes the population table zipped, the DBF beside a CSV and an XML copy.
    ("POPTBR01.DBF", "POPTBR01.zip", dict(source_id="datasus.population", year=2001)),
]

# Real files read from disk: (path, the source that maps it or None).
# The SI-PNI counts are read locally so that this test does not depend on how the
# archive reaches PNI/DADOS; the CNES register and the municipality table are tables no
# archive request names.
LOCAL_FILES = [
    (DATA / "DPNIRN02.DBF", "datasus.sipni"),
    (DATA / "CADGERAC.dbf", "datasus.cnes"),
    (CADMUN, None),
]


def text(raw, code_page):
    if code_page is None:
        try:
            value = raw.decode("utf-8")
        except UnicodeDecodeError:
            value = raw.decode("cp1252", errors="replace")
    else:
        value = raw.decode(code_page)
    value = value.rstrip()
    return value or None


def number(raw, decimals):
    value = raw.decode("ascii", errors="replace").strip()
    if not value:
        return None
    try:
        return float(value) if decimals else int(value)
    except ValueError:
        return None


def date(raw):
    value = raw.decode("ascii", errors="replace").strip()
    try:
        return datetime.datetime.strptime(value, "%Y%m%d").date() if len(value) == 8 else None
    except ValueError:
        return None


def logical(raw):
    value = raw.lstrip(b" ")[:1].upper()
    return {b"T": True, b"Y": True, b"F": False, b"N": False}.get(value)


def independent_decode(path):
    """Every field of every live record of a .dbc or plain DBF file, typed as a reader of
    the DBF types would."""
    from dbfread import DBF
    from pyreaddbc import dbc2dbf

    path = Path(path) if Path(path).is_absolute() else DATA / path
    with tempfile.TemporaryDirectory() as scratch:
        dbf = Path(scratch) / "table.dbf"
        if path.suffix.lower() == ".dbc":
            dbc2dbf(str(path), str(dbf))
        else:
            shutil.copyfile(path, dbf)
        code_page = CODE_PAGES.get(dbf.read_bytes()[29])
        table = DBF(str(dbf), raw=True)
        fields = table.fields
        records = list(table)
    columns = {}
    for field in fields:
        values = [record[field.name] for record in records]
        name = field.name.strip()  # some layouts pad names with spaces (PSRN2306: "TIPPRE  ")
        if name in SCRAMBLED:
            columns[name] = [None if not value.strip(b" ") else value for value in values]
        elif field.type == "N":
            columns[name] = [number(value, field.decimal_count) for value in values]
        elif field.type == "F":
            columns[name] = [number(value, 1) for value in values]
        elif field.type == "D":
            columns[name] = [date(value) for value in values]
        elif field.type == "L":
            columns[name] = [logical(value) for value in values]
        else:
            columns[name] = [text(value, code_page) for value in values]
    return list(columns), columns


def fetch(primary, name, path, arguments, **extra):
    if path is None:
        primary.publish(name)
    elif path.endswith(".zip"):
        packed = io.BytesIO()
        with zipfile.ZipFile(packed, "w", zipfile.ZIP_DEFLATED) as archive:
            archive.write(DATA / name, name)
        primary.publish(path, packed.getvalue())
    else:
        primary.publish(path, (DATA / name).read_bytes())
    arguments = dict(arguments)
    return vantora.Engine().fetch(arguments.pop("source_id"), **arguments, **extra)


@pytest.mark.parametrize("name, path, arguments", FILES, ids=[row[0] for row in FILES])
def test_all_columns_are_the_canonical_ones_then_every_raw_field_decoded(servers, name, path, arguments):
    primary, _ = servers
    canonical = fetch(primary, name, path, arguments).column_names()
    table = fetch(primary, name, path, arguments, columns="all").to_pyarrow()
    names, expected = independent_decode(name)
    assert table.column_names == canonical + [field for field in names if field not in canonical]
    assert_every_raw_field_decoded(table, names, expected)


def assert_every_raw_field_decoded(table, names, expected):
    for field in names:
        column = table.column(field)
        if field in SCRAMBLED:
            assert column.type == pa.binary(), field
        assert column.to_pylist() == expected[field], field


@pytest.mark.parametrize("path, source_id", LOCAL_FILES, ids=[row[0].name for row in LOCAL_FILES])
def test_a_local_file_gives_every_raw_field_decoded_and_its_rows_mapped(path, source_id):
    # A local read keeps either the DBF's fields or the canonical columns, not both.
    read = vantora.read_dbc if path.suffix.lower() == ".dbc" else vantora.read_dbf
    names, expected = independent_decode(path)
    table = read(str(path)).to_pyarrow()
    assert table.column_names == names
    assert_every_raw_field_decoded(table, names, expected)
    if source_id is not None:
        assert read(str(path), source_id=source_id).num_rows == table.num_rows


def test_scrambled_identifiers_are_bytes_that_no_code_page_would_keep_apart(servers):
    primary, _ = servers
    name, path, arguments = FILES[4]  # BIRR0812: CNS_PAC
    table = fetch(primary, name, path, arguments, columns=["CNS_PAC"]).to_pyarrow()
    values = [value for value in table.column("CNS_PAC").to_pylist() if value is not None]
    assert any(byte >= 0x80 for value in values for byte in value)
    assert len(set(values)) > len({value.decode("ascii", errors="replace") for value in values})


@pytest.mark.parametrize("columns, expected", [
    (["record_id", "DIAG_PRINC", "VAL_TOT"], ["record_id", "DIAG_PRINC", "VAL_TOT"]),
    (["VAL_TOT", "is_csap", "N_AIH"], ["VAL_TOT", "is_csap", "N_AIH"]),
    ([], []),
])
def test_a_list_of_columns_gives_those_columns_in_that_order(servers, columns, expected):
    primary, _ = servers
    name, path, arguments = FILES[0]
    table = fetch(primary, name, path, arguments, columns=columns).to_pyarrow()
    assert table.column_names == expected
    if "VAL_TOT" in columns:
        assert table.column("VAL_TOT").type == pa.float64()


@pytest.mark.parametrize("columns, matches", [
    (["DIAG_PRIC"], "nomes próximos: DIAG_PRINC"),
    (["record_id", "val_tot"], "nomes próximos: VAL_TOT"),
    (["recod_id"], "nomes próximos: record_id"),
    (["NO_SUCH_FIELD_ANYWHERE"], "os nomes válidos são as colunas canônicas e os campos do arquivo DBF"),
])
def test_an_unknown_column_is_refused_with_its_close_matches(servers, columns, matches):
    primary, _ = servers
    name, path, arguments = FILES[0]
    with pytest.raises(vantora.InvalidRequest) as raised:
        fetch(primary, name, path, arguments, columns=columns)
    assert f"A coluna '{columns[-1]}' não existe na fonte 'datasus.sih' nem no arquivo; " in str(raised.value)
    assert matches in str(raised.value)


@pytest.mark.parametrize("columns", ["everything", 3, [1, 2]])
def test_columns_other_than_none_all_or_a_list_of_names_are_refused(servers, columns):
    primary, _ = servers
    name, path, arguments = FILES[0]
    with pytest.raises((vantora.InvalidRequest, TypeError)):
        fetch(primary, name, path, arguments, columns=columns)


def test_labels_follow_each_categorical_field_and_imply_it_without_a_list(servers):
    primary, _ = servers
    name, path, arguments = FILES[0]
    table = fetch(primary, name, path, arguments, labels=True).to_pyarrow()
    canonical = fetch(primary, name, path, arguments).column_names()
    names = table.column_names
    assert names[:len(canonical)] == canonical
    assert "SEXO" in names and names[names.index("SEXO") + 1] == "SEXO_label"
    labels = table.column("SEXO_label")
    assert pa.types.is_dictionary(labels.type)
    sex = dict(zip(table.column("SEXO").to_pylist(), labels.to_pylist()))
    assert sex["1"] == "Masculino" and sex["3"] == "Feminino"
    # Every extra column is a field with a dictionary or its label.
    assert all(n.endswith("_label") or f"{n}_label" in names for n in names[len(canonical):])


def test_labels_with_a_list_label_only_the_listed_fields(servers):
    primary, _ = servers
    name, path, arguments = FILES[0]
    table = fetch(primary, name, path, arguments, columns=["RACA_COR", "VAL_TOT"], labels=True).to_pyarrow()
    assert table.column_names == ["RACA_COR", "RACA_COR_label", "VAL_TOT"]
    assert dict(zip(table.column("RACA_COR").to_pylist(), table.column("RACA_COR_label").to_pylist()))["05"] == \
        "Indígena"


SHARED_CLASSES = {"1": "Confirmado", "2": "Descartado", "8": "Inconclusivo", None: None}


# (file, the labels of its outcomes, of its final classes): hantavirus has an outcome form
# of its own; Zika takes the codes the forms share.
@pytest.mark.parametrize("name, outcomes, classes", [
    ("HANTBR20.dbc", {"1": "Cura", "2": "Óbito por hantavirose", "3": "Óbito por outras causas", "9": "Ignorado",
                      None: None}, SHARED_CLASSES),
    ("ZIKABR21.dbc", {"1": "Cura", "2": "Óbito pelo agravo notificado", "3": "Óbito por outras causas",
                      "9": "Ignorado", None: None}, SHARED_CLASSES),
])
def test_a_sinan_file_is_labelled_with_the_dictionaries_of_its_disease(servers, name, outcomes, classes):
    primary, _ = servers
    _, path, arguments = next(row for row in FILES if row[0] == name)
    table = fetch(primary, name, path, arguments, columns=["EVOLUCAO", "CLASSI_FIN"], labels=True).to_pyarrow()
    assert dict(zip(table.column("EVOLUCAO").to_pylist(), table.column("EVOLUCAO_label").to_pylist())) == outcomes
    assert dict(zip(table.column("CLASSI_FIN").to_pylist(), table.column("CLASSI_FIN_label").to_pylist())) == classes


def test_sources_without_a_datasus_table_refuse_raw_fields(servers):
    with pytest.raises(vantora.InvalidRequest, match="não lê uma tabela DBF do DATASUS"):
        vantora.Engine().fetch("global.who_gho", year=2022, columns="all")


@pytest.mark.parametrize("fetch_with, name", [
    (lambda engine: engine.hospital_morbidity.fetch(jurisdiction="AC", year=2022, month=3, enrich_csap=False,
                                                    columns=["record_id", "RACA_COR"], labels=True),
     "RDAC2203.dbc"),
    (lambda engine: engine.vital_statistics.fetch("SIM", "RR", 2022, columns=["record_id", "RACACOR"],
                                                  labels=True),
     "DORR2022.dbc"),
    (lambda engine: engine.notifications.fetch("ZIKA", year=2021, columns=["notification_id", "CS_RACA"],
                                                  labels=True),
     "ZIKABR21.dbc"),
])
def test_accessors_take_columns_and_labels(servers, fetch_with, name):
    primary, _ = servers
    primary.publish(name)
    names = fetch_with(vantora.Engine()).column_names()
    assert names[0].endswith("_id") and len(names) == 3 and names[2] == names[1] + "_label"
