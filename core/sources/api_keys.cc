/*
 * Holds the table of web-service API keys: each origin, the header its key travels in, and the
 * environment variable that supplies it. It also checks that a key's variable is set before a
 * source needs it.
 */
#include "core/sources/api_keys.h"

#include <cstdlib>
#include <string>
#include <vector>

#include "core/sources/location.h"

namespace vantora {

namespace {

const std::vector<OriginKey>& keys() {
  static const std::vector<OriginKey> table = {
      {std::string(endpoint::kOpenAq), "X-API-Key", "OPENAQ_API_KEY"},
  };
  return table;
}

}  // namespace

// Index 0 is the OpenAQ entry, the table's only row.
const OriginKey& openaq_key() { return keys()[0]; }

std::span<const OriginKey> web_service_keys() { return keys(); }

std::string missing_key_message(std::string_view source_id, const OriginKey& key) {
  return "A fonte '" + std::string(source_id) + "' exige uma chave de API: defina a variável de ambiente " +
         key.environment_variable + " (enviada no cabeçalho " + key.header + " somente a " + key.origin + ")";
}

Status check_api_key(std::string_view source_id, const OriginKey& key) {
  const char* value = std::getenv(key.environment_variable.c_str());
  // An unset and an empty variable both fail validation; only the value's presence is checked, and
  // the value is not returned.
  if (value == nullptr || *value == '\0') return CoreError::validation(missing_key_message(source_id, key));
  return ok_status();
}

}  // namespace vantora
