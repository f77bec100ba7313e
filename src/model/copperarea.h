#pragma once

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QPainterPath>
#include <QPoint>
#include <QPointF>
#include <QPolygonF>
#include <QRect>
#include <QString>
#include <QStringList>

#include <memory>
#include <utility>

// What the copper fill engine keeps of an area's last fill to make the next one at the cost of what changed
// (defined by the engine).
struct CopperFillCache;

// The fill polygons of an area's fill result: listed, or made when read from what the copper fill engine keeps of
// the fill anyway (a plane's cut-outs), so that a plane's copper is not held once more for the few that read them
// (the manufacturing export). Equal when they list the same polygons, however each is held.
class CopperFillPolygons {
public:
    // Makes the polygons each time it is asked; defined by the engine, immutable, read from any thread.
    class Source {
    public:
        virtual ~Source() = default;
        virtual QList<QPolygonF> polygons() const = 0;
    };

    CopperFillPolygons() = default;
    CopperFillPolygons(QList<QPolygonF> polygons) : m_list(std::move(polygons)) {}
    explicit CopperFillPolygons(std::shared_ptr<const Source> source) : m_source(std::move(source)) {}

    // The polygons (made by the source, when there is one).
    QList<QPolygonF> list() const { return m_source ? m_source->polygons() : m_list; }
    // Whether they are made when read.
    bool isMade() const { return bool(m_source); }
    void clear() {
        m_list.clear();
        m_source.reset();
    }
    bool operator==(const CopperFillPolygons &other) const {
        if (m_source == other.m_source && m_list.isSharedWith(other.m_list))
            return true;
        return list() == other.list();
    }

private:
    QList<QPolygonF> m_list;
    std::shared_ptr<const Source> m_source;
};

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
    CopperFillPolygons fill_polygons;
    QString fill_error;
    bool fill_valid = false;
    QByteArray fill_signature;
    bool copper_void = false;
    QList<QPointF> void_points;
    bool has_precise_outline = false;
    QPainterPath precise_outline_path;
    QByteArray void_signature;
    // Written by the copper fill engine with the fill results above and copied with them; never stored.
    std::shared_ptr<const CopperFillCache> fill_cache;

    bool operator==(const CopperArea &) const = default;

    // The fill result, written by the copper fill engine: taken over from another copy of the area, compared.
    void copyFillStateFrom(const CopperArea &source);
    bool sameFillState(const CopperArea &other) const;
    // Every field but the fill results is the same: the area as stored and edited.
    bool sameStoredFields(const CopperArea &other) const;

    // The outline (or, for a copper void, the void outline) plus the finite placement offset, in layer
    // pixels; not closed explicitly.
    static QPolygonF outlinePolygon(const CopperArea &area);
    // The outline polygon as a path with its subpath closed.
    static QPainterPath outlinePath(const CopperArea &area);

    // A drawn area: trimmed id, at least 3 integer points spanning 2 pixels both ways, no repeated
    // consecutive point, twice the area at least 2, no crossing edges. A copper void answers isValidVoid.
    bool isValid() const;
    // A copper void that is not a GND plane, with an id and a simple void outline of 3 to 4096 finite
    // vertices enclosing some area.
    bool isValidVoid() const;
    // Copper void: its outline polygon enlarged to whole pixels. Other areas: the integer outline without the
    // offset, both extreme pixels included; null for an empty outline.
    QRect boundingRect() const;
    // On the poured copper (an unfilled GND plane also on its outline), or within tolerance of its edge.
    bool hitTest(const QPointF &point, double tolerance) const;
};

// Outline (min x, min y), (max x, min y), (max x, max y), (min x, max y) of the two corners.
CopperArea makeRectangleCopperArea(const QString &id, const QPoint &corner1, const QPoint &corner2);
// The points as outline, without a closing point that repeats the first.
CopperArea makePolygonCopperArea(const QString &id, const QList<QPoint> &points);

// Key of a contact override in an area's override map: kind ("via", "trace", "pad", "footprint", "area"), ":"
// and the object id, neither trimmed nor case-folded.
QString makeContactOverrideKey(const QString &kind, const QString &id);

// The copper an area pours: nothing for a void, the outline minus voids when present, the valid fill of a GND
// plane, else the closed outline.
QPainterPath copperAreaPath(const CopperArea &area);

// A closed 64-gon around the centre.
QPainterPath circlePolygonPath(const QPointF &center, double radius);
