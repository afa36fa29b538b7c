/*
 * Builds the error texts for FTP transfers that bring or announce more bytes than allowed, using
 * the bounds from size_bound.h.
 */
#include "core/infrastructure/transport/size_bound.h"

#include <string>

namespace vantora {

CoreError transfer_too_large(std::optional<std::uint64_t> announced, std::uint64_t max_download_bytes) {
  // A limit equal to the cap means the cap was the bound; otherwise an announced size exists.
  // Example: 6400 announced under a 1 GB cap gives a margin of 65636 and a limit of 72036.
  if (transfer_limit(announced, max_download_bytes) == max_download_bytes) {
    return CoreError::transport_client("Transferência FTP excede o limite de " + std::to_string(max_download_bytes) +
                                       " bytes por arquivo");
  }
  return CoreError::transport_client("Transferência FTP excede o tamanho anunciado pelo servidor (" +
                                     std::to_string(*announced) + " bytes, tolerância de " +
                                     std::to_string(size_margin(*announced)) + " bytes)");
}

CoreError announced_too_large(std::uint64_t announced, std::uint64_t max_download_bytes) {
  return CoreError::transport_client("Arquivo FTP anunciado com " + std::to_string(announced) +
                                     " bytes excede o limite de " + std::to_string(max_download_bytes) +
                                     " bytes por arquivo");
}

}  // namespace vantora
