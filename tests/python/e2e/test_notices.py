"""The pipeline's notices go through logging.getLogger("vantora") on the calling thread,
so an application can format, route or silence them; with no handler anywhere they
print to standard output as before."""
import logging
import sys
import threading
import time

import pytest

import vantora

MIRROR_NOTICES = [
    "ℹ [Vantora] Tentando espelho de contingência #1/2 para 'datasus.sih': https://",
    "ℹ [Vantora] Tentando espelho de contingência #2/2 para 'datasus.sih': ftp://ftp2.datasus.gov.br/",
    "✓ [Vantora] Espelho conectado com sucesso. Descomprimindo e decodificando payload...",
]


class Recorder(logging.Handler):
    def __init__(self):
        super().__init__()
        self.records = []

    def emit(self, record):
        record.emitted_on = threading.get_ident()
        self.records.append(record)


@pytest.fixture
def logging_setup():
    """Applies (logger name, logger level) pairs with a Recorder on each; undone afterwards."""
    applied = []

    def apply(logger_name, level):
        logger = logging.getLogger(logger_name)
        recorder = Recorder()
        applied.append((logger, logger.level, recorder))
        logger.setLevel(level)
        logger.addHandler(recorder)
        return recorder

    yield apply
    for logger, level, recorder in applied:
        logger.removeHandler(recorder)
        logger.setLevel(level)


def fetch_through_the_mirror(secondary):
    secondary.publish("RDAC2203.dbc")
    return vantora.Engine().fetch("datasus.sih", jurisdiction="AC", year=2022, month=3)


def assert_mirror_notices(lines):
    assert len(lines) == 3, lines
    for line, start in zip(lines, MIRROR_NOTICES):
        assert line.startswith(start), line


def test_a_handler_receives_the_notices_as_info_records_of_the_calling_thread(servers, capfd, logging_setup):
    recorder = logging_setup("vantora", logging.INFO)
    fetch_through_the_mirror(servers[1])
    assert_mirror_notices([record.getMessage() for record in recorder.records])
    assert {record.levelno for record in recorder.records} == {logging.INFO}
    assert {record.name for record in recorder.records} == {"vantora"}
    assert {record.emitted_on for record in recorder.records} == {threading.get_ident()}
    assert capfd.readouterr().out == ""


@pytest.mark.parametrize(
    "logger_name, level",
    [("", logging.WARNING), ("vantora", logging.WARNING)],
    ids=["application logs warnings only", "vantora logger raised to warnings"],
)
def test_logging_can_silence_the_notices(servers, capfd, logging_setup, logger_name, level):
    recorder = logging_setup(logger_name, level)
    fetch_through_the_mirror(servers[1])
    assert [record for record in recorder.records if record.name == "vantora"] == []
    assert capfd.readouterr().out == ""


def test_without_any_handler_the_notices_print_to_standard_output(servers, capfd):
    assert not logging.getLogger("vantora").hasHandlers()
    fetch_through_the_mirror(servers[1])
    assert_mirror_notices(capfd.readouterr().out.splitlines())


def test_a_vantora_logger_silenced_without_handlers_prints_nothing(servers, capfd):
    logger = logging.getLogger("vantora")
    logger.setLevel(logging.ERROR)
    try:
        fetch_through_the_mirror(servers[1])
    finally:
        logger.setLevel(logging.NOTSET)
    assert capfd.readouterr().out == ""


class Raising(logging.Handler):
    def __init__(self, error):
        super().__init__()
        self.error = error

    def emit(self, record):
        raise self.error


def test_a_broken_handler_is_reported_and_the_fetch_goes_on(servers, logging_setup):
    recorder = logging_setup("vantora", logging.INFO)
    logging.getLogger("vantora").addHandler(broken := Raising(RuntimeError("handler broke")))
    unraisable = []
    previous, sys.unraisablehook = sys.unraisablehook, unraisable.append
    try:
        wrapper = fetch_through_the_mirror(servers[1])
    finally:
        sys.unraisablehook = previous
        logging.getLogger("vantora").removeHandler(broken)
    assert wrapper.num_rows > 4000
    assert [type(hook.exc_value) for hook in unraisable] == [RuntimeError] * 3
    assert len(recorder.records) == 3


def test_ctrl_c_inside_a_handler_interrupts_the_fetch(servers, logging_setup):
    logging_setup("vantora", logging.INFO)
    logging.getLogger("vantora").addHandler(interrupting := Raising(KeyboardInterrupt()))
    try:
        with pytest.raises(KeyboardInterrupt):
            fetch_through_the_mirror(servers[1])
    finally:
        logging.getLogger("vantora").removeHandler(interrupting)
    assert fetch_through_the_mirror(servers[1]).num_rows > 4000


def test_notices_reach_logging_while_the_call_still_waits(servers, logging_setup):
    _, secondary = servers
    secondary.publish("RDAC2203.dbc")
    secondary.stall()
    recorder = logging_setup("vantora", logging.INFO)
    result = []
    caller = threading.Thread(target=lambda: result.append(
        vantora.Engine().fetch("datasus.sih", jurisdiction="AC", year=2022, month=3)))
    caller.start()
    try:
        assert secondary.command_held.wait(20), "the engine never reached the mirror"
        # The mirror is stalled, so the call is still waiting: its notices so far are out.
        assert caller.is_alive()
        time.sleep(0.2)
        assert_mirror_notices([record.getMessage() for record in recorder.records] + [MIRROR_NOTICES[2]])
    finally:
        secondary.resume()
    caller.join(60)
    assert result and result[0].num_rows > 4000
