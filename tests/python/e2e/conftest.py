import os

import pytest

import vantora

from datasus_servers import FtpHost, inside_datasus_namespace


@pytest.fixture(scope="session")
def datasus(tmp_path_factory):
    """The primary and secondary DATASUS FTP hosts, both empty at the start of each test."""
    if not inside_datasus_namespace():
        if os.environ.get("VANTORA_REQUIRE_E2E") == "1":
            pytest.fail("end-to-end tests must run inside scripts/in_datasus_netns.sh")
        pytest.skip("needs the private network namespace of scripts/in_datasus_netns.sh")
    root = tmp_path_factory.mktemp("datasus")
    primary = FtpHost("127.0.0.1", root / "primary")
    secondary = FtpHost("127.0.0.2", root / "secondary")
    yield primary, secondary
    primary.close()
    secondary.close()


@pytest.fixture
def servers(datasus):
    primary, secondary = datasus
    primary.clear()
    secondary.clear()
    primary.resume()
    secondary.resume()
    return primary, secondary


@pytest.fixture(scope="module")
def wrapper(datasus):
    """The batch of hospital admissions of Acre, March 2022, from the bundled real file."""
    primary, _ = datasus
    primary.clear()
    primary.publish("RDAC2203.dbc")
    return vantora.Engine().fetch("datasus.sih", jurisdiction="AC", year=2022, month=3)


@pytest.fixture(scope="module")
def web_services(datasus):
    """HTTPS servers for the web services' host names, trusted through a test authority."""
    from web_servers import WebServices

    services = WebServices()
    yield services
    services.close()


@pytest.fixture
def web(web_services):
    web_services.clear()
    return web_services
