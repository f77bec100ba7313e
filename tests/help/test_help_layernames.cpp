#include "applicationmenutranslator.h"
#include "layernames.h"
#include "uitextcatalog.h"

#include <QtTest>

// The names the program gives layers read in either language; a name of the user's is never touched.
class TestHelpLayerNames : public QObject {
    Q_OBJECT

private slots:
    void names_data();
    void names();
    void followsTheInstalledTranslator();
};

void TestHelpLayerNames::names_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("english");
    QTest::addColumn<QString>("russian");
    const QString copy = QStringLiteral("Working copy — TOP / WITH_COMPONENTS");
    const QString copyRu = QStringLiteral("Рабочая копия — TOP / WITH_COMPONENTS");
    QTest::newRow("working copy") << copy << copy << copyRu;
    QTest::newRow("working copy made in Russian") << copyRu << copy << copyRu;
    QTest::newRow("Crop of a working copy")
        << QStringLiteral("Crop — ") + copyRu << QStringLiteral("Crop — ") + copy << QStringLiteral("Crop — ") + copyRu;
    QTest::newRow("CAD layer of a role") << "CAD — Top Copper"
                                         << "CAD — Top Copper"
                                         << "CAD — Верхняя медь";
    QTest::newRow("CAD layer of an inner copper layer") << "CAD — Внутренняя медь 3"
                                                        << "CAD — Inner Copper 3"
                                                        << "CAD — Внутренняя медь 3";
    QTest::newRow("Board Outline") << "Контур платы"
                                   << "Board Outline"
                                   << "Контур платы";
    QTest::newRow("the user's CAD name") << "CAD — my top"
                                         << "CAD — my top"
                                         << "CAD — my top";
    QTest::newRow("the user's name that is a program text") << "Copy"
                                                            << "Copy"
                                                            << "Copy";
    QTest::newRow("a Crop of a loaded file") << "Crop — scan.top"
                                             << "Crop — scan.top"
                                             << "Crop — scan.top";
    QTest::newRow("working copy without a content") << "Working copy — TOP"
                                                    << "Working copy — TOP"
                                                    << "Working copy — TOP";
}

void TestHelpLayerNames::names() {
    QFETCH(QString, name);
    QFETCH(QString, english);
    QFETCH(QString, russian);
    QCOMPARE(Localization::layerNameText(name, kLanguageEnglish), english);
    QCOMPARE(Localization::layerNameText(name, kLanguageRussian), russian);
}

void TestHelpLayerNames::followsTheInstalledTranslator() {
    const QString name = QStringLiteral("CAD — Top Copper");
    QCOMPARE(Localization::layerNameText(name), name);
    Localization::ApplicationMenuTranslator translator(nullptr);
    translator.setLanguage(kLanguageRussian);
    QCOMPARE(Localization::layerNameText(name), QStringLiteral("CAD — Верхняя медь"));
    // Carried inside a translated text, the name follows too.
    QCOMPARE(Localization::translateText(QStringLiteral("Layer active: CAD — Top Copper"), kLanguageRussian),
             QStringLiteral("Активен слой: CAD — Верхняя медь"));
}

QTEST_MAIN(TestHelpLayerNames)
#include "test_help_layernames.moc"
