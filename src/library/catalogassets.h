#pragma once

#include "componentcatalog.h"

#include <QString>

// Asset files of the library folder: where they may lie and whether they are unchanged. An asset path is
// relative, without "..", under "assets/", and its file may not leave the library through a symbolic link.
namespace ComponentLibrary {

bool isSafeAssetRelativePath(const QString &path);
// The absolute, cleaned path of the asset file, or an empty text when the path is refused.
QString resolveAssetPath(const QString &root, const CatalogAsset &asset, QString *error = nullptr);
// Every asset file exists and has its recorded digest; stops at the first failure.
bool verifyCatalogAssets(const QString &root, const ComponentCatalog &catalog, QString *error = nullptr);
// The SHA-256 of a file as 64 lower-case hexadecimal digits.
bool computeAssetSha256(const QString &filePath, QString &digest, QString *error = nullptr);

} // namespace ComponentLibrary
