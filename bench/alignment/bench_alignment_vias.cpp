// Times the VIA alignment searches on a generated board of 4 synchronized copper layers with 5,000 VIAs each,
// next to the plain loops they replace: the alignment evaluation of 5,000 VIA pairs, the nearest pending MASTER
// projection among 5,000, the pending MASTER VIA set after opening, and one keystroke of the VIA search over
// 5,000 entries. The plain cubic well-spread loop runs on 500 points and is scaled up unless --full-plain.

#include "cadproject.h"
#include "pendingmasterviaprojection.h"
#include "synchronizedviaindex.h"
#include "viaalignmentevaluation.h"
#include "vialinks.h"
#include "viasearchwidget.h"
#include "waitingmastervias.h"

#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QLineF>
#include <QRandomGenerator>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <vector>

namespace {

// The printed labels and the factor of 100 in the pending set estimate are written for 5,000, so a
// change here needs those changed too. The loop of 100 questions also needs at least 100 VIAs per
// layer.
constexpr int kViasPerLayer = 5000;
// Id of the first layer and also the reference layer id of all four, so it is the layer half of
// the joined keys in the pending sets.
const QString kTop = QStringLiteral("cad_top");

// Runs the callable the given number of times, sorts the wall times and takes the middle one, so a
// single slow run does not shift the figure. At least one run is needed, because the middle
// element is read without a check; main clamps --runs to 1 for this reason.
double medianMilliseconds(int runs, const std::function<void()> &run) {
    std::vector<double> times;
    for (int i = 0; i < runs; ++i) {
        QElapsedTimer timer;
        timer.start();
        run();
        times.push_back(double(timer.nsecsElapsed()) / 1e6);
    }
    std::sort(times.begin(), times.end());
    // With 5 runs this is index 2, the true middle. With an even count such as 4 it is also index
    // 2, the slower of the two middle times.
    return times[times.size() / 2];
}

// Gives every layer the same group, reference layer, scale and size, so that only id, side and
// transform can differ. At 0.01 mm per pixel the 20000 x 15000 image stands for 200 x 150 mm. The
// TOP layer ends up naming itself as its reference, which is how plainWaitingMasterVias recognises
// a MASTER layer.
ProjectImage copperLayer(const QString &id, const QString &side) {
    ProjectImage layer;
    layer.setId(id);
    layer.setName(id);
    layer.setLayerKind(QStringLiteral("CAD"));
    layer.setGerberLayerType(QStringLiteral("COPPER"));
    layer.setGerberLayerSide(side);
    layer.setSynchronizationGroupId(QStringLiteral("grp"));
    layer.setSynchronizationReferenceLayerId(kTop);
    layer.setSynchronizedMillimetersPerPixel(0.01);
    layer.setImageWidth(20000);
    layer.setImageHeight(15000);
    return layer;
}

// Every MASTER VIA on TOP is linked to its BOTTOM VIA only, so all 5,000 wait for the two inner layers; the
// inner layers hold 5,000 VIAs of their own.
CADProject generateBoard() {
    CADProject project;
    const QStringList sides{QStringLiteral("TOP"), QStringLiteral("INNER"), QStringLiteral("INNER"),
                            QStringLiteral("BOTTOM")};
    for (int l = 0; l < 4; ++l) {
        ProjectImage layer = copperLayer(l == 0 ? kTop : QStringLiteral("cad_%1").arg(l), sides.at(l));
        // Only BOTTOM is offset from the reference. Qt applies the rotation to a point first and
        // the translation second; main builds its candidate transform with the same calls, so the
        // two must be changed together.
        if (l == 3)
            layer.setSynchronizationTransform(QTransform().translate(3.0, -2.0).rotate(0.2));
        QList<CADVia> vias;
        // The seeds are 1, 2, 3 and 1 for layers 0 to 3. A fixed seed repeats the same board on
        // every run, and the shared seed 1 puts VIA i of BOTTOM at exactly the pixel position of
        // VIA i of TOP.
        QRandomGenerator positions(l == 3 ? 1 : 1 + l); // BOTTOM repeats TOP's positions
        for (int i = 0; i < kViasPerLayer; ++i) {
            CADVia via;
            via.id = QStringLiteral("via_%1_%2").arg(l).arg(i);
            // The random parts run from 0 to 18999 and 0 to 13999, so centres lie at 500 to 19499
            // by 500 to 14499 and a VIA of radius 20 stays inside the image. They are whole
            // numbers, so the rounded centre below equals the precise one.
            const QPointF centre(positions.bounded(19000) + 500, positions.bounded(14000) + 500);
            via.precise_image_center = centre;
            via.center = centre.toPoint();
            via.radius_px = 20.0;
            via.drill_diameter_mm = 0.3;
            // Every tenth VIA gets a comment, VIA 120 for example "near U12", so the search text
            // of the entries varies in length.
            via.comment = i % 10 == 0 ? QStringLiteral("near U%1").arg(i / 10) : QString();
            // TOP and BOTTOM VIAs with the same index share a link id, which is what pairs them
            // when the link index is rebuilt. Inner VIAs keep an empty id and take no part in a
            // link.
            if (l == 0 || l == 3)
                via.inter_layer_link_id = QStringLiteral("link_%1").arg(i);
            vias.append(via);
        }
        layer.setVias(vias);
        project.layers().append(layer);
    }
    return project;
}

// Tries every triple of points, so the time grows with the cube of the count. It keeps the largest
// squared distance and the largest cross product, then asks whether the points are both far enough
// apart and far enough from a single line. Fewer than three points cannot span an area and give
// false.
bool plainWellSpread(const QList<QPoint> &points) {
    const qsizetype n = points.size();
    if (n < 3)
        return false;
    double span = 0.0, area = 0.0;
    for (qsizetype i = 0; i < n; ++i) {
        for (qsizetype j = i + 1; j < n; ++j) {
            const QPointF d = points.at(j) - points.at(i);
            // Kept squared to avoid a square root for each pair, so the limits in the return line
            // are in square pixels as well.
            span = std::max(span, d.x() * d.x() + d.y() * d.y());
            for (qsizetype k = j + 1; k < n; ++k) {
                const QPointF e = points.at(k) - points.at(i);
                // The cross product of the two edges from point i is twice the area of the
                // triangle; its sign depends only on the order of the points and is dropped.
                area = std::max(area, std::abs(d.x() * e.y() - d.y() * e.x()));
            }
        }
    }
    // A span over 4 means two points more than 2 pixels apart. For (0,0), (100,0) and (50,2) the
    // span is 10000, so the limit is 100 and the cross product of 200 passes; with the third point
    // at (50,1) it is exactly 100 and fails.
    return span > 4.0 && area > std::max(0.01 * span, 4.0);
}

// Compares each pair's own residual with the distance from its target centre to the closest
// reference centre of any other pair, which takes a quadratic number of distances. On the
// generated board both centres of a pair coincide, so every residual is 0 and the count is 0.
int plainSuspiciousCount(const QList<ViaPair> &pairs) {
    int suspicious = 0;
    for (qsizetype k = 0; k < pairs.size(); ++k) {
        const QPointF mapped(pairs.at(k).targetCenter);
        const double residual = QLineF(mapped, QPointF(pairs.at(k).referenceCenter)).length();
        // A distance cannot be negative, so -1 marks that no other pair has been measured yet.
        double nearest = -1.0;
        for (qsizetype l = 0; l < pairs.size(); ++l) {
            if (l == k)
                continue;
            const double distance = QLineF(mapped, QPointF(pairs.at(l).referenceCenter)).length();
            if (nearest < 0.0 || distance < nearest)
                nearest = distance;
        }
        // A pair counts when another reference is clearly closer than its own. With a residual of
        // 10 and a nearest distance of 3, 6 exceeds 5 and it counts; with a nearest distance of 5,
        // 6 does not exceed 7 and it does not.
        if (residual * 0.6 > nearest + 2.0)
            ++suspicious;
    }
    return suspicious;
}

// Builds the guides of all pending VIAs and scans them once for the smallest distance. The result
// is empty when every guide is skipped, and on a tie the first guide stays because the comparison
// is strict.
std::optional<PendingMasterViaProjection> plainNearest(const CADProject &project, const ProjectImage &target,
                                                       const QPointF &point, const QSet<QString> &pending) {
    std::optional<PendingMasterViaProjection> nearest;
    for (PendingMasterViaProjection projection : viaProjectionGuides(project, target, pending)) {
        if (projection.linkedOnLayer || projection.masterLayerId == target.id())
            continue;
        // Pixels become millimetres through the target layer's scale: at 0.01 mm per pixel, 250
        // pixels give 2.5. The loop variable is a copy so that this field can be filled in.
        projection.distance = QLineF(projection.guide.center, point).length() * target.millimetersPerPixel();
        if (!nearest || projection.distance < nearest->distance)
            nearest = projection;
    }
    return nearest;
}

// The pending set as it was built before: a fresh index for every VIA asked about.
QSet<QString> plainWaitingMasterVias(const CADProject &project) {
    QSet<QString> waiting;
    // The first pass goes over the stored links and skips those with a through_stack value. The
    // second pass below goes over the VIAs of the MASTER layers. Both write the same joined key,
    // so a VIA found twice is held once in the set.
    for (const ViaLinking::Link &link : project.viaLinks()) {
        if (!link.through_stack.has_value() && !isViaLinkComplete(project, link.master_layer_id, link.master_via_id))
            waiting.insert(joinWithUnitSeparator(link.master_layer_id, link.master_via_id));
    }
    for (const ProjectImage &layer : project.layers()) {
        if (layer.layerKind() != QLatin1String("CAD") || layer.synchronizationReferenceLayerId() != layer.id())
            continue;
        for (const CADVia &via : layer.vias()) {
            // The blank test comes first, so the costly completeness question is asked only for
            // VIAs that carry a link id.
            if (!via.inter_layer_link_id.trimmed().isEmpty() && !isViaLinkComplete(project, layer.id(), via.id))
                waiting.insert(joinWithUnitSeparator(layer.id(), via.id));
        }
    }
    return waiting;
}

} // namespace

// Each section measures the indexed call and its plain counterpart on the same board and prints
// one row, with a line under it where the results are compared. Where the plain loop would take
// too long it is sampled and scaled, unless --full-plain is given.
int main(int argc, char **argv) {
    QApplication app(argc, argv);
    const QStringList args = app.arguments();
    const bool fullPlain = args.contains(QStringLiteral("--full-plain"));
    int runs = 5;
    const qsizetype runsAt = args.indexOf(QStringLiteral("--runs"));
    // A --runs without a value keeps the default of 5. Text that is not a number converts to 0 and
    // becomes 1.
    if (runsAt >= 0 && runsAt + 1 < args.size())
        runs = std::max(1, args.at(runsAt + 1).toInt());

    CADProject board = generateBoard();
    // The links are derived from the finished layers, so this must follow generateBoard. The
    // references taken next point into the layer list, which must not be changed from here on.
    board.setViaLinks(rebuildViaLinkIndex(board.layers(), {}));
    const ProjectImage &top = board.layers().at(0);
    const ProjectImage &inner = board.layers().at(1);
    const ProjectImage &bottom = board.layers().at(3);
    std::printf("board: 4 layers x %d VIAs, %d links\n", kViasPerLayer, int(board.viaLinks().size()));
    std::printf("%-44s %12s %12s\n", "", "indexed ms", "plain ms");

    // Alignment evaluation of 5,000 pairs: the well-spread check and the cross-link check.
    QList<ViaPair> pairs;
    // Equal indexes belong together, because TOP and BOTTOM were filled from the same seed and
    // share link ids.
    for (int i = 0; i < kViasPerLayer; ++i)
        pairs.append(ViaPair{QString(), QString(), QString(), top.vias().at(i).center, bottom.vias().at(i).center});
    const QTransform candidate = QTransform().translate(3.0, -2.0).rotate(0.2);
    ViaAlignmentEvaluation evaluation;
    const double evaluate = medianMilliseconds(
        runs, [&] { evaluation = evaluateViaAlignment(top, bottom, pairs, candidate, QTransform(), false); });
    QList<QPoint> referenceCentres;
    for (const ViaPair &pair : std::as_const(pairs))
        referenceCentres.append(pair.referenceCenter);
    // Only the time matters here; the answer itself is compared further down, on the sample.
    const double hull = medianMilliseconds(runs, [&] { viaPointsWellSpread(referenceCentres); });
    const int plainPoints = fullPlain ? kViasPerLayer : 500;
    const QList<QPoint> plainSample = referenceCentres.mid(0, plainPoints);
    bool plainSpread = false;
    double cubic = medianMilliseconds(1, [&] { plainSpread = plainWellSpread(plainSample); });
    // Ten times the points make a cubic loop 1000 times as long, so the time for 500 points is
    // multiplied by (5000 / 500)^3.
    if (!fullPlain)
        cubic *= std::pow(double(kViasPerLayer) / plainPoints, 3.0);
    // Both checks get the same sample, since the answer for 500 points need not be the one for all
    // 5,000.
    const bool spreadAgrees = plainSpread == viaPointsWellSpread(plainSample);
    int plainSuspicious = 0;
    const double crossPlain = medianMilliseconds(runs, [&] { plainSuspicious = plainSuspiciousCount(pairs); });
    std::printf("%-44s %12.1f %12s\n", "evaluateViaAlignment, 5,000 pairs", evaluate, "");
    std::printf("%-44s %12.1f %12.0f%s\n", "  well-spread: convex hull / all triples", hull, cubic,
                fullPlain ? "" : " (500 points x 1000)");
    std::printf("%-44s %12s %12.1f\n", "  cross-link nearest reference: plain loop", "", crossPlain);
    std::printf(
        "  results: well spread %s, suspicious %s (plain: %d suspicious pairs), same spread on the sample: %s\n",
        evaluation.pairsWellSpread ? "yes" : "no", evaluation.suspiciousPairs ? "yes" : "no", plainSuspicious,
        spreadAgrees ? "yes" : "NO");

    // Nearest of 5,000 pending MASTER projections on an inner layer.
    QSet<QString> pending;
    for (const CADVia &via : top.vias())
        pending.insert(joinWithUnitSeparator(kTop, via.id));
    // A fixed seed asks the same 20 points on every run, so timings and comparisons can be
    // repeated.
    QRandomGenerator random(7);
    QList<QPointF> queries;
    for (int i = 0; i < 20; ++i)
        queries.append(QPointF(random.bounded(20000), random.bounded(15000)));
    bool nearestAgrees = true;
    // This pass is for comparing the answers, not for its time, which covers both searches
    // together. The &= does not short-circuit, so all 20 points are searched even after a
    // mismatch.
    const double nearestIndexed = medianMilliseconds(1, [&] {
        for (const QPointF &query : std::as_const(queries))
            nearestAgrees &= nearestViaProjectionGuide(board, inner, query, pending)->key ==
                             plainNearest(board, inner, query, pending)->key;
    });
    Q_UNUSED(nearestIndexed);
    const double nearest =
        medianMilliseconds(runs, [&] { nearestViaProjectionGuide(board, inner, queries.first(), pending); });
    const double nearestPlain = medianMilliseconds(runs, [&] { plainNearest(board, inner, queries.first(), pending); });
    // Building the guides is timed on its own to show how much of the nearest search above it
    // accounts for.
    const double guides = medianMilliseconds(runs, [&] { viaProjectionGuides(board, inner, pending); });
    std::printf("%-44s %12.1f %12.1f\n", "nearestViaProjectionGuide, 5,000 pending", nearest, nearestPlain);
    const double indexBuild = medianMilliseconds(runs, [&] { SynchronizedViaIndex index(board); });
    std::printf("%-44s %12.1f %12s\n", "  of which viaProjectionGuides", guides, "");
    std::printf("%-44s %12.1f %12s\n", "    of which the synchronized VIA index", indexBuild, "");
    std::printf("  same answer on %d points: %s\n", int(queries.size()), nearestAgrees ? "yes" : "NO");

    // The pending MASTER VIA set after opening.
    QSet<QString> waiting;
    const double pendingIndexed = medianMilliseconds(runs, [&] { waiting = findWaitingMasterVias(board); });
    QSet<QString> plainWaiting;
    double pendingPlain = 0.0;
    if (fullPlain) {
        // Run just once, as a fresh index for each of the VIAs makes repeats too slow. The set is
        // kept to be compared with the indexed one.
        pendingPlain = medianMilliseconds(1, [&] { plainWaiting = plainWaitingMasterVias(board); });
    } else {
        // One index per VIA asked about: time 100 questions and scale to the 10,000 the set asks.
        const double hundred = medianMilliseconds(1, [&] {
            for (int i = 0; i < 100; ++i)
                isViaLinkComplete(board, kTop, top.vias().at(i).id);
        });
        pendingPlain = hundred * 100.0;
    }
    std::printf("%-44s %12.1f %12.0f%s\n", "pending set after opening", pendingIndexed, pendingPlain,
                fullPlain ? "" : " (100 questions x 100)");
    std::printf("  pending MASTER VIAs: %d%s\n", int(waiting.size()),
                fullPlain ? (plainWaiting == waiting ? ", same as plain" : ", DIFFERENT from plain") : "");

    // One keystroke of the VIA search over 5,000 entries.
    ViaSearchWidget search;
    search.setLayer(&top);
    const QString typed = QStringLiteral("link_12");
    // The seven characters of the text give seven growing prefixes, and clearing the field gives
    // an eighth change, so the total is divided by 8.
    const double keystroke = medianMilliseconds(1,
                                                [&] {
                                                    for (int i = 1; i <= typed.size(); ++i)
                                                        search.searchField()->setText(typed.left(i));
                                                    search.searchField()->clear();
                                                }) /
                             (typed.size() + 1);
    // The plain refill: one item added at a time.
    QComboBox plainList;
    QList<QPair<QString, QString>> entries;
    for (int i = 0; i < top.vias().size(); ++i) {
        const CADVia &via = top.vias().at(i);
        // The precise centre is optional and is read without a test; generateBoard sets it on
        // every VIA.
        const QString label = QStringLiteral("VIA %1 — (%2, %3) px [%4]")
                                  .arg(i + 1)
                                  .arg(via.precise_image_center->x(), 0, 'f', 3)
                                  .arg(via.precise_image_center->y(), 0, 'f', 3)
                                  .arg(via.inter_layer_link_id);
        // The first string is what the list shows, the second what the query is matched against:
        // the label followed by the VIA's id and comment. The link id is matched through the
        // label, so "link_12" finds 12, 120 to 129 and 1200 to 1299, 111 entries.
        entries.append({label, label + QLatin1Char(' ') + via.id + QLatin1Char(' ') + via.comment});
    }
    const double plainKeystroke =
        medianMilliseconds(1,
                           [&] {
                               // Starts at the empty prefix, which every entry contains, so this
                               // also makes eight refills, one of them with the full list.
                               for (int i = 0; i <= typed.size(); ++i) {
                                   const QString query = typed.left(i);
                                   // Holds back the list's signals while it is cleared and
                                   // refilled, and releases them at the end of each round.
                                   const QSignalBlocker blocker(&plainList);
                                   plainList.clear();
                                   for (int e = 0; e < entries.size(); ++e) {
                                       if (entries.at(e).second.contains(query, Qt::CaseInsensitive))
                                           plainList.addItem(entries.at(e).first, e);
                                   }
                               }
                           }) /
        (typed.size() + 1);
    std::printf("%-44s %12.2f %12.2f\n", "VIA search, one keystroke, 5,000 entries", keystroke, plainKeystroke);
    return 0;
}
