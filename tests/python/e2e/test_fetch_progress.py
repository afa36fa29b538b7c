"""fetch(progress=...): a callable hears of each file as it is settled, on the calling
thread; True draws a tqdm bar when tqdm is there and writes lines on stderr when not."""
import os
import subprocess
import sys
import threading
import warnings

import pytest

import vantora

from datasus_servers import DATA

SIH = "dissemin/publicos/SIHSUS/200801_/Dados/"
SIZE = (DATA / "RDAC2203.dbc").stat().st_size


def publish(primary, *names):
    for name in names:
        primary.publish(SIH + name, content=(DATA / "RDAC2203.dbc").read_bytes())


# (month asked, connections, files published, reports expected)
CASES = [
    (3, 4, ["RDAC2203.dbc"], [(1, 1, SIZE)]),
    (None, 1, ["RDAC2201.dbc", "RDAC2203.dbc"], None),
    (None, 4, ["RDAC2201.dbc", "RDAC2203.dbc", "RDAC2212.dbc"], None),
]


@pytest.mark.parametrize("month, connections, published, expected", CASES, ids=["one", "year-1", "year-4"])
def test_a_callable_hears_of_each_file_on_the_calling_thread(servers, month, connections, published, expected):
    primary, _ = servers
    publish(primary, *published)
    heard, threads = [], set()

    def progress(files_done, files_total, bytes_done):
        heard.append((files_done, files_total, bytes_done))
        threads.add(threading.get_ident())

    with warnings.catch_warnings():
        warnings.simplefilter("ignore", UserWarning)  # the months not published
        vantora.Engine(connections_per_host=connections).fetch(
            "datasus.sih", jurisdiction="AC", year=2022, month=month, progress=progress)
    assert threads == {threading.get_ident()}
    if expected is not None:
        assert heard == expected
        return
    assert [done for done, _, _ in heard] == list(range(1, 13))
    assert {total for _, total, _ in heard} == {12}
    sizes = [size for _, _, size in heard]
    assert sizes == sorted(sizes) and sizes[-1] == len(published) * SIZE


def test_a_callable_that_raises_stops_the_request_with_its_exception(servers):
    primary, _ = servers
    publish(primary, "RDAC2201.dbc", "RDAC2203.dbc")

    def refuse(files_done, files_total, bytes_done):
        raise RuntimeError(f"parou em {files_done}")

    with pytest.raises(RuntimeError, match="parou em"):
        vantora.Engine().fetch("datasus.sih", jurisdiction="AC", year=2022, progress=refuse)


def fetch_with_progress_true(hide_tqdm):
    script = (("import sys; sys.modules['tqdm'] = None\n" if hide_tqdm else "")
              + "import warnings, vantora\n"
              + "warnings.simplefilter('ignore')\n"
              + "vantora.Engine(connections_per_host=1).fetch('datasus.sih', jurisdiction='AC', year=2022, month=[1, 2, 3],"
              + " progress=True)\n")
    return subprocess.run([sys.executable, "-c", script], capture_output=True, text=True, env=os.environ, timeout=120)


def test_true_without_tqdm_writes_a_line_per_file(servers):
    primary, _ = servers
    publish(primary, "RDAC2203.dbc")
    done = fetch_with_progress_true(hide_tqdm=True)
    assert done.returncode == 0, done.stderr
    lines = [line for line in done.stderr.splitlines() if line.startswith("vantora: ")]
    assert lines == ["vantora: 1/3 arquivos, 0.0 MB", "vantora: 2/3 arquivos, 0.0 MB",
                     f"vantora: 3/3 arquivos, {SIZE / 1e6:.1f} MB"]


def test_true_with_tqdm_draws_a_bar(servers):
    pytest.importorskip("tqdm")
    primary, _ = servers
    publish(primary, "RDAC2203.dbc")
    done = fetch_with_progress_true(hide_tqdm=False)
    assert done.returncode == 0, done.stderr
    assert "3/3" in done.stderr and "arquivo" in done.stderr
