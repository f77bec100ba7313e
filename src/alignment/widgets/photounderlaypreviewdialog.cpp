/*
 * Lets the user pick a photo for a CAD layer, shift it and fit it by points, with a live overlay.
 * Every change ends in updatePreview, which reads the selection, offset and pairs, composes a
 * transform from a trial copy of the layer and fills the canvas, the status and the button states.
 * User edits are held apart from the stored layer values, each with the id of the photo they
 * belong to, and the getters choose between the two. A photo whose transform, preview or fit fails
 * cannot be accepted.
 */
#include "photounderlaypreviewdialog.h"

#include "applicationmenutranslator.h"
#include "imagedecoding.h"
#include "photofitpreviewdialog.h"
#include "photounderlaypreviewcanvas.h"
#include "photounderlaytransform.h"
#include "phrasepairs.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSlider>
#include <QVBoxLayout>

#include <cmath>
#include <numbers>

namespace PhotoUnderlay {

namespace {

// Both photos are shown from previews of at most this size; the full pictures are decoded only in fragments.
const QSize kPreviewBox(1200, 900);

// The file name part of a stored original file name, which may be a Windows path.
QString fileNamePart(const QString &path) {
    // lastIndexOf gives -1 for an absent separator, so a bare name is cut at 0 and stays whole.
    // With mixed separators the later one wins: "a\b/c.png" gives "c.png".
    const qsizetype cut = std::max(path.lastIndexOf(QLatin1Char('/')), path.lastIndexOf(QLatin1Char('\\')));
    return path.mid(cut + 1);
}

QString photoItemText(const ProjectImage &crop) {
    const QString name = crop.name().isEmpty() ? crop.id() : crop.name();
    const QString file = fileNamePart(crop.originalFilename());
    return file.isEmpty() ? name : QStringLiteral("%1 — %2").arg(name, file);
}

QString number(double value, int decimals) {
    return QString::number(value, 'f', decimals);
}

} // namespace

PreviewDialog::PreviewDialog(const ProjectImage &cadLayer, const QList<ProjectImage> &layers,
                             const QByteArray &oldPhotoBytes, QWidget *parent)
    : QDialog(parent), m_cadLayer(cadLayer), m_layers(layers), m_oldPhotoBytes(oldPhotoBytes) {
    setWindowTitle(QStringLiteral("Фото-подложка CAD — предпросмотр"));
    resize(1000, 720);
    auto *layout = new QVBoxLayout(this);

    m_intro = new QLabel(QStringLiteral("Выберите синхронизированный Crop. CAD-объекты и их координаты не изменяются. "
                                        "Исходное фото остаётся в проекте. Жёлтая рамка показывает границы старого "
                                        "фото, а не Board Outline."),
                         this);
    m_intro->setObjectName(QStringLiteral("photoUnderlayIntro"));
    m_intro->setWordWrap(true);
    layout->addWidget(m_intro);

    m_photoCombo = new QComboBox(this);
    Localization::keepUserTexts(m_photoCombo); // layer names
    m_photoCombo->setObjectName(QStringLiteral("photoUnderlayPhotoChoice"));
    // This entry stays at index 0 with empty data. An empty id means "no replacement" throughout
    // the dialog, and index 0 is also the fallback selection.
    m_photoCombo->addItem(Localization::pick("Original photo (no replacement)", "Исходное фото (без замены)"),
                          QString());
    const QString ownSource = m_cadLayer.processingSourceLayerId();
    for (const ProjectImage &layer : std::as_const(m_layers)) {
        // The layer named as this CAD layer's own processing source is not offered as its
        // replacement.
        if (layer.id() == ownSource) {
            continue;
        }
        UnderlayTransform probe;
        // A trial composition is the filter: a layer is listed only if it succeeds. The error text
        // is not wanted here, hence the null pointer.
        if (composeUnderlayTransform(m_cadLayer, m_layers, layer.id(), &probe, nullptr, false)) {
            m_photoCombo->addItem(photoItemText(layer), layer.id());
        }
    }
    layout->addWidget(m_photoCombo);
    // A count of 1 means that just the "no replacement" entry is there, so the intro explains how
    // to get a photo into the list.
    if (m_photoCombo->count() == 1) {
        m_intro->setText(QStringLiteral(
            "Новое фото пока не совмещено с CAD. Откройте «Синхронизация → Synchronize layers by points…»: "
            "фиксированный слой — существующий CAD, выравниваемый — новый Crop. После принятия точек он появится в "
            "этом списке."));
    }

    const QSize cadSize(m_cadLayer.imageWidth(), m_cadLayer.imageHeight());
    m_canvas = new PreviewCanvas(this);
    m_oldPhotoPreview = decodeImageScaled(m_oldPhotoBytes, kPreviewBox);
    // The canvas gets the CAD size along with the reduced preview and stretches the preview to it,
    // so the preview's resolution does not affect coordinates.
    m_canvas->setOldPhoto(m_oldPhotoPreview, cadSize);
    layout->addWidget(m_canvas, 1);

    const double limit = maximumManualPhotoShift(cadSize);
    auto *offsetRow = new QHBoxLayout;
    offsetRow->addWidget(new QLabel(QStringLiteral("Сдвиг фото по CAD (px): X"), this));
    m_offsetX = new QDoubleSpinBox(this);
    m_offsetX->setObjectName(QStringLiteral("photoUnderlayOffsetX"));
    offsetRow->addWidget(m_offsetX);
    offsetRow->addWidget(new QLabel(QStringLiteral("Y"), this));
    m_offsetY = new QDoubleSpinBox(this);
    m_offsetY->setObjectName(QStringLiteral("photoUnderlayOffsetY"));
    offsetRow->addWidget(m_offsetY);
    for (QDoubleSpinBox *box : {m_offsetX, m_offsetY}) {
        box->setDecimals(2);
        // This bounds each axis alone, while applyManualOffset bounds the length of the vector.
        // With a limit of 100, entering X=100 and Y=100 gives a length of 141.42, and both boxes
        // come back as 70.71.
        box->setRange(-limit, limit);
        box->setSingleStep(0.1);
        box->setSuffix(QStringLiteral(" px"));
    }
    offsetRow->addWidget(new QLabel(QStringLiteral("Или перетащите фото мышью. CAD неподвижен."), this));
    offsetRow->addStretch(1);
    layout->addLayout(offsetRow);

    auto *opacityRow = new QHBoxLayout;
    opacityRow->addWidget(new QLabel(QStringLiteral("Прозрачность нового фото:"), this));
    m_opacitySlider = new QSlider(Qt::Horizontal, this);
    m_opacitySlider->setObjectName(QStringLiteral("photoUnderlayOpacity"));
    m_opacitySlider->setRange(0, 100);
    // Equal to the canvas's initial opacity of 0.5. The slider is not connected yet, so this call
    // does not reach the canvas, and the two starting values have to be kept equal by hand.
    m_opacitySlider->setValue(50);
    opacityRow->addWidget(m_opacitySlider, 1);
    layout->addLayout(opacityRow);

    auto *fitRow = new QHBoxLayout;
    m_refineButton = new QPushButton(QStringLiteral("Уточнить по точкам…"), this);
    m_refineButton->setObjectName(QStringLiteral("photoUnderlayRefine"));
    m_resetButton = new QPushButton(QStringLiteral("Сбросить подгонку"), this);
    m_resetButton->setObjectName(QStringLiteral("photoUnderlayReset"));
    fitRow->addWidget(m_refineButton);
    fitRow->addWidget(m_resetButton);
    fitRow->addStretch(1);
    layout->addLayout(fitRow);

    m_status = new QLabel(this);
    m_status->setObjectName(QStringLiteral("photoUnderlayStatus"));
    m_status->setWordWrap(true);
    // The status carries engine error texts.
    m_status->setTextFormat(Qt::PlainText);
    layout->addWidget(m_status);

    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    m_acceptButton = buttons->button(QDialogButtonBox::Ok);
    m_acceptButton->setText(QStringLiteral("Принять"));
    m_acceptButton->setObjectName(QStringLiteral("photoUnderlayAccept"));
    buttons->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("Отмена"));
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);

    // The shift is a step, so it is added to the offset in force. That offset comes from the
    // stored or edited value and not from the spin boxes, whose two decimals would lose part of
    // every small step.
    m_canvas->setDragHandler([this](const QPointF &shift) { applyManualOffset(manualOffsetForSelection() + shift); });
    for (QDoubleSpinBox *box : {m_offsetX, m_offsetY}) {
        connect(box, &QDoubleSpinBox::valueChanged, this,
                [this] { applyManualOffset(QPointF(m_offsetX->value(), m_offsetY->value())); });
    }
    connect(m_photoCombo, &QComboBox::currentIndexChanged, this, [this] { updatePreview(); });
    connect(m_opacitySlider, &QSlider::valueChanged, this,
            [this](int value) { m_canvas->setReplacementOpacity(value / 100.0); });
    connect(m_refineButton, &QPushButton::clicked, this, [this] { refineByPoints(); });
    connect(m_resetButton, &QPushButton::clicked, this, [this] { reset(); });

    {
        // Restoring the choice must not fire currentIndexChanged: updatePreview is called once
        // below, which also covers the case where the index does not change. A stored photo that
        // is not in the list gives -1 and falls back to the original photo.
        const QSignalBlocker blocker(m_photoCombo);
        const int stored = m_photoCombo->findData(m_cadLayer.photoUnderlayLayerId(), Qt::UserRole,
                                                  Qt::MatchExactly | Qt::MatchCaseSensitive);
        m_photoCombo->setCurrentIndex(stored >= 0 ? stored : 0);
    }
    updatePreview();
}

PreviewDialog::~PreviewDialog() = default;

QString PreviewDialog::selectedPhotoLayerId() const {
    return m_photoCombo->currentData(Qt::UserRole).toString();
}

// Edits made in this dialog come first, then the pairs stored in the CAD layer if they belong to
// the selected photo, then none. The id decides and not whether the edited list has entries, so an
// empty list after a reset still hides the stored pairs. There is one slot for edits: refining
// photo A and then photo B drops the edits of A.
QList<FitPair> PreviewDialog::fitPointsForSelection() const {
    const QString id = selectedPhotoLayerId();
    if (id.isEmpty()) {
        return {};
    }
    if (id == m_editedFitId) {
        return m_editedFit;
    }
    if (id == m_cadLayer.photoUnderlayLayerId()) {
        return m_cadLayer.photoUnderlayFitPoints();
    }
    return {};
}

// Same order of precedence as for the fit pairs, but with an id of its own. Shifting a photo by
// hand therefore leaves its stored pairs in force, and refining it leaves its stored offset in
// force.
QPointF PreviewDialog::manualOffsetForSelection() const {
    const QString id = selectedPhotoLayerId();
    if (id.isEmpty()) {
        return QPointF(0.0, 0.0);
    }
    if (id == m_editedOffsetId) {
        return m_editedOffset;
    }
    if (id == m_cadLayer.photoUnderlayLayerId()) {
        return m_cadLayer.photoUnderlayOffset();
    }
    return QPointF(0.0, 0.0);
}

const QImage &PreviewDialog::newPhotoPreview(const ProjectImage &crop) {
    // The id alone is the key, so a new picture under the same id would not be decoded again. The
    // returned reference is to the member and changes with the next Crop; a caller that keeps it
    // longer needs a copy.
    if (crop.id() != m_newPhotoPreviewId) {
        m_newPhotoPreview = decodeImageScaled(crop.imageData(), kPreviewBox);
        m_newPhotoPreviewId = crop.id();
    }
    return m_newPhotoPreview;
}

void PreviewDialog::updatePreview() {
    const QString id = selectedPhotoLayerId();
    const QPointF offset = manualOffsetForSelection();
    const QList<FitPair> pairs = fitPointsForSelection();
    {
        // Without the blockers setValue on X would run the valueChanged handler while Y still
        // shows the previous photo's offset. The handler would store that mixed pair as an edit
        // and call updatePreview again from inside itself.
        const QSignalBlocker blockX(m_offsetX);
        const QSignalBlocker blockY(m_offsetY);
        m_offsetX->setValue(offset.x());
        m_offsetY->setValue(offset.y());
    }
    // Starts from enabled on each run, so a refusal for one photo does not outlast a change of
    // selection; refuse turns it off again.
    m_acceptButton->setEnabled(true);
    m_refineButton->setEnabled(!id.isEmpty());
    m_offsetX->setEnabled(!id.isEmpty());
    m_offsetY->setEnabled(!id.isEmpty());
    m_resetButton->setEnabled(!pairs.isEmpty() || offset.x() != 0.0 || offset.y() != 0.0);

    // Shared exit for failures: Accept is blocked and the replacement is taken off the canvas, so
    // that no outdated overlay stays beside the error. The selection and the edits are kept, so
    // the user can still reset or refine.
    const auto refuse = [this](const QString &reason) {
        m_acceptButton->setEnabled(false);
        m_canvas->setReplacementPhoto(QImage(), QSize(), QTransform());
        m_status->setText(reason);
    };

    if (id.isEmpty()) {
        // Lets go of the decoded picture; choosing the same Crop again decodes it anew.
        m_newPhotoPreview = QImage();
        m_newPhotoPreviewId.clear();
        m_canvas->setReplacementPhoto(QImage(), QSize(), QTransform());
        m_status->setText(Localization::pick("The original photo is shown. Accept removes the replacement underlay.",
                                             "Показано исходное фото. Принять — убрать сменную подложку."));
        return;
    }

    // The edits go into a copy, so the composition sees them while m_cadLayer keeps the stored
    // values that the getters fall back on.
    ProjectImage candidate = m_cadLayer;
    candidate.setPhotoUnderlayLayerId(id);
    candidate.setPhotoUnderlayFitPoints(pairs);
    candidate.setPhotoUnderlayOffset(offset);
    UnderlayTransform underlay;
    QString error;
    if (!composeUnderlayTransform(candidate, m_layers, id, &underlay, &error, true)) {
        refuse(error);
        return;
    }
    const ProjectImage &crop = *underlay.photo;
    const QImage &preview = newPhotoPreview(crop);
    if (preview.isNull()) {
        refuse(Localization::pick("The preview of the new Crop could not be decoded.",
                                  "Предпросмотр нового Crop не удалось декодировать."));
        return;
    }
    // The size is that of the full Crop and not of the preview, because the transform works in
    // full Crop pixels. A 4000x3000 Crop with a 1200x900 preview is still drawn as 4000x3000
    // units.
    m_canvas->setReplacementPhoto(preview, QSize(crop.imageWidth(), crop.imageHeight()), underlay.transform);

    if (!pairs.isEmpty()) {
        Fit::Result fit;
        // The fit is solved here for the deviations shown in the status. A failure also withdraws
        // the photo that was put on the canvas just above.
        if (!Fit::solveFit(pairs, &fit, &error)) {
            refuse(error);
            return;
        }
        const QString kind = pairs.size() >= Fit::kPerspectivePairs
                                 ? Localization::pick("Perspective fit", "Перспективная подгонка")
                                 : Localization::pick("Linear fit", "Линейная подгонка");
        m_status->setText(
            Localization::pick("%1 from %2 pairs: mean deviation %3 px, maximum %4 px. Manual shift X=%5, Y=%6 px. "
                               "Check the areas between the points as well. CAD does not change.",
                               "%1 по %2 парам: среднее отклонение %3 px, максимальное %4 px. Ручной сдвиг X=%5, "
                               "Y=%6 px. Проверьте также участки между точками. CAD не меняется.")
                .arg(kind, QString::number(pairs.size()), number(fit.rmsDeviation, 2), number(fit.maxDeviation, 2),
                     number(offset.x(), 2), number(offset.y(), 2)));
        return;
    }

    // The X axis of the photo maps to (m11, m12): its length is the scale and its angle the
    // rotation. For m11=0, m12=2 the status shows scale 2 and rotation 90°, clockwise on screen
    // since Y points down.
    const QTransform &t = underlay.transform;
    m_status->setText(
        Localization::pick("Alignment: %1/%2 control points; scale %3, rotation %4°, total shift (%5, %6) px; manual "
                           "shift X=%7, Y=%8 px. Check the match on the overlay before accepting.",
                           "Совмещение: %1/%2 контрольных точек; масштаб %3, поворот %4°, общий сдвиг (%5, %6) px; "
                           "ручной сдвиг X=%7, Y=%8 px. Проверьте совпадение на наложении перед принятием.")
            .arg(QString::number(crop.synchronizationInlierCount()), QString::number(crop.synchronizationPointCount()),
                 number(std::hypot(t.m11(), t.m12()), 5),
                 number(std::atan2(t.m12(), t.m11()) * 180.0 / std::numbers::pi, 3), number(t.dx(), 2),
                 number(t.dy(), 2), number(offset.x(), 2), number(offset.y(), 2)));
}

// Both the spin boxes and the drag handler come here, so the length limit holds for either.
// Without a selected photo there is nothing to shift and the call does nothing.
void PreviewDialog::applyManualOffset(const QPointF &offset) {
    const QString id = selectedPhotoLayerId();
    if (id.isEmpty()) {
        return;
    }
    const double limit = maximumManualPhotoShift(QSize(m_cadLayer.imageWidth(), m_cadLayer.imageHeight()));
    QPointF v = offset;
    const double length = std::hypot(v.x(), v.y());
    if (length > limit) {
        // Shortens the vector and keeps its direction: with a limit of 100, (120, 160) has length
        // 200 and becomes (60, 80).
        v *= limit / length;
        // Rounding may leave the scaled vector a hair too long, which the underlay check would refuse.
        while (std::hypot(v.x(), v.y()) > limit) {
            // The factor is the largest double below 1, so each pass takes off about one rounding
            // step and the result stays as close to the limit as possible.
            v *= std::nextafter(1.0, 0.0);
        }
    }
    // Stored before updatePreview, which reads the offset back through manualOffsetForSelection
    // and writes the limited value into the spin boxes.
    m_editedOffsetId = id;
    m_editedOffset = v;
    updatePreview();
}

// Records an empty fit and a zero offset as edits of this photo. Clearing the ids instead would
// bring the stored values back. The stored layer is untouched, so Cancel still leaves everything
// as it was.
void PreviewDialog::reset() {
    const QString id = selectedPhotoLayerId();
    m_editedFitId = id;
    m_editedFit.clear();
    m_editedOffsetId = id;
    m_editedOffset = QPointF(0.0, 0.0);
    updatePreview();
}

void PreviewDialog::refineByPoints() {
    const QString id = selectedPhotoLayerId();
    if (id.isEmpty() || m_oldPhotoPreview.isNull()) {
        return;
    }
    UnderlayTransform synchronization;
    QString error;
    // Composed from the layer itself and not from a copy with the edits, and with the last
    // argument false, as for the list of photos. The fit dialog gets this transform as its base
    // and the current pairs separately.
    if (!composeUnderlayTransform(m_cadLayer, m_layers, id, &synchronization, &error, false)) {
        m_status->setText(error);
        return;
    }
    const ProjectImage &crop = *synchronization.photo;
    // A copy: the dialog's cache may change while the fit dialog runs.
    const QImage preview = newPhotoPreview(crop);
    if (preview.isNull()) {
        return;
    }
    // As on the canvas, reduced pictures travel with full sizes. The encoded bytes of both photos
    // are handed over as well.
    Fit::PreviewDialog fit(m_oldPhotoPreview, QSize(m_cadLayer.imageWidth(), m_cadLayer.imageHeight()), preview,
                           QSize(crop.imageWidth(), crop.imageHeight()), synchronization.transform, this);
    fit.setSourceImageBytes(m_oldPhotoBytes, crop.imageData());
    fit.setPairs(fitPointsForSelection());
    // Anything but an accepted, valid fit leaves the earlier pairs in force. The manual offset is
    // not reset by a new fit and goes on applying together with it.
    if (fit.exec() == QDialog::Accepted && fit.isFitValid()) {
        m_editedFitId = id;
        m_editedFit = fit.pairs();
        updatePreview();
    }
}

} // namespace PhotoUnderlay
