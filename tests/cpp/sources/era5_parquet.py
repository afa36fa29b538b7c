"""Writes ERA5-shaped Parquet files for the C++ tests, with pyarrow.

Usage: era5_parquet.py OUT ROWS [--zstd] [--damage-schema] [--damage-pages]

One row group of ROWS rows. Row g holds:
  cell_id    " C{g} " when g % 10 == 0, else null
  grid_id    "G{g}" when g % 10 == 1, "" when g % 10 == 2, else null
  latitude   -33 + g * 0.01, NaN for g == 5          (float64)
  longitude  -74 + g * 0.015                          (float64)
  t2m_c      20 + g % 10, null when g % 3 == 0        (float64)
  temp_mean  21.5 when g % 6 == 0, else null          (float32)
  rh         g % 100, null when g % 5 == 0            (int64)
  tp_mm      "{g % 7}.25" as text                     (string)
  ssrd       g * 0.5                                  (float32)
No t2m_max or t2m_min column.

Beside OUT, OUT.h3 lists, one per line, the cell the `h3` package gives
(latitude, longitude) at resolution 7, or 0 when the latitude is NaN.

--damage-schema overwrites the stored Arrow schema with bytes that are not an
Arrow schema; --damage-pages (with --zstd) overwrites the middle of the first
column's compressed page, so the footer stays readable and the rows do not.
"""

import math
import sys

import h3
import pyarrow as pa
import pyarrow.parquet as pq


def table(rows):
    g = range(rows)
    return pa.table({
        "cell_id": pa.array([f" C{i} " if i % 10 == 0 else None for i in g], pa.string()),
        "grid_id": pa.array([f"G{i}" if i % 10 == 1 else ("" if i % 10 == 2 else None) for i in g], pa.string()),
        "latitude": pa.array([math.nan if i == 5 else -33 + i * 0.01 for i in g], pa.float64()),
        "longitude": pa.array([-74 + i * 0.015 for i in g], pa.float64()),
        "t2m_c": pa.array([None if i % 3 == 0 else 20.0 + i % 10 for i in g], pa.float64()),
        "temp_mean": pa.array([21.5 if i % 6 == 0 else None for i in g], pa.float32()),
        "rh": pa.array([None if i % 5 == 0 else i % 100 for i in g], pa.int64()),
        "tp_mm": pa.array([f"{i % 7}.25" for i in g], pa.string()),
        "ssrd": pa.array([i * 0.5 for i in g], pa.float32()),
    })


def main():
    out, rows = sys.argv[1], int(sys.argv[2])
    flags = set(sys.argv[3:])
    data = table(rows)
    pq.write_table(data, out, row_group_size=max(rows, 1),
                   compression="zstd" if "--zstd" in flags else "none")

    with open(out + ".h3", "w") as cells:
        for lat, lng in zip(data["latitude"].to_pylist(), data["longitude"].to_pylist()):
            cells.write(f"{0 if math.isnan(lat) else h3.str_to_int(h3.latlng_to_cell(lat, lng, 7))}\n")

    if "--damage-schema" in flags or "--damage-pages" in flags:
        raw = bytearray(open(out, "rb").read())
        if "--damage-schema" in flags:
            stored = pq.read_metadata(out).metadata[b"ARROW:schema"]
            at = raw.index(stored)
            raw[at:at + len(stored)] = b"A" * len(stored)
        else:
            column = pq.read_metadata(out).row_group(0).column(0)
            start = column.data_page_offset
            middle = start + column.total_compressed_size // 2
            raw[middle:middle + 16] = b"\xff" * 16
        open(out, "wb").write(bytes(raw))


if __name__ == "__main__":
    main()
