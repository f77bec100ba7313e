#pragma once

#include <QList>
#include <QMap>
#include <QPointF>
#include <QSizeF>
#include <QString>

#include <memory>

namespace Gerber {

struct PrimitivesWrittenAhead;

// Named text attributes, ordered by key (UTF-16 code units). A present key with an empty value differs from a
// missing key.
using AttributeMap = QMap<QString, QString>;

enum class ApertureShape : int {
    Circle = 0,
    Rectangle = 1,
    Obround = 2,
    Polygon = 3,
};

enum class PrimitiveKind : int {
    Flash = 0,
    Draw = 1,
    Region = 2,
};

// Sizes in board millimetres; for a polygon the width is the circumscribed diameter.
struct Aperture {
    QString id;
    ApertureShape shape = ApertureShape::Circle;
    QSizeF size; // invalid (-1, -1) until set
    int vertexCount = 0;
    double rotationDegrees = 0.0;
    AttributeMap attributes;
};

// Points in board millimetres, Y upwards. A flash has one point, a draw a polyline, a region a contour.
struct Primitive {
    QString id;
    PrimitiveKind kind = PrimitiveKind::Draw;
    QString apertureId;
    QList<QPointF> points;
    bool darkPolarity = true;
    QString sourceLayerId;
    QString sourceObjectId;
    AttributeMap attributes;
};

// One Gerber file.
struct Layer {
    QString id;
    QString fileFunction;
    QString side;
    int copperLayerNumber = 0;
    qint64 sourceRevision = 0;
    QList<Aperture> apertures;
    QList<Primitive> primitives;
    AttributeMap attributes;
    // Gerber text of a run of the primitives, written while the rest of the layer was still being made
    // (writePrimitivesAhead); the writer uses it only while the layer keeps the primitives it was bound to.
    std::shared_ptr<PrimitivesWrittenAhead> writtenAhead;
};

struct Document {
    QString projectName;
    QString generationSoftware = QStringLiteral("Velmora Corvane");
    qint64 sourceRevision = 0;
    QList<Layer> layers;
    AttributeMap attributes;
};

// First layer whose id equals `id` exactly, or nullptr.
const Layer *findGerberLayerById(const Document &document, const QString &id);
Layer *findGerberLayerById(Document &document, const QString &id);

// The indices of the document's layers, the largest (by primitives and points) first, layers of one size in document
// order: work mapped over the layers in this order does not leave the largest layer to start last.
QList<qsizetype> layersLargestFirst(const Document &document);

// Sets `error` only on failure.
bool validateAperture(const Aperture &aperture, QString *error = nullptr);

// Clears `error` first; leaves the first problem in it.
bool validateGerberDocument(const Document &document, QString *error = nullptr);

} // namespace Gerber
