#pragma once

// Runs gerbv, the independent Gerber viewer, headless on one file: it renders a PNG of a board window, and its
// messages are the verdict (it exits 0 even on errors). Pictures are compared pixel by pixel away from edges.

#include "gerberdocument.h"
#include "gerbergeometry.h"

#include <QFile>
#include <QHash>
#include <QImage>
#include <QPainter>
#include <QProcess>
#include <QRegularExpression>
#include <QStringList>
#include <QTransform>

#include <cmath>

namespace GerbvHarness {

struct Window {
    QPointF origin; // board millimetres of the lower left corner
    QSize pixels;
    double pixelsPerMillimetre = 10.0; // gerbv at 254 dpi
};

inline Window windowAround(const QRectF &area, double pixelsPerMillimetre = 10.0) {
    const QRectF box = area.adjusted(-1, -1, 1, 1);
    const QPointF origin(std::floor(box.left()), std::floor(box.top()));
    return {origin,
            QSize(int(std::ceil((box.right() - origin.x()) * pixelsPerMillimetre)),
                  int(std::ceil((box.bottom() - origin.y()) * pixelsPerMillimetre))),
            pixelsPerMillimetre};
}

// Board millimetres (Y up) to image pixels (Y down), as gerbv maps them.
inline QTransform boardToImage(const Window &window) {
    QTransform transform;
    transform.translate(0, window.pixels.height());
    transform.scale(window.pixelsPerMillimetre, -window.pixelsPerMillimetre);
    transform.translate(-window.origin.x(), -window.origin.y());
    return transform;
}

inline QRectF layerBounds(const Gerber::Layer &layer) {
    QRectF bounds;
    for (const Gerber::Primitive &primitive : layer.primitives)
        bounds = bounds.united(Gerber::primitivePath(layer, primitive).boundingRect());
    return bounds;
}

// The layer as it should look: dark primitives add, clear ones remove, in file order.
inline QImage expectedImage(const Gerber::Layer &layer, const Window &window) {
    QImage image(window.pixels, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.setTransform(boardToImage(window));
    painter.setPen(Qt::NoPen);
    for (const Gerber::Primitive &primitive : layer.primitives)
        painter.fillPath(Gerber::primitivePath(layer, primitive), primitive.darkPolarity ? Qt::black : Qt::white);
    return image;
}

inline bool isDark(const QImage &image, int x, int y) {
    const QRgb pixel = image.pixel(x, y);
    return qAlpha(pixel) > 127 && qGray(pixel) < 128;
}

// Visits, row by row, the pixels that differ although the expected picture is the same all around them (two
// pixels): a real difference of shape, not of edge rasterisation.
template <typename Visit> void visitInteriorDifferences(const QImage &actual, const QImage &expected, Visit &&visit) {
    for (int y = 2; y < expected.height() - 2; ++y) {
        for (int x = 2; x < expected.width() - 2; ++x) {
            const bool want = isDark(expected, x, y);
            if (isDark(actual, x, y) == want)
                continue;
            bool interior = true;
            for (int dy = -2; dy <= 2 && interior; ++dy)
                for (int dx = -2; dx <= 2 && interior; ++dx)
                    interior = isDark(expected, x + dx, y + dy) == want;
            if (interior)
                visit(QPoint(x, y));
        }
    }
}

// The number of those pixels, and the first of them.
inline int interiorDifferences(const QImage &actual, const QImage &expected, QPoint *first) {
    int count = 0;
    visitInteriorDifferences(actual, expected, [&](const QPoint &p) {
        if (count++ == 0 && first)
            *first = p;
    });
    return count;
}

struct GerbvRun {
    bool started = false;
    QStringList unexpectedLines; // anything but the X2 attribute notices
    int attributeNotices = 0;
    QImage image;
};

inline GerbvRun runGerbv(const QString &gerbv, const QString &file, const Window &window, const QString &png) {
    GerbvRun run;
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(gerbv,
                  {QStringLiteral("--export=png"), QStringLiteral("--dpi=%1").arg(window.pixelsPerMillimetre * 25.4),
                   QStringLiteral("--units=mm"),
                   QStringLiteral("--origin=%1x%2").arg(window.origin.x()).arg(window.origin.y()),
                   QStringLiteral("--window=%1x%2").arg(window.pixels.width()).arg(window.pixels.height()),
                   QStringLiteral("--border=0"), QStringLiteral("--background=#ffffff"),
                   QStringLiteral("--foreground=#000000ff"), QStringLiteral("--output=") + png, file});
    if (!process.waitForStarted(10000) || !process.waitForFinished(600000))
        return run;
    run.started = true;
    // gerbv does not know the X2 attribute commands and says so once for each.
    static const QRegularExpression notice(QStringLiteral("Unknown RS-274X extension found %T[FADO]% at line"));
    const QStringList lines = QString::fromUtf8(process.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    for (const QString &line : lines) {
        if (line.trimmed().isEmpty())
            continue;
        if (notice.match(line).hasMatch())
            ++run.attributeNotices;
        else
            run.unexpectedLines.append(line);
    }
    run.image.load(png);
    return run;
}

// gerbv printed nothing but its X2 attribute notices. A file that defines no aperture (an empty layer) makes gerbv
// guess RS-274D, say so once, and open it anyway: that one line is a guess about an empty file, not a fault.
inline bool onlyNotices(const GerbvRun &run, const QByteArray &content) {
    QStringList lines = run.unexpectedLines;
    if (!content.contains("%ADD")) {
        static const QRegularExpression guess(QStringLiteral("Most likely found a RS-274D file"));
        lines.removeIf([](const QString &line) { return guess.match(line).hasMatch(); });
    }
    return lines.isEmpty();
}

struct Flash {
    QPointF center; // millimetres
    double diameter = 0.0;
};

// The flashes of a file as gerbv's RS-274X export ("gerbv -x rs274x") lists them, in millimetres whatever unit gerbv
// chose; `messages` receives what gerbv printed. gerbv writes aperture sizes in inches with 4 decimals (about
// 0.0013 mm) and coordinates with 6.
inline QList<Flash> exportedFlashes(const QString &gerbv, const QString &file, QString *messages) {
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    const QString exported = file + QStringLiteral(".export.gbr");
    process.start(gerbv, {QStringLiteral("-x"), QStringLiteral("rs274x"), QStringLiteral("-o"), exported, file});
    if (!process.waitForStarted(10000) || !process.waitForFinished(600000)) {
        *messages = QStringLiteral("gerbv did not run");
        return {};
    }
    *messages = QString::fromUtf8(process.readAll()).trimmed();
    QFile output(exported);
    if (!output.open(QIODevice::ReadOnly)) {
        *messages += QStringLiteral("\nno export written");
        return {};
    }
    const QString text = QString::fromLatin1(output.readAll());
    static const QRegularExpression format(QStringLiteral("%FSLAX(\\d)(\\d)Y\\d\\d\\*%"));
    static const QRegularExpression aperture(QStringLiteral("%ADD(\\d+)C,([0-9.]+)\\*%"));
    static const QRegularExpression select(QStringLiteral("^(?:G54)?D(\\d+)\\*$"));
    static const QRegularExpression flash(QStringLiteral("^(?:G01)?X(-?\\d+)Y(-?\\d+)D03\\*$"));
    const double unit = text.contains(QLatin1String("%MOIN*%")) ? 25.4 : 1.0;
    const QRegularExpressionMatch digits = format.match(text);
    const double scale = digits.hasMatch() ? std::pow(10.0, digits.captured(2).toInt()) : 1e6;
    QHash<int, double> diameters;
    double current = 0.0;
    QList<Flash> flashes;
    for (const QString &raw : text.split(QLatin1Char('\n'))) {
        const QString line = raw.trimmed();
        QRegularExpressionMatch match = aperture.match(line);
        if (match.hasMatch()) {
            diameters.insert(match.captured(1).toInt(), match.captured(2).toDouble() * unit);
            continue;
        }
        match = select.match(line);
        if (match.hasMatch()) {
            current = diameters.value(match.captured(1).toInt());
            continue;
        }
        match = flash.match(line);
        if (match.hasMatch())
            flashes.append(
                {QPointF(match.captured(1).toDouble() / scale * unit, match.captured(2).toDouble() / scale * unit),
                 current});
    }
    return flashes;
}

} // namespace GerbvHarness
