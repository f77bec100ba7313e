#include "simplecontours.h"

#include "polygonboolean.h"
#include "workerpool.h"

#include <QtConcurrent/QtConcurrentMap>

#include <algorithm>
#include <functional>

namespace Gerber {

using CopperGeometry::Region;
using CopperGeometry::regionPieces;

namespace {

// The two halves of the piece on either side of a line through the middle of its first hole, along the hole's
// longer extent: the hole opens into both halves.
QList<Region> splitAtFirstHole(const Region &piece) {
    const QRectF hole = piece.rings.at(1).boundingRect();
    const QRectF box = piece.bounds();
    const double margin = std::max(box.width(), box.height()) * 0.01;
    const QRectF frame = box.adjusted(-margin, -margin, margin, margin);
    QRectF first = frame;
    QRectF second = frame;
    if (hole.width() >= hole.height()) {
        const double x = hole.center().x();
        first.setRight(x);
        second.setLeft(x);
    } else {
        const double y = hole.center().y();
        first.setBottom(y);
        second.setTop(y);
    }
    QList<Region> halves = regionPieces(CopperGeometry::intersect(piece, CopperGeometry::regionFromRect(first)));
    halves += regionPieces(CopperGeometry::intersect(piece, CopperGeometry::regionFromRect(second)));
    return halves;
}

// The contours of one piece (an outer ring with its holes), a hole opened at a time.
QList<QPolygonF> holeFreeContoursOfPiece(const Region &whole) {
    const auto holeCount = [](const QList<Region> &pieces) {
        qsizetype count = 0;
        for (const Region &piece : pieces)
            count += piece.rings.size() - 1;
        return count;
    };
    QList<QPolygonF> contours;
    QList<Region> pending{whole};
    // Each round opens a hole, so the loop ends. A cut opens the hole it passes through unless the hole is a speck
    // narrower than two steps of the boolean backend's grid both ways; such a speck is dropped.
    while (!pending.isEmpty()) {
        Region piece = pending.takeLast();
        if (piece.rings.size() == 1) {
            contours.append(piece.rings.first());
            continue;
        }
        QList<Region> halves = splitAtFirstHole(piece);
        if (holeCount(halves) >= piece.rings.size() - 1) {
            piece.rings.removeAt(1);
            pending.append(piece);
            continue;
        }
        std::reverse(halves.begin(), halves.end());
        pending += halves;
    }
    return contours;
}

} // namespace

QList<QPolygonF> holeFreeContours(const Region &region) {
    return holeFreeContours(regionPieces(region));
}

QList<QPolygonF> holeFreeContours(const QList<Region> &pieces) {
    // Each piece is opened on its own and the pieces' contours follow each other in the order of the pieces, so
    // the pieces are opened side by side.
    const std::function<QList<QPolygonF>(const Region &)> open = [](const Region &piece) {
        return holeFreeContoursOfPiece(piece);
    };
    const QList<QList<QPolygonF>> opened = QtConcurrent::blockingMapped(workerPool(), pieces, open);
    QList<QPolygonF> contours;
    for (const QList<QPolygonF> &part : opened)
        contours.append(part);
    return contours;
}

} // namespace Gerber
