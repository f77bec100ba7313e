/*
 * Collects point pairs from two picture views and keeps markers, overlay, status text and the
 * accept button in step with the fit solved from them. A pair grows in two steps: a click on the
 * left is held as pending, and the next click on the right completes it. Changes to the pairs or
 * the pending point end in updateFit(), which derives the whole display again from m_pairs,
 * m_pending and the synchronization. The synchronization also serves as the overlay's transform
 * while no fit is valid.
 */
#include "photofitpreviewdialog.h"

#include "photofitpointview.h"
#include "phrasepairs.h"

#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QStringList>
#include <QTabWidget>
#include <QVBoxLayout>

namespace PhotoUnderlay::Fit {

namespace {

// Adding the view to the layout makes the column its parent in place of the dialog, so it is
// shown, hidden and deleted with the column.
QWidget *captionedColumn(const QString &caption, PointView *view, QWidget *parent) {
    auto *column = new QWidget(parent);
    auto *layout = new QVBoxLayout(column);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(new QLabel(caption, column));
    layout->addWidget(view, 1);
    return column;
}

} // namespace

PreviewDialog::PreviewDialog(const QImage &oldPhotoPreview, const QSize &cadSize, const QImage &newPhotoPreview,
                             const QSize &newPhotoSize, const QTransform &synchronization, QWidget *parent)
    : QDialog(parent), m_newPhotoPreview(newPhotoPreview), m_cadSize(cadSize), m_newPhotoSize(newPhotoSize),
      m_synchronization(synchronization) {
    setWindowTitle(QStringLiteral("Подгонка фото под CAD — контрольные точки"));
    resize(1080, 720);
    auto *layout = new QVBoxLayout(this);

    auto *intro = new QLabel(
        QStringLiteral(
            "На вкладке «Точки» выбирайте попарно: слева точку на старом фото/CAD, справа ту же точку на новом "
            "фото. 4–5 пар дают линейную подгонку; с 6 пар доступна перспектива. Распределите точки по всей "
            "плате. После выбора слева оранжевый прицел справа показывает ожидаемую пару. Каждый клик "
            "открывает фрагмент полного разрешения для точного центра. CAD и Gerber не меняются."),
        this);
    intro->setObjectName(QStringLiteral("photoFitIntro"));
    intro->setWordWrap(true);
    layout->addWidget(intro);

    m_leftView = new PointView(oldPhotoPreview, cadSize, this);
    m_leftView->setObjectName(QStringLiteral("photoFitCadView"));
    m_leftView->setPickHandler([this](const QPointF &p) { pickCadPoint(p); });
    m_rightView = new PointView(newPhotoPreview, newPhotoSize, this);
    m_rightView->setObjectName(QStringLiteral("photoFitPhotoView"));
    // The orientation only changes how the photo is drawn, so that it lies like the CAD layer
    // beside it; picks from this view still arrive in new-photo pixels.
    m_rightView->setOrientation(synchronization);
    m_rightView->setPickHandler([this](const QPointF &q) { pickPhotoPoint(q); });
    // This view gets no pick handler, so it ignores clicks and only displays.
    m_overlayView = new PointView(oldPhotoPreview, cadSize, this);
    m_overlayView->setObjectName(QStringLiteral("photoFitOverlayView"));
    m_overlayView->setOverlay(newPhotoPreview, newPhotoSize, synchronization);

    auto *tabs = new QTabWidget(this);
    tabs->setObjectName(QStringLiteral("photoFitTabs"));
    auto *pointsTab = new QWidget(tabs);
    auto *row = new QHBoxLayout(pointsTab);
    row->addWidget(captionedColumn(QStringLiteral("CAD / старое фото"), m_leftView, pointsTab), 1);
    row->addWidget(captionedColumn(QStringLiteral("Новое фото (ориентация CAD)"), m_rightView, pointsTab), 1);
    tabs->addTab(pointsTab, QStringLiteral("Точки"));
    tabs->addTab(m_overlayView, QStringLiteral("Наложение 50%"));
    layout->addWidget(tabs, 1);

    m_status = new QLabel(this);
    m_status->setObjectName(QStringLiteral("photoFitStatus"));
    m_status->setWordWrap(true);
    // The status carries engine error texts.
    m_status->setTextFormat(Qt::PlainText);
    layout->addWidget(m_status);

    auto *removeButton = new QPushButton(QStringLiteral("Удалить последнюю пару"), this);
    removeButton->setObjectName(QStringLiteral("photoFitRemoveLastPair"));
    connect(removeButton, &QPushButton::clicked, this, [this] { removeLastPair(); });
    auto *removeRow = new QHBoxLayout;
    removeRow->addWidget(removeButton);
    removeRow->addStretch(1);
    layout->addLayout(removeRow);

    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    m_acceptButton = buttons->button(QDialogButtonBox::Ok);
    m_acceptButton->setText(QStringLiteral("Принять подгонку"));
    m_acceptButton->setObjectName(QStringLiteral("photoFitAccept"));
    buttons->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("Отмена"));
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);

    // Has to come last: it writes to the three views, the status label and the accept button,
    // which must all exist by then. With no pairs yet it also sets the first hint.
    updateFit();
}

PreviewDialog::~PreviewDialog() = default;

// Each side is switched on its own: a view given empty bytes reports clicks on its preview
// directly, without the fragment dialog.
void PreviewDialog::setSourceImageBytes(const QByteArray &oldPhotoBytes, const QByteArray &newPhotoBytes) {
    m_leftView->setSourceBytes(oldPhotoBytes);
    m_rightView->setSourceBytes(newPhotoBytes);
}

// A half-picked pair is dropped, since its CAD point was chosen against the earlier list.
void PreviewDialog::setPairs(const QList<FitPair> &pairs) {
    m_pairs = pairs;
    m_pending = false;
    updateFit();
}

// A second click on the left before one on the right replaces the waiting point, so at most one is
// pending.
void PreviewDialog::pickCadPoint(const QPointF &point) {
    m_pendingCadPoint = point;
    m_pending = true;
    updateFit();
}

void PreviewDialog::pickPhotoPoint(const QPointF &point) {
    // Without a CAD point there is nothing to pair the photo point with, so it is not remembered;
    // only the hint changes, and the pairs and the fit stay as they are.
    if (!m_pending) {
        m_status->setText(Localization::pick("First pick the matching point on the left (CAD).",
                                             "Сначала выберите соответствующую точку слева (CAD)."));
        return;
    }
    // FitPair takes the photo coordinates first and the CAD ones second, the reverse of the order
    // in which they are picked.
    m_pairs.append(FitPair{point.x(), point.y(), m_pendingCadPoint.x(), m_pendingCadPoint.y()});
    m_pending = false;
    updateFit();
}

// Undoes one step at a time: with 5 pairs and a pending point, the first press drops the point and
// leaves 5 pairs, the second leaves 4.
void PreviewDialog::removeLastPair() {
    if (m_pending) {
        m_pending = false;
    } else if (!m_pairs.isEmpty()) {
        m_pairs.removeLast();
    }
    updateFit();
}

// Safe to call repeatedly, as it adds nothing to the pairs; the marker lists are rebuilt in pair
// order, so equal numbers on the left and right belong together.
void PreviewDialog::updateFit() {
    const qsizetype n = m_pairs.size();
    QList<QPointF> cadPoints;
    QList<QPointF> photoPoints;
    cadPoints.reserve(n);
    photoPoints.reserve(n);
    for (const FitPair &pair : std::as_const(m_pairs)) {
        cadPoints.append(QPointF(pair.cadX, pair.cadY));
        photoPoints.append(QPointF(pair.photoX, pair.photoY));
    }

    m_leftView->setMarkers(cadPoints);
    m_leftView->setPendingMarker(m_pendingCadPoint, m_pending);
    m_rightView->setMarkers(photoPoints);
    // The right view has no pending marker of its own, because a click there completes the pair at
    // once.
    m_rightView->setPendingMarker(QPointF(), false);
    bool invertible = false;
    // The synchronization leads from photo to CAD, so its inverse tells where the pending point
    // should lie on the photo. If it halves coordinates, CAD (100, 50) is expected at photo (200,
    // 100). Without an inverse the marker is hidden.
    const QTransform back = m_synchronization.inverted(&invertible);
    m_rightView->setExpectedMarker(invertible ? back.map(m_pendingCadPoint) : QPointF(), m_pending && invertible);
    m_overlayView->setMarkers(cadPoints);
    m_overlayView->setPendingMarker(QPointF(), false);

    QString error;
    Result fit;
    // The check needs the solved transform, so it runs only after solveFit() succeeds; both share
    // the error text, which then belongs to the step that failed.
    m_fitValid =
        solveFit(m_pairs, &fit, &error) &&
        checkAgainstSynchronization(m_pairs, m_newPhotoSize, m_cadSize, m_synchronization, fit.transform, &error);
    // After a failure m_fit still holds the last good result, so it may be read only while
    // m_fitValid is true.
    if (m_fitValid) {
        m_fit = fit;
    }
    // A valid fit is not enough while a point is pending: accepting then would silently lose it,
    // since pairs() returns complete pairs only.
    m_acceptButton->setEnabled(m_fitValid && !m_pending);

    if (m_fitValid) {
        m_overlayView->setOverlay(m_newPhotoPreview, m_newPhotoSize, m_fit.transform);
        QStringList deviations;
        for (const double deviation : std::as_const(m_fit.deviations)) {
            deviations.append(QString::number(deviation, 'f', 1));
        }
        const QString kind = n >= kPerspectivePairs ? Localization::pick("perspective", "перспектива")
                                                    : Localization::pick("linear fit", "линейная подгонка");
        // One arg() call with several strings fills the places in a single pass, so text already
        // inserted is not searched for markers again.
        m_status->setText(Localization::pick("Pairs: %1 (%2). Mean deviation: %3 px; maximum: %4 px. Check the areas "
                                             "of the board far from the points on the “Overlay” tab. Errors by point: "
                                             "%5 px.",
                                             "Пар: %1 (%2). Среднее отклонение: %3 px; максимальное: %4 px. Проверьте "
                                             "удалённые от точек области платы на вкладке «Наложение». Ошибки по "
                                             "точкам: %5 px.")
                              .arg(QString::number(n), kind, QString::number(m_fit.rmsDeviation, 'f', 2),
                                   QString::number(m_fit.maxDeviation, 'f', 2), deviations.join(QStringLiteral(", "))));
        return;
    }

    // Going back to the synchronization keeps the overlay from showing a fit that the current
    // pairs no longer support.
    m_overlayView->setOverlay(m_newPhotoPreview, m_newPhotoSize, m_synchronization);
    if (m_pending) {
        m_status->setText(
            Localization::pick("CAD point chosen. Now click the same point on the new photo on the right.",
                               "Точка CAD выбрана. Теперь нажмите ту же точку на новом фото справа."));
        return;
    }
    // With too few pairs the hint asks for more and leaves out the solver's text; from
    // kMinimumPairs on, that text gives the reason for the refusal.
    const QString reason =
        n >= kMinimumPairs
            ? Localization::pick("Fit blocked: %1 Remove the wrong pair or pick points further apart.",
                                 "Подгонка заблокирована: %1 Удалите неверную пару или выберите точки шире.")
                  .arg(error)
            : Localization::pick("Add at least 4 pairs.", "Добавьте минимум 4 пары.");
    m_status->setText(Localization::pick("Pairs: %1. %2", "Пар: %1. %2").arg(QString::number(n), reason));
}

} // namespace PhotoUnderlay::Fit
