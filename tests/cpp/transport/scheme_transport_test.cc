/*
 * Checks is_web_location on a table: http and https in any letter case count as web, while ftp
 * URLs, bare paths, a look-alike scheme, a scheme with one slash and the empty string do not.
 */
#include "core/infrastructure/transport/scheme_transport.h"

#include <gtest/gtest.h>

namespace vantora {
namespace {

TEST(SchemeTransport, WebLocationsByTheirScheme) {
  struct Case {
    const char* location;
    bool web;
  };
  const Case cases[] = {
      {"https://ghoapi.azureedge.net/api/WHOSIS_000001", true},
      {"HTTPS://example.org/x", true},
      {"http://terrabrasilis.dpi.inpe.br/queimadas", true},
      {"ftp://ftp.datasus.gov.br/dissemin/publicos/SIHSUS/200801_/Dados/RDAC2203.dbc", false},
      {"/dissemin/publicos/SIHSUS/200801_/Dados/RDAC2203.dbc", false},
      {"httpsx://example.org", false},
      {"https:/missing-slash", false},
      {"", false},
  };
  for (const Case& c : cases) EXPECT_EQ(is_web_location(c.location), c.web) << c.location;
}

}  // namespace
}  // namespace vantora
