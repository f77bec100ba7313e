/*
 * Puts markup into a layer name, a trace id, a service error and a message box, and checks that
 * the characters come out as typed instead of being rendered. The window tests open a fixture
 * board in a real main window and read the tree, status bar, Properties dock and console; the last
 * test reads a real message box while it is open. Where a label or box could render its text, the
 * text format is checked along with the text.
 */
#include "wiringfixtures.h"

#include "cadcanvas.h"
#include "canvasselection.h"
#include "componentrecognitioncommands.h"
#include "openaicomponentanalyzer.h"
#include "projecttree.h"
#include "qtuserprompts.h"

#include <QApplication>
#include <QDockWidget>
#include <QLabel>
#include <QMainWindow>
#include <QMessageBox>
#include <QStatusBar>
#include <QTextEdit>
#include <QTimer>
#include <QToolButton>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>
#include <QtTest>

using namespace WiringFixtures;

namespace {

const QString kMarkupName = QStringLiteral("<b>x</b>");
const QString kMarkupError = QStringLiteral("<h1>e</h1>");

} // namespace

// Texts from the project or from outside (names, ids, comments, service errors) are shown as written: markup in
// them is never rendered, wherever they appear.
class TestAppPlainText : public QObject {
    Q_OBJECT

private slots:
    void projectTextsStayPlain();
    void serviceErrorsStayPlain();
    void messageBoxesShowMarkupAsWritten();
};

void TestAppPlainText::projectTextsStayPlain() {
    MainWindowFixture fixture;
    CADProject project = board();
    ProjectImage *layer = project.findLayer(QStringLiteral("cad_top"));
    layer->setName(kMarkupName);
    QList<CADTrace> traces = layer->traces();
    traces.first().id = QStringLiteral("<i>trace</i>");
    layer->setTraces(traces);
    MainWindowContext &context = openBoard(fixture, project);

    // The tree.
    bool found = false;
    for (QTreeWidgetItemIterator it(context.projectTree); *it; ++it) {
        if ((*it)->data(0, ProjectTree::IdRole).toString() == QLatin1String("cad_top") &&
            (*it)->data(0, ProjectTree::KindRole).toString() == QLatin1String("cad_layer")) {
            // The tree draws item text as plain text, so the raw tag may stand in it.
            QVERIFY2((*it)->text(0).contains(kMarkupName), qPrintable((*it)->text(0)));
            // Qt tooltips turn to rich text by themselves when their text looks like markup, so
            // the raw tag must not reach one.
            QVERIFY(!(*it)->toolTip(0).contains(QLatin1String("<b>x")));
            found = true;
        }
    }
    // Without this the loop would pass even if the layer had no item in the tree.
    QVERIFY(found);

    // The status bar names the layer as written.
    QVERIFY(context.window->statusBar()->currentMessage().contains(kMarkupName));

    // The Properties dock.
    selectByIndex(*context.canvas, ObjectKind::Trace, 0);
    const PropertiesPanelState &panel = context.properties;
    QCOMPARE(panel.layer->text(), kMarkupName);
    // A QLabel returns its source string from text() even when it renders it, so only the format
    // proves that the tags are visible.
    QCOMPARE(panel.layer->textFormat(), Qt::PlainText);
    QCOMPARE(panel.id->text(), QStringLiteral("<i>trace</i>"));
    QCOMPARE(panel.id->textFormat(), Qt::PlainText);

    // A language switch leaves the names alone.
    context.languageButton->click();
    QCOMPARE(panel.layer->text(), kMarkupName);
    context.languageButton->click();
}

void TestAppPlainText::serviceErrorsStayPlain() {
    MainWindowFixture fixture;
    MainWindowContext &context = openBoard(fixture, board());
    // The signal is emitted by hand, so the error path runs without a request to the service.
    emit context.recognition.topAnalyzer->analysisFailed(kMarkupError);
    QVERIFY(!context.consoleDock->isHidden());
    QVERIFY(context.console->toPlainText().contains(QStringLiteral("[OpenAI] Analysis failed: ") + kMarkupError));
}

void TestAppPlainText::messageBoxesShowMarkupAsWritten() {
    QtUserPrompts prompts;
    // Starts as the wrong value, so the comparison fails if the callback never finds a box.
    Qt::TextFormat format = Qt::RichText;
    QString shown;
    // The box blocks the call below until it is closed. The zero timer is set first and fires in
    // the event loop of the box, where it reads the box and then accepts it so that the call can
    // return.
    QTimer::singleShot(0, [&] {
        if (auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget())) {
            format = box->textFormat();
            shown = box->text();
            box->accept();
        }
    });
    prompts.information(nullptr, QStringLiteral("Layer"), kMarkupName);
    QCOMPARE(format, Qt::PlainText);
    QCOMPARE(shown, kMarkupName);
}

QTEST_MAIN(TestAppPlainText)
#include "test_app_plaintext.moc"
