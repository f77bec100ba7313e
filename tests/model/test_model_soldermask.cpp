/*
 * Checks the solder-mask settings value: its defaults, its range checks and its passage to and
 * from JSON. The validation and reading tests are table-driven, so a _data slot fills rows and Qt
 * Test runs the slot of the same name once per row; an empty message in a row means that success
 * is expected. Validation and reading both report through a bool and an error text, and the
 * table-driven tests compare the two together. The last test joins writing and reading and
 * compares whole values.
 */
#include "soldermasksettings.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QtTest>

#include <limits>

class TestModelSolderMask : public QObject {
    Q_OBJECT

private slots:
    void defaults();
    void validate_data();
    void validate();
    void toJsonSortsKeys();
    void fromJson_data();
    void fromJson();
    void roundTrip();
};

void TestModelSolderMask::defaults() {
    SolderMaskSettings settings;
    QVERIFY(settings.isDefault());
    QCOMPARE(settings.expansionMillimeters, 0.0);
    QCOMPARE(settings.minimumWebMillimeters, 0.1);
    QCOMPARE(settings.viaOpeningMode, SolderMaskSettings::TENT_ALL);
    settings.viaOpeningMode = SolderMaskSettings::OPEN_SELECTED;
    QVERIFY(!settings.isDefault());
}

// The rows mark the edges of the ranges: -1.0 and 1.0 pass for the expansion and 0.0 and 5.0 for
// the web, so both ends are included. 1.0001 is refused although it would print as 1.000 with the
// three decimals of the message.
void TestModelSolderMask::validate_data() {
    QTest::addColumn<double>("expansion");
    QTest::addColumn<double>("web");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("message");
    const QString expansion = QStringLiteral("Solder-mask expansion must be between -1.000 and 1.000 mm.");
    const QString web = QStringLiteral("Minimum solder-mask web must be between 0.000 and 5.000 mm.");
    const double nan = std::numeric_limits<double>::quiet_NaN();
    QTest::newRow("limits low") << -1.0 << 0.0 << "a"
                                << "";
    QTest::newRow("limits high") << 1.0 << 5.0 << "a"
                                 << "";
    QTest::newRow("expansion above") << 1.0001 << 0.1 << "a" << expansion;
    // NaN compares false with both limits, so a check that asks just whether the value is below or
    // above them would let it through.
    QTest::newRow("expansion nan") << nan << 0.1 << "a" << expansion;
    // Both values are out of range here; expecting the expansion text fixes which check reports
    // first.
    QTest::newRow("expansion before web") << 2.0 << 6.0 << "a" << expansion;
    QTest::newRow("web above") << 0.0 << 6.0 << "a" << web;
    QTest::newRow("web below") << 0.0 << -0.1 << "a" << web;
    QTest::newRow("blank key") << 0.0 << 0.1 << "  "
                               << "Selected solder-mask VIA identifier cannot be empty.";
}

void TestModelSolderMask::validate() {
    QFETCH(double, expansion);
    QFETCH(double, web);
    QFETCH(QString, key);
    QFETCH(QString, message);
    SolderMaskSettings settings;
    settings.expansionMillimeters = expansion;
    settings.minimumWebMillimeters = web;
    settings.openedViaLinkIds.insert(key);
    // The old text must be gone after a success too, as message is then empty and error is
    // compared with it.
    QString error = QStringLiteral("stale");
    QCOMPARE(settings.validate(&error), message.isEmpty());
    QCOMPARE(error, message);
}

void TestModelSolderMask::toJsonSortsKeys() {
    SolderMaskSettings settings;
    settings.viaOpeningMode = SolderMaskSettings::OPEN_SELECTED;
    // A set has no order of its own, so the list in JSON has to be sorted. The order goes by
    // character code: B (66) comes before a (97) and b (98).
    settings.openedViaLinkIds = {QStringLiteral("b"), QStringLiteral("a"), QStringLiteral("B")};
    const QJsonObject object = settings.toJson();
    QCOMPARE(object.value(QStringLiteral("via_opening_mode")).toString(), QStringLiteral("OPEN_SELECTED"));
    QCOMPARE(object.value(QStringLiteral("opened_via_link_ids")).toArray(),
             QJsonArray({QStringLiteral("B"), QStringLiteral("a"), QStringLiteral("b")}));
    QCOMPARE(object.value(QStringLiteral("minimum_web_mm")).toDouble(), 0.1);
}

void TestModelSolderMask::fromJson_data() {
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<QString>("message");
    const QString incomplete = QStringLiteral("Project solder_mask_settings record is incomplete or invalid.");
    const QString badMode = QStringLiteral("Project solder-mask VIA opening mode is invalid.");
    const QString badList = QStringLiteral("Project solder-mask selected VIA list is invalid.");
    // The mode is accepted with blanks around it and in mixed case, while the identifier in the
    // same row keeps its blanks.
    QTest::newRow("mixed case mode")
        << QByteArray(
               R"({"expansion_mm":0,"minimum_web_mm":0.1,"via_opening_mode":" Open_Selected ","opened_via_link_ids":[" k "]})")
        << "";
    QTest::newRow("expansion as string")
        << QByteArray(
               R"({"expansion_mm":"0","minimum_web_mm":0.1,"via_opening_mode":"TENT_ALL","opened_via_link_ids":[]})")
        << incomplete;
    QTest::newRow("no list") << QByteArray(R"({"expansion_mm":0,"minimum_web_mm":0.1,"via_opening_mode":"TENT_ALL"})")
                             << incomplete;
    QTest::newRow("mode OPEN")
        << QByteArray(R"({"expansion_mm":0,"minimum_web_mm":0.1,"via_opening_mode":"OPEN","opened_via_link_ids":[]})")
        << badMode;
    QTest::newRow("blank key")
        << QByteArray(
               R"({"expansion_mm":0,"minimum_web_mm":0.1,"via_opening_mode":"OPEN_ALL","opened_via_link_ids":["  "]})")
        << badList;
    QTest::newRow("number in list")
        << QByteArray(
               R"({"expansion_mm":0,"minimum_web_mm":0.1,"via_opening_mode":"OPEN_ALL","opened_via_link_ids":[3]})")
        << badList;
    // The range message of validate is expected from the reader as well, so well-typed values
    // still have to pass the limits.
    QTest::newRow("web 6")
        << QByteArray(R"({"expansion_mm":0,"minimum_web_mm":6,"via_opening_mode":"OPEN_ALL","opened_via_link_ids":[]})")
        << "Minimum solder-mask web must be between 0.000 and 5.000 mm.";
}

void TestModelSolderMask::fromJson() {
    QFETCH(QByteArray, json);
    QFETCH(QString, message);
    SolderMaskSettings out;
    out.expansionMillimeters = 0.5; // must survive a refused read
    QString error;
    const bool ok = SolderMaskSettings::fromJson(QJsonDocument::fromJson(json).object(), &out, &error);
    QCOMPARE(ok, message.isEmpty());
    QCOMPARE(error, message);
    if (ok) {
        QCOMPARE(out.viaOpeningMode, SolderMaskSettings::OPEN_SELECTED);
        QVERIFY(out.openedViaLinkIds.contains(QStringLiteral(" k "))); // stored with its blanks
        QCOMPARE(out.expansionMillimeters, 0.0);
    } else {
        QCOMPARE(out.expansionMillimeters, 0.5);
    }
}

void TestModelSolderMask::roundTrip() {
    SolderMaskSettings settings;
    settings.expansionMillimeters = -0.05;
    settings.minimumWebMillimeters = 0.25;
    settings.viaOpeningMode = SolderMaskSettings::OPEN_ALL;
    // The second identifier holds the control character U+001F. The escape ends before the v,
    // which is not a hexadecimal digit.
    settings.openedViaLinkIds = {QStringLiteral("via_link_1"), QStringLiteral("cad_layer_1\x1fvia_2")};
    SolderMaskSettings read;
    QVERIFY(SolderMaskSettings::fromJson(settings.toJson(), &read));
    QCOMPARE(read, settings);
}

QTEST_GUILESS_MAIN(TestModelSolderMask)
#include "test_model_soldermask.moc"
