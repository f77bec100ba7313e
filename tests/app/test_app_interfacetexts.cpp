#include "interfacetextwalk.h"
#include "mainwindowfixture.h"
#include "projectfilefixtures.h"

#include "cadlayerdialog.h"
#include "cadproject.h"
#include "derivedlayercommands.h"
#include "electricalviews.h"
#include "languagesettings.h"
#include "mainwindowcontext.h"
#include "projectcommands.h"
#include "projecttree.h"
#include "qtuserprompts.h"

#include <QLineEdit>
#include <QMainWindow>
#include <QMessageBox>
#include <QTimer>
#include <QToolButton>
#include <QTreeWidget>
#include <QtTest>

using namespace ProjectFileFixtures;

// One language at a time: the real main window, with a project open, walked widget by widget in each language,
// started in it or switched to it.
class TestAppInterfaceTexts : public QObject {
    Q_OBJECT

private slots:
    void mainWindow_data();
    void mainWindow();
    void dialogs_data();
    void dialogs();

private:
    // Names that are not translated: those the user gave in the project that the walk opens, stored codes, and
    // the names and data-sheet references of the library's footprints.
    static QStringList userNames(const MainWindowContext &context);
    static void openBoard(MainWindowFixture &fixture, MainWindowContext &context);
};

QStringList TestAppInterfaceTexts::userNames(const MainWindowContext &context) {
    // The photos' content codes are shown as they are stored, like the project codes (ECU, TCM ...); the
    // manufacturing entries of the tree name the package's files and its Gerber part by their fixed names.
    QStringList names = {
        QStringLiteral("image_1.png"), QStringLiteral("image_2.png"),        QStringLiteral("image_1"),
        QStringLiteral("image_2"),     QStringLiteral("WITHOUT_COMPONENTS"), QStringLiteral("WITH_COMPONENTS"),
        QStringLiteral("PTH.drl"),     QStringLiteral("NPTH.drl"),           QStringLiteral("4711.gbrjob"),
        QStringLiteral("PCB GERBER")};
    // The short codes of the layer buttons above the canvas and the kind they name are the same in both languages.
    names << QStringLiteral("TWC") << QStringLiteral("BTM") << QStringLiteral("ORIGINAL")
          << QStringLiteral("WORKING_COPY");
    for (const ComponentLibrary::SmdFootprintPreset &preset : context.footprintPresets)
        names << preset.name << preset.snapshot.footprint.display_name
              << preset.snapshot.footprint.source_document_reference;
    names.removeAll(QString());
    // Longer names first, so that a name inside another is not cut out of it first.
    std::sort(names.begin(), names.end(), [](const QString &a, const QString &b) { return a.size() > b.size(); });
    return names;
}

void TestAppInterfaceTexts::openBoard(MainWindowFixture &fixture, MainWindowContext &context) {
    CADProject project = board(QStringLiteral("4711"));
    project.layers()[0].setName(QStringLiteral("42"));
    const QString path = fixture.dir.filePath(QStringLiteral("walk/4711.vlm"));
    QVERIFY(write(path, project));
    QVERIFY(openProjectFromPath(context, path));
}

void TestAppInterfaceTexts::mainWindow_data() {
    QTest::addColumn<QString>("stored");
    QTest::addColumn<bool>("toggle");
    QTest::addColumn<int>("language");
    QTest::newRow("english") << QStringLiteral("en") << false << kLanguageEnglish;
    QTest::newRow("russian") << QStringLiteral("ru") << false << kLanguageRussian;
    QTest::newRow("switched to russian") << QStringLiteral("en") << true << kLanguageRussian;
    QTest::newRow("switched to english") << QStringLiteral("ru") << true << kLanguageEnglish;
}

void TestAppInterfaceTexts::mainWindow() {
    QFETCH(QString, stored);
    QFETCH(bool, toggle);
    QFETCH(int, language);
    MainWindowFixture fixture;
    fixture.setSetting(QStringLiteral("ui/language"), stored);
    MainWindowContext &context = fixture.build();
    showMainWindow(context);
    openBoard(fixture, context);
    // What the program makes and reports follows the language too: the name of a working copy, made in the
    // language of the moment and shown in the language of the moment (made before a switch here), the name the CAD
    // layer dialog proposes, and the results of the rebuild and of the audit.
    context.session->selectedOriginalId = QStringLiteral("image_2");
    createWorkingCopy(context);
    const ProjectImage *copy = std::as_const(*context.project).findLayer(QStringLiteral("layer_2"));
    QVERIFY(copy);
    QCOMPARE(copy->name(), stored == QLatin1String("ru") ? QStringLiteral("Рабочая копия — TOP / WITH_COMPONENTS")
                                                         : QStringLiteral("Working copy — TOP / WITH_COMPONENTS"));
    if (toggle)
        context.languageButton->click();
    QCOMPARE(context.language->language(), language);
    const bool russian = language == kLanguageRussian;
    const QTreeWidgetItem *shown = ProjectTree::findItemById(context.projectTree, QStringLiteral("layer_2"));
    QVERIFY(shown);
    // The photo's content code is shown in words of the language.
    QCOMPARE(shown->text(0), russian ? QStringLiteral("Рабочая копия — TOP / с компонентами")
                                     : QStringLiteral("Working copy — TOP / with components"));
    {
        CadLayerDialog dialog(copy->name(), QStringLiteral("TOP"), context.window.get());
        QCOMPARE(dialog.nameEdit()->text(),
                 russian ? QStringLiteral("CAD — Верхняя медь") : QStringLiteral("CAD — Top Copper"));
    }
    fixture.prompts.clearPrompts();
    showElectricalConnectionSummary(context);
    showElectricalCheckSummary(context);
    QList<InterfaceTextWalk::ShownText> results;
    for (const ScriptedUserPrompts::Prompt &prompt : fixture.prompts.prompts())
        results.append({prompt.kind, prompt.title + QLatin1Char('\n') + prompt.text});
    QCOMPARE(results.size(), 2);
    // The counts are there, in the language of the lines around them.
    QVERIFY2(results.at(0).text.contains(russian ? QStringLiteral("Соединений TRACE ↔ VIA: 1.")
                                                 : QStringLiteral("TRACE ↔ VIA connections: 1.")),
             qPrintable(results.at(0).text));
    QVERIFY2(results.at(1).text.contains(russian ? QStringLiteral("Завершённых дорожек: 1.")
                                                 : QStringLiteral("Finished traces: 1.")),
             qPrintable(results.at(1).text));

    QStringList foreign =
        InterfaceTextWalk::foreignTexts(InterfaceTextWalk::collectApplication(), language, userNames(context));
    foreign += InterfaceTextWalk::foreignTexts(results, language);
    if (!foreign.isEmpty())
        qWarning().noquote() << foreign.join(QLatin1Char('\n'));
    QCOMPARE(foreign.size(), 0);
    context.window->close();
}

void TestAppInterfaceTexts::dialogs_data() {
    QTest::addColumn<QString>("stored");
    QTest::addColumn<int>("language");
    QTest::newRow("english") << QStringLiteral("en") << kLanguageEnglish;
    QTest::newRow("russian") << QStringLiteral("ru") << kLanguageRussian;
}

// The dialogs as the toolkit shows them (translated when shown): New Project, the photo type chooser, the
// recovery settings and a project message with Qt's own buttons.
void TestAppInterfaceTexts::dialogs() {
    QFETCH(QString, stored);
    QFETCH(int, language);
    MainWindowFixture fixture;
    fixture.setSetting(QStringLiteral("ui/language"), stored);
    MainWindowContext &context = fixture.build();
    showMainWindow(context);
    QStringList foreign;
    int walked = 0;
    // Walks the modal dialog that the next command opens, then closes it.
    auto walkNextDialog = [&] {
        QTimer::singleShot(0, context.window.get(), [&] {
            QWidget *dialog = QApplication::activeModalWidget();
            QVERIFY(dialog);
            foreign += InterfaceTextWalk::foreignTexts(InterfaceTextWalk::collect(dialog), language);
            ++walked;
            if (auto *box = qobject_cast<QMessageBox *>(dialog))
                box->button(QMessageBox::No)->click();
            else
                QMetaObject::invokeMethod(dialog, "reject", Qt::QueuedConnection);
        });
    };
    walkNextDialog();
    context.actions.newProject->trigger();
    walkNextDialog();
    context.actions.recoverySettings->trigger();
    QtUserPrompts prompts;
    walkNextDialog();
    prompts.askItem(context.window.get(), QStringLiteral("Photo type"),
                    QStringLiteral("Select where this photo belongs:"),
                    {QStringLiteral("TOP WITH COMPONENTS"), QStringLiteral("MIDDLE 1")}, 0, false);
    walkNextDialog();
    prompts.question(context.window.get(), QStringLiteral("Close Project"),
                     QStringLiteral("Close the current project?"), QMessageBox::Yes | QMessageBox::No, QMessageBox::No);
    QCOMPARE(walked, 4);
    if (!foreign.isEmpty())
        qWarning().noquote() << foreign.join(QLatin1Char('\n'));
    QCOMPARE(foreign.size(), 0);
    context.window->close();
}

QTEST_MAIN(TestAppInterfaceTexts)
#include "test_app_interfacetexts.moc"
