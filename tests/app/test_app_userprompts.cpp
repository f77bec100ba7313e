/*
 * Opens a real modal message box through QtUserPrompts and checks it from inside the box's own
 * event loop, then compares the returned button.
 */
#include "qtuserprompts.h"

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <QtTest>

// The program's own prompts: the message box a question shows.
class TestAppUserPrompts : public QObject {
    Q_OBJECT

private slots:
    void warningQuestion();
};

void TestAppUserPrompts::warningQuestion() {
    QtUserPrompts prompts;
    bool seen = false;
    // Must be queued before the question, which blocks until the box closes. A failed check
    // returns from the lambda before the click, leaving the box open.
    QTimer::singleShot(0, [&] {
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        QVERIFY(box);
        QCOMPARE(box->icon(), QMessageBox::Warning);
        QCOMPARE(box->windowTitle(), QStringLiteral("Title"));
        QCOMPARE(box->text(), QStringLiteral("<b>not markup</b>"));
        QCOMPARE(box->textFormat(), Qt::PlainText);
        QCOMPARE(box->defaultButton(), box->button(QMessageBox::Yes));
        QVERIFY(box->button(QMessageBox::Cancel));
        seen = true;
        box->button(QMessageBox::Cancel)->click();
    });
    QCOMPARE(prompts.warningQuestion(nullptr, QStringLiteral("Title"), QStringLiteral("<b>not markup</b>"),
                                     QMessageBox::Yes | QMessageBox::Cancel, QMessageBox::Yes),
             QMessageBox::Cancel);
    // Proves that the checks in the timer ran to their end.
    QVERIFY(seen);
}

QTEST_MAIN(TestAppUserPrompts)
#include "test_app_userprompts.moc"
