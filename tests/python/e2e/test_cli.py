"""The command line, run as users run it (python -m vantora) against the DATASUS stand-ins."""
import json
import os
import subprocess
import sys

import pyarrow as pa
import pyarrow.csv as pa_csv
import pyarrow.parquet as pq
import pytest

from datasus_servers import DATA
import vantora

SIH_DIR = "dissemin/publicos/SIHSUS/200801_/Dados/"
AC_ROWS = 4185  # RDAC2203.dbc


def run(*arguments, cwd=None):
    return subprocess.run([sys.executable, "-m", "vantora", *arguments], capture_output=True, text=True,
                          cwd=cwd, env=os.environ, timeout=300)


def provenance(path):
    return json.loads(pq.read_metadata(path).metadata[b"vantora.provenance"])


@pytest.fixture
def sih(servers):
    primary, _ = servers
    primary.publish("RDAC2203.dbc")
    # RR's file of the same month: a real SIH file of Roraima under that month's name.
    primary.publish(SIH_DIR + "RDRR2203.dbc", (DATA / "RDRR9504.dbc").read_bytes())
    return primary


def test_sources_lists_the_registry():
    done = run("sources")
    assert done.returncode == 0, done.stderr
    assert done.stdout.splitlines() == vantora.Engine().list_sources()


# (output name, how to read it back)
FORMATS = [
    ("sih.parquet", lambda path: pq.read_table(path)),
    ("sih.csv", lambda path: pa_csv.read_csv(path)),
    ("sih.arrow", lambda path: pa.ipc.open_file(path).read_all()),
]


@pytest.mark.parametrize("name, read", FORMATS)
def test_fetch_one_file_in_each_format(sih, tmp_path, name, read):
    out = tmp_path / name
    done = run("fetch", "datasus.sih", "--jurisdiction", "AC", "--year", "2022", "--month", "3", "-o", str(out))
    assert done.returncode == 0, done.stderr
    table = read(out)
    assert table.num_rows == AC_ROWS
    assert table.num_columns == 17 and table.column_names[0] == "record_id"
    assert f"{AC_ROWS} linhas de 1 arquivo(s)" in done.stdout


def test_files_prints_a_table_of_what_is_published(sih):
    done = run("files", "datasus.sih", "--jurisdiction", "AC,RR", "--year", "2022")
    assert done.returncode == 0, done.stderr
    header, *lines = done.stdout.splitlines()
    assert header.split() == ["name", "size", "modified", "group", "jurisdiction", "year", "month", "part"]
    assert [line.split()[:2] for line in lines] == [
        ["RDAC2203.dbc", str((DATA / "RDAC2203.dbc").stat().st_size)],
        ["RDRR2203.dbc", str((DATA / "RDRR9504.dbc").stat().st_size)]]
    # The part of a whole file is blank: the line ends with the month.
    assert [line.split()[-4:] for line in lines] == [["RD", "AC", "2022", "3"], ["RD", "RR", "2022", "3"]]


@pytest.mark.parametrize("name, read", FORMATS)
def test_files_writes_the_listing_in_each_format(sih, tmp_path, name, read):
    out = tmp_path / name
    done = run("files", "datasus.sih", "--jurisdiction", "AC", "--year", "2021-2022", "--month", "3", "-o", str(out))
    assert done.returncode == 0, done.stderr
    table = read(out)
    assert table.column("name").to_pylist() == ["RDAC2203.dbc"]
    assert table.column("year").to_pylist() == [2022]
    assert f"{out}: 1 arquivo(s)" in done.stdout


def test_files_with_a_bad_place_fails_naming_it(servers):
    done = run("files", "datasus.sih", "--jurisdiction", "XX")
    assert done.returncode == 1
    assert "'XX' não é uma UF" in done.stderr and "Traceback" not in done.stderr


def test_fetch_parquet_of_one_file_carries_its_manifest(sih, tmp_path):
    out = tmp_path / "sih.parquet"
    assert run("fetch", "datasus.sih", "--jurisdiction", "AC", "--year", "2022", "--month", "3",
               "-o", str(out)).returncode == 0
    document = provenance(out)
    assert document["sources"][0]["uri"] == "ftp://ftp.datasus.gov.br/" + SIH_DIR + "RDAC2203.dbc"
    assert pq.read_table(out).column_names == vantora.Engine().fetch(
        "datasus.sih", jurisdiction="AC", year=2022, month=3).column_names()


@pytest.mark.parametrize("by_option", [True, False])
def test_fetch_keeps_downloads_in_the_cache_directory(sih, tmp_path, monkeypatch, by_option):
    cache = tmp_path / "downloads"
    options = ["--cache-dir", str(cache)] if by_option else []
    if not by_option:
        monkeypatch.setenv("VANTORA_CACHE_DIR", str(cache))
    for turn in range(2):
        done = run("fetch", "datasus.sih", "--jurisdiction", "AC", "--year", "2022", "--month", "3", *options,
                   "-o", str(tmp_path / f"sih{turn}.parquet"))
        assert done.returncode == 0, done.stderr
    assert sih.retrievals["RDAC2203.dbc"] == 1
    assert (cache / "ftp.datasus.gov.br" / SIH_DIR / "RDAC2203.dbc").read_bytes() == (DATA / "RDAC2203.dbc").read_bytes()
    assert provenance(tmp_path / "sih1.parquet")["pipeline_steps"][:2] == ["download", "cache_reuse"]


def test_fetch_loops_over_places_and_keeps_each_manifest(sih, tmp_path):
    out = tmp_path / "sih.parquet"
    done = run("fetch", "datasus.sih", "--jurisdiction", "AC,RR", "--year", "2022", "--month", "3", "-o", str(out))
    assert done.returncode == 0, done.stderr
    rr_rows = vantora.Engine().fetch("datasus.sih", jurisdiction="RR", year=2022, month=3).num_rows
    assert pq.read_metadata(out).num_rows == AC_ROWS + rr_rows
    assert [d["sources"][0]["uri"].rsplit("/", 1)[1] for d in provenance(out)] == ["RDAC2203.dbc", "RDRR2203.dbc"]


def test_fetch_with_some_files_missing_is_partial(sih, tmp_path):
    out = tmp_path / "sih.arrow"
    done = run("fetch", "datasus.sih", "--jurisdiction", "AC", "--year", "2022", "--month", "2-3", "-o", str(out))
    assert done.returncode == 3, done.stderr
    assert "datasus.sih AC 2022 2:" in done.stderr  # the failed request, named
    assert pa.ipc.open_file(out).read_all().num_rows == AC_ROWS


def test_fetch_with_every_file_missing_fails_and_writes_nothing(servers, tmp_path):
    out = tmp_path / "sih.parquet"
    done = run("fetch", "datasus.sih", "--jurisdiction", "AC", "--year", "2022", "--month", "3", "-o", str(out))
    assert done.returncode == 1
    assert "datasus.sih AC 2022 3:" in done.stderr
    assert not out.exists()


@pytest.mark.parametrize("name", ["missing/sih.parquet", "missing/sih.csv", "missing/sih.arrow"])
def test_an_output_that_cannot_be_written_fails(sih, tmp_path, name):
    done = run("fetch", "datasus.sih", "--jurisdiction", "AC", "--year", "2022", "--month", "3",
               "-o", str(tmp_path / name))
    assert done.returncode == 1
    assert done.stderr.startswith("vantora: ") and "Traceback" not in done.stderr
    assert not (tmp_path / "missing").exists()


@pytest.mark.parametrize("arguments, message", [
    ((), "COMANDO"),
    (("nada",), "invalid choice"),
    (("fetch", "datasus.sih", "--year", "2022", "-o", "out.xlsx"), "extensão de saída não suportada '.xlsx'"),
    (("fetch", "datasus.sih", "--year", "2022-2019", "-o", "o.csv"), "intervalo invertido '2022-2019'"),
    (("fetch", "datasus.sih", "--year", "dois", "-o", "o.csv"), "valor inválido 'dois'"),
    (("fetch", "datasus.sih", "--jurisdiction", "AC,", "--year", "2022", "-o", "o.csv"), "lista inválida 'AC,'"),
    (("fetch", "datasus.sih", "-o", "o.csv"), "--year"),
    (("fetch", "datasus.sih", "--year", "2022"), "--output"),
    (("read", "-o", "o.csv"), "ARQUIVO"),
])
def test_bad_usage_exits_2(tmp_path, arguments, message):
    done = run(*arguments, cwd=tmp_path)
    assert done.returncode == 2
    assert message in done.stderr
    assert not any(tmp_path.iterdir())


@pytest.mark.parametrize("arguments, needed", [
    (("describe", "datasus.sih"), "Engine.describe"),
    (("files", "datasus.sih"), "Engine.list_files"),
    (("read", "RDAC2203.dbc", "-o", "o.parquet"), "vantora.read_dbc"),
])
def test_commands_whose_api_has_not_landed_say_so(tmp_path, arguments, needed):
    owner, _, name = needed.rpartition(".")
    if hasattr(vantora.Engine if owner == "Engine" else vantora, name):
        pytest.skip(f"{needed} is available")
    done = run(*arguments, cwd=tmp_path)
    assert done.returncode == 1
    assert done.stderr.strip() == (f"vantora: o comando '{arguments[0]}' ainda não está disponível nesta versão "
                                   f"(requer {needed}).")


# The DBF fields of SIH changed between 1995 and 2022, so the files without a source are
# two of the same layout; mapped, both eras give the canonical columns.
@pytest.mark.parametrize("source, second, first_column", [
    (None, "RDAC2203.dbc", "UF_ZI"),
    ("auto", "RDRR9504.dbc", "record_id"),
    ("datasus.sih", "RDRR9504.dbc", "record_id"),
])
def test_read_writes_local_files_with_their_manifests(tmp_path, source, second, first_column):
    out = tmp_path / "sih.parquet"
    options = [] if source is None else ["--source", source]
    done = run("read", str(DATA / "RDAC2203.dbc"), str(DATA / second), "-o", str(out), *options)
    assert done.returncode == 0, done.stderr
    table = pq.read_table(out)
    assert table.num_rows == AC_ROWS + vantora.read_dbc(str(DATA / second)).num_rows
    assert table.column_names[0] == first_column
    if source is not None:
        expected = vantora.read_dbc(str(DATA / "RDAC2203.dbc"), source_id=source).to_pyarrow()
        assert table.slice(0, AC_ROWS).to_pydict() == pa.Table.from_batches([expected]).to_pydict()
    assert [document["sources"][0]["uri"] for document in provenance(out)] == [
        "file://" + str((DATA / name).resolve()) for name in ["RDAC2203.dbc", second]]


def test_read_of_a_dbf_and_a_missing_file_is_partial(tmp_path):
    out = tmp_path / "cnes.csv"
    done = run("read", str(DATA / "CADGERAC.dbf"), str(tmp_path / "missing.dbc"), "-o", str(out))
    assert done.returncode == 3, done.stderr
    assert "Arquivo local não encontrado" in done.stderr
    assert pa_csv.read_csv(out).num_rows == vantora.read_dbf(str(DATA / "CADGERAC.dbf")).num_rows


def test_help_and_version():
    done = run("--help")
    assert done.returncode == 0
    assert "Códigos de saída: 0 concluído, 1 falhou, 2 uso incorreto, 3 parcial" in done.stdout
    assert run("--version").stdout.strip() == "vantora 0.1.0"
