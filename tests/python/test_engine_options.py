"""Engine's keyword-only download limits: accepted values, and refusals that name the argument."""
import inspect
import math
import pathlib

import pytest

import vantora

LIMITS = ["timeout", "min_rate", "min_rate_window", "max_download_bytes", "max_retries", "connections_per_host"]
OPTIONS = LIMITS[:5] + ["snapshot_dir", "connections_per_host", "cache_dir"]


def test_limits_are_keyword_only_and_documented():
    parameters = inspect.signature(vantora.Engine).parameters
    assert list(parameters) == OPTIONS
    assert all(p.kind is inspect.Parameter.KEYWORD_ONLY for p in parameters.values())
    for name in OPTIONS:
        assert f"\n{name} : " in vantora.Engine.__doc__


@pytest.mark.parametrize("kwargs", [
    {},
    {"timeout": 0.25, "min_rate": 0, "min_rate_window": 1, "max_download_bytes": 0, "max_retries": 0},
    {"timeout": 3600, "min_rate": 10**12, "min_rate_window": 0.5, "max_download_bytes": 2**64 - 1,
     "max_retries": 255},
])
def test_accepted_limits(kwargs):
    # Limits change how files are downloaded, nothing of what the engine offers.
    assert sorted(vantora.Engine(**kwargs).list_sources()) == sorted(vantora.Engine().list_sources())


@pytest.mark.parametrize("args, kwargs, message", [
    ((30,), {}, "Engine() takes no positional arguments (1 given)"),
    ((), {"retries": 3}, "Engine() got an unexpected keyword argument 'retries'"),
    ((), {"timeout": "30"}, "Engine(): argument 'timeout' must be float, not str"),
    ((), {"timeout": True}, "Engine(): argument 'timeout' must be float, not bool"),
    ((), {"timeout": 0}, "Engine(): argument 'timeout' must be a number of seconds above 0 and at most 1e9, got 0"),
    ((), {"timeout": -1.5}, "Engine(): argument 'timeout' must be a number of seconds above 0 and at most 1e9, "
                            "got -1.5"),
    ((), {"timeout": math.inf}, "Engine(): argument 'timeout' must be a number of seconds above 0 and at most 1e9, "
                                "got inf"),
    ((), {"min_rate_window": math.nan}, "Engine(): argument 'min_rate_window' must be a number of seconds above 0 "
                                        "and at most 1e9, got nan"),
    ((), {"min_rate": -1}, "Engine(): argument 'min_rate' must be an integer in 0..18446744073709551615, got -1"),
    ((), {"min_rate": 1.5}, "Engine(): argument 'min_rate' must be int, not float"),
    ((), {"max_download_bytes": 2**64}, "Engine(): argument 'max_download_bytes' must be an integer in "
                                        "0..18446744073709551615, got 18446744073709551616"),
    ((), {"max_retries": 256}, "Engine(): argument 'max_retries' must be an integer in 0..255, got 256"),
    ((), {"max_retries": None}, "Engine(): argument 'max_retries' must be int, not NoneType"),
    ((), {"cache_dir": ""}, "Engine(): argument 'cache_dir' must not be an empty path"),
    ((), {"cache_dir": ["a"]}, "Engine(): argument 'cache_dir' must be str or os.PathLike"),
    ((), {"cache_dir": ("a", "b")}, "Engine(): argument 'cache_dir' must be str or os.PathLike"),
    ((), {"cache_dir": 3}, "Engine(): argument 'cache_dir' must be str or os.PathLike, not int"),
])
def test_refused_arguments_are_named(args, kwargs, message):
    with pytest.raises(TypeError) as raised:
        vantora.Engine(*args, **kwargs)
    assert str(raised.value) == message


@pytest.mark.parametrize("kwargs, environment", [
    ({"cache_dir": "downloads"}, None),
    ({"cache_dir": pathlib.Path("downloads")}, None),
    ({"cache_dir": None}, "downloads"),
    ({}, ""),
])
def test_accepted_cache_directories(kwargs, environment, tmp_path, monkeypatch):
    # The directory is made when the first download is kept, not when the engine is built.
    monkeypatch.chdir(tmp_path)
    if environment is None:
        monkeypatch.delenv("VANTORA_CACHE_DIR", raising=False)
    else:
        monkeypatch.setenv("VANTORA_CACHE_DIR", environment)
    assert "datasus.sih" in vantora.Engine(**kwargs).list_sources()
    assert not (tmp_path / "downloads").exists()
