#!/usr/bin/env python3
"""Fails when a file of a lower layer includes a header of a higher one.

The engine is layered, each layer including only itself and the layers below it:
python/ -> core/pipeline -> core/sources -> core/decoders, core/infrastructure -> core/domain.
Includes are written from the repository root, so the layer of an include is read
from its path. Prints each offending line and exits 1; exits 0 when every include
runs one way.
"""
from __future__ import annotations

import pathlib
import re
import sys

# Each layer and the layers it may include besides itself.
ALLOWED = {
    "core/domain": set(),
    "core/decoders": {"core/domain"},
    "core/infrastructure": {"core/domain"},
    "core/sources": {"core/domain", "core/decoders", "core/infrastructure"},
    "core/pipeline": {"core/domain", "core/decoders", "core/infrastructure", "core/sources"},
    "python": {"core/domain", "core/decoders", "core/infrastructure", "core/sources", "core/pipeline"},
}
INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"')


def layer_of(path: str) -> str | None:
    for layer in ALLOWED:
        if path == layer or path.startswith(layer + "/"):
            return layer
    return None


def violations(root: pathlib.Path) -> list[str]:
    found = []
    for layer, allowed in ALLOWED.items():
        for file in sorted((root / layer).rglob("*")):
            if file.suffix not in {".h", ".cc", ".inc"}:
                continue
            for number, line in enumerate(file.read_text(encoding="utf-8").splitlines(), 1):
                match = INCLUDE.match(line)
                if not match:
                    continue
                target = layer_of(match.group(1))
                if target is not None and target != layer and target not in allowed:
                    where = file.relative_to(root)
                    found.append(f"{where}:{number}: {layer} includes {target}: {line.strip()}")
    return found


def main() -> int:
    root = pathlib.Path(sys.argv[1]) if len(sys.argv) > 1 else pathlib.Path(__file__).resolve().parent.parent
    found = violations(root)
    for line in found:
        print(line)
    if found:
        print(f"{len(found)} include(s) run against the layers")
        return 1
    print("layers: every include runs one way")
    return 0


if __name__ == "__main__":
    sys.exit(main())
