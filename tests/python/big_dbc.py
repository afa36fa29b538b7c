"""Large .dbc files made from a real one, for memory and speed measurements.

The records of a real DATASUS file are repeated until the table reaches a wanted size,
then compressed by StormLib's PKWARE DCL coder (Debian libstorm9, an implementation
independent of ours) into a container like the ones DATASUS publishes: the DBF header
with its record count raised, the CRC-32 of that header and of the decompressed
records, then the compressed stream. Nothing is held whole in memory: the records are
handed to the coder a piece at a time and its output goes straight to disk, so files of
gigabytes are made with a few megabytes of RAM.
"""

import ctypes
import struct
import zlib
from pathlib import Path

# StormLib exports the classic DCL callback interface without a header for it.
_READ = ctypes.CFUNCTYPE(ctypes.c_uint, ctypes.POINTER(ctypes.c_char), ctypes.POINTER(ctypes.c_uint), ctypes.c_void_p)
_WRITE = ctypes.CFUNCTYPE(None, ctypes.POINTER(ctypes.c_char), ctypes.POINTER(ctypes.c_uint), ctypes.c_void_p)
_BINARY = 0
_DICTIONARY = 4096
# Larger than the coder's state structure on any platform.
_WORK_SIZE = 1 << 16
_END_OF_FILE = b"\x1a"


def _storm() -> ctypes.CDLL:
    library = ctypes.CDLL("libstorm.so.9")
    library.implode.argtypes = [_READ, _WRITE, ctypes.c_char_p, ctypes.c_void_p,
                                ctypes.POINTER(ctypes.c_uint), ctypes.POINTER(ctypes.c_uint)]
    library.explode.argtypes = [_READ, _WRITE, ctypes.c_char_p, ctypes.c_void_p]
    return library


def storm_available() -> bool:
    try:
        _storm()
        return True
    except OSError:
        return False


def _run(coder, pieces, sink, *arguments) -> None:
    """Feeds the byte strings of PIECES to CODER (implode or explode), OUTPUT to SINK."""
    pending = [memoryview(b"")]
    source = iter(pieces)

    def read(buffer, size, _):
        while len(pending[0]) == 0:
            piece = next(source, None)
            if piece is None:
                return 0
            pending[0] = memoryview(piece)
        n = min(size[0], len(pending[0]))
        ctypes.memmove(buffer, bytes(pending[0][:n]), n)
        pending[0] = pending[0][n:]
        return n

    def write(buffer, size, _):
        sink(ctypes.string_at(buffer, size[0]))

    work = ctypes.create_string_buffer(_WORK_SIZE)
    status = coder(_READ(read), _WRITE(write), work, None, *arguments)
    if status != 0:
        raise RuntimeError(f"StormLib DCL coder failed with status {status}")


def real_table(dbc: Path) -> tuple[bytes, int, bytes]:
    """The DBF header of a real .dbc, its record length, and its records."""
    data = dbc.read_bytes()
    header_size, record_length = struct.unpack_from("<HH", data, 8)
    count = struct.unpack_from("<I", data, 4)[0]
    out: list[bytes] = []
    _run(_storm().explode, [data[header_size + 4:]], out.append)
    body = b"".join(out)
    return data[:header_size], record_length, body[:count * record_length]


def _records(block: bytes, total: int, record_length: int):
    """TOTAL records taken from BLOCK over and over, in pieces of whole blocks."""
    per_block = len(block) // record_length
    whole, rest = divmod(total, per_block)
    for _ in range(whole):
        yield block
    yield block[:rest * record_length]


def write_big_dbc(source: Path, target: Path, table_bytes: int, edit=None) -> int:
    """Writes at TARGET a .dbc whose table holds the records of SOURCE repeated to about
    TABLE_BYTES of records; EDIT, when given, rewrites the bytes of SOURCE's records once
    (a bytearray of them and the record length) before they are repeated. Returns the
    record count."""
    header, record_length, records = real_table(source)
    if edit is not None:
        changed = bytearray(records)
        edit(changed, record_length)
        records = bytes(changed)
    total = max(1, table_bytes // record_length)
    header = bytearray(header)
    struct.pack_into("<I", header, 4, total)
    header = bytes(header)

    crc = zlib.crc32(header)
    for piece in _records(records, total, record_length):
        crc = zlib.crc32(piece, crc)
    crc = zlib.crc32(_END_OF_FILE, crc)

    with open(target, "wb") as out:
        out.write(header)
        out.write(struct.pack("<I", crc))
        _run(_storm().implode, _with_end(_records(records, total, record_length)), out.write,
             ctypes.byref(ctypes.c_uint(_BINARY)), ctypes.byref(ctypes.c_uint(_DICTIONARY)))
    return total


def _with_end(pieces):
    yield from pieces
    yield _END_OF_FILE


def set_field(records: bytearray, record_length: int, offset: int, values: list[bytes], every: int) -> None:
    """Writes VALUES in turn into the field at byte OFFSET of one record in EVERY."""
    turn = 0
    for start in range(0, len(records), record_length * every):
        value = values[turn % len(values)]
        records[start + offset:start + offset + len(value)] = value
        turn += 1


def field_offset(header: bytes, name: str) -> tuple[int, int]:
    """Byte offset within a record (after the deletion flag) and width of field NAME."""
    offset = 1
    for at in range(32, len(header) - 1, 32):
        if header[at] == 0x0D:
            break
        field = header[at:at + 11].split(b"\0")[0].decode("ascii").strip()
        width = header[at + 16]
        if field == name:
            return offset, width
        offset += width
    raise KeyError(name)
