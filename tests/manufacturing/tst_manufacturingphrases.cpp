// The builder's messages in the other interface language: each text finds the pair of its own shape, not a
// shorter one that would also fit it, and the names in it are carried over unchanged.

#include "applicationmenutranslator.h"
#include "uitextcatalog.h"

#include <QtTest>

class TestManufacturingPhrases : public QObject {
    Q_OBJECT

private slots:
    void builderMessages_data();
    void builderMessages();
};

void TestManufacturingPhrases::builderMessages_data() {
    QTest::addColumn<QString>("english");
    QTest::addColumn<QString>("russian");
    QTest::newRow("corner radius") << "Invalid corner radius of PAD 'p7' on CAD layer 'top'."
                                   << "Недопустимый радиус скругления: PAD 'p7' на CAD-слое 'top'.";
    QTest::newRow("invalid object") << "Invalid TRACE 't1' on CAD layer 'top'."
                                    << "Недопустимый объект TRACE 't1' на CAD-слое 'top'.";
    QTest::newRow("footprint pad") << "Cannot transform footprint PAD '1' in component instance 'c1'."
                                   << "Не удалось преобразовать площадку PAD '1' в экземпляре компонента 'c1'.";
    QTest::newRow("footprint orientation")
        << "Cannot transform orientation of footprint PAD '1' in component instance 'c1'."
        << "Не удалось преобразовать ориентацию площадки PAD '1' в экземпляре компонента 'c1'.";
    QTest::newRow("transform") << "Cannot transform VIA 'v1'."
                               << "Не удалось преобразовать VIA 'v1'.";
    QTest::newRow("antipad") << "Cannot transform GND antipad."
                             << "Не удалось преобразовать антипад GND.";
    QTest::newRow("MASTER distance")
        << "Synchronized VIA link 'L1' differs by 0.300 mm from its MASTER center (allowed 0.050 mm). Correct the VIA "
           "pairing or layer synchronization."
        << "Синхронизированная связь VIA 'L1' отклоняется от центра MASTER на 0.300 мм (допустимо 0.050 мм). "
           "Исправьте пары VIA или синхронизацию слоёв.";
    QTest::newRow("metadata")
        << "CAD layer 'L' has unsupported Gerber metadata: type='SILKSCREEN', side='INNER'."
        << "CAD-слой 'L' имеет неподдерживаемые данные Gerber: тип='SILKSCREEN', сторона='INNER'.";
    QTest::newRow("nets") << "Conflicting confirmed electrical nets: GND / VCC"
                          << "Конфликт подтверждённых электрических цепей: GND / VCC";
    QTest::newRow("outline") << "COPPER_AREA 'a1' has an empty or self-intersecting outline."
                             << "COPPER_AREA 'a1' имеет пустой или самопересекающийся контур.";
}

void TestManufacturingPhrases::builderMessages() {
    QFETCH(QString, english);
    QFETCH(QString, russian);
    QCOMPARE(Localization::translateText(english, kLanguageRussian), russian);
    QCOMPARE(Localization::translateText(russian, kLanguageEnglish), english);
}

QTEST_MAIN(TestManufacturingPhrases)
#include "tst_manufacturingphrases.moc"
