#pragma once

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QPainterPath>
#include <QPoint>
#include <QPointF>
#include <QPolygonF>
#include <QString>
#include <QStringList>

// Mode of a per-object copper contact override; stored in the project file as an integer.
enum class ContactMode : qint32 {
    Auto = 0,    // "Авто": contact decided by the confirmed net
    Connect = 1, // "Соединить"
    Isolate = 2, // "Изолировать"
};

// A copper area, ground plane or copper void of a CAD layer. The first group is what the user defines and
// the project file stores; the fill result is written by the copper fill engine and never stored.
struct CopperArea {
    QString id;
    QString shape = QStringLiteral("RECTANGLE");
    QList<QPoint> outline;
    QPointF placement_offset_px;
    double confidence = 1.0;
    QString status = QStringLiteral("Manual");
    QString comment;
    QString annotation_function;
    bool ground_plane = false;
    bool explicit_copper_rules = false;
    QString copper_net;
    bool has_copper_contact_rules = false;
    bool auto_refill = true;
    // Key: object kind, ":" and object id ("area:" and the id for another area).
    QMap<QString, ContactMode> overrides;
    bool refill_required = false;
    QStringList fill_warnings;
    double ground_clearance_mm = 0.2;
    QPainterPath fill_path;
    QList<QPolygonF> fill_polygons;
    QString fill_error;
    bool fill_valid = false;
    QByteArray fill_signature;
    bool copper_void = false;
    QList<QPointF> void_points;
    bool has_precise_outline = false;
    QPainterPath precise_outline_path;
    QByteArray void_signature;

    bool operator==(const CopperArea &) const = default;

    // The outline (or, for a copper void, the void outline) plus the finite placement offset, in layer
    // pixels; not closed explicitly.
    static QPolygonF outlinePolygon(const CopperArea &area);
};
