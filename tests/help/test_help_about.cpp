/*
 * Tests the About dialog without calling show() on it: each test builds one, switches its language
 * or presses its buttons, and reads child widgets back by object name. A recording opener takes
 * the place of the desktop, so a click on copy or email ends in a list that the test can inspect.
 * The tests therefore depend on the object names as much as on the texts. Language 0 is English
 * and 1 is Russian.
 */
#include "aboutdialog.h"
#include "desktopopener.h"

#include <QGuiApplication>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QImage>
#include <QtTest>

namespace {

// Records what the dialog hands to the desktop instead of touching the clipboard or the mail client.
class RecordingOpener : public DesktopOpener {
public:
    // Keeps the address and reports success, so the dialog carries on as if the desktop had opened
    // it.
    bool openUrl(const QUrl &url) override {
        urls.append(url);
        return true;
    }
    void setClipboardText(const QString &text) override { clipboard.append(text); }
    // Copied images are dropped; a test that needs to see them has to record them here, as is done
    // for text.
    void setClipboardImage(const QImage &) override {}

    QList<QUrl> urls;
    QStringList clipboard;
};

// Fills all three fields in the order name, address, phone. The name is expected in the author
// label, the other two in the contacts label, one per line.
Help::MakerContact contact() {
    return Help::MakerContact{QStringLiteral("Ирина Величко"), QStringLiteral("maker@example.org"),
                              QStringLiteral("+7 900 000-00-00")};
}

// Searches the whole child tree, so nesting inside frames does not matter. For an absent label it
// returns, for example, "<missing aboutTitle>", which gives a readable comparison failure instead
// of a null dereference.
QString labelText(const QDialog &dialog, const char *name) {
    const QLabel *label = dialog.findChild<QLabel *>(QString::fromLatin1(name));
    return label ? label->text() : QStringLiteral("<missing %1>").arg(QString::fromLatin1(name));
}

QString buttonText(const QDialog &dialog, const char *name) {
    const QPushButton *button = dialog.findChild<QPushButton *>(QString::fromLatin1(name));
    return button ? button->text() : QStringLiteral("<missing %1>").arg(QString::fromLatin1(name));
}

} // namespace

// QtTest runs each private slot as a test of its own, except that a slot ending in _data only
// supplies the rows for the slot without that ending.
class TestHelpAbout : public QObject {
    Q_OBJECT

private slots:
    void textsFollowTheLanguage_data();
    void textsFollowTheLanguage();
    void versionAndThirdPartyNotices();
    void copyContactsAndWriteEmailGoThroughTheOpener();
    void contactBlockHiddenWithoutContact();
    void sizeStaysInsideTheScreen();
};

void TestHelpAbout::textsFollowTheLanguage_data() {
    QTest::addColumn<int>("language");
    // The test reads this list by position: 0 window title, 1 edition, 2 description, 3 contact
    // caption, 4 copy button, 5 email button, 6 close button, 7 footer note, 8 notices button.
    // Adjacent string literals join into one entry, so a missing or extra comma shifts everything
    // after it.
    QTest::addColumn<QStringList>("texts");
    QTest::newRow("english") << 0
                             << QStringList{"About — Velmora CAD IDE",
                                            "OSTREL EDITION · FEEDBACK",
                                            "Photo-assisted PCB reconstruction. CAD, connectivity checks and "
                                            "manufacturing export.",
                                            "Contact, feedback and project support:",
                                            "Copy contacts",
                                            "Write an email",
                                            "Close",
                                            "Ostrel software for evaluation. Independently review Gerber/Drill "
                                            "before fabrication.",
                                            "Third-party notices…"};
    // The dialog already starts in this language, so this row also checks that setting the current
    // language again leaves the texts right.
    QTest::newRow("russian") << 1
                             << QStringList{"О программе — Velmora CAD IDE",
                                            "ВЕРСИЯ OSTREL · ОБРАТНАЯ СВЯЗЬ",
                                            "Восстановление печатных плат по фотографиям. CAD, проверка связей и "
                                            "производственный экспорт.",
                                            "Для связи, обратной связи и поддержки проекта:",
                                            "Скопировать контакты",
                                            "Написать на email",
                                            "Закрыть",
                                            "Версия Ostrel для оценки. Перед изготовлением платы требуется "
                                            "независимая проверка Gerber/Drill.",
                                            "Сторонние компоненты…"};
}

void TestHelpAbout::textsFollowTheLanguage() {
    QFETCH(int, language);
    QFETCH(QStringList, texts);
    // Declared before the dialog so that it is destroyed after it; the dialog is given a bare
    // pointer to it.
    RecordingOpener opener;
    Help::AboutDialog dialog(nullptr, &opener, contact());
    QCOMPARE(dialog.objectName(), QStringLiteral("aboutProgramDialog"));
    // Built in Russian; switched while open, every text changes at once.
    QCOMPARE(dialog.language(), 1);
    // Taken before the switch, while the footer is still Russian, to compare its build line with
    // the one shown afterwards.
    const QString footerBefore = labelText(dialog, "aboutFooter");
    dialog.setLanguage(language);
    QCOMPARE(dialog.windowTitle(), texts[0]);
    QCOMPARE(labelText(dialog, "aboutEdition"), texts[1]);
    QCOMPARE(labelText(dialog, "aboutDescription"), texts[2]);
    // The caption is not looked up by object name, so all labels are searched for its text.
    const QList<QLabel *> labels = dialog.findChildren<QLabel *>();
    const bool captionShown = std::any_of(labels.cbegin(), labels.cend(),
                                          [&texts](const QLabel *label) { return label->text() == texts[3]; });
    QVERIFY(captionShown);
    QCOMPARE(buttonText(dialog, "aboutCopyContacts"), texts[4]);
    QCOMPARE(buttonText(dialog, "aboutWriteEmail"), texts[5]);
    QCOMPARE(buttonText(dialog, "aboutCloseButton"), texts[6]);
    QCOMPARE(buttonText(dialog, "aboutNoticesButton"), texts[8]);

    // The footer: the note, then the build line, which is the same in both languages.
    const QString footer = labelText(dialog, "aboutFooter");
    const QString buildLine = QStringLiteral("Build: %1 %2").arg(Help::buildDateText(), Help::buildTimeText());
    QCOMPARE(footer, texts[7] + QLatin1Char('\n') + buildLine);
    QVERIFY(footerBefore.endsWith(QLatin1Char('\n') + buildLine));
    // The day takes two characters, padded with a space: day 5 is a space and a 5, which puts two
    // spaces after the month. The month must be three Latin letters in either language.
    static const QRegularExpression stamp(
        QStringLiteral("^Build: [A-Z][a-z]{2} [ 1-3][0-9] \\d{4} \\d\\d:\\d\\d:\\d\\d$"));
    QVERIFY2(stamp.match(buildLine).hasMatch(), qPrintable(buildLine));

    // The names and the title do not change with the language.
    QCOMPARE(labelText(dialog, "aboutTitle"), QStringLiteral("Velmora\nCAD IDE"));
    QCOMPARE(labelText(dialog, "aboutAuthor"), QStringLiteral("Ирина Величко"));
    QCOMPARE(labelText(dialog, "aboutContacts"), QStringLiteral("maker@example.org\n+7 900 000-00-00"));
}

void TestHelpAbout::versionAndThirdPartyNotices() {
    Help::AboutDialog dialog(nullptr);
    dialog.setLanguage(0);
    QVERIFY(!Help::programVersion().isEmpty());
    // qVersion() is the version of the Qt library loaded at run time, which can differ from the
    // one the program was built against.
    const QString runtime = QString::fromLatin1(qVersion());
    QCOMPARE(labelText(dialog, "aboutVersion"),
             QStringLiteral("Version %1 · Qt %2 (LGPL-3.0)").arg(Help::programVersion(), runtime));
    dialog.setLanguage(1);
    QCOMPARE(labelText(dialog, "aboutVersion"),
             QStringLiteral("Версия %1 · Qt %2 (LGPL-3.0)").arg(Help::programVersion(), runtime));

    // The click has to return with the notices window still in existence: a blocking exec() would
    // hold the test here. findChild() then finds that window only as a descendant of this dialog.
    dialog.findChild<QPushButton *>(QStringLiteral("aboutNoticesButton"))->click();
    auto *notices = dialog.findChild<QDialog *>(QStringLiteral("thirdPartyNoticesDialog"));
    QVERIFY(notices);
    const QString text = notices->findChild<QPlainTextEdit *>(QStringLiteral("thirdPartyNoticesText"))->toPlainText();
    // Russian was set last, so the text must begin with the Russian notice.
    QVERIFY(text.startsWith(Help::thirdPartyNotice(1)));
    QVERIFY(text.contains(runtime));
    QVERIFY(text.contains(QStringLiteral("LGPL-3.0")));
    // The licence texts themselves ship with the program.
    QVERIFY(text.contains(QStringLiteral("GNU LESSER GENERAL PUBLIC LICENSE")));
    // Version 3 of the LGPL is written as additions to the GPL, so both texts have to be there.
    QVERIFY(text.contains(QStringLiteral("GNU GENERAL PUBLIC LICENSE")));
    QVERIFY(Help::thirdPartyNotice(0).contains(QStringLiteral("GNU Lesser General Public License version 3")));
}

void TestHelpAbout::copyContactsAndWriteEmailGoThroughTheOpener() {
    RecordingOpener opener;
    Help::AboutDialog dialog(nullptr, &opener, contact());
    // isVisibleTo() tells whether the block would appear if the dialog were shown. isVisible()
    // would be false here, since the dialog itself is not.
    QVERIFY(dialog.findChild<QWidget *>(QStringLiteral("aboutContactBlock"))->isVisibleTo(&dialog));
    dialog.findChild<QPushButton *>(QStringLiteral("aboutCopyContacts"))->click();
    // A failed QCOMPARE leaves the test, so first() below is not reached with an empty list.
    QCOMPARE(opener.clipboard.size(), 1);
    const QStringList lines = opener.clipboard.first().split(QLatin1Char('\n'));
    QCOMPARE(lines, QStringList({"Velmora CAD IDE", "Ирина Величко", "maker@example.org", "+7 900 000-00-00"}));

    dialog.findChild<QPushButton *>(QStringLiteral("aboutWriteEmail"))->click();
    QCOMPARE(opener.urls, QList<QUrl>({QUrl(QStringLiteral("mailto:maker@example.org"))}));

    // An address with a query part stays one address: it cannot add a subject or a body of its own.
    RecordingOpener other;
    // Name and phone are empty, yet the email button still has to work from the address alone.
    Help::AboutDialog odd(nullptr, &other, Help::MakerContact{QString(), QStringLiteral("a@b.c?subject=x"), QString()});
    odd.findChild<QPushButton *>(QStringLiteral("aboutWriteEmail"))->click();
    QCOMPARE(other.urls.size(), 1);
    QVERIFY(!other.urls.first().hasQuery());
    QCOMPARE(other.urls.first().path(), QStringLiteral("a@b.c?subject=x"));
}

void TestHelpAbout::contactBlockHiddenWithoutContact() {
    RecordingOpener opener;
    Help::AboutDialog dialog(nullptr, &opener, Help::MakerContact{});
    dialog.setLanguage(0);
    QVERIFY(!dialog.findChild<QWidget *>(QStringLiteral("aboutContactBlock"))->isVisibleTo(&dialog));
    for (const char *name : {"aboutLogo", "aboutEdition", "aboutTitle", "aboutDescription", "aboutFooter"}) {
        QVERIFY2(dialog.findChild<QWidget *>(QString::fromLatin1(name))->isVisibleTo(&dialog), name);
    }
    QVERIFY(dialog.findChild<QPushButton *>(QStringLiteral("aboutCloseButton"))->isVisibleTo(&dialog));
    // A label stays visible even when its image failed to load, so the pixmap is checked
    // separately.
    QVERIFY(!dialog.findChild<QLabel *>(QStringLiteral("aboutLogo"))->pixmap().isNull());
    // Without a contact there is no feedback to offer: the edition line names the edition only.
    QCOMPARE(labelText(dialog, "aboutEdition"), QStringLiteral("OSTREL EDITION"));
    // The shorter edition line must also survive a language switch, which sets the text again.
    dialog.setLanguage(1);
    QCOMPARE(labelText(dialog, "aboutEdition"), QStringLiteral("ВЕРСИЯ OSTREL"));
    // A name alone, or an address alone, counts as a contact.
    QVERIFY((Help::MakerContact{QStringLiteral("A"), QString(), QString()}).isConfigured());
    // The extra parentheses keep the commas between the braces from being read as macro argument
    // separators.
    QVERIFY((Help::MakerContact{QString(), QStringLiteral("a@b.c"), QString()}).isConfigured());
    // A phone number alone does not count.
    QVERIFY(!(Help::MakerContact{QString(), QString(), QStringLiteral("123")}).isConfigured());
}

void TestHelpAbout::sizeStaysInsideTheScreen() {
    Help::AboutDialog dialog(nullptr);
    const QRect available = QGuiApplication::primaryScreen()->availableGeometry();
    // The dialog wants 860 by 620 but leaves 40 pixels of width and 70 of height free. An
    // available area of 800 by 600 gives 760 by 530; one of 1920 by 1080 gives the full size.
    QCOMPARE(dialog.size(), QSize(qMin(860, available.width() - 40), qMin(620, available.height() - 70)));
    // With this attribute Qt deletes the dialog once it is closed, so one that users can close
    // belongs on the heap. The tests keep theirs on the stack and do not close them.
    QVERIFY(dialog.testAttribute(Qt::WA_DeleteOnClose));
}

// Supplies main() with the application object that widgets need. The moc file is included after it
// because the Q_OBJECT class is defined in this .cpp and not in a header.
QTEST_MAIN(TestHelpAbout)
#include "test_help_about.moc"
