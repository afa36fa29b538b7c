// Docstrings of the module's exception classes: the one-line summary, then when each is
// raised and an example. Every class is a ValueError, so `except ValueError` keeps working.
#pragma once

namespace vantora::py::docs {

// Base-class docstring. Its example passes a malformed five-digit municipality code and catches
// the failure through the base class, and the printed class name shows the concrete subclass,
// InvalidRequest.
inline constexpr char kVantoraError[] =
    "Erro do motor Vantora sobre dados ou fontes (subclasse de ValueError).\n"
    "\n"
    "Base de InvalidRequest, FileNotPublished, SourceUnavailable e CorruptPayload; o texto é a\n"
    "mensagem do motor, com o prefixo do tipo de falha.\n"
    "\n"
    "Exemplo\n"
    "-------\n"
    ">>> try:\n"
    "...     vantora.harmonize_ibge_code(\"35503\")\n"
    "... except vantora.VantoraError as erro:\n"
    "...     print(type(erro).__name__)\n"
    "InvalidRequest";

// The expected doctest output is the exception text itself: the failure-kind prefix "Recurso não
// encontrado:" followed by the engine's message. Changing either message breaks this doctest.
inline constexpr char kInvalidRequest[] =
    "Valor de argumento que a fonte não pode atender, recusado antes de qualquer acesso à rede.\n"
    "\n"
    "Fonte não registrada, fonte vital desconhecida, código malformado: corrigir a chamada resolve.\n"
    "\n"
    "Exemplo\n"
    "-------\n"
    ">>> try:\n"
    "...     vantora.Engine().fetch(\"nao.existe\")\n"
    "... except vantora.InvalidRequest as erro:\n"
    "...     print(erro)\n"
    "Recurso não encontrado: Fonte 'nao.existe' não registrada";

// The first example runs and only checks the subclass relation. The fetch example is marked SKIP
// because it needs the network and a year not yet published, so its printed line is never
// compared.
inline constexpr char kFileNotPublished[] =
    "O servidor oficial informa que o arquivo não está publicado e nenhum espelho o possui.\n"
    "\n"
    "Comum para o mês corrente ou anos ainda não liberados pelo DATASUS; tentar de novo não ajuda\n"
    "até a publicação.\n"
    "\n"
    "Exemplo\n"
    "-------\n"
    ">>> issubclass(vantora.FileNotPublished, vantora.VantoraError)\n"
    "True\n"
    ">>> try:  # doctest: +SKIP\n"
    "...     motor.fetch(\"datasus.sih\", jurisdiction=\"AC\", year=2099, month=1)\n"
    "... except vantora.FileNotPublished:\n"
    "...     print(\"ainda não publicado\")\n"
    "ainda não publicado";

// The skipped example shows a fallback when the source cannot be reached. It has no expected
// output line, so nothing would be compared.
inline constexpr char kSourceUnavailable[] =
    "A fonte não pôde ser alcançada, ou a transferência falhou após todas as tentativas e espelhos.\n"
    "\n"
    "Falha de rede ou do servidor: tentar de novo mais tarde pode resolver.\n"
    "\n"
    "Exemplo\n"
    "-------\n"
    ">>> issubclass(vantora.SourceUnavailable, vantora.VantoraError)\n"
    "True\n"
    ">>> try:  # doctest: +SKIP\n"
    "...     lote = motor.fetch(\"datasus.sih\", jurisdiction=\"AC\", year=2022, month=3)\n"
    "... except vantora.SourceUnavailable:\n"
    "...     lote = None  # sem rede: seguir com os dados já salvos";

// Only the subclass check serves as the example, and it runs as a doctest.
inline constexpr char kCorruptPayload[] =
    "O arquivo chegou, mas não pôde ser descomprimido ou decodificado.\n"
    "\n"
    "O arquivo publicado (ou o de um espelho) está danificado ou em um formato inesperado.\n"
    "\n"
    "Exemplo\n"
    "-------\n"
    ">>> issubclass(vantora.CorruptPayload, vantora.VantoraError)\n"
    "True";

}  // namespace vantora::py::docs
