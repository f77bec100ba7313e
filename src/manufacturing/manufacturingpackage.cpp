/*
 * Turns a mapped board, its Gerber layers and its drill document, into the named files of a
 * manufacturing package held in memory. Gerber layers are encoded on the worker pool while the
 * calling thread checks that layers and drill data agree; their files are then collected in
 * document order, followed by the Excellon files, the job file and the report. Two collections
 * grow with the file list: the set of used names, which catches duplicates and is compared with
 * the job file, and the digests, which follow the file order until the final sort. A failure ends
 * the build with one message, while doubtful but acceptable content becomes warnings in the output
 * record.
 */
#include "manufacturingpackage.h"

#include "drillvalidation.h"
#include "excellonwriter.h"
#include "filedigest.h"
#include "gerberdocument.h"
#include "gerbergeometry.h"
#include "gerberjob.h"
#include "gerberlayerchecks.h"
#include "gerberwriter.h"
#include "manufacturingexportname.h"
#include "manufacturinglayers.h"
#include "manufacturingreport.h"
#include "perftrace.h"
#include "taskjoin.h"
#include "workerpool.h"
#include "workerwait.h"

#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>
#include <QtConcurrent/QtConcurrentMap>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>

namespace Gerber {

namespace {

// The caller names the result type, as nothing in the arguments tells it. A null `error` is
// allowed and drops the message.
template <typename T> std::optional<T> fail(QString *error, const QString &message) {
    if (error)
        *error = message;
    return std::nullopt;
}

QString reportFileName() {
    return QStringLiteral("manufacturing_report.json");
}

// The extent of every point of the Profile layers, aperture sizes not added; empty without a point.
std::optional<QRectF> profileExtent(const Document &document) {
    // The limits start inverted, so the first point replaces all four of them. Points (0, 0) and
    // (50, 30) give an extent 50 wide and 30 high.
    double minX = std::numeric_limits<double>::infinity();
    double minY = minX;
    double maxX = -minX;
    double maxY = -minX;
    bool seen = false;
    for (const Layer &layer : document.layers) {
        if (!isProfileLayer(layer))
            continue;
        for (const Primitive &primitive : layer.primitives) {
            for (const QPointF &point : primitive.points) {
                minX = std::min(minX, point.x());
                minY = std::min(minY, point.y());
                maxX = std::max(maxX, point.x());
                maxY = std::max(maxY, point.y());
                seen = true;
            }
        }
    }
    // Without this return the infinite start values would become the rectangle.
    if (!seen)
        return std::nullopt;
    return QRectF(QPointF(minX, minY), QPointF(maxX, maxY));
}

// A solder mask made from the copper pads: whether it opens anything and keeps its webs.
QStringList generatedMaskWarnings(const Layer &layer, const QString &fileName) {
    QStringList warnings;
    bool numeric = false;
    const double expansion = layer.attributes.value(QStringLiteral("MaskExpansionMillimeters")).toDouble(&numeric);
    // A missing attribute, like a mode not named below, is worded as tented VIAs.
    const QString mode = layer.attributes.value(QStringLiteral("ViaOpeningMode"), QStringLiteral("TENT_ALL"));
    QString vias = QStringLiteral("VIA закрыты маской");
    if (mode == QLatin1String("OPEN_ALL"))
        vias = QStringLiteral("окна открыты для всех VIA");
    else if (mode == QLatin1String("OPEN_SELECTED"))
        vias = QStringLiteral("окна открыты только для выбранных VIA");
    // The comparison is negated so that NaN counts as zero expansion, as does a missing or
    // unreadable attribute. An expansion of 0.0000004 still warns; 0.05 or -0.05 does not.
    if (!numeric || !(std::abs(expansion) >= 5e-7))
        warnings.append(QStringLiteral("%1: маска построена по контактным площадкам с нулевым расширением; %2. "
                                       "Проверьте перед заказом.")
                            .arg(fileName, vias));
    // A missing or unreadable count reads as 0 and gives no warning.
    const int violations = layer.attributes.value(QStringLiteral("MinimumMaskWebViolationCount")).toInt();
    if (violations > 0)
        warnings.append(QStringLiteral("%1: %2 пар окон не выдерживают заданную минимальную перемычку маски %3 мм.")
                            .arg(fileName)
                            .arg(violations)
                            .arg(layer.attributes.value(QStringLiteral("MinimumMaskWebMillimeters"))));
    return warnings;
}

// Picks the warnings by the type read from the layer's file function; a function without a known
// type gives none. Nothing here stops the package: the texts end in the record and the report.
QStringList layerWarnings(const Layer &layer, const QString &fileName) {
    using ManufacturingLayers::Type;
    const std::optional<Type> type = ManufacturingLayers::typeOfFileFunction(layer.fileFunction);
    if (!type)
        return {};
    const bool empty = layer.primitives.isEmpty();
    switch (*type) {
    case Type::Copper:
        if (empty)
            return {QStringLiteral("%1: медный слой без геометрии. Проверьте, что это соответствует проекту.")
                        .arg(fileName)};
        break;
    case Type::SolderMask:
        // A mask without this mark gives no warning, even when it is empty, because the texts of
        // generatedMaskWarnings speak of openings made from pads.
        if (layer.attributes.value(QStringLiteral("GeneratedFromCopper")) == QLatin1String("true"))
            return generatedMaskWarnings(layer, fileName);
        break;
    case Type::Silkscreen:
        if (empty)
            return {QStringLiteral("%1: шелкография пустая. Добавьте надписи и контуры компонентов, если они нужны на "
                                   "готовой плате.")
                        .arg(fileName)};
        break;
    case Type::SolderPaste:
        if (empty)
            return {
                QStringLiteral("%1: слой пасты пустой; трафарет для этой стороны не содержит апертур.").arg(fileName)};
        break;
    case Type::BoardOutline:
        break;
    }
    return {};
}

} // namespace

// The empty path switches off the fallback to the project file's name, so a blank project name
// gives "PCB". "My Board v2" gives "My_Board_v2", since the spaces become underscores.
QString packageBaseName(const Document &document) {
    return manufacturingExportBaseName(document.projectName, QString());
}

// The summary comes first, then a blank line, a heading and the warnings, one per line. Without
// warnings the heading is left out too.
QString formatWarningsSection(const ManufacturingOutputRecord &record) {
    QString text = record.summaryLines.join(QLatin1Char('\n'));
    if (!record.warnings.isEmpty())
        text += QStringLiteral("\n\nВнимание:\n") + record.warnings.join(QLatin1Char('\n'));
    return text;
}

// `document` and `drill` are read by reference, the layers also from pool threads, so neither may
// change during the call. `made` gets each file as soon as its bytes exist, which can be before
// the checks have passed: files already handed over do not mean that the package succeeds. The
// complete set is the returned one.
std::optional<PackageFiles> buildManufacturingPackage(const Document &document, const DrillDocument &drill,
                                                      ManufacturingOutputRecord *record, const PackageOptions &options,
                                                      QString *error,
                                                      const std::function<void(const PackageFile &)> &made) {
    PerfTrace scope("manufacturing.package", 0.0);
    if (error)
        error->clear();
    // The record is filled at the very end, so after a failure it stays empty instead of
    // describing half a package.
    if (record)
        *record = ManufacturingOutputRecord();

    // The time is fixed once in a copy of the options. If each writer asked the clock itself, the
    // files of one package could carry different times.
    PackageOptions writerOptions = options;
    if (!writerOptions.creationTime.isValid())
        writerOptions.creationTime = QDateTime::currentDateTime();
    const QDateTime creationTime = writerOptions.creationTime;

    // The layers are encoded side by side, beside the checks of the whole set below; an encoding is only looked at
    // once every check has passed, so a failed check is reported as before. The set check makes every check of a
    // layer that the writer would make again, so the writer does not repeat them. The first failure in document
    // order is the one reported. Each file is hashed for the report right after it is encoded.
    struct Encoding {
        EncodedGerberFile file;
        QString digest;
        // Each layer keeps its own message: the encodings run on other threads while the checks
        // below write to `reason`, so sharing one string would be a data race.
        QString error;
    };
    const std::function<Encoding(const Layer &)> encode = [&](const Layer &layer) {
        Encoding encoding;
        encoding.file = writeCheckedGerberX2(document, layer, writerOptions, &encoding.error);
        if (encoding.file.ok) {
            encoding.digest = fileDigestHex(encoding.file.content);
            // This runs on pool threads, so `made` can be entered by several layers at once and in
            // any order, and must allow for that. The file passed is a temporary: a receiver that
            // needs it later has to copy it.
            if (made)
                made({encoding.file.fileName, encoding.file.content});
        }
        return encoding;
    };
    // The largest layers are started first: the package waits for the last one, and a large layer taken up behind
    // the small ones would be it.
    QList<Encoding> encodings(document.layers.size());
    // The data pointer is taken here, on the calling thread, so a detach of the list happens once,
    // before the work starts. Each index then writes its own slot, which needs no lock. The join
    // object is declared after `encodings` and `encode`, so an early return destroys it before the
    // things the task refers to.
    TaskJoin encodingTask(QtConcurrent::run(workerPool(), [out = encodings.data(), &document, &encode] {
        Workers::blockingMap(layersLargestFirst(document),
                             [&](qsizetype index) { out[index] = encode(document.layers.at(index)); });
    }));

    QString reason;
    if (!validateManufacturingSet(document, &reason))
        return fail<PackageFiles>(error, reason);
    if (!validateDrillDocument(drill, &reason))
        return fail<PackageFiles>(error, QStringLiteral("Invalid drill document: ") + reason);
    if (document.projectName != drill.projectName)
        return fail<PackageFiles>(error, QStringLiteral("Gerber and drill data belong to different projects."));
    // Equal names do not prove that both parts come from the same state of the project; the
    // revision does. setSourceRevision changes both parts together, so restamped data still
    // passes.
    if (document.sourceRevision != drill.sourceRevision)
        return fail<PackageFiles>(error, QStringLiteral("Gerber and drill data belong to different source revisions."));
    int copperLayers = 0;
    for (const Layer &layer : document.layers)
        copperLayers += isCopperLayer(layer) ? 1 : 0;
    // The drill functions written further down span copper layers 1 to this count, so a difference
    // would describe holes through the wrong stack.
    if (copperLayers != drill.copperLayerCount)
        return fail<PackageFiles>(error, QStringLiteral("Gerber and drill data use different copper-layer counts."));
    const std::optional<QRectF> extent = profileExtent(document);
    // The comparisons are negated so that a NaN size fails. A profile width of 50.0000005 against
    // a drill width of 50 passes, as the difference of 0.0000005 is within the tolerance; 50.00001
    // fails.
    if (!extent || !(extent->width() > 0.0) || !(extent->height() > 0.0) ||
        !(std::abs(extent->width() - drill.boardSize.width()) <= 1e-6) ||
        !(std::abs(extent->height() - drill.boardSize.height()) <= 1e-6))
        return fail<PackageFiles>(error, QStringLiteral("Gerber profile and drill data use different board sizes."));
    const QSizeF boardSize = extent->size();

    QStringList warnings;
    // The rules are not applied here. The warnings tell the reader what was left unchecked: the
    // whole profile when there is none, or the rules whose value is zero, since zero stands for a
    // limit that is not set.
    if (options.checkManufacturerRules && !options.manufacturerRules)
        warnings.append(QStringLiteral("Правила изготовителя для меди не заданы: проверка VIA и дорожек по "
                                       "ограничениям фабрики не выполнялась."));
    if (const std::optional<ManufacturerRules> &rules = options.manufacturerRules) {
        if (rules->viaCopperToEdgeMm == 0.0 || rules->viaAnnularRingMm == 0.0 || rules->viaFinishedDrillMinMm == 0.0 ||
            rules->viaFinishedDrillMaxMm == 0.0 || rules->traceCopperToEdgeMm == 0.0)
            warnings.append(QStringLiteral("Профиль изготовителя для меди неполон: нулевые правила не проверялись."));
    }

    PackageFiles files;
    QStringList digests; // of `files`, in order
    // Holds the names of the Gerber and drill files until the job file has been compared with it;
    // the job's own name joins after that.
    QSet<QString> names;
    QList<JobFileAttribute> jobFiles;
    QJsonArray geometry;
    QStringList summary;
    int gerberCount = 0;
    int drillCount = 0;

    {
        PerfTrace gerberScope("manufacturing.package.gerber", 0.0);
        // The slots may be read only after this wait, as the pool may still be writing them before
        // it.
        encodingTask.finish();
        for (qsizetype index = 0; index < document.layers.size(); ++index) {
            const Layer &layer = document.layers.at(index);
            const EncodedGerberFile &encoded = encodings.at(index).file;
            if (!encoded.ok)
                return fail<PackageFiles>(error, encodings.at(index).error);
            if (encoded.content.isEmpty())
                return fail<PackageFiles>(error, QStringLiteral("Empty encoded Gerber file: ") + encoded.fileName);
            if (names.contains(encoded.fileName))
                return fail<PackageFiles>(error,
                                          QStringLiteral("Duplicate manufacturing file name: ") + encoded.fileName);
            names.insert(encoded.fileName);
            files.append({encoded.fileName, encoded.content});
            digests.append(encodings.at(index).digest);
            // The job entry repeats the layer's file function unchanged; the check of the finished
            // job below compares the two texts exactly.
            jobFiles.append({encoded.fileName, layer.fileFunction,
                             ManufacturingLayers::filePolarity(layer.fileFunction), QStringLiteral("Gerber")});
            ++gerberCount;
            int draws = 0;
            int flashes = 0;
            int regions = 0;
            for (const Primitive &primitive : layer.primitives) {
                draws += primitive.kind == PrimitiveKind::Draw ? 1 : 0;
                flashes += primitive.kind == PrimitiveKind::Flash ? 1 : 0;
                regions += primitive.kind == PrimitiveKind::Region ? 1 : 0;
            }
            geometry.append(QJsonObject{{QStringLiteral("Path"), encoded.fileName},
                                        {QStringLiteral("FileFunction"), layer.fileFunction},
                                        {QStringLiteral("Draws"), draws},
                                        {QStringLiteral("Flashes"), flashes},
                                        {QStringLiteral("Regions"), regions}});
            summary.append(QStringLiteral("%1: линий %2, площадок %3, областей %4")
                               .arg(encoded.fileName)
                               .arg(draws)
                               .arg(flashes)
                               .arg(regions));
            warnings.append(layerWarnings(layer, encoded.fileName));
        }
    }

    {
        PerfTrace drillScope("manufacturing.package.drill", 0.0);
        // Plated holes come first, and a kind without holes gets no file. With 120 plated holes
        // and no others the package has one drill file, and the job names just that one.
        for (const DrillPlating plating : {DrillPlating::Plated, DrillPlating::NonPlated}) {
            const qsizetype holes = std::count_if(drill.holes.cbegin(), drill.holes.cend(),
                                                  [&](const DrillHole &hole) { return hole.plating == plating; });
            if (holes == 0)
                continue;
            // The drill document was validated above.
            const std::optional<ExcellonFile> encoded =
                encodeCheckedExcellonDrill(drill, plating, writerOptions, &reason);
            if (!encoded)
                return fail<PackageFiles>(error, reason);
            if (encoded->data.isEmpty())
                return fail<PackageFiles>(error, QStringLiteral("Empty encoded drill file: ") + encoded->fileName);
            if (names.contains(encoded->fileName))
                return fail<PackageFiles>(error,
                                          QStringLiteral("Duplicate manufacturing file name: ") + encoded->fileName);
            names.insert(encoded->fileName);
            files.append({encoded->fileName, encoded->data});
            // Unlike for the Gerber layers, this call comes from the calling thread, after the set
            // checks. The reference points into `files` and may dangle after the next append.
            if (made)
                made(files.constLast());
            digests.append(fileDigestHex(encoded->data));
            // With four copper layers the plated file gets "Plated,1,4,PTH,Drill". The same text
            // goes to the job and to the report's geometry.
            const QString function = (plating == DrillPlating::Plated ? QStringLiteral("Plated,1,%1,PTH,Drill")
                                                                      : QStringLiteral("NonPlated,1,%1,NPTH,Drill"))
                                         .arg(copperLayers);
            jobFiles.append({encoded->fileName, function, QString(), QStringLiteral("XNC")});
            ++drillCount;
            geometry.append(QJsonObject{{QStringLiteral("Path"), encoded->fileName},
                                        {QStringLiteral("FileFunction"), function},
                                        {QStringLiteral("Holes"), int(holes)}});
            summary.append(QStringLiteral("%1: отверстий %2").arg(encoded->fileName).arg(holes));
        }
    }

    GerberJob job;
    job.projectName = document.projectName;
    job.projectGuid = options.projectGuid;
    job.revision = options.revision;
    job.boardSize = boardSize;
    job.copperLayerCount = copperLayers;
    job.files = jobFiles;
    JobHeader header;
    header.vendor = options.vendor;
    header.application = options.application;
    header.version = options.version;
    header.creationTime = creationTime;
    header.comment = QStringLiteral("Generated manufacturing package");
    const std::optional<QByteArray> jobBytes = buildGerberJob(job, header, &reason);
    if (!jobBytes)
        return fail<PackageFiles>(error, reason);

    // The job as a board maker's tool reads it must name exactly the files of the package.
    QHash<QString, QString> functions;
    for (const JobFileAttribute &attribute : std::as_const(jobFiles)) {
        if (!functions.contains(attribute.path))
            functions.insert(attribute.path, attribute.fileFunction);
    }
    QSet<QString> referenced;
    // The finished bytes are parsed again instead of trusting the list they were built from. Bytes
    // that do not parse give an empty array, which the comparison of the two sets below turns into
    // a failure.
    const QJsonArray attributes =
        QJsonDocument::fromJson(*jobBytes).object().value(QStringLiteral("FilesAttributes")).toArray();
    for (const QJsonValue &value : attributes) {
        const QJsonObject entry = value.toObject();
        const QString path = entry.value(QStringLiteral("Path")).toString();
        // An entry fails when its path is unknown, was already seen or carries another function
        // than the file was collected with. This finds wrong entries; files that the job leaves
        // out are found by comparing the sets after the loop.
        if (!functions.contains(path) || !names.contains(path) || referenced.contains(path) ||
            entry.value(QStringLiteral("FileFunction")).toString() != functions.value(path))
            return fail<PackageFiles>(error, QStringLiteral("Invalid or duplicate Gerber Job reference: ") + path);
        referenced.insert(path);
    }
    if (referenced != names)
        return fail<PackageFiles>(error, QStringLiteral("Gerber Job does not reference the full manufacturing set."));

    // The job file does not name itself, so its name is made and added after the comparison above;
    // adding it earlier would make the two sets differ.
    const QString jobName = packageBaseName(document) + QStringLiteral(".gbrjob");
    if (names.contains(jobName))
        return fail<PackageFiles>(error,
                                  QStringLiteral("Gerber Job file name conflicts with another manufacturing file."));
    files.append({jobName, *jobBytes});
    if (made)
        made(files.constLast());
    digests.append(fileDigestHex(*jobBytes));
    names.insert(jobName);
    // Only the files stay: the encodings hold the same bytes, shared.
    encodings.clear();

    // The report has to be built before the sort: `digests` matches `files` by position, and
    // sorting moves only the files. At this point both hold the Gerber, drill and job files, but
    // not the report, which cannot contain its own digest.
    const QByteArray report = buildManufacturingReport(document, boardSize, copperLayers, files, geometry, warnings,
                                                       creationTime, options, &digests);
    files.append({reportFileName(), report});
    if (made)
        made(files.constLast());

    // The files were collected by kind; sorting by name makes the returned order independent of
    // that.
    std::stable_sort(files.begin(), files.end(),
                     [](const PackageFile &a, const PackageFile &b) { return a.name < b.name; });
    // Success is certain from here on. The names are copied after the sort, so they follow the
    // order of the returned files. They include the job file and the report, which the two counts
    // leave out: 7 Gerber and 2 drill files give 11 names.
    if (record) {
        record->jobFileName = jobName;
        record->gerberFileCount = gerberCount;
        record->drillFileCount = drillCount;
        record->summaryLines = summary;
        record->warnings = warnings;
        for (const PackageFile &file : std::as_const(files))
            record->fileNames.append(file.name);
    }
    return files;
}

} // namespace Gerber
