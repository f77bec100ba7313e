/*
 * Checks how the interface language is read from an INI file, switched, and written back under the
 * key ui/language. The tests prepare or inspect that file with their own QSettings objects, so
 * they see what is stored and not only what the class remembers. The numbered interface texts are
 * then read in both languages.
 */
#include "languagesettings.h"
#include "uitextcatalog.h"

#include <QFile>
#include <QSettings>
#include <QTemporaryDir>
#include <QtTest>

class TestHelpLanguageSettings : public QObject {
    Q_OBJECT

private slots:
    // Qt Test runs this before each test method and each data row, so no stored language leaks
    // from one case into the next. Replacing the pointer deletes the previous folder.
    void init();
    void storedValue_data();
    void storedValue();
    void freshStoreIsEnglish();
    void toggleStoresAtOnce();
    void toggleSwitchesWhenStoreCannotBeWritten();
    void textFollowsLanguage();

private:
    QString settingsPath() const { return m_dir->filePath(QStringLiteral("settings.ini")); }
    std::unique_ptr<QTemporaryDir> m_dir;
};

void TestHelpLanguageSettings::init() {
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
}

// Surrounding spaces and letter case are ignored, but the rest must be exactly "ru": " RU " gives
// 1, while "ru-RU" gives 0 like any other value.
void TestHelpLanguageSettings::storedValue_data() {
    QTest::addColumn<QString>("stored");
    QTest::addColumn<int>("language");
    QTest::newRow("ru") << QStringLiteral("ru") << 1;
    QTest::newRow("padded upper case") << QStringLiteral(" RU ") << 1;
    QTest::newRow("mixed case") << QStringLiteral("Ru") << 1;
    QTest::newRow("region") << QStringLiteral("ru-RU") << 0;
    QTest::newRow("other language") << QStringLiteral("de") << 0;
    QTest::newRow("empty") << QString() << 0;
    QTest::newRow("en") << QStringLiteral("en") << 0;
}

void TestHelpLanguageSettings::storedValue() {
    QFETCH(QString, stored);
    QFETCH(int, language);
    {
        // The inner scope matters: QSettings writes its pending changes to the file when it is
        // destroyed, before LanguageSettings reads it.
        QSettings settings(settingsPath(), QSettings::IniFormat);
        settings.setValue(QStringLiteral("ui/language"), stored);
    }
    const LanguageSettings languageSettings(settingsPath());
    QCOMPARE(languageSettings.language(), language);
}

void TestHelpLanguageSettings::freshStoreIsEnglish() {
    const LanguageSettings languageSettings(settingsPath());
    QCOMPARE(languageSettings.language(), 0);
}

void TestHelpLanguageSettings::toggleStoresAtOnce() {
    LanguageSettings languageSettings(settingsPath());
    languageSettings.toggleLanguage();
    QCOMPARE(languageSettings.language(), 1);
    // Read while languageSettings is still alive, so the value cannot come from a write made in
    // its destructor.
    QCOMPARE(QSettings(settingsPath(), QSettings::IniFormat).value(QStringLiteral("ui/language")).toString(),
             QStringLiteral("ru"));
    QCOMPARE(LanguageSettings(settingsPath()).language(), 1);

    languageSettings.toggleLanguage();
    QCOMPARE(languageSettings.language(), 0);
    QCOMPARE(QSettings(settingsPath(), QSettings::IniFormat).value(QStringLiteral("ui/language")).toString(),
             QStringLiteral("en"));
}

void TestHelpLanguageSettings::toggleSwitchesWhenStoreCannotBeWritten() {
    // A plain file stands where the settings folder would have to be.
    const QString blocker = m_dir->filePath(QStringLiteral("blocker"));
    {
        QFile file(blocker);
        QVERIFY(file.open(QIODevice::WriteOnly));
    }
    // No folder can be created below a plain file, so this store can be neither read nor written.
    LanguageSettings languageSettings(blocker + QStringLiteral("/settings.ini"));
    QCOMPARE(languageSettings.language(), 0);
    languageSettings.toggleLanguage();
    // A failed write must not undo the switch for the running program.
    QCOMPARE(languageSettings.language(), 1);
    QCOMPARE(languageSettings.text(6), QStringLiteral("Файл"));
}

void TestHelpLanguageSettings::textFollowsLanguage() {
    LanguageSettings languageSettings(settingsPath());
    QCOMPARE(languageSettings.text(21), QStringLiteral("Exit"));
    languageSettings.toggleLanguage();
    QCOMPARE(languageSettings.text(21), QStringLiteral("Выход"));
    // A number without a text gives an empty string.
    QCOMPARE(languageSettings.text(500), QString());
}

// These tests need no widgets, so a core application without a GUI is enough.
QTEST_GUILESS_MAIN(TestHelpLanguageSettings)
#include "test_help_languagesettings.moc"
