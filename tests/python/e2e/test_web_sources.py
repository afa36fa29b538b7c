"""The web sources through the unchanged engine: each service's documented answer, served by a
local HTTPS server under the service's own host name, comes back as rows; a payload that is not
the service's format or arrives cut off, a hostile server, a malformed argument, a missing API
key and a source not served yet each end in their own error class."""
from concurrent.futures import ThreadPoolExecutor
import json
import time

import pytest

import vantora
from web_servers import ENDLESS_HEADERS, OVERSIZED, STALL, Redirect, Truncated

AVAILABLE = ["ibge.censo", "environmental.inmet", "environmental.bdqueimadas", "global.who_gho",
             "global.openaq"]
NOT_YET = ["ibge.pnad", "ibge.pof", "ibge.pense", "ibge.munic", "mds.cadunico", "environmental.prodes",
           "environmental.sisagua", "global.ihme_gbd", "global.worldpop",
           "global.paho_plisa"]
NOT_YET_TEXT = ("Erro de validação ou esquema: A fonte '{}' ainda não está disponível nesta versão do "
                "motor")

WHO = {"value": [
    {"IndicatorCode": "WHOSIS_000001", "SpatialDim": "BRA", "TimeDim": 2019, "Dim1": "SEX_BTSX",
     "NumericValue": 75.9, "Low": None, "High": None},
    {"IndicatorCode": "WHOSIS_000001", "SpatialDim": "ARG", "TimeDim": 2019, "Dim1": "SEX_BTSX",
     "NumericValue": 76.6, "Low": None, "High": None}]}
IBGE = [{"id": "93", "variavel": "População residente", "unidade": "Pessoas", "resultados": [
    {"classificacoes": [], "series": [
        {"localidade": {"id": "1200401", "nivel": {"id": "N6", "nome": "Município"}, "nome": "Rio Branco - AC"},
         "serie": {"2022": "364756"}},
        {"localidade": {"id": "1100205", "nivel": {"id": "N6", "nome": "Município"}, "nome": "Porto Velho - RO"},
         "serie": {"2022": "460434"}}]}]}]
INMET = [{"DT_MEDICAO": "2023-01-01", "HR_MEDICAO": "0000", "CD_ESTACAO": "A701", "VL_LATITUDE": "-23.4962",
          "VL_LONGITUDE": "-46.6200", "TEM_INS": "21.3", "TEM_MAX": "21.9", "TEM_MIN": "21.1", "UMD_INS": "88",
          "CHUVA": "0", "RAD_GLO": None, "VEN_VEL": "1.2"}]
BDQUEIMADAS = ("id,latitude,longitude,data_hora_gmt,satelite,municipio,estado,pais,municipio_id,estado_id,"
               "pais_id,numero_dias_sem_chuva,precipitacao,risco_fogo,bioma,frp\n"
               "f1,-9.1,-63.2,2024-08-01 17:30:00,AQUA_M-T,PORTO VELHO,RONDÔNIA,Brasil,1100205,11,33,20,0,1,"
               "Amazônia,35.2\n")
OPENAQ = {"meta": {"found": 1}, "results": [
    {"value": 12.5, "parameter": {"id": 2, "name": "pm25", "units": "µg/m³"},
     "period": {"datetimeFrom": {"utc": "2023-03-05T10:00:00Z"}},
     "coordinates": {"latitude": -23.55, "longitude": -46.63}}]}


OPENAQ_KEY = "test-key-5f3a9c"


@pytest.fixture(autouse=True)
def openaq_key(monkeypatch):
    # OpenAQ v3 answers only requests that carry a key; every test here has one unless it
    # removes it.
    monkeypatch.setenv("OPENAQ_API_KEY", OPENAQ_KEY)


def encoded(document):
    return json.dumps(document).encode() if not isinstance(document, str) else document.encode()


# source, its host, the request, the answer, the path asked for, the rows and one column's values.
SERVED = [
    ("global.who_gho", "ghoapi.azureedge.net", dict(year=2019), WHO,
     "/api/WHOSIS_000001?$filter=SpatialDimType%20eq%20%27COUNTRY%27%20and%20TimeDim%20eq%202019",
     "country_iso3", ["BRA", "ARG"]),
    ("ibge.censo", "servicodados.ibge.gov.br", dict(year=2022), IBGE,
     "/api/v3/agregados/4709/periodos/2022/variaveis/93?localidades=N6%5Ball%5D",
     "total_population", [364756, 460434]),
    ("environmental.inmet", "apitempo.inmet.gov.br", dict(year=2023, month=1, extra_filters={"station": "A701"}),
     INMET, "/estacao/2023-01-01/2023-01-31/A701", "temperature_max_c", [pytest.approx(21.9)]),
    ("environmental.bdqueimadas", "terrabrasilis.dpi.inpe.br", dict(year=2024), BDQUEIMADAS,
     "/queimadas/dados-abertos/download/?ano=2024&pais=Brasil", "fire_radiative_power_mw",
     [pytest.approx(35.2)]),
    ("global.openaq", "api.openaq.org", dict(year=2023, extra_filters={"sensor": "3917"}), OPENAQ,
     "/v3/sensors/3917/measurements?datetime_from=2023-01-01T00:00:00Z&datetime_to=2024-01-01T00:00:00Z"
     "&limit=1000", "pollutant", ["pm25"]),
]


def test_every_web_source_is_catalogued():
    assert set(AVAILABLE + NOT_YET) <= set(vantora.Engine().list_sources())


@pytest.mark.parametrize("source_id, host, request_args, answer, path, column, values", SERVED,
                         ids=[case[0] for case in SERVED])
def test_each_service_answer_becomes_rows(web, source_id, host, request_args, answer, path, column, values):
    web.answer(host, encoded(answer))
    rows = vantora.Engine(max_retries=0).fetch(source_id, **request_args)
    assert web.requests == [(host, path)]
    assert rows.to_pyarrow().column(column).to_pylist() == values


# A cut-off body, an error page and a document of another shape, per format; then, per
# service, its own answer cut short of the length the server announced.
BROKEN = [
    ("global.who_gho", "ghoapi.azureedge.net", dict(year=2019), encoded(WHO)[:40]),
    ("global.who_gho", "ghoapi.azureedge.net", dict(year=2019), b"<html><body>Service Unavailable</body></html>"),
    ("ibge.censo", "servicodados.ibge.gov.br", dict(year=2022), encoded(IBGE)[:120]),
    ("ibge.censo", "servicodados.ibge.gov.br", dict(year=2022), b'{"message": "Tabela inexistente"}'),
    ("environmental.inmet", "apitempo.inmet.gov.br", dict(year=2023, month=1, extra_filters={"station": "A701"}),
     encoded(INMET)[:50]),
    ("environmental.bdqueimadas", "terrabrasilis.dpi.inpe.br", dict(year=2024), b""),
    ("environmental.bdqueimadas", "terrabrasilis.dpi.inpe.br", dict(year=2024),
     BDQUEIMADAS.encode() + b"1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,16,17,18,19,20\n"),
    ("global.openaq", "api.openaq.org", dict(year=2023, extra_filters={"sensor": "3917"}), encoded(OPENAQ)[:60]),
]
TRUNCATED = [(source_id, host, request_args, Truncated(encoded(answer)))
             for source_id, host, request_args, answer, *_ in SERVED]


@pytest.mark.parametrize("source_id, host, request_args, body", BROKEN)
def test_a_payload_that_is_not_the_service_format_is_a_corrupt_payload(web, source_id, host, request_args, body):
    # The ingestion wraps every failure of the primary location in the degraded-source
    # text; a server that answered with bytes that do not decode is a corrupt payload, with
    # the decoding error as its cause, never an empty result.
    web.answer(host, body)
    with pytest.raises(vantora.CorruptPayload) as raised:
        vantora.Engine(max_retries=0).fetch(source_id, **request_args)
    assert "\nDetalhes técnicos: Erro de decodificação tabular: " in str(raised.value)


@pytest.mark.parametrize("source_id, host, request_args, body", TRUNCATED, ids=[case[0] for case in TRUNCATED])
def test_an_answer_cut_short_of_its_announced_length_is_a_corrupt_payload(web, source_id, host, request_args,
                                                                          body):
    web.answer(host, body)
    with pytest.raises(vantora.CorruptPayload) as raised:
        vantora.Engine(max_retries=1).fetch(source_id, **request_args)
    assert "truncada: " in str(raised.value)
    # A cut-off transfer may be the network's doing: it is tried again first.
    assert len(web.requests) == 2


INVALID = [
    ("global.who_gho", dict(year=2019, extra_filters={"indicator": "WHOSIS_000001/../../x"}),
     "indicator = 'WHOSIS_000001/../../x'"),
    ("environmental.inmet", dict(year=2023, month=1), "exige o filtro 'station'"),
    ("environmental.inmet", dict(year=2023, month=1, extra_filters={"station": "A70"}), "station = 'A70'"),
    ("global.openaq", dict(year=2023, extra_filters={"sensor": "1?x=1"}), "sensor = '1?x=1'"),
    ("ibge.censo", dict(year=2022, extra_filters={"table": "47 09"}), "table = '47 09'"),
]


@pytest.mark.parametrize("source_id, request_args, names", INVALID)
def test_malformed_arguments_are_refused_before_any_request(web, source_id, request_args, names):
    with pytest.raises(vantora.InvalidRequest) as raised:
        vantora.Engine(max_retries=0).fetch(source_id, **request_args)
    assert names in str(raised.value)
    assert f"'{source_id}'" in str(raised.value)
    assert web.requests == []


def not_yet_error(engine, source_id):
    try:
        engine.fetch(source_id, jurisdiction="SP", year=2022, month=8)
    except vantora.InvalidRequest as error:
        return str(error)
    return None


def test_sources_not_served_yet_say_so_before_any_request(web):
    engine = vantora.Engine()
    with ThreadPoolExecutor(max_workers=4) as pool:
        errors = dict(zip(NOT_YET, pool.map(lambda source_id: not_yet_error(engine, source_id), NOT_YET)))
    for source_id, text in errors.items():
        assert text == NOT_YET_TEXT.format(source_id)
    assert web.requests == []


def test_a_stalled_service_is_abandoned_quickly(web):
    web.answer("ghoapi.azureedge.net", STALL)
    engine = vantora.Engine(min_rate=1024, min_rate_window=1.0, max_retries=0)
    start = time.monotonic()
    with pytest.raises(vantora.SourceUnavailable):
        engine.fetch("global.who_gho", year=2019)
    assert time.monotonic() - start < 10


@pytest.mark.parametrize("behaviour", [OVERSIZED, ENDLESS_HEADERS])
def test_an_oversized_answer_is_refused_without_reading_it_all(web, behaviour):
    web.answer("api.openaq.org", behaviour)
    engine = vantora.Engine(max_download_bytes=100_000, max_retries=0, timeout=10)
    start = time.monotonic()
    with pytest.raises(vantora.SourceUnavailable):
        engine.fetch("global.openaq", year=2023, extra_filters={"sensor": "3917"})
    assert time.monotonic() - start < 15


def test_openaq_sends_its_key_to_its_own_host_and_nowhere_else(web, tmp_path):
    web.answer("api.openaq.org", encoded(OPENAQ))
    web.answer("ghoapi.azureedge.net", encoded(WHO))
    engine = vantora.Engine(max_retries=0)
    measurements = engine.fetch("global.openaq", year=2023, extra_filters={"sensor": "3917"})
    engine.fetch("global.who_gho", year=2019)
    (openaq_host, openaq_headers), (who_host, who_headers) = web.headers
    assert (openaq_host, openaq_headers.get("X-API-Key")) == ("api.openaq.org", OPENAQ_KEY)
    assert who_host == "ghoapi.azureedge.net"
    assert not any(name.lower() == "x-api-key" or OPENAQ_KEY in value for name, value in who_headers.items())
    manifest = tmp_path / "manifest.json"
    measurements.export_fair_manifest(str(manifest))
    assert OPENAQ_KEY not in manifest.read_text(encoding="utf-8")


def test_a_redirect_away_from_openaq_is_not_followed_with_the_key(web):
    web.answer("api.openaq.org", Redirect("https://ghoapi.azureedge.net/collect"))
    web.answer("ghoapi.azureedge.net", encoded(OPENAQ))
    with pytest.raises(vantora.SourceUnavailable) as raised:
        vantora.Engine(max_retries=0).fetch("global.openaq", year=2023, extra_filters={"sensor": "3917"})
    assert "redirecionou" in str(raised.value)
    assert [host for host, _ in web.requests] == ["api.openaq.org"]


def test_openaq_key_stays_out_of_error_texts(web):
    web.answer("api.openaq.org", b"forbidden", status=401)
    with pytest.raises(vantora.SourceUnavailable) as raised:
        vantora.Engine(max_retries=0).fetch("global.openaq", year=2023, extra_filters={"sensor": "3917"})
    assert "401" in str(raised.value)
    assert OPENAQ_KEY not in str(raised.value)


@pytest.mark.parametrize("key", [None, ""])
def test_openaq_without_a_key_is_refused_before_any_request(web, monkeypatch, key):
    if key is None:
        monkeypatch.delenv("OPENAQ_API_KEY")
    else:
        monkeypatch.setenv("OPENAQ_API_KEY", key)
    with pytest.raises(vantora.InvalidRequest) as raised:
        vantora.Engine(max_retries=0).fetch("global.openaq", year=2023, extra_filters={"sensor": "3917"})
    assert "'global.openaq'" in str(raised.value)
    assert "OPENAQ_API_KEY" in str(raised.value)
    assert web.requests == []
