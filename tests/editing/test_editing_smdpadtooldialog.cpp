/*
 * Opens the pad tool dialog with chosen settings, works its widgets as a user would and compares
 * what they show with what settings() answers. The widgets are looked up by object name, so
 * renaming one in the dialog breaks these tests. Height and corner radius depend on the shape and
 * on the other sizes, so the tests change one field and read the others. No state is shared: each
 * test, and each data row, builds its own dialog.
 */
#include "smdpadtooldialog.h"

#include <QComboBox>
#include <QDoubleSpinBox>
#include <QLineEdit>
#include <QtTest>

#include <cmath>

// The pad tool dialog: its fields follow the shape, and it answers normalised settings.
class TestSmdPadToolDialog : public QObject {
    Q_OBJECT

private slots:
    // Qt Test runs the _data slot first, then the test once per row; QFETCH finds a column by its
    // name and type, so both must match.
    void fieldsFollowTheShape_data();
    void fieldsFollowTheShape();
    void roundHeightAndCornerLimitFollowTheSizes();
    void answersNormalisedSettings();
};

namespace {

// The dialog owns these widgets, so the pointers hold only while it lives.
struct Fields {
    QComboBox *shape;
    QDoubleSpinBox *width;
    QDoubleSpinBox *height;
    QDoubleSpinBox *corner;
    QDoubleSpinBox *rotation;
    QLineEdit *pin;
};

// The initialiser order must match the members of Fields. findChild gives null when no child has
// that name and type, which fieldsFollowTheShape checks before using them.
Fields fields(const SmdPadToolDialog &dialog) {
    return {dialog.findChild<QComboBox *>(QStringLiteral("smdPadShape")),
            dialog.findChild<QDoubleSpinBox *>(QStringLiteral("smdPadWidth")),
            dialog.findChild<QDoubleSpinBox *>(QStringLiteral("smdPadHeight")),
            dialog.findChild<QDoubleSpinBox *>(QStringLiteral("smdPadCornerRadius")),
            dialog.findChild<QDoubleSpinBox *>(QStringLiteral("smdPadRotation")),
            dialog.findChild<QLineEdit *>(QStringLiteral("smdPadPinNumber"))};
}

// The shape is a plain int so that a row can pass a value outside the known shapes, such as 7.
SmdPadToolSettings settings(int shape, double width, double height, double corner) {
    SmdPadToolSettings result;
    result.shape = shape;
    result.widthMillimeters = width;
    result.heightMillimeters = height;
    result.cornerRadiusMillimeters = corner;
    return result;
}

} // namespace

void TestSmdPadToolDialog::fieldsFollowTheShape_data() {
    QTest::addColumn<int>("opened");
    QTest::addColumn<int>("chosen"); // combo row chosen after opening; -1 keeps the opened shape
    QTest::addColumn<int>("row");
    QTest::addColumn<bool>("heightEnabled");
    QTest::addColumn<bool>("cornerEnabled");
    QTest::addColumn<double>("height");
    // The limit is half the smaller side: 2 x 3 mm gives 1.0, and a round pad of 2 x 2 mm gives
    // 1.0 too.
    QTest::addColumn<double>("cornerMaximum");
    // Opened 2 x 3 mm with a corner radius of 0.4 mm.
    QTest::newRow("rectangle") << 0 << -1 << 0 << true << false << 3.0 << 1.0;
    QTest::newRow("rounded") << 1 << -1 << 1 << true << true << 3.0 << 1.0;
    // A round pad takes its height from the width, so the 3.0 passed in shows as 2.0.
    QTest::newRow("round at opening") << 3 << -1 << 3 << false << false << 2.0 << 1.0;
    QTest::newRow("unknown shape is a rectangle") << 7 << -1 << 0 << true << false << 3.0 << 1.0;
    QTest::newRow("round chosen") << 2 << 3 << 3 << false << false << 2.0 << 1.0;
    QTest::newRow("rounded chosen") << 0 << 1 << 1 << true << true << 3.0 << 1.0;
}

void TestSmdPadToolDialog::fieldsFollowTheShape() {
    QFETCH(int, opened);
    QFETCH(int, chosen);
    QFETCH(int, row);
    QFETCH(bool, heightEnabled);
    QFETCH(bool, cornerEnabled);
    QFETCH(double, height);
    QFETCH(double, cornerMaximum);
    SmdPadToolSettings start = settings(opened, 2.0, 3.0, 0.4);
    // Both values need normalising: -30 degrees becomes 330, and the pin number loses its
    // surrounding spaces.
    start.rotationDegrees = -30.0;
    start.pinNumber = QStringLiteral(" A1 ");
    SmdPadToolDialog dialog(start);
    const Fields f = fields(dialog);
    QVERIFY(f.shape && f.width && f.height && f.corner && f.rotation && f.pin);
    if (chosen >= 0)
        f.shape->setCurrentIndex(chosen);
    QCOMPARE(f.shape->currentIndex(), row);
    QCOMPARE(f.height->isEnabled(), heightEnabled);
    QCOMPARE(f.corner->isEnabled(), cornerEnabled);
    QCOMPARE(f.height->value(), height);
    QCOMPARE(f.corner->maximum(), cornerMaximum);
    // The fields open with the normalised settings.
    QCOMPARE(f.width->value(), 2.0);
    QCOMPARE(f.rotation->value(), 330.0);
    QCOMPARE(f.pin->text(), QStringLiteral("A1"));
    QCOMPARE(f.width->suffix(), QStringLiteral(" mm"));
    QCOMPARE(f.width->decimals(), 3);
    // The field accepts negative angles, so -90 can be entered without being clamped; settings()
    // turns it into 270.
    QCOMPARE(f.rotation->minimum(), -360.0);
    // The shape is the combo row's data, not its row number.
    QCOMPARE(dialog.settings().shape, f.shape->currentData().toInt());
}

void TestSmdPadToolDialog::roundHeightAndCornerLimitFollowTheSizes() {
    SmdPadToolDialog dialog(settings(SmdPadShapeRoundedRect, 2.0, 3.0, 0.9));
    const Fields f = fields(dialog);
    QCOMPARE(f.corner->value(), 0.9);
    // The corner radius is held to half the smaller side, and a larger value comes down with it.
    f.width->setValue(1.0);
    QCOMPARE(f.corner->maximum(), 0.5);
    QCOMPARE(f.corner->value(), 0.5);
    // Now the height is the smaller side: 0.6 / 2 = 0.3, so the radius drops again from 0.5.
    f.height->setValue(0.6);
    QCOMPARE(f.corner->maximum(), 0.3);
    QCOMPARE(f.corner->value(), 0.3);
    // A round pad's height follows its width.
    f.shape->setCurrentIndex(3);
    // The height jumps from 0.6 to the current width of 1.0 as soon as the shape changes.
    QCOMPARE(f.height->value(), 1.0);
    f.width->setValue(1.75);
    QCOMPARE(f.height->value(), 1.75);
    QCOMPARE(f.corner->maximum(), 0.875);
    // Back to a rectangle the height is free again and keeps its value.
    f.shape->setCurrentIndex(0);
    QVERIFY(f.height->isEnabled());
    // Were the height still tied to the width, it would become 4.0 here.
    f.width->setValue(4.0);
    QCOMPARE(f.height->value(), 1.75);
}

void TestSmdPadToolDialog::answersNormalisedSettings() {
    SmdPadToolDialog dialog(settings(SmdPadShapeOval, 1.2, 1.2, 0.15));
    const Fields f = fields(dialog);
    f.width->setValue(2.5);
    f.height->setValue(0.8);
    // Half the smaller side is 0.8 / 2 = 0.4, so 0.3 fits and must come back unchanged.
    f.corner->setValue(0.3);
    f.rotation->setValue(-90.0);
    f.pin->setText(QStringLiteral("  G "));
    const SmdPadToolSettings answered = dialog.settings();
    QCOMPARE(answered.shape, int(SmdPadShapeOval));
    QCOMPARE(answered.widthMillimeters, 2.5);
    QCOMPARE(answered.heightMillimeters, 0.8);
    QCOMPARE(answered.cornerRadiusMillimeters, 0.3);
    QCOMPARE(answered.rotationDegrees, 270.0);
    QCOMPARE(answered.pinNumber, QStringLiteral("G"));
    // Normalising the answer once more must change nothing.
    QCOMPARE(answered, answered.normalized());
}

QTEST_MAIN(TestSmdPadToolDialog)
#include "test_editing_smdpadtooldialog.moc"
