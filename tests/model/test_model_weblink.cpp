// The one rule for the links the program opens, and what the desktop opener lets through.

#include "desktopopener.h"
#include "weblink.h"

#include <QtTest>

class TestWebLink : public QObject {
    Q_OBJECT

private slots:
    void rule_data();
    void rule();
    void publicHosts_data();
    void publicHosts();
    void displayedHosts_data();
    void displayedHosts();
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

void TestWebLink::publicHosts_data() {
    // A link a catalog pack chose: only the public internet, in whatever spelling the address comes.
    QTest::addColumn<QString>("address");
    QTest::addColumn<bool>("publicLink");
    QTest::newRow("public name") << "https://www.ti.com/lit/ds/symlink/lm358.pdf" << true;
    QTest::newRow("public address") << "https://93.184.216.34/d.pdf" << true;
    QTest::newRow("public IPv6") << "https://[2606:2800:220:1:248:1893:25c8:1946]/" << true;
    QTest::newRow("loopback") << "https://127.0.0.1/d.pdf" << false;
    QTest::newRow("loopback elsewhere in 127/8") << "https://127.8.9.10:8443/" << false;
    QTest::newRow("loopback short") << "https://127.1/" << false;
    QTest::newRow("loopback hexadecimal") << "https://0x7f000001/" << false;
    QTest::newRow("loopback decimal") << "https://2130706433/" << false;
    QTest::newRow("loopback octal") << "https://0177.0.0.1/" << false;
    QTest::newRow("localhost") << "https://localhost/d.pdf" << false;
    QTest::newRow("localhost in capitals with a dot") << "https://LOCALHOST./d.pdf" << false;
    QTest::newRow("name under localhost") << "https://api.localhost/" << false;
    QTest::newRow("IPv6 loopback") << "https://[::1]/d.pdf" << false;
    QTest::newRow("IPv4 mapped loopback") << "https://[::ffff:127.0.0.1]/" << false;
    QTest::newRow("unspecified") << "https://0.0.0.0/" << false;
    QTest::newRow("private 10/8") << "https://10.1.2.3/" << false;
    QTest::newRow("private 172.16/12") << "https://172.31.255.1/" << false;
    QTest::newRow("public beside 172.16/12") << "https://172.32.0.1/" << true;
    QTest::newRow("private 192.168/16") << "https://192.168.0.1/" << false;
    QTest::newRow("link-local") << "https://169.254.169.254/latest/meta-data/" << false;
    QTest::newRow("shared address space") << "https://100.64.0.1/" << false;
    QTest::newRow("IPv6 unique local") << "https://[fd12:3456::1]/" << false;
    QTest::newRow("IPv6 link-local") << "https://[fe80::1]/" << false;
    QTest::newRow("single label") << "https://intranet/" << false;
    QTest::newRow("mDNS name") << "https://printer.local/" << false;
    QTest::newRow("home network") << "https://nas.home.arpa/" << false;
    QTest::newRow("internal") << "https://wiki.corp.internal/" << false;
    QTest::newRow("plain http stays refused") << "http://www.ti.com/" << false;
}

void TestWebLink::publicHosts() {
    QFETCH(QString, address);
    QFETCH(bool, publicLink);
    QCOMPARE(isPublicWebLink(address), publicLink);
}

void TestWebLink::displayedHosts_data() {
    QTest::addColumn<QString>("address");
    QTest::addColumn<QString>("shown");
    QTest::newRow("ASCII") << "https://www.apple.com/x"
                           << "www.apple.com";
    // A Cyrillic "а" in front of Latin letters.
    QTest::newRow("mixed scripts") << QString::fromUtf8("https://\u0430pple.com/x") << "xn--pple-43d.com";
    QTest::newRow("punycode as written") << "https://xn--pple-43d.com/x"
                                         << "xn--pple-43d.com";
    QTest::newRow("one script") << QString::fromUtf8("https://пример.рф/")
                                << QString::fromUtf8("xn--e1afmkfd.xn--p1ai (пример.рф)");
}

void TestWebLink::displayedHosts() {
    QFETCH(QString, address);
    QFETCH(QString, shown);
    QCOMPARE(displayedHost(QUrl(address, QUrl::TolerantMode)), shown);
}

QTEST_GUILESS_MAIN(TestWebLink)
#include "test_model_weblink.moc"
