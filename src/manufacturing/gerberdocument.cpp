/*
 * Checks that a Gerber document is well formed, and offers layer lookup by id and an ordering of
 * layers by size. Validation runs in two stages: each layer is first examined on its own, in
 * parallel when there are several, and its first problem goes into a slot of its own. A sequential
 * pass in document order then checks the layer ids against each other and picks the one problem to
 * report. The message therefore does not depend on which task finishes first.
 */
#include "gerberdocument.h"

#include "quicktexthash.h"
#include "workerpool.h"
#include "workerwait.h"

#include <QSet>
#include <QtConcurrent/QtConcurrentMap>

#include <algorithm>
#include <cmath>
#include <functional>
#include <numeric>

namespace Gerber {

namespace {

// Returns false so that a check can set its message and leave in one return statement; a null
// `error` just drops the message.
bool fail(QString *error, const QString &message) {
    if (error)
        *error = message;
    return false;
}

bool isFinitePoint(const QPointF &point) {
    return std::isfinite(point.x()) && std::isfinite(point.y());
}

bool hasValidPointCount(const Primitive &primitive) {
    const qsizetype count = primitive.points.size();
    switch (primitive.kind) {
    case PrimitiveKind::Flash:
        return count == 1;
    case PrimitiveKind::Draw:
        return count >= 2;
    case PrimitiveKind::Region:
        return count >= 3;
    }
    return true; // other kinds are carried through
}

} // namespace

// Compares the id exactly as written, whereas validation trims layer ids first; with duplicates
// the first layer wins.
const Layer *findGerberLayerById(const Document &document, const QString &id) {
    for (const Layer &layer : document.layers) {
        if (layer.id == id)
            return &layer;
    }
    return nullptr;
}

Layer *findGerberLayerById(Document &document, const QString &id) {
    for (Layer &layer : document.layers) {
        if (layer.id == id)
            return &layer;
    }
    return nullptr;
}

// Gives layer indices, not layers. A layer weighs its primitives plus all their points: two draws
// of two points weigh 2 + 4 = 6, one region of ten points 1 + 10 = 11, so the region's layer comes
// first.
QList<qsizetype> layersLargestFirst(const Document &document) {
    QList<qsizetype> weights;
    weights.reserve(document.layers.size());
    for (const Layer &layer : document.layers) {
        qsizetype weight = layer.primitives.size();
        for (const Primitive &primitive : layer.primitives)
            weight += primitive.points.size();
        weights.append(weight);
    }
    QList<qsizetype> order(document.layers.size());
    std::iota(order.begin(), order.end(), qsizetype(0));
    // Stable, so layers of equal weight keep their document order.
    std::stable_sort(order.begin(), order.end(),
                     [&weights](qsizetype a, qsizetype b) { return weights[a] > weights[b]; });
    return order;
}

// Leaves `error` untouched on success, unlike validateGerberDocument, which clears it first.
bool validateAperture(const Aperture &aperture, QString *error) {
    if (aperture.id.trimmed().isEmpty())
        return fail(error, QStringLiteral("A Gerber aperture has an empty ID."));
    const double width = aperture.size.width();
    const double height = aperture.size.height();
    // The finite checks are needed beside the comparisons, because NaN <= 0.0 is false and would
    // slip through.
    if (!std::isfinite(width) || !std::isfinite(height) || width <= 0.0 || height <= 0.0)
        return fail(error, QStringLiteral("Gerber aperture '%1' has an invalid size.").arg(aperture.id));
    if (!std::isfinite(aperture.rotationDegrees))
        return fail(error, QStringLiteral("Gerber aperture '%1' has an invalid rotation.").arg(aperture.id));
    if (aperture.shape == ApertureShape::Polygon && aperture.vertexCount < 3)
        return fail(error, QStringLiteral("Polygon aperture '%1' must have at least three vertices.").arg(aperture.id));
    return true;
}

namespace {

// Everything about one layer that does not depend on the other layers; the first problem, or an empty text. The ids
// are looked at in place (views into the layer), which a layer of a hundred thousand primitives notices.
QString layerProblem(const Layer &layer) {
    const QString layerId = layer.id.trimmed();
    QString problem;
    if (layer.fileFunction.trimmed().isEmpty())
        return QStringLiteral("Gerber layer '%1' has no file function.").arg(layerId);

    QSet<QuickTextKey> apertureIds;
    apertureIds.reserve(layer.apertures.size());
    for (const Aperture &aperture : layer.apertures) {
        if (!validateAperture(aperture, &problem))
            return problem;
        // Aperture ids are compared untrimmed, here and in the primitives' references, so "D10"
        // and "D10 " are two different apertures.
        if (apertureIds.contains(QuickTextKey{aperture.id}))
            return QStringLiteral("Duplicate aperture ID '%1' in Gerber layer '%2'.").arg(aperture.id, layerId);
        apertureIds.insert(QuickTextKey{aperture.id});
    }

    QSet<QuickTextKey> primitiveIds;
    primitiveIds.reserve(layer.primitives.size());
    // Runs of primitives share an aperture: the last id found is not looked up again.
    QStringView knownAperture;
    bool anyKnownAperture = false;
    for (const Primitive &primitive : layer.primitives) {
        const QStringView primitiveId = QStringView(primitive.id).trimmed();
        if (primitiveId.isEmpty())
            return QStringLiteral("A Gerber primitive has an empty ID.");
        // An unchanged size after the insert reveals a duplicate with one hash lookup instead of
        // two. Ids are trimmed here, so "p1" and " p1" clash.
        const qsizetype known = primitiveIds.size();
        primitiveIds.insert(QuickTextKey{primitiveId});
        if (primitiveIds.size() == known)
            return QStringLiteral("Duplicate Gerber primitive ID: ") + primitiveId.toString();

        // An empty aperture id is accepted for every kind of primitive; only a non-empty one must
        // name an aperture of this same layer.
        if (!primitive.apertureId.isEmpty() && !(anyKnownAperture && knownAperture == primitive.apertureId)) {
            if (!apertureIds.contains(QuickTextKey{primitive.apertureId}))
                return QStringLiteral("Gerber primitive '%1' references an unknown aperture.").arg(primitiveId);
            knownAperture = primitive.apertureId;
            anyKnownAperture = true;
        }
        if (!hasValidPointCount(primitive))
            return QStringLiteral("Gerber primitive '%1' has invalid geometry for its type.").arg(primitiveId);
        for (const QPointF &point : primitive.points) {
            if (!isFinitePoint(point))
                return QStringLiteral("Gerber primitive '%1' contains a non-finite point.").arg(primitiveId);
        }
    }
    return QString();
}

} // namespace

bool validateGerberDocument(const Document &document, QString *error) {
    if (error)
        error->clear();

    // The layers are looked at side by side, the largest first; the problems are reported as one pass over the
    // layers in order would meet them, a layer's id first.
    const auto check = [](const Layer &layer) {
        // A layer without an id is not examined: the pass below stops at its empty id before
        // reading its slot.
        return layer.id.trimmed().isEmpty() ? QString() : layerProblem(layer);
    };
    QStringList problems(document.layers.size());
    if (document.layers.size() == 1) {
        problems.first() = check(document.layers.first());
    } else if (document.layers.size() > 1) {
        // Taking the pointer once, before the tasks start, keeps them from calling the list's
        // detaching accessors concurrently. Each task writes only the slot of its own index, so no
        // lock is needed.
        QString *found = problems.data();
        Workers::blockingMap(layersLargestFirst(document),
                             [&](qsizetype index) { found[index] = check(document.layers.at(index)); });
    }
    QSet<QString> layerIds;
    // If layer 1 has a bad aperture and layer 2 repeats the id of layer 0, the aperture is
    // reported, as layer 1 is reached first. A document without layers passes.
    for (qsizetype i = 0; i < document.layers.size(); ++i) {
        const QString layerId = document.layers.at(i).id.trimmed();
        if (layerId.isEmpty())
            return fail(error, QStringLiteral("A Gerber layer has an empty ID."));
        if (layerIds.contains(layerId))
            return fail(error, QStringLiteral("Duplicate Gerber layer ID: ") + layerId);
        layerIds.insert(layerId);
        if (!problems.at(i).isEmpty())
            return fail(error, problems.at(i));
    }
    return true;
}

} // namespace Gerber
