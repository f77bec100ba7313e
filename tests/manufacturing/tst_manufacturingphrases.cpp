// The builder's messages in the other interface language: each text finds the pair of its own shape, not a
// shorter one that would also fit it, and the names in it are carried over unchanged.

#include "applicationmenutranslator.h"
#include "uitextcatalog.h"

#include <QtTest>

// Checks the builder's messages in both directions between English and Russian. Each data row
// holds one finished message and its counterpart, and the test function translates the English
// text, then the Russian one, and compares whole strings. Many rows are close relatives that
// differ by a few words, so a matcher that settles for a looser shape returns text with an
// untranslated piece inside and fails the comparison.
class TestManufacturingPhrases : public QObject {
    Q_OBJECT

private slots:
    void builderMessages_data();
    void builderMessages();
};

// The names and numbers in a pair must be the same on both sides, since they are carried over and
// not looked up. When a message text changes, both halves of its row change with it.
void TestManufacturingPhrases::builderMessages_data() {
    QTest::addColumn<QString>("english");
    QTest::addColumn<QString>("russian");
    // This text would also fit the shape of the next row, with "corner radius of PAD 'p7'" taken
    // for the object. The result would then begin with "Недопустимый объект" and keep those
    // English words.
    QTest::newRow("corner radius") << "Invalid corner radius of PAD 'p7' on CAD layer 'top'."
                                   << "Недопустимый радиус скругления: PAD 'p7' на CAD-слое 'top'.";
    QTest::newRow("invalid object") << "Invalid TRACE 't1' on CAD layer 'top'."
                                    << "Недопустимый объект TRACE 't1' на CAD-слое 'top'.";
    QTest::newRow("footprint pad") << "Cannot transform footprint PAD '1' in component instance 'c1'."
                                   << "Не удалось преобразовать площадку PAD '1' в экземпляре компонента 'c1'.";
    // One step longer than the row above: if "orientation of footprint PAD '1'" were taken for a
    // plain object name, the English words would stay in the Russian sentence.
    QTest::newRow("footprint orientation")
        << "Cannot transform orientation of footprint PAD '1' in component instance 'c1'."
        << "Не удалось преобразовать ориентацию площадки PAD '1' в экземпляре компонента 'c1'.";
    // The most general of the "Cannot transform" shapes. The rows for footprint pads, antipads and
    // MASTER contacts would fit it too, so they show that the more specific pair is chosen.
    QTest::newRow("transform") << "Cannot transform VIA 'v1'."
                               << "Не удалось преобразовать VIA 'v1'.";
    // The net name changes its place: it stands before "antipad" in English and at the end in
    // Russian, so the translation has to move it and not just swap the words around it.
    QTest::newRow("antipad") << "Cannot transform GND antipad."
                             << "Не удалось преобразовать антипад GND.";
    // The unit is translated together with the sentence, mm to мм, while the digits 0.300 and
    // 0.050 stay as they are, trailing zeros included.
    QTest::newRow("MASTER distance")
        << "Synchronized VIA link 'L1' differs by 0.300 mm from its MASTER center (allowed 0.050 mm). Correct the VIA "
           "pairing or layer synchronization."
        << "Синхронизированная связь VIA 'L1' отклоняется от центра MASTER на 0.300 мм (допустимо 0.050 мм). "
           "Исправьте пары VIA или синхронизацию слоёв.";
    // The labels type and side are translated, but the quoted values SILKSCREEN and INNER are data
    // and stay in English.
    QTest::newRow("metadata")
        << "CAD layer 'L' has unsupported Gerber metadata: type='SILKSCREEN', side='INNER'."
        << "CAD-слой 'L' имеет неподдерживаемые данные Gerber: тип='SILKSCREEN', сторона='INNER'.";
    QTest::newRow("nets") << "Conflicting confirmed electrical nets: GND / VCC"
                          << "Конфликт подтверждённых электрических цепей: GND / VCC";
    QTest::newRow("outline") << "COPPER_AREA 'a1' has an empty or self-intersecting outline."
                             << "COPPER_AREA 'a1' имеет пустой или самопересекающийся контур.";
    QTest::newRow("drill against copper")
        << "VIA 'v' on CAD layer 'top' has a finished drill diameter of 0.600 mm, which must be smaller than its "
           "0.600 mm copper diameter."
        << "У VIA 'v' на CAD-слое 'top' конечный диаметр сверления 0.600 мм, а он должен быть меньше диаметра меди "
           "0.600 мм.";
    // A footprint pad without a component instance. It must not need the longer ending of the
    // earlier pad row, nor fall back to the general shape that would leave "footprint" in English.
    QTest::newRow("footprint pad hole") << "Cannot transform footprint PAD 'p1'."
                                        << "Не удалось преобразовать площадку PAD 'p1'.";
    QTest::newRow("MASTER contact") << "Cannot transform MASTER contact of through VIA 'T1'."
                                    << "Не удалось преобразовать контакт MASTER сквозной VIA 'T1'.";
    // Four decimals are not enough here: the six written in the message must survive. The numbers
    // describe a true overlap, as two 1 mm holes need 1 mm between centers and have 0.5 mm.
    QTest::newRow("overlap")
        << "Overlapping drill holes 'a' and 'b': center distance 0.500000 mm, diameters 1.000000 / 1.000000 mm. "
           "Correct the source objects."
        << "Отверстия 'a' и 'b' перекрываются: расстояние между центрами 0.500000 мм, диаметры 1.000000 / 1.000000 "
           "мм. Исправьте исходные объекты.";
    QTest::newRow("through VIA layer") << "Through VIA 'T1' is not aligned on layer 'bottom'."
                                       << "Сквозная VIA 'T1' не совмещена на слое 'bottom'.";
    // The part after the colon is a message of its own and is translated as well, unlike the
    // reason in the manufacturer row below.
    QTest::newRow("through VIA reason")
        << "Through VIA 'T1': Through VIA contact copper must be larger than its finished hole."
        << "Сквозная VIA 'T1': Медь контакта сквозной VIA должна быть больше готового отверстия.";
    // Only the frame with the profile, VIA and layer is translated. The rule text after the last
    // colon is expected in English on both sides.
    QTest::newRow("manufacturer rule")
        << "Manufacturer profile 'Maker': VIA 'a' on layer 'top': finished drill 0.2500 mm is below minimum 0.3000 mm."
        << "Профиль изготовителя 'Maker': VIA 'a' на слое 'top': finished drill 0.2500 mm is below minimum 0.3000 mm.";
    QTest::newRow("rule reason") << "annular ring 0.1500 mm is below minimum 0.1600 mm."
                                 << "гарантийный поясок 0.1500 мм меньше минимума 0.1600 мм.";
    QTest::newRow("web note")
        << "TOP solder mask: 3 opening pairs leave less than 0.100 mm mask web. Review them before ordering."
        << "TOP, паяльная маска: 3 пар окон оставляют перемычку маски меньше 0.100 мм. Проверьте их перед заказом.";
    // The same diameter occurs twice, in the statement and in the advice, and both places have to
    // be filled.
    QTest::newRow("drill fill")
        << "Finished drill diameter 0.600 mm is not smaller than every affected VIA copper diameter. Use a value below "
           "0.600 mm."
        << "Конечный диаметр сверления 0.600 мм не меньше диаметра меди всех затронутых VIA. Укажите значение меньше "
           "0.600 мм.";
    QTest::newRow("NPTH")
        << "NPTH 'h1' intersects copper 'area1' on layer 'in1'. Move the hole or copper before export."
        << "NPTH 'h1' пересекает медь 'area1' на слое 'in1'. Переместите отверстие или медь перед "
           "экспортом.";
    // Start and end are separate pairs because the Russian participle agrees with the noun:
    // "отделено" here, "отделён" in the next row. The quoted menu title becomes a bilingual one,
    // so its English half must not disturb the way back.
    QTest::newRow("trace start cut off")
        << "The start of trace 't1' on layer 'top' lies inside copper area 'a1' but is cut off from it by clearance. "
           "To join them, choose Connect for this trace in \"Copper area — contacts and clearances...\"."
        << "Начало дорожки 't1' на слое 'top' лежит внутри медной области 'a1', но отделено от неё зазором. Чтобы "
           "соединить их, выберите для этой дорожки «Соединить» в \"Медная область — контакты и зазоры / Copper "
           "contacts...\".";
    QTest::newRow("trace end cut off")
        << "The end of trace 't1' on layer 'top' lies inside copper area 'a1' but is cut off from it by clearance. To "
           "join them, choose Connect for this trace in \"Copper area — contacts and clearances...\"."
        << "Конец дорожки 't1' на слое 'top' лежит внутри медной области 'a1', но отделён от неё зазором. Чтобы "
           "соединить их, выберите для этой дорожки «Соединить» в \"Медная область — контакты и зазоры / Copper "
           "contacts...\".";
    // Three names are carried over, and the two layers must not change places: 'top' is where the
    // hole belongs, 'bottom' is where copper is absent.
    QTest::newRow("plated hole")
        << "Plated hole 'v1' (layer 'top') has no copper on the outer layer 'bottom': the board maker will plate it "
           "without a pad. Add a pad there (link the VIA to that layer) or delete the hole."
        << "Металлизированное отверстие 'v1' (слой 'top') не имеет меди на внешнем слое 'bottom': фабрика "
           "металлизирует его без площадки. Добавьте там площадку (свяжите VIA с этим слоем) или удалите отверстие.";
}

void TestManufacturingPhrases::builderMessages() {
    QFETCH(QString, english);
    QFETCH(QString, russian);
    // Exact comparison, so a changed space, quote or full stop fails the row.
    QCOMPARE(Localization::translateText(english, kLanguageRussian), russian);
    // The way back starts from the expected Russian text and not from the result above, so it
    // tests the reverse lookup on its own.
    QCOMPARE(Localization::translateText(russian, kLanguageEnglish), english);
}

QTEST_MAIN(TestManufacturingPhrases)
#include "tst_manufacturingphrases.moc"
