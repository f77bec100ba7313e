#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

namespace Gerber {

// One file of a manufacturing package: a safe relative name and its bytes.
struct PackageFile {
    QString name;
    QByteArray bytes;

    bool operator==(const PackageFile &) const = default;
};

using PackageFiles = QList<PackageFile>;

} // namespace Gerber
