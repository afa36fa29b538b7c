"""An engine created before fork() (as a module-level engine is for multiprocessing's
fork workers) works in the child instead of waiting for threads that only the parent has."""
import os
import subprocess
import sys
import textwrap

import pytest

# Each script uses an engine made, and used once, before the fork, then prints the rows
# every child fetched.
SCRIPTS = {
    "os.fork": """
        import os, sys
        import vantora

        ENGINE = vantora.Engine()
        ENGINE.list_sources()
        reader, writer = os.pipe()
        pid = os.fork()
        if pid == 0:
            try:
                rows = ENGINE.fetch("datasus.sih", jurisdiction="AC", year=2022, month=3).num_rows
                os.write(writer, str(rows).encode())
            finally:
                os._exit(0)
        os.close(writer)
        print(os.read(reader, 100).decode())
        os.waitpid(pid, 0)
    """,
    "multiprocessing": """
        import multiprocessing
        import vantora

        ENGINE = vantora.Engine()

        def rows(month):
            return ENGINE.fetch("datasus.sih", jurisdiction="AC", year=2022, month=month).num_rows

        if __name__ == "__main__":
            with multiprocessing.get_context("fork").Pool(2) as pool:
                print(*pool.map(rows, [3, 3]))
    """,
}


@pytest.mark.parametrize("mode", list(SCRIPTS))
def test_an_engine_inherited_through_fork_works_in_the_child(servers, tmp_path, mode):
    primary, _ = servers
    primary.publish("RDAC2203.dbc")
    script = tmp_path / "forking.py"
    script.write_text(textwrap.dedent(SCRIPTS[mode]))
    try:
        done = subprocess.run([sys.executable, str(script)], capture_output=True, text=True, timeout=60,
                              env=os.environ.copy())
    except subprocess.TimeoutExpired:
        pytest.fail(f"the child hung with the engine inherited through {mode}")
    assert done.returncode == 0, done.stderr
    counts = [int(word) for word in done.stdout.split()]
    assert counts and all(count > 4000 for count in counts)
