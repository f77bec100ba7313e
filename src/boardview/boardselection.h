#pragma once

#include <QString>

namespace PcbBoardView {

// What a picked object of the clean view is; stored in a selection as its number.
enum class SelectionKind : int { Trace = 0, Pad = 1, Via = 2, CopperArea = 3, Component = 4 };

// An object picked in the clean view, handed back to the CAD canvas.
struct Selection {
    Selection() = default;
    Selection(const QString &layer, const QString &object, SelectionKind selectionKind, const QString &pad = QString())
        : layerId(layer), objectId(object), kind(int(selectionKind)), padId(pad) {}

    bool is(SelectionKind other) const { return kind == int(other); }

    QString layerId;
    QString objectId; // the trace, pad, VIA or copper area, or the placed component
    int kind = int(SelectionKind::Trace);
    QString padId; // for a placed component: the pad that was picked; empty for its body and other kinds

    bool operator==(const Selection &) const = default;
};

} // namespace PcbBoardView
