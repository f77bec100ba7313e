#include "precisefitdialog.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

namespace {

// Records what the dialog asked the preview and answers a fixed verdict.
struct Recorder {
    QList<PreciseFitValues> calls;
    PreciseFitPreview answer;
    PreciseFitDialog::PreviewFunction function() {
        return [this](const PreciseFitValues &values) {
            calls.append(values);
            return answer;
        };
    }
};

PreciseFitPreview verdict(bool ok, int total, int outside) {
    PreciseFitPreview preview;
    preview.ok = ok;
    preview.objectCount = total;
    preview.outsideCount = outside;
    return preview;
}

template <typename T> T *child(const QWidget &dialog, const char *name) {
    return dialog.findChild<T *>(QString::fromLatin1(name));
}

QAbstractButton *buttonWithText(const QWidget &dialog, const QString &text) {
    for (QAbstractButton *button : dialog.findChildren<QAbstractButton *>()) {
        if (button->text() == text)
            return button;
    }
    return nullptr;
}

QPushButton *acceptButton(const QWidget &dialog) {
    return qobject_cast<QPushButton *>(buttonWithText(dialog, QStringLiteral("Принять")));
}

} // namespace

class TestPreciseFitDialog : public QObject {
    Q_OBJECT

private slots:
    void rotationStepsAndAngleLabel();
    void checkVerdict_data();
    void checkVerdict();
    void pivotAndApply();
    void canvasFitArrowsAndReset();
    void headingShowsNamesAsWritten();
};

void TestPreciseFitDialog::rotationStepsAndAngleLabel() {
    Recorder recorder;
    recorder.answer = verdict(true, 0, 0);
    PreciseFitDialog dialog(PreciseFitDialog::Setup(), recorder.function());
    QCOMPARE(dialog.windowTitle(), QStringLiteral("Точный поворот относительно точки"));
    QVERIFY(dialog.minimumWidth() >= 620);
    QVERIFY(child<QDoubleSpinBox>(dialog, "fineAlignmentScale")->isHidden());
    QVERIFY(!child<QDoubleSpinBox>(dialog, "fineAlignmentPixelStep"));

    const QStringList steps = {"-1°", "-0.1°", "-0.01°", "-0.001°", "+0.001°", "+0.01°", "+0.1°", "+1°"};
    for (const QString &text : steps) {
        QAbstractButton *button = buttonWithText(dialog, text);
        QVERIFY2(button, qPrintable(text));
        QCOMPARE(button->toolTip(), text.startsWith('+') ? QStringLiteral("По часовой стрелке")
                                                         : QStringLiteral("Против часовой стрелки"));
    }
    QAbstractButton *plusTenth = buttonWithText(dialog, "+0.1°");
    for (int i = 0; i < 3; ++i)
        plusTenth->click();
    QCOMPARE(recorder.calls.size(), 3);
    QCOMPARE(recorder.calls.at(1).angleDegrees, 0.2);
    QCOMPARE(dialog.values().angleDegrees, 0.3);
    // The other mode's boxes enter the preview with their initial values.
    QCOMPARE(recorder.calls.last().scalePercent, 100.0);
    QCOMPARE(child<QLabel>(dialog, "fineAlignmentAngleLabel")->text(), QStringLiteral("+0.300° ↻"));
    buttonWithText(dialog, "-1°")->click();
    QCOMPARE(child<QLabel>(dialog, "fineAlignmentAngleLabel")->text(), QStringLiteral("-0.700° ↺"));

    // The reset puts the angle back with a single preview.
    recorder.calls.clear();
    child<QPushButton>(dialog, "fineAlignmentReset")->click();
    QCOMPARE(recorder.calls.size(), 1);
    QCOMPARE(recorder.calls.first().angleDegrees, 0.0);
    QCOMPARE(child<QLabel>(dialog, "fineAlignmentAngleLabel")->text(), QStringLiteral("0.000°"));
}

void TestPreciseFitDialog::checkVerdict_data() {
    QTest::addColumn<PreciseFitPreview>("preview");
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("blocked");
    QTest::newRow("one of forty outside")
        << verdict(false, 40, 1) << "Заблокировано: 1 из 40 CAD-объектов выходят за границы канвы." << true;
    QTest::newRow("no CAD objects") << verdict(true, 0, 0) << "Проверка канвы: CAD-объекты отсутствуют." << false;
    QTest::newRow("all inside") << verdict(true, 40, 0) << "Проверка канвы: 40 CAD-объектов внутри границ." << false;
    QTest::newRow("invalid transform") << verdict(false, 0, 0) << "Заблокировано: преобразование слоя некорректно."
                                       << true;
}

void TestPreciseFitDialog::checkVerdict() {
    QFETCH(PreciseFitPreview, preview);
    QFETCH(QString, text);
    QFETCH(bool, blocked);
    Recorder recorder;
    recorder.answer = preview;
    PreciseFitDialog::Setup setup;
    setup.mode = PreciseFitDialog::CanvasFitMode;
    PreciseFitDialog dialog(setup, recorder.function());
    dialog.updatePreciseFitPreview();
    const QLabel *check = child<QLabel>(dialog, "fineAlignmentCheck");
    QCOMPARE(check->text(), text);
    QCOMPARE(check->styleSheet().contains(QStringLiteral("#ff5252")), blocked);
    QCOMPARE(acceptButton(dialog)->isEnabled(), !blocked);
}

void TestPreciseFitDialog::pivotAndApply() {
    Recorder recorder;
    recorder.answer = verdict(true, 0, 0);
    PreciseFitDialog::Setup setup;
    setup.initial.pivotAnchor = 4;
    setup.initial.angleDegrees = 1.5;
    PreciseFitDialog dialog(setup, recorder.function());
    auto *label = child<QLabel>(dialog, "fineAlignmentPivotLabel");
    QCOMPARE(label->text(), QStringLiteral("Правый нижний угол"));
    QVERIFY(buttonWithText(dialog, QStringLiteral("↘"))->isChecked());

    buttonWithText(dialog, QStringLiteral("↖"))->click();
    QCOMPARE(label->text(), QStringLiteral("Левый верхний угол"));
    QCOMPARE(dialog.pivotText(), QStringLiteral("Левый верхний угол"));
    QCOMPARE(recorder.calls.last().pivotAnchor, 0);
    QCOMPARE(recorder.calls.last().angleDegrees, 1.5);

    // The apply button takes over what was typed so far.
    auto *angle = child<QDoubleSpinBox>(dialog, "fineAlignmentAngle");
    angle->setKeyboardTracking(false);
    angle->findChild<QLineEdit *>()->setText(QStringLiteral("2.25°"));
    child<QPushButton>(dialog, "fineAlignmentApplyRotation")->click();
    QCOMPARE(recorder.calls.last().angleDegrees, 2.25);
    QCOMPARE(preciseFitAcceptedMessage(dialog.values(), dialog.pivotText()),
             QStringLiteral("Точная подгонка принята: +2.250°; масштаб 100.0000%; X=0.000 px; Y=0.000 px; точка — "
                            "Левый верхний угол. Сохраните проект."));
}

void TestPreciseFitDialog::canvasFitArrowsAndReset() {
    Recorder recorder;
    recorder.answer = verdict(true, 3, 0);
    PreciseFitDialog::Setup setup;
    setup.mode = PreciseFitDialog::CanvasFitMode;
    setup.shiftStep = 2.0;
    setup.initial.translationX = 1.0;
    PreciseFitDialog dialog(setup, recorder.function());
    QCOMPARE(dialog.windowTitle(), QStringLiteral("Точная подгонка канвы"));
    QVERIFY(child<QDoubleSpinBox>(dialog, "fineAlignmentAngle")->isHidden());
    auto *step = child<QDoubleSpinBox>(dialog, "fineAlignmentPixelStep");
    QCOMPARE(step->value(), 2.0);
    step->setValue(0.5);
    QCOMPARE(dialog.shiftStep(), 0.5);

    auto *diagonal = qobject_cast<QToolButton *>(buttonWithText(dialog, QStringLiteral("↘")));
    QVERIFY(diagonal->autoRepeat());
    QCOMPARE(diagonal->autoRepeatDelay(), 350);
    QCOMPARE(diagonal->autoRepeatInterval(), 70);
    diagonal->click();
    QCOMPARE(dialog.values().translationX, 1.5);
    QCOMPARE(dialog.values().translationY, 0.5);
    // A zero direction leaves its box alone.
    buttonWithText(dialog, QStringLiteral("↑"))->click();
    QCOMPARE(dialog.values().translationX, 1.5);
    QCOMPARE(dialog.values().translationY, 0.0);

    child<QDoubleSpinBox>(dialog, "fineAlignmentScale")->setValue(1000.0);
    recorder.calls.clear();
    child<QPushButton>(dialog, "fineAlignmentReset")->click();
    QCOMPARE(recorder.calls.size(), 1);
    QCOMPARE(recorder.calls.first().scalePercent, 100.0);
    QCOMPARE(recorder.calls.first().translationX, 0.0);
    QCOMPARE(recorder.calls.first().translationY, 0.0);
}

void TestPreciseFitDialog::headingShowsNamesAsWritten() {
    PreciseFitDialog::Setup setup;
    setup.referenceMode = true;
    setup.referenceName = QStringLiteral("<b>x</b>");
    setup.fittedName = QStringLiteral("A & B");
    PreciseFitDialog dialog(setup, nullptr);
    QCOMPARE(child<QLabel>(dialog, "fineAlignmentHeading")->text(),
             QStringLiteral("Опорный слой: <b>&lt;b&gt;x&lt;/b&gt;</b><br>Подгоняемый слой: <b>A &amp; B</b>"));

    setup.referenceMode = false;
    PreciseFitDialog local(setup, nullptr);
    QCOMPARE(child<QLabel>(local, "fineAlignmentHeading")->text(),
             QStringLiteral("Подгоняемый слой: <b>A &amp; B</b><br>Режим: локальная точная подгонка"));
}

QTEST_MAIN(TestPreciseFitDialog)
#include "tst_precisefitdialog.moc"
