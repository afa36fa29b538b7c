"""The CSAP flag of admissions is unknown (null) until the CSAP enrichment classifies the
diagnosis: a query for the avoidable admissions of RDAC2203 must not answer 0 because the
enrichment was not asked for."""
import duckdb
import pyarrow as pa
import pytest

import vantora


def counts(table):
    connection = duckdb.connect()
    connection.register("admissions", table)
    return tuple(connection.execute("select count(*) filter (where is_csap), count(*) filter (where is_csap is null), "
                                    "count(*) from admissions").fetchall()[0])


@pytest.mark.parametrize("enrich_csap, csap_rows, unknown_rows, nullable", [
    (False, 0, 4185, True),
    (True, 556, 0, False),
])
def test_is_csap_is_null_until_enriched(servers, enrich_csap, csap_rows, unknown_rows, nullable):
    primary, _ = servers
    primary.publish("RDAC2203.dbc")
    table = vantora.Engine().fetch("datasus.sih", jurisdiction="AC", year=2022, month=3,
                                   enrich_csap=enrich_csap).to_pyarrow()
    assert table.num_rows == 4185
    assert counts(table) == (csap_rows, unknown_rows, 4185)
    assert table.schema.field("is_csap") == pa.field("is_csap", pa.bool_(), nullable=nullable)
