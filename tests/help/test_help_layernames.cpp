/*
 * Checks how layer names are shown in a chosen language. A table of stored names is run through
 * layerNameText in both languages, and a second test leaves the language out so that the installed
 * translator decides. The expected texts show which parts of a name are translated and which are
 * carried over as they are.
 */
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

// Each row gives the stored name and its expected form in both languages. The stored name may
// itself be in either language, so a Russian one must also turn into English.
void TestHelpLayerNames::names_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("english");
    QTest::addColumn<QString>("russian");
    // The stored content code of the photo is shown in words of the language.
    const QString stored = QStringLiteral("Working copy — TOP / WITH_COMPONENTS");
    // This one has the other content code, WITHOUT_COMPONENTS; copyRu below is the Russian form of
    // stored, not of this text.
    const QString storedRu = QStringLiteral("Рабочая копия — TOP / WITHOUT_COMPONENTS");
    const QString copy = QStringLiteral("Working copy — TOP / with components");
    const QString copyRu = QStringLiteral("Рабочая копия — TOP / с компонентами");
    QTest::newRow("working copy") << stored << copy << copyRu;
    QTest::newRow("working copy made in Russian")
        << storedRu << QStringLiteral("Working copy — TOP / without components")
        << QStringLiteral("Рабочая копия — TOP / без компонентов");
    // The Crop prefix stays as it is in both languages, and the working copy name behind it is
    // translated as if it stood alone.
    QTest::newRow("Crop of a working copy")
        << QStringLiteral("Crop — ") + storedRu << QStringLiteral("Crop — Working copy — TOP / without components")
        << QStringLiteral("Crop — Рабочая копия — TOP / без компонентов");
    // A content code without words of its own is kept, so X-RAY stays while the front of the name
    // still changes.
    QTest::newRow("working copy of another content") << "Working copy — MIDDLE_1 / X-RAY"
                                                     << "Working copy — MIDDLE_1 / X-RAY"
                                                     << "Рабочая копия — MIDDLE_1 / X-RAY";
    QTest::newRow("CAD layer of a role") << "CAD — Top Copper"
                                         << "CAD — Top Copper"
                                         << "CAD — Верхняя медь";
    // The layer number is carried over: "Внутренняя медь 3" becomes "Inner Copper 3".
    QTest::newRow("CAD layer of an inner copper layer") << "CAD — Внутренняя медь 3"
                                                        << "CAD — Inner Copper 3"
                                                        << "CAD — Внутренняя медь 3";
    QTest::newRow("Board Outline") << "Контур платы"
                                   << "Board Outline"
                                   << "Контур платы";
    // The CAD prefix alone is not enough; what follows must be a known layer role.
    QTest::newRow("the user's CAD name") << "CAD — my top"
                                         << "CAD — my top"
                                         << "CAD — my top";
    QTest::newRow("the user's name that is a program text") << "Copy"
                                                            << "Copy"
                                                            << "Copy";
    QTest::newRow("a Crop of a loaded file") << "Crop — scan.top"
                                             << "Crop — scan.top"
                                             << "Crop — scan.top";
    // Without the " / " part the name does not have the full working copy form, so even its known
    // beginning stays English.
    QTest::newRow("working copy without a content") << "Working copy — TOP"
                                                    << "Working copy — TOP"
                                                    << "Working copy — TOP";
}

void TestHelpLayerNames::names() {
    QFETCH(QString, name);
    QFETCH(QString, english);
    QFETCH(QString, russian);
    // The language is passed in here, so these checks do not depend on an installed translator.
    QCOMPARE(Localization::layerNameText(name, kLanguageEnglish), english);
    QCOMPARE(Localization::layerNameText(name, kLanguageRussian), russian);
}

void TestHelpLayerNames::followsTheInstalledTranslator() {
    const QString name = QStringLiteral("CAD — Top Copper");
    // No translator exists yet in this test, and the English name comes back unchanged. This check
    // has to stand before the next line.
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
