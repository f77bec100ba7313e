/*
 * Checks which manufacturer profiles ManufacturingRules::validateProfile accepts and which message
 * it gives for the others. Qt Test runs the check once for each row of the data function, and a
 * row holds a name, five limits and the expected message. An empty message marks a profile that
 * must be accepted, so one column settles both the return value and the text.
 */
#include "manufacturerrules.h"

#include <QtTest>

#include <limits>

class TestModelManufacturerRules : public QObject {
    Q_OBJECT

private slots:
    void validateProfile_data();
    void validateProfile();
};

void TestModelManufacturerRules::validateProfile_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QList<double>>("limits");
    QTest::addColumn<QString>("message");
    const double nan = std::numeric_limits<double>::quiet_NaN();
    QTest::newRow("valid") << "Fab" << QList<double>{0.3, 0.15, 0.2, 0.8, 0.3} << "";
    QTest::newRow("one limit is enough") << "Fab" << QList<double>{0, 0, 0, 0, 0.25} << "";
    // The fourth limit is the maximum drill and 0 leaves it unset, so a minimum of 0.3 passes
    // here, while 0.5 against a set maximum of 0.4 is refused below.
    QTest::newRow("no maximum drill") << "Fab" << QList<double>{0, 0, 0.3, 0, 0} << "";
    QTest::newRow("blank name") << "  " << QList<double>{0.3, 0, 0, 0, 0} << "Manufacturer profile needs a name.";
    QTest::newRow("negative") << "Fab" << QList<double>{-0.1, 0, 0, 0, 0}
                              << "Manufacturer limits must be finite and non-negative.";
    QTest::newRow("nan") << "Fab" << QList<double>{0.1, 0, 0, 0, nan}
                         << "Manufacturer limits must be finite and non-negative.";
    QTest::newRow("min above max") << "Fab" << QList<double>{0, 0, 0.5, 0.4, 0}
                                   << "Minimum finished VIA drill exceeds maximum.";
    QTest::newRow("all zero") << "Fab" << QList<double>{0, 0, 0, 0, 0}
                              << "Set at least one manufacturer limit; zero means unspecified.";
}

void TestModelManufacturerRules::validateProfile() {
    QFETCH(QString, name);
    QFETCH(QList<double>, limits);
    QFETCH(QString, message);
    const ManufacturerRules rules{name, limits[0], limits[1], limits[2], limits[3], limits[4]};
    // Starting from old text shows that an accepted profile clears the error: the last comparison
    // then expects an empty string.
    QString error = QStringLiteral("stale");
    QCOMPARE(ManufacturingRules::validateProfile(rules, &error), message.isEmpty());
    QCOMPARE(error, message);
}

QTEST_GUILESS_MAIN(TestModelManufacturerRules)
#include "test_model_manufacturerrules.moc"
