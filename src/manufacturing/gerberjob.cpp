/*
 * Checks the description of a manufacturing package and writes it as indented JSON. buildGerberJob
 * runs validateGerberJob first and builds the text only from a job that passed, so the building
 * code can rely on the checked rules. Validation stops at the first problem and puts its text in
 * the caller's error string.
 */
#include "gerberjob.h"

#include "manufacturingreport.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>
#include <QUuid>

#include <cmath>

namespace Gerber {

namespace {

// Returns false in every case, so a check can report and leave in one statement; a null error
// pointer drops the text.
bool fail(QString *error, const QString &message) {
    if (error)
        *error = message;
    return false;
}

} // namespace

bool isSafeRelativePath(const QString &path) {
    if (path.trimmed().isEmpty())
        return false;
    // Backslashes and colons are refused on every platform, so an accepted path means the same on
    // Windows as elsewhere.
    if (!QDir::isRelativePath(path) || path.contains(QLatin1Char('\\')) || path.contains(QLatin1Char(':')))
        return false;
    // A path that cleaning would change is refused rather than repaired: "gerber//top.gbr",
    // "./top.gbr" and "a/../b" all fail. With one spelling per path, the duplicate check in
    // validateGerberJob can compare plain text.
    const QString cleaned = QDir::cleanPath(path);
    if (cleaned != path)
        return false;
    // Cleaning keeps leading parent steps, so "../top.gbr" passes the comparison above and has to
    // be caught here.
    return cleaned != QLatin1String("..") && !cleaned.startsWith(QLatin1String("../")) &&
           !cleaned.contains(QLatin1String("/../"));
}

bool validateGerberJob(const GerberJob &job, QString *error) {
    if (error)
        error->clear();
    if (job.projectName.trimmed().isEmpty())
        return fail(error, QStringLiteral("Gerber Job project name is empty."));
    const double width = job.boardSize.width();
    const double height = job.boardSize.height();
    // Infinite and NaN sizes fail isfinite; a QSizeF that was not set is (-1, -1) and fails the
    // comparison with zero.
    if (!std::isfinite(width) || !std::isfinite(height) || !(width > 0.0) || !(height > 0.0))
        return fail(error, QStringLiteral("Gerber Job board size is invalid."));
    if (job.copperLayerCount < 2)
        return fail(error, QStringLiteral("Gerber Job requires at least two copper layers."));
    // The GUID is optional, but once given it must parse and needs a revision beside it. A
    // revision without a GUID is accepted and not written.
    if (!job.projectGuid.trimmed().isEmpty()) {
        if (QUuid::fromString(job.projectGuid).isNull() || job.revision.trimmed().isEmpty())
            return fail(error, QStringLiteral("Gerber Job ProjectId requires a valid GUID and revision."));
    }
    if (job.files.isEmpty())
        return fail(error, QStringLiteral("Gerber Job contains no file attributes."));

    QSet<QString> paths;
    for (const JobFileAttribute &file : job.files) {
        if (!isSafeRelativePath(file.path))
            return fail(error, QStringLiteral("Gerber Job contains an unsafe relative path: ") + file.path);
        if (paths.contains(file.path))
            return fail(error, QStringLiteral("Gerber Job contains a duplicate path: ") + file.path);
        paths.insert(file.path);
        if (file.fileFunction.trimmed().isEmpty())
            return fail(error, QStringLiteral("Gerber Job file function is empty for: ") + file.path);
        // Format names are compared exactly, so "gerber" in lower case is refused.
        const bool gerber = file.fileFormat == QLatin1String("Gerber");
        const bool drill = file.fileFormat == QLatin1String("XNC");
        if (!gerber && !drill)
            return fail(error, QStringLiteral("Gerber Job file format must be Gerber or XNC: ") + file.path);
        if (gerber && file.filePolarity != QLatin1String("Positive") && file.filePolarity != QLatin1String("Negative"))
            return fail(error, QStringLiteral("Gerber file polarity is invalid for: ") + file.path);
        if (drill && !file.filePolarity.isEmpty())
            return fail(error, QStringLiteral("XNC file must not define image polarity: ") + file.path);
    }
    return true;
}

// Validation clears the error text, so after a successful call it is empty even if it held an
// older message.
std::optional<QByteArray> buildGerberJob(const GerberJob &job, const JobHeader &header, QString *error) {
    if (!validateGerberJob(job, error))
        return std::nullopt;

    // Without a valid creation time the current time is written, so two calls with the same job
    // can give different text.
    const QDateTime time = header.creationTime.isValid() ? header.creationTime : QDateTime::currentDateTime();
    const QString creationDate = packageTimeText(time);

    QJsonObject headerObject{
        {QStringLiteral("GenerationSoftware"), QJsonObject{{QStringLiteral("Vendor"), header.vendor},
                                                           {QStringLiteral("Application"), header.application},
                                                           {QStringLiteral("Version"), header.version}}},
        {QStringLiteral("CreationDate"), creationDate},
    };
    if (!header.comment.trimmed().isEmpty())
        headerObject.insert(QStringLiteral("Comment"), header.comment);

    QJsonObject specs{
        {QStringLiteral("Size"), boardSizeObject(job.boardSize)},
        {QStringLiteral("LayerNumber"), job.copperLayerCount},
    };
    // This is the condition under which validation parsed the GUID, so the parse here succeeds.
    // Writing it back from QUuid gives one form, without braces, whichever form the job used.
    if (!job.projectGuid.trimmed().isEmpty()) {
        specs.insert(
            QStringLiteral("ProjectId"),
            QJsonObject{{QStringLiteral("Name"), job.projectName},
                        {QStringLiteral("GUID"), QUuid::fromString(job.projectGuid).toString(QUuid::WithoutBraces)},
                        {QStringLiteral("Revision"), job.revision}});
    }

    QJsonArray files;
    for (const JobFileAttribute &file : job.files) {
        QJsonObject entry{{QStringLiteral("Path"), file.path},
                          {QStringLiteral("FileFunction"), file.fileFunction},
                          {QStringLiteral("FileFormat"), file.fileFormat}};
        // A drill file has no polarity, and its entry leaves the key out instead of holding an
        // empty text.
        if (!file.filePolarity.isEmpty())
            entry.insert(QStringLiteral("FilePolarity"), file.filePolarity);
        files.append(entry);
    }

    // QJsonObject orders its keys by name, so the text starts with FilesAttributes and ends with
    // Header whatever the order here. The files array keeps the job's order.
    const QJsonObject root{{QStringLiteral("Header"), headerObject},
                           {QStringLiteral("GeneralSpecs"), specs},
                           {QStringLiteral("FilesAttributes"), files}};
    return QJsonDocument(root).toJson(QJsonDocument::Indented);
}

} // namespace Gerber
