"""Leitura e gravação distribuídas das fontes do DATASUS com o Dask.

`read_datasus` devolve um `dask.dataframe.DataFrame` com uma partição por arquivo publicado;
`write_dataset` grava um conjunto Parquet particionado num cluster `distributed`, uma chamada
de `Engine.write_dataset` por arquivo. Ambas listam os arquivos no cliente (`Engine.list_files`,
sem download) e cada processo worker usa o seu próprio `Engine(**engine_options)`, criado na
primeira tarefa e mantido para as seguintes (com o cache de listagens de diretório do motor).

Um mês publicado em partes ("a", "b", ...) é uma só partição e uma só gravação: o motor lê
as partes de um mês juntas e não seleciona uma parte isolada.

Needs the `vantora[dask]` extra (dask[dataframe] and distributed); `import vantora` never
imports this module.
"""
from __future__ import annotations

import functools
import os
import threading
from collections.abc import Iterable, Mapping, Sequence
from typing import TYPE_CHECKING, Any, Literal, NamedTuple, TypeVar

import dask.dataframe as dd
import pandas as pd  # type: ignore[import-untyped, unused-ignore]
import pyarrow as pa  # type: ignore[import-untyped, unused-ignore]
from dask.base import compute
from dask.delayed import delayed

import vantora

if TYPE_CHECKING:
    from distributed import Client

    from vantora import _Where

__all__ = ["read_datasus", "write_dataset"]

# dask leaves these entry points unannotated; they are called through Any.
_from_map: Any = dd.from_map
_compute: Any = compute

Columns = Literal["all"] | Sequence[str] | None
EngineOptions = Mapping[str, Any] | None

_Scalar = TypeVar("_Scalar", str, int)

NOTHING_PUBLISHED = "Nenhum arquivo publicado de '{source}' para o pedido: {request}"


class FileRequest(NamedTuple):
    """What selects one published file (or the parts of one split month) in a fetch, and the
    server paths it reads."""

    jurisdiction: str | list[str] | None
    year: int
    month: int | None
    paths: tuple[str, ...]


# One engine per process and set of options: the tasks a worker runs share its connections'
# limits and its listing cache, so a request over a directory of thousands of files lists
# it once per worker rather than once per file.
_engines: dict[tuple[int, tuple[tuple[str, str], ...]], vantora.Engine] = {}
_engines_lock = threading.Lock()


def _engine(engine_options: EngineOptions) -> vantora.Engine:
    options = dict(engine_options or {})
    key = (os.getpid(), tuple(sorted((name, repr(value)) for name, value in options.items())))
    with _engines_lock:
        engine = _engines.get(key)
        if engine is None:
            engine = _engines[key] = vantora.Engine(**options)
        return engine


def _published(
    source_id: str,
    jurisdiction: str | Iterable[str] | None,
    year: int | Iterable[int] | None,
    month: int | Iterable[int] | None,
    extra_filters: dict[str, str] | None,
    engine_options: EngineOptions,
) -> list[FileRequest]:
    """The files of a request in the engine's order, the parts of a split month folded into one."""
    jurisdiction, year, month = _once(jurisdiction), _once(year), _once(month)
    listing = _engine(engine_options).list_files(
        source_id, jurisdiction=jurisdiction, year=year, month=month, extra_filters=extra_filters
    )
    requests: dict[tuple[str, int, int | None], FileRequest] = {}
    for row in listing.to_pyarrow().to_pylist():
        key = (row["jurisdiction"], row["year"], row["month"])
        known = requests.get(key)
        if known is None:
            place = _file_jurisdiction(row["jurisdiction"], jurisdiction)
            requests[key] = FileRequest(place, row["year"], row["month"], (row["path"],))
        else:
            requests[key] = known._replace(paths=known.paths + (row["path"],))
    if not requests:
        asked = {"jurisdiction": jurisdiction, "year": year, "month": month, "extra_filters": extra_filters}
        raise vantora.FileNotPublished(NOTHING_PUBLISHED.format(source=source_id, request=asked))
    return list(requests.values())


def _once(values: _Scalar | Iterable[_Scalar] | None) -> _Scalar | list[_Scalar] | None:
    # A generator would be spent by the listing before the per-file requests are built.
    if values is None or isinstance(values, (str, int)):
        return values
    return list(values)


def _file_jurisdiction(listed: str, asked: str | Iterable[str] | None) -> str | list[str] | None:
    # A national file (SINAN's "BR") serves every UF; fetch filters its rows to the UFs asked,
    # so the per-file read asks for those UFs, as the whole request would.
    if listed != "BR" or asked is None:
        return listed
    return asked if isinstance(asked, str) else list(asked)


def _to_pandas(table: pa.Table) -> pd.DataFrame:
    frame: pd.DataFrame = table.to_pandas(types_mapper=pd.ArrowDtype)
    return frame


def _conform(batch: pa.RecordBatch, schema: pa.Schema) -> pa.Table:
    """The batch with exactly the columns of schema, in its order and types: source_file, which
    fetch adds when a split month reads several parts, is dropped; a raw field a file of another
    era lacks is null, and one it types otherwise is cast (an impossible cast raises)."""
    columns = []
    for field in schema:
        if field.name in batch.schema.names:
            columns.append(batch.column(field.name).cast(field.type))
        else:
            columns.append(pa.nulls(batch.num_rows, field.type))
    return pa.Table.from_arrays(columns, schema=schema)


def _read_file(
    request: FileRequest,
    *,
    source_id: str,
    extra_filters: dict[str, str] | None,
    columns: Columns,
    where: _Where | None,
    engine_options: EngineOptions,
    schema: pa.Schema,
) -> pd.DataFrame:
    # strict: a partition never stands in for a month with a part it could not read.
    batch = _engine(engine_options).fetch(
        source_id,
        jurisdiction=request.jurisdiction,
        year=request.year,
        month=request.month,
        extra_filters=extra_filters,
        strict=True,
        columns=columns,
        where=where,
    )
    return _to_pandas(_conform(batch.to_pyarrow(), schema))


def _schema(
    source_id: str,
    first: FileRequest,
    extra_filters: dict[str, str] | None,
    columns: Columns,
    engine_options: EngineOptions,
) -> pa.Schema:
    """The columns every partition has.

    The canonical columns come from the source's description, with no download. Raw DBF
    fields (columns="all", or names the canonical schema lacks) depend on the file, so their
    types come from the first batch of the first file, streamed on the client.
    """
    engine = _engine(engine_options)
    canonical: pa.Schema = engine.describe(source_id)["schema"]
    if columns is None:
        return canonical
    if columns != "all" and all(name in canonical.names for name in columns):
        return pa.schema([canonical.field(name) for name in columns])
    stream = engine.stream(
        source_id,
        jurisdiction=first.jurisdiction,
        year=first.year,
        month=first.month,
        extra_filters=extra_filters,
        columns=columns,
    )
    try:
        header: pa.Schema = next(iter(stream)).to_pyarrow().schema
    finally:
        stream.close()
    if "source_file" in header.names and (columns == "all" or "source_file" not in columns):
        header = header.remove(header.get_field_index("source_file"))
    return header


def read_datasus(
    source_id: str,
    jurisdiction: str | Iterable[str] | None = None,
    year: int | Iterable[int] = 2024,
    month: int | Iterable[int] | None = None,
    *,
    columns: Columns = None,
    where: _Where | None = None,
    extra_filters: dict[str, str] | None = None,
    engine_options: Mapping[str, Any] | None = None,
) -> dd.DataFrame:
    """Um DataFrame do Dask com uma partição por arquivo do DATASUS que o pedido alcança.

    Os arquivos são listados no cliente, sem download; cada partição é um
    `Engine(**engine_options).fetch(...)` (strict) daquele arquivo, convertido para pandas com
    tipos do pyarrow (`pd.ArrowDtype`). As colunas canônicas são conhecidas antes de qualquer
    download (`Engine.describe(source_id)["schema"]`). Campos brutos do DBF (`columns="all"`)
    são os do primeiro arquivo, com os seus tipos, lido uma vez no cliente: nas demais
    partições um campo que o arquivo não tem fica nulo e um que só ele tem é descartado.
    `FileNotPublished` quando o servidor não publica nenhum arquivo do pedido.

    >>> frame = read_datasus("datasus.sih", jurisdiction="AC", year=2022, month=[1, 2, 3])
    >>> frame.npartitions
    3
    """
    files = _published(source_id, jurisdiction, year, month, extra_filters, engine_options)
    options = dict(engine_options or {})
    schema = _schema(source_id, files[0], extra_filters, columns, options)
    read = functools.partial(
        _read_file,
        source_id=source_id,
        extra_filters=extra_filters,
        columns=columns,
        where=where,
        engine_options=options,
        schema=schema,
    )
    meta = _to_pandas(schema.empty_table())
    frame: dd.DataFrame = _from_map(read, files, meta=meta, label="read-datasus", enforce_metadata=False)
    return frame


def _write_file(
    request: FileRequest,
    path: str,
    source_id: str,
    extra_filters: dict[str, str] | None,
    columns: Columns,
    where: _Where | None,
    engine_options: EngineOptions,
) -> list[dict[str, Any]]:
    try:
        report: list[dict[str, Any]] = _engine(engine_options).write_dataset(
            path,
            source_id,
            jurisdiction=request.jurisdiction,
            year=request.year,
            month=request.month,
            extra_filters=extra_filters,
            columns=columns,
            where=where,
        )
    except vantora.VantoraError as error:
        # The engine raises when the one file it was asked for fails, where a request of
        # several files reports it and writes the others: the gathered report does the same.
        return [_failed(remote, error) for remote in request.paths]
    return report


def _failed(remote: str, error: vantora.VantoraError) -> dict[str, Any]:
    return {"path": remote, "status": "failed", "rows": 0, "bytes": 0, "error": str(error), "output": None,
            "written": False}


def write_dataset(
    path: str | os.PathLike[str],
    source_id: str,
    jurisdiction: str | Iterable[str] | None = None,
    year: int | Iterable[int] = 2024,
    month: int | Iterable[int] | None = None,
    *,
    columns: Columns = None,
    where: _Where | None = None,
    extra_filters: dict[str, str] | None = None,
    engine_options: Mapping[str, Any] | None = None,
    client: Client | None = None,
) -> list[dict[str, Any]]:
    """Grava o conjunto Parquet particionado (source=/uf=/year=[/month=]) de um pedido nos
    workers, um arquivo por vez em cada um.

    Cada gravação chama `Engine(**engine_options).write_dataset(path, ...)` para um só arquivo
    e grava a sua própria partição; `path` precisa ser visível a todos os workers. Com
    `client=None` as gravações vão para o cliente `distributed` ativo (ou para o escalonador
    padrão do Dask sem nenhum). Devolve os relatórios de completude concatenados
    na ordem do pedido (path, status, rows, bytes, error, output, written), um por arquivo
    que o servidor lista; `FileNotPublished` quando ele não lista nenhum.

    >>> from distributed import Client
    >>> report = write_dataset("dados", "datasus.sih", jurisdiction="AC", year=2022, client=Client())
    """
    files = _published(source_id, jurisdiction, year, month, extra_filters, engine_options)
    options = dict(engine_options or {})
    # An absolute path: the workers of a local cluster need not share the client's directory.
    target = os.path.abspath(path)
    write = delayed(_write_file, pure=False)
    writes = [write(request, target, source_id, extra_filters, columns, where, options) for request in files]
    reports: Sequence[list[dict[str, Any]]]
    if client is None:
        reports = _compute(*writes)
    else:
        cluster: Any = client  # distributed leaves Client.compute and gather unannotated
        reports = cluster.gather(cluster.compute(writes))
    return [entry for report in reports for entry in report]
