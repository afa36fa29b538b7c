"""Sources on web locations through the engine's one transport, the FTP client: each
fetch ends in the transport's error, carried by the degraded-source error."""
from concurrent.futures import ThreadPoolExecutor

import vantora

WEB_SOURCES = [
    "ibge.censo", "ibge.pnad", "ibge.pof", "ibge.pense", "ibge.munic", "mds.cadunico",
    "environmental.inmet", "environmental.bdqueimadas", "environmental.prodes",
    "environmental.sisagua", "global.who_gho", "global.ihme_gbd", "global.copernicus_era5",
    "global.worldpop", "global.paho_plisa", "global.openaq",
]
DEGRADED = ("Fonte degradada (dados stale do cache local): A fonte oficial '{}' está "
            "temporariamente inacessível nos servidores remotos.\nDetalhes técnicos: "
            "Erro no cliente de transporte: ")
ADVICE = ("\nSugestão: O serviço governamental pode estar instável. Tente novamente em "
          "alguns instantes.")


def test_every_web_source_is_catalogued():
    assert set(WEB_SOURCES) <= set(vantora.Engine().list_sources())


def fetch_error(engine, source_id):
    try:
        engine.fetch(source_id, jurisdiction="SP", year=2022, month=8)
    except ValueError as error:
        return str(error)
    return None


def test_web_fetches_end_in_the_transport_error_then_the_degraded_source_error(datasus):
    # Inside the namespace no web host resolves: every attempt fails at name resolution,
    # and the transport's retry pauses are spent in parallel.
    engine = vantora.Engine()
    with ThreadPoolExecutor(max_workers=len(WEB_SOURCES)) as pool:
        errors = dict(zip(WEB_SOURCES, pool.map(lambda source_id: fetch_error(engine, source_id), WEB_SOURCES)))
    for source_id, text in errors.items():
        assert text is not None, f"{source_id} fetched rows from nowhere"
        assert text.startswith(DEGRADED.format(source_id)), text
        assert text.endswith(ADVICE), text
