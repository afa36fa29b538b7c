"""The main job: ingest one month of real hospital admissions (SIH, Acre, March 2022).

With --local, a real FTP server on this machine serves the bundled DATASUS file at its
DATASUS path, and the unchanged engine reaches it under the DATASUS host name (run it
inside scripts/in_datasus_netns.sh, as scripts/demo.sh does).
"""
import argparse
import logging
import sys
import time
from pathlib import Path

ROOT = Path(__file__).resolve().parents[1]


def main() -> None:
    parser = argparse.ArgumentParser()
    parser.add_argument("--local", action="store_true", help="serve the bundled file locally")
    parser.add_argument("--manifest", default="vantora_manifest.json")
    args = parser.parse_args()

    server = None
    if args.local:
        logging.basicConfig(level=logging.WARNING)  # keep the local server's log off the demo
        sys.path.insert(0, str(ROOT / "tests" / "python"))
        import tempfile

        from datasus_servers import FtpHost, inside_datasus_namespace

        if not inside_datasus_namespace():
            sys.exit("--local needs scripts/in_datasus_netns.sh")
        server = FtpHost("127.0.0.1", Path(tempfile.mkdtemp()) / "datasus")
        server.publish("RDAC2203.dbc")

    import vantora

    started = time.perf_counter()
    wrapper = vantora.Engine().fetch("datasus.sih", jurisdiction="AC", year=2022, month=3,
                                     enrich_csap=True)
    elapsed = time.perf_counter() - started

    import polars as pl

    frame = pl.DataFrame(wrapper)
    print("Schema:")
    for name, dtype in frame.schema.items():
        print(f"  {name}: {dtype}")
    print()
    with pl.Config(tbl_cols=-1, tbl_width_chars=320, fmt_str_lengths=24):
        print(frame.head(5))
    print(f"\nRows: {wrapper.num_rows}  (fetched, decoded and normalised in {elapsed:.2f} s)")
    manifest = Path(args.manifest).resolve()
    wrapper.export_fair_manifest(str(manifest))
    print(f"FAIR manifest written to {manifest}")
    if server is not None:
        server.close()


if __name__ == "__main__":
    main()
