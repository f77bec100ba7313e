#include "dialogscreenfit.h"

#include <QAbstractButton>
#include <QApplication>
#include <QBoxLayout>
#include <QDialog>
#include <QDialogButtonBox>
#include <QEvent>
#include <QFileDialog>
#include <QGridLayout>
#include <QGuiApplication>
#include <QLabel>
#include <QMessageBox>
#include <QPointer>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyle>
#include <QTimer>

namespace {

const char *const kContentScrolls = "velmoraContentScrolls";
const char *const kFitterName = "dialogScreenFit";

// A window without a frame (an overlay over the canvas) takes no room beyond its contents.
QMargins frameOf(const QWidget *window) {
    return window->windowFlags().testFlag(Qt::FramelessWindowHint) ? QMargins() : DialogScreenFit::frameAllowance();
}

const QScreen *screenOf(const QWidget *widget) {
    if (widget->screen())
        return widget->screen();
    if (widget->parentWidget() && widget->parentWidget()->screen())
        return widget->parentWidget()->screen();
    return QGuiApplication::primaryScreen();
}

QRect availableArea(const QWidget *widget) {
    const QScreen *screen = screenOf(widget);
    return screen ? screen->availableGeometry() : QRect();
}

bool isButton(const QWidget *widget) {
    return qobject_cast<const QAbstractButton *>(widget) || qobject_cast<const QDialogButtonBox *>(widget);
}

// The row of buttons at the bottom of a dialog: a button box, a button, or a row of buttons with spacing and
// perhaps a status label beside them.
bool isButtonRow(QLayoutItem *item) {
    if (isButton(item->widget()))
        return true;
    QLayout *row = item->layout();
    if (!row)
        return false;
    bool button = false;
    for (int i = 0; i < row->count(); ++i) {
        QLayoutItem *part = row->itemAt(i);
        if (part->spacerItem())
            continue;
        if (isButton(part->widget()))
            button = true;
        else if (!qobject_cast<const QLabel *>(part->widget()))
            return false;
    }
    return button;
}

// Moves everything above the dialog's button row into a scroll area that takes the row's place in the layout. Only a
// dialog laid out top to bottom is rearranged; others keep their layout and are only made smaller.
bool scrollContentAboveButtons(QDialog *dialog) {
    auto *box = qobject_cast<QBoxLayout *>(dialog->layout());
    if (!box || box->direction() != QBoxLayout::TopToBottom || dialog->property(kContentScrolls).toBool())
        return false;
    const int kept = box->count() > 1 && isButtonRow(box->itemAt(box->count() - 1)) ? 1 : 0;
    const int moved = box->count() - kept;
    if (moved <= 0)
        return false;

    // The content is built hidden and shown as a whole, so the widgets moved into it keep their own visibility.
    auto *content = new QWidget;
    content->setObjectName(QStringLiteral("dialogScrolledContent"));
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(box->spacing());
    for (int i = 0; i < moved; ++i) {
        const int stretch = box->stretch(0);
        QLayoutItem *item = box->takeAt(0);
        if (QWidget *widget = item->widget()) {
            column->addWidget(widget, stretch, item->alignment());
            delete item;
        } else if (QLayout *inner = item->layout()) {
            column->addLayout(inner, stretch);
        } else {
            column->addItem(item);
            column->setStretch(column->count() - 1, stretch);
        }
    }
    auto *scroll = new QScrollArea(dialog);
    scroll->setObjectName(QStringLiteral("dialogScrollArea"));
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setWidget(content);
    box->insertWidget(0, scroll, 1);
    if (box->sizeConstraint() == QLayout::SetFixedSize)
        box->setSizeConstraint(QLayout::SetDefaultConstraint);
    scroll->show();
    dialog->setProperty(kContentScrolls, true);
    return true;
}

// A message box sizes itself when it is shown, to its whole text. A text taller than the screen goes into a scroll
// area of a height that fits, so that the box takes that height and its buttons stay on the screen.
bool scrollLongMessage(QMessageBox *box, const QSize &room) {
    auto *grid = qobject_cast<QGridLayout *>(box->layout());
    auto *label = box->findChild<QLabel *>(QStringLiteral("qt_msgbox_label"));
    if (!grid || !label || box->property(kContentScrolls).toBool())
        return false;
    // The icon, the margins and the button row around the text.
    constexpr int kAroundText = 140;
    const int width = qMin(label->sizeHint().width(), room.width() - kAroundText);
    label->setWordWrap(true);
    const int textHeight = label->heightForWidth(width);
    if (textHeight + kAroundText <= room.height())
        return false;
    const int index = grid->indexOf(label);
    if (index < 0)
        return false;
    int row = 0;
    int column = 0;
    int rowSpan = 0;
    int columnSpan = 0;
    grid->getItemPosition(index, &row, &column, &rowSpan, &columnSpan);
    delete grid->takeAt(index);
    auto *scroll = new QScrollArea(box);
    scroll->setObjectName(QStringLiteral("messageScrollArea"));
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setWidget(label);
    scroll->setMinimumSize(width + box->style()->pixelMetric(QStyle::PM_ScrollBarExtent),
                           qMax(1, room.height() - kAroundText));
    grid->addWidget(scroll, row, column, rowSpan, columnSpan);
    scroll->show();
    box->setProperty(kContentScrolls, true);
    return true;
}

// Keeps the frame of a window that was placed already inside the available area.
void keepOnScreen(QWidget *window) {
    const QRect available = availableArea(window);
    if (available.isEmpty())
        return;
    const QRect framed = window->geometry().marginsAdded(frameOf(window));
    QPoint shift;
    if (framed.right() > available.right())
        shift.rx() = available.right() - framed.right();
    if (framed.left() + shift.x() < available.left())
        shift.rx() = available.left() - framed.left();
    if (framed.bottom() > available.bottom())
        shift.ry() = available.bottom() - framed.bottom();
    if (framed.top() + shift.y() < available.top())
        shift.ry() = available.top() - framed.top();
    if (!shift.isNull())
        window->move(window->pos() + shift);
}

bool fitsOnScreen(const QDialog *dialog) {
    const QSize room = dialogRoomOnScreen(dialog);
    return room.isEmpty() || (dialog->width() <= room.width() && dialog->height() <= room.height());
}

} // namespace

DialogScreenFit::DialogScreenFit(QObject *parent) : QObject(parent) {
    setObjectName(QString::fromLatin1(kFitterName));
}

QMargins DialogScreenFit::frameAllowance() {
    // A title bar and borders as the common window systems draw them; a window system that draws none only leaves
    // a little room unused.
    return QMargins(8, 32, 8, 8);
}

bool DialogScreenFit::eventFilter(QObject *watched, QEvent *event) {
    const QEvent::Type type = event->type();
    if (m_fitting || (type != QEvent::Show && type != QEvent::Resize))
        return QObject::eventFilter(watched, event);
    auto *dialog = qobject_cast<QDialog *>(watched);
    // A file dialog may be the platform's own; it sizes itself.
    if (!dialog || !dialog->isWindow() || qobject_cast<QFileDialog *>(dialog))
        return QObject::eventFilter(watched, event);
    if (type == QEvent::Show) {
        m_fitting = true;
        fitDialogToScreen(dialog);
        m_fitting = false;
    } else if (dialog->isVisible() && !fitsOnScreen(dialog)) {
        // Grown while shown: fitted once the resize is over.
        QPointer<QDialog> grown = dialog;
        QTimer::singleShot(0, this, [this, grown] {
            if (!grown || m_fitting)
                return;
            m_fitting = true;
            fitDialogToScreen(grown);
            keepOnScreen(grown);
            m_fitting = false;
        });
    }
    return QObject::eventFilter(watched, event);
}

void installDialogScreenFit(QApplication &application) {
    if (application.findChild<DialogScreenFit *>(QString::fromLatin1(kFitterName), Qt::FindDirectChildrenOnly))
        return;
    application.installEventFilter(new DialogScreenFit(&application));
}

QSize dialogRoomOnScreen(const QWidget *dialog) {
    const QRect available = availableArea(dialog);
    if (available.isEmpty())
        return QSize();
    return available.size().shrunkBy(frameOf(dialog)).expandedTo(QSize(1, 1));
}

void fitDialogToScreen(QDialog *dialog) {
    if (!dialog)
        return;
    const QSize room = dialogRoomOnScreen(dialog);
    if (room.isEmpty())
        return;
    if (auto *box = qobject_cast<QMessageBox *>(dialog)) {
        scrollLongMessage(box, room);
        if (box->testAttribute(Qt::WA_Moved))
            keepOnScreen(box);
        return;
    }
    // What the dialog would like to be, before anything is taken from it.
    QSize wanted = dialog->size().expandedTo(dialog->minimumSizeHint());
    const QSize least = dialog->minimumSizeHint().expandedTo(dialog->minimumSize());
    if ((least.height() > room.height() || least.width() > room.width()) && scrollContentAboveButtons(dialog)) {
        // The scroll bar comes beside the content, so the content keeps its width where there is room for it.
        wanted.rwidth() += dialog->style()->pixelMetric(QStyle::PM_ScrollBarExtent);
        // The layout gives the dialog its new, smaller minimum at once.
        dialog->layout()->activate();
    }
    // A minimum the dialog set itself gives way too: the buttons matter more than the last pixels of its content.
    if (dialog->minimumWidth() > room.width() || dialog->minimumHeight() > room.height())
        dialog->setMinimumSize(dialog->minimumSize().boundedTo(room));
    const QSize size = wanted.boundedTo(room);
    if (size != dialog->size())
        dialog->resize(size);
    if (dialog->testAttribute(Qt::WA_Moved))
        keepOnScreen(dialog);
}
