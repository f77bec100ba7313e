// The one rule for the links the program opens, and what the desktop opener lets through.

#include "desktopopener.h"
#include "weblink.h"

#include <QtTest>

class TestWebLink : public QObject {
    Q_OBJECT

private slots:
    void rule_data();
    void rule();
};

void TestWebLink::rule_data() {
    QTest::addColumn<QString>("address");
    QTest::addColumn<bool>("webLink");
    QTest::addColumn<bool>("desktop");
    QTest::newRow("https with a host") << "https://example.com/d.pdf?x=1#p2" << true << true;
    QTest::newRow("scheme in capitals") << "HTTPS://Example.com/d.pdf" << true << true;
    QTest::newRow("http") << "http://example.com/d.pdf" << false << false;
    QTest::newRow("http to this machine") << "http://127.0.0.1:8080/" << false << false;
    QTest::newRow("no host") << "https:/etc/passwd" << false << false;
    QTest::newRow("empty host") << "https:///etc/passwd" << false << false;
    QTest::newRow("user") << "https://user@example.com/" << false << false;
    QTest::newRow("user and password") << "https://user:secret@example.com/" << false << false;
    QTest::newRow("script") << "javascript:alert(1)" << false << false;
    QTest::newRow("program path") << "/usr/bin/xterm" << false << false;
    QTest::newRow("empty") << "" << false << false;
    // Local files and mail stay the desktop's: the export folder, a local datasheet, the About dialog's address.
    QTest::newRow("local file") << "file:///tmp/package" << false << true;
    QTest::newRow("mail") << "mailto:support@example.com" << false << true;
}

void TestWebLink::rule() {
    QFETCH(QString, address);
    QFETCH(bool, webLink);
    QFETCH(bool, desktop);
    QCOMPARE(isOpenableWebLink(address), webLink);
    QCOMPARE(isOpenableWebLink(QUrl(address, QUrl::TolerantMode)), webLink);
    QCOMPARE(isOpenableDesktopUrl(QUrl(address, QUrl::TolerantMode)), desktop);
}

QTEST_GUILESS_MAIN(TestWebLink)
#include "test_model_weblink.moc"
