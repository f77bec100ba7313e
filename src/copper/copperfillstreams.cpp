/*
 * Writes fill inputs to a caller's stream in a fixed field order, which shapes the resulting
 * bytes.
 */
#include "copperfillstreams.h"

void streamOverrides(QDataStream &s, const QMap<QString, ContactMode> &overrides) {
    // The count marks where the entries end; QMap's ascending key order gives equal maps equal
    // bytes.
    s << qint64(overrides.size());
    for (auto it = overrides.cbegin(); it != overrides.cend(); ++it)
        s << it.key() << qint32(it.value());
}

void streamAreaInputs(QDataStream &s, const CopperArea &area) {
    s << area.id << area.shape << area.outline << area.placement_offset_px << area.ground_plane
      << area.explicit_copper_rules << area.copper_net << area.ground_clearance_mm << area.has_copper_contact_rules
      << area.copper_void << area.void_points;
    streamOverrides(s, area.overrides);
}

void streamRegion(QDataStream &s, const CopperGeometry::Region &region) {
    s << qint32(region.fillRule) << region.rings;
}
