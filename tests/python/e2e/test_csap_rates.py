"""CSAP rates by group against a population table: the real SIH file of Acre, March 2022,
and the real resident-population table of 2001, both fetched through the engine from the
FTP stand-ins; the figures checked against duckdb over the same inputs."""
import duckdb
import pyarrow as pa
import pytest

import vantora


@pytest.fixture(scope="module")
def inputs(datasus):
    primary, _ = datasus
    primary.clear()
    primary.publish("RDAC2203.dbc")
    primary.publish("POPTBR01.DBF")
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
