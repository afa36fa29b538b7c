"""A user's script, checked with mypy --strict against the package's stubs: every use
below must type-check, assert_type pins the result types a user relies on, and each
`type: ignore` marks a misuse the stubs must refuse (an ignore left unused is an error
under --strict, so a stub that grew too loose fails the check)."""
from __future__ import annotations

import pathlib

import polars
from typing_extensions import assert_type

import vantora


def morbidity_summary(engine: vantora.Engine) -> dict[str, int | float | None]:
    batch: vantora.RecordBatchWrapper = engine.fetch("datasus.sih", jurisdiction="AC", year=2022, month=3)
    rows: int = len(batch) + batch.num_rows + batch.num_columns
    names: list[str] = batch.column_names()
    batch.write_parquet("sih.parquet")
    batch.export_fair_manifest("manifest.json")
    array_address, schema_address = batch.to_arrow_pointers()
    print(rows, names, array_address + schema_address, repr(batch))
    frame = batch.to_polars()
    print(frame.height)
    return engine.evaluate_csap(batch, reference_population=10_000)


def codes() -> list[str | None]:
    dv: int = vantora.calculate_ibge_dv("355030")
    code: str = vantora.harmonize_ibge_code("355030")
    latitude, longitude = vantora.s2_cell_to_coord(vantora.latlng_to_s2(-23.55, -46.63))
    group: int | None = vantora.classify_cid10("J45")
    yll: int = vantora.compute_apvp([30, 45, 80], cutoff_age=75)
    rate: float = vantora.compute_apvp_rate(yll, 1_000)
    roi: float = vantora.compute_roi(1000.0, 100.0, attributable_fraction=0.5)
    sigtap: tuple[int, int, int, int, int] = vantora.parse_sigtap_code("0305010107")
    print(dv, latitude + longitude + rate + roi, group, sigtap, vantora.is_csap("J45"))
    return [code, vantora.map_icd10_to_icd11("J45"), vantora.lookup_atc("A10BA02"), vantora.__version__]


def accessors(engine: vantora.Engine) -> list[vantora.RecordBatchWrapper]:
    return [
        engine.hospital_morbidity.fetch(jurisdiction="AC", years=[2021, 2022], month=3),
        engine.vital_statistics.fetch("SINASC", jurisdiction="AP", year=2019),
        engine.notifications.fetch(disease="ZIKA", year=2021),
        engine.global_climate.fetch_reanalysis(year=2020, grid_type="h3"),
    ]


def published(engine: vantora.Engine) -> vantora.RecordBatchWrapper:
    def heard(files_done: int, files_total: int, bytes_done: int) -> None:
        print(files_done, files_total, bytes_done)

    engine.fetch("datasus.sih", jurisdiction="all", year=2022, progress=heard)
    engine.fetch("datasus.sih", jurisdiction="AC", year=2022, progress=True)
    return engine.list_files("datasus.siasus", jurisdiction=["SP"], year=range(2019, 2021),
                             extra_filters={"group": "PA"})


def kept(engine: vantora.Engine, root: pathlib.Path) -> list[str]:
    report = engine.write_dataset(root, "datasus.sih", jurisdiction=["AC", "RR"], year=2022, month=[1, 2],
                                  where={"DIAG_PRINC": ["J18*"]})
    return [str(entry["output"]) for entry in report if entry["written"]]


def misuses(engine: vantora.Engine, batch: vantora.RecordBatchWrapper) -> None:
    vantora.calculate_ibge_dv(355030)  # type: ignore[arg-type]
    vantora.latlng_to_s2(-23.5, -46.6, level="30")  # type: ignore[arg-type]
    engine.fetch("datasus.sih", extra_filters={"group": 1})  # type: ignore[dict-item]
    engine.fetch("datasus.sih", yaer=2022)  # type: ignore[call-arg]
    engine.fetch("datasus.sih", progress="yes")  # type: ignore[arg-type]
    engine.list_files("datasus.sih", year="2022")  # type: ignore[arg-type]
    batch.write_parquet(None)  # type: ignore[arg-type]
    engine.write_dataset("datasus.sih", jurisdiction="AC")  # type: ignore[call-arg]
    batch.num_rows = 3  # type: ignore[misc]


def result_types(engine: vantora.Engine, batch: vantora.RecordBatchWrapper) -> None:
    assert_type(vantora.map_icd9_to_icd10("250"), str | None)
    assert_type(vantora.s2_cell_to_coord(1), tuple[float, float])
    assert_type(engine.source_count(), int)
    assert_type(engine.version(), str)
    assert_type(engine.validate_biological_consistency("O80", "F", 30), bool)
    assert_type(batch.__dlpack_device__(), tuple[int, int])
    assert_type(batch.to_polars(), "polars.DataFrame")


if __name__ == "__main__":
    print(codes(), vantora.Engine().list_sources())
