#pragma once

#include "componentrecords.h"
#include "projectvalidation.h"

#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QSet>
#include <QString>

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
    QSet<QString> viaViewKeys;
    QSet<QString> connectionIds;
};

bool fail(QString *error, const QString &message);
// The array, object or text of a key, or an empty one when the key holds another type.
QJsonArray arrayOf(const QJsonObject &object, const QString &key);
QJsonObject objectOf(const QJsonObject &object, const QString &key);
QString textOf(const QJsonObject &object, const QString &key);
bool atLeast(const Indexes &indexes, int minor);

// Layer kinds, then the photo underlays of the layers.
bool validateLayerKindsAndUnderlays(const QJsonObject &root, Indexes *indexes, QString *error);
// Mechanical holes, the object indexes of every layer (object ids unique within a layer), the sizes of the
// objects, and copper areas.
bool validateLayerContents(const QJsonObject &root, Indexes *indexes, QString *error);
// The largest diagonal, in pixels, of a picture that a photo or layer record states; 0 when none states one.
double largestStatedPictureDiagonal(const QJsonObject &root);
// The widths, radii and sizes of the layer's traces, pads and VIAs: each a finite number and, in magnitude, not
// beyond the diagonal of the layer's picture (of the largest picture of the project when the layer states none).
bool validateObjectSizes(const QJsonObject &layer, const QString &layerId, double fallbackExtentPixels, QString *error);
// The same for the pads of a placed component's footprint, against the layer it is placed on.
bool validateFootprintPadSizes(const ComponentLibrary::ComponentInstance &instance, const QJsonObject &layer,
                               double fallbackExtentPixels, QString *error);
bool validateComponentInstances(const QJsonObject &root, Indexes *indexes, QString *error);
bool validatePatterns(const QJsonObject &root, Indexes *indexes, QString *error);
bool validateMeasurements(const QJsonObject &root, Indexes *indexes, QString *error);
bool validateViaLinks(const QJsonObject &root, Indexes *indexes, QString *error);
bool validateElectricalConnections(const QJsonObject &root, Indexes *indexes, QString *error);

} // namespace ProjectValidation
