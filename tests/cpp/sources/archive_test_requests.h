// Building archive requests in one line for the archive tests.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/sources/archive/validation.h"

namespace vantora::archive::testing {

// The year the tests take as the current one: eras still published end there.
inline constexpr int kCurrentYear = 2026;

struct RequestValues {
  std::string source;
  std::vector<std::string> jurisdictions;
  std::vector<int> years;
  std::vector<int> months = {};
  std::optional<std::string> group = std::nullopt;
  std::map<std::string, std::string, std::less<>> filters = {};
};

inline ArchiveRequest make_request(const RequestValues& values) {
  ArchiveRequest request;
  request.source_id = values.source;
  request.jurisdictions = values.jurisdictions;
  request.years = values.years;
  request.months = values.months;
  request.group = values.group;
  request.extra_filters = values.filters;
  return request;
}

// The checked form of a request the test expects to be valid.
inline CheckedRequest checked(const RequestValues& values) {
  Result<CheckedRequest> result = validate_request(make_request(values), kCurrentYear);
  EXPECT_TRUE(result.ok()) << (result.ok() ? "" : result.error().display());
  return result.ok() ? *result : CheckedRequest{};
}

}  // namespace vantora::archive::testing
