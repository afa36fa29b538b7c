"""What a program catching the engine's errors sees, against real servers: the class tells
a file the server lacks from a server out of reach and from a file that arrived broken."""
import pytest

import vantora

SIH_PATH = "dissemin/publicos/SIHSUS/200801_/Dados/RDAC2203.dbc"
TRANSPORT_PREFIX = "Erro no cliente de transporte: "


def fetch_sih():
    return vantora.Engine().fetch("datasus.sih", jurisdiction="AC", year=2022, month=3)


def test_a_web_host_out_of_reach_is_source_unavailable_naming_the_location_tried(datasus):
    # No web host resolves inside the namespace.
    with pytest.raises(vantora.SourceUnavailable) as raised:
        vantora.Engine().fetch("global.who_gho", jurisdiction="SP", year=2022)
    text = str(raised.value)
    assert "\nCaminhos tentados: https://" in text
    assert text.count(TRANSPORT_PREFIX) == 1, text


def test_a_broken_file_on_a_mirror_is_a_corrupt_payload(servers):
    _, secondary = servers
    secondary.publish("RDAC2203.dbc", content=b"this is not a dbc file at all" * 10)
    with pytest.raises(vantora.CorruptPayload, match="^Erro de descompressão: "):
        fetch_sih()


def test_the_degraded_text_names_every_path_tried_and_the_refusal_once(servers):
    # Both servers answer 550; the refusal's reply text ends in a line break of its own.
    with pytest.raises(ValueError) as raised:
        fetch_sih()
    lines = str(raised.value).split("\n")
    assert [line.split(":")[0] for line in lines] == [
        "Fonte degradada (dados stale do cache local)", "Detalhes técnicos", "Caminhos tentados", "Sugestão"]
    assert lines[1].count(TRANSPORT_PREFIX) == 1 and "550" in lines[1]
    tried = lines[2].removeprefix("Caminhos tentados: ").split("; ")
    assert tried[0] == f"ftp://ftp.datasus.gov.br/{SIH_PATH}"
    assert tried[-1] == f"ftp://ftp2.datasus.gov.br/{SIH_PATH}"
    assert len(tried) == 3


def test_a_file_no_server_publishes_is_file_not_published(servers):
    with pytest.raises(vantora.FileNotPublished) as raised:
        fetch_sih()
    assert f"ftp://ftp.datasus.gov.br/{SIH_PATH}" in str(raised.value)


def test_a_path_with_a_nul_is_refused_before_anything_is_written(servers, tmp_path, monkeypatch):
    primary, _ = servers
    primary.publish("RDAC2203.dbc")
    wrapper = fetch_sih()
    monkeypatch.chdir(tmp_path)
    with pytest.raises(ValueError) as raised:
        wrapper.export_fair_manifest("victim.txt\x00.json")
    assert str(raised.value) == "export_fair_manifest(): argument 'path' contains an embedded null byte"
    with pytest.raises(ValueError, match="'path'"):
        wrapper.export_fair_manifest(path="\x00")
    assert list(tmp_path.iterdir()) == []
