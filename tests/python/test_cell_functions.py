"""S2-style cube-face cell identifiers and H3 cell indexes of points, through the module."""
import math
import random
from decimal import Decimal

import h3
import numpy as np
import pytest

import vantora

VALIDATION = "Erro de validação ou esquema: "
MASK_26 = (1 << 26) - 1


def fields(cell_id):
    """(face, level, P index, Q index) of an identifier."""
    return (cell_id >> 58) & 7, (cell_id >> 52) & 63, (cell_id >> 26) & MASK_26, cell_id & MASK_26


def pack(face, level, p, q):
    return face << 58 | level << 52 | p << 26 | q


def assert_validation_error(call, detail):
    with pytest.raises(ValueError) as raised:
        call()
    assert type(raised.value) is vantora.InvalidRequest
    assert raised.value.args == (VALIDATION + detail,)


def random_points(seed, count):
    rng = random.Random(seed)
    # Uniform over the sphere, so every face and base cell is visited.
    return [
        (math.degrees(math.asin(2 * rng.random() - 1)), rng.uniform(-180.0, 180.0)) for _ in range(count)
    ]


def angular_distance(a, b):
    lat1, lon1, lat2, lon2 = map(math.radians, (*a, *b))
    h = math.sin((lat2 - lat1) / 2) ** 2 + math.cos(lat1) * math.cos(lat2) * math.sin((lon2 - lon1) / 2) ** 2
    return 2 * math.asin(min(1.0, math.sqrt(h)))


# --- S2-style identifiers ---------------------------------------------------------------------


@pytest.mark.parametrize(
    "lat, lon, level, expected",
    [
        (0, 0, None, (0, 10, 512, 512)),
        (0.0, 0.0, 10, (0, 10, 512, 512)),
        (-15.78, -47.93, None, (4, 10, 974, 317)),
        (0, 180, None, (3, 10, 511, 512)),
        (0, -180, None, (3, 10, 512, 512)),
        (0, 90, 10, (1, 10, 511, 512)),
        (0, -90, 10, (4, 10, 512, 512)),
        (0, 0, 26, (0, 26, 1 << 25, 1 << 25)),
        (0, 0, 1, (0, 1, 1, 1)),
        (45, 0, 5, (0, 5, 16, 31)),
    ],
)
def test_s2_worked_values(lat, lon, level, expected):
    cell = vantora.latlng_to_s2(lat, lon, level)
    assert type(cell) is int
    assert fields(cell) == expected
    assert cell >> 61 == 0


def test_s2_origin_identifier_and_default_level():
    assert vantora.latlng_to_s2(0, 0) == 45036030633443840
    assert vantora.latlng_to_s2(lat=0, lon=0, level=None) == 45036030633443840


@pytest.mark.parametrize("lon", [-180, -90, 0, 45, 179.9])
def test_s2_poles(lon):
    assert fields(vantora.latlng_to_s2(90, lon))[0] == 2
    assert fields(vantora.latlng_to_s2(-90, lon))[0] == 5


def test_s2_two_names_agree():
    for lat, lon in random_points(7, 200) + [(90, 0), (-90, 0), (0, 180), (0, -180)]:
        for level in (None, 0, 10, 26):
            assert vantora.coord_to_s2_cell(lat, lon, level) == vantora.latlng_to_s2(lat, lon, level)


def test_s2_round_trip():
    for lat, lon in random_points(11, 300):
        for level in (1, 5, 10, 18, 26):
            cell = vantora.latlng_to_s2(lat, lon, level)
            centre = vantora.s2_cell_to_coord(cell)
            assert type(centre) is tuple and all(type(c) is float for c in centre)
            # The centre lies in the same cell, within one cell width of the point.
            assert vantora.latlng_to_s2(*centre, level) == cell
            assert angular_distance((lat, lon), centre) <= 4.0 / (1 << level)


def test_s2_centre_of_a_level_10_cell():
    lat, lon = vantora.s2_cell_to_coord(vantora.latlng_to_s2(-15.78, -47.93, 10))
    assert abs(lat + 15.78) < 0.1 and abs(lon + 47.93) < 0.1
    assert vantora.s2_cell_to_coord(pack(0, 1, 1, 1)) == pytest.approx((
        math.degrees(math.atan(0.5 / math.sqrt(1.25))), math.degrees(math.atan(0.5))))


def test_s2_decoder_ignores_the_top_bits():
    cell = vantora.latlng_to_s2(-15.78, -47.93, 12)
    assert vantora.s2_cell_to_coord(cell | 7 << 61) == vantora.s2_cell_to_coord(cell)


@pytest.mark.parametrize(
    "lat, lon, level, detail",
    [
        (0, 0, 31, "Nível de resolução S2 31 excede o limite máximo permitido (30)"),
        (0, 0, 255, "Nível de resolução S2 255 excede o limite máximo permitido (30)"),
        # The level is checked before the coordinates.
        (95, math.nan, 31, "Nível de resolução S2 31 excede o limite máximo permitido (30)"),
        *[
            (0, 0, level, f"Nível de resolução S2 {level} não suportado: os índices de 26 bits por eixo "
                          "comportam no máximo o nível 26")
            for level in (27, 28, 29, 30)
        ],
        (95, 0, 27, "Nível de resolução S2 27 não suportado: os índices de 26 bits por eixo "
                    "comportam no máximo o nível 26"),
        (90.5, 0, None, "Coordenadas geográficas fora do domínio esférico: lat=90.5, lon=0"),
        (-95.0, 10.25, 10, "Coordenadas geográficas fora do domínio esférico: lat=-95, lon=10.25"),
        (0, 180.5, None, "Coordenadas geográficas fora do domínio esférico: lat=0, lon=180.5"),
        (0, -181, None, "Coordenadas geográficas fora do domínio esférico: lat=0, lon=-181"),
        (0, math.nan, None, "Coordenadas geográficas fora do domínio esférico: lat=0, lon=NaN"),
        (math.nan, 0, None, "Coordenadas geográficas fora do domínio esférico: lat=NaN, lon=0"),
        (math.inf, 0, None, "Coordenadas geográficas fora do domínio esférico: lat=inf, lon=0"),
        (1, -math.inf, None, "Coordenadas geográficas fora do domínio esférico: lat=1, lon=-inf"),
    ],
)
def test_s2_encoding_errors(lat, lon, level, detail):
    assert_validation_error(lambda: vantora.latlng_to_s2(lat, lon, level), detail)
    assert_validation_error(lambda: vantora.coord_to_s2_cell(lat, lon, level), detail)


@pytest.mark.parametrize(
    "cell_id, detail",
    [
        (0, "CellID S2 nulo inválido"),
        (pack(6, 10, 512, 512), "Face do cubo S2 inválida: 6"),
        (pack(7, 0, 0, 0), "Face do cubo S2 inválida: 7"),
        (2**64 - 1, "Face do cubo S2 inválida: 7"),
        (pack(0, 31, 0, 1), "Nível S2 inválido"),
        (pack(5, 63, 3, 3), "Nível S2 inválido"),
    ],
)
def test_s2_decoding_errors(cell_id, detail):
    assert_validation_error(lambda: vantora.s2_cell_to_coord(cell_id), detail)


@pytest.mark.parametrize(
    "call, param",
    [
        (lambda: vantora.latlng_to_s2("0", 0), "lat"),
        (lambda: vantora.latlng_to_s2(None, 0), "lat"),
        (lambda: vantora.latlng_to_s2(0, b"0"), "lon"),
        (lambda: vantora.latlng_to_s2(0, 0, 10.0), "level"),
        (lambda: vantora.latlng_to_s2(0, 0, -1), "level"),
        (lambda: vantora.latlng_to_s2(0, 0, 256), "level"),
        (lambda: vantora.latlng_to_s2(0, 0, "10"), "level"),
        (lambda: vantora.coord_to_s2_cell(0, lon=[0]), "lon"),
        (lambda: vantora.coord_to_s2_cell(0, 0, level=3.0), "level"),
        (lambda: vantora.latlng_to_s2(0), "lon"),
        (lambda: vantora.s2_cell_to_coord(-1), "cell_id"),
        (lambda: vantora.s2_cell_to_coord(2**64), "cell_id"),
        (lambda: vantora.s2_cell_to_coord(1.0), "cell_id"),
        (lambda: vantora.s2_cell_to_coord("45036030633443840"), "cell_id"),
        (lambda: vantora.s2_cell_to_coord(None), "cell_id"),
        (lambda: vantora.s2_cell_to_coord(), "cell_id"),
    ],
)
def test_s2_refusals_name_the_argument(call, param):
    with pytest.raises(TypeError) as raised:
        call()
    assert f"'{param}'" in str(raised.value)


def test_s2_accepts_float_like_numbers():
    expected = vantora.latlng_to_s2(-15.78, -47.93)
    assert vantora.latlng_to_s2(np.float64(-15.78), Decimal("-47.93")) == expected
    assert vantora.latlng_to_s2(np.float32(0), 0, np.uint8(10)) == 45036030633443840


# --- H3 ---------------------------------------------------------------------------------------

RESOLUTIONS = [0, 1, 2, 4, 5, 7, 9, 10, 12, 14, 15]


def oracle(lat, lng, resolution):
    return h3.str_to_int(h3.latlng_to_cell(lat, lng, resolution))


def test_h3_random_points_match_the_h3_package():
    mismatches = [
        (lat, lng, res, vantora.latlng_to_h3(lat, lng, res), oracle(lat, lng, res))
        for lat, lng in random_points(2026, 400)
        for res in RESOLUTIONS
        if vantora.latlng_to_h3(lat, lng, res) != oracle(lat, lng, res)
    ]
    assert mismatches == []


def special_points():
    points = [(90, 0), (-90, 0), (90, 123.4), (-90, -77.7), (0, 180), (0, -180), (45, 180), (-45, -180),
              (89.9999999, 179.9999999), (-89.9999999, -179.9999999), (0, 0), (-15.78, -47.93),
              (100, 0), (-120, 30), (10, 540), (10, -900)]
    # Pentagon centres and points just beside them.
    for res in (0, 3, 9, 15):
        for cell in h3.get_pentagons(res):
            lat, lng = h3.cell_to_latlng(cell)
            points += [(lat, lng), (lat + 1e-9, lng), (lat, lng - 1e-9)]
    # Vertices of a few base cells, where several cells meet.
    for cell in h3.get_res0_cells()[::11]:
        points += list(h3.cell_to_boundary(cell))
    return points


def test_h3_special_points_match_the_h3_package():
    mismatches = [
        (lat, lng, res)
        for lat, lng in special_points()
        for res in range(16)
        if vantora.latlng_to_h3(lat, lng, res) != oracle(lat, lng, res)
    ]
    assert mismatches == []


def test_h3_result_is_an_int_and_accepts_keywords_and_float_likes():
    cell = vantora.latlng_to_h3(lat=-15.78, lng=-47.93, resolution=7)
    assert type(cell) is int
    assert cell == oracle(-15.78, -47.93, 7)
    assert vantora.latlng_to_h3(np.float64(-15.78), Decimal("-47.93"), np.uint8(7)) == cell


@pytest.mark.parametrize("resolution", [16, 17, 255])
def test_h3_resolution_out_of_range(resolution):
    for lat in (0.0, math.inf):
        with pytest.raises(ValueError) as raised:
            vantora.latlng_to_h3(lat, 0, resolution)
        (text,) = raised.value.args
        prefix = f"{VALIDATION}Resolução H3 inválida ({resolution}): "
        assert text.startswith(prefix)
        assert str(resolution) in text[len(prefix):]
        assert "out of range" in text[len(prefix):]


@pytest.mark.parametrize(
    "lat, lng, detail",
    [
        (math.inf, 0, "Coordenadas inválidas (lat: inf, lng: 0): invalid latitude/longitude (got inf): infinite latitude"),
        (-math.inf, 10.5, "Coordenadas inválidas (lat: -inf, lng: 10.5): invalid latitude/longitude (got -inf): infinite latitude"),
        (math.nan, 0, "Coordenadas inválidas (lat: NaN, lng: 0): invalid latitude/longitude (got NaN): infinite latitude"),
        # Latitude first when both are bad.
        (math.nan, math.inf, "Coordenadas inválidas (lat: NaN, lng: inf): invalid latitude/longitude (got NaN): infinite latitude"),
        (10, math.inf, "Coordenadas inválidas (lat: 10, lng: inf): invalid latitude/longitude (got inf): infinite longitude"),
        (-2.5, -math.inf, "Coordenadas inválidas (lat: -2.5, lng: -inf): invalid latitude/longitude (got -inf): infinite longitude"),
        (0, math.nan, "Coordenadas inválidas (lat: 0, lng: NaN): invalid latitude/longitude (got NaN): infinite longitude"),
    ],
)
def test_h3_non_finite_coordinates(lat, lng, detail):
    assert_validation_error(lambda: vantora.latlng_to_h3(lat, lng, 5), detail)


@pytest.mark.parametrize(
    "call, param",
    [
        (lambda: vantora.latlng_to_h3(0, 0), "resolution"),
        (lambda: vantora.latlng_to_h3(0, 0, None), "resolution"),
        (lambda: vantora.latlng_to_h3(0, 0, 256), "resolution"),
        (lambda: vantora.latlng_to_h3(0, 0, -1), "resolution"),
        (lambda: vantora.latlng_to_h3(0, 0, 7.0), "resolution"),
        (lambda: vantora.latlng_to_h3("0", 0, 7), "lat"),
        (lambda: vantora.latlng_to_h3(0, None, 7), "lng"),
        (lambda: vantora.latlng_to_h3(0, -(10**400), 7), "lng"),
        (lambda: vantora.latlng_to_h3(0, 0, 7, lon=0), "lon"),
    ],
)
def test_h3_refusals_name_the_argument(call, param):
    with pytest.raises(TypeError) as raised:
        call()
    assert f"'{param}'" in str(raised.value)
