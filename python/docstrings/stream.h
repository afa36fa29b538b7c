// Docstrings of the BatchStream class, in CPython's text-signature form.
#pragma once

namespace vantora::py::docs {

inline constexpr char kBatchStreamClass[] =
    "Lotes de uma fonte, entregues à medida que o arquivo é baixado e decodificado.\n"
    "\n"
    "Criado por Engine.stream(). Pode ser percorrido uma vez: por iteração (cada item é um\n"
    "RecordBatchWrapper) ou por __arrow_c_stream__. Um erro do download ou da decodificação é\n"
    "levantado no ponto do fluxo em que acontece.";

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
    "ValueError\n"
    "    Quando o fluxo já foi consumido.";

inline constexpr char kBatchStreamClose[] =
    "close($self)\n--\n\n"
    "Interrompe o download e descarta os lotes ainda não lidos.\n"
    "\n"
    "Retorna\n"
    "-------\n"
    "None";

inline constexpr char kBatchStreamSchema[] =
    "pyarrow.Schema: o esquema canônico de todos os lotes.";

}  // namespace vantora::py::docs
