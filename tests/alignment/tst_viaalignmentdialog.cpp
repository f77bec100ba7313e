/*
 * Checks the dialog that pairs linked VIAs of two layers, working it through its widgets and its
 * result getters. Each test builds a small board, hands the dialog pointers into that board, picks
 * or accepts a target layer and then reads the table, the labels and the Ok button. The dialog is
 * neither shown nor executed: changes made through widget setters must take effect within the
 * call, since no test waits for events. Widgets are looked up by object name, so these names are
 * part of what the tests fix.
 */
#include "viaalignmentdialog.h"
#include "viafixtures.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTableWidget>
#include <QTest>

using namespace ViaFixtures;

namespace {

// Top and bottom share `pairs` linked holes; the bottom also holds one link with two VIAs.
CADProject linkedBoard(int pairs) {
    // With pairs = 5 this gives links L0 to L4, t0 at (0, 20) against b0 at (0, 30) and so on in
    // steps of 10 px. Link X has one VIA on top and two on the bottom, so no single partner can be
    // named for it.
    CADProject project = threeLayerBoard();
    for (int i = 0; i < pairs; ++i) {
        const QString link = QStringLiteral("L%1").arg(i);
        addVia(project, QStringLiteral("cad_top"), via(QStringLiteral("t%1").arg(i), QPointF(10 * i, 20), link));
        addVia(project, QStringLiteral("cad_bottom"), via(QStringLiteral("b%1").arg(i), QPointF(10 * i, 30), link));
    }
    addVia(project, QStringLiteral("cad_top"), via(QStringLiteral("tx"), QPointF(500, 20), QStringLiteral("X")));
    addVia(project, QStringLiteral("cad_bottom"), via(QStringLiteral("bx1"), QPointF(500, 30), QStringLiteral("X")));
    addVia(project, QStringLiteral("cad_bottom"), via(QStringLiteral("bx2"), QPointF(510, 30), QStringLiteral("X")));
    return project;
}

// The pointers refer to the project's own layers, so the project must outlive the dialog and its
// layer list must not grow meanwhile. The tests declare the project first, which makes it the
// later one to be destroyed.
QList<ProjectImage *> layerPointers(CADProject &project) {
    QList<ProjectImage *> layers;
    for (ProjectImage &layer : project.layers())
        layers.append(&layer);
    return layers;
}

// findChild matches both the type and the object name and gives null otherwise. Callers use the
// result directly, so a widget renamed in the dialog needs the same change here.
template <typename T> T *child(const QDialog &dialog, const char *name) {
    return dialog.findChild<T *>(QString::fromLatin1(name));
}

// The preview button is the button box's standard Ok button, whatever text it carries.
QPushButton *previewButton(const QDialog &dialog) {
    return child<QDialogButtonBox>(dialog, "viaAlignmentButtons")->button(QDialogButtonBox::Ok);
}

} // namespace

class TestViaAlignmentDialog : public QObject {
    Q_OBJECT

private slots:
    void firstRowsCheckedAndReady();
    void spinBoxReplacesManualChoice();
    void searchHidesRowsButKeepsChecks();
    void targetWithoutViasCannotPreview();
    void ungroupedPreferredLayerBecomesTarget();
};

void TestViaAlignmentDialog::firstRowsCheckedAndReady() {
    CADProject project = linkedBoard(5);
    ViaAlignmentDialog dialog(layerPointers(project), project.findLayer(QStringLiteral("cad_top")));
    child<QComboBox>(dialog, "viaTargetLayer")
        ->setCurrentIndex(child<QComboBox>(dialog, "viaTargetLayer")->findData(QStringLiteral("cad_bottom")));
    auto *table = child<QTableWidget>(dialog, "viaPairTable");
    // The board has six links but the table five rows: the ambiguous link X is left out and shows
    // up only in the count read below.
    QCOMPARE(table->rowCount(), 5);
    for (int row = 0; row < 5; ++row)
        QCOMPARE(table->item(row, 0)->checkState(), row < 4 ? Qt::Checked : Qt::Unchecked);
    auto *progress = child<QLabel>(dialog, "viaPairProgress");
    QVERIFY(progress->text().contains(QStringLiteral("Готово к предпросмотру")));
    QVERIFY(progress->text().contains(QStringLiteral("Неоднозначных связей: 1")));
    QVERIFY(previewButton(dialog)->isEnabled());

    // Three of the four required pairs stay checked, so one is missing and the preview must close
    // at once.
    table->item(1, 0)->setCheckState(Qt::Unchecked);
    QVERIFY(progress->text().contains(QStringLiteral("Отметьте ещё 1 пар")));
    QVERIFY(!previewButton(dialog)->isEnabled());

    table->item(4, 0)->setCheckState(Qt::Checked);
    // Rows 0, 2, 3 and 4 are checked now. The result follows table order, so index 1 holds L2 and
    // index 3 holds L4 with its target b4.
    const QList<ViaPair> chosen = dialog.selectedPairs();
    QCOMPARE(chosen.size(), 4);
    QCOMPARE(chosen.at(1).linkId, QStringLiteral("L2"));
    QCOMPARE(chosen.at(3).targetViaId, QStringLiteral("b4"));
    QCOMPARE(dialog.referenceLayer()->id(), QStringLiteral("cad_top"));
    QCOMPARE(dialog.targetLayer()->id(), QStringLiteral("cad_bottom"));
}

void TestViaAlignmentDialog::spinBoxReplacesManualChoice() {
    CADProject project = linkedBoard(5);
    ViaAlignmentDialog dialog(layerPointers(project), project.findLayer(QStringLiteral("cad_top")));
    auto *target = child<QComboBox>(dialog, "viaTargetLayer");
    target->setCurrentIndex(target->findData(QStringLiteral("cad_bottom")));
    auto *table = child<QTableWidget>(dialog, "viaPairTable");
    table->item(0, 0)->setCheckState(Qt::Unchecked);
    table->item(4, 0)->setCheckState(Qt::Checked);
    // Rows 1 to 4 are checked before this call. The new count discards that choice and checks the
    // first two rows again, rather than trimming the manual selection.
    child<QSpinBox>(dialog, "viaRequiredPairCount")->setValue(2);
    for (int row = 0; row < 5; ++row)
        QCOMPARE(table->item(row, 0)->checkState(), row < 2 ? Qt::Checked : Qt::Unchecked);
    QVERIFY(child<QLabel>(dialog, "viaPairProgress")->text().contains(QStringLiteral("Две пары задают")));
    QVERIFY(previewButton(dialog)->isEnabled());
}

void TestViaAlignmentDialog::searchHidesRowsButKeepsChecks() {
    CADProject project = linkedBoard(5);
    ViaAlignmentDialog dialog(layerPointers(project), project.findLayer(QStringLiteral("cad_top")));
    auto *target = child<QComboBox>(dialog, "viaTargetLayer");
    target->setCurrentIndex(target->findData(QStringLiteral("cad_bottom")));
    auto *table = child<QTableWidget>(dialog, "viaPairTable");
    auto *search = child<QLineEdit>(dialog, "viaPairSearch");
    auto *searchCount = child<QLabel>(dialog, "viaPairSearchCount");

    // The blanks around the text must be ignored. Only row 4 has the target b4, and the four
    // checked rows 0 to 3 are all hidden, hence four selected outside the search.
    search->setText(QStringLiteral(" b4 "));
    QVERIFY(table->isRowHidden(0));
    QVERIFY(!table->isRowHidden(4));
    QVERIFY(searchCount->text().startsWith(QStringLiteral("Показано пар: 1 из 5. Выбрано вне поиска: 4.")));

    // A search without a match hides every row, yet the checks count on: the preview stays open
    // and four pairs are still returned.
    search->setText(QStringLiteral("nothing"));
    QVERIFY(searchCount->text().contains(QStringLiteral("Выбрано вне поиска: 4.")));
    QVERIFY(searchCount->text().contains(QStringLiteral("Совпадений нет")));
    QVERIFY(previewButton(dialog)->isEnabled());
    QCOMPARE(dialog.selectedPairs().size(), 4);
}

void TestViaAlignmentDialog::targetWithoutViasCannotPreview() {
    CADProject project = linkedBoard(5);
    ViaAlignmentDialog dialog(layerPointers(project), project.findLayer(QStringLiteral("cad_top")));
    auto *target = child<QComboBox>(dialog, "viaTargetLayer");
    // The helper puts no VIA on cad_inner, so no pair can be formed and all four required pairs
    // are reported missing.
    target->setCurrentIndex(target->findData(QStringLiteral("cad_inner")));
    QCOMPARE(child<QTableWidget>(dialog, "viaPairTable")->rowCount(), 0);
    QVERIFY(child<QLabel>(dialog, "viaPairCounts")->text().contains(QStringLiteral("на совмещаемом: 0.")));
    QVERIFY(child<QLabel>(dialog, "viaPairProgress")->text().contains(QStringLiteral("Не хватает 4 сохранённых пар")));
    QVERIFY(!previewButton(dialog)->isEnabled());
}

void TestViaAlignmentDialog::ungroupedPreferredLayerBecomesTarget() {
    CADProject project = linkedBoard(3);
    ProjectImage &loose = layer(project, QStringLiteral("cad_bottom"));
    // Without a group the bottom layer cannot serve as the reference, so the dialog has to start
    // with it as the target and cad_top as the reference.
    loose.setSynchronizationGroupId(QString());
    ViaAlignmentDialog dialog(layerPointers(project), &loose);
    QCOMPARE(dialog.referenceLayer()->id(), QStringLiteral("cad_top"));
    QCOMPARE(dialog.targetLayer()->id(), QStringLiteral("cad_bottom"));
    QCOMPARE(child<QTableWidget>(dialog, "viaPairTable")->rowCount(), 3);

    // The target list never offers the reference itself and keeps the chosen target across a reference change.
    auto *reference = child<QComboBox>(dialog, "viaReferenceLayer");
    reference->setCurrentIndex(reference->findData(QStringLiteral("cad_inner")));
    QCOMPARE(child<QComboBox>(dialog, "viaTargetLayer")->findData(QStringLiteral("cad_inner")), -1);
    QCOMPARE(dialog.targetLayer()->id(), QStringLiteral("cad_bottom"));
}

// Widgets need a full application object, which QTEST_MAIN creates. The .moc include below is
// required because the Q_OBJECT class is defined in a .cpp file.
QTEST_MAIN(TestViaAlignmentDialog)
#include "tst_viaalignmentdialog.moc"
