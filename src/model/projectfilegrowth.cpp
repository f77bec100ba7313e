#include "projectfilegrowth.h"

#include "cadobjectjson.h"
#include "cadobjects.h"
#include "copperarea.h"
#include "layerjson.h"
#include "projectimage.h"
#include "projectjsonfields.h"
#include "vialinks.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <cstring>
#include <limits>

namespace {

// Where an array of elements sits in the written document; the indentation of a line grows with its depth.
using Placement = QJsonObject (*)(const QJsonArray &);

QJsonObject inImages(const QJsonArray &elements) {
    return QJsonObject{{QStringLiteral("images"), elements}};
}

QJsonObject inLayers(const QJsonArray &elements) {
    return QJsonObject{{QStringLiteral("layers"), elements}};
}

QJsonObject inLayerList(const QJsonArray &elements) {
    return inLayers(QJsonArray{QJsonObject{{QStringLiteral("list"), elements}}});
}

QJsonObject inObjectList(const QJsonArray &elements) {
    return inLayerList(QJsonArray{QJsonObject{{QStringLiteral("list"), elements}}});
}

QJsonObject inViaLinks(const QJsonArray &elements) {
    return QJsonObject{{QStringLiteral("via_links"), elements}};
}

qint64 indentedSize(const QJsonObject &root) {
    return QJsonDocument(root).toJson(QJsonDocument::Indented).size();
}

// The bytes that one more such element adds to the written document.
qint64 marginalBytes(const QJsonValue &element, Placement place) {
    return indentedSize(place(QJsonArray{element, element})) - indentedSize(place(QJsonArray{element}));
}

// The written size of each kind of element when it holds only defaults, measured once with the writer itself.
struct Weights {
    qint64 photo = 0;
    qint64 layer = 0;
    qint64 detectedComponent = 0;
    qint64 trace = 0;
    qint64 pad = 0;
    qint64 via = 0;
    qint64 hole = 0;
    qint64 area = 0;
    qint64 objectPoint = 0; // a point of a trace or of an area outline
    qint64 objectRealPoint = 0;
    qint64 recordPoint = 0; // a calibration or synchronization point of a photo or layer
    qint64 recordRect = 0;
    qint64 link = 0; // a VIA link of one member
};

const Weights &weights() {
    static const Weights measured = [] {
        Weights w;
        w.photo = marginalBytes(writeProjectPhoto(ProjectImage()), inImages);
        w.layer = marginalBytes(writeProjectLayer(ProjectImage()), inLayers);
        w.detectedComponent = marginalBytes(writeDetectedComponent(DetectedComponent()), inLayerList);
        w.trace = marginalBytes(writeCadTrace(CADTrace()), inLayerList);
        w.pad = marginalBytes(writeCadPad(CADPad()), inLayerList);
        w.via = marginalBytes(writeCadVia(CADVia(), 0.0), inLayerList);
        w.hole = marginalBytes(writeMechanicalHole(MechanicalHole()), inLayerList);
        w.area = marginalBytes(writeCopperArea(CopperArea()), inLayerList);
        w.objectPoint = marginalBytes(ProjectJson::pointObject(QPoint()), inObjectList);
        w.objectRealPoint = marginalBytes(ProjectJson::realPointObject(QPointF()), inObjectList);
        w.recordPoint = marginalBytes(ProjectJson::pointObject(QPoint()), inLayerList);
        w.recordRect = marginalBytes(ProjectJson::rectToObject(QRect()), inLayerList);
        ViaLinking::Link link;
        link.members = {ViaLinking::Member()};
        w.link = marginalBytes(writeViaLink(link), inViaLinks);
        return w;
    }();
    return measured;
}

// A sum that stops growing near the top of its range instead of overflowing.
class Total {
public:
    void add(qint64 count, qint64 bytes) {
        if (count <= 0 || bytes <= 0)
            return;
        if (bytes > (kCap - m_value) / count)
            m_value = kCap;
        else
            m_value += count * bytes;
    }
    qint64 value() const { return m_value; }

private:
    static constexpr qint64 kCap = std::numeric_limits<qint64>::max() / 2;
    qint64 m_value = 0;
};

QJsonArray arrayOf(const QJsonObject &object, const char *key) {
    return object.value(QLatin1String(key)).toArray();
}

qsizetype sizeOf(const QJsonObject &object, const char *key) {
    return arrayOf(object, key).size();
}

QString trimmedText(const QJsonObject &object, const char *key) {
    return ProjectJson::text(object, key).trimmed();
}

void addTraces(const QJsonObject &record, const Weights &w, Total *total) {
    for (const QJsonValue &element : arrayOf(record, "traces")) {
        const QJsonObject trace = element.toObject();
        const qsizetype points = sizeOf(trace, "points");
        if (points < kMinimumTracePoints)
            continue;
        total->add(1, w.trace);
        total->add(points + sizeOf(trace, "corner_control_points"), w.objectPoint);
        if (sizeOf(trace, "precise_points") == points)
            total->add(points, w.objectRealPoint);
    }
}

void addCopperAreas(const QJsonObject &record, const Weights &w, Total *total) {
    for (const QJsonValue &element : arrayOf(record, "copper_areas")) {
        const QJsonObject area = element.toObject();
        const qsizetype outline = sizeOf(area, "outline");
        if (outline < kMinimumCopperAreaPoints)
            continue;
        total->add(1, w.area);
        total->add(outline, w.objectPoint);
        if (ProjectJson::flag(area, "copper_void", false))
            total->add(sizeOf(area, "void_points"), w.objectRealPoint);
    }
}

// The VIA link index writes one link for the VIAs of one link id across the layers of one group, naming the
// group, the MASTER and every member's layer and VIA: long ids on a layer with many linked VIAs are written
// once for each of them.
void addLinkedVias(const QJsonObject &layer, const Weights &w, Total *total) {
    if (trimmedText(layer, "layer_kind").toUpper() != QLatin1String("CAD"))
        return;
    const qint64 group = trimmedText(layer, "synchronization_group_id").size();
    if (group == 0)
        return;
    const qint64 layerId = ProjectJson::text(layer, "id").size();
    for (const QJsonValue &element : arrayOf(layer, "vias")) {
        const QJsonObject via = element.toObject();
        const qint64 linkId = trimmedText(via, "inter_layer_link_id").size();
        const qint64 viaId = ProjectJson::text(via, "id").size();
        if (linkId == 0 || trimmedText(via, "id").isEmpty())
            continue;
        total->add(1, w.link);
        total->add(2, layerId);
        total->add(2, viaId);
        total->add(1, group);
        total->add(1, linkId);
    }
}

void addRecord(const QJsonObject &record, bool layer, const Weights &w, Total *total) {
    total->add(1, layer ? w.layer : w.photo);
    total->add(sizeOf(record, "detected_components"), w.detectedComponent);
    addTraces(record, w, total);
    for (const QJsonValue &element : arrayOf(record, "pads")) {
        if (isUsableCadPad(element.toObject()))
            total->add(1, w.pad);
    }
    total->add(sizeOf(record, "vias"), w.via);
    addCopperAreas(record, w, total);
    if (layer) {
        total->add(sizeOf(record, "mechanical_holes"), w.hole);
        total->add(sizeOf(record, "synchronization_points"), w.recordPoint);
        addLinkedVias(record, w, total);
    }
    // A record without calibration boxes gets one derived box per calibration point.
    for (const char *kind : {"via", "solder"}) {
        const QByteArray points = QByteArray(kind) + "_calibration_points";
        const QByteArray bounds = QByteArray(kind) + "_calibration_bounds";
        const qsizetype pointCount = sizeOf(record, points.constData());
        const qsizetype boundCount = sizeOf(record, bounds.constData());
        total->add(pointCount, w.recordPoint);
        total->add(boundCount > 0 ? boundCount : pointCount, w.recordRect);
    }
}

} // namespace

qint64 countJsonContainers(const QByteArray &json) {
    qint64 containers = 0;
    const char *at = json.constData();
    const char *const end = at + json.size();
    while (at < end) {
        const char c = *at++;
        if (c == '{' || c == '[') {
            ++containers;
        } else if (c == '"') {
            // Strings (the photos' Base64 among them) are skipped with memchr: to the closing quote, past every
            // escaped character; a quote that turns out escaped is looked for again behind it.
            const char *quote = static_cast<const char *>(std::memchr(at, '"', size_t(end - at)));
            while (quote) {
                const char *escape = static_cast<const char *>(std::memchr(at, '\\', size_t(quote - at)));
                if (!escape) {
                    at = quote + 1;
                    break;
                }
                at = escape + 2;
                if (at > quote)
                    quote = at < end ? static_cast<const char *>(std::memchr(at, '"', size_t(end - at))) : nullptr;
            }
            if (!quote)
                return containers; // the text ends inside a string
        }
    }
    return containers;
}

qint64 estimateWrittenProjectBytes(const QJsonObject &root) {
    qint64 total = 0;
    for (const bool layer : {false, true}) {
        for (const QJsonValue &element : arrayOf(root, layer ? "layers" : "images")) {
            if (element.isObject())
                total = addEstimates(total, estimateWrittenRecordBytes(element.toObject(), layer));
        }
    }
    return total;
}

qint64 estimateWrittenRecordBytes(const QJsonObject &record, bool layer) {
    Total total;
    addRecord(record, layer, weights(), &total);
    return total.value();
}

qint64 addEstimates(qint64 a, qint64 b) {
    Total total;
    total.add(1, a);
    total.add(1, b);
    return total.value();
}
