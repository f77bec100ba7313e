#include "layernames.h"

#include "applicationmenutranslator.h"
#include "manufacturinglayers.h"
#include "phrasepairs.h"
#include "uitextcatalog.h"

#include <QRegularExpression>
#include <QStringList>

namespace Localization {

namespace {

const QString kCropPrefix = QStringLiteral("Crop — ");
const QString kCadPrefix = QStringLiteral("CAD — ");

QString member(const char *english, const char *russian, int language) {
    return QString::fromUtf8(language == kLanguageRussian ? russian : english);
}

// The numbered role of the layer stack (inner copper), whose names hold the layer's number.
const ManufacturingLayers::RoleRow &numberedRole() {
    for (const ManufacturingLayers::RoleRow &role : ManufacturingLayers::roles()) {
        if (role.numbered)
            return role;
    }
    Q_UNREACHABLE();
}

// A layer role of the layer stack ("Top Copper", "Inner Copper 2") in the language; empty for any other text. Only
// whole texts of the program count, so that a name of the user's is never taken apart.
QString roleText(const QString &text, int language) {
    // "Inner Copper 2" in either language; the number is kept.
    static const QRegularExpression inner = [] {
        const auto shape = [](const char *name) {
            QStringList parts = QString::fromUtf8(name).split(QStringLiteral("%1"));
            for (QString &part : parts)
                part = QRegularExpression::escape(part);
            return parts.join(QStringLiteral("(\\d+)"));
        };
        const ManufacturingLayers::RoleRow &role = numberedRole();
        return QRegularExpression(QStringLiteral("\\A(?:%1|%2)\\z").arg(shape(role.name), shape(role.russianName)));
    }();
    if (const QRegularExpressionMatch match = inner.match(text); match.hasMatch()) {
        const ManufacturingLayers::RoleRow &role = numberedRole();
        const QString number = match.captured(1).isEmpty() ? match.captured(2) : match.captured(1);
        return member(role.name, role.russianName, language).arg(number);
    }
    const QByteArray utf8 = text.toUtf8();
    auto find = [&](std::span<const PhrasePair> pairs) -> QString {
        for (const PhrasePair &pair : pairs) {
            if (utf8 == pair.english || utf8 == pair.russian)
                return member(pair.english, pair.russian, language);
        }
        return QString();
    };
    QString found = find(phrasePairs());
    for (const PhraseTable table : subsystemPhraseTables()) {
        if (!found.isEmpty())
            break;
        found = find(table());
    }
    return found;
}

} // namespace

QString layerNameText(const QString &name, int language) {
    if (name.startsWith(kCropPrefix))
        return kCropPrefix + layerNameText(name.mid(kCropPrefix.size()), language);
    if (name.startsWith(kCadPrefix)) {
        const QString role = roleText(name.mid(kCadPrefix.size()), language);
        return role.isEmpty() ? name : kCadPrefix + role;
    }
    static const QRegularExpression workingCopy(QStringLiteral("\\A(?:Working copy|Рабочая копия) — (.+) / (.+)\\z"));
    if (const QRegularExpressionMatch match = workingCopy.match(name); match.hasMatch())
        return member("Working copy — ", "Рабочая копия — ", language) + match.captured(1) + QStringLiteral(" / ") +
               photoContentText(match.captured(2), language);
    // The Board Outline layer is named after its role.
    const ManufacturingLayers::RoleRow &outline =
        *ManufacturingLayers::onlyRoleOf(ManufacturingLayers::Type::BoardOutline);
    if (name == QString::fromUtf8(outline.name) || name == QString::fromUtf8(outline.russianName))
        return member(outline.name, outline.russianName, language);
    if (name == QLatin1String("Working layer") || name == QStringLiteral("Рабочий слой"))
        return member("Working layer", "Рабочий слой", language);
    return name;
}

QString photoContentText(const QString &code, int language) {
    if (code == QLatin1String("WITH_COMPONENTS") || code == QLatin1String("with components") ||
        code == QStringLiteral("с компонентами"))
        return member("with components", "с компонентами", language);
    if (code == QLatin1String("WITHOUT_COMPONENTS") || code == QLatin1String("without components") ||
        code == QStringLiteral("без компонентов"))
        return member("without components", "без компонентов", language);
    return code;
}

QString photoContentText(const QString &code) {
    return installedTranslator() ? photoContentText(code, currentLanguage()) : code;
}

QString layerNameText(const QString &name) {
    // Without a translator (a dialog used on its own) names stay as they were made, like every other text.
    return installedTranslator() ? layerNameText(name, currentLanguage()) : name;
}

} // namespace Localization
