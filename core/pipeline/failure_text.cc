#include "core/pipeline/failure_text.h"

namespace vantora {

std::string failure_text_once(const CoreError& failure) {
  const std::string_view prefix = error_prefix(failure.kind());
  std::string text = failure.detail().starts_with(prefix) ? failure.detail() : failure.display();
  // A server's reply keeps its line break; the next line follows at once.
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
  return text;
}

}  // namespace vantora
