/*
 * Table-driven Qt tests check two things: the comparison of project format versions, and the
 * reading and writing of manufacturer rules as JSON. Small helpers build a valid document and then
 * spoil one part of it, so each failing row isolates one check and its exact message. The reading
 * test runs every row against outputs that already hold old data, and a final test writes a
 * profile and reads it back.
 */
#include "formatversion.h"
#include "manufacturerrulesjson.h"

#include <QJsonDocument>
#include <QtTest>

namespace {

// A complete profile that passes every check, with the minimum drill of 0.2 below the maximum of
// 6.3. Rows alter it one value at a time, so it must stay valid or they would fail for the wrong
// reason.
QJsonObject rulesJson() {
    return QJsonObject{{"name", "JLC"},
                       {"via_copper_to_edge_mm", 0.3},
                       {"via_annular_ring_mm", 0.15},
                       {"via_finished_drill_min_mm", 0.2},
                       {"via_finished_drill_max_mm", 6.3},
                       {"trace_copper_to_edge_mm", 0.2}};
}

// Undefined rules leave the key out altogether, which is a different case from a key holding null:
// the first is accepted, the second is an error.
QJsonObject root(const QString &version, const QJsonValue &rules) {
    QJsonObject object{{"format_version", version}};
    if (!rules.isUndefined())
        object.insert("manufacturer_rules", rules);
    return object;
}

// The object is taken by value, so the caller's copy is unchanged and calls can be nested to alter
// several keys. An undefined value removes the key.
QJsonObject withValue(QJsonObject object, const QString &key, const QJsonValue &value) {
    if (value.isUndefined())
        object.remove(key);
    else
        object.insert(key, value);
    return object;
}

} // namespace

class TestModelFormatVersion : public QObject {
    Q_OBJECT

private slots:
    void versionAtLeast_data();
    void versionAtLeast();
    void readManufacturerRules_data();
    void readManufacturerRules();
    void rulesRoundTrip();
};

void TestModelFormatVersion::versionAtLeast_data() {
    QTest::addColumn<QString>("version");
    QTest::addColumn<int>("minor");
    QTest::addColumn<bool>("atLeast");
    // The minor part is compared as a whole number, so 0.10 is later than 0.9; comparing as text
    // or as a decimal would reverse that.
    QTest::newRow("0.10 vs 9") << "0.10" << 9 << true;
    QTest::newRow("0.9 vs 10") << "0.9" << 10 << false;
    QTest::newRow("0.9 vs 14") << "0.9" << 14 << false;
    QTest::newRow("0.17 vs 17") << "0.17" << 17 << true;
    QTest::newRow("0.23 vs 17") << "0.23" << 17 << true;
    QTest::newRow("0.16 vs 17") << "0.16" << 17 << false;
    // A different major version fails even though its minor part, 17, is far above the 1 asked
    // for.
    QTest::newRow("1.17 vs 1") << "1.17" << 1 << false;
    QTest::newRow("letter after digits") << "0.17a" << 1 << false;
    QTest::newRow("blank after digits") << "0.17 " << 1 << false;
    QTest::newRow("blank before") << " 0.17" << 1 << false;
    // Malformed text gives false even for a minimum of 0, so an unreadable version does not pass
    // as minor version zero.
    QTest::newRow("empty") << "" << 0 << false;
    QTest::newRow("no minor") << "0." << 0 << false;
    QTest::newRow("capital O") << "O.17" << 1 << false;
    // Twenty digits do not fit in an int, and the overflow must give false, not a wrapped number.
    QTest::newRow("huge minor") << "0.99999999999999999999" << 1 << false;
    QTest::newRow("leading zero") << "0.017" << 17 << true;
}

void TestModelFormatVersion::versionAtLeast() {
    QFETCH(QString, version);
    QFETCH(int, minor);
    QFETCH(bool, atLeast);
    QCOMPARE(formatVersionAtLeast(version, minor), atLeast);
}

void TestModelFormatVersion::readManufacturerRules_data() {
    QTest::addColumn<QJsonObject>("document");
    QTest::addColumn<QString>("error");
    const QJsonValue absent(QJsonValue::Undefined);
    const QString versionMessage = "Manufacturer rules require project format 0.17 or later and an object.";

    QTest::newRow("valid") << root("0.17", rulesJson()) << QString();
    // Without rules the version is not examined: old, and even missing, versions read without
    // error.
    QTest::newRow("no rules, old version") << root("0.9", absent) << QString();
    QTest::newRow("no rules, no version") << QJsonObject() << QString();
    QTest::newRow("0.16") << root("0.16", rulesJson()) << versionMessage;
    QTest::newRow("0.9 is older than 0.17") << root("0.9", rulesJson()) << versionMessage;
    // The version must be JSON text; the number 17 is refused with the same message as a version
    // that is too old.
    QTest::newRow("version not text") << QJsonObject{{"format_version", 17}, {"manufacturer_rules", rulesJson()}}
                                      << versionMessage;
    QTest::newRow("rules null") << root("0.23", QJsonValue(QJsonValue::Null)) << versionMessage;
    QTest::newRow("rules array") << root("0.23", QJsonArray()) << versionMessage;
    QTest::newRow("edge missing") << root("0.17", withValue(rulesJson(), "via_copper_to_edge_mm", absent))
                                  << "Manufacturer rule 'via_copper_to_edge_mm' must be numeric.";
    QTest::newRow("ring text") << root("0.17", withValue(rulesJson(), "via_annular_ring_mm", "0.1"))
                               << "Manufacturer rule 'via_annular_ring_mm' must be numeric.";
    QTest::newRow("drill min null") << root("0.17", withValue(rulesJson(), "via_finished_drill_min_mm",
                                                              QJsonValue(QJsonValue::Null)))
                                    << "Manufacturer rule 'via_finished_drill_min_mm' must be numeric.";
    QTest::newRow("drill max missing") << root("0.17", withValue(rulesJson(), "via_finished_drill_max_mm", absent))
                                       << "Manufacturer rule 'via_finished_drill_max_mm' must be numeric.";
    QTest::newRow("trace text") << root("0.17", withValue(rulesJson(), "trace_copper_to_edge_mm", "x"))
                                << "Manufacturer trace copper-to-edge rule must be numeric.";
    // The trace limit is the only optional one. Missing, it reads as 0, but when present it must
    // be a number.
    QTest::newRow("trace missing") << root("0.17", withValue(rulesJson(), "trace_copper_to_edge_mm", absent))
                                   << QString();
    QTest::newRow("name missing") << root("0.17", withValue(rulesJson(), "name", absent))
                                  << "Manufacturer profile name must be a string.";
    QTest::newRow("name number") << root("0.17", withValue(rulesJson(), "name", 1))
                                 << "Manufacturer profile name must be a string.";
    QTest::newRow("name blank") << root("0.17", withValue(rulesJson(), "name", "  "))
                                << "Manufacturer profile needs a name.";
    QTest::newRow("negative limit") << root("0.17", withValue(rulesJson(), "via_annular_ring_mm", -0.1))
                                    << "Manufacturer limits must be finite and non-negative.";
    QTest::newRow("min above max") << root("0.17", withValue(rulesJson(), "via_finished_drill_min_mm", 7.0))
                                   << "Minimum finished VIA drill exceeds maximum.";
    QJsonObject zeros = rulesJson();
    for (const char *key : {"via_copper_to_edge_mm", "via_annular_ring_mm", "via_finished_drill_min_mm",
                            "via_finished_drill_max_mm", "trace_copper_to_edge_mm"})
        zeros.insert(key, 0);
    // Zero stands for an unspecified limit, so a profile with nothing but zeros sets no limit and
    // is refused.
    QTest::newRow("all zero") << root("0.17", zeros) << "Set at least one manufacturer limit; zero means unspecified.";
    // A maximum of 0 is unspecified, so a minimum of 7 does not count as exceeding it.
    QTest::newRow("min without max") << root("0.17", withValue(withValue(rulesJson(), "via_finished_drill_max_mm", 0),
                                                               "via_finished_drill_min_mm", 7))
                                     << QString();
}

void TestModelFormatVersion::readManufacturerRules() {
    QFETCH(QJsonObject, document);
    QFETCH(QString, error);
    // Both outputs start with leftovers, so the test notices a reader that forgets to clear the
    // profile on failure or the message on success.
    std::optional<ManufacturerRules> rules = ManufacturerRules{"old", 1, 1, 1, 1, 1};
    QString message = "stale";
    // The leading :: is required, because inside the class the plain name means the test slot,
    // which hides the free function.
    QCOMPARE(::readManufacturerRules(document, &rules, &message), error.isEmpty());
    QCOMPARE(message, error);
    // Success alone does not imply a profile: a document without rules reads correctly and leaves
    // the optional empty.
    const bool expectProfile = error.isEmpty() && document.contains("manufacturer_rules");
    QCOMPARE(rules.has_value(), expectProfile); // cleared first, filled only on success
    if (expectProfile) {
        const QJsonObject object = document.value("manufacturer_rules").toObject();
        QCOMPARE(rules->name, object.value("name").toString());
        QCOMPARE(rules->traceCopperToEdgeMm, object.value("trace_copper_to_edge_mm").toDouble(0.0));
    }
}

void TestModelFormatVersion::rulesRoundTrip() {
    // The Cyrillic name checks that text outside ASCII survives, both in the JSON object and in
    // its encoded bytes.
    const ManufacturerRules rules{"Профиль", 0.3, 0.125, 0.2, 0.8, 0.25};
    const QJsonObject object = writeManufacturerRules(rules);
    QCOMPARE(object.size(), 6);
    std::optional<ManufacturerRules> read;
    QVERIFY(::readManufacturerRules(root("0.17", object), &read));
    QCOMPARE(*read, rules);
    // The second pass goes through compact JSON text, so it also covers number formatting and
    // parsing. The optional still holds the first result, which this call has to replace.
    QVERIFY(::readManufacturerRules(
        QJsonDocument::fromJson(QJsonDocument(root("0.23", object)).toJson(QJsonDocument::Compact)).object(), &read));
    QCOMPARE(*read, rules);
}

// This main creates no application object, which is enough here because the tests only handle
// values and need no event loop.
QTEST_APPLESS_MAIN(TestModelFormatVersion)
#include "test_model_formatversion.moc"
