"""CSAP rates by group against a population table: the real SIH file of Acre, March 2022,
and the real resident-population table of 2001, both fetched through the engine from the
FTP stand-ins; the figures checked against duckdb over the same inputs.

The bundled 2001 table counts every sex and age together. For rates by sex and age band the
tests write a table in the layout of DATASUS's tables by sex and age (MUNIC_RES, ANO, SEXO,
FXETARIA, POPULACAO) whose totals per municipality are the real 2001 totals of Acre, split
over the two sexes and the age codes, and read it through the same source."""
import io
import zipfile

import duckdb
import dbfread
import pyarrow as pa
import pytest

import vantora
from datasus_servers import DATA
from dbf_writer import dbf_bytes
from five_year_bands import five_year_band

# FXETARIA of the tables from 1996 on: single years under 20, five-year bands to 79, 80 and
# more; 9999 is the age not stated.
AGE_CODES = ([f"{age:02d}{age:02d}" for age in range(20)] + [f"{low:02d}{low + 4:02d}" for low in range(20, 80, 5)]
             + ["8099"])
POPULATION_FIELDS = [("MUNIC_RES", "C", 6), ("ANO", "C", 4), ("SEXO", "C", 1), ("FXETARIA", "C", 4),
                     ("POPULACAO", "N", 9)]
# Canonical sex of each table's code: SIH writes female as 3, the population tables as 2.
SIH_SEX = {"1": "M", "2": "F", "3": "F"}
POPULATION_SEX = {"1": "M", "2": "F"}


def poptcu_archive():
    """POPTBR01.zip as DATASUS publishes it: the real DBF beside a CSV and an XML copy."""
    buffer = io.BytesIO()
    with zipfile.ZipFile(buffer, "w", zipfile.ZIP_DEFLATED) as archive:
        archive.writestr("POPTBR01.csv", "MUNIC_RES;ANO;POPULACAO\n")
        archive.write(DATA / "POPTBR01.DBF", "POPTBR01.DBF")
        archive.writestr("POPTBR01.xml", "<populacao/>")
    return buffer.getvalue()


@pytest.fixture(scope="module")
def inputs(datasus):
    primary, _ = datasus
    primary.clear()
    primary.publish("RDAC2203.dbc")
    primary.publish("POPTBR01.zip", content=poptcu_archive())
    engine = vantora.Engine()
    admissions = engine.fetch("datasus.sih", jurisdiction="AC", year=2022, month=3, enrich_csap=True)
    population = engine.fetch("datasus.population", year=2001)
    return engine, admissions, population


def by_municipality(population):
    # The admissions name the municipality of residence; the table its municipality.
    table = pa.Table.from_batches([population.to_pyarrow()])
    return table.rename_columns(["municipality_residence" if name == "municipality_code" else name
                                 for name in table.column_names])


def test_rates_by_municipality_equal_a_hand_computation(inputs):
    engine, admissions, population = inputs
    people = by_municipality(population)
    rates = engine.evaluate_csap(admissions, by=["municipality_residence"], population=people).to_pyarrow()

    sih = admissions.to_pyarrow()
    expected = duckdb.sql("""
        select a.municipality_residence,
               count(*) as total_admissions,
               count(*) filter (where a.is_csap) as csap_admissions,
               sum(a.total_paid_amount) as total_cost,
               p.population,
               count(*) filter (where a.is_csap) / p.population * 10000 as csap_rate_per_10k,
               count(*) / p.population * 10000 as admission_rate_per_10k
        from sih a left join (select municipality_residence, sum(population) as population
                              from people group by 1) p using (municipality_residence)
        group by a.municipality_residence, p.population
        order by 1""").arrow().read_all()
    got = rates.sort_by("municipality_residence")
    assert got.num_rows == expected.num_rows > 20
    assert got.column("municipality_residence").to_pylist() == expected.column("municipality_residence").to_pylist()
    for name in ["total_admissions", "csap_admissions", "population"]:
        assert got.column(name).to_pylist() == pytest.approx(expected.column(name).to_pylist()), name
    for name in ["total_cost", "csap_rate_per_10k", "admission_rate_per_10k"]:
        assert got.column(name).to_pylist() == pytest.approx(expected.column(name).to_pylist(), rel=1e-9), name
    # Codes the table does not know (ignored municipality) have no population, in both.
    assert got.column("population").null_count == expected.column("population").null_count
    assert sum(got.column("csap_admissions").to_pylist()) == 556


def test_units_of_the_whole_batch_and_of_the_table(inputs):
    engine, admissions, _ = inputs
    whole = engine.evaluate_csap(admissions, reference_population=1.5e6)
    table = engine.evaluate_csap(admissions, by=[]).to_pyarrow()
    assert table.num_rows == 1
    assert table.column("csap_proportion")[0].as_py() == pytest.approx(whole["csap_proportion"])
    # The dictionary keeps its percentage; the table says fractions everywhere.
    assert table.column("avoidable_cost_proportion")[0].as_py() * 100 == pytest.approx(
        whole["avoidable_cost_proportion"])
    assert whole["csap_rate_per_10k"] == pytest.approx(556 / 1.5e6 * 10000)
    assert table.column("population").null_count == 1


@pytest.mark.parametrize("call, error, fragment", [
    (lambda e, a, p: e.evaluate_csap(a, by=["uf"]), vantora.InvalidRequest, "'uf' não encontrada no lote"),
    (lambda e, a, p: e.evaluate_csap(a, by=["municipality_residence"], population=p.to_pyarrow()),
     vantora.InvalidRequest, "'municipality_residence' ausente da tabela de população"),
    (lambda e, a, p: e.evaluate_csap(a, by="municipality_residence"), TypeError, "'by' must be a sequence of str"),
    (lambda e, a, p: e.evaluate_csap(a, population=p), TypeError, "'population' needs 'by'"),
    (lambda e, a, p: e.evaluate_csap(a, 10.0, by=[]), TypeError, "'reference_population' is for the whole batch"),
    (lambda e, a, p: e.evaluate_csap(a, by=[], population=[1, 2]), TypeError, "must be Arrow data"),
    (lambda e, a, p: e.evaluate_csap(a, reference_population=-1), TypeError, "not below 0"),
    (lambda e, a, p: e.evaluate_csap(a, reference_population=float("nan")), TypeError, "finite"),
    (lambda e, a, p: e.evaluate_csap(a, reference_population=True), TypeError, "must be a number"),
])
def test_refusals_name_the_argument(inputs, call, error, fragment):
    engine, admissions, population = inputs
    with pytest.raises(error, match=None) as raised:
        call(engine, admissions, population)
    assert fragment in str(raised.value)


def test_population_from_any_arrow_library(inputs):
    engine, admissions, population = inputs
    people = by_municipality(population)
    import polars as pl
    from_polars = engine.evaluate_csap(admissions, by=["municipality_residence"], population=pl.from_arrow(people))
    from_pyarrow = engine.evaluate_csap(admissions, by=["municipality_residence"], population=people)
    assert from_polars.to_pyarrow().equals(from_pyarrow.to_pyarrow())
    batches = pa.Table.from_batches(people.to_batches(max_chunksize=1000))
    assert engine.evaluate_csap(admissions, by=["municipality_residence"], population=batches).to_pyarrow().equals(
        from_pyarrow.to_pyarrow())


def population_rows_of_acre():
    """The real 2001 total of each municipality of Acre, split over sex and age code."""
    rows = []
    for record in dbfread.DBF(str(DATA / "POPTBR01.DBF")):
        if not record["MUNIC_RES"].startswith("12"):
            continue
        total = int(record["POPULACAO"])
        for sex, count in (("1", total // 2), ("2", total - total // 2)):
            share = count // (len(AGE_CODES) + 1)
            rows += [(record["MUNIC_RES"], "2001", sex, code, share) for code in AGE_CODES]
            rows.append((record["MUNIC_RES"], "2001", sex, "9999", count - share * len(AGE_CODES)))
    return rows


@pytest.fixture(scope="module")
def by_sex_and_age(inputs, tmp_path_factory):
    engine, admissions, _ = inputs
    rows = population_rows_of_acre()
    path = tmp_path_factory.mktemp("population") / "POPBR01.DBF"
    path.write_bytes(dbf_bytes(POPULATION_FIELDS, rows))
    people = by_municipality(vantora.read_dbf(str(path), source_id="datasus.population"))
    raw = engine.fetch("datasus.sih", jurisdiction="AC", year=2022, month=3,
                       columns=["SEXO", "COD_IDADE", "IDADE"]).to_pyarrow()
    return rows, people, raw


def hand_admissions(admissions, raw):
    """The admissions with sex and band derived here from the raw fields of the same file."""
    sih = admissions.to_pyarrow()
    ages = [{"2": amount // 365, "3": amount // 12, "4": amount, "5": 100 + amount}.get(unit)
            for unit, amount in zip(raw.column("COD_IDADE").to_pylist(), raw.column("IDADE").to_pylist())]
    return pa.table({
        "municipality_residence": sih.column("municipality_residence"),
        "is_csap": sih.column("is_csap"),
        "sex": [SIH_SEX.get(code, "U") for code in raw.column("SEXO").to_pylist()],
        "age_band": [five_year_band(age) for age in ages],
    })


def hand_population(rows):
    return pa.table({
        "municipality_residence": [vantora.harmonize_ibge_code(row[0]) for row in rows],
        "sex": [POPULATION_SEX[row[2]] for row in rows],
        "age_band": [None if row[3] == "9999" else five_year_band(int(row[3][:2])) for row in rows],
        "population": [float(row[4]) for row in rows],
    })


def hand_rates(admissions, population, keys):
    joined = ", ".join(keys)
    matches = " and ".join(f"a.{key} is not distinct from p.{key}" for key in keys)
    return duckdb.sql(f"""
        with a as (select {joined}, count(*) as total_admissions,
                          count(*) filter (where is_csap) as csap_admissions
                   from admissions group by all),
             p as (select {joined}, sum(population) as population from population group by all)
        select a.*, a.csap_admissions / a.total_admissions as csap_proportion, p.population,
               a.total_admissions / p.population * 10000 as admission_rate_per_10k,
               a.csap_admissions / p.population * 10000 as csap_rate_per_10k
        from a left join p on {matches}""").arrow().read_all()


def rows_by_key(table, keys):
    columns = keys + ["total_admissions", "csap_admissions", "csap_proportion", "population",
                      "admission_rate_per_10k", "csap_rate_per_10k"]
    records = table.select(columns).to_pylist()
    return sorted(records, key=lambda record: [(record[key] is None, record[key] or "") for key in keys])


@pytest.mark.parametrize("keys", [["municipality_residence", "sex"], ["municipality_residence", "sex", "age_band"]])
def test_rates_by_sex_and_age_band_equal_a_hand_computation(inputs, by_sex_and_age, keys):
    engine, admissions, _ = inputs
    rows, people, raw = by_sex_and_age
    got = rows_by_key(engine.evaluate_csap(admissions, by=keys, population=people).to_pyarrow(), keys)
    expected = rows_by_key(hand_rates(hand_admissions(admissions, raw), hand_population(rows), keys), keys)
    assert len(got) == len(expected) > 40
    for have, want in zip(got, expected):
        assert [have[key] for key in keys] == [want[key] for key in keys]
        assert (have["total_admissions"], have["csap_admissions"]) == (want["total_admissions"],
                                                                         want["csap_admissions"])
        for name in ["csap_proportion", "population", "admission_rate_per_10k", "csap_rate_per_10k"]:
            assert have[name] == pytest.approx(want[name], rel=1e-12), (name, have)
    # Both sexes of the file meet their population: SIH's 3 and the table's 2 are both F.
    assert {record["sex"] for record in got if record["population"] is not None} == {"M", "F"}
    # No admission is lost to a group without a key.
    assert sum(record["total_admissions"] for record in got) == admissions.num_rows


def test_population_sex_and_band_come_out_canonical(by_sex_and_age):
    rows, people, _ = by_sex_and_age
    assert people.num_rows == len(rows)
    assert set(people.column("sex").to_pylist()) == {"M", "F"}
    bands = people.column("age_band").to_pylist()
    assert set(bands) == {five_year_band(low) for low in range(0, 85, 5)} | {None}
    # The rows of age not stated keep their people, without a band.
    assert bands.count(None) == sum(row[3] == "9999" for row in rows)


@pytest.mark.parametrize("archive", [
    b"PK\x03\x04" + b"\x00" * 60,  # opens like a ZIP, holds nothing
    poptcu_archive()[:-30],  # cut before its central directory ends
])
def test_a_population_archive_that_does_not_open_is_a_corrupt_payload(datasus, archive):
    primary, _ = datasus
    primary.publish("dissemin/publicos/IBGE/POPTCU/POPTBR02.zip", content=archive)
    with pytest.raises(vantora.CorruptPayload) as raised:
        vantora.Engine(max_retries=0).fetch("datasus.population", year=2002)
    assert "Arquivo ZIP inválido: " in str(raised.value)
