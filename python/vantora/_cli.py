"""A linha de comando do vantora (`vantora` ou `python -m vantora`).

A thin layer over the public API: every subcommand calls the module's functions and
classes and writes what they return. Subcommands whose API has not landed yet in the
extension say so and exit 1, and light up once it is there.
"""
from __future__ import annotations

import argparse
import itertools
import json
import sys
import tempfile
from collections.abc import Callable, Sequence
from pathlib import Path
from typing import Any

import vantora

EXIT_DONE = 0
EXIT_FAILED = 1
EXIT_USAGE = 2
EXIT_PARTIAL = 3

OUTPUT_FORMATS = (".parquet", ".csv", ".arrow")
PROVENANCE_KEY = b"vantora.provenance"

DESCRIPTION = """\
Baixa e harmoniza dados públicos de saúde do Brasil (DATASUS e outras fontes).

Códigos de saída: 0 concluído, 1 falhou, 2 uso incorreto, 3 parcial (parte dos
arquivos pedidos falhou; o arquivo de saída tem os que deram certo)."""

OUTPUT_HELP = (
    "arquivo de saída; o formato vem da extensão: .parquet (zstd, com o manifesto FAIR nos "
    "metadados sob a chave vantora.provenance: o documento de um arquivo baixado, ou a lista "
    "dos documentos quando são vários), .csv ou .arrow (Arrow IPC)"
)


def integers(text: str) -> list[int]:
    """Parses "2019", "2019-2022" (inclusive) or "2019,2021" (a list of either)."""
    values: list[int] = []
    for part in text.split(","):
        first, dash, last = part.strip().partition("-")
        try:
            start = int(first)
            stop = int(last) if dash else start
        except ValueError:
            raise argparse.ArgumentTypeError(f"valor inválido '{part}': use 2019, 2019-2022 ou 2019,2021")
        if stop < start:
            raise argparse.ArgumentTypeError(f"intervalo invertido '{part}': o início vem antes do fim")
        values.extend(range(start, stop + 1))
    return values


def texts(text: str) -> list[str]:
    """Parses "AC,RR" into ["AC", "RR"]."""
    values = [part.strip() for part in text.split(",")]
    if not all(values):
        raise argparse.ArgumentTypeError(f"lista inválida '{text}': use AC ou AC,RR")
    return values


def output_path(text: str) -> Path:
    path = Path(text)
    if path.suffix.lower() not in OUTPUT_FORMATS:
        raise argparse.ArgumentTypeError(
            f"extensão de saída não suportada '{path.suffix}': use {', '.join(OUTPUT_FORMATS)}")
    return path


def build_parser() -> argparse.ArgumentParser:
    parser = argparse.ArgumentParser(prog="vantora", description=DESCRIPTION, add_help=False,
                                     formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("-h", "--help", action="help", help="mostra esta ajuda e sai")
    parser.add_argument("--version", action="version", version=f"vantora {vantora.__version__}",
                        help="mostra a versão e sai")
    commands = parser.add_subparsers(dest="command", required=True, metavar="COMANDO")

    def command(name: str, summary: str) -> argparse.ArgumentParser:
        sub = commands.add_parser(name, help=summary, description=summary, add_help=False)
        sub.add_argument("-h", "--help", action="help", help="mostra esta ajuda e sai")
        return sub

    command("sources", "lista os identificadores das fontes registradas")
    describe = command("describe", "descreve uma fonte: esquema, cobertura e parâmetros")
    describe.add_argument("source", metavar="FONTE", help="identificador da fonte, ex.: datasus.sih")
    files = command("files", "lista os arquivos publicados de uma fonte, sem baixá-los")
    files.add_argument("source", metavar="FONTE", help="identificador da fonte, ex.: datasus.sih")
    files.add_argument("--jurisdiction", type=texts, metavar="UF[,UF...]",
                       help="unidades federativas, ex.: AC ou AC,RR (padrão: a da fonte)")
    files.add_argument("--year", type=integers, metavar="ANOS",
                       help="anos, ex.: 2022, 2019-2022 ou 2019,2021 (padrão: todos os do acervo)")
    files.add_argument("--month", type=integers, metavar="MESES", help="meses (1 a 12), ex.: 3 ou 1-6 (padrão: todos)")
    files.add_argument("--group", metavar="GRUPO", help="grupo de arquivos da fonte, ex.: PA (passado como filtro 'group')")
    files.add_argument("-o", "--output", type=output_path, metavar="SAIDA",
                       help="arquivo de saída (.parquet, .csv ou .arrow); sem ele, uma tabela na saída padrão")

    fetch = command("fetch", "baixa e harmoniza os arquivos de uma fonte para um arquivo de saída")
    fetch.add_argument("source", metavar="FONTE", help="identificador da fonte, ex.: datasus.sih")
    fetch.add_argument("--jurisdiction", type=texts, metavar="UF[,UF...]",
                       help="unidades federativas, ex.: AC ou AC,RR (padrão: a da fonte)")
    fetch.add_argument("--year", type=integers, required=True, metavar="ANOS",
                       help="anos, ex.: 2022, 2019-2022 ou 2019,2021")
    fetch.add_argument("--month", type=integers, metavar="MESES",
                       help="meses (1 a 12), ex.: 3, 1-6 ou 1,7 (padrão: nenhum, para fontes anuais)")
    fetch.add_argument("--group", type=texts, metavar="GRUPO[,GRUPO...]",
                       help="grupos de arquivos da fonte, ex.: RD ou RD,SP (passado como filtro 'group')")
    fetch.add_argument("-o", "--output", type=output_path, required=True, metavar="SAIDA", help=OUTPUT_HELP)
    fetch.add_argument("--cache-dir", metavar="DIRETORIO",
                       help="cache de downloads: arquivos já baixados e inalterados no servidor não são "
                            "baixados de novo (padrão: a variável VANTORA_CACHE_DIR, se definida)")

    read = command("read", "lê arquivos .dbc/.dbf locais para um arquivo de saída")
    read.add_argument("files", nargs="+", metavar="ARQUIVO", help="arquivos .dbc ou .dbf")
    read.add_argument("-o", "--output", type=output_path, required=True, metavar="SAIDA", help=OUTPUT_HELP)
    read.add_argument("--source", metavar="FONTE",
                      help="fonte cujo mapeamento canônico é aplicado, ex.: datasus.sih, ou 'auto' para "
                           "inferi-la do nome do arquivo (padrão: os campos do próprio DBF)")
    return parser


def main(argv: Sequence[str] | None = None) -> int:
    arguments = build_parser().parse_args(argv)
    handler: Callable[[argparse.Namespace], int] = COMMANDS[arguments.command]
    try:
        return handler(arguments)
    except (ValueError, OSError) as error:
        print(f"vantora: {error}", file=sys.stderr)
        return EXIT_FAILED


def not_available(command: str, needed: str) -> int:
    print(f"vantora: o comando '{command}' ainda não está disponível nesta versão (requer {needed}).",
          file=sys.stderr)
    return EXIT_FAILED


def run_sources(arguments: argparse.Namespace) -> int:
    for source in vantora.Engine().list_sources():
        print(source)
    return EXIT_DONE


def run_describe(arguments: argparse.Namespace) -> int:
    engine = vantora.Engine()
    if not hasattr(engine, "describe"):
        return not_available("describe", "Engine.describe")
    print_value(getattr(engine, "describe")(arguments.source))
    return EXIT_DONE


LISTING_COLUMNS = ("name", "size", "modified", "group", "jurisdiction", "year", "month", "part")


def run_files(arguments: argparse.Namespace) -> int:
    listed = vantora.Engine().list_files(
        arguments.source, jurisdiction=arguments.jurisdiction, year=arguments.year, month=arguments.month,
        extra_filters=None if arguments.group is None else {"group": arguments.group})
    if arguments.output is not None:
        write_output([listed], arguments.output)
        print(f"{arguments.output}: {listed.num_rows} arquivo(s)")
    else:
        print_table(listed.to_pyarrow().to_pylist(), LISTING_COLUMNS)
    return EXIT_DONE


def print_table(rows: list[dict[str, Any]], columns: Sequence[str]) -> None:
    """Columns aligned under their names; an absent value is left blank."""
    cells = [list(columns)] + [["" if row[name] is None else str(row[name]) for name in columns] for row in rows]
    widths = [max(len(line[i]) for line in cells) for i in range(len(columns))]
    for line in cells:
        print("  ".join(cell.ljust(width) for cell, width in zip(line, widths)).rstrip())


def run_fetch(arguments: argparse.Namespace) -> int:
    engine = vantora.Engine(cache_dir=arguments.cache_dir or None)
    batches: list[vantora.RecordBatchWrapper] = []
    failed = 0
    # One file per call: every place, year, month and group asked for, in that order.
    requests = itertools.product(arguments.jurisdiction or [None], arguments.year, arguments.month or [None],
                                 arguments.group or [None])
    for jurisdiction, year, month, group in requests:
        filters = None if group is None else {"group": group}
        try:
            batches.append(engine.fetch(arguments.source, jurisdiction=jurisdiction, year=year, month=month,
                                        extra_filters=filters))
        except ValueError as error:
            failed += 1
            named = " ".join(str(part) for part in (jurisdiction, year, month, group) if part is not None)
            print(f"vantora: {arguments.source} {named}: {error}", file=sys.stderr)
    return finish(batches, failed, arguments.output)


def run_read(arguments: argparse.Namespace) -> int:
    batches: list[vantora.RecordBatchWrapper] = []
    failed = 0
    # One call per file, so one damaged file leaves the others written (a partial result).
    for name in arguments.files:
        read = vantora.read_dbf if name.lower().endswith(".dbf") else vantora.read_dbc
        try:
            batches.append(read(name, source_id=arguments.source))
        except (ValueError, OSError) as error:
            failed += 1
            print(f"vantora: {name}: {error}", file=sys.stderr)
    return finish(batches, failed, arguments.output)


def finish(batches: list[vantora.RecordBatchWrapper], failed: int, output: Path) -> int:
    if not batches:
        return EXIT_FAILED
    write_output(batches, output)
    rows = sum(len(batch) for batch in batches)
    print(f"{output}: {rows} linhas de {len(batches)} arquivo(s)")
    return EXIT_PARTIAL if failed else EXIT_DONE


def write_output(batches: list[vantora.RecordBatchWrapper], output: Path) -> None:
    suffix = output.suffix.lower()
    if suffix == ".parquet" and len(batches) == 1:
        batches[0].write_parquet(str(output))
        return
    import pyarrow as pa  # type: ignore[import-untyped, unused-ignore]  # imported on use only

    table = pa.Table.from_batches([batch.to_pyarrow() for batch in batches])
    if suffix == ".parquet":
        import pyarrow.parquet as pq  # type: ignore[import-untyped, unused-ignore]

        provenance = "[" + ",\n".join(manifest_document(batch) for batch in batches) + "]"
        table = table.replace_schema_metadata({PROVENANCE_KEY: provenance.encode()})
        pq.write_table(table, output, compression="zstd")
    elif suffix == ".csv":
        import pyarrow.csv as pa_csv  # type: ignore[import-untyped, unused-ignore]

        pa_csv.write_csv(table, output)
    else:
        with pa.ipc.new_file(output, table.schema) as writer:
            writer.write_table(table)


def manifest_document(batch: vantora.RecordBatchWrapper) -> str:
    """The FAIR manifest as export_fair_manifest writes it."""
    with tempfile.TemporaryDirectory() as folder:
        path = Path(folder) / "manifest.json"
        batch.export_fair_manifest(str(path))
        return path.read_text(encoding="utf-8")


def print_value(value: Any) -> None:
    print(value if isinstance(value, str) else json.dumps(value, ensure_ascii=False, indent=2, default=str))


COMMANDS: dict[str, Callable[[argparse.Namespace], int]] = {
    "sources": run_sources,
    "describe": run_describe,
    "files": run_files,
    "fetch": run_fetch,
    "read": run_read,
}
