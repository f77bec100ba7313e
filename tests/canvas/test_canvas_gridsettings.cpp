/*
 * Checks how the canvas grid settings are read from and written to an INI file, turned into a grid
 * step, and edited in their dialog. The store holds modes as words and the struct holds them as
 * integers, so the tests follow values across that boundary in both directions, including words
 * and numbers it does not know. Loading, saving and the dialog are all held to the same normalised
 * form. Tests that touch a file use their own temporary folder, so the user's real settings are
 * neither read nor changed.
 */
#include "applicationsettings.h"
#include "canvasgridsettings.h"
#include "canvasgridsettingsdialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QSettings>
#include <QSlider>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTest>

#include <limits>

// Table-driven slots come in pairs: the _data slot lists the rows and its partner runs once for
// each. The integers used throughout are unit 0 mm and 1 px, guide 0 cursor, 1 point and 2
// crosshair, background 0 circuit, 1 black and 2 gray.
class CanvasGridSettingsTest : public QObject {
    Q_OBJECT

private slots:
    void storedTexts_data();
    void storedTexts();
    void emptyStoreGivesTheDefaults();
    void saveWritesAllKeys_data();
    void saveWritesAllKeys();
    void gridStep_data();
    void gridStep();
    void dialogRoundTrip();
};

// Each row stores one key and names the one field it should affect. The words are matched by exact
// case, and an unmatched word gives the default mode instead of an error.
void CanvasGridSettingsTest::storedTexts_data() {
    QTest::addColumn<QString>("key");
    QTest::addColumn<QVariant>("stored");
    QTest::addColumn<QString>("field");
    QTest::addColumn<QVariant>("loaded");

    QTest::newRow("unit PX is millimetres") << "canvas/grid/unit" << QVariant("PX") << "unit" << QVariant(0);
    QTest::newRow("unit px is pixels") << "canvas/grid/unit" << QVariant("px") << "unit" << QVariant(1);
    // Zero, negative and non-numeric spacings are treated as invalid and become 1.0. A positive
    // value out of range is moved to the nearest limit instead, so 0.0001 becomes 0.001 while 0
    // does not.
    QTest::newRow("spacing 0") << "canvas/grid/spacing" << QVariant("0") << "spacing" << QVariant(1.0);
    QTest::newRow("spacing negative") << "canvas/grid/spacing" << QVariant("-3") << "spacing" << QVariant(1.0);
    QTest::newRow("spacing not a number") << "canvas/grid/spacing" << QVariant("abc") << "spacing" << QVariant(1.0);
    QTest::newRow("spacing too large") << "canvas/grid/spacing" << QVariant("250000") << "spacing"
                                       << QVariant(100000.0);
    QTest::newRow("spacing too small") << "canvas/grid/spacing" << QVariant("0.0001") << "spacing" << QVariant(0.001);
    QTest::newRow("opacity 150") << "canvas/grid/opacityPercent" << QVariant("150") << "opacity" << QVariant(100);
    // Opacity is clamped at both ends, so a negative value becomes 0 and hides the grid; it does
    // not fall back to a default as a negative spacing does.
    QTest::newRow("opacity -5") << "canvas/grid/opacityPercent" << QVariant("-5") << "opacity" << QVariant(0);
    QTest::newRow("guide Crosshair is a point")
        << "canvas/mouse/guideMode" << QVariant("Crosshair") << "guide" << QVariant(1);
    QTest::newRow("guide crosshair") << "canvas/mouse/guideMode" << QVariant("crosshair") << "guide" << QVariant(2);
    QTest::newRow("guide cursor") << "canvas/mouse/guideMode" << QVariant("cursor") << "guide" << QVariant(0);
    QTest::newRow("background black") << "canvas/background/mode" << QVariant("black") << "background" << QVariant(1);
    QTest::newRow("background gray") << "canvas/background/mode" << QVariant("gray") << "background" << QVariant(2);
    QTest::newRow("background Gray is the circuit")
        << "canvas/background/mode" << QVariant("Gray") << "background" << QVariant(0);
    QTest::newRow("grid hidden") << "canvas/grid/visible" << QVariant("false") << "visible" << QVariant(false);
    QTest::newRow("snapping on") << "canvas/grid/snapDrawingV2" << QVariant("true") << "snap" << QVariant(true);
    QTest::newRow("coordinates off") << "canvas/mouse/showCoordinates" << QVariant("false") << "coordinates"
                                     << QVariant(false);
}

void CanvasGridSettingsTest::storedTexts() {
    QFETCH(QString, key);
    QFETCH(QVariant, stored);
    QFETCH(QString, field);
    QFETCH(QVariant, loaded);
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("settings.ini"));
    {
        // QSettings writes its pending changes when it is destroyed. The block makes that happen
        // before the file is loaded below.
        QSettings ini(path, QSettings::IniFormat);
        ini.setValue(key, stored);
    }
    const CanvasGridSettings settings = loadCanvasGridSettings(path);
    // Maps the field names of the table to the loaded values, so one test body serves every row. A
    // name missing here would give an invalid QVariant and fail the comparison.
    const QMap<QString, QVariant> fields = {
        {QStringLiteral("unit"), settings.unit},
        {QStringLiteral("spacing"), settings.spacing},
        {QStringLiteral("opacity"), settings.opacityPercent},
        {QStringLiteral("guide"), settings.guideMode},
        {QStringLiteral("background"), settings.backgroundMode},
        {QStringLiteral("visible"), settings.visible},
        {QStringLiteral("snap"), settings.snapDrawing},
        {QStringLiteral("coordinates"), settings.showCoordinates},
    };
    QCOMPARE(fields.value(field), loaded);
}

// The file does not exist. Loading must not fail on that, and the result must equal a
// default-constructed struct in every compared field.
void CanvasGridSettingsTest::emptyStoreGivesTheDefaults() {
    QTemporaryDir folder;
    QCOMPARE(loadCanvasGridSettings(folder.filePath(QStringLiteral("none.ini"))), CanvasGridSettings());
}

// Covers each word that can be written, plus integers outside the known modes: unit 5 is written
// as mm, guide 9 as point and background -1 as circuit.
void CanvasGridSettingsTest::saveWritesAllKeys_data() {
    QTest::addColumn<int>("unit");
    QTest::addColumn<int>("guide");
    QTest::addColumn<int>("background");
    QTest::addColumn<QStringList>("texts"); // unit, guide, background as written
    QTest::newRow("pixels, crosshair, black") << 1 << 2 << 1 << QStringList{"px", "crosshair", "black"};
    QTest::newRow("unit 5 is mm; cursor; gray") << 5 << 0 << 2 << QStringList{"mm", "cursor", "gray"};
    QTest::newRow("mm, point, circuit") << 0 << 1 << 0 << QStringList{"mm", "point", "circuit"};
    QTest::newRow("unknown modes normalised") << 0 << 9 << -1 << QStringList{"mm", "point", "circuit"};
}

void CanvasGridSettingsTest::saveWritesAllKeys() {
    QFETCH(int, unit);
    QFETCH(int, guide);
    QFETCH(int, background);
    QFETCH(QStringList, texts);
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("settings.ini"));
    CanvasGridSettings settings;
    settings.visible = false;
    settings.snapDrawing = true;
    settings.unit = unit;
    // Above the upper limit on purpose, to show that saving clamps as well as loading: 100000 is
    // what must reach the file.
    settings.spacing = 250000.0;
    settings.opacityPercent = 35;
    settings.guideMode = guide;
    settings.showCoordinates = false;
    settings.backgroundMode = background;
    saveCanvasGridSettings(path, settings);

    QSettings ini(path, QSettings::IniFormat);
    // One key for each of the eight fields set above. The exact count also catches a stray or
    // renamed key, so it has to change when a setting is added to the store.
    QCOMPARE(ini.allKeys().size(), 8);
    QCOMPARE(ini.value("canvas/grid/visible").toBool(), false);
    QCOMPARE(ini.value("canvas/grid/snapDrawingV2").toBool(), true);
    QCOMPARE(ini.value("canvas/grid/unit").toString(), texts.at(0));
    QCOMPARE(ini.value("canvas/grid/spacing").toDouble(), 100000.0);
    QCOMPARE(ini.value("canvas/grid/opacityPercent").toInt(), 35);
    QCOMPARE(ini.value("canvas/mouse/guideMode").toString(), texts.at(1));
    QCOMPARE(ini.value("canvas/mouse/showCoordinates").toBool(), false);
    QCOMPARE(ini.value("canvas/background/mode").toString(), texts.at(2));
    // What is saved loads back as its normalised self, any unit but pixels as millimetres.
    CanvasGridSettings expected = normalizeCanvasGridSettings(settings);
    // The file knows two unit words, so a unit such as 5 cannot survive the trip and comes back as
    // 0. The expected value is set by hand to hold whatever normalising does with the unit.
    expected.unit = unit == 1 ? 1 : 0;
    QCOMPARE(loadCanvasGridSettings(path), expected);
}

// The step is in image pixels, and 0 means that no grid can be drawn. A pixel spacing ignores the
// scale, while a millimetre spacing is divided by it: 2 / 0.05 = 40. A missing, vanishingly small
// or NaN scale gives 0 instead of an infinite or NaN step.
void CanvasGridSettingsTest::gridStep_data() {
    QTest::addColumn<int>("unit");
    QTest::addColumn<double>("spacing");
    QTest::addColumn<double>("millimetersPerPixel");
    QTest::addColumn<double>("step");
    QTest::newRow("2 mm at 0.05 mm/px") << 0 << 2.0 << 0.05 << 40.0;
    QTest::newRow("2 px whatever the calibration") << 1 << 2.0 << 0.05 << 2.0;
    QTest::newRow("2 px uncalibrated") << 1 << 2.0 << 0.0 << 2.0;
    QTest::newRow("mm uncalibrated") << 0 << 2.0 << 0.0 << 0.0;
    QTest::newRow("mm at 1e-300 mm/px") << 0 << 2.0 << 1e-300 << 0.0;
    QTest::newRow("mm at NaN") << 0 << 2.0 << std::numeric_limits<double>::quiet_NaN() << 0.0;
}

void CanvasGridSettingsTest::gridStep() {
    QFETCH(int, unit);
    QFETCH(double, spacing);
    QFETCH(double, millimetersPerPixel);
    QFETCH(double, step);
    CanvasGridSettings settings;
    settings.unit = unit;
    settings.spacing = spacing;
    // QCOMPARE compares doubles with a relative tolerance, so rounding in the division does not
    // matter.
    QCOMPARE(settings.gridStepPixels(millimetersPerPixel), step);
}

// Opens the dialog on given settings, checks what it shows, edits it through its widgets and reads
// the result back.
void CanvasGridSettingsTest::dialogRoundTrip() {
    CanvasGridSettings given;
    given.visible = false;
    given.snapDrawing = true;
    given.unit = 1;
    given.spacing = 2.5;
    given.opacityPercent = 150; // shown normalised
    given.guideMode = 2;
    given.showCoordinates = false;
    given.backgroundMode = 2;
    CanvasGridSettingsDialog dialog(given);
    // Before any edit the dialog must already return the normalised settings, so opening and
    // accepting it changes nothing else.
    QCOMPARE(dialog.settings(), normalizeCanvasGridSettings(given));

    // The widgets are found by object name, which makes these names part of what the dialog must
    // keep.
    auto *background = dialog.findChild<QComboBox *>(QStringLiteral("canvasBackgroundMode"));
    auto *snap = dialog.findChild<QCheckBox *>(QStringLiteral("canvasSnapToGrid"));
    auto *guide = dialog.findChild<QComboBox *>(QStringLiteral("canvasMouseGuideMode"));
    auto *coordinates = dialog.findChild<QCheckBox *>(QStringLiteral("canvasMouseCoordinatesVisible"));
    auto *unit = dialog.findChild<QComboBox *>(QStringLiteral("canvasGridUnit"));
    auto *step = dialog.findChild<QDoubleSpinBox *>(QStringLiteral("canvasGridStep"));
    auto *slider = dialog.findChild<QSlider *>(QStringLiteral("canvasGridOpacitySlider"));
    auto *opacity = dialog.findChild<QSpinBox *>(QStringLiteral("canvasGridOpacity"));
    // findChild gives a null pointer for a name or type that does not match, so all eight are
    // checked before the first is used.
    QVERIFY(background && snap && guide && coordinates && unit && step && slider && opacity);
    QVERIFY(dialog.findChild<QWidget *>(QStringLiteral("canvasMouseNavigationGroup")));
    QCOMPARE(background->currentData().toInt(), 2);
    QCOMPARE(guide->currentData().toInt(), 2);
    QCOMPARE(step->suffix(), QStringLiteral(" px"));
    QCOMPARE(opacity->value(), 100);

    // Entries are picked by their stored mode number through findData, so the order of the items
    // in the combo box does not matter.
    background->setCurrentIndex(background->findData(1));
    snap->setChecked(false);
    guide->setCurrentIndex(guide->findData(0));
    coordinates->setChecked(true);
    unit->setCurrentIndex(unit->findData(0));
    // Changing the unit must update the spin box at once, both its suffix and the size of one
    // step.
    QCOMPARE(step->suffix(), QStringLiteral(" mm"));
    QCOMPARE(step->singleStep(), 0.1);
    // Set after the switch to millimetres, so that 0.5 is entered in the new unit.
    step->setValue(0.5);
    slider->setValue(40);
    // Moving the slider must carry over to the spin box beside it; the spin box itself is not
    // touched here.
    QCOMPARE(opacity->value(), 40);

    const CanvasGridSettings read = dialog.settings();
    QCOMPARE(read.backgroundMode, 1);
    QVERIFY(!read.snapDrawing);
    QCOMPARE(read.guideMode, 0);
    QVERIFY(read.showCoordinates);
    QCOMPARE(read.unit, 0);
    QCOMPARE(read.spacing, 0.5);
    QCOMPARE(read.opacityPercent, 40);
    // No widget edited above stands for grid visibility, so the value passed to the constructor
    // has to come through unchanged.
    QVERIFY(!read.visible);
}

// The dialog test creates widgets, so the generated main() has to set up a QApplication first.
QTEST_MAIN(CanvasGridSettingsTest)
#include "test_canvas_gridsettings.moc"
