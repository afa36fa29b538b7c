"""Reading DATASUS files from disk: globs, missing and damaged files, the source a file's
name tells, and a code page given in place of a wrong one."""
import hashlib
import json
import shutil
import struct

import pyarrow as pa
import pytest
from dbfread import DBF

import vantora
from datasus_servers import DATA


def test_a_glob_concatenates_in_name_order_with_the_file_of_each_row(tmp_path):
    for name in ["RDAC2203.dbc", "RDRR9504.dbc"]:
        shutil.copyfile(DATA / name, tmp_path / name)
    first = vantora.read_dbc(str(tmp_path / "RDAC2203.dbc"), source_id="datasus.sih").to_pyarrow()
    second = vantora.read_dbc(tmp_path / "RDRR9504.dbc", source_id="datasus.sih").to_pyarrow()
    both = vantora.read_dbc(str(tmp_path / "RD*.dbc"), source_id="datasus.sih")
    table = both.to_pyarrow()
    assert table.num_rows == first.num_rows + second.num_rows
    assert table.column_names[-1] == "source_file"
    assert str(table.schema.field("source_file").type) == "dictionary<values=string, indices=int32, ordered=0>"
    files = table.column("source_file").to_pylist()
    assert files == [str(tmp_path / "RDAC2203.dbc")] * first.num_rows + [str(tmp_path / "RDRR9504.dbc")] * second.num_rows
    rows = table.drop_columns(["source_file"])
    assert rows.slice(0, first.num_rows).equals(first)
    assert rows.slice(first.num_rows).equals(second)

    manifest_path = tmp_path / "manifest.json"
    both.export_fair_manifest(str(manifest_path))
    manifest = json.loads(manifest_path.read_text(encoding="utf-8"))
    assert [entry["sha256_raw_payload"] for entry in manifest["sources"]] == [
        hashlib.sha256((DATA / name).read_bytes()).hexdigest() for name in ["RDAC2203.dbc", "RDRR9504.dbc"]]
    assert manifest["pipeline_steps"][-1] == "concatenate"


def test_a_list_of_paths_reads_each_once_in_order():
    table = vantora.read_dbc([DATA / "RDRR9504.dbc", str(DATA / "RDRR9504.dbc")]).to_pyarrow()
    assert table.num_rows == 586
    assert "source_file" not in table.column_names


@pytest.mark.parametrize("path", ["missing.dbc", "no_such_dir/*.dbc", "nothing_matches_*.dbc"])
def test_a_missing_file_is_file_not_found(tmp_path, path):
    with pytest.raises(FileNotFoundError, match="^Arquivo local não encontrado: "):
        vantora.read_dbc(str(tmp_path / path))


# (content, whether a DBF reading refuses it too: a cut .dbc still opens with a DBF header,
# and the DBF reader stops quietly at the first incomplete record)
DAMAGED = [
    (b"", True),
    (b"this is not a dbc file at all" * 10, True),
    ((DATA / "RDAC2203.dbc").read_bytes()[:5000], False),
]


@pytest.mark.parametrize("content, refused_as_dbf", DAMAGED, ids=["empty", "text", "cut"])
def test_a_damaged_file_is_a_corrupt_payload(tmp_path, content, refused_as_dbf):
    path = tmp_path / "RDAC2203.dbc"
    path.write_bytes(content)
    with pytest.raises(vantora.CorruptPayload):
        vantora.read_dbc(str(path), source_id="auto")
    if refused_as_dbf:
        with pytest.raises(vantora.CorruptPayload):
            vantora.read_dbf(str(path))


# (name the file is saved under, the bundled file, the source its name tells)
INFERRED = [
    ("RDAC2203.dbc", "RDAC2203.dbc", "datasus.sih"),
    ("rdac2203.DBC", "RDAC2203.dbc", "datasus.sih"),
    ("DORR2022.dbc", "DORR2022.dbc", "datasus.sim"),
    ("DORPI93.DBC", "DORPI93.DBC", "datasus.sim"),
    ("DNAP2019.dbc", "DNAP2019.dbc", "datasus.sinasc"),
    ("DNRRR94.DBC", "DNRRR94.DBC", "datasus.sinasc"),
    ("HANTBR20.dbc", "HANTBR20.dbc", "datasus.sinan"),
    ("PAAP0607.dbc", "PAAP0607.dbc", "datasus.siasus"),
    ("STAP0510.dbc", "STAP0510.dbc", "datasus.cnes"),
]


@pytest.mark.parametrize("saved_as, bundled, source_id", INFERRED)
def test_auto_takes_the_source_from_the_file_name(tmp_path, saved_as, bundled, source_id):
    path = tmp_path / saved_as
    shutil.copyfile(DATA / bundled, path)
    inferred = vantora.read_dbc(str(path), source_id="auto").to_pyarrow()
    named = vantora.read_dbc(str(path), source_id=source_id).to_pyarrow()
    assert inferred.equals(named)


@pytest.mark.parametrize("saved_as", ["CCMS1312.dbc", "sids.dbc", "XXBR20.dbc"])
def test_auto_says_when_a_name_tells_no_source(tmp_path, saved_as):
    path = tmp_path / saved_as
    shutil.copyfile(DATA / "RDRR9504.dbc", path)
    with pytest.raises(vantora.InvalidRequest, match="Não foi possível inferir a fonte do arquivo"):
        vantora.read_dbc(str(path), source_id="auto")


def test_without_a_source_every_field_comes_as_the_dbf_holds_it():
    table = vantora.read_dbf(str(DATA / "CADGERAC.dbf")).to_pyarrow()
    records = list(DBF(str(DATA / "CADGERAC.dbf"), encoding="cp1252", char_decode_errors="replace"))
    assert table.num_rows == len(records)
    assert table.column_names == list(records[0].keys())
    assert table.column("FANTASIA").to_pylist()[:50] == [r["FANTASIA"].strip() or None for r in records[:50]]


def test_an_encoding_corrects_a_file_that_declares_the_wrong_code_page(tmp_path):
    wrong = bytearray((DATA / "CADGERAC.dbf").read_bytes())
    wrong[29] = 0x02  # declares CP850; the text is Windows-1252
    path = tmp_path / "CADGERAC.dbf"
    path.write_bytes(bytes(wrong))
    expected = [r["FANTASIA"].strip() or None for r in DBF(str(DATA / "CADGERAC.dbf"), encoding="cp1252")]
    as_declared = vantora.read_dbf(str(path)).to_pyarrow().column("FANTASIA").to_pylist()
    corrected = vantora.read_dbf(str(path), encoding="Windows-1252").to_pyarrow().column("FANTASIA").to_pylist()
    assert as_declared != expected
    assert corrected == expected
    with pytest.raises(vantora.InvalidRequest, match="Codificação 'klingon' desconhecida; conhecidas: cp1252"):
        vantora.read_dbf(str(path), encoding="klingon")


def test_columns_and_labels_of_a_raw_read():
    table = vantora.read_dbc(str(DATA / "DORR2022.dbc"), columns=["SEXO_label", "SEXO"], labels=True).to_pyarrow()
    assert table.column_names == ["SEXO", "SEXO_label"]
    assert set(table.column("SEXO_label").to_pylist()) <= {"Masculino", "Feminino", "Ignorado", None}
    with pytest.raises(vantora.InvalidRequest, match="Coluna 'NOPE' não existe na tabela lida"):
        vantora.read_dbc(str(DATA / "DORR2022.dbc"), columns=["NOPE"])


@pytest.mark.parametrize("call, message", [
    (lambda: vantora.read_dbc(3), "read_dbc(): argument 'path' must be str, os.PathLike or a list of them, not int"),
    (lambda: vantora.read_dbc("x.dbc", columns="N_AIH"), "read_dbc(): argument 'columns' must be a list of str, not str"),
    (lambda: vantora.read_dbc("x.dbc", encoding="cp850"), "encoding"),
])
def test_arguments_are_checked(call, message):
    with pytest.raises(TypeError, match=message.replace("(", r"\(").replace(")", r"\)")):
        call()


def plain_dbf(fields, rows):
    """A dBASE III table of text fields, FIELDS as (name, width), ROWS as tuples of text,
    declaring Windows-1252 like recent DATASUS files."""
    record_length = 1 + sum(width for _, width in fields)
    header = bytearray(struct.pack("<BBBBIHH20x", 0x03, 124, 1, 1, len(rows), 32 * len(fields) + 33, record_length))
    header[29] = 0x58
    descriptors = b"".join(struct.pack("<11sc4xBB14x", name.encode("ascii"), b"C", width, 0) for name, width in fields)
    records = b"".join(b" " + b"".join(value.encode("cp1252").ljust(width) for value, (_, width) in zip(row, fields))
                       for row in rows)
    return bytes(header) + descriptors + b"\r" + records + b"\x1a"


# (file name, the source asked for, its disease's ICD-10 code, its final classes, their
# labels): dengue and chikungunya share a form with classes of their own (dengue's before
# 2014 were 1 to 4); Zika takes the shared codes. A code the dictionary lacks keeps its own
# text. A file whose name tells no disease (nor source) is labelled by the disease its
# ID_AGRAVO names.
FINAL_CLASSES = [
    ("DENGBR19.dbf", None, "A90", ["10", "11", "12", "5", "8", "13", "1", "4"],
     ["Dengue", "Dengue com sinais de alarme", "Dengue grave", "Descartado", "Inconclusivo", "Chikungunya",
      "Dengue clássico", "Síndrome do choque do dengue"]),
    ("chikbr23.dbf", None, "A920", ["13", "5", "10", "1"], ["Chikungunya", "Descartado", "Dengue", "1"]),
    ("ZIKABR21.dbf", None, "A928", ["1", "2", "8", "10"], ["Confirmado", "Descartado", "Inconclusivo", "10"]),
    ("notificacoes.dbf", "datasus.sinan", "A90", ["10", "12", "1"], ["Dengue", "Dengue grave", "Dengue clássico"]),
    ("notificacoes.dbf", "datasus.sinan", "A92.0", ["13", "10"], ["Chikungunya", "Dengue"]),
    ("notificacoes.dbf", "datasus.sinan", "A928", ["1", "10"], ["Confirmado", "10"]),
]


@pytest.mark.parametrize("name, source_id, disease, codes, labels", FINAL_CLASSES)
def test_a_sinan_disease_with_a_form_of_its_own_labels_its_final_classes_by_that_form(tmp_path, name, source_id,
                                                                                      disease, codes, labels):
    path = tmp_path / name
    path.write_bytes(plain_dbf([("ID_AGRAVO", 5), ("CLASSI_FIN", 2)], [(disease, code) for code in codes]))
    table = vantora.read_dbf(str(path), source_id=source_id, labels=True).to_pyarrow()
    assert table.column("CLASSI_FIN_label").to_pylist() == labels


WHERE = [
    # (file, source_id, labels, where, the rows a plain read keeps)
    ("RDAC2203.dbc", None, False, {"SEXO": "3"}, lambda t: t["SEXO"] == "3"),
    ("RDAC2203.dbc", "auto", True, {"DIAG_PRINC": ["J18*", "A0*"]},
     lambda t: t["DIAG_PRINC"].startswith(("J18", "A0"))),
    ("RDAC2203.dbc", None, True, {"IDADE": (20, 40), "SEXO": "1"},
     lambda t: 20 <= float(t["IDADE"]) <= 40 and t["SEXO"] == "1"),
    ("RDAC2203.dbc", None, False, {"DIAG_PRINC": "ZZZ*"}, lambda t: False),
]


@pytest.mark.parametrize("name,source_id,labels,where,keeps", WHERE)
def test_where_reads_only_the_records_that_meet_it(name, source_id, labels, where, keeps):
    whole = vantora.read_dbc(DATA / name, source_id=source_id, labels=labels).to_pyarrow()
    raw = vantora.read_dbc(DATA / name).to_pyarrow().to_pylist()
    kept_rows = [i for i, row in enumerate(raw) if keeps({k: str(v) if v is not None else "" for k, v in row.items()})]
    filtered = vantora.read_dbc(DATA / name, source_id=source_id, labels=labels, where=where).to_pyarrow()
    assert filtered.num_rows == len(kept_rows)
    expected = whole.take(pa.array(kept_rows, type=pa.int64()))
    for column in filtered.column_names:
        if column == "record_id":
            continue  # generated ids number the rows read
        assert filtered.column(column).to_pylist() == expected.column(column).to_pylist(), column


def test_where_on_a_field_the_file_lacks_is_refused():
    with pytest.raises(vantora.InvalidRequest, match="Campo 'CID10' de where= não existe no arquivo"):
        vantora.read_dbc(DATA / "RDAC2203.dbc", where={"CID10": "J18"})
