"""What the module shows: its functions and six classes, in order, with their exact docstrings."""
import inspect

import pytest

from docstrings import summary
import vantora

# In the order the module adds them.
FUNCTIONS = [
    ("calculate_ibge_dv", "(code_6_digits)",
     "Calcula o Dígito Verificador oficial do IBGE (Módulo 10 Luhn) para um código de 6 dígitos."),
    ("harmonize_ibge_code", "(raw_code)",
     "Harmoniza um código municipal (de 6 ou 7 dígitos) para a representação canônica de 7 dígitos."),
    ("latlng_to_h3", "(lat, lng, resolution)",
     "Converte coordenadas de latitude e longitude em um índice hexagonal Uber H3."),
    ("latlng_to_s2", "(lat, lon, level=None)",
     "Converte coordenadas de latitude e longitude em um identificador S2 CellId de 64 bits."),
    ("coord_to_s2_cell", "(lat, lon, level=None)",
     "Converte coordenadas de latitude e longitude em um identificador S2 CellId de 64 bits."),
    ("s2_cell_to_coord", "(cell_id)",
     "Converte um identificador S2 CellId de volta para latitude e longitude centrais."),
    ("compute_apvp", "(ages, cutoff_age=None)",
     "Calcula Anos Potenciais de Vida Perdidos (APVP / YLL) para um conjunto de idades de óbito."),
    ("compute_apvp_rate", "(total_apvp, population)",
     "Calcula a taxa padronizada de APVP por habitante."),
    ("classify_cid10", "(cid)",
     "Classifica um código de diagnóstico CID-10 conforme os 19 grupos da Portaria MS/SAS nº 221/2008."),
    ("is_csap", "(cid)",
     "Verifica se um código CID-10 pertence à Lista Brasileira de CSAP (Portaria 221/2008)."),
    ("map_icd9_to_icd10", "(icd9)",
     "Mapeia código histórico CID-9 para o equivalente canônico na CID-10."),
    ("map_icd10_to_icd9", "(icd10)",
     "Mapeia código canônico CID-10 para o equivalente histórico na CID-9."),
    ("map_icd10_to_icd11", "(icd10)",
     "Mapeia um código de mortalidade ou morbidade da CID-10 para a CID-11."),
    ("map_icd10_to_snomed", "(icd10)",
     "Mapeia um código da CID-10 para o código de conceito SNOMED-CT (SCTID)."),
    ("is_amputation_procedure", "(code)",
     "Verifica se um código do procedimento SIGTAP/SUS é uma amputação de membro."),
    ("is_dialysis_procedure", "(code)",
     "Verifica se um código do procedimento SIGTAP/SUS é terapia renal substitutiva (diálise)."),
    ("parse_sigtap_code", "(code)",
     "Faz parsing e validação estrutural de um código de procedimento SIGTAP de 10 dígitos."),
    ("lookup_atc", "(atc_code)",
     "Consulta a descrição e classe de um código ATC da OMS."),
    ("map_atc_to_rxnorm", "(atc_code)",
     "Mapeia um código ATC da OMS para o conceito RxNorm internacional."),
    ("compute_roi", "(avoidable_cost, investment, attributable_fraction)",
     "Calcula o Retorno sobre Investimento (ROI) em Saúde Coletiva na Atenção Primária."),
    ("municipalities", "()",
     "Retorna a tabela de todos os municípios brasileiros, lida da tabela territorial CADMUN do DATASUS."),
    ("read_dbc", "(path, source_id=None, columns=None, labels=False, *, where=None)",
     "Lê arquivos .dbc do DATASUS do disco local, com a mesma decodificação de um download."),
    ("read_dbf", "(path, source_id=None, columns=None, labels=False, encoding=None, *, where=None)",
     "Lê tabelas .dbf do disco local, com a mesma decodificação de um download."),
]

# (name, docstring, text signature or None); only Engine can be created from Python.
CLASSES = [
    ("Engine", "Motor de computação e registro analítico do Vantora.",
     "(*, timeout=30.0, min_rate=1024, min_rate_window=60.0, max_download_bytes=4294967296, max_retries=3, "
     "snapshot_dir=None, connections_per_host=4, cache_dir=None)"),
    ("RecordBatchWrapper",
     "Wrapper colunar para RecordBatch com exportação Arrow Zero-Copy (PyCapsule / C Data Interface / DLPack).",
     None),
    ("BatchStream", "Lotes de uma fonte, entregues à medida que o arquivo é baixado e decodificado.", None),
    ("HospitalMorbidityAccessor", "Acessor semântico para Morbidade Hospitalar do SUS (SIH-SUS / RD3).", None),
    ("VitalStatisticsAccessor", "Acessor semântico para Estatísticas Vitais (SIM e SINASC).", None),
    ("NotificationsAccessor", "Acessor semântico para Notificações de Agravos (SINAN).", None),
    ("GlobalClimateAccessor",
     "Acessor semântico para Reanálise Climática e Atmosférica Global (Copernicus ERA5).", None),
]


# After the classes, base first; every one is a ValueError.
EXCEPTIONS = ["VantoraError", "InvalidRequest", "FileNotPublished", "SourceUnavailable", "CorruptPayload"]


# Python submodules, which become attributes of the package once imported.
SUBMODULES = {"dask"}


def test_public_names_are_the_functions_then_the_classes_in_order():
    public = [name for name, value in vars(vantora).items() if not name.startswith("_") and not inspect.ismodule(value)]
    assert public == [name for name, _, _ in FUNCTIONS] + [name for name, _, _ in CLASSES] + EXCEPTIONS
    submodules = {name for name, value in vars(vantora).items() if not name.startswith("_") and inspect.ismodule(value)}
    assert submodules <= SUBMODULES
    assert {name for name in dir(vantora) if not name.startswith("_")} == set(public) | submodules


@pytest.mark.parametrize("name, signature, doc", FUNCTIONS, ids=[f[0] for f in FUNCTIONS])
def test_function_docstring_and_signature(name, signature, doc):
    function = getattr(vantora, name)
    assert inspect.isbuiltin(function)
    assert summary(function) == doc
    assert function.__text_signature__ == signature
    assert str(inspect.signature(function)) == signature
    assert function.__module__ == "vantora"


@pytest.mark.parametrize("name, doc, text_signature", CLASSES, ids=[c[0] for c in CLASSES])
def test_class_docstring(name, doc, text_signature):
    cls = getattr(vantora, name)
    assert isinstance(cls, type)
    assert summary(cls) == doc
    assert cls.__text_signature__ == text_signature
    assert cls.__module__ == "vantora"


@pytest.mark.parametrize("name", [c[0] for c in CLASSES[1:]])
def test_classes_without_a_constructor(name):
    with pytest.raises(TypeError) as raised:
        getattr(vantora, name)()
    assert str(raised.value) == f"No constructor defined for {name}"


def test_fetch_takes_places_years_and_months_and_strict_by_keyword_only():
    fetch = inspect.signature(vantora.Engine.fetch)
    after_filters = list(fetch.parameters)[list(fetch.parameters).index("extra_filters") + 1:]
    assert after_filters == ["strict", "columns", "labels", "where", "progress"]
    assert fetch.parameters["strict"].kind is inspect.Parameter.KEYWORD_ONLY
    assert fetch.parameters["strict"].default is False
    assert fetch.parameters["progress"].kind is inspect.Parameter.KEYWORD_ONLY
    assert fetch.parameters["progress"].default is None


def test_list_files_takes_what_chooses_files_in_fetch():
    assert str(inspect.signature(vantora.Engine.list_files)) == (
        "(self, /, source_id, jurisdiction=None, year=None, month=None, extra_filters=None)")
    assert summary(vantora.Engine.list_files) == (
        "Lista os arquivos que o servidor do DATASUS publica para uma requisição, sem baixá-los.")


def test_stream_takes_the_arguments_of_fetch_but_progress():
    fetch = inspect.signature(vantora.Engine.fetch)
    without_progress = fetch.replace(parameters=[p for p in fetch.parameters.values() if p.name != "progress"])
    assert inspect.signature(vantora.Engine.stream) == without_progress


def test_write_dataset_takes_a_path_then_the_arguments_of_stream():
    stream = inspect.signature(vantora.Engine.stream)
    parameters = list(stream.parameters.values())
    path = inspect.Parameter("path", inspect.Parameter.POSITIONAL_OR_KEYWORD)
    assert inspect.signature(vantora.Engine.write_dataset) == stream.replace(
        parameters=[parameters[0], path, *parameters[1:]])
    assert summary(vantora.Engine.write_dataset) == (
        "Grava uma requisição como conjunto de dados Parquet particionado (Hive), com a proveniência de cada arquivo.")


def test_the_wrapper_reports_its_files():
    assert isinstance(vantora.RecordBatchWrapper.files, property) or hasattr(vantora.RecordBatchWrapper, "files")
    assert vantora.municipalities().files == []
