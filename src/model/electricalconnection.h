#pragma once

#include <QString>

// One contact between two copper objects, built by the connectivity rebuild and stored by the project.
struct ElectricalConnection {
    QString id;
    QString network_id;
    QString kind; // "TRACE_VIA", "TRACE_PAD", "TRACE_TRACE", "TRACE_COPPER_AREA", "COPPER_AREA_AREA", ...
    QString first_object_type;
    QString first_layer_id;
    QString first_object_id;
    QString first_terminal;
    QString second_object_type;
    QString second_layer_id;
    QString second_object_id;
    QString second_terminal;

    bool operator==(const ElectricalConnection &) const = default;
};
