#!/usr/bin/env python3
"""The SIH fetch path without the network, side by side on the real RD files: ours
(sih_path of bench_sources: explode, decode, normalise) and the common Python route,
pyreaddbc (explode) + dbfread into pandas + the same thirteen canonical columns in
pandas. Rows per second and MB/s of DBF in CPU time, with the ratio; then our share of
time in normalisation and our peak memory, each from a fresh process (after a warm-up
path over the smallest file, and without one).

    python3 bench/sih_peers.py --bench build/bench/bench_sources
"""

import argparse
import glob
import json
import os
import subprocess
import tempfile
import time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
DATA = os.path.join(ROOT, "tests", "data")
FILES = ["RDAC2203", "RDRR9504"]
TARGET_NORMALISE_SHARE = 0.30
TARGET_MEMORY = 2.5


def find_bench():
    found = sorted(glob.glob(os.path.join(ROOT, "build*", "bench", "bench_sources")), key=os.path.getmtime)
    return found[-1] if found else None


def run_cpp(bench, pattern, min_time=None):
    command = [bench, "--benchmark_format=json", f"--benchmark_filter={pattern}"]
    if min_time:
        command.append(f"--benchmark_min_time={min_time}")
    out = subprocess.run(command, check=True, capture_output=True, text=True).stdout
    return {row["name"]: row for row in json.loads(out)["benchmarks"]}


def ibge7(code):
    code = (code or "").strip()
    if len(code) not in (6, 7) or not code[:6].isdigit():
        return "0000000"
    total = 0
    for i, ch in enumerate(code[:6]):
        product = int(ch) * (2 if i % 2 else 1)
        total += product - 9 if product >= 10 else product
    dv = (10 - total % 10) % 10
    if len(code) == 7 and code[6] != str(dv):
        return "0000000"
    return code[:6] + str(dv)


def peer_path(stem, scratch):
    import pandas as pd
    from dbfread import DBF
    from pyreaddbc import dbc2dbf

    dbf = os.path.join(scratch, stem + ".dbf")
    dbc2dbf(os.path.join(DATA, stem + ".dbc"), dbf)
    raw = pd.DataFrame(iter(DBF(dbf, encoding="cp1252")))

    def text(name, default):
        return raw[name].fillna(default).astype(str).str.strip() if name in raw else default

    def date(name):
        return pd.to_datetime(raw[name].astype(str).str.strip(), format="%Y%m%d", errors="coerce").fillna(
            pd.Timestamp(0)) if name in raw else pd.Timestamp(0)

    def u16(name):
        if name not in raw:
            return 0
        values = pd.to_numeric(raw[name], errors="coerce")
        return values.where((values >= 0) & (values < 65536), 0).fillna(0).astype("uint16")

    out = pd.DataFrame({
        "record_id": text("N_AIH", ""),
        "municipality_residence": raw["MUNIC_RES"].map(ibge7) if "MUNIC_RES" in raw else "0000000",
        "municipality_hospital": raw["MUNIC_MOV"].map(ibge7) if "MUNIC_MOV" in raw else "0000000",
        "admission_date": date("DT_INTER"),
        "discharge_date": date("DT_SAIDA"),
        "length_of_stay_days": u16("DIAS_PERM"),
        "main_diagnosis_icd10": text("DIAG_PRINC", "Z00"),
        "secondary_diagnosis_icd10": text("DIAG_SECUN", ""),
        "procedure_sigtap": text("PROC_REA", "0000000000"),
        "total_paid_amount": pd.to_numeric(raw["VAL_TOT"], errors="coerce").fillna(0.0) if "VAL_TOT" in raw else 0.0,
        "icu_days": u16("UTI_MES_TO"),
        "death_outcome": raw["MORTE"].astype(str).str.strip() == "1" if "MORTE" in raw else False,
        "is_csap": False,
    })
    return len(out), os.path.getsize(dbf)


def run_peer(stem, min_time):
    with tempfile.TemporaryDirectory() as scratch:
        runs, spent = 0, 0.0
        while spent < min_time or runs < 2:
            start = time.process_time()
            rows, size = peer_path(stem, scratch)
            spent += time.process_time() - start
            runs += 1
    return rows * runs / spent, size * runs / spent / 1e6


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--bench", default=find_bench())
    parser.add_argument("--min-time", type=float, default=1.0)
    args = parser.parse_args()
    if not args.bench:
        raise SystemExit("bench_sources not found: build it with -DVANTORA_BUILD_BENCH=ON")

    ours = run_cpp(args.bench, "sih_path/", args.min_time)
    print(f"{'file':<14}{'ours rows/s':>14}{'peer rows/s':>14}{'ratio':>8}{'ours MB/s':>11}{'normalise share':>17}")
    for stem in FILES:
        row = ours[f"sih_path/{stem}"]
        peer_rows, _ = run_peer(stem, args.min_time)
        share = row["normalise_over_decode"]
        flag = "" if share <= TARGET_NORMALISE_SHARE else "  (above target)"
        print(f"{stem:<14}{row['rows_per_s']:>14,.0f}{peer_rows:>14,.0f}{row['rows_per_s'] / peer_rows:>8.1f}"
              f"{row['dbf_MBps']:>11.1f}{share:>16.1%}{flag}")
    scaled = ours["sih_path/RDAC2203x32"]
    print(f"{'RDAC2203x32':<14}{scaled['rows_per_s']:>14,.0f}{'-':>14}{'-':>8}{scaled['dbf_MBps']:>11.1f}"
          f"{scaled['normalise_over_decode']:>16.1%}")

    for stem in ("RDAC2203", "RDAC2203x32"):
        memory = run_cpp(args.bench, f"sih_path_memory/{stem}/")
        row = next(iter(memory.values()))
        cold = next(iter(run_cpp(args.bench, f"sih_path_memory_cold/{stem}/").values()))
        flag = "" if row["rss_peak_over_dbf"] <= TARGET_MEMORY else "  (above target)"
        print(f"peak memory {stem}: {row['rss_peak_over_dbf']:.2f} x DBF "
              f"(decode alone {row['decode_peak_over_dbf']:.2f} x){flag}; first path of a fresh "
              f"process, the allocator's first pages included: {cold['rss_peak_over_dbf']:.2f} x")


if __name__ == "__main__":
    main()
