"""A plain dBASE III table writer for tests that need a file in a DATASUS layout the bundled
files lack: character and numeric fields only, as the population tables have."""
import datetime
import struct


def dbf_bytes(fields, rows):
    """FIELDS: (name, "C" or "N", length); ROWS: tuples of str or int, one value per field."""
    header_length = 32 + 32 * len(fields) + 1
    record_length = 1 + sum(length for _, _, length in fields)
    today = datetime.date(2001, 7, 1)
    out = bytearray(struct.pack("<BBBBIHH20x", 0x03, today.year - 1900, today.month, today.day, len(rows),
                                header_length, record_length))
    for name, kind, length in fields:
        out += struct.pack("<11sc4xBB14x", name.encode("ascii"), kind.encode("ascii"), length, 0)
    out += b"\r"
    for row in rows:
        out += b" "
        for (_, kind, length), value in zip(fields, row):
            text = str(value).encode("ascii")
            out += text.rjust(length) if kind == "N" else text.ljust(length)
    out += b"\x1a"
    return bytes(out)
