#include "manufacturinglayers.h"

#include <QRegularExpression>
#include <QSet>
#include <QtTest>

using namespace ManufacturingLayers;

// The table is read in both directions (a stored type to its file function, a file function back to its type and
// side), so a row that disagrees with itself would send a layer to one file and read it back as another.
class TestModelManufacturingLayers : public QObject {
    Q_OBJECT

private slots:
    void everyRoleReadsBackAsItself();
};

void TestModelManufacturingLayers::everyRoleReadsBackAsItself() {
    QSet<QString> keys;
    QSet<QString> functions;
    for (const RoleRow &role : roles()) {
        const QString key = text(role.type) + QLatin1Char('/') + text(role.side);
        QVERIFY2(!keys.contains(key), qPrintable(key));
        keys.insert(key);
        QCOMPARE(roleFor(role.type, role.side), &role);
        QCOMPARE(typeFromText(text(role.type)), std::optional<Type>(role.type));
        QCOMPARE(sideFromText(text(role.side)), std::optional<Side>(role.side));

        const QString function = fileFunction(role, 2);
        QVERIFY2(!functions.contains(function), qPrintable(function));
        functions.insert(function);
        QCOMPARE(typeOfFileFunction(function), std::optional<Type>(role.type));
        const QRegularExpression pattern(QString::fromLatin1(row(role.type).fileFunctionPattern));
        QVERIFY2(pattern.match(function).hasMatch(), qPrintable(function));
        if (row(role.type).followsCopper)
            QCOMPARE(technologicalSideOfFileFunction(function), std::optional<Side>(role.side));
        else
            QCOMPARE(technologicalSideOfFileFunction(function), std::nullopt);
    }
    QCOMPARE(onlyRoleOf(Type::BoardOutline)->side, Side::Board);
    QCOMPARE(onlyRoleOf(Type::Copper), nullptr);
}

QTEST_APPLESS_MAIN(TestModelManufacturingLayers)
#include "test_model_manufacturinglayers.moc"
