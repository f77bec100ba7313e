/*
 * Builds the fit dialog and turns each change of a value into one round of preview and verdict. A
 * spin box, an arrow, an angle step or a pivot button leads to updatePreciseFitPreview(), which
 * gathers values(), calls the owner's function and sets the check label and the accept button from
 * its answer. The constructor does not run a preview, so the first verdict appears only after
 * updatePreciseFitPreview() is called or a value changes. Some widgets exist in one mode only, and
 * their pointers stay null in the other.
 */
#include "precisefitdialog.h"

#include "applicationmenutranslator.h"
#include "phrasepairs.h"

#include <QButtonGroup>
#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSignalBlocker>
#include <QToolButton>
#include <QVBoxLayout>

#include <array>
#include <cmath>

namespace {

// Looks up the phrase with its placeholders still in it; callers fill in numbers and names
// afterwards, so the lookup key stays the same whatever the values are.
QString localized(const char *russian) {
    return Localization::interfaceText(QString::fromUtf8(russian));
}

// The names of the five pivot points, by anchor id.
const std::array<const char *, 5> kPivotNames = {"Левый верхний угол", "Правый верхний угол", "Центр изображения",
                                                 "Левый нижний угол", "Правый нижний угол"};

// An id outside 0 to 4 is shown as the centre, matching the button that buildPivotGroup() falls
// back to.
QString pivotName(int anchor) {
    return localized(anchor >= 0 && anchor < int(kPivotNames.size()) ? kPivotNames[anchor] : kPivotNames[2]);
}

QString fixed(double value, int decimals) {
    return QString::number(value, 'f', decimals);
}

// Only the plus has to be added, since the number brings its own minus: 1.5 gives "+1.500° ↻",
// -0.25 gives "-0.250° ↺" and 0 gives "0.000°" without an arrow.
QString angleText(double angle) {
    const QString sign = angle > 0.0 ? QStringLiteral("+") : QString();
    const QString turn = angle > 0.0 ? QStringLiteral(" ↻") : (angle < 0.0 ? QStringLiteral(" ↺") : QString());
    return sign + fixed(angle, 3) + QStringLiteral("°") + turn;
}

// "+0.1°" for 0.1, "-0.001°" for -0.001: as many decimals as the step's magnitude needs.
QString angleStepText(double step) {
    const double magnitude = std::abs(step);
    // The thresholds are the same literals as the steps in buildAngleStepRow(), so the comparisons
    // hold exactly: 0.1 gets one decimal and 0.01 gets two. A new step such as 0.25 would be cut
    // to one decimal here.
    const int decimals = magnitude >= 1.0 ? 0 : (magnitude >= 0.1 ? 1 : (magnitude >= 0.01 ? 2 : 3));
    return (step > 0.0 ? QStringLiteral("+") : QString()) + fixed(step, decimals) + QStringLiteral("°");
}

const QString kBlockedStyle = QStringLiteral("QLabel { color: #ff5252; font-weight: bold; }");
const QString kPassedStyle = QStringLiteral("QLabel { color: #66bb6a; }");

} // namespace

PreciseFitDialog::PreciseFitDialog(const Setup &setup, PreviewFunction preview, QWidget *parent)
    : QDialog(parent), m_mode(setup.mode), m_preview(std::move(preview)), m_pivotAnchor(setup.initial.pivotAnchor),
      m_initialShiftStep(setup.shiftStep) {
    const bool rotation = m_mode == RotationMode;
    setModal(true);
    setMinimumWidth(620);
    setWindowTitle(rotation ? QStringLiteral("Точный поворот относительно точки")
                            : QStringLiteral("Точная подгонка канвы"));

    // Every box exists in both modes: the boxes of the other mode keep their initial values and still enter the
    // preview.
    const PreciseFitValues &v = setup.initial;
    m_angle =
        makeSpinBox(QStringLiteral("fineAlignmentAngle"), -180.0, 180.0, 3, 0.001, QStringLiteral("°"), v.angleDegrees);
    m_scale =
        makeSpinBox(QStringLiteral("fineAlignmentScale"), 1.0, 1000.0, 4, 0.001, QStringLiteral("%"), v.scalePercent);
    m_x = makeSpinBox(QStringLiteral("fineAlignmentOffsetX"), -100000.0, 100000.0, 3, 0.1, QStringLiteral(" px"),
                      v.translationX);
    m_y = makeSpinBox(QStringLiteral("fineAlignmentOffsetY"), -100000.0, 100000.0, 3, 0.1, QStringLiteral(" px"),
                      v.translationY);

    auto *layout = new QVBoxLayout(this);

    auto *heading = new QLabel(this);
    heading->setObjectName(QStringLiteral("fineAlignmentHeading"));
    heading->setTextFormat(Qt::RichText);
    // The heading carries layer names: translated here, names escaped, and left alone by the translator.
    Localization::keepUserTexts(heading);
    // The names go into rich text, so a "<" in a name must be escaped or it would be read as
    // markup. The two names are passed in a single arg() call, so a "%2" inside the first one is
    // not taken for a placeholder.
    heading->setText(setup.referenceMode
                         ? localized("Опорный слой: <b>%1</b><br>Подгоняемый слой: <b>%2</b>")
                               .arg(setup.referenceName.toHtmlEscaped(), setup.fittedName.toHtmlEscaped())
                         : localized("Подгоняемый слой: <b>%1</b><br>Режим: локальная точная подгонка")
                               .arg(setup.fittedName.toHtmlEscaped()));
    layout->addWidget(heading);

    auto *hint = new QLabel(rotation ? QStringLiteral("Выберите фиксированную точку. Оранжевый маркер остаётся "
                                                      "неподвижным. Положительный угол вращает по часовой стрелке, "
                                                      "отрицательный — против.")
                                     : QStringLiteral("Подгоните масштаб канвы и её положение по X/Y. Стрелки "
                                                      "выполняют точный сдвиг с выбранным шагом."),
                            this);
    hint->setWordWrap(true);
    layout->addWidget(hint);

    // The pivot group and the large angle label are created in rotation mode only, which is why
    // later code tests their pointers before use.
    if (rotation) {
        layout->addWidget(buildPivotGroup());
        m_angleLabel = new QLabel(QStringLiteral("0.000°"), this);
        m_angleLabel->setObjectName(QStringLiteral("fineAlignmentAngleLabel"));
        m_angleLabel->setAlignment(Qt::AlignCenter);
        m_angleLabel->setStyleSheet(QStringLiteral("QLabel { color: #ffb000; font-size: 25px; font-weight: bold; "
                                                   "padding: 8px; border: 1px solid #8a641c; background: #1b2024; }"));
        layout->addWidget(m_angleLabel);
    }

    auto *form = new QFormLayout;
    if (rotation) {
        form->addRow(QStringLiteral("Точный угол:"), m_angle);
        // These boxes are children of the dialog but sit in no layout, so unless hidden they would
        // appear over its top left corner. Their values still reach values().
        m_scale->hide();
        m_x->hide();
        m_y->hide();
    } else {
        form->addRow(QStringLiteral("Масштаб:"), m_scale);
        form->addRow(QStringLiteral("Смещение X:"), m_x);
        form->addRow(QStringLiteral("Смещение Y:"), m_y);
        m_angle->hide();
    }
    layout->addLayout(form);

    if (rotation) {
        auto *apply = new QPushButton(QStringLiteral("↻  Повернуть относительно выбранной точки"), this);
        apply->setObjectName(QStringLiteral("fineAlignmentApplyRotation"));
        apply->setMinimumHeight(38);
        apply->setToolTip(QStringLiteral("Применить введённый угол вокруг выбранной выше фиксированной точки"));
        connect(apply, &QPushButton::clicked, this, [this] {
            // Commits text still being typed before the preview reads the box. The preview is then
            // called directly, because an unchanged angle sends no valueChanged.
            m_angle->interpretText();
            updatePreciseFitPreview();
        });
        layout->addWidget(apply);
        layout->addLayout(buildAngleStepRow());
    } else {
        // Must exist before buildShiftGroup(), which puts it into its form and whose arrows read
        // it. It is not connected to the preview, since a new step alone moves nothing.
        m_step = makeSpinBox(QStringLiteral("fineAlignmentPixelStep"), 0.001, 1000.0, 3, 0.1, QStringLiteral(" px"),
                             setup.shiftStep);
        layout->addWidget(buildShiftGroup());
    }

    auto *reset =
        new QPushButton(rotation ? QStringLiteral("Сбросить угол") : QStringLiteral("Сбросить масштаб и сдвиг"), this);
    reset->setObjectName(QStringLiteral("fineAlignmentReset"));
    connect(reset, &QPushButton::clicked, this, &PreciseFitDialog::resetPreciseFitControls);
    layout->addWidget(reset);

    m_checkLabel = new QLabel(this);
    m_checkLabel->setObjectName(QStringLiteral("fineAlignmentCheck"));
    m_checkLabel->setWordWrap(true);
    layout->addWidget(m_checkLabel);

    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    // Kept as a member because each preview enables or disables it.
    m_acceptButton = buttons->button(QDialogButtonBox::Ok);
    m_acceptButton->setText(QStringLiteral("Принять"));
    buttons->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("Отмена"));
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);

    // Connected last on purpose: the preview uses the check label and the accept button without a
    // null test, and the initial values set above must not trigger it.
    for (QDoubleSpinBox *box : {m_angle, m_scale, m_x, m_y})
        connectPreviewSpinBox(box);
}

PreciseFitDialog::~PreciseFitDialog() = default;

QDoubleSpinBox *PreciseFitDialog::makeSpinBox(const QString &objectName, double minimum, double maximum, int decimals,
                                              double step, const QString &suffix, double value) {
    auto *box = new QDoubleSpinBox(this);
    box->setObjectName(objectName);
    box->setRange(minimum, maximum);
    // Has to come before setValue(), which rounds to the current number of decimals: with the
    // default of two, 0.001 would be stored as 0.00. An initial value finer than the box or
    // outside its range is adjusted in the same way.
    box->setDecimals(decimals);
    box->setSingleStep(step);
    box->setSuffix(suffix);
    // Reports the value on each keystroke, so typing 12 previews 1 and then 12.
    box->setKeyboardTracking(true);
    box->setAlignment(Qt::AlignCenter);
    box->setValue(value);
    return box;
}

void PreciseFitDialog::connectPreviewSpinBox(QDoubleSpinBox *box) {
    // The new value from the signal is ignored, as the preview reads all the boxes again.
    connect(box, &QDoubleSpinBox::valueChanged, this, [this] { updatePreciseFitPreview(); });
}

// Needs the button group and the grid that buildPivotGroup() creates first. The id is the pivot
// anchor itself and reaches choosePivot() unchanged.
QToolButton *PreciseFitDialog::makePivotButton(const QString &text, const QString &toolTip, int id, int row,
                                               int column) {
    auto *button = new QToolButton(this);
    button->setText(text);
    button->setToolTip(toolTip);
    button->setCheckable(true);
    button->setMinimumSize(58, 38);
    m_pivotButtons->addButton(button, id);
    m_pivotGrid->addWidget(button, row, column);
    return button;
}

QToolButton *PreciseFitDialog::makeShiftArrowButton(const QString &text, const QString &toolTip, int row, int column,
                                                    int dx, int dy) {
    auto *button = new QToolButton(this);
    button->setText(text);
    button->setToolTip(toolTip);
    button->setMinimumSize(52, 38);
    // A held button sends clicked again after 350 ms and then every 70 ms, about 14 steps a
    // second, and each step runs the preview.
    button->setAutoRepeat(true);
    button->setAutoRepeatDelay(350);
    button->setAutoRepeatInterval(70);
    m_arrowGrid->addWidget(button, row, column);
    // The step is read at the click, so a changed step counts from the next click or repeat. With
    // a step of 0.1 and dx = -1, X goes from 5.0 to 4.9, and the box stops at its limits. A
    // diagonal arrow sets X and then Y, so it previews twice and the second preview has both.
    connect(button, &QToolButton::clicked, this, [this, dx, dy] {
        const double step = m_step->value();
        if (dx != 0)
            m_x->setValue(m_x->value() + dx * step);
        if (dy != 0)
            m_y->setValue(m_y->value() + dy * step);
    });
    return button;
}

QWidget *PreciseFitDialog::buildPivotGroup() {
    auto *group = new QGroupBox(QStringLiteral("Фиксированная точка вращения"), this);
    m_pivotGrid = new QGridLayout(group);
    m_pivotButtons = new QButtonGroup(this);
    m_pivotButtons->setExclusive(true);
    // The grid mirrors the picture: corners at the corners and the centre in the middle. The ids
    // must keep the order of kPivotNames, which pivotName() indexes with them.
    makePivotButton(QStringLiteral("↖"), QString::fromUtf8(kPivotNames[0]), 0, 0, 0);
    makePivotButton(QStringLiteral("↗"), QString::fromUtf8(kPivotNames[1]), 1, 0, 2);
    makePivotButton(QStringLiteral("⊙"), QString::fromUtf8(kPivotNames[2]), 2, 1, 1);
    makePivotButton(QStringLiteral("↙"), QString::fromUtf8(kPivotNames[3]), 3, 2, 0);
    makePivotButton(QStringLiteral("↘"), QString::fromUtf8(kPivotNames[4]), 4, 2, 2);
    // button() returns null for an id that is not in the group; the centre is checked then, so one
    // point is always marked.
    QAbstractButton *initial = m_pivotButtons->button(m_pivotAnchor);
    (initial ? initial : m_pivotButtons->button(2))->setChecked(true);

    m_pivotLabel = new QLabel(pivotName(m_pivotAnchor), group);
    m_pivotLabel->setObjectName(QStringLiteral("fineAlignmentPivotLabel"));
    m_pivotLabel->setAlignment(Qt::AlignCenter);
    m_pivotGrid->addWidget(m_pivotLabel, 3, 0, 1, 3);
    // idClicked answers to clicks and not to setChecked(), so marking the initial button does not
    // start a preview.
    connect(m_pivotButtons, &QButtonGroup::idClicked, this, &PreciseFitDialog::choosePivot);
    return group;
}

// Expects m_step to be created already. The arrow directions follow picture coordinates, where Y
// grows downwards, so the upper row passes dy = -1.
QWidget *PreciseFitDialog::buildShiftGroup() {
    auto *group = new QGroupBox(QStringLiteral("Точный сдвиг слоя по пикселям"), this);
    auto *layout = new QVBoxLayout(group);
    auto *stepForm = new QFormLayout;
    stepForm->addRow(QStringLiteral("Шаг:"), m_step);
    layout->addLayout(stepForm);

    m_arrowGrid = new QGridLayout;
    m_arrowGrid->setHorizontalSpacing(6);
    m_arrowGrid->setVerticalSpacing(6);
    auto *centre = new QLabel(QStringLiteral("X / Y"), group);
    centre->setAlignment(Qt::AlignCenter);
    centre->setToolTip(QStringLiteral("X растёт вправо, Y растёт вниз"));
    m_arrowGrid->addWidget(centre, 1, 1);
    makeShiftArrowButton(QStringLiteral("↖"), QStringLiteral("Сдвиг влево и вверх"), 0, 0, -1, -1);
    makeShiftArrowButton(QStringLiteral("↑"), QStringLiteral("Сдвиг вверх"), 0, 1, 0, -1);
    makeShiftArrowButton(QStringLiteral("↗"), QStringLiteral("Сдвиг вправо и вверх"), 0, 2, 1, -1);
    makeShiftArrowButton(QStringLiteral("←"), QStringLiteral("Сдвиг влево"), 1, 0, -1, 0);
    makeShiftArrowButton(QStringLiteral("→"), QStringLiteral("Сдвиг вправо"), 1, 2, 1, 0);
    makeShiftArrowButton(QStringLiteral("↙"), QStringLiteral("Сдвиг влево и вниз"), 2, 0, -1, 1);
    makeShiftArrowButton(QStringLiteral("↓"), QStringLiteral("Сдвиг вниз"), 2, 1, 0, 1);
    makeShiftArrowButton(QStringLiteral("↘"), QStringLiteral("Сдвиг вправо и вниз"), 2, 2, 1, 1);
    layout->addLayout(m_arrowGrid);

    auto *hint = new QLabel(QStringLiteral("Стрелки двигают весь подгоняемый слой. Кнопку можно удерживать; "
                                           "диагональные стрелки меняют X и Y одновременно."),
                            group);
    hint->setWordWrap(true);
    layout->addWidget(hint);
    return group;
}

QLayout *PreciseFitDialog::buildAngleStepRow() {
    auto *row = new QHBoxLayout;
    for (const double step : {-1.0, -0.1, -0.01, -0.001, 0.001, 0.01, 0.1, 1.0}) {
        auto *button = new QPushButton(angleStepText(step), this);
        button->setToolTip(step > 0.0 ? QStringLiteral("По часовой стрелке")
                                      : QStringLiteral("Против часовой стрелки"));
        // The box rounds each sum to three decimals, so many small steps do not build up a
        // floating point error. It stops at ±180 without wrapping: 179.5 plus 1 gives 180.
        connect(button, &QPushButton::clicked, this, [this, step] { m_angle->setValue(m_angle->value() + step); });
        row->addWidget(button);
    }
    return row;
}

// The pivot is no spin box and sends no valueChanged, so the preview has to be started here. The
// angle stays the same and is applied about the new point.
void PreciseFitDialog::choosePivot(int id) {
    m_pivotAnchor = id;
    if (m_pivotLabel)
        m_pivotLabel->setText(pivotName(id));
    updatePreciseFitPreview();
}

// Includes the hidden boxes of the other mode. Their initial values go along, so a rotation does
// not lose an existing scale or shift.
PreciseFitValues PreciseFitDialog::values() const {
    PreciseFitValues values;
    values.angleDegrees = m_angle->value();
    values.scalePercent = m_scale->value();
    values.translationX = m_x->value();
    values.translationY = m_y->value();
    values.pivotAnchor = m_pivotAnchor;
    return values;
}

double PreciseFitDialog::shiftStep() const {
    return m_step ? m_step->value() : m_initialShiftStep;
}

QString PreciseFitDialog::pivotText() const {
    return pivotName(m_pivotAnchor);
}

void PreciseFitDialog::updatePreciseFitPreview() {
    const PreciseFitValues current = values();
    // Without a preview function the default result has ok false, which shows the fit as blocked
    // and keeps it from being accepted.
    const PreciseFitPreview preview = m_preview ? m_preview(current) : PreciseFitPreview();
    if (m_angleLabel)
        m_angleLabel->setText(angleText(current.angleDegrees));
    // Outside objects are tested first so that the message can give their number, for example 2 of
    // 15. Testing ok first would send this case to the general message below.
    if (preview.outsideCount >= 1) {
        m_checkLabel->setText(localized("Заблокировано: %1 из %2 CAD-объектов выходят за границы канвы.")
                                  .arg(preview.outsideCount)
                                  .arg(preview.objectCount));
        m_checkLabel->setStyleSheet(kBlockedStyle);
    } else if (preview.ok && preview.objectCount < 1) {
        m_checkLabel->setText(localized("Проверка канвы: CAD-объекты отсутствуют."));
        m_checkLabel->setStyleSheet(kPassedStyle);
    } else if (preview.ok) {
        m_checkLabel->setText(localized("Проверка канвы: %1 CAD-объектов внутри границ.").arg(preview.objectCount));
        m_checkLabel->setStyleSheet(kPassedStyle);
    } else {
        m_checkLabel->setText(localized("Заблокировано: преобразование слоя некорректно."));
        m_checkLabel->setStyleSheet(kBlockedStyle);
    }
    m_acceptButton->setEnabled(preview.ok);
}

void PreciseFitDialog::resetPreciseFitControls() {
    {
        // One preview for the whole reset, not one per box.
        const QSignalBlocker angle(m_angle);
        const QSignalBlocker scale(m_scale);
        const QSignalBlocker x(m_x);
        const QSignalBlocker y(m_y);
        // Only the values of the current mode are reset. The boxes of the other mode, the chosen
        // pivot and the shift step keep what they hold.
        if (m_mode == CanvasFitMode) {
            m_scale->setValue(100.0);
            m_x->setValue(0.0);
            m_y->setValue(0.0);
        } else {
            m_angle->setValue(0.0);
        }
        // Called directly because the blocked boxes send no signal. It also refreshes the verdict
        // when the values were neutral already.
        updatePreciseFitPreview();
    }
}

QString preciseFitAcceptedMessage(const PreciseFitValues &values, const QString &pivotText) {
    const QString message = localized("Точная подгонка принята: %1%2°; масштаб %3%; X=%4 px; Y=%5 px; точка — %6. "
                                      "Сохраните проект.");
    // All texts go in through one arg() call, so nothing inside an inserted text is taken for a
    // placeholder. The sign is a separate argument and is empty for zero and negative angles: 1.5
    // gives "+1.500°" and a scale of 100 gives "100.0000%".
    return message.arg(values.angleDegrees > 0.0 ? QStringLiteral("+") : QString(), fixed(values.angleDegrees, 3),
                       fixed(values.scalePercent, 4), fixed(values.translationX, 3), fixed(values.translationY, 3),
                       pivotText);
}
