/*
 * Makes texts fit for use as file names. safeFileNameComponent replaces characters first and then
 * has avoidReservedDeviceName look at the result, which relies on isReservedDeviceName.
 * fitFileName stands apart: it only limits the length and replaces nothing.
 */
#include "safefilename.h"

#include <QStringList>
#include <QTextBoundaryFinder>

namespace Gerber {

bool isReservedDeviceName(const QString &name) {
    // Only the part before the first dot counts: "com1.tar.gz" gives "COM1", while "com10" has
    // five characters and is not reserved.
    const QString base = name.section(QLatin1Char('.'), 0, 0).toUpper();
    static const QStringList fixed = {QStringLiteral("CON"), QStringLiteral("PRN"), QStringLiteral("AUX"),
                                      QStringLiteral("NUL")};
    if (fixed.contains(base))
        return true;
    return base.size() == 4 && (base.startsWith(QLatin1String("COM")) || base.startsWith(QLatin1String("LPT"))) &&
           base.at(3) >= QLatin1Char('1') && base.at(3) <= QLatin1Char('9');
}

QString avoidReservedDeviceName(const QString &name) {
    if (!isReservedDeviceName(name))
        return name;
    const qsizetype dot = name.indexOf(QLatin1Char('.'));
    return dot < 0 ? name + QLatin1Char('_') : name.left(dot) + QLatin1Char('_') + name.mid(dot);
}

QString safeFileNameComponent(const QString &name) {
    QString result = name;
    for (QChar &character : result) {
        const char16_t code = character.unicode();
        if (code == u'/' || code == u'\\' || code == u':' || code < 0x20 || code == 0x7F ||
            character.category() == QChar::Other_Control)
            character = QLatin1Char('_');
    }
    return avoidReservedDeviceName(result);
}

QString fitFileName(const QString &stem, const QString &suffix, qsizetype maxBytes) {
    const qsizetype room = maxBytes - suffix.toUtf8().size();
    if (stem.toUtf8().size() <= room)
        return stem + suffix;
    // Without room for any of the stem the suffix is returned whole, even if it alone exceeds
    // maxBytes.
    if (room <= 0)
        return suffix;
    QTextBoundaryFinder characters(QTextBoundaryFinder::Grapheme, stem);
    qsizetype end = 0;
    qsizetype bytes = 0;
    for (qsizetype next = characters.toNextBoundary(); next > 0; next = characters.toNextBoundary()) {
        // Adds the size of one whole character at a time. With room for 3 bytes, "aéb" counts 1,
        // 3, 4 and is cut to "aé".
        bytes += QStringView(stem).sliced(end, next - end).toUtf8().size();
        if (bytes > room)
            break;
        end = next;
    }
    return stem.left(end) + suffix;
}

} // namespace Gerber
