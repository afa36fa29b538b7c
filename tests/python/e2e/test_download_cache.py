"""Engine(cache_dir=...): downloads kept on disk, served again without a transfer while the server
lists them unchanged, served with a warning when the server cannot be reached, and fetched again
when the copy on disk was changed."""
import hashlib
import json
import logging
import logging.handlers
import multiprocessing
import os

import pytest

import vantora

from datasus_servers import DATA, DATASUS_PATHS, PRIMARY_HOST

SIH = dict(source_id="datasus.sih", jurisdiction="AC", year=2022, month=3)
SIH_FILE = "RDAC2203.dbc"
SIH_LOCATION = f"ftp://{PRIMARY_HOST}/{DATASUS_PATHS[SIH_FILE]}"
OFFLINE_NOTICE = ("⚠ [Vantora] Servidor inacessível. Servindo cópia do cache de downloads para "
                  f"'datasus.sih': {SIH_LOCATION}")

# Requests of one file each, and the file each one reads.
REQUESTS = [
    (SIH, SIH_FILE),
    (dict(source_id="datasus.sim", jurisdiction="RR", year=2022), "DORR2022.dbc"),
    (dict(source_id="datasus.sinasc", jurisdiction="AP", year=2019), "DNAP2019.dbc"),
]


def sha256_of(data: bytes) -> str:
    return hashlib.sha256(data).hexdigest()


def cached_file(cache, name):
    return cache / PRIMARY_HOST / DATASUS_PATHS[name]


def manifest_of(batch, tmp_path):
    path = tmp_path / "manifest.json"
    batch.export_fair_manifest(str(path))
    return json.loads(path.read_text(encoding="utf-8"))


def fetch(engine, request):
    request = dict(request)
    return engine.fetch(request.pop("source_id"), **request)


@pytest.fixture
def cache(tmp_path):
    return tmp_path / "downloads"


@pytest.fixture
def vantora_log():
    """The records the "vantora" logger passes on during the test (pytest's own capture is off)."""
    logger = logging.getLogger("vantora")
    handler = logging.handlers.BufferingHandler(capacity=10_000)
    level = logger.level
    logger.setLevel(logging.INFO)
    logger.addHandler(handler)
    yield handler.buffer
    logger.removeHandler(handler)
    logger.setLevel(level)


@pytest.fixture
def filled(servers, cache, tmp_path):
    """The SIH file published and fetched once through a cache: (primary, table, manifest)."""
    primary, _ = servers
    primary.publish(SIH_FILE)
    batch = fetch(vantora.Engine(cache_dir=cache), SIH)
    assert primary.retrievals[SIH_FILE] == 1
    return primary, batch.to_pyarrow(), manifest_of(batch, tmp_path)


@pytest.mark.parametrize("same_engine", [True, False])
def test_a_file_listed_unchanged_is_served_from_the_cache_without_a_transfer(servers, cache, tmp_path, same_engine):
    primary, _ = servers
    served = primary.publish(SIH_FILE)
    engine = vantora.Engine(cache_dir=cache)
    first = fetch(engine, SIH)
    assert primary.retrievals[SIH_FILE] == 1
    assert cached_file(cache, SIH_FILE).read_bytes() == served.read_bytes()

    again = fetch(engine if same_engine else vantora.Engine(cache_dir=cache), SIH)
    assert primary.retrievals[SIH_FILE] == 1
    assert again.to_pyarrow().equals(first.to_pyarrow())
    manifest = manifest_of(again, tmp_path)
    # The digest is that of the bytes served, whichever way they came.
    assert manifest["sources"][0]["sha256_raw_payload"] == sha256_of(served.read_bytes())
    assert manifest["pipeline_steps"] == ["download", "cache_reuse", "explode_dbc", "decode", "map"]


@pytest.mark.parametrize("outage", ["stall", "refuse"])
def test_with_the_server_down_the_cached_copy_is_served_and_said_to_be(servers, filled, cache, tmp_path, vantora_log,
                                                                        outage):
    primary, table, fresh = filled
    for server in servers:
        getattr(server, outage)()

    served = fetch(vantora.Engine(cache_dir=cache, timeout=0.5, max_retries=0), SIH)
    assert served.to_pyarrow().equals(table)
    warnings = [record.getMessage() for record in vantora_log if record.levelno == logging.WARNING]
    assert warnings == [OFFLINE_NOTICE]
    manifest = manifest_of(served, tmp_path)
    assert manifest["sources"][0]["sha256_raw_payload"] == fresh["sources"][0]["sha256_raw_payload"]
    assert manifest["pipeline_steps"] == ["download", "cache_offline", "explode_dbc", "decode", "map"]


def test_with_the_server_down_and_no_cached_copy_the_request_fails(servers, cache):
    for server in servers:
        server.refuse()
    with pytest.raises(vantora.SourceUnavailable):
        fetch(vantora.Engine(cache_dir=cache, timeout=0.5, max_retries=0), SIH)
    assert not cached_file(cache, SIH_FILE).exists()


def flip_first_byte(path):
    data = bytearray(path.read_bytes())
    data[0] ^= 0xFF
    path.write_bytes(bytes(data))


def cut_in_half(path):
    path.write_bytes(path.read_bytes()[: path.stat().st_size // 2])


@pytest.mark.parametrize("tamper", [flip_first_byte, cut_in_half, os.remove])
def test_a_cached_copy_changed_on_disk_is_fetched_again(filled, cache, tamper):
    primary, table, _ = filled
    tamper(cached_file(cache, SIH_FILE))

    again = fetch(vantora.Engine(cache_dir=cache), SIH)
    assert primary.retrievals[SIH_FILE] == 2
    assert again.to_pyarrow().equals(table)
    assert cached_file(cache, SIH_FILE).read_bytes() == (DATA / SIH_FILE).read_bytes()


def shift_modification_time(path):
    stat = path.stat()
    os.utime(path, (stat.st_atime, stat.st_mtime - 86400))


def replace_with_another_month(path):
    path.write_bytes((DATA / "RDRR9504.dbc").read_bytes())


@pytest.mark.parametrize("change", [shift_modification_time, replace_with_another_month])
def test_a_file_the_server_lists_changed_is_fetched_again(filled, cache, change):
    primary, _, _ = filled
    served = primary.root / DATASUS_PATHS[SIH_FILE]
    change(served)

    again = fetch(vantora.Engine(cache_dir=cache), SIH)
    assert primary.retrievals[SIH_FILE] == 2
    assert again.to_pyarrow().equals(fetch(vantora.Engine(), SIH).to_pyarrow())
    assert cached_file(cache, SIH_FILE).read_bytes() == served.read_bytes()
    # The copy now stands for the file as listed: the next request transfers nothing.
    fetch(vantora.Engine(cache_dir=cache), SIH)
    assert primary.retrievals[SIH_FILE] == 3


def fetch_everything(cache, turn):
    """Fetches every request, starting at a different one in each process; the rows of each."""
    engine = vantora.Engine(cache_dir=cache)
    order = REQUESTS[turn:] + REQUESTS[:turn]
    return {name: fetch(engine, request).num_rows for request, name in order}


def test_processes_filling_one_cache_at_once_leave_every_file_whole(servers, cache):
    primary, _ = servers
    for _, name in REQUESTS:
        primary.publish(name)
    with multiprocessing.get_context("spawn").Pool(4) as pool:
        rows = pool.starmap(fetch_everything, [(str(cache), turn % len(REQUESTS)) for turn in range(4)])
    assert all(counts == rows[0] for counts in rows)

    for _, name in REQUESTS:
        kept = cached_file(cache, name)
        assert sha256_of(kept.read_bytes()) == sha256_of((DATA / name).read_bytes()), name
        facts = json.loads((kept.parent / f".{name}.facts.json").read_text())
        assert facts["sha256"] == sha256_of(kept.read_bytes()) and facts["size"] == kept.stat().st_size
    leftovers = [path for path in cache.rglob("*.part*")]
    assert leftovers == []


def test_a_cache_that_cannot_be_written_costs_a_warning_not_the_data(servers, tmp_path, vantora_log):
    primary, _ = servers
    primary.publish(SIH_FILE)
    not_a_directory = tmp_path / "downloads"
    not_a_directory.write_text("a file where the cache should be")

    batch = fetch(vantora.Engine(cache_dir=not_a_directory), SIH)
    assert batch.to_pyarrow().equals(fetch(vantora.Engine(), SIH).to_pyarrow())
    warnings = [record.getMessage() for record in vantora_log if record.levelno == logging.WARNING]
    assert len(warnings) == 1 and warnings[0].startswith(
        f"⚠ [Vantora] Não foi possível guardar no cache de downloads: {SIH_LOCATION} (")


def test_a_file_the_server_no_longer_has_is_not_served_from_the_cache(filled, cache, vantora_log):
    primary, _, _ = filled
    primary.clear()
    with pytest.raises(vantora.FileNotPublished):
        fetch(vantora.Engine(cache_dir=cache, timeout=0.5, max_retries=0), SIH)
    assert not any("cache de downloads" in record.getMessage() for record in vantora_log)
