/*
 * Builds the linear, rectangular and circular VIA array dialogs on one common frame. The frame
 * creates the form rows, the preview label and the buttons, and each dialog adds its own boxes. A
 * change in a box runs updatePreview(), which reads the boxes into a settings record, passes it to
 * the callback and hands the answer to showPreview(), where the label and the OK button are set
 * together. The constructors do not call updatePreview(), so the first preview needs an explicit
 * call after setPreviewCallback().
 */
#include "viapatterndialogs.h"

#include "phrasepairs.h"

#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

namespace PatternTools {

namespace {

// Limits each count box and also the product of columns and rows. It counts elements with the
// source included, so at most 9999 new VIAs are announced.
constexpr int kMaximumElements = 10000;

// Serves both box types, whose valueChanged signals carry an int or a double; the lambda ignores
// the value because updatePreview() rereads the boxes. Passing the dialog as context ends the
// connection when the dialog is destroyed.
template <typename Box, typename Dialog> void refreshOnChange(Box *box, Dialog *dialog) {
    QObject::connect(box, &Box::valueChanged, dialog, [dialog] { dialog->updatePreview(); });
}

} // namespace

ViaPatternDialogFrame::ViaPatternDialogFrame(const QString &title, int minimumWidth, const QString &explanation,
                                             QWidget *parent)
    : QDialog(parent) {
    setWindowTitle(title);
    setMinimumWidth(minimumWidth);
    auto *layout = new QVBoxLayout(this);
    auto *text = new QLabel(explanation, this);
    text->setWordWrap(true);
    layout->addWidget(text);
    // Created without a parent; addLayout() makes it part of the outer layout. The derived
    // constructors fill it later, and their rows still appear between the explanation and the
    // preview label.
    m_form = new QFormLayout;
    layout->addLayout(m_form);
    m_previewLabel = new QLabel(this);
    m_previewLabel->setObjectName(QStringLiteral("viaPatternPreviewLabel"));
    m_previewLabel->setWordWrap(true);
    // Plain text keeps an error message that contains characters such as < from being read as rich
    // text.
    m_previewLabel->setTextFormat(Qt::PlainText);
    layout->addWidget(m_previewLabel);
    m_buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    m_buttons->button(QDialogButtonBox::Ok)->setText(QStringLiteral("Принять"));
    m_buttons->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("Отмена"));
    connect(m_buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(m_buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(m_buttons);
}

ViaPatternDialogFrame::~ViaPatternDialogFrame() = default;

QSpinBox *ViaPatternDialogFrame::addCount(const QString &label, int minimum, int value) {
    auto *box = new QSpinBox(this);
    // The range must precede the value, because setValue() clamps to the current range: under Qt's
    // default maximum of 99, a count of 150 would become 99.
    box->setRange(minimum, kMaximumElements);
    box->setValue(value);
    m_form->addRow(label, box);
    return box;
}

QDoubleSpinBox *ViaPatternDialogFrame::addLength(const QString &label, double value) {
    auto *box = new QDoubleSpinBox(this);
    // Decimals are set before the value because setValue() rounds to them: under the default two,
    // 0.125 would lose its third digit. The lower bound of 0.001 keeps spacings and radii above
    // zero.
    box->setDecimals(3);
    box->setRange(0.001, 1000.0);
    box->setSuffix(QStringLiteral(" мм"));
    box->setValue(value);
    m_form->addRow(label, box);
    return box;
}

QDoubleSpinBox *ViaPatternDialogFrame::addAngle(const QString &label, double value) {
    auto *box = new QDoubleSpinBox(this);
    box->setDecimals(2);
    // The signed range admits a full turn in either direction; a value with more than two decimals
    // is rounded.
    box->setRange(-360.0, 360.0);
    box->setSuffix(QStringLiteral("°"));
    box->setValue(value);
    m_form->addRow(label, box);
    return box;
}

void ViaPatternDialogFrame::showPreview(const QString &error, qint64 newVias) {
    QPushButton *ok = m_buttons->button(QDialogButtonBox::Ok);
    // The label changes while the dialog is shown: its texts are put into the interface language here, the
    // template first and the numbers and the (possibly engine) error text afterwards.
    if (error.isEmpty()) {
        m_previewLabel->setText(
            Localization::interfaceText(QStringLiteral("Предпросмотр: будет создано новых VIA: %1")).arg(newVias));
        m_previewLabel->setStyleSheet(QStringLiteral("color: #75e89b;"));
        ok->setEnabled(true);
    } else {
        m_previewLabel->setText(
            Localization::interfaceText(QStringLiteral("Ошибка: %1")).arg(Localization::interfaceText(error)));
        m_previewLabel->setStyleSheet(QStringLiteral("color: #ff6868;"));
        ok->setEnabled(false);
    }
}

// The number of new VIAs for a count of elements that includes the source; 0 below two elements.
static qint64 newViaCount(qint64 elements) {
    // A grid of 3 by 4 has 12 elements and gives 11 new VIAs; a grid of 1 by 1 holds only the
    // source and gives 0.
    return elements < 2 ? 0 : elements - 1;
}

LinearViaPatternDialog::LinearViaPatternDialog(const LinearViaPatternSettings &settings, QWidget *parent)
    : ViaPatternDialogFrame(QStringLiteral("Линейный массив VIA"), 380,
                            QStringLiteral("Выбранная VIA является первым элементом. Голубые окружности показывают "
                                           "новые VIA до принятия."),
                            parent) {
    setObjectName(QStringLiteral("linearViaPatternDialog"));
    // The minimum of 2 stands for the source and at least one new VIA.
    m_count = addCount(QStringLiteral("Количество с исходной VIA:"), 2, settings.count);
    m_spacing = addLength(QStringLiteral("Шаг между центрами:"), settings.spacing);
    m_angle = addAngle(QStringLiteral("Угол направления:"), settings.directionAngle);
    // The boxes are connected only once they have all been created, since updatePreview() reads
    // every one of them through settings().
    refreshOnChange(m_count, this);
    refreshOnChange(m_spacing, this);
    refreshOnChange(m_angle, this);
}

LinearViaPatternDialog::~LinearViaPatternDialog() {
    // The callback is released first; the boxes are child widgets and are deleted later, by the
    // base class destructors.
    m_callback = nullptr;
}

// Reads the boxes, not the record given to the constructor, so the result is already clamped and
// rounded: a spacing of 0.1234 comes back as 0.123.
LinearViaPatternSettings LinearViaPatternDialog::settings() const {
    LinearViaPatternSettings s;
    s.count = m_count->value();
    s.spacing = m_spacing->value();
    s.directionAngle = m_angle->value();
    return s;
}

void LinearViaPatternDialog::updatePreview() {
    const LinearViaPatternSettings s = settings();
    // With no callback set the error is empty, which counts as a valid preview. A count of 5 is
    // shown as 4 new VIAs.
    showPreview(m_callback ? m_callback(s) : QString(), newViaCount(s.count));
}

RectangularViaPatternDialog::RectangularViaPatternDialog(const RectangularViaPatternSettings &settings, QWidget *parent)
    : ViaPatternDialogFrame(QStringLiteral("Прямоугольный массив VIA"), 410,
                            QStringLiteral("Выбранная VIA занимает первую ячейку. Столбцы идут вдоль заданного угла, "
                                           "строки — перпендикулярно ему."),
                            parent) {
    setObjectName(QStringLiteral("rectangularViaPatternDialog"));
    // A minimum of 1 in both directions allows a single row or a single column.
    m_columns = addCount(QStringLiteral("Столбцы:"), 1, settings.columns);
    m_rows = addCount(QStringLiteral("Строки:"), 1, settings.rows);
    m_columnSpacing = addLength(QStringLiteral("Шаг столбцов:"), settings.columnSpacing);
    m_rowSpacing = addLength(QStringLiteral("Шаг строк:"), settings.rowSpacing);
    m_angle = addAngle(QStringLiteral("Угол столбцов:"), settings.columnAngle);
    refreshOnChange(m_columns, this);
    refreshOnChange(m_rows, this);
    refreshOnChange(m_columnSpacing, this);
    refreshOnChange(m_rowSpacing, this);
    refreshOnChange(m_angle, this);
}

RectangularViaPatternDialog::~RectangularViaPatternDialog() {
    m_callback = nullptr;
}

RectangularViaPatternSettings RectangularViaPatternDialog::settings() const {
    RectangularViaPatternSettings s;
    s.columns = m_columns->value();
    s.rows = m_rows->value();
    s.columnSpacing = m_columnSpacing->value();
    s.rowSpacing = m_rowSpacing->value();
    s.columnAngle = m_angle->value();
    return s;
}

void RectangularViaPatternDialog::updatePreview() {
    const RectangularViaPatternSettings s = settings();
    // Each box alone admits 10000, so the product needs its own limit: 100 by 100 is exactly 10000
    // and passes, 101 by 100 is 10100 and is refused without calling the callback.
    const qint64 elements = qint64(s.columns) * qint64(s.rows);
    // Too many elements are refused before the preview is rebuilt at all.
    if (elements > kMaximumElements) {
        showPreview(QStringLiteral("Допустимо не более 10000 VIA."), 0);
        return;
    }
    // A grid of 1 by 1 also gets here; its count is 0, and whether OK is enabled depends on the
    // callback's answer alone.
    showPreview(m_callback ? m_callback(s) : QString(), newViaCount(elements));
}

CircularViaPatternDialog::CircularViaPatternDialog(const CircularViaPatternSettings &settings, QWidget *parent)
    : ViaPatternDialogFrame(QStringLiteral("Круговой массив VIA"), 410,
                            QStringLiteral("Выбранная VIA является первым элементом на окружности. Центр вычисляется "
                                           "по радиусу и начальному углу; голубой крест показывает его в "
                                           "предпросмотре."),
                            parent) {
    setObjectName(QStringLiteral("circularViaPatternDialog"));
    m_count = addCount(QStringLiteral("Количество с исходной VIA:"), 2, settings.count);
    m_radius = addLength(QStringLiteral("Радиус:"), settings.radius);
    m_startAngle = addAngle(QStringLiteral("Начальный угол:"), settings.startAngle);
    // The sweep may be negative or zero as far as the box is concerned; any further restriction
    // has to come from the callback as an error text.
    m_sweepAngle = addAngle(QStringLiteral("Угол заполнения:"), settings.sweepAngle);
    refreshOnChange(m_count, this);
    refreshOnChange(m_radius, this);
    refreshOnChange(m_startAngle, this);
    refreshOnChange(m_sweepAngle, this);
}

CircularViaPatternDialog::~CircularViaPatternDialog() {
    m_callback = nullptr;
}

CircularViaPatternSettings CircularViaPatternDialog::settings() const {
    CircularViaPatternSettings s;
    s.count = m_count->value();
    s.radius = m_radius->value();
    s.startAngle = m_startAngle->value();
    s.sweepAngle = m_sweepAngle->value();
    return s;
}

void CircularViaPatternDialog::updatePreview() {
    const CircularViaPatternSettings s = settings();
    // The angles do not affect the announced number, which follows from the count alone: 8
    // elements on the circle mean 7 new VIAs.
    showPreview(m_callback ? m_callback(s) : QString(), newViaCount(s.count));
}

} // namespace PatternTools
