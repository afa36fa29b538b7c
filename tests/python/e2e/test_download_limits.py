"""An Engine's download limits reach its transport: a slow server, a file larger than allowed
and a file not published each end the call quickly, with a message that says why."""
import time

import pytest
from pyftpdlib.handlers import ThrottledDTPHandler

import vantora

DEGRADED_HEAD = ("Fonte degradada (dados stale do cache local): A fonte oficial 'datasus.sih' está "
                 "temporariamente inacessível nos servidores remotos.\nDetalhes técnicos: ")


def primary_failure(raised):
    """What the primary server's failure says, as the degraded-source error quotes it."""
    text = str(raised.value)
    assert text.startswith(DEGRADED_HEAD)
    return text[len(DEGRADED_HEAD):]


def fetch_sih(engine):
    return engine.fetch("datasus.sih", jurisdiction="AC", year=2022, month=3)


@pytest.fixture
def slow_primary(servers):
    """The primary server sending every file at 4 KiB/s."""
    primary, _ = servers
    handler = primary.server.handler
    handler.dtp_handler = type("Slow", (ThrottledDTPHandler,), {"write_limit": 4096})
    yield primary
    del handler.dtp_handler


def test_transfer_below_the_rate_floor_is_abandoned_within_the_window(slow_primary):
    slow_primary.publish("RDAC2203.dbc")
    engine = vantora.Engine(min_rate=64 * 1024, min_rate_window=1.0, max_retries=0)
    start = time.monotonic()
    with pytest.raises(ValueError) as raised:
        fetch_sih(engine)
    assert time.monotonic() - start < 5
    failure = primary_failure(raised)
    assert "Transferência FTP abaixo da taxa mínima do servidor FTP 'ftp.datasus.gov.br:21': " in failure
    assert " bytes/s nos últimos 1 s (mínimo 65536 bytes/s)\n" in failure


def test_file_larger_than_max_download_bytes_is_not_transferred(servers):
    primary, _ = servers
    primary.publish("RDAC2203.dbc")
    with pytest.raises(ValueError) as raised:
        fetch_sih(vantora.Engine(max_download_bytes=1000, max_retries=0))
    assert ("Arquivo FTP anunciado com 295808 bytes excede o limite de 1000 bytes por arquivo\n"
            in primary_failure(raised))


def test_file_not_published_is_not_asked_for_again(servers):
    # Both FTP servers answer 550; only the https mirror, whose host never resolves, is retried
    # (200 + 400 + 800 ms). Retrying each 550 as well would take 2.8 s more.
    start = time.monotonic()
    with pytest.raises(ValueError) as raised:
        fetch_sih(vantora.Engine())
    assert time.monotonic() - start < 2.8
    assert ("Servidor FTP rejeitou comando SIZE /dissemin/publicos/SIHSUS/200801_/Dados/RDAC2203.dbc "
            "(código 550): 550 " in primary_failure(raised))
