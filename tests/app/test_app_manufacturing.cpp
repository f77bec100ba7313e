// The manufacturing entries of the main window: the Project Explorer's Gerber items run their commands on the open
// project (the preparation's refusal reaches the operator in the command's box), the last export folder is asked for
// before one exists, nothing runs without a project, and the export takes the open project's connections only while
// they are those of its last rebuild.

#include "mainwindowfixture.h"
#include "projectfilefixtures.h"

#include "asyncconnectivityrebuild.h"
#include "mainwindowcontext.h"
#include "manufacturingactions.h"
#include "manufacturingsession.h"
#include "projectcommands.h"
#include "projecttree.h"

#include <QMainWindow>
#include <QTreeWidget>
#include <QtTest>

namespace {

QTreeWidgetItem *itemOfKind(QTreeWidget *tree, const QString &kind) {
    QTreeWidgetItemIterator it(tree);
    while (*it) {
        if ((*it)->data(0, ProjectTree::KindRole).toString() == kind)
            return *it;
        ++it;
    }
    return nullptr;
}

void click(MainWindowContext &context, const QString &kind) {
    QTreeWidgetItem *item = itemOfKind(context.projectTree, kind);
    QVERIFY2(item, qPrintable(kind));
    emit context.projectTree->itemClicked(item, 0);
}

} // namespace

class TestAppManufacturing : public QObject {
    Q_OBJECT

private slots:
    void treeEntriesRunTheCommands();
    void nothingRunsWithoutAProject();
    void exportTakesConnectionsOfTheLastRebuild();
};

void TestAppManufacturing::treeEntriesRunTheCommands() {
    MainWindowFixture fixture;
    MainWindowContext &context = fixture.build();
    const QString path = fixture.dir.filePath(QStringLiteral("projects/board.vlm"));
    QVERIFY(ProjectFileFixtures::write(path, ProjectFileFixtures::board(QStringLiteral("Board"))));
    QVERIFY(openProjectFromPath(context, path));
    fixture.prompts.clearPrompts();

    // The board's layer is not calibrated, so its VIA has no copper: the export stops in the preparation, with the
    // command's title.
    click(context, QStringLiteral("gerber_export_action"));
    QCOMPARE(fixture.prompts.prompts().size(), 1);
    QCOMPARE(fixture.prompts.prompts().first().kind, QStringLiteral("warning"));
    QCOMPARE(fixture.prompts.prompts().first().title, QStringLiteral("Gerber export"));
    QCOMPARE(fixture.prompts.prompts().first().text,
             QStringLiteral("VIA 'via_1' on CAD layer 'cad_top' has invalid geometry: drill 0.300 mm, copper 0.000 "
                            "mm. Edit this VIA before export."));

    fixture.prompts.clearPrompts();
    click(context, QStringLiteral("gerber_export_zip_action"));
    QCOMPARE(fixture.prompts.prompts().first().title, QStringLiteral("Gerber ZIP export"));

    fixture.prompts.clearPrompts();
    click(context, QStringLiteral("gerber_validate_action"));
    QCOMPARE(fixture.prompts.prompts().first().title, QStringLiteral("Gerber check"));

    // No export in this run yet.
    fixture.prompts.clearPrompts();
    openLastExportFolder(context.session.get(), context.prompts, context.window.get(), context.opener);
    QCOMPARE(fixture.prompts.prompts().size(), 1);
    QCOMPARE(fixture.prompts.prompts().first().title, QStringLiteral("Gerber folder"));
    QCOMPARE(fixture.prompts.prompts().first().text,
             QStringLiteral("No Gerber export has been made in this session yet."));
}

void TestAppManufacturing::nothingRunsWithoutAProject() {
    MainWindowFixture fixture;
    MainWindowContext &context = fixture.build();
    exportGerberFolder(context);
    exportGerberZip(context);
    validateGerberPackage(context);
    refreshGerberInMemory(context);
    QVERIFY(fixture.prompts.prompts().isEmpty());
}

void TestAppManufacturing::exportTakesConnectionsOfTheLastRebuild() {
    MainWindowFixture fixture;
    MainWindowContext &context = fixture.build();
    QVERIFY(!manufacturingSession(context).connectionsCurrent());
    const QString path = fixture.dir.filePath(QStringLiteral("projects/board.vlm"));
    QVERIFY(ProjectFileFixtures::write(path, ProjectFileFixtures::board(QStringLiteral("Board"))));
    QVERIFY(openProjectFromPath(context, path));
    QVERIFY(manufacturingSession(context).connectionsCurrent());

    // An edit waiting for the follower, then the edit itself once nothing waits: both rebuild.
    QVERIFY(context.connectivityRebuild);
    context.connectivityRebuild->enqueueCommit(*context.project);
    QVERIFY(!manufacturingSession(context).connectionsCurrent());
    context.connectivityRebuild->cancel();
    QVERIFY(manufacturingSession(context).connectionsCurrent());
    QList<CADTrace> traces = context.project->layers().at(0).traces();
    QVERIFY(!traces.isEmpty());
    traces[0].points[0] += QPoint(1, 0);
    context.project->layers()[0].setTraces(traces);
    QVERIFY(!manufacturingSession(context).connectionsCurrent());
}

QTEST_MAIN(TestAppManufacturing)
#include "test_app_manufacturing.moc"
