#pragma once

#include "componentrecords.h"
#include "projectvalidation.h"
#include "sidebyside.h"

#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>
#include <vector>

// The stages of validateProjectDocument that look inside records, with the indexes that one validation run
// builds as it goes. Each stage stops at its first problem and returns false with that message.
namespace ProjectValidation {

struct Indexes {
    QString formatVersion;

    QSet<QString> recordIds; // photos and layers only: components, patterns and measurements have sets of their own
    QList<ProjectRecordReference> references;

    QSet<QString> layerIds;
    QHash<QString, QString> layerKinds; // trimmed, upper-cased
    QSet<QString> cadLayerIds;

    QSet<QString> componentIds;
    QSet<QString> referenceDesignators; // trimmed, upper-cased
    QHash<QString, QSet<QString>> componentPadIds;

    QHash<QString, QJsonObject> layerObjects;
    QHash<QString, QString> synchronizationGroups;
    QHash<QString, QHash<QString, int>> traceSegments;
    QHash<QString, QSet<QString>> padIds;
    QHash<QString, QHash<QString, QString>> viaLinkIds; // layer -> VIA id -> its inter-layer link id
    QSet<QString> linkedViaIds;
    QHash<QString, QSet<QString>> copperAreaIds; // voids excluded

    QSet<QString> patternIds;
    QSet<QString> measurementIds;
    QSet<QString> viaLinkRecordIds;
    // The VIAs that belong to a link: layer -> VIA ids, and the layer and VIA ids joined where either holds the
    // separator of joined keys.
    QHash<QString, QSet<QString>> viaViews;
    QSet<QString> joinedViaViews;
    QSet<QString> connectionIds;
};

// The elements of one list of the document: those of its array, or made one by one (from several threads at once)
// where the head holds the list empty.
struct ElementSource {
    qsizetype count = 0;
    std::function<QJsonValue(qsizetype)> at;
    // Or, for a list of objects whose members are all texts, given without making the objects: the values of element
    // i's members, in the order of the list's keys.
    std::function<void(qsizetype, QString *)> texts;
};
ElementSource elementsOf(const QJsonObject &root, const QString &key);
// The keys of an element of "electrical_connections", in the order of its texts.
const QStringList &connectionKeys();

bool fail(QString *error, const QString &message);
// The array, object or text of a key, or an empty one when the key holds another type.
QJsonArray arrayOf(const QJsonObject &object, const QString &key);
QJsonObject objectOf(const QJsonObject &object, const QString &key);
QString textOf(const QJsonObject &object, const QString &key);
bool atLeast(const Indexes &indexes, int minor);
// An element of a list, whether held in the record's array or given apart from it.
inline QJsonObject elementObject(const QJsonValue &element) {
    return element.toObject();
}
inline const QJsonObject &elementObject(const QJsonObject &element) {
    return element;
}

// Records read by one task at a time, and records held read at once.
constexpr qsizetype kRecordsPerRun = 16;
constexpr qsizetype kRecordsPerBlock = 1024;

// The records in blocks (`block` records each): each block is examined side by side (`run` records a task), then taken
// in order until one is refused. A block is let go of before the next, so that a long list is never held read at once.
template <typename Findings, typename Examine, typename Take>
bool inBlocks(qsizetype count, const Examine &examine, const Take &take, qsizetype run = kRecordsPerRun,
              qsizetype block = kRecordsPerBlock) {
    std::vector<Findings> findings(static_cast<size_t>(std::min(count, block)));
    for (qsizetype begin = 0; begin < count; begin += block) {
        const qsizetype size = std::min(count - begin, block);
        // The findings of the block before are freed side by side too, as they are replaced.
        SideBySide::forEach(
            size,
            [&](qsizetype k) {
                findings[size_t(k)] = Findings();
                examine(begin + k, findings[size_t(k)]);
            },
            run);
        for (qsizetype k = 0; k < size; ++k) {
            if (!take(begin + k, findings[size_t(k)]))
                return false;
        }
    }
    return true;
}

// Layer kinds, then the photo underlays of the layers.
bool validateLayerKindsAndUnderlays(const QJsonObject &root, Indexes *indexes, QString *error);
// The pictures the objects of each layer are measured against.
class PictureExtents {
public:
    explicit PictureExtents(const QJsonObject &root);
    // The diagonal, in pixels, of the picture that bounds the objects of a record: its own when it holds picture
    // bytes, else that of the first layer along the ones it was made from that holds some, and never more than
    // what the record states; a record with nothing behind it is bounded by the largest picture of the project.
    // 0 when there is none.
    double extentPixels(const QString &id) const;
    // A layer without picture bytes states no picture larger than the layer it was made from holds.
    bool validate(const QJsonObject &root, QString *error) const;

private:
    struct Picture {
        int width = 0;
        int height = 0;
        bool bytes = false;
        QString source; // processing_source_layer_id
    };
    QHash<QString, Picture> m_pictures;
    double m_largestWithBytes = 0.0;
};
// What one layer adds to the indexes, found part by part from the layer record whole (with its object lists):
// mechanical holes, the object ids of each kind (unique within the layer), the sizes of the objects and the
// copper areas. Each part stops at its first problem; the parts of one layer may be looked at side by side.
enum LayerPart { Holes, Traces, Pads, Vias, Sizes, Areas, kLayerPartCount };
struct LayerFindings {
    QHash<QString, int> traceSegments;
    QSet<QString> padIds;
    QHash<QString, QString> viaLinkIds;
    QSet<QString> linkedViaIds;
    QSet<QString> copperAreaIds; // voids excluded
    bool ok[kLayerPartCount] = {true, true, true, true, true, true};
    QString error[kLayerPartCount];
    // The first size problem of the traces, pads and VIAs given in runs (examineLayerRun), in that order.
    QString runSizeError[3];
};
void examineLayerPart(const QJsonObject &layer, LayerPart part, const PictureExtents &pictures, const Indexes &indexes,
                      LayerFindings *found);
// The lists of a layer record that may be given apart from it, in runs: "pads", "traces" and "vias".
const QStringList &runListKeys();
// One run of one of those lists, left out of the layer record that examineLayerPart was given: what its parts would
// have found in these elements, looked at on its own (runs of any records side by side), then taken into the layer's
// findings. The runs of a list are taken in order, one at a time, after every part of the record.
struct LayerRunFindings {
    QString sizeError;   // the first size problem of the run
    QStringList ids;     // of the elements, in order
    QList<int> segments; // of the traces
    QStringList links;   // of the VIAs: their inter-layer link ids
};
void examineLayerRunAlone(const QJsonObject &layer, const QString &list, const QList<QJsonObject> &run,
                          const PictureExtents &pictures, LayerRunFindings *found);
void takeLayerRun(const QJsonObject &layer, const QString &list, const LayerRunFindings &run, LayerFindings *found);
// The pictures' sizes, then the findings of every layer of the document (its heads suffice) in layer order, into the
// indexes, up to the first problem.
bool takeLayerContents(const QJsonObject &head, const PictureExtents &pictures, std::vector<LayerFindings> &findings,
                       Indexes *indexes, QString *error);

// The points of the layer's traces, and the widths, radii and sizes of its traces, pads and VIAs: each a finite
// number and, in magnitude, neither more than a board can be nor beyond the diagonal of the layer's picture
// (extentPixels; 0 for none).
bool validateObjectSizes(const QJsonObject &layer, const QString &layerId, double extentPixels, QString *error);
// The same for elements of one list of the layer ("traces", "pads" or "vias") given apart from it.
bool validateObjectSizes(const QJsonObject &layer, const QString &layerId, double extentPixels, const QString &list,
                         const QList<QJsonObject> &elements, QString *error);
bool validateComponentInstances(const ElementSource &entries, Indexes *indexes, QString *error);
bool validatePatterns(const QJsonObject &root, Indexes *indexes, QString *error);
bool validateMeasurements(const QJsonObject &root, Indexes *indexes, QString *error);
bool validateViaLinks(const ElementSource &entries, Indexes *indexes, QString *error);
bool validateElectricalConnections(const ElementSource &entries, Indexes *indexes, QString *error);

} // namespace ProjectValidation
