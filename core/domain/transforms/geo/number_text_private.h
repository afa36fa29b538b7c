// Numbers as the geo messages print them. Private to the geo component.
#pragma once

#include <string>

namespace vantora::geo {

// Shortest decimal text that reads back as the same double, in plain
// positional notation: 95 (not 95.0), -15.78, 0.0000001, 100000000000000000000;
// "NaN", "inf" and "-inf" for the special values.
std::string format_number(double value);

}  // namespace vantora::geo
