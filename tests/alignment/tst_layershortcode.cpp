/*
 * Tests the two texts that identify a layer: a short code and a display name. Both are
 * table-driven, with each row feeding one ProjectImage or its name and file to the function. The
 * code is taken from the CAD role for CAD layers, otherwise from the slot and content, and as a
 * last resort from the layer's name.
 */
#include "layershortcode.h"
#include "pointsynchronization.h"
#include "projectimage.h"

#include <QTest>

namespace {

ProjectImage photo(const QString &slot, const QString &content, const QString &name = QString()) {
    ProjectImage layer;
    layer.setId(QStringLiteral("image_1"));
    layer.setSlot(slot);
    layer.setContent(content);
    layer.setName(name);
    return layer;
}

// Starts from a photo in the TOP slot, which alone would give "TOP". The CAD rows expect other
// codes, so the layer kind has to be considered before the slot.
ProjectImage cadLayer(const QString &type, const QString &side, int index, const QString &name) {
    ProjectImage layer = photo(QStringLiteral("TOP"), QString(), name);
    layer.setLayerKind(QStringLiteral("CAD"));
    layer.setGerberLayerType(type);
    layer.setGerberLayerSide(side);
    layer.setGerberLayerIndex(index);
    return layer;
}

} // namespace

class TestLayerShortCode : public QObject {
    Q_OBJECT

private slots:
    void shortCode_data();
    void shortCode();
    void displayName_data();
    void displayName();
};

void TestLayerShortCode::shortCode_data() {
    QTest::addColumn<ProjectImage>("layer");
    QTest::addColumn<QString>("code");
    // Slot and content are matched without regard to case, and the spaces around the slot are
    // ignored.
    QTest::newRow("top without components") << photo(" top ", "without_components") << "TWHTC";
    QTest::newRow("top, no component") << photo("TOP", "NO_COMPONENTS") << "TWHTC";
    QTest::newRow("top with components") << photo("TOP", "WITH_COMPONENTS") << "TWC";
    QTest::newRow("top, other content") << photo("TOP", "SILK") << "TOP";
    QTest::newRow("bottom whatever its content") << photo("bottom", "WITH_COMPONENTS") << "BTM";
    // The number may follow a hyphen, a space or nothing, and it moves to the front of the code.
    QTest::newRow("middle-2") << photo("middle-2", QString()) << "2MDL";
    QTest::newRow("middle 1") << photo("Middle 1", QString()) << "1MDL";
    QTest::newRow("middle3") << photo("MIDDLE3", QString()) << "3MDL";
    // Letters of any script and digits are kept and put in upper case, and the result is cut to
    // six characters: "СЛОЙ4КОПИЯ" becomes "СЛОЙ4К".
    QTest::newRow("Cyrillic name") << photo("OTHER", QString(), "Слой 4 (копия)") << "СЛОЙ4К";
    QTest::newRow("long name cut to six") << photo(QString(), QString(), "inner-copper 12") << "INNERC";
    // No letter or digit is left, so the fixed fallback applies.
    QTest::newRow("only punctuation") << photo(QString(), QString(), " (-.-) ") << "LYR";
    QTest::newRow("CAD top copper") << cadLayer("COPPER", "TOP", 0, "x") << "TC";
    QTest::newRow("CAD inner copper 3") << cadLayer("copper", "inner", 3, "x") << "IC3";
    QTest::newRow("CAD board outline") << cadLayer("BOARD_OUTLINE", "BOARD", 0, "x") << "OUT";
}

void TestLayerShortCode::shortCode() {
    QFETCH(ProjectImage, layer);
    QFETCH(QString, code);
    QCOMPARE(layerShortCode(layer), code);
}

void TestLayerShortCode::displayName_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("display");
    QTest::newRow("name trimmed") << "  Top copy "
                                  << "a.jpg"
                                  << "Top copy";
    // A blank name counts as missing. Only the directory and the last suffix are dropped, so the
    // inner dot of "board_top.rev" survives.
    QTest::newRow("file base name") << "   "
                                    << "/photos/board_top.rev.jpg"
                                    << "board_top.rev";
    QTest::newRow("nothing") << QString() << QString() << "Working layer";
}

void TestLayerShortCode::displayName() {
    QFETCH(QString, name);
    QFETCH(QString, file);
    QFETCH(QString, display);
    ProjectImage layer;
    layer.setName(name);
    layer.setOriginalFilename(file);
    QCOMPARE(workingLayerDisplayName(layer), display);
}

QTEST_APPLESS_MAIN(TestLayerShortCode)
#include "tst_layershortcode.moc"
