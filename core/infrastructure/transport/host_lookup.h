// Name lookup that a deadline can leave behind.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <system_error>
#include <utility>

#include <asio/awaitable.hpp>
#include <asio/ip/tcp.hpp>

namespace vantora {

using Endpoints = asio::ip::tcp::resolver::results_type;

// A blocking lookup of `host` and a numeric port, as the system resolver does it.
using BlockingLookup = std::function<std::pair<std::error_code, Endpoints>(const std::string& host,
                                                                           std::uint16_t port)>;
std::pair<std::error_code, Endpoints> system_lookup(const std::string& host, std::uint16_t port);

// The addresses of `host`. A numeric address is taken as it is. A name is looked up
// on a helper thread of its own, because the system resolver cannot be interrupted:
// asio's own asynchronous lookup runs it on one thread per io_context and completes
// its cancellation only once the resolver returns, which may take minutes. When the
// caller stops waiting (cancellation, a deadline won), this completes at once with
// operation_aborted; the helper finishes on its own and its result is dropped, having
// touched nothing but the state it shares with this call.
asio::awaitable<std::pair<std::error_code, Endpoints>> lookup_host(std::string host, std::uint16_t port,
                                                                   BlockingLookup lookup = system_lookup);

}  // namespace vantora
