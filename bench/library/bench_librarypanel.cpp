// Times the Component Library dock on a large library: 10,000 catalog footprints and 10,000 components (the
// count given), and the KiCad listing of the folder given (else /usr/share/kicad/footprints, else 12,504
// generated entries in 137 libraries): handing the catalog and the listing to the dock, a search typed on
// each list, and a switch of the footprint library.
// Usage: bench_library_librarypanel [--runs N] [--count N] [footprint folder]

#include "benchsupport.h"
#include "builtinfootprints.h"
#include "librarypanel.h"

#include <QApplication>
#include <QFileInfo>
#include <QLineEdit>
#include <QTabWidget>
#include <QTreeWidget>

#include <cstdio>

using namespace ComponentLibrary;

namespace {

// Footprints and components are made in pairs, and each component refers to the footprint of its
// own round, so the references resolve within the catalog. The built-in shapes repeat in turn, so
// at least one must exist.
ComponentCatalog largeCatalog(int count) {
    const QList<FootprintDefinition> shapes = builtinFootprints();
    ComponentCatalog catalog;
    const ComponentDefinition model = bc817Component();
    for (int i = 0; i < count; ++i) {
        FootprintDefinition footprint = shapes.at(i % shapes.size());
        // The running number keeps ids distinct although many footprints share a shape.
        footprint.id = footprint.id + QStringLiteral(".v%1").arg(i);
        footprint.display_name = footprint.display_name + QStringLiteral(" #%1").arg(i);
        // This catalog gets no assets, so the copies carry no reference to a source document.
        footprint.source_document_reference.clear();
        catalog.footprints.append(footprint);
        ComponentDefinition component = model;
        component.id = QStringLiteral("component.bench_%1").arg(i);
        component.display_name = QStringLiteral("Part %1").arg(i);
        component.part_number = QStringLiteral("PN-%1").arg(i);
        // The two remainders spread the parts evenly: 10,000 components give 250 in each of 40
        // categories and 400 for each of 25 makers.
        component.category = QStringLiteral("Category %1").arg(i % 40);
        component.manufacturer = QStringLiteral("Maker %1").arg(i % 25);
        component.default_footprint_id = footprint.id;
        component.compatible_footprint_ids = {footprint.id};
        catalog.components.append(component);
    }
    return catalog;
}

ExternalFootprintLibrary listing(const QString &folder) {
    if (QFileInfo(folder).isDir())
        return scanKicadLibraries(folder);
    ExternalFootprintLibrary generated;
    // 12,504 entries over 137 libraries give the first 37 libraries 92 footprints and the other
    // 100 libraries 91.
    for (int i = 0; i < 12504; ++i) {
        const QString library = QStringLiteral("Library_%1").arg(i % 137);
        // Each generated name contains SOT-23, which ties it to the text typed in the footprint
        // search. Entry 10 becomes SOT-23-1_Footprint_10 in Library_10.
        const QString name = QStringLiteral("SOT-23-%1_Footprint_%2").arg(i % 9).arg(i);
        generated.entries.append({QStringLiteral("kicad"), library, name,
                                  QStringLiteral("/generated/") + library + QStringLiteral(".pretty/") + name});
    }
    return generated;
}

void report(const char *what, const BenchTiming &timing) {
    std::printf("%-52s best %7.1f ms, median %7.1f ms\n", what, timing.best, timing.median);
}

} // namespace

int main(int argc, char **argv) {
    // This must be set before QApplication is constructed, because the platform plugin is chosen
    // there. The offscreen plugin needs no display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    int runs = 5;
    int count = 10000;
    QString folder = QStringLiteral("/usr/share/kicad/footprints");
    const QStringList arguments = app.arguments().mid(1);
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        if (arguments.at(i) == QLatin1String("--runs") && i + 1 < arguments.size())
            runs = std::max(1, arguments.at(++i).toInt());
        else if (arguments.at(i) == QLatin1String("--count") && i + 1 < arguments.size())
            count = std::max(1, arguments.at(++i).toInt());
        else
            folder = arguments.at(i);
    }

    // The catalog and the listing are built before any timer starts, so generating or scanning
    // them does not count.
    const ComponentCatalog catalog = largeCatalog(count);
    const ExternalFootprintLibrary external = listing(folder);
    std::printf("%lld footprints, %lld components, %lld KiCad entries\n", qlonglong(catalog.footprints.size()),
                qlonglong(catalog.components.size()), qlonglong(external.entries.size()));

    Panel panel;
    panel.resize(760, 900);
    panel.show();
    // Each run hands over the same catalog, so from the second run on the dock replaces contents
    // it already has.
    report("catalog handed to the dock", timeRuns(runs, [&] { panel.setCatalog(catalog, QStringLiteral("/bench")); }));
    report("KiCad listing handed to the dock", timeRuns(runs, [&] { panel.setExternalFootprints(external); }));

    // The widgets are found by object name, so these strings must change together with the names
    // set in the panel.
    auto *search = panel.findChild<QLineEdit *>(QStringLiteral("componentLibrarySearchEdit"));
    auto *tabs = panel.findChild<QTabWidget *>(QStringLiteral("componentLibraryResultTabs"));
    // Setting the text does not emit returnPressed, so the signal is sent by hand, as the Enter
    // key would cause it.
    const auto typed = [&](const QString &text) {
        search->setText(text);
        emit search->returnPressed();
    };
    // Clearing the text takes each run back to the same start. The time therefore covers two
    // updates, the search and the return to the full list.
    report("component search (one word, then cleared)", timeRuns(runs, [&] {
               typed(QStringLiteral("Part 12"));
               typed(QString());
           }));
    // The tab change and the opening of the library happen here so that their cost stays out of
    // the footprint search.
    tabs->setCurrentIndex(1);
    panel.openSelectedLibrary();
    report("footprint search over all libraries (then cleared)", timeRuns(runs, [&] {
               typed(QStringLiteral("sot 23"));
               typed(QString());
           }));
    auto *tree = panel.findChild<QTreeWidget *>(QStringLiteral("componentLibraryFootprintLibraryTree"));
    // A run is two switches and ends on item 0, so the first step of the next run is a real change
    // again. The tree needs at least two top-level items.
    report("switch between two footprint libraries", timeRuns(runs, [&] {
               tree->setCurrentItem(tree->topLevelItem(1));
               tree->setCurrentItem(tree->topLevelItem(0));
           }));
    return 0;
}
