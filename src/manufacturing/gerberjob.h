#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QSizeF>
#include <QString>

#include <optional>

namespace Gerber {

// One file of the package as the job file lists it.
struct JobFileAttribute {
    QString path;         // safe relative path inside the package
    QString fileFunction; // e.g. "Profile,NP" or "Plated,1,2,PTH,Drill"
    QString filePolarity; // "Positive"/"Negative" for Gerber, empty for a drill file
    QString fileFormat;   // "Gerber" or "XNC"
};

struct GerberJob {
    QString projectName;
    QString projectGuid; // empty: no ProjectId
    QString revision;
    QSizeF boardSize; // millimetres
    int copperLayerCount = 0;
    QList<JobFileAttribute> files;
};

struct JobHeader {
    QString vendor;
    QString application;
    QString version;
    QDateTime creationTime; // invalid: the time of the call
    QString comment;
};

// The JSON text of the job file, or nothing when the job is invalid (`error` then holds why).
std::optional<QByteArray> buildGerberJob(const GerberJob &job, const JobHeader &header, QString *error = nullptr);

// Clears `error` first.
bool validateGerberJob(const GerberJob &job, QString *error = nullptr);

// A clean relative path without backslashes, colons (drives, alternate streams) or parent steps, e.g.
// "gerber/top.gbr".
bool isSafeRelativePath(const QString &path);

} // namespace Gerber
