#include "footprintsave.h"

#include "catalogfile.h"
#include "componentvalidation.h"
#include "librarylock.h"
#include "objectidentity.h"

#include <QDir>
#include <QFileInfo>
#include <QSet>

#include <algorithm>
#include <cmath>
#include <limits>

namespace ComponentLibrary {

namespace {

bool fail(QString *error, const QString &message) {
    if (error)
        *error = message;
    return false;
}

bool isKnownShape(PadShape shape) {
    switch (shape) {
    case PadShape::RECTANGLE:
    case PadShape::ROUNDED_RECTANGLE:
    case PadShape::ROUND:
    case PadShape::OVAL:
        return true;
    }
    return false;
}

// Written as negated comparisons so that a value that is not a number counts as outside the limit.
bool beyondLimit(double value) {
    return !(std::abs(value) <= kMaximumGeneratedFootprintMillimeters);
}

// The next version of a user footprint: one more than the largest stored version of that id (a version that
// is not a whole number counts as 0), at least 1.
QString nextVersion(const ComponentCatalog &catalog, const QString &id) {
    qint64 next = 1;
    for (const FootprintDefinition &stored : catalog.footprints) {
        if (stored.id != id)
            continue;
        bool ok = false;
        qint64 version = stored.version.toLongLong(&ok, 10);
        if (!ok)
            version = 0;
        // A version at the very top of the range cannot grow; the catalog writer then refuses the repeat.
        next = std::max(next, version < std::numeric_limits<qint64>::max() ? version + 1 : version);
    }
    return QString::number(next);
}

} // namespace

QStringList validateGeneratedFootprint(const FootprintDefinition &footprint) {
    QStringList problems = validateFootprintDefinition(footprint);
    if (footprint.mount_technology != MountTechnology::SURFACE_MOUNT)
        problems << QStringLiteral("Первая версия редактора поддерживает только SMD.");
    if (footprint.pads.size() > kMaximumGeneratedFootprintPads)
        problems << QStringLiteral("Не более 256 площадок в одном футпринте.");

    QSet<QString> earlierNumbers;
    for (const FootprintPad &pad : footprint.pads) {
        const QString number = pad.pin_number.trimmed();
        if (earlierNumbers.contains(number))
            problems << QStringLiteral("Повтор номера площадки: ") + number;
        else
            earlierNumbers.insert(number);
        if (!(pad.drill_diameter_mm == 0.0))
            problems << QStringLiteral("SMD-площадка не должна иметь сверловку: ") + number;
        if (!isKnownShape(pad.shape))
            problems << QStringLiteral("Неподдерживаемая форма площадки: ") + number;
        if (pad.shape == PadShape::ROUND &&
            !(std::abs(pad.size_mm.width() - pad.size_mm.height()) <= kRoundPadTolerance))
            problems << QStringLiteral("У круга ширина и высота должны совпадать: ") + number;
        if (beyondLimit(pad.center_mm.x()) || beyondLimit(pad.center_mm.y()) || beyondLimit(pad.size_mm.width()) ||
            beyondLimit(pad.size_mm.height()))
            problems << QStringLiteral("Размеры и координаты ограничены 1000 мм: ") + number;
    }
    return problems;
}

bool saveUserFootprint(const QString &libraryRoot, const FootprintDefinition &footprint,
                       FootprintDefinition &savedFootprint, ComponentCatalog &catalog, QString *error) {
    if (error)
        error->clear();
    const QStringList problems = validateGeneratedFootprint(footprint);
    if (!problems.isEmpty())
        return fail(error, problems.join(QLatin1Char('\n')));
    if (!QDir().mkpath(libraryRoot))
        return fail(error, QStringLiteral("Не удалось создать папку библиотеки."));

    const std::unique_ptr<QLockFile> lock = tryLockLibrary(libraryRoot);
    if (!lock)
        return fail(error, QStringLiteral("Библиотека занята. Повторите сохранение после импорта."));

    // An existing library is read (and its assets verified) once: reading it is all that making sure of it
    // would do, and the assets of a large library take seconds to hash.
    QString message;
    if (!QFileInfo::exists(catalogFilePath(libraryRoot)) && !ensureLibrary(libraryRoot, &message))
        return fail(error, message);
    ComponentCatalog updated;
    if (!readCatalogFile(libraryRoot, updated, &message))
        return fail(error, message);

    FootprintDefinition stored = footprint;
    stored.display_name = stored.display_name.trimmed();
    stored.package_name = stored.package_name.trimmed();
    if (!stored.id.startsWith(kUserFootprintIdPrefix))
        stored.id = kUserFootprintIdPrefix + makeUuidText();
    stored.version = nextVersion(updated, stored.id);
    stored.source_document_reference = kGeneratedFootprintSource;

    updated.footprints.append(stored);
    if (!writeCatalogFile(libraryRoot, updated, &message))
        return fail(error, message);
    savedFootprint = std::move(stored);
    catalog = std::move(updated);
    return true;
}

} // namespace ComponentLibrary
