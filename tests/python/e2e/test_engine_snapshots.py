"""Engine(snapshot_dir=...): every ingestion is stored, and served when the servers stop answering."""
import json

import pytest

import vantora

SIH = dict(source_id="datasus.sih", jurisdiction="AC", year=2022, month=3)
NOTICE = "⚠ [Vantora] Rede indisponível. Servindo snapshot local em cache para 'datasus.sih'."


def stop_answering(servers):
    for server in servers:
        server.stall()


@pytest.mark.parametrize("as_path", [False, True])
def test_a_stored_snapshot_is_served_when_the_servers_stop_answering(servers, tmp_path, capfd, as_path):
    primary, _ = servers
    primary.publish("RDAC2203.dbc")
    directory = tmp_path / "snapshots"
    engine = vantora.Engine(snapshot_dir=directory if as_path else str(directory), timeout=0.5, max_retries=0)
    fresh = engine.fetch(**SIH).to_pyarrow()
    assert any(directory.rglob("*.parquet"))
    capfd.readouterr()

    stop_answering(servers)
    served = engine.fetch(**SIH)
    assert NOTICE in capfd.readouterr().out
    assert served.to_pyarrow().equals(fresh)
    manifest_path = tmp_path / "manifest.json"
    served.export_fair_manifest(str(manifest_path))
    manifest = json.loads(manifest_path.read_text(encoding="utf-8"))
    # Nothing was received: no payload digest, and the step that served the rows.
    assert manifest["sources"][0]["sha256_raw_payload"] == ""
    assert manifest["pipeline_steps"][0] == "snapshot_fallback"


def test_without_a_snapshot_directory_nothing_is_served(servers, tmp_path):
    primary, _ = servers
    primary.publish("RDAC2203.dbc")
    engine = vantora.Engine(timeout=0.5, max_retries=0)
    engine.fetch(**SIH)
    stop_answering(servers)
    with pytest.raises(vantora.SourceUnavailable):
        engine.fetch(**SIH)


@pytest.mark.parametrize("value", [["a"], ["a", "b"], 3])
def test_snapshot_dir_must_be_one_path(value):
    with pytest.raises(TypeError, match="snapshot_dir"):
        vantora.Engine(snapshot_dir=value)
