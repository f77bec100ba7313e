/*
 * Tests the main window's project tree: its rows, texts, tool tips and colours in English and
 * Russian, and how check marks pass between the tree and the project's CAD layers. A test builds
 * its own main window, opens a session on an empty project or on the one from fullBoard(), and
 * then refreshes the tree, which has to come after the session data it shows. The empty tree is
 * compared whole, as text lines from dump(), while the full one is mostly read row by row through
 * the lookup helpers. The last two tests look at the tree's change signal, first that a rebuild
 * sends none, then what a changed check mark does to the layer and the canvas.
 */
#include "mainwindowfixture.h"
#include "projectfilefixtures.h"

#include "activelayerswitch.h"
#include "applicationmenutranslator.h"
#include "cadcanvas.h"
#include "languageswitch.h"
#include "projecttree.h"
#include "projectworkspace.h"
#include "uitextcatalog.h"

#include <QPushButton>
#include <QSignalSpy>
#include <QTextDocument>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>
#include <QtTest>

using namespace ProjectFileFixtures;

namespace {

// Every item in tree order: indentation by depth, text, kind, a disabled mark and the tool tip.
QStringList dump(const QTreeWidget *tree) {
    QStringList lines;
    // The iterator goes depth first, a parent before its children, so the lines follow the order
    // on screen with everything expanded. Its constructor takes a non-const tree, hence the cast;
    // the items are only read.
    for (QTreeWidgetItemIterator it(const_cast<QTreeWidget *>(tree)); *it; ++it) {
        const QTreeWidgetItem *item = *it;
        int depth = 0;
        // A top-level item has no parent and gets depth 0. PTH.drl sits under the project, PCB,
        // PCB GERBER and Drill, so its depth is 4 and its line starts with 8 spaces. Expected
        // lines must have exactly this indentation.
        for (const QTreeWidgetItem *parent = item->parent(); parent; parent = parent->parent())
            ++depth;
        QString line = QString(depth * 2, QLatin1Char(' ')) + item->text(0);
        const QString kind = item->data(0, ProjectTree::KindRole).toString();
        // Rows without a kind, such as "(no working copies)", get no braces, so a kind given to
        // one of them by mistake would show up as a difference.
        if (!kind.isEmpty())
            line += QStringLiteral(" {") + kind + QLatin1Char('}');
        if (item->isDisabled())
            line += QStringLiteral(" (disabled)");
        if (!item->toolTip(0).isEmpty())
            line += QStringLiteral(" «") + item->toolTip(0) + QStringLiteral("»");
        lines.append(line);
    }
    return lines;
}

// Both id and kind must match, because one CAD layer has two rows with the same id: "cad_layer"
// under Layers and "gerber_layer_entry" in the Gerber branch. The first match in tree order is
// returned, or null when there is none.
QTreeWidgetItem *itemById(const QTreeWidget *tree, const QString &id, const QString &kind) {
    for (QTreeWidgetItemIterator it(const_cast<QTreeWidget *>(tree)); *it; ++it) {
        if ((*it)->data(0, ProjectTree::IdRole).toString() == id &&
            (*it)->data(0, ProjectTree::KindRole).toString() == kind)
            return *it;
    }
    return nullptr;
}

// Takes direct children only, in the order shown. The item must not be null, so a result of
// childByKind() passed in here relies on that branch being present.
QStringList childTexts(const QTreeWidgetItem *item) {
    QStringList texts;
    for (int i = 0; i < item->childCount(); ++i)
        texts.append(item->child(i)->text(0));
    return texts;
}

// Looks at direct children only and returns the first match or null, so a deeper row is reached by
// one call per level. Going by kind keeps the lookup independent of the language and tells apart
// the two rows both named "Layers".
QTreeWidgetItem *childByKind(const QTreeWidgetItem *item, const QString &kind) {
    for (int i = 0; i < item->childCount(); ++i) {
        if (item->child(i)->data(0, ProjectTree::KindRole).toString() == kind)
            return item->child(i);
    }
    return nullptr;
}

// Gives the layer real pixels whose size agrees with the stored width and height, since a layer
// without pixels of its own changes whether its source photo may be removed. Visibility, opacity
// and lock keep their defaults, which the tests expect to be shown, 100% and editable.
ProjectImage layer(const QString &id, const QString &kind, const QString &name) {
    ProjectImage result;
    result.setId(id);
    result.setLayerKind(kind);
    result.setName(name);
    result.setImageData(pngBytes(Qt::gray, QSize(20, 10)));
    result.setImageWidth(20);
    result.setImageHeight(10);
    return result;
}

// Photos in all five slots (and one in a slot the tree does not know), a working copy named only by its file,
// a Crop, and CAD layers: a locked, hidden MASTER, its SYNC member at opacity 0.333, one without a stack role.
CADProject fullBoard() {
    CADProject project;
    // The markup checks that the name is shown literally, and it also tests the Gerber Job file
    // name: runs of characters such as " <" or "</" become one underscore each, which gives
    // "ECU_b_7_b_.gbrjob".
    project.setName(QStringLiteral("ECU <b>7</b>"));
    // image_6 is in the slot "SIDE", which has no row, yet it still counts in the summary:
    // "photos: 6 of 10" with five photos listed.
    project.images() = {
        photo(QStringLiteral("image_1"), QStringLiteral("TOP"), QStringLiteral("WITH_COMPONENTS"), Qt::red),
        photo(QStringLiteral("image_2"), QStringLiteral("BOTTOM"), QStringLiteral("WITHOUT_COMPONENTS"), Qt::blue),
        photo(QStringLiteral("image_3"), QStringLiteral("MIDDLE_1"), QStringLiteral("WITH_COMPONENTS"), Qt::green),
        photo(QStringLiteral("image_4"), QStringLiteral("MIDDLE_2"), QStringLiteral("WITH_COMPONENTS"), Qt::cyan),
        photo(QStringLiteral("image_5"), QStringLiteral("MIDDLE_3"), QStringLiteral("WITH_COMPONENTS"), Qt::magenta),
        photo(QStringLiteral("image_6"), QStringLiteral("SIDE"), QStringLiteral("WITH_COMPONENTS"), Qt::yellow)};
    // Without a file name the row has to fall back to the id, so it reads "image_2" where the
    // others read like "image_1.png".
    project.images()[1].setOriginalFilename(QString());

    // A name of blanks counts as no name. The text then comes from the file name less its folder
    // and last suffix: "C:/photos/top side.rev2.jpg" becomes "top side.rev2".
    ProjectImage copy = layer(QStringLiteral("layer_1"), QStringLiteral("WORKING_COPY"), QStringLiteral("   "));
    copy.setOriginalFilename(QStringLiteral("C:/photos/top side.rev2.jpg"));
    ProjectImage emptyCopy =
        layer(QStringLiteral("layer_6"), QStringLiteral("WORKING_COPY"), QStringLiteral("Old copy"));
    emptyCopy.setSourceImageId(QStringLiteral("image_2"));
    emptyCopy.setImageData(QByteArray()); // no pixels of its own: image_2 may not be removed
    ProjectImage crop = layer(QStringLiteral("layer_2"), QStringLiteral("CROP"), QStringLiteral("<b>Crop</b> top"));
    // The Crop comes from image_1 but has pixels of its own, so that photo is reported as
    // removable with its layers staying, the opposite of image_2 and its empty copy.
    crop.setSourceImageId(QStringLiteral("image_1"));

    ProjectImage master = layer(QStringLiteral("cad_layer_3"), QStringLiteral("CAD"), QStringLiteral("CAD TOP"));
    master.setGerberLayerType(QStringLiteral("COPPER"));
    master.setGerberLayerSide(QStringLiteral("TOP"));
    master.setSynchronizationGroupId(QStringLiteral("sync_group_1"));
    // The layer names itself as the reference of its group, which makes it the [MASTER];
    // cad_layer_4 names this layer instead and is shown as [SYNC].
    master.setSynchronizationReferenceLayerId(QStringLiteral("cad_layer_3"));
    master.setLocked(true);
    master.setVisible(false);
    master.setColor(QStringLiteral("#ff0000"));
    // Points at the Crop, which in turn comes from image_1. The tool tip expected for image_1
    // still lists layer_2 alone, so this indirect link must not add the CAD layer to it.
    master.setProcessingSourceLayerId(QStringLiteral("layer_2"));
    ProjectImage member = layer(QStringLiteral("cad_layer_4"), QStringLiteral("CAD"), QStringLiteral("CAD BOTTOM"));
    member.setGerberLayerType(QStringLiteral("COPPER"));
    member.setGerberLayerSide(QStringLiteral("BOTTOM"));
    member.setSynchronizationGroupId(QStringLiteral("sync_group_1"));
    member.setSynchronizationReferenceLayerId(QStringLiteral("cad_layer_3"));
    // Opacity is shown in whole percent, so 0.333 must read "33%".
    member.setOpacity(0.333);
    member.setColor(QStringLiteral("#0000ff"));
    ProjectImage plain = layer(QStringLiteral("cad_layer_5"), QStringLiteral("CAD"), QStringLiteral("Sketch"));
    // With no stack role to name the layer, its tool tip falls back to the slot, "CAD MIDDLE_1",
    // and its Gerber entry to the layer's own name, "Sketch".
    plain.setSlot(QStringLiteral("MIDDLE_1"));
    plain.setGerberLayerType(QStringLiteral("SOLDER_MASK"));
    plain.setGerberLayerSide(QStringLiteral("INNER")); // a role the layer stack does not have
    // The empty working copy is put last on purpose to show that the tree groups layers by kind
    // and keeps the list's order within a group. The list also gives the summary's numbers: 6
    // derived layers, of which 3 are CAD layers.
    project.layers() = {copy, crop, master, member, plain, emptyCopy};

    ManufacturerRules rules;
    rules.name = QStringLiteral("Fab 6/6");
    project.setManufacturerRules(rules);
    SolderMaskSettings mask;
    // The row shows three decimals, "0.050 mm", and in the OPEN_SELECTED mode the number of opened
    // ids, here two, as "VIAs open: 2".
    mask.expansionMillimeters = 0.05;
    mask.viaOpeningMode = SolderMaskSettings::OPEN_SELECTED;
    mask.openedViaLinkIds = {QStringLiteral("a"), QStringLiteral("b")};
    project.setSolderMaskSettings(mask);
    return project;
}

// The complete expected tree of a project without photos or layers, one string per row in the
// format of dump(). An added, removed or moved row, or a changed tool tip, makes the comparison
// fail, so a change to the tree has to be made here and in the Russian list. %CLEAN% is filled in
// by withCleanViewText().
const QStringList kEmptyEnglish = {
    "Velmora",
    "  Images {images_root} «Original images — view only»",
    "    TOP {image_slot}",
    "    BOTTOM {image_slot}",
    "    MIDDLE 1 {image_slot}",
    "    MIDDLE 2 {image_slot}",
    "    MIDDLE 3 {image_slot}",
    "  Layers {layers_root}",
    "    Working copies {working_layers_root}",
    "      (no working copies) (disabled)",
    "    Crop layers {crop_layers_root}",
    "      (no crop layers) (disabled)",
    "    CAD layers {cad_layers_root}",
    "      (no CAD layers) (disabled)",
    "  PCB {pcb_root}",
    "    %CLEAN% {pcb_clean_view_action} «Board view without a photo, using the same CAD objects»",
    "    PCB GERBER {pcb_gerber_root} «Derived CAD view: Gerber, Drill and Gerber Job»",
    "      Layers {gerber_layers_root}",
    "        (no CAD layers) (disabled)",
    "      Drill {gerber_drill_root}",
    "        PTH.drl {gerber_drill_entry} «Plated VIA/PAD holes»",
    "        NPTH.drl {gerber_drill_entry} «Non-plated mechanical holes»",
    "      PCB.gbrjob {gerber_job_entry} «Complete manufacturing package description»",
    "      Check package {gerber_validate_action} «Build in memory and run manufacturing preflight»",
    "      Manufacturer rules: not set {gerber_manufacturer_rules_action} «Set VIA and trace constraints for the "
    "selected manufacturer»",
    "      Solder mask: expansion 0.000 mm; VIAs tented {gerber_solder_mask_action} «Opening expansion, VIA mode and "
    "minimum mask web»",
    "      Export Gerber {gerber_export_action} «Export the complete package to a new folder»",
    "      Export ZIP {gerber_export_zip_action}",
    "      Open export folder {gerber_open_export_action} (disabled)",
    "  (photos: 0 of 10) (disabled)",
    "  (derived layers: 0, CAD layers: 0) (disabled)",
    "  (no export in this session) (disabled)",
    "  Components and Footprints {component_library} «Browse the external component and footprint catalog»",
};

// The same rows in the same order with the same kinds as the English list; only texts and tool
// tips differ. Slot names and file names such as PTH.drl are the same in both languages.
const QStringList kEmptyRussian = {
    "Velmora",
    "  Изображения {images_root} «Оригинальные изображения — только просмотр»",
    "    TOP {image_slot}",
    "    BOTTOM {image_slot}",
    "    MIDDLE 1 {image_slot}",
    "    MIDDLE 2 {image_slot}",
    "    MIDDLE 3 {image_slot}",
    "  Слои {layers_root}",
    "    Рабочие копии {working_layers_root}",
    "      (нет рабочих копий) (disabled)",
    "    Слои Crop {crop_layers_root}",
    "      (нет слоёв Crop) (disabled)",
    "    Слои CAD {cad_layers_root}",
    "      (нет слоёв CAD) (disabled)",
    "  PCB {pcb_root}",
    "    Чистая PCB {pcb_clean_view_action} «Вид платы без фотографии из тех же CAD-объектов»",
    "    PCB GERBER {pcb_gerber_root} «Производное представление CAD: Gerber, Drill и Gerber Job»",
    "      Слои {gerber_layers_root}",
    "        (нет слоёв CAD) (disabled)",
    "      Сверловка {gerber_drill_root}",
    "        PTH.drl {gerber_drill_entry} «Металлизированные отверстия VIA/PAD»",
    "        NPTH.drl {gerber_drill_entry} «Неметаллизированные механические отверстия»",
    "      PCB.gbrjob {gerber_job_entry} «Описание полного производственного комплекта»",
    "      Проверить комплект {gerber_validate_action} «Собрать в памяти и выполнить предпроизводственную проверку»",
    "      Правила изготовителя: не заданы {gerber_manufacturer_rules_action} «Задать ограничения VIA и дорожек "
    "выбранной фабрики для проверки перед экспортом»",
    "      Паяльная маска: расширение 0.000 мм; VIA закрыты {gerber_solder_mask_action} «Расширение окон, режим VIA и "
    "минимальная перемычка маски»",
    "      Экспортировать Gerber {gerber_export_action} «Экспортировать полный комплект в новую папку»",
    "      Экспортировать ZIP {gerber_export_zip_action}",
    "      Открыть папку экспорта {gerber_open_export_action} (disabled)",
    "  (фото: 0 из 10) (disabled)",
    "  (производных слоёв: 0, CAD-слоёв: 0) (disabled)",
    "  (экспорта в этом сеансе не было) (disabled)",
    "  Компоненты и посадочные места {component_library} «Просмотр внешнего каталога компонентов и посадочных мест»",
};

// The clean view's entry has the main window's text for the clean PCB page.
QStringList withCleanViewText(QStringList lines) {
    // The Russian text is the key of the lookup, which is why the Russian list can hold it
    // directly and only the English one needs a placeholder. The lines are passed by value, so the
    // shared constant keeps its placeholder.
    const QString clean = Localization::translateText(QStringLiteral("Чистая PCB"), kLanguageEnglish);
    for (QString &line : lines)
        line.replace(QStringLiteral("%CLEAN%"), clean);
    return lines;
}

} // namespace

class TestAppProjectTree : public QObject {
    Q_OBJECT

private slots:
    void emptyProjectInBothLanguages();
    void fullProject();
    void fullProjectInRussian();
    void rebuildDoesNotReachTheCheckHandler();
    void uncheckingTheActiveCadLayerCancelsItsOperation();
};

void TestAppProjectTree::emptyProjectInBothLanguages() {
    MainWindowFixture fixture;
    MainWindowContext &context = fixture.build();
    beginProjectSession(context, QString());
    ProjectWorkspace::refreshProjectTree(context);
    QCOMPARE(dump(context.projectTree), withCleanViewText(kEmptyEnglish));
    // The button stays disabled while there is no photo to copy; the same steps with fullBoard()
    // leave it enabled.
    QVERIFY(!context.workingCopyButton->isEnabled());
    // This is the TOP slot under Images. It has to be expanded even while it holds no photo.
    QVERIFY(context.projectTree->topLevelItem(0)->child(0)->child(0)->isExpanded());

    // The language switch translates the tree in place, and a rebuild in Russian gives the same tree.
    toggleInterfaceLanguage(context);
    // No refresh has run since the switch, so this checks the translation in place; the comparison
    // after the next refresh checks the texts the builder itself writes. Both must give the same
    // list.
    QCOMPARE(dump(context.projectTree), kEmptyRussian);
    ProjectWorkspace::refreshProjectTree(context);
    QCOMPARE(dump(context.projectTree), kEmptyRussian);
    // The tree was last built in Russian, so this switch has to find the English texts starting
    // from Russian ones, the reverse of the first switch.
    toggleInterfaceLanguage(context);
    QCOMPARE(dump(context.projectTree), withCleanViewText(kEmptyEnglish));

    // The tree of the no-project state follows the language too.
    ProjectWorkspace::showNoProjectTree(context);
    // Two switches have brought the window back to English, so this row is expected in English
    // first. The session is still open here; only the tree is drawn as if there were no project.
    QCOMPARE(dump(context.projectTree), QStringList{"(no project open) (disabled)"});
    toggleInterfaceLanguage(context);
    QCOMPARE(dump(context.projectTree), QStringList{"(проект не открыт) (disabled)"});
}

void TestAppProjectTree::fullProject() {
    MainWindowFixture fixture;
    MainWindowContext &context = fixture.build();
    beginProjectSession(context, QString(), fullBoard());
    // The session exists only after beginProjectSession(), and the tree reads it when it is built,
    // so both fields are set between the two calls. The file is called "board.vlm", yet the top
    // row and the Gerber Job entry must follow the project's name.
    context.session->path = fixture.dir.filePath(QStringLiteral("board.vlm"));
    // A remembered export folder enables "Open export folder" and fills the last export row. The
    // test creates no such folder, so the stored path alone is enough for both.
    context.session->lastExportFolder = QStringLiteral("/exports/ECU_7_Gerber");
    ProjectWorkspace::refreshProjectTree(context);
    const QTreeWidget *tree = context.projectTree;
    QVERIFY(context.workingCopyButton->isEnabled());

    // The project name is shown as written, never as markup.
    const QTreeWidgetItem *top = tree->topLevelItem(0);
    QCOMPARE(top->text(0), QStringLiteral("ECU <b>7</b>"));

    // Photos under their slots; one in an unknown slot is not listed.
    const QTreeWidgetItem *images = childByKind(top, QStringLiteral("images_root"));
    QCOMPARE(childTexts(images), QStringList({"TOP", "BOTTOM", "MIDDLE 1", "MIDDLE 2", "MIDDLE 3"}));
    for (int i = 0; i < 5; ++i) {
        QCOMPARE(images->child(i)->childCount(), 1);
        // The roles are compared and not the texts, because the row shows "MIDDLE 1" while the
        // photo's slot is written "MIDDLE_1".
        QCOMPARE(images->child(i)->data(0, ProjectTree::SlotRole).toString(),
                 images->child(i)->child(0)->data(0, ProjectTree::SlotRole).toString());
    }
    QVERIFY(!itemById(tree, QStringLiteral("image_6"), QStringLiteral("image")));

    const QTreeWidgetItem *topPhoto = itemById(tree, QStringLiteral("image_1"), QStringLiteral("image"));
    QVERIFY(topPhoto);
    QCOMPARE(topPhoto->text(0), QStringLiteral("With components — image_1.png [The original can be removed — the "
                                               "layers stay]"));
    QCOMPARE(topPhoto->foreground(0).color(), QColor(80, 190, 120));
    // The tags of the Crop's name stay unescaped here. Qt decides whether a tool tip is rich text
    // by looking for a tag before the first line break, and the first line is just "image_1", so
    // the whole text is shown as plain.
    QCOMPARE(topPhoto->toolTip(0),
             QStringLiteral("image_1\nThe original can be removed — the layers stay\nKept "
                            "without changes of coordinates and underlays:\n• layer_2 — <b>Crop</b> "
                            "top"));
    QCOMPARE(topPhoto->data(0, ProjectTree::SlotRole).toString(), QStringLiteral("TOP"));

    // A photo without a file name shows its id; its working copy has no pixels, so removal is blocked.
    const QTreeWidgetItem *bottomPhoto = itemById(tree, QStringLiteral("image_2"), QStringLiteral("image"));
    QCOMPARE(bottomPhoto->text(0), QStringLiteral("Without components — image_2 [Removal blocked]"));
    QCOMPARE(bottomPhoto->foreground(0).color(), QColor(230, 165, 65));
    // The tool tip first lists the layers that would be kept, then the reasons for the block.
    // layer_6 is in both parts: it depends on image_2 and has no pixels to stand on its own.
    QCOMPARE(bottomPhoto->toolTip(0),
             QStringLiteral("image_2\nRemoval blocked\nKept without changes of coordinates and underlays:\n• layer_6 — "
                            "Old copy\nReasons:\n• layer_6 — Old copy — no confirmed standalone copy/Crop"));
    const QTreeWidgetItem *middlePhoto = itemById(tree, QStringLiteral("image_3"), QStringLiteral("image"));
    // No layer names image_3 as its source, so the label is the plain "Can be removed" without the
    // note about layers staying.
    QCOMPARE(middlePhoto->text(0), QStringLiteral("With components — image_3.png [Can be removed]"));

    // Derived layers by kind, with their roles.
    const QTreeWidgetItem *layers = childByKind(top, QStringLiteral("layers_root"));
    QCOMPARE(childTexts(childByKind(layers, QStringLiteral("working_layers_root"))),
             QStringList({"top side.rev2", "Old copy"}));
    QCOMPARE(childTexts(childByKind(layers, QStringLiteral("crop_layers_root"))), QStringList{"<b>Crop</b> top"});
    // The synchronization mark comes before the lock mark. "Sketch" belongs to no group and is not
    // locked, so it has neither.
    QCOMPARE(childTexts(childByKind(layers, QStringLiteral("cad_layers_root"))),
             QStringList({"CAD TOP [MASTER] [LOCKED]", "CAD BOTTOM [SYNC]", "Sketch"}));
    const QTreeWidgetItem *copy = itemById(tree, QStringLiteral("layer_1"), QStringLiteral("layer"));
    QCOMPARE(copy->toolTip(0), QStringLiteral("Working layer: top side.rev2"));
    // A name that could pass for markup is shown as written in the tool tip too.
    const QTreeWidgetItem *crop = itemById(tree, QStringLiteral("layer_2"), QStringLiteral("layer"));
    QCOMPARE(crop->data(0, ProjectTree::PlainToolTipRole).toString(), QStringLiteral("Working layer: <b>Crop</b> top"));
    // Here the tag is on the first line, so Qt would take the text for rich text and show "Crop"
    // in bold. The tool tip is therefore stored as escaped HTML, with the unescaped text kept
    // beside it in PlainToolTipRole.
    QCOMPARE(crop->toolTip(0),
             Qt::convertFromPlainText(QStringLiteral("Working layer: <b>Crop</b> top"), Qt::WhiteSpaceNormal));
    QVERIFY(crop->toolTip(0).contains(QStringLiteral("&lt;b&gt;")));

    const QTreeWidgetItem *master = itemById(tree, QStringLiteral("cad_layer_3"), QStringLiteral("cad_layer"));
    // The check mark stands for the layer's visibility: cad_layer_3 is hidden and unchecked,
    // cad_layer_4 is visible and checked. Being locked does not take away the check box.
    QCOMPARE(master->checkState(0), Qt::Unchecked);
    QVERIFY(master->flags() & Qt::ItemIsUserCheckable);
    QCOMPARE(master->toolTip(0), QStringLiteral("Top Copper | opacity 100% | locked"));
    QCOMPARE(master->foreground(0).color(), QColor(255, 0, 0));
    // Reads the middle of the 12 by 12 icon, away from its edges, where the layer's own colour is
    // expected.
    QCOMPARE(master->icon(0).pixmap(12, 12).toImage().pixelColor(6, 6), QColor(255, 0, 0));
    const QTreeWidgetItem *member = itemById(tree, QStringLiteral("cad_layer_4"), QStringLiteral("cad_layer"));
    QCOMPARE(member->checkState(0), Qt::Checked);
    QCOMPARE(member->toolTip(0), QStringLiteral("Bottom Copper | opacity 33% | editable"));
    const QTreeWidgetItem *plain = itemById(tree, QStringLiteral("cad_layer_5"), QStringLiteral("cad_layer"));
    QCOMPARE(plain->toolTip(0), QStringLiteral("CAD MIDDLE_1 | opacity 100% | editable"));

    // The Gerber branch: one entry per CAD layer, named by its role, and the package entries.
    const QTreeWidgetItem *gerber =
        childByKind(childByKind(top, QStringLiteral("pcb_root")), QStringLiteral("pcb_gerber_root"));
    QCOMPARE(childTexts(childByKind(gerber, QStringLiteral("gerber_layers_root"))),
             QStringList({"Top Copper", "Bottom Copper", "Sketch"}));
    // The kind picks the second row of this layer. It takes the layer's colour as the CAD row
    // does, but its tool tip only says where it is derived from.
    const QTreeWidgetItem *entry = itemById(tree, QStringLiteral("cad_layer_4"), QStringLiteral("gerber_layer_entry"));
    QCOMPARE(entry->foreground(0).color(), QColor(0, 0, 255));
    QCOMPARE(entry->toolTip(0), QStringLiteral("Derived from the corresponding CAD layer"));
    // Skips the first two children, Layers and Drill, which are branches, and compares the package
    // entries after them.
    QCOMPARE(childTexts(gerber).mid(2),
             QStringList({"ECU_b_7_b_.gbrjob", "Check package", "Manufacturer rules: Fab 6/6",
                          "Solder mask: expansion 0.050 mm; VIAs open: 2", "Export Gerber", "Export ZIP",
                          "Open export folder"}));
    QVERIFY(!childByKind(gerber, QStringLiteral("gerber_open_export_action"))->isDisabled());
    // The first three children are Images, Layers and PCB; the next three are the summary rows
    // compared here.
    QCOMPARE(childTexts(top).mid(3, 3), QStringList({"(photos: 6 of 10)", "(derived layers: 6, CAD layers: 3)",
                                                     "(last export: /exports/ECU_7_Gerber)"}));

    // The first item with a layer's id is its CAD layer entry, before its Gerber entry.
    QCOMPARE(ProjectTree::findItemById(context.projectTree, QStringLiteral("cad_layer_4")), member);
}

void TestAppProjectTree::fullProjectInRussian() {
    MainWindowFixture fixture;
    MainWindowContext &context = fixture.build();
    beginProjectSession(context, QString(), fullBoard());
    // The language is switched before the refresh, so the rows with real data are built in Russian
    // and not translated afterwards. Their dump is the reference for the round trip at the end.
    toggleInterfaceLanguage(context);
    ProjectWorkspace::refreshProjectTree(context);
    const QTreeWidget *tree = context.projectTree;
    const QStringList russian = dump(tree);

    QCOMPARE(itemById(tree, QStringLiteral("image_2"), QStringLiteral("image"))->text(0),
             QStringLiteral("Без компонентов — image_2 [Удаление заблокировано]"));
    QCOMPARE(itemById(tree, QStringLiteral("image_2"), QStringLiteral("image"))->toolTip(0),
             QStringLiteral("image_2\nУдаление заблокировано\nСохраняются без изменения координат и подложек:\n• "
                            "layer_6 — Old copy\nПричины:\n• layer_6 — Old copy — нет подтверждённой самостоятельной "
                            "копии/Crop"));
    QCOMPARE(itemById(tree, QStringLiteral("cad_layer_4"), QStringLiteral("cad_layer"))->toolTip(0),
             QStringLiteral("Нижняя медь | непрозрачность 33% | редактируемый"));
    // Layer names and the bracketed marks are the same in both languages, so this text must equal
    // the English one.
    QCOMPARE(itemById(tree, QStringLiteral("cad_layer_3"), QStringLiteral("cad_layer"))->text(0),
             QStringLiteral("CAD TOP [MASTER] [LOCKED]"));
    // The line must match a whole row of the dump, including the six spaces of depth 3 and the
    // tool tip. The manufacturer's name is inserted into the translated text unchanged.
    QVERIFY(russian.contains(QStringLiteral("      Правила изготовителя: Fab 6/6 {gerber_manufacturer_rules_action} "
                                            "«Задать ограничения VIA и дорожек выбранной фабрики для проверки перед "
                                            "экспортом»")));
    QVERIFY(russian.contains(QStringLiteral("      Паяльная маска: расширение 0.050 мм; открыто VIA: 2 "
                                            "{gerber_solder_mask_action} «Расширение окон, режим VIA и минимальная "
                                            "перемычка маски»")));

    // Switching to English and back gives exactly the tree built in Russian.
    toggleInterfaceLanguage(context);
    // Makes sure the switch did change the tree. Without this, the last comparison would also pass
    // if switching did nothing at all.
    QVERIFY(dump(tree) != russian);
    toggleInterfaceLanguage(context);
    QCOMPARE(dump(tree), russian);
}

void TestAppProjectTree::rebuildDoesNotReachTheCheckHandler() {
    MainWindowFixture fixture;
    MainWindowContext &context = fixture.build();
    beginProjectSession(context, QString(), fullBoard());
    // The spy is attached after the session has begun, so it counts just the two refreshes below.
    // The second one matters too, because it replaces a tree that already has rows.
    QSignalSpy changes(context.projectTree, &QTreeWidget::itemChanged);
    ProjectWorkspace::refreshProjectTree(context);
    ProjectWorkspace::refreshProjectTree(context);
    // Setting check states while building would normally emit itemChanged and look like the user's
    // clicks, so a rebuild must keep the signal back.
    QCOMPARE(changes.count(), 0);
    // The signals must work again after the rebuild, or later clicks on the check boxes would have
    // no effect.
    QVERIFY(!context.projectTree->signalsBlocked());
    // The layers keep the visibility fullBoard() gave them, one hidden and one shown, so the
    // rebuild wrote nothing back to the project.
    QVERIFY(!context.project->findLayer(QStringLiteral("cad_layer_3"))->isVisible());
    QVERIFY(context.project->findLayer(QStringLiteral("cad_layer_4"))->isVisible());
}

void TestAppProjectTree::uncheckingTheActiveCadLayerCancelsItsOperation() {
    MainWindowFixture fixture;
    MainWindowContext &context = fixture.build();
    beginProjectSession(context, QString(), fullBoard());
    ProjectWorkspace::refreshProjectTree(context);
    QVERIFY(switchActiveLayerById(context, QStringLiteral("cad_layer_4"), true));
    int cancels = 0;
    context.canvas->setStateChangedCallback([&cancels] { ++cancels; });
    // Starts the count from zero here, so a call made while the callback was being installed is
    // left out.
    cancels = 0;

    // Another CAD layer: hidden, nothing of the canvas ends.
    QTreeWidgetItem *plain = itemById(context.projectTree, QStringLiteral("cad_layer_5"), QStringLiteral("cad_layer"));
    // Setting the state from code emits itemChanged just as a click does, so this goes through the
    // window's real handler.
    plain->setCheckState(0, Qt::Unchecked);
    QVERIFY(!context.project->findLayer(QStringLiteral("cad_layer_5"))->isVisible());
    QCOMPARE(cancels, 0);

    // The active CAD layer: hidden and its running operation ended.
    QTreeWidgetItem *active = itemById(context.projectTree, QStringLiteral("cad_layer_4"), QStringLiteral("cad_layer"));
    active->setCheckState(0, Qt::Unchecked);
    QVERIFY(!context.project->findLayer(QStringLiteral("cad_layer_4"))->isVisible());
    // Hiding the active layer reports exactly one state change, and showing it again below adds
    // none, so the count stays at 1.
    QCOMPARE(cancels, 1);
    active->setCheckState(0, Qt::Checked);
    QVERIFY(context.project->findLayer(QStringLiteral("cad_layer_4"))->isVisible());
    QCOMPARE(cancels, 1);

    // A project copy that shares the lists (as a snapshot does) makes the write detach them; the canvas stays
    // bound to the project's own record.
    const CADProject snapshot = *context.project;
    // The lists are implicitly shared with the snapshot, so writing the visibility first copies
    // them and moves the project's layers to new storage. A pointer the canvas kept from before
    // would then lead to the snapshot's record.
    active->setCheckState(0, Qt::Unchecked);
    // Compares addresses, not ids: a stale record would have the same id and still be the wrong
    // one.
    QCOMPARE(context.canvas->activeLayer(), context.project->findLayer(QStringLiteral("cad_layer_4")));
    // The snapshot must keep the old visibility. If the write had gone into the shared record, the
    // layer would be hidden here as well.
    QVERIFY(snapshot.findLayer(QStringLiteral("cad_layer_4"))->isVisible());
}

QTEST_MAIN(TestAppProjectTree)
#include "test_app_projecttree.moc"
