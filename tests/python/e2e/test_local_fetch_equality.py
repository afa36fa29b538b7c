"""A local file read with its source gives exactly the batch a download of the same file
gives: the same bytes through the same mapping."""
import hashlib
import json

import pytest

import vantora
from datasus_servers import DATA

# (bundled file, the fetch that downloads it from the FTP stand-in)
SERVED = [
    ("RDAC2203.dbc", dict(source_id="datasus.sih", jurisdiction="AC", year=2022, month=3)),
    ("DORR2022.dbc", dict(source_id="datasus.sim", jurisdiction="RR", year=2022)),
    ("DNAP2019.dbc", dict(source_id="datasus.sinasc", jurisdiction="AP", year=2019)),
    ("HANTBR20.dbc", dict(source_id="datasus.sinan", year=2020, extra_filters={"disease": "HANT"})),
    ("ZIKABR21.dbc", dict(source_id="datasus.sinan", year=2021, extra_filters={"disease": "ZIKA"})),
    ("PAAP0607.dbc", dict(source_id="datasus.siasus", jurisdiction="AP", year=2006, month=7,
                          extra_filters={"sub_system": "pa"})),
    ("STAP0510.dbc", dict(source_id="datasus.cnes", jurisdiction="AP", year=2005, month=10)),
]


@pytest.mark.parametrize("name, fetch", SERVED)
@pytest.mark.parametrize("source_id", ["given", "auto"])
def test_a_local_read_equals_the_fetch_of_the_same_file(servers, tmp_path, name, fetch, source_id):
    primary, _ = servers
    primary.publish(name)
    fetched = vantora.Engine().fetch(**fetch).to_pyarrow()
    chosen = fetch["source_id"] if source_id == "given" else "auto"
    local = vantora.read_dbc(str(DATA / name), source_id=chosen)
    assert local.to_pyarrow().equals(fetched)

    manifest_path = tmp_path / "manifest.json"
    local.export_fair_manifest(str(manifest_path))
    manifest = json.loads(manifest_path.read_text(encoding="utf-8"))
    assert manifest["sources"][0]["uri"] == "file://" + str((DATA / name).resolve())
    assert manifest["sources"][0]["sha256_raw_payload"] == hashlib.sha256((DATA / name).read_bytes()).hexdigest()
    assert manifest["pipeline_steps"] == ["read_file", "explode_dbc", "decode", "map"]
