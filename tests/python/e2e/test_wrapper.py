"""The batch wrapper: zero-copy hand-over to Arrow consumers and ownership of exports."""
import ctypes
import gc
import inspect
import json
import resource

import duckdb
import polars as pl
import pyarrow as pa
import pytest

from docstrings import summary
import vantora


def test_members_docstrings_and_signatures():
    members = {
        "column_names": ("($self)", "Nomes de todos os campos/colunas do lote."),
        "to_arrow_pointers": ("($self)", "Retorna os endereços de memória brutos (array_ptr, schema_ptr) para a C Data Interface."),
        "__arrow_c_array__": ("($self, _requested_schema=None)", "Protocolo Arrow PyCapsule: Retorna a tupla (schema, array) em PyCapsules para consumo Zero-Copy."),
        "__dlpack__": ("($self, stream=None, _max_version=None, _dl_device=None, _copy=None)", "Implementação do protocolo DLPack para interoperabilidade com PyTorch e tensores sem cópia."),
        "export_fair_manifest": ("($self, path)", "Exporta o manifesto FAIR W3C PROV-O em formato JSON-LD para o caminho de arquivo fornecido."),
    }
    for name, (signature, doc) in members.items():
        method = getattr(vantora.RecordBatchWrapper, name)
        assert method.__text_signature__ == signature
        assert summary(method) == doc
    assert summary(vantora.RecordBatchWrapper.num_rows) == "Quantidade de linhas contidas no lote colunar."
    with pytest.raises(TypeError, match="No constructor defined for RecordBatchWrapper"):
        vantora.RecordBatchWrapper()


def test_consumers_read_identical_values(wrapper):
    expected = wrapper.to_pyarrow()
    assert expected.num_rows == wrapper.num_rows and expected.schema.metadata is None
    assert pa.record_batch(wrapper).equals(expected)
    assert pa.table(wrapper).to_batches()[0].equals(expected)
    assert wrapper.__arrow_c_array__({"anything": 1})[0] is not None
    assert pl.DataFrame(wrapper).equals(pl.from_arrow(expected))
    assert wrapper.to_polars().equals(pl.from_arrow(expected))
    batch = wrapper  # duckdb resolves the Python name through the stream protocol
    counted = duckdb.sql("select count(*), sum(length_of_stay_days) from batch").fetchall()[0]
    assert counted == (expected.num_rows, sum(expected.column("length_of_stay_days").to_pylist()))


def test_exports_share_the_column_buffers(wrapper):
    first = wrapper.to_pyarrow().column("total_paid_amount").buffers()[1].address
    second = pa.record_batch(wrapper).column("total_paid_amount").buffers()[1].address
    assert first == second


def test_raw_pointers_import_into_pyarrow(wrapper):
    array_ptr, schema_ptr = wrapper.to_arrow_pointers()
    struct = pa.Array._import_from_c(array_ptr, schema_ptr)
    assert pa.RecordBatch.from_struct_array(struct).equals(wrapper.to_pyarrow())


def test_dlpack_device_and_delegation(wrapper):
    assert wrapper.__dlpack_device__() == (1, 0)
    # Neither pyarrow's batches nor polars' frames offer DLPack tensors.
    with pytest.raises(ValueError, match="^DLPack requer 'pyarrow' ou 'polars' instalado no ambiente Python$"):
        wrapper.__dlpack__()


def allocated():
    gc.collect()
    return pa.total_allocated_bytes()


def test_unimported_capsules_release_the_columns(datasus):
    primary, _ = datasus
    primary.clear()
    primary.publish("RDAC2203.dbc")
    before = allocated()
    wrapper = vantora.Engine().fetch("datasus.sih", jurisdiction="AC", year=2022, month=3)
    held = allocated()
    assert held > before
    capsules = wrapper.__arrow_c_array__()
    del wrapper
    assert allocated() >= held  # the capsules keep the columns alive
    del capsules
    assert allocated() == before


def test_imported_capsules_release_nothing_twice(wrapper):
    baseline = allocated()
    for _ in range(200):
        schema, array = wrapper.__arrow_c_array__()
        imported = pa.RecordBatch._import_from_c_capsule(schema, array)
        del schema, array
        del imported
    assert allocated() == baseline


def test_ten_thousand_export_cycles_keep_memory_flat(wrapper):
    baseline_bytes = allocated()
    baseline_rss = resource.getrusage(resource.RUSAGE_SELF).ru_maxrss
    for _ in range(10_000):
        wrapper.__arrow_c_schema__()
        wrapper.__arrow_c_array__()
        wrapper.__arrow_c_stream__()
    assert allocated() == baseline_bytes
    assert resource.getrusage(resource.RUSAGE_SELF).ru_maxrss - baseline_rss < 20_000  # KiB


def test_manifest_export(wrapper, tmp_path):
    first, second = tmp_path / "a.json", tmp_path / "b.json"
    wrapper.export_fair_manifest(str(first))
    wrapper.export_fair_manifest(path=str(second))
    assert first.read_bytes() == second.read_bytes()
    document = json.loads(first.read_text(encoding="utf-8"))
    assert list(document) == ["$schema", "engine", "execution_metadata", "sources", "pipeline_steps"]
    assert document["sources"][0]["source_name"] == "RawHealthDataPayload"
    assert document["sources"][0]["scope"] == "IngestionPayload"
    assert len(document["sources"][0]["sha256_raw_payload"]) == 64
    with pytest.raises(ValueError, match="^Erro ao gravar arquivo FAIR: "):
        wrapper.export_fair_manifest(str(tmp_path / "missing" / "m.json"))
    assert not (tmp_path / "missing").exists()
    with pytest.raises(TypeError, match="path"):
        wrapper.export_fair_manifest(tmp_path / "m.json")
