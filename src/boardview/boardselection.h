#pragma once

#include "objectkind.h"

#include <QString>

namespace PcbBoardView {

// An object picked in the clean view, handed back to the CAD canvas: a trace, pad, VIA or copper area of a layer,
// or a placed component (ObjectKind::ComponentInstance) seen on it.
struct Selection {
    Selection() = default;
    Selection(const QString &layer, const QString &object, ObjectKind objectKind, const QString &pad = QString())
        : layerId(layer), objectId(object), kind(objectKind), padId(pad) {}

    bool is(ObjectKind other) const { return kind == other; }

    QString layerId;
    QString objectId; // the trace, pad, VIA or copper area, or the placed component
    ObjectKind kind = ObjectKind::Trace;
    QString padId; // for a placed component: the pad that was picked; empty for its body and other kinds

    bool operator==(const Selection &) const = default;
};

} // namespace PcbBoardView
