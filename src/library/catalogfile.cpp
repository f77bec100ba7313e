/*
 * Turns "catalog.json" into a ComponentCatalog and back, with the same checks in both directions.
 * Reading goes from size-limited bytes through JSON parsing and validateCatalog to the check of
 * the asset files, and hands the catalog to the caller as its last step. Writing runs the
 * validation and the asset check first, builds the JSON in memory and then replaces the file as a
 * whole. Failure is a false return with the reason in an optional text. No state is kept between
 * calls, and nothing here takes the library lock.
 */
#include "catalogfile.h"

#include "catalogassets.h"
#include "componentjson.h"
#include "regularfileread.h"
#include "replacingsave.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>
#include <QStandardPaths>

namespace ComponentLibrary {

namespace {

// The reader accepts exactly this text and the writer emits it, so a new value makes existing
// files unreadable unless parseCatalog accepts both.
const QString kFormatVersion = QStringLiteral("1.0");

// Returns false so that a check can store its reason and leave in one statement; a null error
// drops the text.
bool fail(QString *error, const QString &message) {
    if (error)
        *error = message;
    return false;
}

// The names must stay those that readAsset accepts, or a written catalog could not be read back. A
// kind other than DATASHEET comes out as IMAGE, but writeCatalogFile has validated the kinds
// before it gets here.
QString assetKindName(CatalogAssetKind kind) {
    return kind == CatalogAssetKind::DATASHEET ? QStringLiteral("DATASHEET") : QStringLiteral("IMAGE");
}

// On failure the asset may be partly filled, so parseCatalog appends it only after success. The
// index serves the messages alone: the third entry is named "assets[2]".
bool readAsset(const QJsonValue &value, qsizetype index, CatalogAsset &asset, QString *error) {
    const QString label = QStringLiteral("assets[%1]").arg(index);
    if (!value.isObject())
        return fail(error, QStringLiteral("Catalog record '") + label + QStringLiteral("' must be an object."));
    const QJsonObject object = value.toObject();
    QString kind;
    // Pairs each JSON key with its destination. The kind goes to a local text because it still has
    // to be translated to the enum. A new text field needs an entry here and a line in writeAsset.
    const std::pair<const char *, QString *> fields[] = {
        {"id", &asset.id},
        {"kind", &kind},
        {"title", &asset.title},
        {"relative_path", &asset.relative_path},
        {"media_type", &asset.media_type},
        {"sha256", &asset.sha256},
    };
    for (const auto &[key, target] : fields) {
        // A missing key gives an undefined value, which is not a string either, so absence and a
        // wrong type share one message.
        const QJsonValue field = object.value(QLatin1String(key));
        if (!field.isString())
            return fail(error,
                        QStringLiteral("Catalog field '%1.%2' must be a string.").arg(label, QLatin1String(key)));
        *target = field.toString();
        // Trimming is for the test only; the stored text keeps its surrounding blanks, and
        // validateAssets trims again where it compares.
        if (target->trimmed().isEmpty())
            return fail(error, QStringLiteral("Catalog field '%1.%2' cannot be empty.").arg(label, QLatin1String(key)));
    }
    // The comparison is case-sensitive: "image" is refused.
    if (kind == QLatin1String("IMAGE"))
        asset.kind = CatalogAssetKind::IMAGE;
    else if (kind == QLatin1String("DATASHEET"))
        asset.kind = CatalogAssetKind::DATASHEET;
    else
        return fail(error, QStringLiteral("Unknown catalog asset kind '%1' at '%2'.").arg(kind, label));
    return true;
}

QJsonObject writeAsset(const CatalogAsset &asset) {
    QJsonObject object;
    object.insert(QStringLiteral("id"), asset.id);
    object.insert(QStringLiteral("kind"), assetKindName(asset.kind));
    object.insert(QStringLiteral("title"), asset.title);
    object.insert(QStringLiteral("relative_path"), asset.relative_path);
    object.insert(QStringLiteral("media_type"), asset.media_type);
    object.insert(QStringLiteral("sha256"), asset.sha256);
    return object;
}

// Appends while it reads, so a failure leaves the catalog half filled; readCatalogFile therefore
// passes a fresh local one. Duplicates and references between entries are left to validateCatalog.
bool parseCatalog(const QByteArray &bytes, ComponentCatalog &catalog, QString *error) {
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &parseError);
    if (parseError.error != QJsonParseError::NoError || !document.isObject())
        return fail(error, QStringLiteral("Invalid component catalog JSON: %1").arg(parseError.errorString()));
    const QJsonObject root = document.object();

    const QJsonValue format = root.value(QStringLiteral("format_version"));
    // A JSON number 1.0 is not a string and becomes an empty text here, so it is refused just like
    // a missing version.
    const QString formatText = format.isString() ? format.toString() : QString();
    if (formatText != kFormatVersion)
        return fail(
            error,
            QStringLiteral("Unsupported component catalog format '%1'; expected %2.").arg(formatText, kFormatVersion));

    QJsonArray arrays[3];
    const char *keys[3] = {"components", "footprints", "assets"};
    // All three arrays must be present before an entry is read. An empty library has three empty
    // arrays, not missing keys.
    for (int i = 0; i < 3; ++i) {
        const QJsonValue value = root.value(QLatin1String(keys[i]));
        if (!value.isArray())
            return fail(error,
                        QStringLiteral("Component catalog field '%1' must be an array.").arg(QLatin1String(keys[i])));
        arrays[i] = value.toArray();
    }

    for (qsizetype i = 0; i < arrays[0].size(); ++i) {
        if (!arrays[0].at(i).isObject())
            return fail(error, QStringLiteral("Catalog component[%1] must be an object.").arg(i));
        ComponentDefinition definition;
        QString message;
        // The reason goes to a local text first, so that the position can be put in front of it.
        if (!readComponentDefinition(arrays[0].at(i).toObject(), definition, &message))
            return fail(error, QStringLiteral("Invalid catalog component[%1]: %2").arg(i).arg(message));
        catalog.components.append(std::move(definition));
    }
    for (qsizetype i = 0; i < arrays[1].size(); ++i) {
        if (!arrays[1].at(i).isObject())
            return fail(error, QStringLiteral("Catalog footprint[%1] must be an object.").arg(i));
        FootprintDefinition footprint;
        QString message;
        if (!readFootprintDefinition(arrays[1].at(i).toObject(), footprint, &message))
            return fail(error, QStringLiteral("Invalid catalog footprint[%1]: %2").arg(i).arg(message));
        catalog.footprints.append(std::move(footprint));
    }
    for (qsizetype i = 0; i < arrays[2].size(); ++i) {
        CatalogAsset asset;
        if (!readAsset(arrays[2].at(i), i, asset, error))
            return false;
        catalog.assets.append(std::move(asset));
    }
    return true;
}

// mkpath also succeeds when the folder exists, so this can run before every write.
bool makeAssetsFolder(const QString &root, QString *error) {
    const QString assets = QDir(root).filePath(QStringLiteral("assets"));
    if (!QDir().mkpath(assets))
        return fail(error, QStringLiteral("Cannot create component library assets directory: ") + assets);
    return true;
}

} // namespace

// A text of blanks counts as not given. Cleaning does not make a path absolute: a relative one
// still depends on the current directory.
QString libraryRootPath(const QString &explicitRoot) {
    QString root;
    if (!explicitRoot.trimmed().isEmpty()) {
        root = QDir::cleanPath(explicitRoot);
    } else {
        const QString fromEnvironment = qEnvironmentVariable("VELMORA_COMPONENT_LIBRARY_PATH").trimmed();
        if (!fromEnvironment.isEmpty())
            root = QDir::cleanPath(fromEnvironment);
        else
            root = QDir(QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation))
                       .filePath(QStringLiteral("ComponentLibrary"));
    }
    return QDir::cleanPath(root);
}

QString catalogFilePath(const QString &root) {
    return QDir(root).filePath(QStringLiteral("catalog.json"));
}

// Checks run in this order because verifyCatalogAssets reads the asset files, and by then
// validateCatalog has refused unsafe paths.
bool readCatalogFile(const QString &root, ComponentCatalog &catalog, QString *error) {
    if (error)
        error->clear();
    const RegularFileRead file = readRegularFile(catalogFilePath(root), kMaximumCatalogFileBytes);
    if (file.outcome != RegularFileRead::Outcome::Read)
        return fail(error, regularFileReadError(file, kMaximumCatalogFileBytes,
                                                QStringLiteral("Cannot open component catalog: %1"),
                                                QStringLiteral("Cannot read component catalog: %1")));
    const QByteArray &bytes = file.bytes;

    // Everything is collected in a local catalog and moved out at the end; filling the caller's
    // directly would leave it damaged after a failed read.
    ComponentCatalog read;
    if (!parseCatalog(bytes, read, error))
        return false;
    const QStringList problems = validateCatalog(read);
    if (!problems.isEmpty())
        return fail(error, QStringLiteral("Invalid component catalog: ") + problems.join(QLatin1Char(' ')));
    if (!verifyCatalogAssets(root, read, error))
        return false;
    catalog = std::move(read);
    return true;
}

bool writeCatalogFile(const QString &root, const ComponentCatalog &catalog, QString *error) {
    if (error)
        error->clear();
    // Runs before the first change on disk, so an invalid catalog does not even create the assets
    // folder.
    const QStringList problems = validateCatalog(catalog);
    if (!problems.isEmpty())
        return fail(error, QStringLiteral("Invalid component catalog: ") + problems.join(QLatin1Char(' ')));
    if (!makeAssetsFolder(root, error) || !verifyCatalogAssets(root, catalog, error))
        return false;

    QJsonArray components;
    for (const ComponentDefinition &definition : catalog.components)
        components.append(writeComponentDefinition(definition));
    QJsonArray footprints;
    for (const FootprintDefinition &footprint : catalog.footprints)
        footprints.append(writeFootprintDefinition(footprint));
    QJsonArray assets;
    for (const CatalogAsset &asset : catalog.assets)
        assets.append(writeAsset(asset));
    QJsonObject object;
    object.insert(QStringLiteral("format_version"), kFormatVersion);
    object.insert(QStringLiteral("components"), components);
    object.insert(QStringLiteral("footprints"), footprints);
    object.insert(QStringLiteral("assets"), assets);
    const QByteArray bytes = QJsonDocument(object).toJson(QJsonDocument::Indented);

    // The save file collects the bytes in a temporary file, and only commit puts it in the place
    // of the target. Leaving earlier keeps the previous catalog.
    const auto write = [&bytes](const QString &path, QString *writeError) {
        QSaveFile file(path);
        if (!file.open(QIODevice::WriteOnly))
            return fail(writeError,
                        QStringLiteral("Cannot open component catalog for writing: %1").arg(file.errorString()));
        // A short count and the error value -1 both differ from the size. The reason is copied
        // before cancelWriting, so that cancelling cannot affect the reported text.
        if (file.write(bytes) != bytes.size()) {
            const QString reason = file.errorString();
            file.cancelWriting();
            return fail(writeError, QStringLiteral("Cannot write complete component catalog: ") + reason);
        }
        if (!file.commit())
            return fail(writeError,
                        QStringLiteral("Cannot commit component catalog atomically: ") + file.errorString());
        return true;
    };
    const QString target = catalogFilePath(root);
    // A missing file is no link and is written directly too.
    if (!QFileInfo(target).isSymLink())
        return write(target, error);
    // A library folder may come from someone else: a link named catalog.json is replaced by the new file, and what
    // it points to is left as it was (a save file would write through the link).
    bool written = false;
    QString problem;
    const auto writeFresh = [&](const QString &freshPath, QString *writeError) {
        return written = write(freshPath, writeError);
    };
    if (saveByReplacing(target, writeFresh, std::nullopt, &problem))
        return true;
    // When write itself failed or was not reached, the problem is passed on as it stands. When
    // write succeeded, the failure lies in the replacing step, so the text gets the commit prefix.
    return fail(error, written ? QStringLiteral("Cannot commit component catalog atomically: ") + problem : problem);
}

// An existing catalog that fails to read makes this fail as well; it is not replaced by an empty
// one. The scratch catalog is dropped, since only the outcome of the read counts.
bool ensureLibrary(const QString &root, QString *error) {
    if (error)
        error->clear();
    if (QFileInfo::exists(catalogFilePath(root))) {
        ComponentCatalog scratch;
        return readCatalogFile(root, scratch, error);
    }
    if (!makeAssetsFolder(root, error))
        return false;
    return writeCatalogFile(root, ComponentCatalog(), error);
}

} // namespace ComponentLibrary
