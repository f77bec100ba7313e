#include "viafielddialog.h"
#include "viafieldfixture.h"
#include "viafieldregionview.h"
#include "workerpool.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QPushButton>
#include <QSemaphore>
#include <QThreadPool>
#include <QTimer>
#include <QTreeWidget>
#include <QtTest>

#include <atomic>
#include <functional>
#include <limits>
#include <memory>
#include <stdexcept>

using fieldfixtures::FieldBoard;
using fieldfixtures::px;

namespace {

const QString kPreviewFive =
    QStringLiteral("Предпросмотр: 5 VIA. «ОК — вставить» проверит и установит поле. «Проверить» — только проверка.");
const QString kStale = QStringLiteral("Параметры изменились. Повторите проверку.");

// A planner that waits until the test lets it go, and says whether it has returned.
struct HeldPlanner {
    std::shared_ptr<QSemaphore> gate = std::make_shared<QSemaphore>();
    std::shared_ptr<std::atomic<bool>> returned = std::make_shared<std::atomic<bool>>(false);

    ViaField::Planner planner() const {
        return
            [gate = gate, returned = returned](const QList<ProjectImage> &layers, const QList<ViaLinking::Link> &links,
                                               const QList<ComponentLibrary::ComponentInstance> *instances,
                                               const ViaField::Parameters &parameters) {
                gate->acquire();
                ViaField::Plan plan = ViaField::buildPlan(layers, links, instances, parameters);
                *returned = true;
                return plan;
            };
    }
};

// The dialog over TOP of the field board, shown, with its widgets at hand.
struct ShownDialog {
    FieldBoard board;
    std::unique_ptr<ViaField::Dialog> dialog;

    explicit ShownDialog(bool withOutline = true, bool trace = false,
                         const std::function<void(FieldBoard &)> &prepare = {})
        : board(withOutline) {
        if (prepare)
            prepare(board);
        if (trace) { // a netless trace under the first three VIAs of the five-VIA strip, on a layer named in markup
            board.layer(QStringLiteral("top"))
                .setTraces({fieldfixtures::segment(QStringLiteral("tr"), px(10, 10.5), px(12.6, 10.5), 0.2)});
            board.layer(QStringLiteral("top")).setName(QStringLiteral("<b>TOP</b>"));
        }
        dialog = std::make_unique<ViaField::Dialog>(board.project.layers(), board.project.viaLinks(),
                                                    &board.project.componentInstances(), QStringLiteral("top"),
                                                    QPixmap(), QTransform());
        dialog->show();
        QVERIFY(QTest::qWaitForWindowExposed(dialog.get()));
        QCoreApplication::processEvents();
        view()->fitInView(QRectF(0, 0, 30, 30), Qt::KeepAspectRatio);
    }

    template <typename T> T *find(const char *name) const { return dialog->findChild<T *>(QString::fromLatin1(name)); }
    ViaField::RegionView *view() const {
        return static_cast<ViaField::RegionView *>(find<QGraphicsView>("viaFieldView"));
    }
    QString status() const { return find<QLabel>("viaFieldStatus")->text(); }
    QPushButton *insert() const { return find<QPushButton>("viaFieldInsert"); }
    QPushButton *validate() const { return find<QPushButton>("viaFieldValidate"); }
    QTimer *previewTimer() const { return dialog->findChild<QTimer *>(QStringLiteral("viaFieldPreviewTimer")); }

    void click(const QPointF &scenePoint, Qt::MouseButton button = Qt::LeftButton) const {
        QTest::mouseClick(view()->viewport(), button, {}, view()->mapFromScene(scenePoint));
    }
    // The five-VIA strip: a rectangle from (10, 10) to (15.2, 11.2) mm, which holds five VIAs at pitch 1 even
    // when the clicks land a screen pixel off.
    void drawStrip() const {
        click(QPointF(10.0, 10.0));
        click(QPointF(15.2, 11.2));
    }
    void waitForCheck() const { QTRY_VERIFY_WITH_TIMEOUT(!dialog->isChecking(), 20000); }
};

QRectF regionBounds(const ViaField::Dialog &dialog, int index) {
    return dialog.parameters().regions.at(index).boundingRect();
}

// One screen pixel in scene millimetres.
double pixel(const ShownDialog &shown) {
    return 1.0 / shown.view()->transform().m11();
}

} // namespace

class FieldDialogTest : public QObject {
    Q_OBJECT

private slots:
    void regionsAreDrawnByClicks();
    void previewFollowsTheLastChange();
    void changeDuringCheckMakesItStale();
    void conflictsCanBeExcludedOrPermitted();
    void insertAcceptsOnlyAFreshReadyPlan();
    void plannerExceptionsBecomeErrors();
    void closingDoesNotWaitForTheCheck();
    void checkGetsPathsOfItsOwn();
    void outlineNoteAndWheel();
};

void FieldDialogTest::regionsAreDrawnByClicks() {
    ShownDialog shown;
    const ViaField::Dialog &dialog = *shown.dialog;
    const double tolerance = 2.0 * pixel(shown);

    // Two clicks: one rectangle; the grid origin sits margin + half the copper inside its top-left corner.
    shown.drawStrip();
    QCOMPARE(dialog.parameters().regions.size(), 1);
    QRectF bounds = regionBounds(dialog, 0);
    QVERIFY(std::abs(bounds.left() - 10.0) < tolerance && std::abs(bounds.bottom() - 11.2) < tolerance);
    QVERIFY(std::abs(dialog.parameters().originX - (bounds.left() + 0.45 + 0.000001)) < 1e-12);
    QVERIFY(std::abs(dialog.parameters().originY - (bounds.top() + 0.45 + 0.000001)) < 1e-12);

    // Not drawing any more: clicks pick candidates (there is no plan yet, so nothing happens).
    shown.click(QPointF(20.0, 20.0));
    shown.click(QPointF(22.0, 22.0));
    QCOMPARE(dialog.parameters().regions.size(), 1);

    // "Добавить область" with Multi off: the next rectangle replaces the first and sets the origin anew.
    shown.find<QPushButton>("viaFieldSelect")->click();
    shown.click(QPointF(4.0, 4.0));
    shown.click(QPointF(6.0, 6.0));
    QCOMPARE(dialog.parameters().regions.size(), 1);
    QVERIFY(std::abs(regionBounds(dialog, 0).left() - 4.0) < tolerance);
    QVERIFY(std::abs(dialog.parameters().originX - (regionBounds(dialog, 0).left() + 0.450001)) < 1e-12);

    // Multi on: regions accumulate, drawing stays armed, the origin stays that of the first region.
    const double originX = dialog.parameters().originX;
    shown.dialog->findChild<QCheckBox *>()->setChecked(true);
    shown.find<QPushButton>("viaFieldSelect")->click();
    shown.click(QPointF(20.0, 4.0));
    shown.click(QPointF(22.0, 6.0));
    shown.click(QPointF(8.0, 20.0));
    shown.click(QPointF(9.0, 21.0));
    QCOMPARE(dialog.parameters().regions.size(), 3);
    QCOMPARE(dialog.parameters().originX, originX);

    // A right click cancels a pending rectangle; a region under 0.001 mm is dropped.
    shown.click(QPointF(24.0, 24.0));
    shown.click(QPointF(25.0, 25.0), Qt::RightButton);
    shown.click(QPointF(26.0, 26.0));
    shown.click(QPointF(26.0, 27.0));
    QCOMPARE(dialog.parameters().regions.size(), 3);

    // Circle: centre and a point on the rim. Changing the kind keeps the regions.
    auto *kind = shown.dialog->findChildren<QComboBox *>().at(1);
    QCOMPARE(kind->itemText(1), QStringLiteral("Круг"));
    kind->setCurrentIndex(1);
    QCOMPARE(dialog.parameters().regions.size(), 3);
    shown.click(QPointF(15.0, 25.0));
    shown.click(QPointF(17.0, 25.0));
    QCOMPARE(dialog.parameters().regions.size(), 4);
    QVERIFY(std::abs(regionBounds(dialog, 3).width() - 4.0) < 2 * tolerance);

    // Polygon: a right click with two vertices is ignored, with three it closes without adding its point.
    kind->setCurrentIndex(2);
    shown.click(QPointF(2.0, 10.0));
    shown.click(QPointF(6.0, 10.0));
    shown.click(QPointF(9.0, 9.0), Qt::RightButton);
    QCOMPARE(dialog.parameters().regions.size(), 4);
    shown.click(QPointF(4.0, 14.0));
    shown.click(QPointF(9.0, 9.0), Qt::RightButton);
    QCOMPARE(dialog.parameters().regions.size(), 5);
    QCOMPARE(dialog.parameters().regions.last().elementCount(), 4); // three vertices and the closing point
    QVERIFY(regionBounds(dialog, 4).right() < 6.0 + tolerance);

    // "Проверить" with a pending region only asks to finish it.
    shown.click(QPointF(2.0, 2.0));
    shown.validate()->click();
    QVERIFY(!dialog.isChecking());
    QCOMPARE(shown.status(),
             QStringLiteral("Завершите область: второй клик для прямоугольника/круга, ПКМ для многоугольника."));

    // "Очистить области" removes them all and arms drawing again.
    for (QPushButton *button : shown.dialog->findChildren<QPushButton *>()) {
        if (button->text() == QStringLiteral("Очистить области"))
            button->click();
    }
    QVERIFY(dialog.parameters().regions.isEmpty());
}

void FieldDialogTest::previewFollowsTheLastChange() {
    ShownDialog shown;
    QTimer *timer = shown.previewTimer();
    QVERIFY(timer);
    QCOMPARE(timer->interval(), 120);
    QVERIFY(timer->isSingleShot());
    shown.drawStrip();
    QVERIFY(timer->isActive());
    QVERIFY(shown.status() != kPreviewFive);
    QTRY_COMPARE(shown.status(), kPreviewFive);
    QVERIFY(!timer->isActive());

    // Every change starts the wait again; the count follows the last one.
    auto *pitchX = shown.dialog->findChildren<QDoubleSpinBox *>().at(2);
    QCOMPARE(pitchX->value(), 1.0);
    pitchX->setValue(0.9);
    QVERIFY(timer->isActive());
    pitchX->setValue(2.0);
    QVERIFY(timer->isActive());
    QTRY_VERIFY(shown.status().startsWith(QStringLiteral("Предпросмотр: 3 VIA.")));
    QCOMPARE(shown.dialog->parameters().pitchX, 2.0);
}

void FieldDialogTest::changeDuringCheckMakesItStale() {
    ShownDialog shown;
    HeldPlanner held;
    shown.dialog->setPlanner(held.planner());
    shown.drawStrip();
    shown.validate()->click();
    QVERIFY(shown.dialog->isChecking());
    QCOMPARE(shown.status(), QStringLiteral("Проверка геометрии на всех слоях…"));
    QVERIFY(!shown.insert()->isEnabled());
    QVERIFY(!shown.validate()->isEnabled());
    // A change while the worker runs: the insert button stays off until the check is over.
    shown.dialog->findChildren<QDoubleSpinBox *>().at(5)->setValue(0.2);
    QVERIFY(!shown.insert()->isEnabled());
    shown.insert()->click(); // nothing happens while a check runs
    held.gate->release();
    shown.waitForCheck();
    QCOMPARE(shown.status(), kStale);
    QVERIFY(!shown.dialog->plan().isReady());
    QVERIFY(shown.dialog->plan().candidates.isEmpty());
    QVERIFY(shown.insert()->isEnabled() && shown.validate()->isEnabled());
    QCOMPARE(shown.dialog->result(), 0);
}

void FieldDialogTest::conflictsCanBeExcludedOrPermitted() {
    ShownDialog shown(true, true);
    shown.drawStrip();
    shown.validate()->click();
    shown.waitForCheck();
    const ViaField::Plan &plan = shown.dialog->plan();
    QCOMPARE(plan.candidates.size(), 5);
    QVERIFY(plan.error.startsWith(QStringLiteral("Конфликтов: 3.")));
    QCOMPARE(shown.status(), plan.error);
    auto *conflicts = shown.find<QTreeWidget>("viaFieldConflicts");
    auto *permit = shown.find<QPushButton>("viaFieldPermitContact");
    QVERIFY(conflicts->isVisible() && permit->isVisible() && permit->isEnabled());
    QCOMPARE(conflicts->topLevelItemCount(), 1);
    // Names and keys are shown as written, never as markup.
    QCOMPARE(conflicts->topLevelItem(0)->text(0), QStringLiteral("<b>TOP</b>"));
    QVERIFY(shown.status().endsWith(QStringLiteral("<b>TOP</b>: trace:tr")));
    QCOMPARE(shown.find<QLabel>("viaFieldStatus")->textFormat(), Qt::PlainText);
    QLabel *hint = nullptr;
    for (QLabel *label : shown.dialog->findChildren<QLabel *>()) {
        if (label->text().startsWith(QStringLiteral("Розовым: ")))
            hint = label;
    }
    QVERIFY(hint && hint->textFormat() == Qt::PlainText);
    QVERIFY(hint->text().contains(QStringLiteral("<b>TOP</b> / trace:tr")));
    QCOMPARE(conflicts->topLevelItem(0)->text(1), QStringLiteral("trace:tr"));
    QCOMPARE(conflicts->topLevelItem(0)->text(2), QStringLiteral("3"));
    auto *contacts = shown.find<QTreeWidget>("viaFieldContacts");
    QCOMPARE(contacts->currentItem()->data(0, Qt::UserRole).toString(), QStringLiteral("top/trace:tr"));

    // A click on a red point excludes it and checks again.
    const QString first = plan.candidates.first().key;
    shown.click(plan.candidates.first().position);
    QVERIFY(shown.dialog->parameters().excludedCells.contains(first));
    QVERIFY(shown.dialog->isChecking());
    shown.waitForCheck();
    QCOMPARE(shown.dialog->plan().candidates.size(), 4);
    QVERIFY(shown.dialog->plan().error.startsWith(QStringLiteral("Конфликтов: 2.")));
    QCOMPARE(conflicts->topLevelItem(0)->text(2), QStringLiteral("2"));

    // The permit button allows the netless trace on TOP and checks again: the field is ready.
    permit->click();
    QCOMPARE(contacts->currentItem()->checkState(0), Qt::Checked);
    QVERIFY(shown.dialog->parameters().permittedContacts.contains(QStringLiteral("top/trace:tr")));
    shown.waitForCheck();
    QVERIFY2(shown.dialog->plan().isReady(), qPrintable(shown.dialog->plan().error));
    QVERIFY(shown.status().startsWith(QStringLiteral("Готово: 4 физических VIA.")));
    QVERIFY(!conflicts->isVisible() && !permit->isVisible());
    // "Вернуть точки" brings the excluded point back.
    for (QPushButton *button : shown.dialog->findChildren<QPushButton *>()) {
        if (button->text() == QStringLiteral("Вернуть точки"))
            button->click();
    }
    QVERIFY(shown.dialog->parameters().excludedCells.isEmpty());
    QVERIFY(!shown.dialog->plan().isReady());
}

void FieldDialogTest::insertAcceptsOnlyAFreshReadyPlan() {
    // No plan: "ОК — вставить" checks, and accepts when the fresh plan is ready.
    ShownDialog shown;
    shown.drawStrip();
    shown.insert()->click();
    QVERIFY(shown.dialog->isChecking());
    shown.waitForCheck();
    QCOMPARE(shown.dialog->result(), int(QDialog::Accepted));
    QVERIFY(shown.dialog->plan().isReady());
    QCOMPARE(shown.dialog->plan().change.after.links.size(), 5);

    // A ready plan with nothing pending is accepted at once, without another check.
    ShownDialog again;
    again.drawStrip();
    again.validate()->click();
    again.waitForCheck();
    QVERIFY(again.dialog->plan().isReady());
    int checks = 0;
    again.dialog->setPlanner([&checks](const QList<ProjectImage> &, const QList<ViaLinking::Link> &,
                                       const QList<ComponentLibrary::ComponentInstance> *,
                                       const ViaField::Parameters &) {
        ++checks;
        return ViaField::Plan();
    });
    again.insert()->click();
    QCOMPARE(again.dialog->result(), int(QDialog::Accepted));
    QCOMPARE(checks, 0);

    // A result that is not ready keeps the dialog open with its error.
    ShownDialog refused(true, true);
    refused.drawStrip();
    refused.insert()->click();
    refused.waitForCheck();
    QCOMPARE(refused.dialog->result(), 0);
    QVERIFY(refused.dialog->isVisible());
    QVERIFY(refused.status().startsWith(QStringLiteral("Конфликтов: 3.")));
}

void FieldDialogTest::checkGetsPathsOfItsOwn() {
    // The check runs on a worker while the GUI thread paints the same copper areas: the worker's copy shares no
    // painter path with the project. Copies of the probe compare equal only while they share one path data.
    QPainterPath probe(QPointF(0, 0));
    probe.lineTo(1, 0);
    probe.lineTo(1, 1);
    probe.setElementPositionAt(1, std::numeric_limits<double>::quiet_NaN(), 0);
    ShownDialog shown(true, false, [&probe](FieldBoard &board) {
        CopperArea area = makeRectangleCopperArea(QStringLiteral("probe"), QPoint(0, 0), QPoint(20, 20));
        area.fill_path = probe;
        area.precise_outline_path = probe;
        board.layer(QStringLiteral("bottom")).setCopperAreas({area});
    });
    std::optional<CopperArea> seen;
    shown.dialog->setPlanner([&seen](const QList<ProjectImage> &layers, const QList<ViaLinking::Link> &,
                                     const QList<ComponentLibrary::ComponentInstance> *, const ViaField::Parameters &) {
        for (const ProjectImage &layer : layers) {
            if (layer.id() == QLatin1String("bottom"))
                seen = layer.copperAreas().first();
        }
        return ViaField::Plan();
    });
    shown.drawStrip();
    shown.validate()->click();
    shown.waitForCheck();
    QVERIFY(seen);
    const CopperArea &own = shown.board.layer(QStringLiteral("bottom")).copperAreas().first();
    QVERIFY(seen->fill_path != own.fill_path);
    QVERIFY(seen->precise_outline_path != own.precise_outline_path);
    QCOMPARE(seen->fill_path.elementCount(), own.fill_path.elementCount());
}

void FieldDialogTest::plannerExceptionsBecomeErrors() {
    ShownDialog shown;
    shown.dialog->setPlanner(
        [](const QList<ProjectImage> &, const QList<ViaLinking::Link> &,
           const QList<ComponentLibrary::ComponentInstance> *,
           const ViaField::Parameters &) -> ViaField::Plan { throw std::runtime_error("Out of grid memory"); });
    shown.drawStrip();
    shown.insert()->click();
    shown.waitForCheck();
    QCOMPARE(shown.dialog->plan().error, QStringLiteral("Out of grid memory"));
    QCOMPARE(shown.status(), QStringLiteral("Out of grid memory"));
    QCOMPARE(shown.dialog->result(), 0);

    const ViaField::Plan odd = ViaField::runCheck([](const QList<ProjectImage> &, const QList<ViaLinking::Link> &,
                                                     const QList<ComponentLibrary::ComponentInstance> *,
                                                     const ViaField::Parameters &) -> ViaField::Plan { throw 42; },
                                                  {}, {}, {}, ViaField::Parameters());
    QCOMPARE(odd.error, QStringLiteral("Field validation failed / Ошибка проверки поля."));
    QVERIFY(odd.candidates.isEmpty() && !odd.change.handled);
}

void FieldDialogTest::closingDoesNotWaitForTheCheck() {
    HeldPlanner held;
    {
        ShownDialog shown;
        shown.dialog->setPlanner(held.planner());
        shown.drawStrip();
        shown.validate()->click();
        QVERIFY(shown.dialog->isChecking());
        shown.dialog.reset();
        // The dialog is gone while its check is still held on the worker.
        QVERIFY(!*held.returned);
    }
    held.gate->release();
    workerPool()->waitForDone();
    QVERIFY(*held.returned);
    QCoreApplication::processEvents();
}

void FieldDialogTest::outlineNoteAndWheel() {
    ShownDialog withOutline;
    QVERIFY(!withOutline.find<QLabel>("viaFieldOutlineNote")->isVisible());
    ShownDialog without(false);
    QLabel *note = without.find<QLabel>("viaFieldOutlineNote");
    QVERIFY(note->isVisible());
    QCOMPARE(note->text(), QStringLiteral("Контур платы не задан: отступы от края и вырезов не проверены."));

    // The wheel zooms by 1.2 about the mouse, and not past the limits; with Control it scrolls instead.
    ViaField::RegionView *view = without.view();
    const QPoint centre = view->viewport()->rect().center();
    const auto wheel = [view, centre](int delta, Qt::KeyboardModifiers modifiers = {}) {
        QWheelEvent event(QPointF(centre), QPointF(view->viewport()->mapToGlobal(centre)), QPoint(), QPoint(0, delta),
                          Qt::NoButton, modifiers, Qt::NoScrollPhase, false);
        QCoreApplication::sendEvent(view->viewport(), &event);
    };
    view->setTransform(QTransform::fromScale(10.0, 10.0));
    wheel(120);
    QVERIFY(qFuzzyCompare(view->transform().m11(), 12.0));
    wheel(-120);
    QVERIFY(qFuzzyCompare(view->transform().m11(), 10.0));
    wheel(120, Qt::ControlModifier);
    QVERIFY(qFuzzyCompare(view->transform().m11(), 10.0));
    view->setTransform(QTransform::fromScale(4500.0, 4500.0));
    wheel(120); // 5400 would pass the limit
    QCOMPARE(view->transform().m11(), 4500.0);
    view->setTransform(QTransform::fromScale(0.055, 0.055));
    wheel(-120); // 0.0458 would pass the limit
    QCOMPARE(view->transform().m11(), 0.055);
}

QTEST_MAIN(FieldDialogTest)
#include "test_vias_fielddialog.moc"
