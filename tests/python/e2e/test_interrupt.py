"""Ctrl-C during a download: the waiting thread notices it within half a second, the
ingestion is cancelled, and the same engine serves the next call."""
import os
import signal
import subprocess
import sys
import textwrap
import time

import pytest

SCRIPT = textwrap.dedent("""
    import sys, time
    import vantora

    engine = vantora.Engine()
    call = {call!r}
    run = lambda: eval(call, {{"engine": engine}})
    print("fetching", flush=True)
    try:
        run()
        print("finished", flush=True)
    except KeyboardInterrupt:
        print("interrupted", flush=True)
    sys.stdin.readline()  # the test resumes the server
    print(run().num_rows, flush=True)
""")

CALLS = [
    'engine.fetch("datasus.sih", jurisdiction="AC", year=2022, month=3)',
    'engine.hospital_morbidity.fetch(jurisdiction="AC", years=[2022], month=3)',
]


@pytest.mark.parametrize("call", CALLS, ids=["Engine.fetch", "accessor"])
def test_ctrl_c_interrupts_a_stalled_download_and_the_engine_still_works(servers, call):
    primary, _ = servers
    primary.publish("RDAC2203.dbc")
    primary.stall()
    child = subprocess.Popen([sys.executable, "-c", SCRIPT.format(call=call)], stdin=subprocess.PIPE,
                             stdout=subprocess.PIPE, text=True, env=os.environ.copy())
    try:
        assert child.stdout.readline() == "fetching\n"
        assert primary.command_held.wait(10), "the engine never reached the server"
        time.sleep(0.3)  # well inside the transfer's own 30 s timeout
        sent = time.monotonic()
        child.send_signal(signal.SIGINT)
        line = child.stdout.readline()
        elapsed = time.monotonic() - sent
        assert line == "interrupted\n"
        assert elapsed < 0.5
        primary.resume()
        child.stdin.write("\n")
        child.stdin.flush()
        assert int(child.stdout.readline()) > 4000
        assert child.wait(30) == 0
    finally:
        primary.resume()
        child.kill()
        child.wait()
