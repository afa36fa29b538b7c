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

struct RequestSpec {
  std::string source;
  std::vector<std::string> jurisdictions;
  std::vector<int> years;
  std::vector<int> months = {};
  std::optional<std::string> group = std::nullopt;
  std::map<std::string, std::string, std::less<>> filters = {};
};

inline ArchiveRequest make_request(const RequestSpec& spec) {
  ArchiveRequest request;
  request.source_id = spec.source;
  request.jurisdictions = spec.jurisdictions;
  request.years = spec.years;
  request.months = spec.months;
  request.group = spec.group;
  request.extra_filters = spec.filters;
  return request;
}

// The checked form of a request the test expects to be valid.
inline CheckedRequest checked(const RequestSpec& spec) {
  Result<CheckedRequest> result = validate_request(make_request(spec), kCurrentYear);
  EXPECT_TRUE(result.ok()) << (result.ok() ? "" : result.error().display());
  return result.ok() ? *result : CheckedRequest{};
}

}  // namespace vantora::archive::testing
