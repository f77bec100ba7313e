#include "applicationmenutranslator.h"
#include "builtinfootprints.h"
#include "catalogfile.h"
#include "footprinteditordialog.h"
#include "librarydialogfixtures.h"
#include "libraryfixtures.h"
#include "librarylock.h"
#include "objectidentity.h"
#include "projectimage.h"
#include "uitextcatalog.h"

#include <QComboBox>
#include <QDoubleSpinBox>
#include <QGraphicsPathItem>
#include <QGraphicsRectItem>
#include <QGraphicsScene>
#include <QGraphicsSimpleTextItem>
#include <QGraphicsView>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QToolButton>
#include <QtTest>

#include <cmath>
#include <limits>
#include <memory>

using namespace ComponentLibrary;
using FootprintGenerator::EditorDialog;
namespace L = LibraryFixtures;

namespace {

// The dialog over a temporary library, with scripted prompts and the catalogs it hands back.
struct EditorFixture {
    explicit EditorFixture(const ComponentCatalog &catalog = ComponentCatalog()) {
        root = temp.filePath(QStringLiteral("library"));
        dialog = std::make_unique<EditorDialog>(root, catalog);
        dialog->setDialogServices(prompts.services());
        dialog->setCatalogSavedCallback([this](const ComponentCatalog &c) { savedCatalogs << c; });
    }

    template <typename T> T *child(const char *name) const {
        T *widget = dialog->findChild<T *>(QString::fromLatin1(name));
        if (!widget)
            qWarning("no child %s", name);
        return widget;
    }
    QComboBox *padChoice() const { return child<QComboBox>("footprintPadChoice"); }
    QTableWidget *table() const { return child<QTableWidget>("footprintPads"); }
    QGraphicsView *view() const { return child<QGraphicsView>("footprintPreview"); }
    QDoubleSpinBox *panelValue(int column) const {
        return dialog->findChild<QDoubleSpinBox *>(QStringLiteral("selectedPadValue%1").arg(column));
    }
    QString status() const { return child<QLabel>("footprintEditorStatus")->text(); }
    void click(const char *name) const { child<QPushButton>(name)->click(); }

    bool selectPad(const QString &number) const {
        for (int i = 0; i < padChoice()->count(); ++i) {
            if (padChoice()->itemText(i) == QStringLiteral("Площадка ") + number) {
                padChoice()->setCurrentIndex(i);
                return true;
            }
        }
        return false;
    }
    void chooseTemplate(const QString &id) const {
        for (int i = 0; i < dialog->templates().size(); ++i)
            if (dialog->templates().at(i).id == id)
                child<QComboBox>("footprintTemplates")->setCurrentIndex(i);
    }
    bool waitForSave() const {
        return QTest::qWaitFor([this] { return !dialog->isSaving(); }, 10000);
    }

    // The pad shapes drawn in the preview, by pad id.
    QHash<QString, QGraphicsPathItem *> padItems() const {
        QHash<QString, QGraphicsPathItem *> items;
        for (QGraphicsItem *item : view()->scene()->items())
            if (auto *path = qgraphicsitem_cast<QGraphicsPathItem *>(item))
                items.insert(path->data(0).toString(), path);
        return items;
    }
    QGraphicsSimpleTextItem *numberItem(const QString &number) const {
        for (QGraphicsItem *item : view()->scene()->items())
            if (auto *text = qgraphicsitem_cast<QGraphicsSimpleTextItem *>(item); text && text->text() == number)
                return text;
        return nullptr;
    }

    QTemporaryDir temp;
    QString root;
    ScriptedDialogServices prompts;
    QList<ComponentCatalog> savedCatalogs;
    std::unique_ptr<EditorDialog> dialog;
};

FootprintDefinition libraryFootprint(const QString &id, int pads) {
    FootprintDefinition footprint = chip0603Footprint();
    footprint.id = id;
    footprint.version = QStringLiteral("1");
    footprint.display_name = id;
    footprint.pads.clear();
    for (int i = 1; i <= pads; ++i)
        footprint.pads.append(makeBuiltinPad(i, QPointF(i, 0.0), QSizeF(0.5, 0.5), 0.0));
    return footprint;
}

// The polygon of a pad's shape in millimetres of the footprint, as the preview draws it (50 units a millimetre).
QPolygonF previewPolygonMillimeters(const QGraphicsPathItem *item) {
    return QTransform::fromScale(1.0 / 50.0, 1.0 / 50.0).map(item->path().toFillPolygon());
}

bool samePoints(const QPolygonF &a, const QPolygonF &b) {
    for (const QPointF &p : a) {
        bool found = false;
        for (const QPointF &q : b)
            found = found || QLineF(p, q).length() < 1e-9;
        if (!found)
            return false;
    }
    return true;
}

} // namespace

class TestFootprintEditor : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void constructionAndTemplates();
    void padNumberingOnAddAndRemove();
    void padCapOf256();
    void duplicateNumbersDisableBothSaves();
    void discardQuestion();
    void saveAsName();
    void savesVersionsAndCopies();
    void refusedSaveWarnsAndKeepsEdits();
    void wheelZoomStopsAtLimits();
    void clickOnPadOrNumberSelectsPad();
    void valueRanges();
    void savedFootprintIsPlacedAsDrawn();
    void sot23PinThreeIsAbove();
    void followsInterfaceLanguage();
};

void TestFootprintEditor::initTestCase() {
    QStandardPaths::setTestModeEnabled(true);
}

void TestFootprintEditor::constructionAndTemplates() {
    ComponentCatalog catalog;
    FootprintDefinition drilled = libraryFootprint(QStringLiteral("drilled"), 2);
    drilled.pads[1].drill_diameter_mm = 0.2;
    FootprintDefinition nanDrill = libraryFootprint(QStringLiteral("nan-drill"), 2);
    nanDrill.pads[0].drill_diameter_mm = std::numeric_limits<double>::quiet_NaN();
    FootprintDefinition throughHole = libraryFootprint(QStringLiteral("tht"), 2);
    throughHole.mount_technology = MountTechnology::THROUGH_HOLE;
    const FootprintDefinition wide = libraryFootprint(QStringLiteral("wide"), 256);
    const FootprintDefinition tooWide = libraryFootprint(QStringLiteral("too-wide"), 257);
    const FootprintDefinition plain = libraryFootprint(QStringLiteral("plain"), 3);
    catalog.footprints = {drilled, wide, nanDrill, throughHole, tooWide, plain};
    EditorFixture f(catalog);

    QCOMPARE(f.dialog->objectName(), QStringLiteral("footprintEditorDialog"));
    QCOMPARE(f.dialog->windowTitle(), QStringLiteral("Генератор / редактор футпринтов — SMD"));
    QList<FootprintDefinition> expected = builtinFootprints();
    expected << wide << plain;
    QCOMPARE(f.dialog->templates(), expected);
    auto *box = f.child<QComboBox>("footprintTemplates");
    QCOMPARE(box->count(), expected.size());
    QCOMPARE(box->itemText(0), QStringLiteral("0402 (1005 Metric)  [2.0]"));
    QCOMPARE(box->itemText(box->count() - 1), QStringLiteral("plain  [1]"));

    // The 0603 chip is loaded, nothing is unsaved, and the preview is ready to be fitted.
    QCOMPARE(f.dialog->currentFootprint(), chip0603Footprint());
    QCOMPARE(f.dialog->footprintFromEditor(), chip0603Footprint());
    QCOMPARE(box->currentIndex(), 1);
    QVERIFY(!f.dialog->hasUnsavedChanges());
    QCOMPARE(f.status(), QStringLiteral("Предпросмотр. Перед производством проверьте размеры, зазоры и "
                                        "соответствие корпусу."));
    QCOMPARE(f.padChoice()->count(), 2);
    QCOMPARE(f.padChoice()->currentText(), QStringLiteral("Площадка 1"));
    QVERIFY(f.child<QPushButton>("saveFootprint")->isEnabled());
    QVERIFY(!f.table()->isVisibleTo(f.dialog.get()));
    f.child<QToolButton>("footprintAdvanced")->click();
    QVERIFY(f.table()->isVisibleTo(f.dialog.get()));
    QCOMPARE(f.child<QToolButton>("footprintAdvanced")->arrowType(), Qt::DownArrow);
    QCOMPARE(f.table()->horizontalHeaderItem(7)->text(), QStringLiteral("Радиус %"));

    f.dialog->show();
    QVERIFY(QTest::qWaitForWindowExposed(f.dialog.get()));
    QTRY_VERIFY(f.view()->transform().m11() > 1.0); // fitted once visible
    QVERIFY(f.view()->mapToScene(f.view()->viewport()->rect()).boundingRect().contains(f.dialog->previewBounds()));
}

void TestFootprintEditor::padNumberingOnAddAndRemove() {
    EditorFixture f;
    f.click("addFootprintPad");
    FootprintDefinition footprint = f.dialog->footprintFromEditor();
    QCOMPARE(footprint.pads.size(), 3);
    const FootprintPad added = footprint.pads.last();
    QCOMPARE(added.pin_number, QStringLiteral("3"));
    QCOMPARE(added.center_mm, QPointF(3.0, 0.0));
    QCOMPARE(added.size_mm, QSizeF(0.8, 0.95));
    QCOMPARE(added.shape, PadShape::ROUNDED_RECTANGLE);
    QCOMPARE(added.roundrect_radius_ratio, 0.25);
    QVERIFY(added.id.startsWith(QStringLiteral("pad_")));
    QCOMPARE(f.padChoice()->currentText(), QStringLiteral("Площадка 3"));
    QCOMPARE(f.panelValue(2)->value(), 3.0);
    QVERIFY(f.dialog->hasUnsavedChanges());

    QVERIFY(f.selectPad(QStringLiteral("2")));
    f.click("removeFootprintPad");
    QCOMPARE(f.dialog->footprintFromEditor().pads.size(), 2);
    QCOMPARE(f.padChoice()->currentText(), QStringLiteral("Площадка 1"));
    f.click("addFootprintPad");
    footprint = f.dialog->footprintFromEditor();
    QCOMPARE(footprint.pads.last().pin_number, QStringLiteral("2"));
    QCOMPARE(footprint.pads.last().center_mm, QPointF(2.0, 0.0));
    QCOMPARE(footprint.pin_one_pad_id, QStringLiteral("pad_1"));

    // Without pads there is nothing to select or remove, and nothing to save.
    f.click("removeFootprintPad");
    f.click("removeFootprintPad");
    f.click("removeFootprintPad");
    QCOMPARE(f.table()->rowCount(), 0);
    QCOMPARE(f.padChoice()->currentIndex(), -1);
    QVERIFY(!f.child<QLineEdit>("selectedPadNumber")->isEnabled());
    QVERIFY(!f.child<QPushButton>("saveFootprint")->isEnabled());
    QVERIFY(f.status().contains(QStringLiteral("At least one footprint pad is required.")));
    f.click("removeFootprintPad");
    QCOMPARE(f.table()->rowCount(), 0);
}

void TestFootprintEditor::padCapOf256() {
    ComponentCatalog catalog;
    catalog.footprints = {libraryFootprint(QStringLiteral("wide"), 255)};
    EditorFixture f(catalog);
    f.chooseTemplate(QStringLiteral("wide"));
    f.click("loadFootprintTemplate");
    QCOMPARE(f.table()->rowCount(), 255);
    f.click("addFootprintPad");
    QCOMPARE(f.table()->rowCount(), 256);
    QCOMPARE(f.dialog->footprintFromEditor().pads.last().pin_number, QStringLiteral("256"));
    QVERIFY(f.child<QPushButton>("saveFootprint")->isEnabled());
    f.click("addFootprintPad");
    QCOMPARE(f.table()->rowCount(), 256);
}

void TestFootprintEditor::duplicateNumbersDisableBothSaves() {
    EditorFixture f;
    QVERIFY(f.selectPad(QStringLiteral("2")));
    auto *number = f.child<QLineEdit>("selectedPadNumber");
    number->selectAll();
    QTest::keyClicks(number, QStringLiteral("1"));
    QCOMPARE(f.table()->item(1, 0)->text(), QStringLiteral("1"));
    QVERIFY(!f.child<QPushButton>("saveFootprint")->isEnabled());
    QVERIFY(!f.child<QPushButton>("saveFootprintCopy")->isEnabled());
    QCOMPARE(f.status(), QStringLiteral("Повтор номера площадки: 1"));
    const auto items = f.padItems();
    QCOMPARE(items.size(), 2);
    for (const QGraphicsPathItem *item : items)
        QCOMPARE(item->brush().color(), QColor(QStringLiteral("#ffd568")));
    // The last pad numbered "1" marks pin 1.
    QCOMPARE(f.dialog->footprintFromEditor().pin_one_pad_id, QStringLiteral("pad_2"));

    number->selectAll();
    QTest::keyClicks(number, QStringLiteral("7"));
    QVERIFY(f.child<QPushButton>("saveFootprint")->isEnabled());
    QCOMPARE(f.padItems().value(QStringLiteral("pad_2"))->brush().color(), QColor(QStringLiteral("#e3796d")));
    QCOMPARE(f.padChoice()->currentText(), QStringLiteral("Площадка 7"));
}

void TestFootprintEditor::discardQuestion() {
    EditorFixture f;
    // Nothing changed: no question.
    f.chooseTemplate(QStringLiteral("footprint.sot23_3"));
    f.click("loadFootprintTemplate");
    QVERIFY(f.prompts.log.isEmpty());
    QCOMPARE(f.dialog->currentFootprint(), sot23Footprint());

    // A rename alone is unsaved work; Cancel keeps it.
    f.child<QLineEdit>("footprintName")->setText(QStringLiteral("Renamed"));
    QVERIFY(f.dialog->hasUnsavedChanges());
    f.chooseTemplate(QStringLiteral("footprint.0603_1608metric"));
    f.prompts.questionAnswers = {QMessageBox::Cancel};
    f.click("loadFootprintTemplate");
    const QString question =
        QStringLiteral("question|Несохранённые изменения|Отбросить несохранённые изменения футпринта?");
    QCOMPARE(f.prompts.log, QStringList{question});
    QCOMPARE(f.dialog->footprintFromEditor().display_name, QStringLiteral("Renamed"));

    f.dialog->show();
    f.prompts.questionAnswers = {QMessageBox::Cancel};
    f.dialog->reject();
    QVERIFY(f.dialog->isVisible());
    QCOMPARE(f.prompts.log.size(), 2);

    f.prompts.questionAnswers = {QMessageBox::Discard};
    f.click("loadFootprintTemplate");
    QCOMPARE(f.dialog->currentFootprint(), chip0603Footprint());
    QVERIFY(!f.dialog->hasUnsavedChanges());

    f.child<QDoubleSpinBox>("footprintBodyX")->setValue(2.5);
    f.prompts.questionAnswers = {QMessageBox::Discard};
    f.click("closeFootprintEditor");
    QVERIFY(!f.dialog->isVisible());
    QCOMPARE(f.dialog->result(), int(QDialog::Rejected));
    QCOMPARE(f.prompts.log.size(), 4);
}

void TestFootprintEditor::saveAsName() {
    EditorFixture f;
    f.prompts.textAnswers = {QStringLiteral("   ")};
    f.click("saveFootprintCopy");
    QCOMPARE(f.prompts.log,
             QStringList{QStringLiteral("text|Сохранить футпринт как…|Название нового футпринта в библиотеке:\n"
                                        "Исходный футпринт останется без изменений.|0603 (1608 Metric)")});
    QCOMPARE(f.status(), QStringLiteral("Не сохранено: укажите непустое название футпринта."));
    QVERIFY(!f.dialog->isSaving());
    QVERIFY(!QFile::exists(catalogFilePath(f.root)));

    // Cancel leaves everything as it was.
    f.prompts.textAnswers.clear();
    f.child<QLineEdit>("footprintPackage")->setText(QStringLiteral("0603 chip"));
    const QString status = f.status();
    f.click("saveFootprintCopy");
    QCOMPARE(f.status(), status);
    QVERIFY(f.dialog->hasUnsavedChanges());
    QVERIFY(!QFile::exists(catalogFilePath(f.root)));
    QVERIFY(f.savedCatalogs.isEmpty());
}

void TestFootprintEditor::savesVersionsAndCopies() {
    EditorFixture f;
    f.child<QLineEdit>("footprintName")->setText(QStringLiteral("  My chip "));
    f.click("saveFootprint");
    // The save runs in the background; meanwhile the dialog waits with its buttons locked.
    QVERIFY(f.dialog->isSaving());
    QVERIFY(!f.child<QPushButton>("saveFootprint")->isEnabled());
    QVERIFY(!f.child<QPushButton>("saveFootprintCopy")->isEnabled());
    QCOMPARE(f.status(), QStringLiteral("Сохранение футпринта в библиотеку…"));
    f.dialog->reject(); // no closing during a save
    QVERIFY(f.waitForSave());
    QVERIFY(f.child<QPushButton>("saveFootprint")->isEnabled());

    const FootprintDefinition first = f.dialog->currentFootprint();
    QVERIFY(first.id.startsWith(kUserFootprintIdPrefix));
    QCOMPARE(first.version, QStringLiteral("1"));
    QCOMPARE(first.display_name, QStringLiteral("My chip"));
    QCOMPARE(f.child<QLineEdit>("footprintName")->text(), QStringLiteral("My chip"));
    QVERIFY(!f.dialog->hasUnsavedChanges());
    QCOMPARE(f.status(), QStringLiteral("Сохранено: My chip, версия 1\n") + catalogFilePath(f.root));
    QCOMPARE(f.savedCatalogs.size(), 1);
    ComponentCatalog stored;
    QVERIFY(readCatalogFile(f.root, stored));
    QCOMPARE(f.savedCatalogs.last(), stored);
    QCOMPARE(f.dialog->templates().last(), first);
    auto *box = f.child<QComboBox>("footprintTemplates");
    QCOMPARE(box->currentIndex(), box->count() - 1);
    QCOMPARE(box->currentText(), QStringLiteral("My chip  [1]"));

    // A further version keeps the id; a copy becomes a footprint of its own.
    f.click("saveFootprint");
    QVERIFY(f.waitForSave());
    QCOMPARE(f.dialog->currentFootprint().id, first.id);
    QCOMPARE(f.dialog->currentFootprint().version, QStringLiteral("2"));
    f.prompts.textAnswers = {QStringLiteral(" Copy ")};
    f.click("saveFootprintCopy");
    QVERIFY(f.waitForSave());
    const FootprintDefinition copy = f.dialog->currentFootprint();
    QVERIFY(copy.id.startsWith(kUserFootprintIdPrefix) && copy.id != first.id);
    QCOMPARE(copy.version, QStringLiteral("1"));
    QCOMPARE(copy.display_name, QStringLiteral("Copy"));
    QCOMPARE(f.child<QLineEdit>("footprintName")->text(), QStringLiteral("Copy"));
    QCOMPARE(f.savedCatalogs.size(), 3);
    QCOMPARE(f.savedCatalogs.last().footprints.size(), 3);
    QCOMPARE(box->count(), builtinFootprints().size() + 3);
    QVERIFY(!f.prompts.log.join(QLatin1Char(' ')).contains(QStringLiteral("warning")));
}

void TestFootprintEditor::refusedSaveWarnsAndKeepsEdits() {
    EditorFixture f;
    QVERIFY(ensureLibrary(f.root));
    const QByteArray before = L::readFile(catalogFilePath(f.root));
    f.child<QLineEdit>("footprintName")->setText(QStringLiteral("Busy"));
    {
        const auto lock = tryLockLibrary(f.root);
        QVERIFY(lock);
        f.click("saveFootprint");
        QVERIFY(f.waitForSave());
    }
    QCOMPARE(f.prompts.log, QStringList{QStringLiteral("warning|Не сохранено|Библиотека занята. Повторите "
                                                       "сохранение после импорта.")});
    QVERIFY(f.dialog->hasUnsavedChanges());
    QCOMPARE(f.dialog->footprintFromEditor().display_name, QStringLiteral("Busy"));
    QCOMPARE(f.dialog->currentFootprint(), chip0603Footprint());
    QVERIFY(f.child<QPushButton>("saveFootprint")->isEnabled());
    QVERIFY(f.child<QLineEdit>("footprintName")->isEnabled());
    QVERIFY(f.savedCatalogs.isEmpty());
    QCOMPARE(L::readFile(catalogFilePath(f.root)), before);
}

void TestFootprintEditor::wheelZoomStopsAtLimits() {
    EditorFixture f;
    f.dialog->show();
    QVERIFY(QTest::qWaitForWindowExposed(f.dialog.get()));
    QWidget *viewport = f.view()->viewport();
    const QPointF centre = QRectF(viewport->rect()).center();
    auto turn = [&](int notches) {
        for (int i = 0; i < std::abs(notches); ++i) {
            QWheelEvent wheel(centre, viewport->mapToGlobal(centre), QPoint(), QPoint(0, notches > 0 ? 120 : -120),
                              Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
            QApplication::sendEvent(viewport, &wheel);
            QVERIFY(wheel.isAccepted());
        }
    };
    turn(200);
    double scale = f.view()->transform().m11();
    QVERIFY(scale <= 500.0 && scale * 1.15 > 500.0);
    turn(400 * -1);
    scale = f.view()->transform().m11();
    QVERIFY(scale >= 0.005 && scale / 1.15 < 0.005);
    // The fit button brings the footprint back into view.
    f.click("fitFootprintPreview");
    QVERIFY(f.view()->mapToScene(viewport->rect()).boundingRect().contains(f.dialog->previewBounds()));
}

void TestFootprintEditor::clickOnPadOrNumberSelectsPad() {
    EditorFixture f;
    f.dialog->show();
    QVERIFY(QTest::qWaitForWindowExposed(f.dialog.get()));
    QTRY_VERIFY(f.view()->transform().m11() > 1.0);
    QCOMPARE(f.padChoice()->currentText(), QStringLiteral("Площадка 1"));

    QGraphicsSimpleTextItem *number = f.numberItem(QStringLiteral("2"));
    QVERIFY(number);
    QTest::mouseClick(f.view()->viewport(), Qt::LeftButton, {},
                      f.view()->mapFromScene(number->sceneBoundingRect().center()));
    QCOMPARE(f.padChoice()->currentText(), QStringLiteral("Площадка 2"));
    QCOMPARE(f.table()->currentRow(), 1);
    QCOMPARE(f.panelValue(2)->value(), 0.68);
    // The chosen pad is outlined, the other is not.
    const auto items = f.padItems();
    QCOMPARE(items.value(QStringLiteral("pad_2"))->pen().color(), QColor(QStringLiteral("#45e5ff")));
    QCOMPARE(items.value(QStringLiteral("pad_1"))->pen().style(), Qt::NoPen);

    // A click on a pad's copper away from its number.
    const QRectF pad1 = items.value(QStringLiteral("pad_1"))->sceneBoundingRect();
    QTest::mouseClick(f.view()->viewport(), Qt::LeftButton, {},
                      f.view()->mapFromScene(QPointF(pad1.center().x(), pad1.top() + pad1.height() * 0.1)));
    QCOMPARE(f.padChoice()->currentText(), QStringLiteral("Площадка 1"));
}

void TestFootprintEditor::valueRanges() {
    EditorFixture f;
    QDoubleSpinBox *angle = f.panelValue(6);
    angle->setValue(-1000.0);
    QCOMPARE(angle->value(), -1000.0);
    QCOMPARE(f.dialog->footprintFromEditor().pads.first().rotation_degrees, -1000.0);
    angle->setValue(361.0);
    QCOMPARE(angle->value(), 360.0);
    QCOMPARE(angle->decimals(), 4);
    QCOMPARE(angle->singleStep(), 0.05);
    QVERIFY(!angle->keyboardTracking());

    // The radius is edited in percent, and only for rounded rectangles.
    QDoubleSpinBox *radius = f.panelValue(7);
    QCOMPARE(radius->value(), 25.0);
    radius->setValue(40.0);
    QCOMPARE(f.dialog->footprintFromEditor().pads.first().roundrect_radius_ratio, 0.4);
    f.child<QComboBox>("selectedPadShape")->setCurrentIndex(2);
    QCOMPARE(f.dialog->footprintFromEditor().pads.first().shape, PadShape::ROUND);
    QVERIFY(!radius->isEnabled());
    QVERIFY(!f.table()->cellWidget(0, 7)->isEnabled());
    QVERIFY(f.status().contains(QStringLiteral("У круга ширина и высота должны совпадать: 1")));
}

void TestFootprintEditor::savedFootprintIsPlacedAsDrawn() {
    EditorFixture f;
    // Pad "1" to the upper left as the preview shows it, pad "2" a plain rectangle turned by 30 degrees.
    QVERIFY(f.selectPad(QStringLiteral("1")));
    f.panelValue(2)->setValue(-1.0);
    f.panelValue(3)->setValue(-1.0);
    QVERIFY(f.selectPad(QStringLiteral("2")));
    f.child<QComboBox>("selectedPadShape")->setCurrentIndex(0);
    f.panelValue(6)->setValue(30.0);

    const auto items = f.padItems();
    const QPointF pin1OnScreen = items.value(QStringLiteral("pad_1"))->sceneBoundingRect().center();
    QVERIFY(pin1OnScreen.x() < 0.0 && pin1OnScreen.y() < 0.0); // scene y grows downwards, as on screen

    f.click("saveFootprint");
    QVERIFY(f.waitForSave());
    const FootprintDefinition saved = f.dialog->currentFootprint();
    QCOMPARE(saved.pads[0].center_mm, QPointF(-1.0, -1.0));
    QCOMPARE(saved.pads[1].rotation_degrees, 30.0);

    // Placed unmirrored at rotation 0 on a TOP layer of 0.1 mm per pixel.
    ProjectImage layer;
    layer.setCalibrationPixels(100.0);
    layer.setCalibrationMillimeters(10.0);
    ComponentInstance instance;
    instance.board_side = BoardSide::TOP;
    instance.position_mm = QPointF(20.0, 15.0);
    instance.definition_snapshot.footprint = saved;
    const QPointF centrePixel = layer.mapMillimetersToPixel(instance.position_mm);
    const QPointF pin1Pixel = layer.mapMillimetersToPixel(mapFootprintPadCenterToBoard(instance, saved.pads[0]));
    QVERIFY(pin1Pixel.x() < centrePixel.x() && pin1Pixel.y() < centrePixel.y());

    // The turned pad: where the board puts it, where this preview draws it and where the library preview
    // (footprint millimetres as scene, the pad's rotation as item rotation) draws it, all agree.
    const FootprintPad &turned = saved.pads[1];
    QPolygonF onBoard = footprintPadBoardPolygon(instance, turned);
    onBoard.translate(-instance.position_mm);
    QVERIFY(samePoints(onBoard, previewPolygonMillimeters(items.value(QStringLiteral("pad_2")))));
    QGraphicsRectItem libraryPreview(QRectF(-turned.size_mm.width() / 2, -turned.size_mm.height() / 2,
                                            turned.size_mm.width(), turned.size_mm.height()));
    libraryPreview.setPos(turned.center_mm);
    libraryPreview.setRotation(turned.rotation_degrees);
    QVERIFY(samePoints(onBoard, libraryPreview.mapToScene(libraryPreview.rect())));
}

void TestFootprintEditor::sot23PinThreeIsAbove() {
    EditorFixture f;
    f.chooseTemplate(QStringLiteral("footprint.sot23_3"));
    f.click("loadFootprintTemplate");
    const auto items = f.padItems();
    const double pin3 = items.value(QStringLiteral("pad_3"))->sceneBoundingRect().center().y();
    QVERIFY(pin3 < items.value(QStringLiteral("pad_1"))->sceneBoundingRect().center().y());
    QVERIFY(pin3 < items.value(QStringLiteral("pad_2"))->sceneBoundingRect().center().y());

    ProjectImage layer;
    layer.setCalibrationPixels(100.0);
    layer.setCalibrationMillimeters(10.0);
    ComponentInstance instance;
    instance.board_side = BoardSide::TOP;
    instance.position_mm = QPointF(5.0, 5.0);
    const FootprintDefinition sot23 = sot23Footprint();
    auto pixelY = [&](int index) {
        return layer.mapMillimetersToPixel(mapFootprintPadCenterToBoard(instance, sot23.pads[index])).y();
    };
    QVERIFY(pixelY(2) < pixelY(0) && pixelY(2) < pixelY(1));
}

void TestFootprintEditor::followsInterfaceLanguage() {
    Localization::ApplicationMenuTranslator translator(qApp);
    translator.setLanguage(kLanguageEnglish);
    EditorFixture f;
    f.dialog->show();
    QVERIFY(QTest::qWaitForWindowExposed(f.dialog.get()));
    QCOMPARE(f.dialog->windowTitle(), QStringLiteral("Footprint generator / editor — SMD"));
    QCOMPARE(f.padChoice()->currentText(), QStringLiteral("Pad 1"));
    QCOMPARE(f.table()->horizontalHeaderItem(4)->text(), QStringLiteral("Width"));
    QStringList untranslated;
    for (QWidget *widget : f.dialog->findChildren<QWidget *>()) {
        QStringList texts{widget->toolTip()};
        if (auto *label = qobject_cast<QLabel *>(widget))
            texts << label->text();
        if (auto *button = qobject_cast<QAbstractButton *>(widget))
            texts << button->text();
        if (auto *combo = qobject_cast<QComboBox *>(widget))
            for (int i = 0; i < combo->count(); ++i)
                texts << combo->itemText(i);
        for (const QString &text : texts)
            if (hasCyrillic(text))
                untranslated << text;
    }
    QVERIFY2(untranslated.isEmpty(), qPrintable(untranslated.join(QLatin1String(" | "))));

    // Messages composed later come in the same language.
    f.prompts.textAnswers = {QString()};
    f.click("saveFootprintCopy");
    QCOMPARE(f.status(), QStringLiteral("Not saved: enter a footprint name that is not blank."));
    f.click("saveFootprint");
    QVERIFY(f.waitForSave());
    QCOMPARE(f.status(), QStringLiteral("Saved: 0603 (1608 Metric), version 1\n") + catalogFilePath(f.root));
    f.padChoice()->setCurrentIndex(1);
    f.panelValue(5)->setValue(0.001);
    f.child<QComboBox>("selectedPadShape")->setCurrentIndex(2);
    QVERIFY2(f.status().contains(QStringLiteral("A round pad needs equal width and height: ")), qPrintable(f.status()));
}

QTEST_MAIN(TestFootprintEditor)
#include "test_library_footprinteditor.moc"
