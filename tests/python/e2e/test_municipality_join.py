"""The municipality table joined to a fetched SIH batch, as the README shows it."""
import vantora


def test_sih_admissions_by_name_of_the_municipality_of_residence(servers):
    primary, _ = servers
    primary.publish("RDAC2203.dbc")
    sih = vantora.Engine().fetch("datasus.sih", jurisdiction="AC", year=2022, month=3)

    named = sih.to_polars().join(vantora.municipalities().to_polars(), left_on="municipality_residence", right_on="ibge7", how="left")

    assert named.height == sih.num_rows
    rows = named.select("municipality_residence", "name", "uf").to_dicts()
    assert {"municipality_residence": "1200401", "name": "Rio Branco", "uf": "AC"} in rows
    # Admissions in Acre: mostly its residents, a few from neighbouring states; every code has a name.
    assert all(row["name"] for row in rows)
    assert sum(row["uf"] == "AC" for row in rows) > 0.9 * len(rows)
