// Where the pipeline's notices go: the sink a host program sets, at the level the status
// sign gives, or the console when no sink is set.
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "core/pipeline/notices.h"

namespace vantora {
namespace {

TEST(Notices, ASetSinkReceivesEachLineAtTheLevelOfItsSignAndTheConsoleNothing) {
  std::vector<std::pair<NoticeLevel, std::string>> received;
  set_notice_sink([&](NoticeLevel level, std::string_view line) { received.emplace_back(level, line); });
  const std::pair<NoticeLevel, std::string> cases[] = {
      {NoticeLevel::kInfo, "ℹ [Vantora] Tentando espelho de contingência #1/1 para 'x': ftp://h/a"},
      {NoticeLevel::kInfo, "✓ [Vantora] Espelho conectado com sucesso."},
      {NoticeLevel::kWarning, "⚠ [Vantora] Rede indisponível. Servindo snapshot local em cache para 'x'."},
  };
  ::testing::internal::CaptureStdout();
  for (const auto& [level, line] : cases) print_notice(line);
  set_notice_sink(nullptr);
  EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");
  ASSERT_EQ(received.size(), std::size(cases));
  for (std::size_t i = 0; i < received.size(); ++i) EXPECT_EQ(received[i], cases[i]);

  ::testing::internal::CaptureStdout();
  print_notice("ℹ [Vantora] de volta ao console");
  EXPECT_EQ(::testing::internal::GetCapturedStdout(), "ℹ [Vantora] de volta ao console\n");
  EXPECT_EQ(received.size(), std::size(cases));
}

}  // namespace
}  // namespace vantora
