/*
 * Keeps the adapters in a vector of id-keyed entries in registration order. register_source
 * replaces an entry in place when its id is already present; lookup and list_sources scan the same
 * vector. make_catalogue_registry registers one adapter from each catalogue factory, in the order
 * listed.
 */
#include "core/sources/registry.h"

#include <utility>

#include "core/sources/catalogue.h"

namespace vantora {

void SourceRegistry::register_source(std::shared_ptr<const DataSource> source) {
  // A null adapter is ignored and registers nothing.
  if (source == nullptr) return;
  // The id is copied before the pointer is moved into the entry, so it stays valid afterwards.
  std::string id(source->metadata().id);
  for (auto& entry : entries_) {
    if (entry.id == id) {
      entry.source = std::move(source);
      return;
    }
  }
  entries_.push_back({std::move(id), std::move(source)});
}

Result<std::shared_ptr<const DataSource>> SourceRegistry::lookup(std::string_view id) const {
  for (const auto& entry : entries_) {
    if (entry.id == id) return entry.source;
  }
  // The scan is linear; an unknown id yields "Fonte '{id}' não registrada".
  return CoreError::not_found("Fonte '" + std::string(id) + "' não registrada");
}

std::vector<std::string> SourceRegistry::list_sources() const {
  std::vector<std::string> ids;
  ids.reserve(entries_.size());
  for (const auto& entry : entries_) ids.push_back(entry.id);
  return ids;
}

SourceRegistry make_catalogue_registry() {
  SourceRegistry registry;
  // This list's order becomes the order of list_sources; a factory repeating an earlier id would
  // replace that entry.
  for (auto make : {make_sim_source, make_sinasc_source, make_sih_source, make_sinan_source,
                    make_siasus_source, make_cnes_source, make_sipni_source, make_sisvan_source,
                    make_siscan_source, make_bps_source, make_censo_source, make_pnad_source,
                    make_pof_source, make_pense_source, make_munic_source, make_cadunico_source,
                    make_inmet_source, make_bdqueimadas_source, make_prodes_source, make_sisagua_source,
                    make_who_gho_source, make_ihme_gbd_source, make_copernicus_era5_source,
                    make_worldpop_source, make_paho_plisa_source, make_openaq_source, make_population_source}) {
    registry.register_source(make());
  }
  return registry;
}

}  // namespace vantora
