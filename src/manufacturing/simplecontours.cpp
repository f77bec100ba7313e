#include "simplecontours.h"

#include "polygonboolean.h"
#include "ringcrop.h"
#include "workerpool.h"
#include "workerwait.h"

#include <QtConcurrent/QtConcurrentMap>

#include <algorithm>
#include <cmath>
#include <functional>
#include <vector>

namespace Gerber {

using CopperGeometry::Region;
using CopperGeometry::regionPieces;

namespace {

// Pieces whose halves are opened side by side: below this many points a half is opened where it was cut.
constexpr qsizetype kPointsOpenedSideBySide = 4096;

qsizetype pointCount(const Region &piece) {
    qsizetype count = 0;
    for (const QPolygonF &ring : piece.rings)
        count += ring.size();
    return count;
}

qsizetype holeCount(const QList<Region> &pieces) {
    qsizetype count = 0;
    for (const Region &piece : pieces)
        count += piece.rings.size() - 1;
    return count;
}

// The piece within the rectangle: the rings whose bounds stay clear of the rectangle add nothing to it and are left
// out of the boolean.
QList<Region> pieceWithin(const Region &piece, const QRectF &rectangle) {
    Region near;
    near.fillRule = piece.fillRule;
    for (const QPolygonF &ring : piece.rings) {
        const QRectF box = ring.boundingRect();
        if (box.left() <= rectangle.right() && box.right() >= rectangle.left() && box.top() <= rectangle.bottom() &&
            box.bottom() >= rectangle.top())
            near.rings.append(ring);
    }
    return CopperGeometry::booleanResultPieces(
        CopperGeometry::intersect(near, CopperGeometry::regionFromRect(rectangle)));
}

// The hole to cut through: of the holes, the one whose cut leaves about as many holes on either side, so that a
// piece with many holes is opened in few rounds. Each hole is cut across its longer extent (a line through its
// middle), which opens it unless it is a speck.
struct Cut {
    qsizetype hole = 1;
    bool vertical = true; // a line of constant x
    double at = 0.0;
};

Cut balancedCut(const Region &piece) {
    const qsizetype holes = piece.rings.size() - 1;
    std::vector<double> xs;
    std::vector<double> ys;
    std::vector<Cut> cuts;
    xs.reserve(size_t(holes));
    ys.reserve(size_t(holes));
    cuts.reserve(size_t(holes));
    for (qsizetype k = 1; k <= holes; ++k) {
        const QRectF box = piece.rings.at(k).boundingRect();
        xs.push_back(box.center().x());
        ys.push_back(box.center().y());
        const bool vertical = box.width() >= box.height();
        cuts.push_back({k, vertical, vertical ? box.center().x() : box.center().y()});
    }
    std::sort(xs.begin(), xs.end());
    std::sort(ys.begin(), ys.end());
    Cut best = cuts.front();
    double bestImbalance = HUGE_VAL;
    for (const Cut &cut : cuts) {
        const std::vector<double> &along = cut.vertical ? xs : ys;
        const auto below = std::lower_bound(along.begin(), along.end(), cut.at) - along.begin();
        const double imbalance = std::abs(double(below) - double(holes - 1) / 2.0);
        if (imbalance < bestImbalance) {
            bestImbalance = imbalance;
            best = cut;
        }
    }
    return best;
}

// The two halves of the piece on either side of the cut line: the hole opens into both halves.
QList<Region> splitAt(const Region &piece, const Cut &cut) {
    const QRectF box = piece.bounds();
    const double margin = std::max(box.width(), box.height()) * 0.01;
    const QRectF frame = box.adjusted(-margin, -margin, margin, margin);
    QRectF first = frame;
    QRectF second = frame;
    if (cut.vertical) {
        first.setRight(cut.at);
        second.setLeft(cut.at);
    } else {
        first.setBottom(cut.at);
        second.setTop(cut.at);
    }
    QList<Region> halves = pieceWithin(piece, first);
    halves += pieceWithin(piece, second);
    return halves;
}

// The contours of one piece (an outer ring with its holes): cut in two through a hole, and each half opened in
// turn (large ones side by side), their contours following each other in the order of the halves. A cut opens the
// hole it passes through unless the hole is a speck narrower than two steps of the boolean backend's grid across
// its longer extent; such a speck is dropped. Each round opens or drops a hole, so the work ends.
QList<QPolygonF> halvedContoursOfPiece(Region piece) {
    while (piece.rings.size() > 1) {
        const Cut cut = balancedCut(piece);
        QList<Region> halves = splitAt(piece, cut);
        if (holeCount(halves) >= piece.rings.size() - 1) {
            piece.rings.removeAt(cut.hole);
            continue;
        }
        QList<QList<QPolygonF>> opened;
        if (pointCount(piece) >= kPointsOpenedSideBySide) {
            const std::function<QList<QPolygonF>(const Region &)> open = [](const Region &half) {
                return halvedContoursOfPiece(half);
            };
            opened = Workers::blockingMapped(halves, open);
        } else {
            for (const Region &half : std::as_const(halves))
                opened.append(halvedContoursOfPiece(half));
        }
        QList<QPolygonF> contours;
        for (const QList<QPolygonF> &part : std::as_const(opened))
            contours.append(part);
        return contours;
    }
    return piece.rings.isEmpty() ? QList<QPolygonF>() : QList<QPolygonF>{piece.rings.first()};
}

// Strips taken in one boolean. Every upright edge of the strips spans the whole piece, so each strip's edges take part
// in every step of the sweep of its boolean: the strips are taken a band at a time, each against the rings that
// reach its band, so that the work grows with the piece rather than with the piece times its holes.
constexpr size_t kStripsPerBand = 24;

// The contours of a piece with many holes: every hole is cut through at once, by upright lines through the middles
// of the holes. The strips between the lines are taken every other one, so that the strips of one boolean lie apart
// and come out as pieces of their own: first the even strips, band after band, then the odd ones, each boolean's
// pieces in the order it gives them. A piece that keeps a hole (a speck, or a hole that its line missed) is then
// opened by halves.
QList<QPolygonF> stripContoursOfPiece(const Region &piece) {
    const QRectF box = piece.bounds();
    const double margin = std::max(box.width(), box.height()) * 0.01;
    const QRectF frame = box.adjusted(-margin, -margin, margin, margin);
    // Lines closer together than a millionth of the frame make one line.
    const double closest = std::max(frame.width(), frame.height()) * 1e-6;
    std::vector<double> lines;
    lines.reserve(size_t(piece.rings.size()));
    for (qsizetype k = 1; k < piece.rings.size(); ++k)
        lines.push_back(piece.rings.at(k).boundingRect().center().x());
    std::sort(lines.begin(), lines.end());
    std::vector<double> edges{frame.left()};
    for (const double x : lines) {
        if (x - edges.back() > closest && frame.right() - x > closest)
            edges.push_back(x);
    }
    edges.push_back(frame.right());
    const size_t strips = edges.size() - 1;
    // One boolean per band and parity: the strips of that parity in the band, against the rings that reach it.
    struct Band {
        size_t first = 0; // strip index
        size_t end = 0;
        size_t parity = 0;
    };
    QList<Band> bands;
    for (size_t parity = 0; parity < 2; ++parity) {
        for (size_t first = 0; first < strips; first += kStripsPerBand) {
            const size_t end = std::min(strips, first + kStripsPerBand);
            if (first + parity < end)
                bands.append(Band{first, end, parity});
        }
    }
    const bool whole = bands.size() <= 2;
    std::vector<QRectF> boxes;
    std::vector<double> largest;
    if (!whole) {
        boxes.reserve(size_t(piece.rings.size()));
        largest.reserve(size_t(piece.rings.size()));
        for (const QPolygonF &ring : piece.rings) {
            boxes.push_back(ring.boundingRect());
            largest.push_back(CopperGeometry::largestCoordinate(Region{{ring}, piece.fillRule}));
        }
    }
    const std::function<QList<QPolygonF>(const Band &)> openBand = [&](const Band &band) {
        Region alternate;
        size_t last = band.first + band.parity;
        for (size_t k = band.first + band.parity; k < band.end; k += 2) {
            const QRectF strip(QPointF(edges[k], frame.top()), QPointF(edges[k + 1], frame.bottom()));
            alternate.rings += CopperGeometry::regionFromRect(strip).rings;
            last = k;
        }
        double extent = CopperGeometry::largestCoordinate(alternate);
        Region result;
        if (whole) {
            result = CopperGeometry::intersect(piece, alternate);
        } else {
            // The rings that reach the band, on the grid they would take whole, cut down to a slab whose sides run
            // through the middles of the strips of the other parity beside the band (or along the frame). No strip
            // of this boolean reaches a side, so within the strips the cut rings are the piece, and a ring that
            // spans many bands, as the piece's outer ring does, is worked only where it meets the band.
            Region near;
            near.fillRule = piece.fillRule;
            std::vector<QRectF> nearBoxes;
            const double left = edges[band.first];
            const double right = edges[band.end];
            for (qsizetype r = 0; r < piece.rings.size(); ++r) {
                const QRectF &box = boxes[size_t(r)];
                if (box.right() >= left && box.left() <= right) {
                    near.rings.append(piece.rings.at(r));
                    nearBoxes.push_back(box);
                    extent = std::max(extent, largest[size_t(r)]);
                }
            }
            const size_t firstStrip = band.first + band.parity;
            const double slabLeft = firstStrip == 0 ? frame.left() : (edges[firstStrip - 1] + edges[firstStrip]) / 2.0;
            const double slabRight = last + 1 >= strips ? frame.right() : (edges[last + 1] + edges[last + 2]) / 2.0;
            const Region cut = regionWithin(near, nearBoxes,
                                            QRectF(QPointF(slabLeft, frame.top()), QPointF(slabRight, frame.bottom())));
            result = CopperGeometry::intersect(cut, alternate, CopperGeometry::booleanScale(extent));
        }
        QList<QPolygonF> contours;
        for (const Region &part : CopperGeometry::booleanResultPieces(result))
            contours += halvedContoursOfPiece(part);
        return contours;
    };
    // The bands read the piece only: they run side by side.
    const QList<QList<QPolygonF>> opened = Workers::blockingMapped(bands, openBand);
    QList<QPolygonF> contours;
    for (const QList<QPolygonF> &part : opened)
        contours += part;
    return contours;
}

// From this many holes on, a piece is opened in strips rather than by halves.
constexpr qsizetype kHolesCutInStrips = 4;

QList<QPolygonF> holeFreeContoursOfPiece(const Region &piece) {
    return piece.rings.size() - 1 >= kHolesCutInStrips ? stripContoursOfPiece(piece) : halvedContoursOfPiece(piece);
}

} // namespace

QList<QPolygonF> holeFreeContours(const Region &region) {
    return holeFreeContours(regionPieces(region));
}

QList<QPolygonF> holeFreeContours(const QList<Region> &pieces) {
    // Each piece is opened on its own and the pieces' contours follow each other in the order of the pieces, so
    // the pieces are opened side by side; a piece without holes is its own contour.
    QList<qsizetype> holed;
    for (qsizetype k = 0; k < pieces.size(); ++k) {
        if (pieces.at(k).rings.size() > 1)
            holed.append(k);
    }
    const std::function<QList<QPolygonF>(qsizetype)> open = [&pieces](qsizetype k) {
        return holeFreeContoursOfPiece(pieces.at(k));
    };
    const QList<QList<QPolygonF>> opened =
        holed.isEmpty() ? QList<QList<QPolygonF>>() : Workers::blockingMapped(holed, open);
    QList<QPolygonF> contours;
    qsizetype next = 0;
    for (qsizetype k = 0; k < pieces.size(); ++k) {
        if (next < holed.size() && holed.at(next) == k)
            contours.append(opened.at(next++));
        else if (!pieces.at(k).rings.isEmpty())
            contours.append(pieces.at(k).rings.first());
    }
    return contours;
}

} // namespace Gerber
