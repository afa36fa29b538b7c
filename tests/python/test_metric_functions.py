"""Years of potential life lost (APVP), its rate, and the return on investment of primary care."""
import math
from decimal import Decimal
from fractions import Fraction

import numpy as np
import pytest

import vantora

VALIDATION = "Erro de validação ou esquema: "
TRANSFORM = "Erro durante transformação analítica de dados: "
ZERO_POPULATION = "População de referência para cálculo da taxa de APVP não pode ser zero"
INVESTMENT = "Investimento na Atenção Primária deve ser estritamente positivo para cálculo de ROI"
FRACTION = "A fração atribuível evitável (alpha) deve estar no intervalo fechado [0.0, 1.0]"
NEGATIVE_COST = "O custo hospitalar evitável não pode ser negativo"


def assert_value_error(call, text, error_class):
    with pytest.raises(ValueError) as raised:
        call()
    assert type(raised.value) is error_class
    assert raised.value.args == (text,)


def assert_type_error_naming(call, param):
    with pytest.raises(TypeError) as raised:
        call()
    assert f"'{param}'" in str(raised.value)


# --- APVP -------------------------------------------------------------------------------------


@pytest.mark.parametrize(
    "args, kwargs, expected",
    [
        (([0, 35, 69, 70, 90],), {}, 106),
        (([0, 35, 69, 70, 90], None), {}, 106),
        (([0, 35, 69, 70, 90], 75), {}, 126),
        (((0, 35, 69, 70, 90),), {"cutoff_age": 75}, 126),
        ((), {"ages": [0, 35, 69, 70, 90], "cutoff_age": 75}, 126),
        (([],), {}, 0),
        (((),), {"cutoff_age": 0}, 0),
        (([0, 10, 65535],), {"cutoff_age": 0}, 0),
        (([69],), {}, 1),
        (([70],), {}, 0),
        (([65535],), {"cutoff_age": 65535}, 0),
        (([0],), {"cutoff_age": 65535}, 65535),
        ((range(0, 80),), {}, sum(70 - a for a in range(70))),
        (([np.int64(35), np.uint16(60)],), {}, 45),
    ],
)
def test_compute_apvp(args, kwargs, expected):
    result = vantora.compute_apvp(*args, **kwargs)
    assert type(result) is int
    assert result == expected


def test_compute_apvp_sum_exceeds_32_bits():
    # 70 000 deaths at age 0 with the highest cutoff: 70 000 x 65 535 > 2^32.
    assert vantora.compute_apvp([0] * 70000, 65535) == 70000 * 65535


@pytest.mark.parametrize(
    "kwargs, param",
    [
        ({"ages": "35"}, "ages"),
        ({"ages": b"\x23"}, "ages"),
        ({"ages": 35}, "ages"),
        ({"ages": None}, "ages"),
        ({"ages": {35, 40}}, "ages"),
        ({"ages": [35.5]}, "ages"),
        ({"ages": [35.0]}, "ages"),
        ({"ages": [70000]}, "ages"),
        ({"ages": [65536]}, "ages"),
        ({"ages": [-1]}, "ages"),
        ({"ages": [10, "35"]}, "ages"),
        ({"ages": [10, None]}, "ages"),
        ({"ages": [30], "cutoff_age": -1}, "cutoff_age"),
        ({"ages": [30], "cutoff_age": 70000}, "cutoff_age"),
        ({"ages": [30], "cutoff_age": 70.0}, "cutoff_age"),
        ({"ages": [30], "cutoff_age": "70"}, "cutoff_age"),
    ],
)
def test_compute_apvp_refusals(kwargs, param):
    assert_type_error_naming(lambda: vantora.compute_apvp(**kwargs), param)
    positional = [kwargs["ages"]] + ([kwargs["cutoff_age"]] if "cutoff_age" in kwargs else [])
    assert_type_error_naming(lambda: vantora.compute_apvp(*positional), param)


def test_compute_apvp_argument_matching():
    with pytest.raises(TypeError, match="compute_apvp.*ages"):
        vantora.compute_apvp()
    with pytest.raises(TypeError, match="compute_apvp.*'cutoff'"):
        vantora.compute_apvp([1], cutoff=60)
    with pytest.raises(TypeError, match="compute_apvp"):
        vantora.compute_apvp([1], 60, 70)


# --- APVP rate --------------------------------------------------------------------------------


@pytest.mark.parametrize(
    "total_apvp, population, expected",
    [
        (106, 50000, 212.0),
        (0, 1, 0.0),
        (1, 3, 1 / 3 * 100000.0),
        (2**64 - 1, 1, float(2**64 - 1) * 100000.0),
        (1, 2**64 - 1, 1 / float(2**64 - 1) * 100000.0),
    ],
)
def test_compute_apvp_rate(total_apvp, population, expected):
    result = vantora.compute_apvp_rate(total_apvp, population)
    assert type(result) is float
    assert result == expected
    assert vantora.compute_apvp_rate(population=population, total_apvp=total_apvp) == expected


def test_compute_apvp_rate_zero_population():
    assert_value_error(lambda: vantora.compute_apvp_rate(106, 0), VALIDATION + ZERO_POPULATION,
                       vantora.InvalidRequest)
    assert_value_error(lambda: vantora.compute_apvp_rate(0, 0), VALIDATION + ZERO_POPULATION,
                       vantora.InvalidRequest)


@pytest.mark.parametrize(
    "kwargs, param",
    [
        ({"total_apvp": 106, "population": -1}, "population"),
        ({"total_apvp": 106, "population": 2**64}, "population"),
        ({"total_apvp": 106, "population": 50000.0}, "population"),
        ({"total_apvp": 106, "population": "50000"}, "population"),
        ({"total_apvp": 106, "population": None}, "population"),
        ({"total_apvp": -106, "population": 50000}, "total_apvp"),
        ({"total_apvp": 2**64, "population": 50000}, "total_apvp"),
        ({"total_apvp": 106.0, "population": 50000}, "total_apvp"),
        ({"total_apvp": 106}, "population"),
    ],
)
def test_compute_apvp_rate_refusals(kwargs, param):
    assert_type_error_naming(lambda: vantora.compute_apvp_rate(**kwargs), param)


# --- ROI --------------------------------------------------------------------------------------


@pytest.mark.parametrize(
    "args, expected",
    [
        ((1000, 100, 0.5), 4.0),
        ((100, 100, 0.5), -0.5),
        ((0, 100, 0.5), -1.0),
        ((1000, 100, 0), -1.0),
        ((1000, 100, 1), 9.0),
        ((Decimal("1000"), Fraction(100), np.float32(0.5)), 4.0),
        ((np.int64(1000), np.float64(100), True), 9.0),
        ((math.inf, 100, 0.5), math.inf),
        ((1e308, 1e-308, 1.0), math.inf),
    ],
)
def test_compute_roi(args, expected):
    result = vantora.compute_roi(*args)
    assert type(result) is float
    assert result == expected


def test_compute_roi_keywords_and_float_like_objects():
    class Cost:
        def __float__(self):
            return 1000.0

    assert vantora.compute_roi(attributable_fraction=0.5, investment=100, avoidable_cost=Cost()) == 4.0


@pytest.mark.parametrize(
    "args",
    [(math.nan, 100, 0.5), (1000, math.nan, 0.5), (math.nan, math.nan, 1.0), (-math.nan, 100, 0.0)],
)
def test_compute_roi_nan_passes_through(args):
    assert math.isnan(vantora.compute_roi(*args))


@pytest.mark.parametrize(
    "args, detail",
    [
        ((1000, 0, 0.5), INVESTMENT),
        ((1000, -0.0, 0.5), INVESTMENT),
        ((1000, -100, 0.5), INVESTMENT),
        ((1000, -math.inf, 0.5), INVESTMENT),
        # Checked in order: the investment first, then the fraction, then the cost.
        ((-5, 0, 1.5), INVESTMENT),
        ((-5, 100, 1.5), FRACTION),
        ((1000, 100, -0.01), FRACTION),
        ((1000, 100, 1.0000001), FRACTION),
        ((1000, 100, math.nan), FRACTION),
        ((1000, 100, math.inf), FRACTION),
        ((-5, math.nan, math.nan), FRACTION),
        ((-5, 100, 0.5), NEGATIVE_COST),
        ((-math.inf, 100, 0.5), NEGATIVE_COST),
        ((-1e-300, math.nan, 0.5), NEGATIVE_COST),
    ],
)
def test_compute_roi_errors(args, detail):
    assert_value_error(lambda: vantora.compute_roi(*args), TRANSFORM + detail, vantora.VantoraError)


@pytest.mark.parametrize(
    "kwargs, param",
    [
        ({"avoidable_cost": "1000", "investment": 100, "attributable_fraction": 0.5}, "avoidable_cost"),
        ({"avoidable_cost": None, "investment": 100, "attributable_fraction": 0.5}, "avoidable_cost"),
        ({"avoidable_cost": 1000, "investment": b"100", "attributable_fraction": 0.5}, "investment"),
        ({"avoidable_cost": 1000, "investment": [100], "attributable_fraction": 0.5}, "investment"),
        ({"avoidable_cost": 1000, "investment": 100, "attributable_fraction": "0.5"}, "attributable_fraction"),
        ({"avoidable_cost": 1000, "investment": 100, "attributable_fraction": 0.5j}, "attributable_fraction"),
        ({"avoidable_cost": 10**400, "investment": 100, "attributable_fraction": 0.5}, "avoidable_cost"),
        ({"avoidable_cost": 1000, "investment": 100}, "attributable_fraction"),
    ],
)
def test_compute_roi_refusals(kwargs, param):
    assert_type_error_naming(lambda: vantora.compute_roi(**kwargs), param)
