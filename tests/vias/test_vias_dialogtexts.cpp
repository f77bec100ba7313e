/*
 * Shows the VIA field dialog, the through-VIA stack editor and the linked-VIA editor on a fixture
 * board and checks the language of their texts. The first test runs once per language: it gathers
 * the names the project holds, collects the texts of the three dialogs and expects none in the
 * other language. The second draws a field over a trace in English and compares the whole conflict
 * message. In both, the translator is set before a dialog is built and outlives it.
 */
#include "../app/interfacetextwalk.h"
#include "applicationmenutranslator.h"
#include "coppercontacts.h"
#include "linkedviaeditordialog.h"
#include "throughviaeditordialog.h"
#include "viafielddialog.h"
#include "viafieldfixture.h"

#include <QGraphicsView>
#include <QLabel>
#include <QPushButton>
#include <QtTest>

#include <memory>

using fieldfixtures::FieldBoard;

// Every text of the three VIA dialogs as they are shown, in English and in Russian: nothing of the other language
// is left, apart from the names and object labels the project holds.
class DialogTextsTest : public QObject {
    Q_OBJECT

private slots:
    void shownInOneLanguage_data();
    void shownInOneLanguage();
    void conflictSummaryFollowsTheLanguage();
};

// Qt Test calls this before the test of the same name, then runs that test once for each row.
void DialogTextsTest::shownInOneLanguage_data() {
    QTest::addColumn<int>("language");
    QTest::newRow("english") << kLanguageEnglish;
    QTest::newRow("russian") << kLanguageRussian;
}

void DialogTextsTest::shownInOneLanguage() {
    QFETCH(int, language);
    Localization::ApplicationMenuTranslator translator(qApp);
    translator.setLanguage(language);
    FieldBoard board;
    board.obstacles();
    const QList<ProjectImage> &layers = board.project.layers();

    // Names and the copper engine's object labels are data, shown as they are.
    QStringList userNames;
    for (const ProjectImage &layer : layers) {
        userNames.append(layer.name());
        userNames.append(layer.id());
        QList<CopperContact> contacts;
        collectCopperContacts(layer, layers, board.project.viaLinks(), &board.project.componentInstances(), contacts);
        for (const CopperContact &contact : std::as_const(contacts))
            userNames.append(contact.label);
        for (const CADVia &via : layer.vias())
            userNames += {via.id, via.inter_layer_link_id};
    }
    // Longest names come first, so a name contained in a longer one is listed after it. Code that
    // cuts names out in list order then meets the whole name before its fragment.
    std::sort(userNames.begin(), userNames.end(),
              [](const QString &a, const QString &b) { return a.size() > b.size(); });

    // Declared after the board, so the dialogs are destroyed before the project data they were
    // built from.
    std::vector<std::unique_ptr<QDialog>> dialogs;
    dialogs.push_back(std::make_unique<ViaField::Dialog>(layers, board.project.viaLinks(),
                                                         &board.project.componentInstances(), QStringLiteral("top"),
                                                         QPixmap(), QTransform()));
    dialogs.push_back(std::make_unique<ViaStack::EditorDialog>(layers, board.project.viaLinks(), QStringLiteral("top"),
                                                               QStringLiteral("via_physical_old_top"), nullptr));
    dialogs.push_back(std::make_unique<ViaEditing::EditorDialog>(&board.layer(QStringLiteral("top")), 0, &layers));
    QStringList foreign;
    for (const std::unique_ptr<QDialog> &dialog : dialogs) {
        dialog->show();
        QVERIFY(QTest::qWaitForWindowExposed(dialog.get()));
        foreign += InterfaceTextWalk::foreignTexts(InterfaceTextWalk::collect(dialog.get()), language, userNames);
    }
    // The comparison below reports only a count, so the offending texts are printed first,
    // gathered from all three dialogs.
    if (!foreign.isEmpty())
        qWarning().noquote() << foreign.join(QLatin1Char('\n'));
    QCOMPARE(foreign.size(), 0);
}

// The summary of a refused field names a layer and an object: only its own words follow the language.
void DialogTextsTest::conflictSummaryFollowsTheLanguage() {
    Localization::ApplicationMenuTranslator translator(qApp);
    translator.setLanguage(kLanguageEnglish);
    FieldBoard board;
    board.layer(QStringLiteral("top")).setName(QStringLiteral("CAD — Top Copper [F.Cu]"));
    // The trace runs at y = 10.5 from x = 10 to 12.6, inside the field drawn below from (10, 10)
    // to (15.2, 11.2), which is what makes the check refuse some of its points.
    board.layer(QStringLiteral("top"))
        .setTraces({fieldfixtures::segment(QStringLiteral("tr"), fieldfixtures::px(10, 10.5),
                                           fieldfixtures::px(12.6, 10.5), 0.2)});
    ViaField::Dialog dialog(board.project.layers(), board.project.viaLinks(), &board.project.componentInstances(),
                            QStringLiteral("top"), QPixmap(), QTransform());
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    auto *view = dialog.findChild<QGraphicsView *>(QStringLiteral("viaFieldView"));
    view->setTransform(QTransform::fromScale(20.0, 20.0));
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, view->mapFromScene(QPointF(10.0, 10.0)));
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, view->mapFromScene(QPointF(15.2, 11.2)));
    dialog.findChild<QPushButton *>(QStringLiteral("viaFieldValidate"))->click();
    // The check is still running when click() returns, so the status label is read only after it
    // has ended; the macro keeps processing events meanwhile.
    QTRY_VERIFY_WITH_TIMEOUT(!dialog.isChecking(), 20000);
    QCOMPARE(dialog.findChild<QLabel *>(QStringLiteral("viaFieldStatus"))->text(),
             QStringLiteral("Conflicts: 3. Exclude the red points or change the parameters. First: CAD — Top Copper "
                            "[F.Cu]: trace:tr"));
}

QTEST_MAIN(DialogTextsTest)
#include "test_vias_dialogtexts.moc"
