// The web services that answer only requests carrying a key, and where the engine finds
// each key: an environment variable the user sets, never an argument that could end up
// in a manifest, a log or an error text.
#pragma once

#include <span>
#include <string_view>

#include "core/domain/error.h"
#include "core/infrastructure/transport/https_transport.h"

namespace vantora {

// OpenAQ v3: header X-API-Key, variable OPENAQ_API_KEY, origin https://api.openaq.org.
const OriginKey& openaq_key();

// Every key of the table above, for the engine's HTTPS transport.
std::span<const OriginKey> web_service_keys();

// "A fonte '{source_id}' exige uma chave de API: defina a variável de ambiente {variable}
// (enviada no cabeçalho {header} somente a {origin})"
std::string missing_key_message(std::string_view source_id, const OriginKey& key);

// Refuses (kind Validation) before any I/O when the key's variable is unset or empty.
Status check_api_key(std::string_view source_id, const OriginKey& key);

}  // namespace vantora
