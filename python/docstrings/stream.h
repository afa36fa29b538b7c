// Docstrings of the BatchStream class, in CPython's text-signature form.
#pragma once

namespace vantora::py::docs {

// Plain text with no text-signature header, shown as the class help. It says that a stream can be
// walked only once, by iteration or through __arrow_c_stream__. It also says that only the last
// batch's FAIR manifest carries the SHA-256 of the received files.
inline constexpr char kBatchStreamClass[] =
    "Lotes de uma fonte, entregues à medida que o arquivo é baixado e decodificado.\n"
    "\n"
    "Criado por Engine.stream(). Pode ser percorrido uma vez: por iteração (cada item é um\n"
    "RecordBatchWrapper) ou por __arrow_c_stream__. Um erro do download ou da decodificação é\n"
    "levantado no ponto do fluxo em que acontece. O manifesto FAIR do último lote traz o SHA-256\n"
    "dos arquivos recebidos; o dos anteriores ainda não o tem.\n"
    "\n"
    "Exemplo\n"
    "-------\n"
    ">>> import pyarrow as pa\n"
    ">>> fluxo = motor.stream(\"datasus.sih\", jurisdiction=\"AC\", year=2022, month=3)\n"
    ">>> pa.RecordBatchReader.from_stream(fluxo).read_all().num_rows\n"
    "4185";

// The opening line up to the "--" and blank line is the text signature CPython turns into
// __text_signature__ for inspect.signature, and help() shows the rest. It names the capsule
// 'arrow_array_stream' and says requested_schema is accepted but ignored.
inline constexpr char kBatchStreamArrowCStream[] =
    "__arrow_c_stream__($self, requested_schema=None)\n--\n\n"
    "Protocolo Arrow PyCapsule: entrega o fluxo ('arrow_array_stream') dos lotes restantes.\n"
    "\n"
    "Parâmetros\n"
    "----------\n"
    "requested_schema : object, opcional\n"
    "    Aceito e ignorado: o fluxo usa o esquema canônico da fonte.\n"
    "\n"
    "Retorna\n"
    "-------\n"
    "PyCapsule\n"
    "    Um ArrowArrayStream; o BatchStream fica consumido.\n"
    "\n"
    "Erros\n"
    "-----\n"
    "TypeError\n"
    "    Argumento desconhecido ou repetido.\n"
    "ValueError\n"
    "    Quando o fluxo já foi consumido.\n"
    "\n"
    "Exemplo\n"
    "-------\n"
    ">>> import pyarrow as pa\n"
    ">>> fluxo = motor.stream(\"datasus.sih\", jurisdiction=\"AC\", year=2022, month=3)\n"
    ">>> pa.RecordBatchReader.from_stream(fluxo).schema.names[0]\n"
    "'record_id'";

// A property docstring, so it has no signature header. It describes the per-file dicts (path,
// status, rows, bytes, and error for unread files), which are complete only once the stream has
// ended.
inline constexpr char kBatchStreamFiles[] =
    "O que houve com cada arquivo pedido (lista de dict), completo ao fim do fluxo.\n"
    "\n"
    "Cada dict tem path, status (\"ok\", \"absent\" ou \"failed\"), rows e bytes, e error quando o\n"
    "arquivo não foi lido; vazio nas fontes que não são acervos do DATASUS.\n"
    "\n"
    "Exemplo\n"
    "-------\n"
    ">>> fluxo = motor.stream(\"datasus.sih\", jurisdiction=\"AC\", year=2022, month=3)\n"
    ">>> _ = list(fluxo)\n"
    ">>> [f[\"status\"] for f in fluxo.files]\n"
    "['ok']";

// Same header form as __arrow_c_stream__. Its example shows that iterating a closed stream yields
// an empty list rather than raising.
inline constexpr char kBatchStreamClose[] =
    "close($self)\n--\n\n"
    "Interrompe o download e descarta os lotes ainda não lidos.\n"
    "\n"
    "Retorna\n"
    "-------\n"
    "None\n"
    "\n"
    "Exemplo\n"
    "-------\n"
    ">>> fluxo = motor.stream(\"datasus.sih\", jurisdiction=\"AC\", year=2022, month=3)\n"
    ">>> fluxo.close()\n"
    ">>> list(fluxo)\n"
    "[]";


}  // namespace vantora::py::docs
