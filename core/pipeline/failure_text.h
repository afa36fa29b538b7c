// How the pipeline's final errors quote the failure underneath them: once, without the
// prefix of its kind repeated, and without a server reply's trailing line break.
#pragma once

#include <string>

#include "core/domain/error.h"

namespace vantora {

std::string failure_text_once(const CoreError& failure);

}  // namespace vantora
