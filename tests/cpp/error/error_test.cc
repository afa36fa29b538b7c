/*
 * Tests for CoreError and Result: each error kind's display text, the errno-based I/O error,
 * nesting one error's display inside another's detail, and early return through
 * VANTORA_ASSIGN_OR_RETURN. Every display case expects a fixed kind prefix, then ": ", then the
 * detail passed to the factory, unchanged; a newline in the detail is kept as is.
 */
#include "core/domain/error.h"

#include <cerrno>
#include <gtest/gtest.h>

namespace vantora {
namespace {

TEST(CoreErrorTest, DisplayIsPrefixThenDetail) {
  struct Case {
    CoreError error;
    const char* display;
  };
  const Case cases[] = {
      {CoreError::not_found("Fonte 'nao.existe' não registrada"),
       "Recurso não encontrado: Fonte 'nao.existe' não registrada"},
      {CoreError::decompression("x"), "Erro de descompressão: x"},
      {CoreError::tabular_decoding("x"), "Erro de decodificação tabular: x"},
      {CoreError::transport_client("x"), "Erro no cliente de transporte: x"},
      {CoreError::cache_storage("x"), "Erro no armazenamento de cache: x"},
      {CoreError::validation("x"), "Erro de validação ou esquema: x"},
      {CoreError::schema_incompatibility("x"), "Incompatibilidade de esquema de dados: x"},
      {CoreError::analytical_transform("x"), "Erro durante transformação analítica de dados: x"},
      {CoreError::degraded_source("a\nb"), "Fonte degradada (dados stale do cache local): a\nb"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.error.display(), c.display);
  }
}

TEST(CoreErrorTest, PortIoCarriesTheSystemText) {
  // ENOENT must come back as the C library's text for that errno, after the port I/O prefix.
  CoreError error = CoreError::port_io_errno(ENOENT);
  EXPECT_EQ(error.kind(), ErrorKind::kPortIo);
  EXPECT_EQ(error.display(), "Erro de I/O na porta: No such file or directory");
}

TEST(CoreErrorTest, DetailMayEmbedAnotherDisplayText) {
  CoreError inner = CoreError::transport_client("Timeout");
  // The detail is taken verbatim, so a nested display repeats the prefix instead of folding it.
  CoreError outer = CoreError::transport_client("Falhou: " + inner.display());
  EXPECT_EQ(outer.display(),
            "Erro no cliente de transporte: Falhou: Erro no cliente de transporte: Timeout");
}

Result<int> half(int value) {
  // An odd value yields a validation error, which converts implicitly into the Result.
  if (value % 2 != 0) return CoreError::validation("ímpar");
  return value / 2;
}

Result<int> quarter(int value) {
  // If half fails, the macro returns its error from quarter at once, so the second call never
  // runs.
  VANTORA_ASSIGN_OR_RETURN(int once, half(value));
  VANTORA_ASSIGN_OR_RETURN(int twice, half(once));
  return twice;
}

TEST(ResultTest, PropagatesTheFirstError) {
  ASSERT_TRUE(quarter(8).ok());
  EXPECT_EQ(*quarter(8), 2);
  // 6 halves to 3 and the second half(3) fails, so the error seen is the one from that inner call.
  Result<int> failed = quarter(6);
  ASSERT_FALSE(failed.ok());
  EXPECT_EQ(failed.error().display(), "Erro de validação ou esquema: ímpar");
}

}  // namespace
}  // namespace vantora
