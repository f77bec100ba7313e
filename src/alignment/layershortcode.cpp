/*
 * Picks a button text by trying the most specific source first: the layer-stack role of a CAD
 * layer, then the photo slot, then the display name. A source that yields nothing falls through to
 * the next, and nameCode ends the chain with a text that is never empty.
 */
#include "layershortcode.h"

#include "layerstack.h"
#include "pointsynchronization.h"
#include "projectimage.h"

namespace {

QString nameCode(const ProjectImage &layer) {
    const QString upper = workingLayerDisplayName(layer).toUpper();
    QString code;
    for (const QChar c : upper) {
        // Other characters are skipped without counting towards the six: "Top copper 2" becomes
        // "TOPCOP".
        if (c.isLetterOrNumber())
            code.append(c);
        if (code.size() == 6)
            break;
    }
    return code.isEmpty() ? QStringLiteral("LYR") : code;
}

} // namespace

QString layerShortCode(const ProjectImage &layer) {
    if (layer.layerKind() == QLatin1String("CAD")) {
        const QString code =
            layerStackEntryFor(layer.gerberLayerType(), layer.gerberLayerSide(), layer.gerberLayerIndex()).shortCode;
        // A CAD layer whose stored key matches no role has an empty code here and goes on to the
        // slot rules.
        if (!code.isEmpty())
            return code;
    }
    QString slot = layer.slot().trimmed().toUpper();
    for (QChar &c : slot) {
        // Brings spellings of a slot together: "middle 2" and "Middle-2" both become "MIDDLE_2"
        // and give "2MDL".
        if (c.isSpace() || c == QLatin1Char('-'))
            c = QLatin1Char('_');
    }
    const QString content = layer.content().trimmed().toUpper();
    if (slot == QLatin1String("TOP")) {
        if (content.contains(QLatin1String("WITHOUT")) || content.contains(QLatin1String("NO_COMPONENT")))
            return QStringLiteral("TWHTC");
        if (content.contains(QLatin1String("WITH_COMPONENT")))
            return QStringLiteral("TWC");
        return QStringLiteral("TOP");
    }
    if (slot == QLatin1String("BOTTOM"))
        return QStringLiteral("BTM");
    for (int n = 1; n <= 3; ++n) {
        if (slot == QStringLiteral("MIDDLE_%1").arg(n) || slot == QStringLiteral("MIDDLE%1").arg(n))
            return QStringLiteral("%1MDL").arg(n);
    }
    return nameCode(layer);
}
