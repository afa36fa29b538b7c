"""What a user keeps of a batch: a Parquet file that carries its provenance, a pandas
DataFrame, its length and its repr."""
import json

import pandas as pd
import pyarrow as pa
import pyarrow.parquet as pq
import pytest

import vantora

SIH_AC_2022_03 = "ftp://ftp.datasus.gov.br/dissemin/publicos/SIHSUS/200801_/Dados/RDAC2203.dbc"


def test_parquet_round_trips_values_types_and_the_manifest(wrapper, tmp_path):
    target = tmp_path / "sih.parquet"
    wrapper.write_parquet(str(target))
    table = pq.read_table(target)
    # Every Arrow type comes back as it was (uint16, date32, bool, nullability).
    assert table.replace_schema_metadata(None).equals(pa.Table.from_batches([wrapper.to_pyarrow()]))
    assert table.schema.field("length_of_stay_days").type == pa.uint16()
    assert not table.schema.field("record_id").nullable

    metadata = pq.read_metadata(target)
    assert all(metadata.row_group(0).column(i).compression == "ZSTD" for i in range(metadata.num_columns))
    wrapper.export_fair_manifest(str(tmp_path / "manifest.json"))
    # The same document export_fair_manifest writes, byte for byte.
    assert metadata.metadata[b"vantora.provenance"] == (tmp_path / "manifest.json").read_bytes()
    document = json.loads(metadata.metadata[b"vantora.provenance"])
    assert document["sources"][0]["uri"] == SIH_AC_2022_03


def test_parquet_overwrites_an_existing_file(wrapper, tmp_path):
    target = tmp_path / "sih.parquet"
    target.write_bytes(b"not parquet" * 100_000)
    wrapper.write_parquet(path=str(target))
    assert pq.read_metadata(target).num_rows == wrapper.num_rows


@pytest.mark.parametrize(
    "path, error, pattern",
    [
        ("missing/sih.parquet", ValueError, "^Erro ao gravar arquivo Parquet: .*No such file or directory"),
        ("", ValueError, "^Erro ao gravar arquivo Parquet: "),
        (None, TypeError, "path"),
        ("sih.parquet\x00.json", ValueError, "^write_parquet\\(\\): argument 'path' contains an embedded null byte$"),
    ],
)
def test_parquet_refusals(wrapper, tmp_path, path, error, pattern):
    argument = None if path is None else (str(tmp_path / path) if path else "")
    with pytest.raises(error, match=pattern):
        wrapper.write_parquet(argument)
    assert not (tmp_path / "missing").exists()


def test_parquet_refuses_path_objects_as_the_manifest_export_does(wrapper, tmp_path):
    with pytest.raises(TypeError, match="path"):
        wrapper.write_parquet(tmp_path / "sih.parquet")


def test_to_pandas_matches_the_pyarrow_conversion(wrapper):
    expected = wrapper.to_pyarrow()
    frame = wrapper.to_pandas()
    assert frame.shape == (wrapper.num_rows, wrapper.num_columns)
    assert list(frame.columns) == wrapper.column_names()
    pd.testing.assert_frame_equal(frame, expected.to_pandas())
    assert frame["length_of_stay_days"].sum() == sum(expected.column("length_of_stay_days").to_pylist())


def test_to_pandas_with_arrow_dtypes_keeps_every_arrow_type(wrapper):
    expected = wrapper.to_pyarrow()
    frame = wrapper.to_pandas(arrow_dtypes=True)
    pd.testing.assert_frame_equal(frame, expected.to_pandas(types_mapper=pd.ArrowDtype))
    for field in expected.schema:
        assert isinstance(frame.dtypes[field.name], pd.ArrowDtype)
        assert frame.dtypes[field.name].pyarrow_dtype == field.type


@pytest.mark.parametrize("value", [1, 0, "yes", None])
def test_to_pandas_switch_takes_only_bools(wrapper, value):
    with pytest.raises(TypeError, match="arrow_dtypes"):
        wrapper.to_pandas(arrow_dtypes=value)


def test_len_and_repr(wrapper):
    assert len(wrapper) == wrapper.num_rows == 4185
    assert repr(wrapper) == (f"RecordBatchWrapper(source='{SIH_AC_2022_03}', "
                             f"num_rows=4185, num_columns={wrapper.num_columns})")


def test_signatures_of_the_output_methods():
    for name, signature in [("write_parquet", "($self, path)"), ("to_pandas", "($self, arrow_dtypes=False)")]:
        assert getattr(vantora.RecordBatchWrapper, name).__text_signature__ == signature
