/*
 * Runs the Gerber commands as a fixed chain: prepare() yields the mapped data and options or null,
 * a background helper turns them into a package and fills a ManufacturingOutputRecord, and the
 * command words its report from that record. The helpers write their results through references
 * and pointers to the command's locals, so each background call has to be over before the next
 * line reads them. Session callbacks and prompts are optional and are tested before use. Fixed
 * message patterns are translated before names and numbers are filled in.
 */
#include "manufacturingcommands.h"

#include "cadproject.h"
#include "manufacturingexportname.h"
#include "manufacturingpackage.h"
#include "manufacturingpreparation.h"
#include "manufacturingprogress.h"
#include "packagecheckwarnings.h"
#include "packageexport.h"
#include "phrasepairs.h"
#include "userprompts.h"
#include "workerpool.h"

#include <QDir>
#include <QFileInfo>

#include <QThreadPool>

#include <memory>

namespace Gerber {

namespace {

// Message texts are written as given and shown in the interface language; names, paths and numbers in them stay
// as they are.
QString shown(const QString &text) {
    return Localization::interfaceText(text);
}

// Translates the text as well as the title, so it suits raw messages such as the error strings of
// the build. A text that is already translated and filled in goes to the prompts directly instead.
// Without prompts the message is dropped.
void warn(const ManufacturingSession &session, const QString &title, const QString &text) {
    if (session.prompts)
        session.prompts->warning(session.window, shown(title), shown(text));
}

// Unlike warn(), this translates just the title: the callers pass a text whose pattern is already
// translated and whose paths and names must stay untouched.
void inform(const ManufacturingSession &session, const QString &title, const QString &text) {
    if (session.prompts)
        session.prompts->information(session.window, shown(title), text);
}

void status(const ManufacturingSession &session, const QString &text, int milliseconds) {
    if (session.showStatus)
        session.showStatus(text, milliseconds);
}

// The session's clock takes precedence when it is set; otherwise the local system time is used.
QDateTime now(const ManufacturingSession &session) {
    return session.now ? session.now() : QDateTime::currentDateTime();
}

// The summary lines and warnings of a package, each line in the interface language. Line by line: a pattern of one
// line would otherwise take the whole section for its file name.
QString warningsSection(const ManufacturingOutputRecord &record) {
    QStringList lines = formatWarningsSection(record).split(QLatin1Char('\n'));
    for (QString &line : lines)
        line = shown(line);
    return lines.join(QLatin1Char('\n'));
}

// Fixed notation with three decimals and a point whatever the locale: 12.5 gives "12.500", and
// 0.0004 gives "0.000".
QString millimeters(double value) {
    return QString::number(value, 'f', 3);
}

// One preparation fills both parts and they stay together, so the revision shown in a report is
// the one the package was built with.
struct Prepared {
    ManufacturingData data;
    PackageOptions options;
};

// The mapped data of a large board takes a good part of a second to free: the pool frees it, not the window.
struct FreedOnPool {
    // The job takes over the raw pointer, so no reference into the Prepared may outlive the
    // command that holds it. The unique_ptr does not call this for null.
    void operator()(Prepared *prepared) const {
        workerPool()->start([prepared] { delete prepared; });
    }
};
using PreparedData = std::unique_ptr<Prepared, FreedOnPool>;

// The preparation every command begins with; its error (when it has one) in a warning box with the command's title.
PreparedData prepare(const ManufacturingSession &session, const QString &title) {
    // The helpers further down dereference session.project without a test and rely on this early
    // return.
    if (!session.project)
        return nullptr;
    PreparedData prepared(new Prepared);
    QString error;
    if (!prepareManufacturingData(session, prepared->data, prepared->options, &error)) {
        // An empty error means there is nothing left to tell, for example because the user stopped
        // at the VIA preflight or a review dialog has already listed the problems. The command
        // then ends without a box.
        if (!error.isEmpty())
            warn(session, title, error);
        return nullptr;
    }
    return prepared;
}

// Builds the package in the background; the files are dropped, the record kept.
bool buildInBackground(const ManufacturingSession &session, const Prepared &prepared, ManufacturingOutputRecord *record,
                       QString *error) {
    bool built = false;
    runManufacturingTask(
        session.window,
        Localization::pick("Building the manufacturing package…", "Сборка производственного комплекта…"),
        [&] {
            // Only whether a package came back is kept. The lambda borrows the prepared data and
            // writes to the caller's record and error, which must stay alive until the task has
            // ended.
            built =
                buildManufacturingPackage(prepared.data.document, prepared.data.drill, record, prepared.options, error)
                    .has_value();
        },
        [&](const QString &reason) {
            // A task that breaks off counts as a failed build, and its reason replaces the error
            // text. `error` is written without a null test, so callers must pass a string.
            built = false;
            *error = reason;
        });
    return built;
}

// What the check adds to the package's warnings, found in the background on a copy of the project.
QStringList checkWarningsInBackground(const ManufacturingSession &session, const Prepared &prepared) {
    // Asked before the task starts, so the worker gets a plain value and does not call back into
    // the session. A missing callback counts as not current.
    const bool connectionsCurrent = session.connectionsCurrent && session.connectionsCurrent();
    QStringList warnings;
    // If the check itself breaks off, its reason becomes the single warning. The list is then not
    // empty, and the package is not reported as correct.
    runManufacturingTaskOnCopy(
        session.window, Localization::pick("Checking the copper…", "Проверка меди…"), *session.project,
        [&](const CADProject &copy) {
            warnings = packageCheckWarnings(copy, prepared.data.document, prepared.data.drill, connectionsCurrent);
        },
        [&](const QString &reason) { warnings = QStringList{reason}; });
    return warnings;
}

// Builds and writes the package in the background with the given export.
template <typename Export>
bool exportInBackground(const ManufacturingSession &session, const Prepared &prepared, const QString &destination,
                        ManufacturingOutputRecord *record, QString *error, Export exporter) {
    bool written = false;
    runManufacturingTask(
        session.window,
        Localization::pick("Building and writing the manufacturing package…",
                           "Сборка и запись производственного комплекта…"),
        [&] {
            // Both exporters take the same arguments; `destination` is the new folder for one and
            // the ZIP file for the other.
            written =
                exporter(destination, prepared.data.document, prepared.data.drill, record, prepared.options, error);
        },
        [&](const QString &reason) {
            written = false;
            *error = reason;
        });
    return written;
}

QString exportBaseName(const ManufacturingSession &session) {
    return manufacturingExportBaseName(session.project->name(), session.projectPath);
}

// Called after a successful export only, so a failed one leaves the remembered folder as it was.
void recordExport(const ManufacturingSession &session, const QString &folder) {
    if (session.lastExportFolder)
        *session.lastExportFolder = folder;
    if (session.refreshProjectTree)
        session.refreshProjectTree();
}

} // namespace

QString manufacturingStartFolder(const QString &projectPath) {
    // A project at /work/board/main.x starts the picker in /work/board.
    return projectPath.isEmpty() ? QDir::homePath() : QFileInfo(projectPath).absolutePath();
}

// Writes no package to disk: the build supplies the file counts and warnings for the report.
void refreshGerberInMemory(const ManufacturingSession &session) {
    const QString title = QStringLiteral("Обновить Gerber");
    const PreparedData prepared = prepare(session, title);
    if (!prepared)
        return;
    ManufacturingOutputRecord record;
    QString error;
    if (!buildInBackground(session, *prepared, &record, &error)) {
        warn(session, title, error);
        return;
    }
    status(session,
           shown(QStringLiteral("Gerber обновлён в памяти: %1 Gerber, %2 Drill, размер платы %3 x %4 мм."))
               .arg(record.gerberFileCount)
               .arg(record.drillFileCount)
               .arg(millimeters(prepared->data.boardSize.width()), millimeters(prepared->data.boardSize.height())),
           8000);
    // The status line has already reported success; warnings come in a box of their own, and
    // without any there is no box.
    if (!record.warnings.isEmpty() && session.prompts)
        session.prompts->warning(session.window, shown(QStringLiteral("Состав Gerber")), warningsSection(record));
}

void validateGerberPackage(const ManufacturingSession &session) {
    const QString title = QStringLiteral("Проверка Gerber");
    const PreparedData prepared = prepare(session, title);
    if (!prepared)
        return;
    ManufacturingOutputRecord record;
    QString error;
    if (!buildInBackground(session, *prepared, &record, &error)) {
        warn(session, title, error);
        return;
    }
    // Added to the build's own warnings before anything is reported, so that the choice of
    // message, the count and the listed section agree: two from the build and three from the check
    // are reported as five.
    record.warnings += checkWarningsInBackground(session, *prepared);
    // Both messages below draw on this list. Each passes its values in one multi-argument arg()
    // call, which fills the markers in a single pass, so a "%1" inside a warning or the revision
    // is not taken for a marker.
    const QStringList values{QString::number(record.gerberFileCount),
                             QString::number(record.drillFileCount),
                             millimeters(prepared->data.boardSize.width()),
                             millimeters(prepared->data.boardSize.height()),
                             prepared->options.revision,
                             warningsSection(record)};
    // "Correct" only for a package with nothing to report; warnings make it one that can be built but needs a look.
    if (record.warnings.isEmpty()) {
        inform(session, title,
               shown(QStringLiteral("Производственный комплект корректен.\n\nGerber-файлов: %1\nDrill-файлов: "
                                    "%2\nРазмер платы: %3 x %4 мм\nРевизия: %5\n\n%6"))
                   .arg(values.at(0), values.at(1), values.at(2), values.at(3), values.at(4), values.at(5)));
        return;
    }
    // Goes to the prompts directly, since warn() would translate the filled text a second time.
    // The warning count takes %1 here, which moves the other values up by one marker.
    if (session.prompts)
        session.prompts->warning(
            session.window, shown(title),
            shown(QStringLiteral("Производственный комплект можно собрать; предупреждений ниже: %1.\n\nGerber-файлов: "
                                 "%2\nDrill-файлов: %3\nРазмер платы: %4 x %5 мм\nРевизия: %6\n\n%7"))
                .arg(QString::number(record.warnings.size()), values.at(0), values.at(1), values.at(2), values.at(3),
                     values.at(4), values.at(5)));
}

void exportGerberFolder(const ManufacturingSession &session) {
    const QString title = QStringLiteral("Экспорт Gerber");
    const PreparedData prepared = prepare(session, title);
    // The picker needs prompts, so without them the export stops here, after the preparation has
    // already run and may have changed the project.
    if (!prepared || !session.prompts)
        return;
    const QString parent = session.prompts->existingDirectory(
        session.window, shown(QStringLiteral("Выберите папку для нового производственного комплекта")),
        manufacturingStartFolder(session.projectPath));
    if (parent.isEmpty())
        return;
    // The time is taken after the dialog: the folder is named after the moment of the export.
    const QString destination = QDir(parent).filePath(exportBaseName(session) + QStringLiteral("_Gerber_") +
                                                      now(session).toString(QStringLiteral("yyyyMMdd_HHmmss")));
    ManufacturingOutputRecord record;
    QString error;
    if (!exportInBackground(session, *prepared, destination, &record, &error, exportManufacturingDirectory)) {
        warn(session, title, error);
        return;
    }
    // The folder comes from the record the exporter filled, not from the requested destination,
    // and the message below names the same one.
    recordExport(session, record.outputDirectory);
    inform(session, title,
           shown(QStringLiteral("Комплект записан:\n%1\n\nФайлов: %2\n\n%3\n\nДля просмотра всего комплекта откройте "
                                "%4."))
               .arg(QDir::toNativeSeparators(record.outputDirectory), QString::number(record.fileNames.size()),
                    warningsSection(record), record.jobFileName));
}

void exportGerberZip(const ManufacturingSession &session) {
    const QString title = QStringLiteral("Экспорт Gerber ZIP");
    const PreparedData prepared = prepare(session, title);
    if (!prepared || !session.prompts)
        return;
    // The proposed name carries no time, unlike the export folder's, so repeated exports propose
    // the same file.
    const QString proposal = QDir(manufacturingStartFolder(session.projectPath))
                                 .filePath(exportBaseName(session) + QStringLiteral("_Gerber.zip"));
    QString path =
        session.prompts->saveFileName(session.window, shown(QStringLiteral("Экспортировать производственный ZIP")),
                                      proposal, shown(QStringLiteral("ZIP archive (*.zip)")));
    if (path.isEmpty())
        return;
    // Compared without regard to case: "board.ZIP" stays as it is, while "board.v2" becomes
    // "board.v2.zip". If that new name is already taken, the export goes on only after an explicit
    // Yes, and No is the default.
    if (!path.endsWith(QLatin1String(".zip"), Qt::CaseInsensitive)) {
        path += QStringLiteral(".zip");
        // The file dialog asked about the name as chosen, not about this one.
        if (QFileInfo::exists(path) &&
            session.prompts->question(
                session.window, shown(title),
                shown(QStringLiteral("Файл %1 уже существует.\nЗаменить его?")).arg(QDir::toNativeSeparators(path)),
                QMessageBox::Yes | QMessageBox::No, QMessageBox::No) != QMessageBox::Yes)
            return;
    }
    ManufacturingOutputRecord record;
    QString error;
    if (!exportInBackground(session, *prepared, path, &record, &error, exportManufacturingZip)) {
        warn(session, title, error);
        return;
    }
    // Remembers the folder that holds the ZIP, not the ZIP itself, so the stored value is a folder
    // after either kind of export.
    recordExport(session, QFileInfo(record.zipPath).absolutePath());
    inform(session, title,
           shown(QStringLiteral("ZIP-комплект записан:\n%1\n\nФайлов: %2\n\n%3\n\nРаспакуйте архив и откройте %4 для "
                                "просмотра комплекта."))
               .arg(QDir::toNativeSeparators(record.zipPath), QString::number(record.fileNames.size()),
                    warningsSection(record), record.jobFileName));
}

} // namespace Gerber
