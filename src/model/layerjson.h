#pragma once

#include "projectimage.h"

#include <QJsonObject>

// JSON form of one photo or layer record of the project file. The readers never fail: a missing key or a
// value of another JSON type reads as its default, and the record's setters normalise what is read.

// An element of "layers": a Crop layer, a working copy or a CAD layer.
ProjectImage readProjectLayer(const QJsonObject &object);
QJsonObject writeProjectLayer(const ProjectImage &layer);

// An element of "images": an original photo. It carries none of the keys that only a derived layer has (name
// and appearance, origin, photo underlay, masks, manufacturing role, synchronization, NPTH holes), and its
// VIAs keep the radius stored in the file.
ProjectImage readProjectPhoto(const QJsonObject &object);
QJsonObject writeProjectPhoto(const ProjectImage &photo);

// The elements of the record's list "traces", "pads" or "vias" as the record writers write them, one at a time. It
// refers to the record (not a copy), which must outlive it; another key has no elements.
class RecordListWriter {
public:
    RecordListWriter(const ProjectImage &image, const QString &key);
    qsizetype count() const;
    QJsonObject element(qsizetype index) const;
    // The id of the element (link false), or the inter-layer link id of a VIA (link true; empty for the others).
    const QString &ownText(qsizetype index, bool link) const;

private:
    enum class List { Traces, Pads, Vias, None };
    const ProjectImage &m_image;
    List m_list;
    double m_millimetersPerPixel;
};

// Reads a "directional_calibration" object into *image; false (nothing stored) when the object is refused.
// The empty object is accepted and leaves the record without directional calibration.
bool readDirectionalCalibration(ProjectImage *image, const QJsonObject &object);

// "source_view" of a record object: rotation (a multiple of 90, else 0, reduced into 0..359) and mirrors.
void readSourceView(const QJsonObject &record, ProjectImage *image);
void writeSourceView(QJsonObject *record, const ProjectImage &image);
