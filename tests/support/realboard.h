#pragma once

// The real board beside the repository (KiCad's "video" demo as a project, video.vlm.xz, with video.map.json.xz
// giving each object id's KiCad net) for the tests that need it. The folder's CMakeLists defines
// VELMORA_VIDEO_BOARD where the file was found; without it the tests skip.

#include "cadproject.h"
#include "projectfile.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QString>
#include <QTemporaryDir>

// The packed board, or empty when the build found none.
inline QString realBoardPath() {
#ifdef VELMORA_VIDEO_BOARD
    return QStringLiteral(VELMORA_VIDEO_BOARD);
#else
    return QString();
#endif
}

inline bool realBoardExists() {
    const QString path = realBoardPath();
    return !path.isEmpty() && QFileInfo::exists(path);
}

// The bytes of an xz file unpacked; empty when xz is missing or fails.
inline QByteArray unpackXz(const QString &path) {
    QProcess xz;
    xz.start(QStringLiteral("xz"), {QStringLiteral("-dc"), path});
    if (!xz.waitForFinished(120000) || xz.exitCode() != 0)
        return QByteArray();
    return xz.readAllStandardOutput();
}

// The board unpacked into `folder` as video.vlm and read; false with the reason when that fails.
inline bool readRealBoard(const QTemporaryDir &folder, CADProject *project, QString *error) {
    const QByteArray bytes = unpackXz(realBoardPath());
    if (bytes.isEmpty()) {
        *error = QStringLiteral("xz could not unpack the board");
        return false;
    }
    QFile file(folder.filePath(QStringLiteral("video.vlm")));
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size()) {
        *error = QStringLiteral("the unpacked board could not be written");
        return false;
    }
    file.close();
    return readProjectFile(file.fileName(), project, error);
}

// The KiCad net map beside the board: object id to net, under "objects" (empty when it cannot be read).
inline QJsonObject realBoardNetMap() {
    const QString map = QFileInfo(realBoardPath()).dir().filePath(QStringLiteral("video.map.json.xz"));
    return QJsonDocument::fromJson(unpackXz(map)).object();
}
