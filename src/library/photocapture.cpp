/*
 * Lets the user cut a rectangle out of a widget's picture and pass the piece to the clipboard, a
 * PNG file, a file drag or a browser search page. captureRegion grabs the widget, runs
 * SelectionDialog modally over it and gives the crop to showResult. The result dialog's buttons
 * and DragPreview share one ResultState, on which the free functions below act.
 * saveToCapturesFolder is the common step before a drag or a search: it fills savedPath once, and
 * later calls reuse that path.
 */
#include "photocapture.h"

#include "photocapturefiles.h"
#include "phrasepairs.h"

#include <QApplication>
#include <QDir>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QStandardPaths>
#include <QUrl>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace PhotoCapture {

namespace {

void showStatus(const ResultState &state, const QString &text) {
    if (state.status)
        state.status->setText(Localization::interfaceText(text));
}

// Called after writePng succeeded, so a non-empty savedPath stands for a written file. The state
// keeps the path as passed; the field shows it with the platform's own separators.
void showSavedPath(ResultState &state, const QString &path) {
    state.savedPath = path;
    if (state.pathField)
        state.pathField->setText(QDir::toNativeSeparators(path));
}

QPushButton *addButton(QHBoxLayout *row, const QString &text, const QString &objectName) {
    auto *button = new QPushButton(text);
    button->setObjectName(objectName);
    // Inside a QDialog a push button is auto-default, so Enter would press one of them; with both
    // flags off Enter does not set off a copy, a save or a search.
    button->setAutoDefault(false);
    button->setDefault(false);
    row->addWidget(button);
    return button;
}

} // namespace

void captureRegion(QWidget *canvas, QWidget *parent, const ComponentLibrary::DialogServices &services) {
    if (!canvas || !canvas->isVisible())
        return;
    const QImage grabbed = canvas->grab().toImage();
    if (grabbed.isNull())
        return;
    SelectionDialog selection(grabbed, parent);
    selection.move(canvas->mapToGlobal(QPoint(0, 0)));
    if (selection.exec() != QDialog::Accepted || selection.resultImage().isNull())
        return;
    showResult(selection.resultImage(), parent, services);
}

SelectionDialog::SelectionDialog(const QImage &grabbed, QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::FramelessWindowHint), m_grabbed(grabbed) {
    setObjectName(QStringLiteral("photoCaptureSelection"));
    setWindowTitle(QStringLiteral("Снимок участка"));
    setModal(true);
    setCursor(Qt::CrossCursor);
    setMouseTracking(true);
    const double ratio = m_grabbed.devicePixelRatio();
    // The dialog is sized in logical pixels, the unit of mouse positions and of cropSelection's
    // rectangle: a grab 1200 pixels wide at ratio 1.5 gives a dialog 800 wide.
    resize(int(std::lround(m_grabbed.width() / ratio)), int(std::lround(m_grabbed.height() / ratio)));
}

SelectionDialog::~SelectionDialog() = default;

// During a drag the pointer may leave the dialog, so points are pulled back to the border. The
// limits are width() and height() themselves, not one less, because the point is a selection edge:
// at 800 wide, x = 950 becomes 800 and the last column can be included.
QPointF SelectionDialog::clampedPoint(const QPointF &point) const {
    return QPointF(std::clamp(point.x(), 0.0, double(width())), std::clamp(point.y(), 0.0, double(height())));
}

void SelectionDialog::mousePressEvent(QMouseEvent *event) {
    if (event->button() == Qt::RightButton) {
        reject();
        return;
    }
    if (event->button() != Qt::LeftButton)
        return;
    // Both corners start at the same point, so a drag begins with an empty rectangle and nothing
    // of an earlier attempt remains.
    m_start = m_current = clampedPoint(event->position());
    m_dragging = true;
    update();
}

void SelectionDialog::mouseMoveEvent(QMouseEvent *event) {
    if (!m_dragging)
        return;
    m_current = clampedPoint(event->position());
    update();
}

void SelectionDialog::mouseReleaseEvent(QMouseEvent *event) {
    if (event->button() != Qt::LeftButton || !m_dragging)
        return;
    m_current = clampedPoint(event->position());
    m_dragging = false;
    // A drag up or to the left gives this rectangle negative sizes, which cropSelection
    // normalises. A null result, as from a plain click, leaves the dialog open, and the repaint
    // removes the old frame; accept() runs only with a picture in m_result.
    m_result = cropSelection(m_grabbed, QRectF(m_start, m_current));
    if (m_result.isNull()) {
        update();
        return;
    }
    accept();
}

void SelectionDialog::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    painter.drawImage(QPointF(0, 0), m_grabbed);
    painter.fillRect(rect(), QColor(0, 0, 0, 125));
    if (m_dragging) {
        const QRectF selection = QRectF(m_start, m_current).normalized();
        painter.save();
        painter.setClipRect(selection);
        painter.drawImage(QPointF(0, 0), m_grabbed);
        // Lifts the clip before the frame and the hint are drawn; otherwise the hint would show
        // just where it overlaps the selection.
        painter.restore();
        QPen pen(QColor(QStringLiteral("#70eff5")), 1, Qt::DashLine);
        painter.setPen(pen);
        painter.setBrush(Qt::NoBrush);
        painter.drawRect(selection);
    }
    // Leaves 8 pixels on each side and stops at 580: a width of 400 gives 384, 700 gives 580.
    // Below 17 the result is 0, since subtracting 16 could make the rectangle's width negative.
    const int hintWidth = width() < 17 ? 0 : std::min(width() - 16, 580);
    const QRect hint(8, 8, hintWidth, 48);
    painter.fillRect(hint, QColor(10, 24, 30, 235));
    painter.setPen(Qt::white);
    painter.drawText(hint.adjusted(10, 4, -10, -4), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextWordWrap,
                     Localization::interfaceText(QStringLiteral(
                         "Выделите участок левой кнопкой мыши. Отпустите — снимок. Esc / ПКМ — отмена.")));
}

DragPreview::DragPreview(QWidget *parent) : QLabel(parent) {}

DragPreview::~DragPreview() = default;

void DragPreview::mousePressEvent(QMouseEvent *event) {
    m_pressPosition = event->position().toPoint();
    QLabel::mousePressEvent(event);
}

void DragPreview::mouseMoveEvent(QMouseEvent *event) {
    // Holds back until the left button is down and the pointer has moved far enough, measured as
    // |dx| + |dy|: with a start distance of 10, a move of (6, 3) is still a click and (6, 4)
    // begins a drag.
    if (!(event->buttons() & Qt::LeftButton) ||
        (event->position().toPoint() - m_pressPosition).manhattanLength() < QApplication::startDragDistance()) {
        QLabel::mouseMoveEvent(event);
        return;
    }
    // Asking for the path may write the PNG, so it happens after the distance test; a plain click
    // on the preview creates no file.
    const QString path = m_pathProvider ? m_pathProvider() : QString();
    if (path.isEmpty())
        return;
    const QPixmap picture = pixmap().scaled(160, 120, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    if (m_fileDragger)
        m_fileDragger(this, {QUrl::fromLocalFile(path)}, picture);
}

void showResult(const QImage &image, QWidget *parent, const ComponentLibrary::DialogServices &services) {
    QDialog dialog(parent);
    dialog.setObjectName(QStringLiteral("photoCaptureResult"));
    dialog.setWindowTitle(QStringLiteral("Снимок компонента"));
    dialog.setWindowIcon(cameraIcon());
    auto *layout = new QVBoxLayout(&dialog);

    // The button and preview lambdas hold this state by reference. That works because exec() below
    // blocks until the dialog closes; a dialog shown without blocking would need a state that
    // outlives this function.
    ResultState state;
    state.image = image;
    state.services = services;

    auto *preview = new DragPreview(&dialog);
    preview->setObjectName(QStringLiteral("photoCapturePreview"));
    preview->setAlignment(Qt::AlignCenter);
    preview->setMinimumSize(240, 160);
    preview->setStyleSheet(QStringLiteral("background:#111c22;border:1px solid #4e7d8a;"));
    // Scaled for display, and small snapshots are enlarged too: 30 x 20 becomes 630 x 420. The
    // clipboard and the PNG use state.image at its own size.
    preview->setPixmap(QPixmap::fromImage(image).scaled(680, 420, Qt::KeepAspectRatio, Qt::SmoothTransformation));
    preview->setCursor(Qt::OpenHandCursor);
    preview->setToolTip(QStringLiteral("Перетащите снимок в окно поиска по изображению браузера"));
    preview->setPathProvider([&state] { return saveToCapturesFolder(state); });
    preview->setFileDragger([&state](QWidget *source, const QList<QUrl> &files, const QPixmap &picture) {
        ComponentLibrary::dragFiles(state.services, source, files, picture);
    });
    layout->addWidget(preview, 0, Qt::AlignHCenter);

    state.status = new QLabel(&dialog);
    state.status->setObjectName(QStringLiteral("photoCaptureStatus"));
    state.status->setTextFormat(Qt::PlainText);
    state.status->setWordWrap(true);
    layout->addWidget(state.status);

    state.pathField = new QLineEdit(&dialog);
    state.pathField->setObjectName(QStringLiteral("photoCapturePath"));
    state.pathField->setReadOnly(true);
    state.pathField->setPlaceholderText(
        Localization::interfaceText(QStringLiteral("Путь к PNG появится после сохранения или открытия поиска")));
    layout->addWidget(state.pathField);

    auto *help = new QLabel(
        QStringLiteral("Поиск: в браузере нажмите значок камеры Google и перетащите снимок из предпросмотра в поле "
                       "загрузки браузера либо выберите PNG по указанному пути. Распознавание выполняет сервис "
                       "поиска."),
        &dialog);
    help->setWordWrap(true);
    layout->addWidget(help);

    auto *row = new QHBoxLayout;
    QPushButton *copy = addButton(row, QStringLiteral("В буфер"), QStringLiteral("photoCaptureCopy"));
    QPushButton *save = addButton(row, QStringLiteral("Сохранить PNG…"), QStringLiteral("photoCaptureSave"));
    QPushButton *search = addButton(row, QStringLiteral("Поиск в браузере"), QStringLiteral("photoCaptureSearch"));
    QPushButton *close = addButton(row, QStringLiteral("Закрыть"), QStringLiteral("photoCaptureClose"));
    layout->addLayout(row);
    QObject::connect(copy, &QPushButton::clicked, &dialog, [&state] { copyToClipboard(state); });
    QObject::connect(save, &QPushButton::clicked, &dialog, [&dialog, &state] { saveAs(&dialog, state); });
    QObject::connect(search, &QPushButton::clicked, &dialog, [&state] { openImageSearch(state); });
    QObject::connect(close, &QPushButton::clicked, &dialog, &QDialog::accept);

    // Runs after the status label exists, so the message about the copy is already there when the
    // dialog opens.
    copyToClipboard(state);
    dialog.resize(720, 610);
    dialog.exec();
}

void copyToClipboard(ResultState &state) {
    ComponentLibrary::setClipboardImage(state.services, state.image);
    showStatus(state, QStringLiteral("Снимок %1 × %2 пикс. скопирован в буфер. Можно вставить Ctrl+V.")
                          .arg(state.image.width())
                          .arg(state.image.height()));
}

// Returns the earlier path, including one chosen in saveAs, so a drag followed by a search uses
// one file. A failure leaves savedPath empty, and the next call tries again under a new name.
QString saveToCapturesFolder(ResultState &state) {
    if (!state.savedPath.isEmpty())
        return state.savedPath;
    const QString folder = capturesFolder();
    if (!QDir().mkpath(folder)) {
        showStatus(state, QStringLiteral("Не удалось создать папку снимков."));
        return QString();
    }
    const QString path = QDir(folder).filePath(captureFileName(QDateTime::currentDateTime()));
    QString error;
    if (!writePng(state.image, path, &error)) {
        showStatus(state, error);
        return QString();
    }
    showSavedPath(state, path);
    return path;
}

void saveAs(QDialog *dialog, ResultState &state) {
    const QString proposal = !state.savedPath.isEmpty()
                                 ? state.savedPath
                                 : QDir(QStandardPaths::writableLocation(QStandardPaths::PicturesLocation))
                                       .filePath(QStringLiteral("component.png"));
    QString path = ComponentLibrary::askSaveFileName(state.services, dialog,
                                                     Localization::interfaceText(QStringLiteral("Сохранить снимок")),
                                                     proposal, QStringLiteral("PNG (*.png)"));
    if (path.isEmpty())
        return;
    // The content is PNG whatever name was typed, so the suffix is added unless present in upper
    // or lower case: "shot.PNG" stays, "shot.jpg" becomes "shot.jpg.png".
    if (!path.endsWith(QLatin1String(".png"), Qt::CaseInsensitive))
        path += QStringLiteral(".png");
    QString error;
    if (!writePng(state.image, path, &error)) {
        showStatus(state, error);
        return;
    }
    showSavedPath(state, path);
    showStatus(state, QStringLiteral("PNG сохранён: ") + QDir::toNativeSeparators(path));
}

void openImageSearch(ResultState &state) {
    // The PNG is written before the address is looked at, so the messages below can say it is
    // saved even when no browser opens.
    const QString path = saveToCapturesFolder(state);
    if (path.isEmpty())
        return;
    const QString address = imageSearchAddress(state.services.settingsPath);
    // StrictMode makes a malformed address an invalid QUrl instead of letting Qt repair it.
    const QUrl url(address, QUrl::StrictMode);
    if (!isOpenableSearchAddress(url)) {
        showStatus(state, QStringLiteral("Браузер не открыт: адрес поиска по изображению в настройках не является "
                                         "адресом https с именем хоста без имени пользователя и пароля: %1\nPNG "
                                         "сохранён.")
                              .arg(address));
        return;
    }
    if (ComponentLibrary::openUrl(state.services, url))
        showStatus(state, QStringLiteral("Поиск открыт. Нажмите камеру Google и перетащите снимок в поле загрузки "
                                         "либо выберите сохранённый PNG."));
    else
        showStatus(state,
                   QStringLiteral("Не удалось открыть браузер. PNG сохранён; откройте Google Картинки вручную."));
}

QIcon cameraIcon() {
    QPixmap pixmap(32, 32);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(QColor(QStringLiteral("#83e9ed")), 2));
    painter.setBrush(QColor(QStringLiteral("#203940")));
    painter.drawRoundedRect(QRectF(3, 9, 26, 19), 4, 4);
    painter.drawRoundedRect(QRectF(9, 5, 12, 6), 2, 2);
    painter.setBrush(QColor(QStringLiteral("#071b23")));
    painter.drawEllipse(QPointF(16, 18), 6, 6);
    painter.setPen(QPen(QColor(QStringLiteral("#f7ce67")), 2));
    painter.drawEllipse(QPointF(16, 18), 3, 3);
    painter.setPen(Qt::NoPen);
    painter.setBrush(Qt::white);
    painter.drawEllipse(QPointF(25, 13), 1.5, 1.5);
    // Painting has to end before QIcon takes its copy of the pixmap.
    painter.end();
    return QIcon(pixmap);
}

} // namespace PhotoCapture
