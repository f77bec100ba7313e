#pragma once

#include "gerberdocument.h"

#include <QHash>
#include <QList>
#include <QPainterPath>
#include <QString>

#include <vector>

// Questions the derived mask and paste layers ask of their openings: is an equal flash already there, and how
// many opening pairs leave too narrow a mask web between them.
namespace Gerber {

// Some flash of the layer has as many points as the primitive, each equal to the primitive's point of the same
// index (compared as QPointF compares), and an aperture of the layer with its aperture id has the same shape, an
// equal width and height, exactly the same rotation and the same CornerRadiusMillimeters text (missing counts as
// empty). Ids and other attributes are not compared.
bool hasEquivalentFlash(const Layer &layer, const Primitive &primitive, const Aperture &aperture);

// hasEquivalentFlash for many questions against one layer that only grows by appended apertures and primitives:
// flashes are sorted into cells by their first point, so a question looks at the flashes that can be equal to it,
// and the answer is hasEquivalentFlash's. Pass the same layer every time; what was appended since the last question
// is indexed first.
class EquivalentFlashIndex {
public:
    bool contains(const Layer &layer, const Primitive &primitive, const Aperture &aperture);

private:
    using Cell = std::pair<qint64, qint64>;
    void catchUp(const Layer &layer);
    static bool cellOf(const QPointF &point, Cell *cell);

    // The flashes of each cell as a chain through m_entries (any order answers an any-of question), so that a cell
    // costs no list of its own.
    struct Entry {
        qsizetype primitive = 0;
        qsizetype next = -1;
    };

    qsizetype m_primitives = 0;
    qsizetype m_apertures = 0;
    QHash<Cell, qsizetype> m_cells; // the cell's last entry
    std::vector<Entry> m_entries;
    QList<qsizetype> m_unbinned; // flashes without a point, or whose first point is too far out to bin
    QHash<QString, QList<qsizetype>> m_aperturesById;
};

// The path grown by `millimeters` on every side (united with its outline stroked twice as wide, round caps and
// joins); the path itself for a distance of 0 or less.
QPainterPath growPath(const QPainterPath &path, double millimeters);

// Pairs of the layer's dark primitives whose shapes, each grown by half the minimum web, touch or overlap: pairs
// that leave less than that web between them. Candidate pairs come from a grid over the shapes' boxes; the count
// is that of the plain loop over every pair, and each shape is grown once. 0 for a web of 0 or less.
int countMaskWebViolations(const Layer &layer, double minimumWebMillimeters);

} // namespace Gerber
