#include "vexa/core/datetime/client_zones.h"

#include "common/time/zone_settings.h"

namespace vo {

void UseClientZoneRules() { UseServerZoneSettings(false); }

}  // namespace vo
