// The adapters of the catalogue, one factory per dataset, in catalogue order.
#pragma once

#include <memory>

#include "core/sources/source.h"

namespace vantora {

using SourcePtr = std::shared_ptr<const DataSource>;

// Each factory hands back a shared pointer to a const DataSource, so any number of holders can
// share one adapter but none can change it through this pointer.
SourcePtr make_sim_source();
SourcePtr make_sinasc_source();
SourcePtr make_sih_source();
SourcePtr make_sinan_source();
SourcePtr make_siasus_source();
SourcePtr make_cnes_source();
SourcePtr make_sipni_source();
SourcePtr make_sisvan_source();
SourcePtr make_siscan_source();
// Defined in core/sources/datasus/bps.cc: each call makes a new MappedSource over a definition
// built once, on the first call.
SourcePtr make_bps_source();
SourcePtr make_censo_source();
SourcePtr make_pnad_source();
SourcePtr make_pof_source();
SourcePtr make_pense_source();
SourcePtr make_munic_source();
SourcePtr make_cadunico_source();
SourcePtr make_inmet_source();
SourcePtr make_bdqueimadas_source();
SourcePtr make_prodes_source();
SourcePtr make_sisagua_source();
SourcePtr make_who_gho_source();
SourcePtr make_ihme_gbd_source();
SourcePtr make_copernicus_era5_source();
SourcePtr make_worldpop_source();
SourcePtr make_paho_plisa_source();
SourcePtr make_openaq_source();
SourcePtr make_population_source();

}  // namespace vantora
