/*
 * Builds and paints the About window and the separate window with the third-party notices. The
 * constructor creates the widgets with no translatable text in them, and setLanguage then fills
 * them in, so a language change rewrites labels instead of rebuilding the layout. The contact
 * copied at construction decides whether the contact block is visible, what the edition line says
 * and what the buttons hand over. Copying and mailing both go through one desktop opener, either
 * the caller's or a shared platform one. Notice and licence texts are assembled on demand, when
 * the notices window opens.
 */
#include "aboutdialog.h"

#include "desktopopener.h"
#include "helpresources.h"
#include "uitextcatalog.h"

#include <QFile>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLinearGradient>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QUrl>
#include <QVBoxLayout>

namespace Help {

namespace {

constexpr int kWidth = 860;
constexpr int kHeight = 620;

// Any language value other than Russian gives the English text. The literals hold non-ASCII
// characters, so they are decoded as UTF-8.
QString pick(int language, const char *english, const char *russian) {
    return QString::fromUtf8(language == kLanguageRussian ? russian : english);
}

// The function-local static is created on first use and lives until the program exits, so a dialog
// that falls back on it can keep the bare pointer.
QtDesktopOpener &platformOpener() {
    static QtDesktopOpener opener;
    return opener;
}

// The preferred size, reduced to the available screen area less a margin for the frame and the task bar.
QSize boundedSize(const QWidget *widget, const QSize &preferred) {
    const QScreen *screen = widget->screen() ? widget->screen() : QGuiApplication::primaryScreen();
    // Without any screen there is nothing to measure against, so the preferred size stands.
    if (!screen) {
        return preferred;
    }
    const QRect available = screen->availableGeometry();
    // Each side is limited on its own, so the proportions may change. With 1024 x 600 available, a
    // preferred 860 x 620 becomes min(860, 984) by min(620, 530), that is 860 x 530.
    return QSize(qMin(preferred.width(), available.width() - 40), qMin(preferred.height(), available.height() - 70));
}

// A file that can't be opened gives an empty string, which callers can't tell from an empty file.
QString readResource(const QString &path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

} // namespace

// Both translations must keep the markers %1 and %2, as the one arg call fills the program version
// and then the Qt version into whichever text was picked. qVersion() reports the Qt library loaded
// at run time, which can differ from the one compiled against because the linking is dynamic.
QString thirdPartyNotice(int language) {
    return pick(language,
                "Velmora CAD IDE %1 uses the Qt toolkit (Qt 6, © The Qt Company Ltd. and other contributors), "
                "version %2 at run time, under the GNU Lesser General Public License version 3 (LGPL-3.0). The Qt "
                "libraries are linked dynamically and may be replaced with a compatible version of your own; the "
                "source code of Qt is published by The Qt Project. The texts of the LGPL-3.0 and of the GNU "
                "General Public License version 3 it builds on follow.",
                "Velmora CAD IDE %1 использует библиотеку Qt (Qt 6, © The Qt Company Ltd. и другие участники), "
                "при работе версии %2, на условиях GNU Lesser General Public License версии 3 (LGPL-3.0). "
                "Библиотеки Qt подключаются динамически и могут быть заменены совместимой версией; исходный код "
                "Qt опубликован проектом Qt. Ниже приведены тексты LGPL-3.0 и GNU General Public License версии 3, "
                "на которой она основана.")
        .arg(programVersion(), QString::fromLatin1(qVersion()));
}

// Ensures the resources itself before reading, so it doesn't depend on a dialog having been
// constructed first. If one text can't be read, the other still appears beside the blank-line
// separator.
QString licenceTexts() {
    ensureHelpResources();
    return readResource(QStringLiteral(":/help/licenses/LGPL-3.0.txt")) + QStringLiteral("\n\n") +
           readResource(QStringLiteral(":/help/licenses/GPL-3.0.txt"));
}

// The opener is not owned: one passed in must outlive the dialog, since the button handlers use it
// later. The contact is copied, so the caller's object may go away.
AboutDialog::AboutDialog(QWidget *parent, DesktopOpener *opener, const MakerContact &contact)
    : QDialog(parent), m_background(QStringLiteral(":/resources/Velmora_circuit_background_v1.png")),
      m_opener(opener ? opener : &platformOpener()), m_contact(contact) {
    ensureHelpResources();
    setObjectName(QStringLiteral("aboutProgramDialog"));
    // Closing deletes the object, so it has to be created with new, and a pointer to it must not
    // be used after the close.
    setAttribute(Qt::WA_DeleteOnClose);
    resize(boundedSize(this, QSize(kWidth, kHeight)));
    // The # selectors match the object names given to the dialog and the card, so renaming either
    // one loses its styling. Naming the card also keeps its border and background off the plain
    // widgets nested in it. The QLabel and QPushButton rules reach all descendants, and labels
    // with a sheet of their own override parts of them.
    setStyleSheet(QStringLiteral(
        "QDialog#aboutProgramDialog{color:#f0f5fc;}QWidget#aboutCard{background:rgba(12,24,40,240);border:1px solid "
        "#35516b;border-radius:14px;}QLabel{color:#f0f5fc;background:transparent;border:0;}QPushButton{background:"
        "#18364a;color:#f4f8ff;border:1px solid #4b7c98;border-radius:7px;padding:10px "
        "14px;min-height:20px;}QPushButton:hover{background:#245269;} QPushButton:focus{border:2px solid "
        "#67e8f9;}QPushButton:pressed{background:#0e2638;}"));

    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(24, 24, 24, 20);

    auto *card = new QWidget(this);
    card->setObjectName(QStringLiteral("aboutCard"));
    // Has the plain widget drawn with the style sheet's background. Its alpha of 240 out of 255
    // lets a little of the painted gradient through.
    card->setAttribute(Qt::WA_StyledBackground);
    auto *cardLayout = new QVBoxLayout(card);
    cardLayout->setContentsMargins(28, 24, 28, 24);
    cardLayout->setSpacing(14);

    auto *header = new QHBoxLayout;
    header->setSpacing(22);
    auto *logo = new QLabel(card);
    logo->setObjectName(QStringLiteral("aboutLogo"));
    logo->setFixedSize(164, 164);
    logo->setAlignment(Qt::AlignCenter);
    const QPixmap logoPicture(QStringLiteral(":/resources/cad.png"));
    // If the picture can't be loaded the label stays blank, but its fixed size keeps the header's
    // layout unchanged.
    if (!logoPicture.isNull()) {
        // Fits the picture inside 158 x 158 without distortion: one of 400 x 200 becomes 158 x 79,
        // centred in the 164-pixel square.
        logo->setPixmap(logoPicture.scaled(158, 158, Qt::KeepAspectRatio, Qt::SmoothTransformation));
    }
    header->addWidget(logo);
    auto *titleColumn = new QVBoxLayout;
    m_edition = new QLabel(card);
    m_edition->setObjectName(QStringLiteral("aboutEdition"));
    m_edition->setStyleSheet(QStringLiteral("color:#67e8f9;font-size:12px;font-weight:600;"));
    auto *title = new QLabel(QStringLiteral("Velmora\nCAD IDE"), card);
    title->setObjectName(QStringLiteral("aboutTitle"));
    title->setStyleSheet(QStringLiteral("font-size:29px;font-weight:700;color:#ffffff;"));
    m_description = new QLabel(card);
    m_description->setObjectName(QStringLiteral("aboutDescription"));
    m_description->setWordWrap(true);
    titleColumn->addWidget(m_edition);
    titleColumn->addWidget(title);
    titleColumn->addWidget(m_description);
    header->addLayout(titleColumn, 1);
    cardLayout->addLayout(header);

    // The contact block: shown only when the build names a maker.
    auto *contactBlock = new QWidget(card);
    contactBlock->setObjectName(QStringLiteral("aboutContactBlock"));
    auto *contactLayout = new QVBoxLayout(contactBlock);
    contactLayout->setContentsMargins(0, 0, 0, 0);
    contactLayout->setSpacing(14);
    m_makerCaption = new QLabel(contactBlock);
    m_makerCaption->setStyleSheet(QStringLiteral("color:#97b2c9;font-size:12px;"));
    auto *author = new QLabel(m_contact.name, contactBlock);
    author->setObjectName(QStringLiteral("aboutAuthor"));
    // These strings come from the build configuration. Plain text shows characters such as < and &
    // literally, where the label's automatic format could take them for markup.
    author->setTextFormat(Qt::PlainText);
    author->setWordWrap(true);
    author->setTextInteractionFlags(Qt::TextSelectableByMouse);
    author->setStyleSheet(QStringLiteral("font-size:21px;font-weight:600;"));
    m_contactCaption = new QLabel(contactBlock);
    m_contactCaption->setWordWrap(true);
    // The line break is added even when a value is empty, so a missing phone leaves a blank second
    // line.
    auto *contacts = new QLabel(m_contact.email + QLatin1Char('\n') + m_contact.phone, contactBlock);
    contacts->setObjectName(QStringLiteral("aboutContacts"));
    contacts->setTextFormat(Qt::PlainText);
    contacts->setTextInteractionFlags(Qt::TextSelectableByMouse);
    contacts->setStyleSheet(QStringLiteral("font-size:18px;color:#9de7ff;padding:8px 0;"));
    auto *buttons = new QHBoxLayout;
    m_copyContacts = new QPushButton(contactBlock);
    m_copyContacts->setObjectName(QStringLiteral("aboutCopyContacts"));
    m_writeEmail = new QPushButton(contactBlock);
    m_writeEmail->setObjectName(QStringLiteral("aboutWriteEmail"));
    // A name alone is enough to show the block, so the address may still be empty here, and then
    // there is nobody to write to.
    m_writeEmail->setEnabled(!m_contact.email.isEmpty());
    buttons->addWidget(m_copyContacts);
    buttons->addWidget(m_writeEmail);
    buttons->addStretch(1);
    for (QWidget *widget : {static_cast<QWidget *>(m_makerCaption), static_cast<QWidget *>(author),
                            static_cast<QWidget *>(m_contactCaption), static_cast<QWidget *>(contacts)}) {
        contactLayout->addWidget(widget);
    }
    contactLayout->addLayout(buttons);
    // The block is hidden rather than left out, so setLanguage can set its captions and buttons
    // without null checks. A hidden widget takes no room in the layout.
    contactBlock->setVisible(m_contact.isConfigured());
    cardLayout->addWidget(contactBlock);
    cardLayout->addStretch(1);
    outer->addWidget(card, 1);

    // The version and the third-party notices.
    auto *versionRow = new QHBoxLayout;
    m_version = new QLabel(this);
    m_version->setObjectName(QStringLiteral("aboutVersion"));
    m_version->setStyleSheet(QStringLiteral("color:#b8c9d9;font-size:11px;"));
    m_notices = new QPushButton(this);
    m_notices->setObjectName(QStringLiteral("aboutNoticesButton"));
    versionRow->addWidget(m_version, 1);
    versionRow->addWidget(m_notices);
    outer->addLayout(versionRow);

    m_footer = new QLabel(this);
    m_footer->setObjectName(QStringLiteral("aboutFooter"));
    m_footer->setWordWrap(true);
    m_footer->setStyleSheet(QStringLiteral("color:#b8c9d9;background:transparent;font-size:11px;"));
    outer->addWidget(m_footer);
    m_close = new QPushButton(this);
    m_close->setObjectName(QStringLiteral("aboutCloseButton"));
    outer->addWidget(m_close, 0, Qt::AlignRight);

    connect(m_copyContacts, &QPushButton::clicked, this, &AboutDialog::copyContacts);
    connect(m_writeEmail, &QPushButton::clicked, this, &AboutDialog::writeEmail);
    connect(m_notices, &QPushButton::clicked, this, &AboutDialog::showNotices);
    connect(m_close, &QPushButton::clicked, this, &QDialog::close);

    // Must come after every label and button exists, because setLanguage dereferences them all.
    // Russian is the starting language; a caller wanting English calls setLanguage afterwards.
    setLanguage(kLanguageRussian);
}

AboutDialog::~AboutDialog() = default;

// Can be called repeatedly while the window is open. A notices window that is already open keeps
// its language, since its texts are set once when it is built.
void AboutDialog::setLanguage(int language) {
    m_language = language == kLanguageRussian ? kLanguageRussian : kLanguageEnglish;
    setWindowTitle(pick(m_language, "About — Velmora CAD IDE", "О программе — Velmora CAD IDE"));
    // Ostrel is the edition's name in both languages. Feedback is offered only where the build names a contact.
    m_edition->setText(m_contact.isConfigured()
                           ? pick(m_language, "OSTREL EDITION · FEEDBACK", "ВЕРСИЯ OSTREL · ОБРАТНАЯ СВЯЗЬ")
                           : pick(m_language, "OSTREL EDITION", "ВЕРСИЯ OSTREL"));
    m_description->setText(pick(m_language,
                                "Photo-assisted PCB reconstruction. CAD, connectivity checks and manufacturing export.",
                                "Восстановление печатных плат по фотографиям. CAD, проверка связей и производственный "
                                "экспорт."));
    m_makerCaption->setText(pick(m_language, "AUTHOR & DEVELOPER", "АВТОР И РАЗРАБОТЧИК"));
    m_contactCaption->setText(
        pick(m_language, "Contact, feedback and project support:", "Для связи, обратной связи и поддержки проекта:"));
    m_copyContacts->setText(pick(m_language, "Copy contacts", "Скопировать контакты"));
    m_writeEmail->setText(pick(m_language, "Write an email", "Написать на email"));
    m_close->setText(pick(m_language, "Close", "Закрыть"));
    m_version->setText(pick(m_language, "Version %1 · Qt %2 (LGPL-3.0)", "Версия %1 · Qt %2 (LGPL-3.0)")
                           .arg(programVersion(), QString::fromLatin1(qVersion())));
    m_notices->setText(pick(m_language, "Third-party notices…", "Сторонние компоненты…"));
    const QString note =
        pick(m_language, "Ostrel software for evaluation. Independently review Gerber/Drill before fabrication.",
             "Версия Ostrel для оценки. Перед изготовлением платы требуется независимая проверка Gerber/Drill.");
    // The arg call binds to the build line alone, so a percent sign in the note would be left as
    // it is. The build line reads the same in both languages.
    m_footer->setText(note + QStringLiteral("\nBuild: %1 %2").arg(buildDateText(), buildTimeText()));
}

// All three values are filled in by one arg call, so a marker such as %2 inside a name is not
// replaced in turn. An empty value leaves its line empty, and the count stays at four.
QString AboutDialog::contactsText() const {
    return QStringLiteral("Velmora CAD IDE\n%1\n%2\n%3").arg(m_contact.name, m_contact.email, m_contact.phone);
}

void AboutDialog::copyContacts() {
    m_opener->setClipboardText(contactsText());
}

void AboutDialog::writeEmail() {
    // The address goes into the path of the link, so that it cannot add a subject or a body of its own.
    QUrl url;
    url.setScheme(QStringLiteral("mailto"));
    // setPath takes the address as decoded text, so a "?" in it is written as %3F in the link and
    // can't begin a query.
    url.setPath(m_contact.email);
    m_opener->openUrl(url);
}

// Each click opens a new modeless window in the current language. It is a child of this dialog, so
// deleting the About window takes any open notices with it.
void AboutDialog::showNotices() {
    auto *dialog = new QDialog(this);
    dialog->setObjectName(QStringLiteral("thirdPartyNoticesDialog"));
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowTitle(
        pick(m_language, "Third-party notices — Velmora CAD IDE", "Сторонние компоненты — Velmora CAD IDE"));
    dialog->setStyleSheet(QStringLiteral("QPlainTextEdit{background:#ffffff;color:#1d2b36;}"));
    dialog->resize(boundedSize(dialog, QSize(760, 620)));
    auto *layout = new QVBoxLayout(dialog);
    auto *text = new QPlainTextEdit(dialog);
    text->setObjectName(QStringLiteral("thirdPartyNoticesText"));
    text->setReadOnly(true);
    text->setPlainText(thirdPartyNotice(m_language) + QStringLiteral("\n\n") + licenceTexts());
    layout->addWidget(text, 1);
    auto *close = new QPushButton(pick(m_language, "Close", "Закрыть"), dialog);
    connect(close, &QPushButton::clicked, dialog, &QDialog::close);
    layout->addWidget(close, 0, Qt::AlignRight);
    dialog->show();
}

// The gradient is filled first at full opacity, then the picture is laid over it at 22 percent,
// stretched to the window without keeping its proportions. If the picture is missing, the gradient
// alone remains. The child widgets paint on top afterwards.
void AboutDialog::paintEvent(QPaintEvent *event) {
    Q_UNUSED(event);
    QPainter painter(this);
    QLinearGradient gradient(rect().topLeft(), rect().bottomRight());
    gradient.setColorAt(0.0, QColor(QStringLiteral("#102d46")));
    gradient.setColorAt(1.0, QColor(QStringLiteral("#080f1d")));
    painter.fillRect(rect(), gradient);
    if (!m_background.isNull()) {
        painter.setOpacity(0.22);
        painter.drawPixmap(rect(), m_background);
    }
}

} // namespace Help
