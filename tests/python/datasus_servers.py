"""Real FTP servers standing in for the DATASUS hosts.

Inside a private network namespace whose hosts file maps ftp.datasus.gov.br to
127.0.0.1 and ftp2.datasus.gov.br to 127.0.0.2 (see scripts/in_datasus_netns.sh),
these servers answer on port 21 at those addresses, so the unchanged engine
downloads from them. Each server serves a directory tree laid out like the
DATASUS FTP tree; tests add or remove files in it.
"""

import collections
import logging
import shutil
import socket
import threading
from pathlib import Path

from pyftpdlib.authorizers import DummyAuthorizer
from pyftpdlib.handlers import FTPHandler
from pyftpdlib.ioloop import IOLoop
from pyftpdlib.servers import FTPServer

logging.getLogger("pyftpdlib").setLevel(logging.WARNING)

DATA = Path(__file__).resolve().parents[1] / "data"

PRIMARY_HOST = "ftp.datasus.gov.br"
SECONDARY_HOST = "ftp2.datasus.gov.br"

# Where the bundled real files live on the DATASUS server.
DATASUS_PATHS = {
    "RDAC2203.dbc": "dissemin/publicos/SIHSUS/200801_/Dados/RDAC2203.dbc",
    "RDRR9504.dbc": "dissemin/publicos/SIHSUS/199201_200712/Dados/RDRR9504.dbc",
    "PAAP0607.dbc": "dissemin/publicos/SIASUS/199407_200712/Dados/PAAP0607.dbc",
    "STAP0510.dbc": "dissemin/publicos/CNES/200508_/Dados/ST/STAP0510.dbc",
    "DORR2022.dbc": "dissemin/publicos/SIM/CID10/DORES/DORR2022.dbc",
    "DNAP2019.dbc": "dissemin/publicos/SINASC/1996_/Dados/DNRES/DNAP2019.dbc",
    "HANTBR20.dbc": "dissemin/publicos/SINAN/DADOS/PRELIM/HANTBR20.dbc",
    "ZIKABR21.dbc": "dissemin/publicos/SINAN/DADOS/PRELIM/ZIKABR21.dbc",
    "POPTBR01.DBF": "dissemin/publicos/IBGE/POPTCU/POPTBR01.DBF",
    # Older eras, closed SINAN years, other CNES groups and cancer screening.
    "DORR1997.dbc": "dissemin/publicos/SIM/CID10/DORES/DORR1997.dbc",
    "DORPI93.DBC": "dissemin/publicos/SIM/CID9/DORES/DORPI93.DBC",
    "DNRRR94.DBC": "dissemin/publicos/SINASC/ANT/DNRES/DNRRR94.DBC",
    "TOXCBR19.dbc": "dissemin/publicos/SINAN/DADOS/FINAIS/TOXCBR19.dbc",
    "PESTBR16.dbc": "dissemin/publicos/SINAN/DADOS/FINAIS/PESTBR16.dbc",
    "STPE1608.dbc": "dissemin/publicos/CNES/200508_/Dados/ST/STPE1608.dbc",
    "LTRR0610.dbc": "dissemin/publicos/CNES/200508_/Dados/LT/LTRR0610.dbc",
    "CCMS1312.dbc": "dissemin/publicos/SISCAN/SISCOLO4/Dados/CCMS1312.dbc",
    "MMAM1408.dbc": "dissemin/publicos/SISCAN/SISMAMA/Dados/MMAM1408.dbc",
    # Published zipped, the DBF beside a CSV and an XML copy.
    "POPTBR01.zip": "dissemin/publicos/IBGE/POPTCU/POPTBR01.zip",
}


def inside_datasus_namespace() -> bool:
    try:
        return (socket.gethostbyname(PRIMARY_HOST) == "127.0.0.1"
                and socket.gethostbyname(SECONDARY_HOST) == "127.0.0.2")
    except OSError:
        return False


class FtpHost:
    """One anonymous read-only FTP server on ADDRESS:21 serving ROOT."""

    def __init__(self, address: str, root: Path):
        self.root = root
        root.mkdir(parents=True, exist_ok=True)
        authorizer = DummyAuthorizer()
        authorizer.add_anonymous(str(root))
        self.stalled = threading.Event()
        self.command_held = threading.Event()
        self.refusing = threading.Event()
        # Files sent, by name: how a test tells a download from a file served without one.
        self.retrievals: collections.Counter[str] = collections.Counter()
        host = self

        class Handler(FTPHandler):
            def handle(self):
                # A refusing server hangs up at once, as one going down for maintenance does.
                if host.refusing.is_set():
                    self.respond("421 Service not available, closing control connection.")
                    self.close_when_done()
                    return
                super().handle()

            def ftp_RETR(self, file):
                host.retrievals[Path(file).name] += 1
                return super().ftp_RETR(file)

            def pre_process_command(self, line, cmd, arg):
                # A stalled server greets, then holds each command unanswered (the client
                # waits on its reply) until resumed; the handler's own timer call is
                # dropped when the client hangs up.
                if host.stalled.is_set():
                    host.command_held.set()
                    self.call_later(0.05, self.pre_process_command, line, cmd, arg)
                    return
                super().pre_process_command(line, cmd, arg)

        Handler.authorizer = authorizer
        Handler.banner = "DATASUS stand-in ready"
        handler = Handler
        # Each server polls its own loop: pyftpdlib's default loop is one per process,
        # and two threads polling it at once corrupt its connections' send queues.
        self.server = FTPServer((address, 21), handler, ioloop=IOLoop())
        self.thread = threading.Thread(target=self.server.serve_forever,
                                       kwargs={"timeout": 0.1}, daemon=True)
        self.thread.start()

    def publish(self, name: str, content: bytes | None = None) -> Path:
        """Places a bundled file (or CONTENT) at its DATASUS path."""
        target = self.root / DATASUS_PATHS.get(name, name)
        target.parent.mkdir(parents=True, exist_ok=True)
        if content is None:
            shutil.copyfile(DATA / name, target)
        else:
            target.write_bytes(content)
        return target

    def stall(self) -> None:
        """Holds every command unanswered until resume()."""
        self.command_held.clear()
        self.stalled.set()

    def refuse(self) -> None:
        """Answers every new connection with 421 and hangs up until resume()."""
        self.refusing.set()

    def resume(self) -> None:
        self.stalled.clear()
        self.refusing.clear()

    def clear(self) -> None:
        self.retrievals.clear()
        for child in self.root.iterdir():
            shutil.rmtree(child) if child.is_dir() else child.unlink()

    def close(self) -> None:
        self.server.close_all()
        self.thread.join(timeout=5)
