"""O que `Engine.fetch(..., progress=True)` mostra: uma barra do tqdm quando ele está
instalado, senão uma linha por arquivo em stderr.

The extension calls `reporter()` once per fetch and then the returned object with
(files_done, files_total, bytes_done) as each file is settled, always from the thread
that called fetch; `close()` runs when the fetch ends, however it ends.
"""
from __future__ import annotations

import sys
from typing import Any

UNIT = "arquivo"


def megabytes(count: int) -> str:
    return f"{count / 1_000_000:.1f} MB"


class LineReporter:
    """Uma linha por arquivo: "vantora: 3/12 arquivos, 4.2 MB"."""

    def __call__(self, files_done: int, files_total: int, bytes_done: int) -> None:
        print(f"vantora: {files_done}/{files_total} arquivos, {megabytes(bytes_done)}", file=sys.stderr, flush=True)

    def close(self) -> None:
        pass


class BarReporter:
    """A tqdm bar over the files, made on the first report, when the total is known."""

    def __init__(self, tqdm: Any) -> None:
        self.tqdm = tqdm
        self.bar: Any = None

    def __call__(self, files_done: int, files_total: int, bytes_done: int) -> None:
        if self.bar is None:
            self.bar = self.tqdm(total=files_total, unit=UNIT, desc="vantora", file=sys.stderr)
        self.bar.update(files_done - self.bar.n)
        self.bar.set_postfix_str(megabytes(bytes_done), refresh=True)

    def close(self) -> None:
        if self.bar is not None:
            self.bar.close()


def reporter() -> LineReporter | BarReporter:
    try:
        from tqdm import tqdm  # type: ignore[import-untyped, unused-ignore]
    except ImportError:
        return LineReporter()
    return BarReporter(tqdm)
