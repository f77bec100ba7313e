/*
 * Computes a rectangular outline from the photo's bounds and an inset, and shows it with its size
 * before the user accepts it. The constructor, a replacement photo and each change of the inset
 * all lead to one recompute step, which refreshes the proposal, the Accept button, the size text
 * and the picture together. The proposal kept there is what the caller reads after acceptance, and
 * the source layer is only read.
 */
#include "boardoutlinedialog.h"

#include "imagedecoding.h"
#include "phrasepairs.h"
#include "projectimage.h"

#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QLabel>
#include <QPixmap>
#include <QPushButton>
#include <QVBoxLayout>

namespace Gerber {

namespace {

// The preview is drawn at most at this size; larger photos are decoded reduced.
const QSize kPreviewDecodeSize(1440, 840);

} // namespace

BoardOutlineDialog::BoardOutlineDialog(const ProjectImage &source, const QByteArray &photoBytes, QWidget *parent)
    : QDialog(parent), m_source(source) {
    setObjectName(QStringLiteral("boardOutlineDialog"));
    // Without separate photo bytes the layer's own image is shown.
    m_photoBytes = photoBytes.isEmpty() ? source.imageData() : photoBytes;
    m_photoSize = QSize(source.imageWidth(), source.imageHeight());
    // The bounds run from the first pixel to the last, hence the minus one: an image 1000 pixels
    // wide spans 0 to 999.
    m_photoBounds = QRectF(0.0, 0.0, source.imageWidth() - 1, source.imageHeight() - 1);
    // Only the picture is reduced. m_photoSize keeps the full dimensions, and the renderer
    // receives both.
    m_photo = decodeImageScaled(m_photoBytes, kPreviewDecodeSize);

    setWindowTitle(QStringLiteral("Создание Board Outline"));
    setMinimumWidth(760);
    auto *layout = new QVBoxLayout(this);
    auto *help = new QLabel(
        QStringLiteral(
            "Жёлтый — предлагаемый прямоугольный контур, голубой — существующие контуры. Укажите отступ от краёв фото: "
            "фон за пределами платы не должен входить в её размер. Принятие меняет внешний контур; внутренние вырезы "
            "сохраняются. Для сложной формы используйте перемещение узлов контура."),
        this);
    help->setWordWrap(true);
    layout->addWidget(help);

    auto *form = new QFormLayout;
    m_inset = new QDoubleSpinBox(this);
    m_inset->setObjectName(QStringLiteral("boardOutlineInsetMillimeters"));
    m_inset->setRange(0.0, 1000.0);
    m_inset->setDecimals(3);
    m_inset->setSingleStep(0.1);
    m_inset->setSuffix(QStringLiteral(" mm"));
    m_inset->setValue(0.0);
    form->addRow(QStringLiteral("Отступ внутрь от границ фото:"), m_inset);
    m_sizeLabel = new QLabel(this);
    m_sizeLabel->setObjectName(QStringLiteral("boardOutlineSize"));
    m_sizeLabel->setTextFormat(Qt::PlainText);
    m_sizeLabel->setWordWrap(true);
    form->addRow(QStringLiteral("Размер контура:"), m_sizeLabel);
    layout->addLayout(form);

    m_preview = new QLabel(this);
    m_preview->setObjectName(QStringLiteral("boardOutlinePreview"));
    m_preview->setAlignment(Qt::AlignCenter);
    m_preview->setMinimumSize(720, 420);
    m_preview->setStyleSheet(QStringLiteral("background:#15191d;border:1px solid #555;"));
    layout->addWidget(m_preview, 1);

    m_buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    m_buttons->button(QDialogButtonBox::Ok)->setText(QStringLiteral("Принять"));
    m_buttons->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("Отмена"));
    layout->addWidget(m_buttons);
    connect(m_buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(m_buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    // Connected after the initial setValue, so construction paints once, through the explicit call
    // below. That call needs the buttons, label and preview to exist already.
    connect(m_inset, &QDoubleSpinBox::valueChanged, this, [this] { paintBoardOutlineProposal(); });
    paintBoardOutlineProposal();
}

BoardOutlineDialog::~BoardOutlineDialog() = default;

// Changes the bounds and the mapping but not the picture: m_photo stays as decoded from the
// constructor's bytes, so those must already belong to the replacement photo.
void BoardOutlineDialog::setReplacementPhoto(const QSize &photoSize, const QTransform &photoToLayer) {
    setWindowTitle(Localization::interfaceText(QStringLiteral("Пересоздать внешний Board Outline по новому фото")));
    m_photoSize = photoSize;
    m_photoTransform = photoToLayer;
    // mapRect yields the upright rectangle around the mapped photo, so a rotated photo gives
    // bounds larger than the photo itself.
    m_photoBounds = photoToLayer.mapRect(QRectF(0.0, 0.0, photoSize.width() - 1, photoSize.height() - 1));
    paintBoardOutlineProposal();
}

// The single place where m_proposal is assigned. An invalid proposal disables Accept and shows its
// error in place of the size.
void BoardOutlineDialog::paintBoardOutlineProposal() {
    m_proposal = proposeBoardOutline(m_source, m_inset->value(), m_photoBounds);
    if (m_proposal.isValid() && m_source.gerberLayerType().trimmed().toUpper() == QLatin1String("BOARD_OUTLINE")) {
        // Rebuild: the proposal must also leave every cutout of the outline inside.
        ProjectImage copy = m_source;
        // The rebuild is tried on a copy purely for its verdict. Its error goes into the proposal
        // before validity is read, and the changed copy is dropped.
        QString error;
        if (!rebuildOuterPerimeter(copy, m_proposal, &error))
            m_proposal.error = error;
    }
    const bool valid = m_proposal.isValid();
    m_buttons->button(QDialogButtonBox::Ok)->setEnabled(valid);
    if (!valid) {
        m_sizeLabel->setText(Localization::interfaceText(m_proposal.error));
        m_preview->setPixmap(QPixmap());
        m_preview->setText(Localization::interfaceText(QStringLiteral("Контур недоступен")));
        return;
    }
    m_sizeLabel->setText(Localization::interfaceText(QStringLiteral("%1 × %2 mm — замкнут")
                                                         .arg(QString::number(m_proposal.widthMillimeters, 'f', 3),
                                                              QString::number(m_proposal.heightMillimeters, 'f', 3))));
    BoardOutlineProposalScene scene;
    // The scene borrows the layer by pointer, which is enough because rendering finishes within
    // this call.
    scene.source = &m_source;
    scene.photo = m_photo;
    scene.photoSize = m_photoSize;
    scene.photoTransform = m_photoTransform;
    scene.bounds = m_photoBounds;
    m_preview->setPixmap(QPixmap::fromImage(renderBoardOutlineProposal(scene, m_proposal)));
}

} // namespace Gerber
