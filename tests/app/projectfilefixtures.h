#pragma once

#include "cadproject.h"
#include "projectbackgroundwork.h"
#include "projectfile.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>

// Small real project files for the project command tests.
namespace ProjectFileFixtures {

inline QByteArray pngBytes(const QColor &color = Qt::darkGreen, const QSize &size = QSize(16, 12)) {
    QImage image(size, QImage::Format_RGB32);
    image.fill(color);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

inline ProjectImage photo(const QString &id, const QString &slot, const QString &content, const QColor &color) {
    ProjectImage image;
    image.setId(id);
    image.setSlot(slot);
    image.setContent(content);
    image.setOriginalFilename(id + QStringLiteral(".png"));
    image.setImageData(pngBytes(color));
    image.setImageFormat(QStringLiteral("png"));
    image.setImageWidth(16);
    image.setImageHeight(12);
    return image;
}

// A board with two photos (the TOP photo second) and a CAD layer whose trace starts on a VIA, so that a
// connectivity rebuild finds one trace-to-VIA contact. The saved workspace names the TOP photo, as the
// program stores it.
inline CADProject board(const QString &name) {
    CADProject project;
    project.setName(name);
    project.images() = {
        photo(QStringLiteral("image_1"), QStringLiteral("BOTTOM"), QStringLiteral("WITH_COMPONENTS"), Qt::darkBlue),
        photo(QStringLiteral("image_2"), QStringLiteral("TOP"), QStringLiteral("WITH_COMPONENTS"), Qt::darkGreen)};
    ProjectImage layer;
    layer.setId(QStringLiteral("cad_top"));
    layer.setName(QStringLiteral("CAD TOP"));
    layer.setLayerKind(QStringLiteral("CAD"));
    layer.setGerberLayerType(QStringLiteral("COPPER"));
    layer.setGerberLayerSide(QStringLiteral("TOP"));
    CADVia via;
    via.id = QStringLiteral("via_1");
    via.center = QPoint(20, 20);
    via.radius_px = 6.0;
    via.drill_diameter_mm = 0.3;
    CADTrace trace;
    trace.id = QStringLiteral("trace_1");
    trace.points = {QPoint(20, 20), QPoint(80, 20)};
    trace.width_mm = 0.25;
    layer.setVias({via});
    layer.setTraces({trace});
    project.layers() = {layer};
    project.setActiveImageId(QStringLiteral("image_2"));
    return project;
}

// Written as the program saves: connections rebuilt first.
inline bool write(const QString &path, CADProject project) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    rebuildProjectConnectivity(project);
    return writeProjectFile(path, project);
}

inline QByteArray bytesOf(const QString &path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

inline CADProject read(const QString &path) {
    CADProject project;
    readProjectFile(path, &project);
    return project;
}

} // namespace ProjectFileFixtures
