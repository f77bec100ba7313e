#include "excellonwriter.h"

#include "drillvalidation.h"
#include "gerberwriter.h"

#include <QDateTime>
#include <QHash>
#include <QUuid>

#include <algorithm>
#include <cmath>
#include <limits>

namespace Gerber {

namespace {

constexpr qsizetype kMaximumTools = 99;

bool fail(QString *error, const QString &message) {
    if (error)
        *error = message;
    return false;
}

// The tool key's diameter: nanometres, rounded half away from zero (valid documents stay far inside 64 bits).
qint64 nanometres(double millimeters) {
    const double value = std::round(millimeters * 1e6);
    if (!(std::abs(value) < 9e18))
        return value > 0.0 ? std::numeric_limits<qint64>::max() : std::numeric_limits<qint64>::min();
    return qint64(value);
}

QString creationDateText(const QDateTime &creationTime) {
    const QDateTime time = creationTime.isValid() ? creationTime.toUTC() : QDateTime::currentDateTimeUtc();
    return time.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz")) + QLatin1Char('Z');
}

QString toolNumber(qsizetype index) {
    return QStringLiteral("%1").arg(index + 1, 2, 10, QLatin1Char('0'));
}

} // namespace

QString formatMillimeters(double value) {
    QString text = QString::number(value, 'f', 6);
    while (text.contains(QLatin1Char('.')) && text.endsWith(QLatin1Char('0')) &&
           text.size() - text.indexOf(QLatin1Char('.')) - 1 > 3)
        text.chop(1);
    // Values just below zero (within the board-edge tolerance) round to zero and must not print a sign.
    if (text.startsWith(QLatin1Char('-')) && text.toDouble() == 0.0)
        text.remove(0, 1);
    return text;
}

QString formatExcellonNumber(double value) {
    QString text = formatMillimeters(value);
    QString sign;
    if (text.startsWith(QLatin1Char('-'))) {
        sign = QStringLiteral("-");
        text.remove(0, 1);
    }
    const qsizetype dot = text.indexOf(QLatin1Char('.'));
    const QString whole = dot < 0 ? text : text.left(dot);
    const QString decimals = dot < 0 ? QString() : text.mid(dot + 1);
    return sign + whole.rightJustified(3, QLatin1Char('0')) + QLatin1Char('.') +
           decimals.leftJustified(3, QLatin1Char('0'));
}

bool drillToolLess(const DrillTool &a, const DrillTool &b) {
    if (a.kind != b.kind)
        return qint32(a.kind) < qint32(b.kind);
    return a.diameter < b.diameter;
}

bool drillHitLess(const DrillHole &a, const DrillHole &b) {
    if (a.center.x() != b.center.x())
        return a.center.x() < b.center.x();
    if (a.center.y() != b.center.y())
        return a.center.y() < b.center.y();
    return a.id < b.id;
}

std::optional<ExcellonFile> encodeExcellonDrill(const DrillDocument &document, DrillPlating plating,
                                                const PackageOptions &options, QString *error) {
    if (error)
        error->clear();
    QString invalid;
    if (!validateDrillDocument(document, &invalid)) {
        fail(error, QStringLiteral("Invalid drill document: ") + invalid);
        return std::nullopt;
    }

    QList<DrillTool> tools;
    QHash<QString, qsizetype> toolOfKey;
    qint32 hitCount = 0;
    for (const DrillHole &hole : document.holes) {
        if (hole.plating != plating)
            continue;
        const QString key =
            QString::number(qint32(hole.kind)) + QLatin1Char(':') + QString::number(nanometres(hole.diameter));
        auto found = toolOfKey.constFind(key);
        if (found == toolOfKey.cend()) {
            found = toolOfKey.insert(key, tools.size());
            tools.append(DrillTool{hole.kind, hole.diameter, {}});
        }
        DrillTool &tool = tools[*found];
        tool.diameter = hole.diameter; // the last hole of the group sets it
        tool.hits.append(&hole);
        ++hitCount;
    }
    const bool plated = plating == DrillPlating::Plated;
    if (tools.isEmpty()) {
        fail(error, plated ? QStringLiteral("The drill document contains no PTH holes.")
                           : QStringLiteral("The drill document contains no NPTH holes."));
        return std::nullopt;
    }
    std::sort(tools.begin(), tools.end(), drillToolLess);
    if (tools.size() > kMaximumTools) {
        fail(error, QStringLiteral("XNC output supports at most 99 drill tools."));
        return std::nullopt;
    }

    QString projectIdLine;
    if (!options.projectGuid.trimmed().isEmpty()) {
        const QUuid guid = QUuid::fromString(options.projectGuid);
        if (guid.isNull() || document.projectName.trimmed().isEmpty() || options.revision.trimmed().isEmpty()) {
            fail(error, QStringLiteral("ProjectId requires a valid GUID, project name and revision."));
            return std::nullopt;
        }
        projectIdLine = QStringLiteral("; #@! TF.ProjectId,") + escapeGerberText(document.projectName) +
                        QLatin1Char(',') + guid.toString(QUuid::WithoutBraces).toLower() + QLatin1Char(',') +
                        escapeGerberText(options.revision);
    }

    QStringList lines;
    lines << QStringLiteral("M48")
          << QStringLiteral("; #@! TF.FileFunction,") +
                 (plated ? QStringLiteral("Plated,1,%1,PTH,Drill") : QStringLiteral("NonPlated,1,%1,NPTH,Drill"))
                     .arg(document.copperLayerCount)
          << QStringLiteral("; #@! TF.FilePolarity,Positive")
          << QStringLiteral("; #@! TF.GenerationSoftware,") + escapeGerberText(options.vendor) + QLatin1Char(',') +
                 escapeGerberText(options.application) + QLatin1Char(',') + escapeGerberText(options.version)
          << QStringLiteral("; #@! TF.CreationDate,") + creationDateText(options.creationTime);
    if (!projectIdLine.isEmpty())
        lines << projectIdLine;
    lines << QStringLiteral("METRIC");
    for (qsizetype t = 0; t < tools.size(); ++t) {
        lines << QStringLiteral("; #@! TA.AperFunction,") + drillKindAperFunction(tools.at(t).kind)
              << QStringLiteral("T") + toolNumber(t) + QLatin1Char('C') + formatMillimeters(tools.at(t).diameter);
    }
    lines << QStringLiteral("%") << QStringLiteral("G05");
    for (qsizetype t = 0; t < tools.size(); ++t) {
        QList<const DrillHole *> hits = tools.at(t).hits;
        std::sort(hits.begin(), hits.end(),
                  [](const DrillHole *a, const DrillHole *b) { return drillHitLess(*a, *b); });
        lines << QStringLiteral("T") + toolNumber(t);
        // A valid document may place a hole up to 5e-7 mm below zero: it is drilled at the board's edge.
        for (const DrillHole *hole : std::as_const(hits))
            lines << QLatin1Char('X') + formatExcellonNumber(std::max(hole->center.x(), 0.0)) + QLatin1Char('Y') +
                         formatExcellonNumber(std::max(hole->center.y(), 0.0));
    }
    lines << QStringLiteral("M30");

    ExcellonFile file;
    file.fileName = plated ? QStringLiteral("PTH.drl") : QStringLiteral("NPTH.drl");
    file.data = (lines.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n")).toLatin1();
    file.plating = plating;
    file.hitCount = hitCount;
    file.toolCount = qint32(tools.size());
    return file;
}

} // namespace Gerber
