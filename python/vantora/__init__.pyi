# Types of the vantora extension module (the package's __init__ is native code).
# Parameters keep the names and defaults of the runtime text signatures; the binding
# matches arguments by position or keyword, so none is positional-only.
import os
from collections.abc import Callable, Iterable, Sequence
from typing import Any, Literal, final, overload

import polars
import pandas  # type: ignore[import-untyped, unused-ignore]
import pyarrow  # type: ignore[import-untyped, unused-ignore]
from typing_extensions import CapsuleType, TypeAlias
import datetime

_WhereForm: TypeAlias = (
    str | int | float | datetime.date | tuple[int | float, int | float] | tuple[datetime.date, datetime.date]
)
_Where: TypeAlias = dict[str, _WhereForm | list[_WhereForm]]

__version__: str

def calculate_ibge_dv(code_6_digits: str) -> int: ...
def harmonize_ibge_code(raw_code: str) -> str: ...
def latlng_to_h3(lat: float, lng: float, resolution: int) -> int: ...
def latlng_to_s2(lat: float, lon: float, level: int | None = None) -> int: ...
def coord_to_s2_cell(lat: float, lon: float, level: int | None = None) -> int: ...
def s2_cell_to_coord(cell_id: int) -> tuple[float, float]: ...
def compute_apvp(ages: Sequence[int], cutoff_age: int | None = None) -> int: ...
def compute_apvp_rate(total_apvp: int, population: int) -> float: ...
def classify_cid10(cid: str) -> int | None: ...
def is_csap(cid: str) -> bool: ...
def map_icd9_to_icd10(icd9: str) -> str | None: ...
def map_icd10_to_icd9(icd10: str) -> str | None: ...
def map_icd10_to_icd11(icd10: str) -> str | None: ...
def map_icd10_to_snomed(icd10: str) -> str | None: ...
def is_amputation_procedure(code: str) -> bool: ...
def is_dialysis_procedure(code: str) -> bool: ...
def parse_sigtap_code(code: str) -> tuple[int, int, int, int, int]: ...
def lookup_atc(atc_code: str) -> str | None: ...
def map_atc_to_rxnorm(atc_code: str) -> str | None: ...
def compute_roi(avoidable_cost: float, investment: float, attributable_fraction: float) -> float: ...
def municipalities() -> RecordBatchWrapper: ...
def read_dbc(
    path: str | os.PathLike[str] | Sequence[str | os.PathLike[str]],
    source_id: str | None = None,
    columns: Sequence[str] | None = None,
    labels: bool = False,
    *,
    where: _Where | None = None,
) -> RecordBatchWrapper: ...
def read_dbf(
    path: str | os.PathLike[str] | Sequence[str | os.PathLike[str]],
    source_id: str | None = None,
    columns: Sequence[str] | None = None,
    labels: bool = False,
    encoding: str | None = None,
    *,
    where: _Where | None = None,
) -> RecordBatchWrapper: ...

@final
class Engine:
    def __new__(
        cls,
        *,
        timeout: float = 30.0,
        min_rate: int = 1024,
        min_rate_window: float = 60.0,
        max_download_bytes: int = 4294967296,
        max_retries: int = 3,
        snapshot_dir: str | os.PathLike[str] | None = None,
        connections_per_host: int = 4,
        cache_dir: str | os.PathLike[str] | None = None,
    ) -> Engine: ...
    @property
    def hospital_morbidity(self) -> HospitalMorbidityAccessor: ...
    @property
    def vital_statistics(self) -> VitalStatisticsAccessor: ...
    @property
    def notifications(self) -> NotificationsAccessor: ...
    @property
    def global_climate(self) -> GlobalClimateAccessor: ...
    def list_sources(self) -> list[str]: ...
    def source_count(self) -> int: ...
    def fetch(
        self,
        source_id: str,
        jurisdiction: str | Iterable[str] | None = None,
        year: int | Iterable[int] = 2024,
        month: int | Iterable[int] | None = None,
        harmonize_ibge: bool = True,
        assign_h3: int | None = None,
        enrich_csap: bool = False,
        extra_filters: dict[str, str] | None = None,
        *,
        strict: bool = False,
        columns: Literal["all"] | Sequence[str] | None = None,
        labels: bool = False,
        where: _Where | None = None,
        progress: bool | Callable[[int, int, int], object] | None = None,
    ) -> RecordBatchWrapper: ...
    def list_files(
        self,
        source_id: str,
        jurisdiction: str | Iterable[str] | None = None,
        year: int | Iterable[int] | None = None,
        month: int | Iterable[int] | None = None,
        extra_filters: dict[str, str] | None = None,
    ) -> RecordBatchWrapper: ...
    def stream(
        self,
        source_id: str,
        jurisdiction: str | Iterable[str] | None = None,
        year: int | Iterable[int] = 2024,
        month: int | Iterable[int] | None = None,
        harmonize_ibge: bool = True,
        assign_h3: int | None = None,
        enrich_csap: bool = False,
        extra_filters: dict[str, str] | None = None,
        *,
        strict: bool = False,
        columns: Literal["all"] | Sequence[str] | None = None,
        labels: bool = False,
        where: _Where | None = None,
    ) -> BatchStream: ...
    def write_dataset(
        self,
        path: str | os.PathLike[str],
        source_id: str,
        jurisdiction: str | Iterable[str] | None = None,
        year: int | Iterable[int] = 2024,
        month: int | Iterable[int] | None = None,
        harmonize_ibge: bool = True,
        assign_h3: int | None = None,
        enrich_csap: bool = False,
        extra_filters: dict[str, str] | None = None,
        *,
        strict: bool = False,
        columns: Literal["all"] | Sequence[str] | None = None,
        labels: bool = False,
        where: _Where | None = None,
    ) -> list[dict[str, Any]]: ...
    def describe(self, source_id: str) -> dict[str, Any]: ...
    @overload
    def evaluate_csap(
        self,
        wrapper: RecordBatchWrapper,
        reference_population: float | None = None,
        *,
        by: None = None,
        population: None = None,
    ) -> dict[str, int | float | None]: ...
    @overload
    def evaluate_csap(
        self,
        wrapper: RecordBatchWrapper,
        reference_population: None = None,
        *,
        by: Sequence[str],
        population: Any | None = None,
    ) -> RecordBatchWrapper: ...
    def validate_biological_consistency(self, icd10: str, sex: str, age_years: int) -> bool: ...
    def version(self) -> str: ...

@final
class BatchStream:
    def __iter__(self) -> BatchStream: ...
    def __next__(self) -> RecordBatchWrapper: ...
    def __arrow_c_stream__(self, requested_schema: object | None = None) -> CapsuleType: ...
    def close(self) -> None: ...
    @property
    def files(self) -> list[dict[str, Any]]: ...

@final
class RecordBatchWrapper:
    @property
    def num_rows(self) -> int: ...
    @property
    def num_columns(self) -> int: ...
    @property
    def files(self) -> list[dict[str, str | int]]: ...
    def __len__(self) -> int: ...
    def column_names(self) -> list[str]: ...
    def to_arrow_pointers(self) -> tuple[int, int]: ...
    def __arrow_c_schema__(self) -> CapsuleType: ...
    def __arrow_c_array__(self, _requested_schema: object | None = None) -> tuple[CapsuleType, CapsuleType]: ...
    def __arrow_c_stream__(self, requested_schema: object | None = None) -> CapsuleType: ...
    def __dlpack_device__(self) -> tuple[int, int]: ...
    def __dlpack__(
        self,
        stream: object | None = None,
        _max_version: object | None = None,
        _dl_device: object | None = None,
        _copy: object | None = None,
    ) -> Any: ...
    def to_pyarrow(self) -> pyarrow.RecordBatch: ...
    def to_polars(self) -> polars.DataFrame: ...
    def to_pandas(self, arrow_dtypes: bool = False) -> pandas.DataFrame: ...
    def write_parquet(self, path: str) -> None: ...
    def export_fair_manifest(self, path: str) -> None: ...

@final
class HospitalMorbidityAccessor:
    def fetch(
        self,
        jurisdiction: str | None = None,
        year: int | None = None,
        years: Sequence[int] | None = None,
        month: int | None = None,
        harmonize_ibge: bool = True,
        assign_h3: int | None = None,
        enrich_csap: bool = True,
        *,
        columns: Literal["all"] | Sequence[str] | None = None,
        labels: bool = False,
    ) -> RecordBatchWrapper: ...

@final
class VitalStatisticsAccessor:
    def fetch(
        self,
        source: str = "SIM",
        jurisdiction: str | None = None,
        year: int = 2024,
        month: int | None = None,
        harmonize_ibge: bool = True,
        assign_h3: int | None = None,
        *,
        columns: Literal["all"] | Sequence[str] | None = None,
        labels: bool = False,
    ) -> RecordBatchWrapper: ...

@final
class NotificationsAccessor:
    def fetch(
        self,
        disease: str = "DENG",
        jurisdiction: str | None = None,
        year: int = 2024,
        month: int | None = None,
        harmonize_ibge: bool = True,
        assign_h3: int | None = None,
        *,
        columns: Literal["all"] | Sequence[str] | None = None,
        labels: bool = False,
    ) -> RecordBatchWrapper: ...

@final
class GlobalClimateAccessor:
    def fetch_reanalysis(
        self,
        jurisdiction: str | None = None,
        year: int = 2024,
        month: int | None = None,
        grid_type: str | None = None,
    ) -> RecordBatchWrapper: ...

class VantoraError(ValueError): ...
class InvalidRequest(VantoraError): ...
class FileNotPublished(VantoraError): ...
class SourceUnavailable(VantoraError): ...
class CorruptPayload(VantoraError): ...
