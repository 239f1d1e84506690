// The mapped names of the slot messages the UI and the DSP exchange on their
// optional atom ports; both ends map them alike.
#pragma once

#include <lv2/atom/atom.h>
#include <lv2/urid/urid.h>

#include "lv2/lv2_uris.h"

namespace trumblex44_lv2 {

struct SlotMessageUrids {
    LV2_URID object = 0;
    LV2_URID blank = 0;
    LV2_URID intType = 0;
    LV2_URID floatType = 0;
    LV2_URID vector = 0;
    LV2_URID slotStore = 0;
    LV2_URID slotRequest = 0;
    LV2_URID slotContents = 0;
    LV2_URID slotNumber = 0;
    LV2_URID slotValues = 0;
};

inline void mapSlotMessageUrids(LV2_URID_Map* map, SlotMessageUrids& urids)
{
    auto id = [map](const char* uri) { return map->map(map->handle, uri); };
    urids.object = id(LV2_ATOM__Object);
    urids.blank = id(LV2_ATOM__Blank);
    urids.intType = id(LV2_ATOM__Int);
    urids.floatType = id(LV2_ATOM__Float);
    urids.vector = id(LV2_ATOM__Vector);
    urids.slotStore = id(kSlotStore);
    urids.slotRequest = id(kSlotRequest);
    urids.slotContents = id(kSlotContents);
    urids.slotNumber = id(kSlotNumber);
    urids.slotValues = id(kSlotValues);
}

} // namespace trumblex44_lv2
