"""CSAP evaluation and enrichment: vantora (bench_analytics) beside polars on the same rows.

Writes a ten-million-row admission batch (main_diagnosis_icd10, total_paid_amount,
length_of_stay_days) to an Arrow IPC file, runs the same two operations as polars
expressions on one thread, runs bench_analytics on the file, and prints the rates
(CPU time, so that a busy machine does not skew the comparison) and their ratios.

    python bench/csap_peer.py --bench build/bench/bench_analytics [--rows 10000000]

With --sih tests/data/RDAC2203.dbc the rows are the admissions of a real SIH file instead
(read with pyreaddbc and dbfread), which checks both CSAP counts on real diagnoses.
"""

import argparse
import json
import os
import subprocess
import sys
import tempfile
import time

os.environ.setdefault("POLARS_MAX_THREADS", "1")

import numpy as np  # noqa: E402
import polars as pl  # noqa: E402
import pyarrow as pa  # noqa: E402
import pyarrow.ipc as ipc  # noqa: E402

COMMON = ["J189", "I10", "A09", "N390", "E149", "I500", "J450", "O800", "O820", "K359", "S720", "I219",
          "C509", "Z380", "P073", "J159", "K922", "E86", "I64", "L039", "N10", "A46", "O200", "R51",
          "F209", "K409", "J440"]

# The Brazilian CSAP list as (group, first category, last category, allowed fourth characters
# or None for any); a peer's own reading of the published list.
LIST = [
    (1, "A33", "A37", None), (1, "A95", "A95", None), (1, "B16", "B16", None), (1, "B05", "B06", None),
    (1, "B26", "B26", None), (1, "G00", "G00", "0"), (1, "A17", "A17", "0"),
    (2, "A00", "A09", None), (2, "E86", "E86", None), (3, "D50", "D50", None),
    (4, "E40", "E46", None), (4, "E50", "E64", None),
    (5, "H66", "H66", None), (5, "J00", "J03", None), (5, "J06", "J06", None), (5, "J31", "J31", None),
    (6, "J13", "J14", None), (6, "J15", "J15", "3489"), (6, "J18", "J18", "1"),
    (7, "J45", "J46", None), (8, "J20", "J21", None), (8, "J40", "J44", None), (8, "J47", "J47", None),
    (9, "I10", "I11", None), (10, "I20", "I20", None), (11, "I50", "I50", None), (11, "J81", "J81", None),
    (12, "I63", "I67", None), (12, "I69", "I69", None), (12, "G45", "G46", None),
    (13, "E10", "E14", None), (14, "G40", "G41", None),
    (15, "N10", "N12", None), (15, "N30", "N30", None), (15, "N34", "N34", None), (15, "N39", "N39", "0"),
    (16, "A46", "A46", None), (16, "L01", "L04", None), (16, "L08", "L08", None),
    (17, "N70", "N73", None), (17, "N75", "N76", None), (18, "K25", "K28", None), (18, "K92", "K92", "012"),
    (19, "O15", "O15", None), (19, "O23", "O23", None), (19, "O60", "O60", None), (19, "A50", "A53", None),
    (19, "O20", "O20", "0"), (19, "P35", "P35", "0"),
]
NAMES = ["Doenças preveníveis por imunização e condições sensíveis", "Gastroenterites infecciosas e complicações",
         "Anemia", "Deficiências nutricionais", "Infecções de ouvido, nariz e garganta", "Pneumonias bacterianas",
         "Asma", "Doenças pulmonares", "Hipertensão", "Angina", "Insuficiência cardíaca",
         "Doenças cerebrovasculares", "Diabetes mellitus", "Epilepsias", "Infecção do trato urinário",
         "Infecção da pele e tecido subcutâneo", "Doença inflamatória dos órgãos pélvicos femininos",
         "Úlcera gastrointestinal", "Doenças relacionadas ao pré-natal e parto"]


def lookup_tables():
    categories, subcategories = {}, {}
    for group, low, high, fourth in LIST:
        for n in range(int(low[1:]), int(high[1:]) + 1):
            category = f"{low[0]}{n:02d}"
            if fourth is None:
                categories[category] = group
            else:
                for d in fourth:
                    subcategories[category + d] = group
    return categories, subcategories


def admissions(rows):
    rng = np.random.default_rng(20080221)
    common = rng.integers(0, 2, rows, dtype=np.int8) == 0
    picked = np.array(COMMON, dtype=object)[rng.integers(0, len(COMMON), rows)]
    letters = np.array(list("ABCDEFGHIJKLMNOPQRSTUVWXYZ"), dtype=object)[rng.integers(0, 26, rows)]
    digits = np.char.zfill(rng.integers(0, 1000, rows).astype(str), 3).astype(object)
    diagnoses = np.where(common, picked, letters + digits)
    return pa.record_batch({
        "main_diagnosis_icd10": pa.array(diagnoses, pa.utf8()),
        "total_paid_amount": pa.array(rng.integers(0, 500000, rows) / 100.0, pa.float64()),
        "length_of_stay_days": pa.array(rng.integers(0, 30, rows), pa.uint16()),
    })


def sih_admissions(path):
    import dbfread
    import pyreaddbc

    with tempfile.TemporaryDirectory() as tmp:
        dbf = os.path.join(tmp, "admissions.dbf")
        pyreaddbc.dbc2dbf(path, dbf)
        records = list(dbfread.DBF(dbf, encoding="cp1252"))
    return pa.record_batch({
        "main_diagnosis_icd10": pa.array([r["DIAG_PRINC"].strip() for r in records], pa.utf8()),
        "total_paid_amount": pa.array([float(r["VAL_TOT"] or 0) for r in records], pa.float64()),
        "length_of_stay_days": pa.array([int(r["DIAS_PERM"] or 0) for r in records], pa.uint16()),
    })


def group_expr(categories, subcategories):
    code = pl.col("main_diagnosis_icd10").str.to_uppercase().str.replace_all(r"[^0-9A-Z]", "")
    category = code.str.slice(0, 3)
    by_category = category.replace_strict(categories, default=0, return_dtype=pl.UInt8)
    by_subcategory = code.str.slice(0, 4).replace_strict(subcategories, default=0, return_dtype=pl.UInt8)
    a19 = pl.when(code.str.slice(0, 4) == "A192").then(0).otherwise(1).cast(pl.UInt8)
    group = (pl.when(category == "A19").then(a19)
             .otherwise(pl.max_horizontal(by_category, by_subcategory)))
    length = code.str.len_bytes()
    return pl.when((length < 3) | (length > 8)).then(pl.lit(0, pl.UInt8)).otherwise(group).fill_null(0)


def timed(run, repeat=2):
    best = None
    for _ in range(repeat):
        start = time.process_time()
        out = run()
        elapsed = time.process_time() - start
        best = elapsed if best is None else min(best, elapsed)
    return best, out


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--bench", required=True, help="path of the bench_analytics program")
    parser.add_argument("--rows", type=int, default=10_000_000)
    parser.add_argument("--sih", help="a SIH RD .dbc file whose admissions replace the generated rows")
    args = parser.parse_args()

    batch = sih_admissions(args.sih) if args.sih else admissions(args.rows)
    df = pl.from_arrow(batch)
    categories, subcategories = lookup_tables()
    group = group_expr(categories, subcategories)

    def evaluate():
        csap = pl.col("csap_group_id") > 0
        return df.with_columns(group.alias("csap_group_id")).select(
            total_admissions=pl.len(),
            csap_admissions=csap.sum(),
            total_cost=pl.col("total_paid_amount").sum(),
            avoidable_cost=pl.col("total_paid_amount").filter(csap).sum(),
            avoidable_days=pl.col("length_of_stay_days").cast(pl.UInt64).filter(csap).sum(),
        ).row(0, named=True)

    def enrich():
        csap = pl.col("csap_group_id") > 0
        return df.with_columns(group.alias("csap_group_id")).with_columns(
            is_csap=csap,
            csap_group_id=pl.when(csap).then(pl.col("csap_group_id")),
            csap_group_name=pl.col("csap_group_id").replace_strict(
                {i + 1: n for i, n in enumerate(NAMES)}, default=None, return_dtype=pl.Utf8),
        )

    peer_eval, peer_result = timed(evaluate)
    peer_enrich, _ = timed(enrich)

    with tempfile.TemporaryDirectory() as tmp:
        path = os.path.join(tmp, "admissions.arrow")
        with ipc.new_file(path, batch.schema) as writer:
            writer.write_batch(batch)
        env = dict(os.environ, VANTORA_CSAP_BENCH_INPUT=path)
        run = subprocess.run([args.bench, "--benchmark_filter=BM_(EvaluateCsap|EnrichCsap)$",
                              "--benchmark_format=json"], env=env, check=True, capture_output=True, text=True)
    ours = {b["name"]: b for b in json.loads(run.stdout)["benchmarks"]}

    def seconds(name):
        b = ours[name]
        return b["cpu_time"] * {"ns": 1e-9, "us": 1e-6, "ms": 1e-3, "s": 1.0}[b["time_unit"]]

    rows = batch.num_rows
    print(f"rows: {rows}  (polars {pl.__version__}, POLARS_MAX_THREADS={os.environ['POLARS_MAX_THREADS']})")
    print(f"CSAP rows: vantora {int(ours['BM_EvaluateCsap']['csap_rows'])}, polars {peer_result['csap_admissions']}")
    print(f"{'operation':<12} {'vantora M rows/s':>17} {'polars M rows/s':>16} {'ratio':>7}")
    for label, name, peer in (("evaluation", "BM_EvaluateCsap", peer_eval),
                              ("enrichment", "BM_EnrichCsap", peer_enrich)):
        mine = seconds(name)
        print(f"{label:<12} {rows / mine / 1e6:>17.1f} {rows / peer / 1e6:>16.1f} {peer / mine:>6.1f}x")
    return 0


if __name__ == "__main__":
    sys.exit(main())
