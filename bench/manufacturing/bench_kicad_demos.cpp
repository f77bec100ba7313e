// Every demo board that KiCad ships, converted into a project (bench/support/kicad2vlm.py), against KiCad on the same
// board (kicad_reference.py beside this file, KiCad's Python module, the system python3):
// - networks: the connectivity rebuild of the project against KiCad's copper islands, item by item through the
//   converter's map: a KiCad island whose objects lie in several networks is a split, a network that holds objects
//   of several KiCad islands is a short (an object in no connection is a network of its own);
// - drill: every hit of the package's PTH.drl and NPTH.drl against KiCad's Excellon files, matched within 1 um in
//   place and diameter; a KiCad slot, counted apart, against a round hole of its width at its middle (the program
//   drills round holes only);
// - copper: every copper layer of the package and KiCad's plot of it rendered by gerbv in the same board window; the
//   pixels that differ, per layer, as a share of the window and of KiCad's copper, also outside the gaps of KiCad's
//   thermal reliefs (the program connects a plane to its pads solidly; the gaps are where KiCad's copper refilled
//   with its reliefs and refilled with every connection solid differ), beside KiCad's copper against itself moved by
//   a hundredth of a pixel (gerbv rounds edges that fall on half pixels either way: boards drawn on a grid of half
//   pixels, as the 0.635 mm grid is at 20 pixels per millimetre, differ that much between two renderings).
// Prints what differs, board by board, then one table. Not timed; the work folders stay with --out.
//
// Run by hand: bench_kicad_demos [--demos FOLDER] [--only NAME]... [--out FOLDER] [--ppm PIXELS_PER_MM]

#include "benchsupport.h"
#include "connectionmodel.h"
#include "copperislands.h"
#include "electricalrebuild.h"
#include "gerbergeometry.h"
#include "manufacturingdata.h"
#include "manufacturingpackage.h"
#include "projectfile.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <set>

namespace {

QJsonObject readJson(const QString &path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QJsonDocument::fromJson(file.readAll()).object();
}

// ---- networks against KiCad's islands

struct NetworkComparison {
    int objects = 0;      // mapped copper objects
    int ourNetworks = 0;  // distinct networks over them (an object in no connection is one of its own)
    int kicadIslands = 0; // distinct KiCad islands over them
    QStringList splits;   // one line per KiCad island in several networks
    QStringList shorts;   // one line per network over several KiCad islands
};

NetworkComparison compareNetworks(const CADProject &project, const QJsonObject &objects, const QJsonObject &islands,
                                  const QJsonObject &islandNets) {
    using namespace Electrical;
    // The network of every object named in a connection; an island stands for its area, a common VIA for its link.
    std::map<QString, std::set<QString>> networksOf;
    for (const ElectricalConnection &c : project.electricalConnections()) {
        for (const auto &[type, id] :
             {std::pair{c.first.kind, c.first.objectId}, std::pair{c.second.kind, c.second.objectId}}) {
            const QString area = type == ObjectKind::CopperArea ? areaIdOfIslandKey(id) : QString();
            networksOf[area.isEmpty() ? id : area].insert(c.network_id);
        }
    }
    std::map<int, std::set<QString>> networksOfIsland;
    std::map<int, QStringList> objectsOfIsland;
    std::map<QString, std::set<int>> islandsOfNetwork;
    std::map<QString, QStringList> objectsOfNetwork;
    NetworkComparison result;
    for (auto it = objects.constBegin(); it != objects.constEnd(); ++it) {
        const QJsonObject object = it.value().toObject();
        if (object.value(QStringLiteral("type")).toString() == QLatin1String("NPTH"))
            continue;
        const QString key = object.value(QStringLiteral("kicad")).toString();
        if (!islands.contains(key))
            continue;
        const int island = islands.value(key).toInt();
        ++result.objects;
        std::set<QString> networks = networksOf.count(it.key()) ? networksOf.at(it.key()) : std::set<QString>{};
        if (networks.empty())
            networks.insert(QStringLiteral("alone:") + it.key());
        const QString label = object.value(QStringLiteral("type")).toString() + QLatin1Char(' ') + key;
        for (const QString &network : networks) {
            networksOfIsland[island].insert(network);
            islandsOfNetwork[network].insert(island);
            if (objectsOfNetwork[network].size() < 3)
                objectsOfNetwork[network].append(label);
        }
        if (objectsOfIsland[island].size() < 3)
            objectsOfIsland[island].append(label);
    }
    const auto netsOf = [&islandNets](int island) {
        QStringList nets;
        for (const QJsonValue &net : islandNets.value(QString::number(island)).toArray())
            nets << (net.toString().isEmpty() ? QStringLiteral("(no net)") : net.toString());
        return nets.join(QLatin1Char('+'));
    };
    result.ourNetworks = int(islandsOfNetwork.size());
    result.kicadIslands = int(networksOfIsland.size());
    for (const auto &[island, networks] : networksOfIsland) {
        if (networks.size() > 1)
            result.splits << QStringLiteral("KiCad island %1 (%2) in %3 networks, e.g. %4")
                                 .arg(island)
                                 .arg(netsOf(island))
                                 .arg(networks.size())
                                 .arg(objectsOfIsland[island].join(QStringLiteral(", ")));
    }
    for (const auto &[network, members] : islandsOfNetwork) {
        if (members.size() > 1) {
            QStringList nets;
            for (int island : members)
                nets << netsOf(island);
            result.shorts << QStringLiteral("network %1 joins %2 KiCad islands (%3), e.g. %4")
                                 .arg(network)
                                 .arg(members.size())
                                 .arg(nets.join(QStringLiteral(" / ")))
                                 .arg(objectsOfNetwork[network].join(QStringLiteral(", ")));
        }
    }
    return result;
}

// ---- drill hits

struct Hit {
    QPointF at; // millimetres, the program's board frame (Y up); a slot's middle
    double diameter = 0.0;
    bool plated = true;
    bool slot = false;
};

// The hits of an Excellon file written with decimal millimetres, as KiCad and the program write them; slots (G85 or
// a routed G00/M15/G01/M16 stretch) are hits marked as slots at their middle.
QList<Hit> readExcellon(const QString &path, bool plated, const QTransform &toBoard) {
    QList<Hit> hits;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return hits;
    std::map<int, double> tools;
    double diameter = 0.0;
    QPointF last, slotStart;
    bool routing = false;
    static const QRegularExpression toolDefinition(QStringLiteral("^T(\\d+)C([0-9.]+)"));
    static const QRegularExpression toolSelect(QStringLiteral("^T(\\d+)$"));
    static const QRegularExpression coordinate(QStringLiteral("X(-?[0-9.]+)|Y(-?[0-9.]+)"));
    const auto point = [&](const QString &text, QPointF from) {
        auto it = coordinate.globalMatch(text);
        while (it.hasNext()) {
            const QRegularExpressionMatch m = it.next();
            if (m.capturedLength(1))
                from.setX(m.captured(1).toDouble());
            else
                from.setY(m.captured(2).toDouble());
        }
        return from;
    };
    for (const QByteArray &raw : file.readAll().split('\n')) {
        const QString line = QString::fromLatin1(raw).trimmed();
        if (line.isEmpty() || line.startsWith(QLatin1Char(';')))
            continue;
        QRegularExpressionMatch m = toolDefinition.match(line);
        if (m.hasMatch()) {
            tools[m.captured(1).toInt()] = m.captured(2).toDouble();
            continue;
        }
        m = toolSelect.match(line);
        if (m.hasMatch()) {
            diameter = tools.count(m.captured(1).toInt()) ? tools.at(m.captured(1).toInt()) : 0.0;
            continue;
        }
        if (line == QLatin1String("M15")) {
            routing = true;
            slotStart = last;
            continue;
        }
        if (line == QLatin1String("M16")) {
            routing = false;
            hits.append({toBoard.map((slotStart + last) / 2.0), diameter, plated, true});
            continue;
        }
        if (line.startsWith(QLatin1String("G00"))) {
            last = point(line, last);
            continue;
        }
        if (line.startsWith(QLatin1String("G01")) || routing) {
            last = point(line, last);
            continue;
        }
        if (line.startsWith(QLatin1Char('X')) || line.startsWith(QLatin1Char('Y'))) {
            const int g85 = line.indexOf(QLatin1String("G85"));
            last = point(g85 >= 0 ? line.left(g85) : line, last);
            const QPointF start = last;
            if (g85 >= 0)
                last = point(line.mid(g85 + 3), last);
            hits.append({toBoard.map((start + last) / 2.0), diameter, plated, g85 >= 0});
        }
    }
    return hits;
}

struct DrillComparison {
    int kicadHits = 0;
    int kicadSlots = 0;
    int ourHits = 0;
    int matched = 0;       // KiCad's round hits with one of ours in place and diameter
    int slotsMatched = 0;  // KiCad's slots with a round hole of ours of the slot's width at its middle
    QStringList unmatched; // the first few of both sides
};

DrillComparison compareDrills(const QList<Hit> &kicad, const QList<Hit> &ours) {
    DrillComparison result;
    result.ourHits = int(ours.size());
    // Our hits by 0.01 mm cell; a KiCad hit looks in its cell and the eight around it.
    std::map<std::pair<qint64, qint64>, QList<int>> cells;
    const auto cell = [](const QPointF &p) {
        return std::pair{qint64(std::floor(p.x() * 100)), qint64(std::floor(p.y() * 100))};
    };
    for (int i = 0; i < ours.size(); ++i)
        cells[cell(ours.at(i).at)].append(i);
    std::vector<bool> used(ours.size(), false);
    for (const Hit &hit : kicad) {
        ++(hit.slot ? result.kicadSlots : result.kicadHits);
        const auto [cx, cy] = cell(hit.at);
        int found = -1;
        for (qint64 dx = -1; dx <= 1 && found < 0; ++dx) {
            for (qint64 dy = -1; dy <= 1 && found < 0; ++dy) {
                const auto it = cells.find({cx + dx, cy + dy});
                if (it == cells.end())
                    continue;
                for (int i : it->second) {
                    const Hit &our = ours.at(i);
                    if (!used[i] && our.plated == hit.plated && QLineF(our.at, hit.at).length() <= 0.001 + 1e-9 &&
                        std::abs(our.diameter - hit.diameter) <= 0.001 + 1e-9) {
                        found = i;
                        break;
                    }
                }
            }
        }
        if (found >= 0) {
            used[found] = true;
            ++(hit.slot ? result.slotsMatched : result.matched);
        } else if (result.unmatched.size() < 8) {
            result.unmatched << QStringLiteral("KiCad %1 %2 %3 at (%4, %5) has no match")
                                    .arg(hit.plated ? "plated" : "non-plated")
                                    .arg(hit.slot ? "slot" : "hole")
                                    .arg(hit.diameter, 0, 'f', 3)
                                    .arg(hit.at.x(), 0, 'f', 4)
                                    .arg(hit.at.y(), 0, 'f', 4);
        }
    }
    for (int i = 0; i < ours.size() && result.unmatched.size() < 12; ++i) {
        if (!used[i])
            result.unmatched << QStringLiteral("our %1 hole %2 at (%3, %4) is not in KiCad's file")
                                    .arg(ours.at(i).plated ? "plated" : "non-plated")
                                    .arg(ours.at(i).diameter, 0, 'f', 3)
                                    .arg(ours.at(i).at.x(), 0, 'f', 4)
                                    .arg(ours.at(i).at.y(), 0, 'f', 4);
    }
    return result;
}

// ---- copper pictures

// gerbv renders the file's window from `origin` (millimetres of the file, lower left) at `ppm` pixels per millimetre,
// in tiles of at most 2000 pixels a side (the largest window gerbv exports), put together into one picture.
QImage renderGerbv(const QString &gerbv, const QString &file, const QPointF &origin, const QSize &pixels, double ppm,
                   const QString &png) {
    constexpr int kTile = 2000;
    QImage picture(pixels, QImage::Format_RGB32);
    picture.fill(Qt::white);
    for (int top = 0; top < pixels.height(); top += kTile) {
        for (int left = 0; left < pixels.width(); left += kTile) {
            const QSize tile(std::min(kTile, pixels.width() - left), std::min(kTile, pixels.height() - top));
            // The tile's lower left corner: `left` pixels right of the origin, the rows below it up from the bottom.
            const QPointF corner(origin.x() + left / ppm, origin.y() + (pixels.height() - top - tile.height()) / ppm);
            const QString tilePng = png + QStringLiteral(".tile.png");
            QFile::remove(tilePng);
            QProcess process;
            process.setProcessChannelMode(QProcess::MergedChannels);
            // gerbv refuses an origin of more than about 20 characters: the shortest form of each number.
            process.start(gerbv,
                          {QStringLiteral("--export=png"), QStringLiteral("--dpi=%1").arg(ppm * 25.4, 0, 'g', 10),
                           QStringLiteral("--units=mm"),
                           QStringLiteral("--origin=%1x%2").arg(corner.x(), 0, 'g', 10).arg(corner.y(), 0, 'g', 10),
                           QStringLiteral("--window=%1x%2").arg(tile.width()).arg(tile.height()),
                           QStringLiteral("--border=0"), QStringLiteral("--background=#ffffff"),
                           QStringLiteral("--foreground=#000000ff"), QStringLiteral("--output=") + tilePng, file});
            if (!process.waitForStarted(10000) || !process.waitForFinished(900000))
                return QImage();
            const QImage part = QImage(tilePng).convertToFormat(QImage::Format_RGB32);
            QFile::remove(tilePng);
            if (part.size() != tile) {
                std::printf("  gerbv did not render %s: %s\n", qPrintable(file),
                            process.readAll().trimmed().constData());
                return QImage();
            }
            for (int y = 0; y < tile.height(); ++y)
                std::copy_n(reinterpret_cast<const QRgb *>(part.constScanLine(y)), tile.width(),
                            reinterpret_cast<QRgb *>(picture.scanLine(top + y)) + left);
        }
    }
    picture.save(png);
    return picture;
}

bool dark(const QImage &image, int x, int y) {
    return qGray(image.pixel(x, y)) < 128;
}

struct PixelComparison {
    QString layer;
    double windowPercent = 0.0; // differing pixels over the window
    double copperPercent = 0.0; // differing pixels over KiCad's copper pixels
    qint64 oursOnly = 0;
    qint64 kicadOnly = 0;
    bool rendered = false;
    // Outside KiCad's thermal reliefs (the program makes none), when they could be drawn: as the two shares above.
    bool reliefsKnown = false;
    double windowPercentBesideReliefs = 0.0;
    double copperPercentBesideReliefs = 0.0;
    // KiCad's copper against itself moved by a hundredth of a pixel, as a share of its copper: what gerbv's rounding
    // of edges on half pixels alone makes differ.
    double noisePercent = -1.0;
};

QString percentOrDash(bool known, double percent) {
    return known ? QString::number(percent, 'f', 2) : QStringLiteral("-");
}

// The gaps of KiCad's thermal reliefs: where its copper with reliefs and with solid connections differ, grown by a
// pixel for the edges' anti-aliasing. Null when either picture is missing.
QImage reliefMask(const QImage &withReliefs, const QImage &solid) {
    if (withReliefs.isNull() || solid.isNull() || withReliefs.size() != solid.size())
        return QImage();
    QImage mask(solid.size(), QImage::Format_Grayscale8);
    mask.fill(0);
    for (int y = 0; y < solid.height(); ++y)
        for (int x = 0; x < solid.width(); ++x)
            if (dark(withReliefs, x, y) != dark(solid, x, y))
                for (int dy = std::max(0, y - 1); dy <= std::min(solid.height() - 1, y + 1); ++dy)
                    for (int dx = std::max(0, x - 1); dx <= std::min(solid.width() - 1, x + 1); ++dx)
                        mask.scanLine(dy)[dx] = 255;
    return mask;
}

// Counts the differing pixels, also apart from `reliefs` when it is given, and writes a picture of them: black
// copper of both, red ours only, blue KiCad only (paler inside KiCad's thermal reliefs).
PixelComparison comparePixels(const QImage &ours, const QImage &kicad, const QImage &reliefs,
                              const QString &differencePng) {
    PixelComparison result;
    if (ours.isNull() || kicad.isNull() || ours.size() != kicad.size())
        return result;
    result.rendered = true;
    result.reliefsKnown = !reliefs.isNull() && reliefs.size() == ours.size();
    qint64 besideReliefs = 0;
    QImage difference(ours.size(), QImage::Format_RGB32);
    qint64 kicadCopper = 0;
    for (int y = 0; y < ours.height(); ++y) {
        for (int x = 0; x < ours.width(); ++x) {
            const bool a = dark(ours, x, y);
            const bool b = dark(kicad, x, y);
            const bool inRelief = result.reliefsKnown && reliefs.constScanLine(y)[x] != 0;
            kicadCopper += b;
            result.oursOnly += a && !b;
            result.kicadOnly += b && !a;
            besideReliefs += a != b && !inRelief;
            difference.setPixel(x, y,
                                a && b ? qRgb(0, 0, 0)
                                : a    ? (inRelief ? qRgb(255, 170, 170) : qRgb(230, 0, 0))
                                : b    ? (inRelief ? qRgb(170, 190, 255) : qRgb(0, 60, 230))
                                       : qRgb(255, 255, 255));
        }
    }
    const double differing = double(result.oursOnly + result.kicadOnly);
    result.windowPercent = 100.0 * differing / (double(ours.width()) * ours.height());
    result.copperPercent = kicadCopper > 0 ? 100.0 * differing / double(kicadCopper) : 0.0;
    result.windowPercentBesideReliefs = 100.0 * double(besideReliefs) / (double(ours.width()) * ours.height());
    result.copperPercentBesideReliefs = kicadCopper > 0 ? 100.0 * double(besideReliefs) / double(kicadCopper) : 0.0;
    if (!differencePng.isEmpty())
        difference.save(differencePng);
    return result;
}

// ---- one board

struct BoardRow {
    QString name;
    int segments = 0;
    NetworkComparison networks;
    DrillComparison drill;
    QList<PixelComparison> copper;
    QString failure; // why a part did not run
};

void printList(const char *what, const QStringList &lines, int limit = 12) {
    if (lines.isEmpty())
        return;
    std::printf("  %s: %lld\n", what, qlonglong(lines.size()));
    for (int i = 0; i < std::min<int>(limit, int(lines.size())); ++i)
        std::printf("    %s\n", qPrintable(lines.at(i)));
}

BoardRow checkBoard(const QString &board, const QString &folder, const QString &gerbv, double ppm) {
    BoardRow row;
    row.name = QFileInfo(board).completeBaseName();
    std::printf("%s\n", qPrintable(row.name));
    QDir().mkpath(folder);
    const QString projectPath = QDir(folder).filePath(QStringLiteral("board.vlm"));
    const QString mapPath = QDir(folder).filePath(QStringLiteral("board.map.json"));
    const QString kicadFolder = QDir(folder).filePath(QStringLiteral("kicad"));
    if (!convertKiCadBoard(board, projectPath, mapPath)) {
        row.failure = QStringLiteral("not converted");
        return row;
    }
    QProcess reference;
    reference.setProcessChannelMode(QProcess::MergedChannels);
    reference.start(QStringLiteral("/usr/bin/python3"),
                    {QStringLiteral(VELMORA_BENCH_DIR "/kicad_reference.py"), board, kicadFolder});
    if (!reference.waitForFinished(1800000) || reference.exitCode() != 0) {
        std::printf("  kicad_reference.py: %s\n", reference.readAll().trimmed().constData());
        row.failure = QStringLiteral("no KiCad reference");
        return row;
    }
    const QJsonObject map = readJson(mapPath);
    const QJsonObject kicad = readJson(QDir(kicadFolder).filePath(QStringLiteral("kicad.json")));
    const QJsonObject objects = map.value(QStringLiteral("objects")).toObject();
    const QJsonObject frame = map.value(QStringLiteral("frame")).toObject();
    for (const QJsonValue &item : kicad.value(QStringLiteral("not_converted")).toArray())
        std::printf("  not converted as in KiCad: %s: %s\n",
                    qPrintable(item.toObject().value(QStringLiteral("item")).toString()),
                    qPrintable(item.toObject().value(QStringLiteral("why")).toString()));

    CADProject project;
    QString error;
    if (!readProjectFile(projectPath, &project, &error)) {
        std::printf("  cannot read the project: %s\n", qPrintable(error));
        row.failure = QStringLiteral("project refused");
        return row;
    }
    for (const ProjectImage &layer : project.layers())
        if (layer.gerberLayerType() == QLatin1String("COPPER"))
            row.segments += int(layer.traces().size());

    const Electrical::RebuildStats stats = Electrical::rebuildAll(project);
    std::printf("  rebuild: %d connections, %d networks\n", stats.connectionCount, stats.networkCount);
    for (const ProjectImage &layer : project.layers())
        for (const CopperArea &area : layer.copperAreas())
            if (area.ground_plane &&
                (!area.isValid() || !area.fill_valid || !area.fill_error.isEmpty() || area.refill_required))
                std::printf("  fill of %s on %s: %s%s%s\n", qPrintable(area.id), qPrintable(layer.id()),
                            area.isValid() ? "" : "outline refused by connectivity ",
                            area.fill_valid ? "" : "not filled ", qPrintable(area.fill_error));
    // The rebuilt project, for a look at what differs.
    if (!writeProjectFile(QDir(folder).filePath(QStringLiteral("rebuilt.vlm")), project, &error))
        std::printf("  the rebuilt project could not be written: %s\n", qPrintable(error));
    row.networks = compareNetworks(project, objects, kicad.value(QStringLiteral("islands")).toObject(),
                                   kicad.value(QStringLiteral("island_nets")).toObject());
    printList("splits", row.networks.splits);
    printList("shorts", row.networks.shorts);

    const std::optional<Gerber::ManufacturingData> data =
        Gerber::mapProjectToManufacturing(project, 1767346200000, &error);
    if (!data) {
        std::printf("  export refused: %s\n", qPrintable(error));
        row.failure = QStringLiteral("export refused");
        return row;
    }
    Gerber::PackageOptions options;
    options.creationTime = QDateTime(QDate(2026, 1, 2), QTime(9, 30), Qt::UTC);
    ManufacturingOutputRecord record;
    const std::optional<Gerber::PackageFiles> files =
        Gerber::buildManufacturingPackage(data->document, data->drill, &record, options, &error);
    if (!files) {
        std::printf("  package refused: %s\n", qPrintable(error));
        row.failure = QStringLiteral("package refused");
        return row;
    }
    const QString oursFolder = QDir(folder).filePath(QStringLiteral("ours"));
    QDir().mkpath(oursFolder);
    for (const Gerber::PackageFile &file : *files) {
        QFile out(QDir(oursFolder).filePath(file.name));
        if (out.open(QIODevice::WriteOnly))
            out.write(file.bytes);
    }

    // KiCad's files are in its page frame (X right, Y up = -y): the board frame is X - origin, Y + max y.
    const QJsonArray origin = frame.value(QStringLiteral("origin_nm")).toArray();
    const double originX = origin.at(0).toDouble() / 1e6;
    const double maxY = frame.value(QStringLiteral("max_y_nm")).toDouble() / 1e6;
    QTransform kicadToBoard;
    kicadToBoard.translate(-originX, maxY);
    QList<Hit> kicadHits, ourHits;
    for (const QJsonValue &path : kicad.value(QStringLiteral("drill")).toArray())
        kicadHits += readExcellon(path.toString(), !path.toString().endsWith(QLatin1String("-NPTH.drl")), kicadToBoard);
    ourHits += readExcellon(QDir(oursFolder).filePath(QStringLiteral("PTH.drl")), true, QTransform());
    ourHits += readExcellon(QDir(oursFolder).filePath(QStringLiteral("NPTH.drl")), false, QTransform());
    row.drill = compareDrills(kicadHits, ourHits);
    printList("drill differences", row.drill.unmatched);

    if (gerbv.isEmpty()) {
        row.failure = QStringLiteral("gerbv not installed");
        return row;
    }
    const QJsonArray size = frame.value(QStringLiteral("size_mm")).toArray();
    const QSize pixels(int(std::ceil((size.at(0).toDouble() + 2.0) * ppm)),
                       int(std::ceil((size.at(1).toDouble() + 2.0) * ppm)));
    const QJsonObject plotted = kicad.value(QStringLiteral("copper")).toObject();
    for (const QJsonValue &value : frame.value(QStringLiteral("copper_layers")).toArray()) {
        const QJsonObject layer = value.toObject();
        const QString id = layer.value(QStringLiteral("id")).toString();
        const QString name = layer.value(QStringLiteral("name")).toString();
        QString ourFile;
        for (const Gerber::Layer &gerber : data->document.layers)
            if (Gerber::isCopperLayer(gerber) && gerber.attributes.value(QStringLiteral("SourceLayerId")) == id)
                ourFile = QDir(oursFolder).filePath(Gerber::gerberFileName(gerber));
        PixelComparison pixelsDiffer;
        if (!ourFile.isEmpty() && plotted.contains(name)) {
            const QString stem = QDir(folder).filePath(QString(name).replace(QLatin1Char('.'), QLatin1Char('_')));
            const QImage ours = renderGerbv(gerbv, ourFile, QPointF(-1.0, -1.0), pixels, ppm, stem + "_ours.png");
            const QPointF kicadOrigin(originX - 1.0, -maxY - 1.0);
            const QImage theirs =
                renderGerbv(gerbv, plotted.value(name).toString(), kicadOrigin, pixels, ppm, stem + "_kicad.png");
            const QString withReliefs = kicad.value(QStringLiteral("reliefs")).toObject().value(name).toString();
            const QString solid = kicad.value(QStringLiteral("solid")).toObject().value(name).toString();
            QImage reliefs;
            if (!withReliefs.isEmpty() && !solid.isEmpty())
                reliefs = reliefMask(renderGerbv(gerbv, withReliefs, kicadOrigin, pixels, ppm, stem + "_reliefs.png"),
                                     renderGerbv(gerbv, solid, kicadOrigin, pixels, ppm, stem + "_solid.png"));
            pixelsDiffer = comparePixels(ours, theirs, reliefs, stem + "_difference.png");
            const QImage moved =
                renderGerbv(gerbv, plotted.value(name).toString(), kicadOrigin + QPointF(0.01 / ppm, 0.01 / ppm),
                            pixels, ppm, stem + "_kicad_moved.png");
            const PixelComparison noise = comparePixels(moved, theirs, QImage(), QString());
            if (noise.rendered)
                pixelsDiffer.noisePercent = noise.copperPercent;
        }
        pixelsDiffer.layer = name;
        std::printf("  copper %s: %.3f %% of the window differ (%.2f %% of KiCad's copper; ours only %lld px, KiCad "
                    "only %lld px)%s\n",
                    qPrintable(name), pixelsDiffer.windowPercent, pixelsDiffer.copperPercent,
                    qlonglong(pixelsDiffer.oursOnly), qlonglong(pixelsDiffer.kicadOnly),
                    pixelsDiffer.rendered ? "" : " - not rendered");
        if (pixelsDiffer.reliefsKnown)
            std::printf("    outside KiCad's thermal reliefs: %.3f %% of the window (%.2f %% of KiCad's copper)\n",
                        pixelsDiffer.windowPercentBesideReliefs, pixelsDiffer.copperPercentBesideReliefs);
        if (pixelsDiffer.noisePercent >= 0.0)
            std::printf("    KiCad's copper against itself a hundredth of a pixel away: %.2f %% of its copper\n",
                        pixelsDiffer.noisePercent);
        row.copper.append(pixelsDiffer);
    }
    return row;
}

} // namespace

int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    const QStringList args = app.arguments();
    QString demos = QStringLiteral("/usr/share/kicad/demos");
    QString out;
    QStringList only;
    double ppm = 20.0;
    for (int i = 1; i + 1 < args.size(); ++i) {
        if (args.at(i) == QLatin1String("--demos"))
            demos = args.at(++i);
        else if (args.at(i) == QLatin1String("--only"))
            only << args.at(++i);
        else if (args.at(i) == QLatin1String("--out"))
            out = args.at(++i);
        else if (args.at(i) == QLatin1String("--ppm"))
            ppm = std::max(1.0, args.at(++i).toDouble());
    }
    if (!QFileInfo::exists(QStringLiteral("/usr/bin/python3"))) {
        std::printf("KiCad's Python module needs the system python3 (Debian packages kicad and kicad-demos)\n");
        return 1;
    }
    QStringList boards;
    QDirIterator it(demos, {QStringLiteral("*.kicad_pcb")}, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        if (only.isEmpty() || only.contains(QFileInfo(path).completeBaseName()))
            boards << path;
    }
    std::sort(boards.begin(), boards.end(), [](const QString &a, const QString &b) {
        return QFileInfo(a).completeBaseName().compare(QFileInfo(b).completeBaseName(), Qt::CaseInsensitive) < 0;
    });
    if (boards.isEmpty()) {
        std::printf("no KiCad board under %s\n", qPrintable(demos));
        return 1;
    }
    QTemporaryDir temporary;
    const QString root = out.isEmpty() ? temporary.path() : out;
    const QString gerbv = QStandardPaths::findExecutable(QStringLiteral("gerbv"));
    std::printf("%lld boards; load %s\n", qlonglong(boards.size()), qPrintable(machineLoad()));
    QList<BoardRow> rows;
    for (const QString &board : boards)
        rows.append(checkBoard(board, QDir(root).filePath(QFileInfo(board).completeBaseName()), gerbv, ppm));

    std::printf(
        "\n| board | segments | networks (ours / KiCad islands) | splits | shorts | drill hits matched | "
        "copper pixels differing, %% of KiCad's copper (outside KiCad's thermal reliefs) [KiCad against itself 0.01 px "
        "away] |\n|---|---|---|---|---|---|---|\n");
    for (const BoardRow &row : rows) {
        QStringList copper;
        for (const PixelComparison &layer : row.copper)
            copper << (!layer.rendered ? layer.layer + QStringLiteral(" -")
                                       : QStringLiteral("%1 %2 (%3) [%4]")
                                             .arg(layer.layer)
                                             .arg(layer.copperPercent, 0, 'f', 2)
                                             .arg(percentOrDash(layer.reliefsKnown, layer.copperPercentBesideReliefs))
                                             .arg(percentOrDash(layer.noisePercent >= 0.0, layer.noisePercent)));
        if (!row.failure.isEmpty())
            copper << row.failure;
        QString drill = QStringLiteral("%1 / %2").arg(row.drill.matched).arg(row.drill.kicadHits);
        if (row.drill.kicadSlots > 0)
            drill +=
                QStringLiteral("; slots as round holes %1 / %2").arg(row.drill.slotsMatched).arg(row.drill.kicadSlots);
        if (row.drill.ourHits != row.drill.matched + row.drill.slotsMatched)
            drill += QStringLiteral(", ours %1").arg(row.drill.ourHits);
        std::printf("| %s | %d | %d / %d | %lld | %lld | %s | %s |\n", qPrintable(row.name), row.segments,
                    row.networks.ourNetworks, row.networks.kicadIslands, qlonglong(row.networks.splits.size()),
                    qlonglong(row.networks.shorts.size()), qPrintable(drill),
                    qPrintable(copper.join(QStringLiteral("; "))));
    }
    std::printf("load %s\n", qPrintable(machineLoad()));
    return 0;
}
