/*
 * Finds the files a catalog lists as assets, confines their paths to the library folder and
 * compares their contents with the recorded SHA-256 digests. verifyCatalogAssets takes each asset
 * through resolveAssetPath and then computeAssetSha256, and stops at the first failure. A path is
 * judged as text, then as an absolute path, and last with symbolic links resolved.
 */
#include "catalogassets.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace ComponentLibrary {

namespace {

bool fail(QString *error, const QString &message) {
    if (error)
        *error = message;
    return false;
}

// Containment is judged with the file system's own case rules: on a case-sensitive file system "Lib" and
// "lib" are two folders, so a case-insensitive comparison would let a link escape into a sibling folder.
Qt::CaseSensitivity fileSystemCaseSensitivity() {
#if defined(Q_OS_WIN) || defined(Q_OS_DARWIN)
    return Qt::CaseInsensitive;
#else
    return Qt::CaseSensitive;
#endif
}

// The added slash keeps "/data/library2/x" from counting as inside "/data/library". The folder
// itself is not inside either.
bool isInside(const QString &path, const QString &folder) {
    return path.startsWith(folder + QLatin1Char('/'), fileSystemCaseSensitivity());
}

QString cleanedWithSlashes(const QString &path) {
    return QDir::cleanPath(QDir::fromNativeSeparators(path));
}

} // namespace

bool isSafeAssetRelativePath(const QString &path) {
    QString normalized = path.trimmed();
    normalized.replace(QLatin1Char('\\'), QLatin1Char('/'));
    if (normalized.isEmpty() || !QDir::isRelativePath(normalized))
        return false;
    // Cleaning folds inner steps before the test: "assets/a/../b.png" becomes "assets/b.png" and
    // passes, while "assets/../../b.png" becomes "../b.png" and is refused.
    const QString cleaned = QDir::cleanPath(normalized);
    if (cleaned == QLatin1String("..") || cleaned.startsWith(QLatin1String("../")) ||
        cleaned.contains(QLatin1String("/../")))
        return false;
    // A name must follow the 7 characters of "assets/", so the folder alone is refused.
    return cleaned.startsWith(QLatin1String("assets/")) && cleaned.size() > 7;
}

QString resolveAssetPath(const QString &root, const CatalogAsset &asset, QString *error) {
    if (error)
        error->clear();
    const QString &relative = asset.relative_path;
    if (!isSafeAssetRelativePath(relative)) {
        fail(error, QStringLiteral("Unsafe catalog asset path: ") + relative);
        return QString();
    }
    const QString absoluteRoot = cleanedWithSlashes(QFileInfo(root).absoluteFilePath());
    QString relativeWithSlashes = relative;
    relativeWithSlashes.replace(QLatin1Char('\\'), QLatin1Char('/'));
    const QString candidate = cleanedWithSlashes(QDir(absoluteRoot).absoluteFilePath(relativeWithSlashes));
    if (!isInside(candidate, absoluteRoot)) {
        fail(error, QStringLiteral("Catalog asset resolves outside the library: ") + relative);
        return QString();
    }
    const QString canonicalRoot = QFileInfo(absoluteRoot).canonicalFilePath();
    const QString canonicalCandidate = QFileInfo(candidate).canonicalFilePath();
    // A canonical path is empty when the file does not exist, so the link test covers existing
    // files only. A missing file still yields its path, and verifyCatalogAssets then reports it as
    // missing.
    if (!canonicalRoot.isEmpty() && !canonicalCandidate.isEmpty() &&
        !isInside(cleanedWithSlashes(canonicalCandidate), cleanedWithSlashes(canonicalRoot))) {
        fail(error, QStringLiteral("Catalog asset symbolic link leaves the library: ") + relative);
        return QString();
    }
    return candidate;
}

bool computeAssetSha256(const QString &filePath, QString &digest, QString *error) {
    QFile file(filePath);
    auto readFailure = [&]() {
        return fail(error, QStringLiteral("Cannot read catalog asset '%1': %2").arg(filePath, file.errorString()));
    };
    if (!file.open(QIODevice::ReadOnly))
        return readFailure();
    QCryptographicHash hash(QCryptographicHash::Sha256);
    constexpr qint64 chunkSize = 1024 * 1024;
    while (true) {
        const QByteArray chunk = file.read(chunkSize);
        // An empty chunk means either the end of the file or a failed read; only the error state
        // tells them apart. Without this test a partly read file would get a digest.
        if (chunk.isEmpty()) {
            if (file.error() != QFileDevice::NoError)
                return readFailure();
            break;
        }
        hash.addData(chunk);
    }
    digest = QString::fromLatin1(hash.result().toHex());
    return true;
}

bool verifyCatalogAssets(const QString &root, const ComponentCatalog &catalog, QString *error) {
    for (const CatalogAsset &asset : catalog.assets) {
        QString message;
        const QString path = resolveAssetPath(root, asset, &message);
        if (path.isEmpty())
            return fail(error, message);
        const QFileInfo info(path);
        // Only a regular file is hashed: a folder, a device or a pipe is no asset.
        if (!info.exists() || !info.isFile())
            return fail(error, QStringLiteral("Catalog asset '%1' is missing: %2").arg(asset.id, path));
        QString digest;
        if (!computeAssetSha256(path, digest, error))
            return false;
        // The computed digest is lower-case hex, so ignoring case lets a catalog record it in
        // capitals.
        if (digest.compare(asset.sha256.trimmed(), Qt::CaseInsensitive) != 0)
            return fail(error, QStringLiteral("Catalog asset '%1' SHA-256 mismatch.").arg(asset.id));
    }
    return true;
}

} // namespace ComponentLibrary
