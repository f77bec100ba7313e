/*
 * Checks the bar of buttons and check boxes with which a photo or layer is opened and synchronized
 * layers are laid over the active one. All tests but the last drive a bare panel: they set the
 * active layer, call rebuild() and read the widgets back from the layout by position. The panel
 * reports through two handlers, whose calls are recorded in lists and compared. The last test
 * takes the bar inside the real main window and follows a checked box to the session's overlaid
 * ids and on to the canvas.
 */
#include "wiringfixtures.h"

#include "layeroverlaypanel.h"
#include "layeroverlays.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QMainWindow>
#include <QScrollArea>
#include <QTextDocument>
#include <QToolButton>
#include <QtTest>

namespace {

// An empty group makes the layer unsynchronized, so its reference is left empty too; any other
// group gets "w1" as its reference.
ProjectImage record(const QString &id, const QString &kind, const QString &group = QString()) {
    ProjectImage layer;
    layer.setId(id);
    layer.setName(id);
    layer.setLayerKind(kind);
    layer.setSynchronizationGroupId(group);
    layer.setSynchronizationReferenceLayerId(group.isEmpty() ? QString() : QStringLiteral("w1"));
    return layer;
}

ProjectImage photo(const QString &id, const QString &slot, const QString &content) {
    ProjectImage image;
    image.setId(id);
    image.setSlot(slot);
    image.setContent(content);
    image.setOriginalFilename(id + QStringLiteral(".jpg"));
    return image;
}

// What a tool tip shows: rich text rendered, plain text as it is.
QString shownToolTip(const QWidget *widget) {
    const QString tip = widget->toolTip();
    if (!Qt::mightBeRichText(tip))
        return tip;
    // Rendering the tip makes escaping testable: a name put unescaped into rich text would lose
    // its tags here and fail the comparison.
    QTextDocument document;
    document.setHtml(tip);
    // A line break in rich text is a line separator in the document; as a newline, it lets both
    // sorts of tip be compared with strings written with \n.
    return document.toPlainText().replace(QChar::LineSeparator, QLatin1Char('\n'));
}

} // namespace

// Qt Test runs all the test functions on one object, so the fields outlive a test and init() has
// to set up the panel, its bar and the recorded calls anew.
class TestAppLayerOverlayPanel : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void photosListEveryPhotoWithoutBoxes();
    void layersOfTheActiveKindWithOverlayBoxes();
    void namesAreShownAsWritten();
    void noRowsHidesTheBar();
    void activeLayerIsKeptById();
    void barFollowsTheMainWindow();

private:
    // The widgets of the row in order, without the stretches; deleted widgets are already out of the layout.
    QList<QWidget *> rowWidgets() const {
        QList<QWidget *> widgets;
        for (int i = 0; i < m_row->count(); ++i) {
            if (QWidget *widget = m_row->itemAt(i)->widget())
                widgets.append(widget);
        }
        return widgets;
    }
    // Valid only for a row of layers, where buttons and boxes alternate: button 1 is widget 2 and
    // its box widget 3. Past the end value() gives null, and so does the cast if the widget there
    // is no check box.
    QCheckBox *boxAfter(int button) const { return qobject_cast<QCheckBox *>(rowWidgets().value(2 * button + 1)); }
    // Counts tool buttons only, so an index means the same in a row of photos without boxes as in
    // a row of layers with them. Null if there are fewer buttons.
    QToolButton *button(int index) const {
        const QList<QWidget *> widgets = rowWidgets();
        int seen = 0;
        for (QWidget *widget : widgets) {
            if (auto *b = qobject_cast<QToolButton *>(widget)) {
                if (seen++ == index)
                    return b;
            }
        }
        return nullptr;
    }

    CADProject m_project;
    QScrollArea *m_bar = nullptr;
    QHBoxLayout *m_row = nullptr;
    LayerOverlayPanel m_panel;
    // What the handlers were told, in call order: the id with the layer flag, and for toggles the
    // text "row checked active".
    QList<QPair<QString, bool>> m_opened;
    QString m_openedKind;
    QStringList m_toggles;
};

void TestAppLayerOverlayPanel::init() {
    m_project = CADProject();
    m_project.images() = {photo("image_1", "TOP", "WITHOUT_COMPONENTS"), photo("image_2", "middle-2", QString()),
                          photo("image_3", "BOTTOM", "WITH_COMPONENTS")};
    // One case of each sort beside w1: w2 shares its group, w3 has none and w4 is in another. The
    // Crop stands between w1 and w2, so button 1 is w2 only if the row is filtered by kind.
    m_project.layers() = {record("w1", "WORKING_COPY", "sync_group_1"), record("c1", "CROP"),
                          record("w2", "WORKING_COPY", "sync_group_1"), record("w3", "WORKING_COPY"),
                          record("w4", "WORKING_COPY", "sync_group_2")};
    m_bar = new QScrollArea;
    auto *contents = new QWidget;
    m_row = new QHBoxLayout(contents);
    m_bar->setWidget(contents);
    m_bar->setWidgetResizable(true);
    // A fresh panel drops the state set by the test before, whose bar cleanup() has deleted;
    // container, project and handlers must therefore be set again below.
    m_panel = LayerOverlayPanel();
    m_panel.setContainer(m_bar, m_row);
    m_panel.setProject(&m_project);
    m_opened.clear();
    m_toggles.clear();
    m_panel.setOpenLayerHandler([this](ProjectImage *layer, bool isLayer) {
        // The id is copied during the call, so the comparison does not depend on the record
        // staying where it is.
        m_opened.append({layer->id(), isLayer});
        m_openedKind = layer->layerKind();
    });
    m_panel.setOverlayToggledHandler([this](const QString &row, bool checked, const QString &active) {
        m_toggles.append(QStringLiteral("%1 %2 %3").arg(row).arg(checked).arg(active));
    });
}

void TestAppLayerOverlayPanel::cleanup() {
    // The scroll area owns its contents widget, which owns the layout and the row's widgets, so
    // this one delete frees them all.
    delete m_bar;
}

void TestAppLayerOverlayPanel::photosListEveryPhotoWithoutBoxes() {
    // The false flag says the id is a photo's, which makes the row list photos instead of layers.
    m_panel.setActiveLayer(m_project.findImage("image_2"), false);
    m_panel.rebuild();
    QVERIFY(!m_bar->isHidden());
    QList<QString> codes;
    for (QWidget *widget : rowWidgets()) {
        auto *b = qobject_cast<QToolButton *>(widget);
        QVERIFY(b); // no check boxes for photos
        codes.append(b->text());
    }
    QCOMPARE(codes, QList<QString>({"TWHTC", "2MDL", "BTM"}));
    QVERIFY(!button(0)->isChecked());
    QVERIFY(button(1)->isChecked());
    QCOMPARE(button(0)->toolTip(), QStringLiteral("image_1\nORIGINAL — click to open"));
    QCOMPARE(button(0)->height(), 22);
    button(2)->click();
    QCOMPARE(m_opened, (QList<QPair<QString, bool>>{{"image_3", false}}));
}

void TestAppLayerOverlayPanel::layersOfTheActiveKindWithOverlayBoxes() {
    // w3 and w4 are put in the set on purpose, though neither can be overlaid on w1, to show that
    // membership alone does not check a box.
    m_panel.setOverlaidLayerIds({"w2", "w3", "w4"});
    m_panel.setActiveLayer(m_project.findLayer("w1"), true);
    m_panel.rebuild();
    // w1, w2, w3, w4 each with its box; the Crop is of another kind.
    QCOMPARE(rowWidgets().size(), 8);
    QCOMPARE(button(1)->toolTip(), QStringLiteral("w2\nWORKING_COPY — click to open"));
    QCheckBox *own = boxAfter(0);
    QVERIFY(!own->isEnabled());
    QVERIFY(own->isChecked()); // the active layer is synchronized
    QCOMPARE(own->toolTip(), QStringLiteral("Active projection"));
    QVERIFY(boxAfter(1)->isEnabled()); // same group
    QVERIFY(boxAfter(1)->isChecked());
    QCOMPARE(boxAfter(1)->toolTip(), QStringLiteral("Show this synchronized layer over the active projection"));
    for (int other : {2, 3}) { // not synchronized; another group: never checked, whatever the set says
        QVERIFY(!boxAfter(other)->isEnabled());
        QVERIFY(!boxAfter(other)->isChecked());
        QCOMPARE(boxAfter(other)->toolTip(),
                 QStringLiteral("Synchronize this layer with the active layer before overlaying"));
    }
    // The box was checked, so this is a real change and is reported as "w2 0 w1": the row, 0 for
    // unchecked, and the active layer.
    boxAfter(1)->setChecked(false);
    boxAfter(3)->setChecked(true); // a disabled box toggled by code reports nothing
    QCOMPARE(m_toggles, QStringList({"w2 0 w1"}));

    // An unsynchronized active layer: its own box is cleared, and nothing can be overlaid.
    m_panel.setActiveLayer(m_project.findLayer("w3"), true);
    m_panel.rebuild();
    // w3 is still among the overlaid ids, yet its own box is clear because it belongs to no group.
    QVERIFY(!boxAfter(2)->isChecked());
    QVERIFY(!boxAfter(0)->isEnabled());
}

void TestAppLayerOverlayPanel::namesAreShownAsWritten() {
    m_project.findLayer("w2")->setName(QStringLiteral("<b>x</b>"));
    m_panel.setActiveLayer(m_project.findLayer("w1"), true);
    m_panel.rebuild();
    QCOMPARE(shownToolTip(button(1)), QStringLiteral("<b>x</b>\nWORKING_COPY — click to open"));
    // The short code is built from the letters of the name alone: b, x and b, in capitals.
    QCOMPARE(button(1)->text(), QStringLiteral("BXB"));
}

void TestAppLayerOverlayPanel::noRowsHidesTheBar() {
    m_panel.setActiveLayer(m_project.findLayer("w1"), true);
    m_panel.rebuild();
    QVERIFY(!m_bar->isHidden());
    // The project still has its photos and layers here; having no active layer is enough to empty
    // the row and hide the bar.
    m_panel.setActiveLayer(nullptr, true);
    m_panel.rebuild();
    QVERIFY(m_bar->isHidden());
    QVERIFY(rowWidgets().isEmpty());

    m_project.images().clear();
    m_panel.setActiveLayer(&m_project.layers().first(), false); // an id that is no photo: nothing active
    m_panel.rebuild();
    QVERIFY(m_bar->isHidden());
}

void TestAppLayerOverlayPanel::activeLayerIsKeptById() {
    m_panel.setActiveLayer(m_project.findLayer("w2"), true);
    // The list is replaced: every record moves and w2 becomes a Crop.
    QList<ProjectImage> layers = m_project.layers();
    // Index 2 is w2, after w1 and c1. Its new kind must change which rows are listed, giving c0,
    // c1 and w2 in list order.
    layers[2].setLayerKind(QStringLiteral("CROP"));
    layers.prepend(record("c0", "CROP"));
    m_project.layers() = layers;
    // Gives the project's list storage of its own, so a record pointer taken before the
    // replacement cannot still be right by chance.
    m_project.layers().squeeze();
    m_panel.rebuild();
    QList<QString> codes;
    for (QWidget *widget : rowWidgets()) {
        if (auto *b = qobject_cast<QToolButton *>(widget))
            codes.append(b->text());
    }
    QCOMPARE(codes, QList<QString>({"C0", "C1", "W2"}));
    QVERIFY(button(2)->isChecked());
    button(2)->click();
    QCOMPARE(m_opened, (QList<QPair<QString, bool>>{{"w2", true}}));
    QCOMPARE(m_openedKind, QStringLiteral("CROP")); // the record of the new list
}

void TestAppLayerOverlayPanel::barFollowsTheMainWindow() {
    MainWindowFixture fixture;
    MainWindowContext &context = fixture.build();
    context.window->show();
    beginProjectSession(context, QString(), WiringFixtures::board());
    for (ProjectImage &layer : context.project->layers()) {
        layer.setImageWidth(300);
        layer.setImageHeight(200);
        // Both drawings join one group before the switch below, so the bar built for cad_top can
        // offer cad_bottom as an overlay.
        if (layer.layerKind() == QLatin1String("CAD")) {
            layer.setSynchronizationGroupId(QStringLiteral("cad_sync_group_1"));
            layer.setSynchronizationReferenceLayerId(QStringLiteral("cad_top"));
        }
    }
    QVERIFY(switchActiveLayerById(context, QStringLiteral("cad_top"), true));
    auto *bar = context.cadWorkspace->findChild<QScrollArea *>(QStringLiteral("synchronizationOverlayBar"));
    QVERIFY(bar->isVisible());
    auto *contents = bar->findChild<QWidget *>(QStringLiteral("synchronizationOverlayContents"));
    // Polled, because findChildren() also counts replaced widgets until they are destroyed, unlike
    // a walk over the layout.
    QTRY_COMPARE(contents->findChildren<QToolButton *>().size(), 2);
    QList<QCheckBox *> boxes = contents->findChildren<QCheckBox *>();
    QCOMPARE(boxes.size(), 2);
    // The last box is that of cad_bottom. Checking it rebuilds the bar, so the pointers in boxes
    // must not be used afterwards; the boxes are looked up again below.
    boxes.last()->setChecked(true);
    // The active layer's own id is in the set along with the one just checked.
    QCOMPARE(context.session->overlaidLayerIds, QSet<QString>({"cad_top", "cad_bottom"}));
    // The bar was rebuilt with the box checked, and the bottom drawing is laid over the top one.
    QTRY_COMPARE(contents->findChildren<QCheckBox *>().size(), 2);
    QVERIFY(contents->findChildren<QCheckBox *>().last()->isChecked());
    QTRY_VERIFY(!context.canvas->synchronizedOverlay().isNull());

    // Opening a layer from the bar switches to it.
    contents->findChildren<QToolButton *>().last()->click();
    // Compared without polling: the switch has to be complete when click() returns.
    QCOMPARE(context.activeImageId(), QStringLiteral("cad_bottom"));
}

QTEST_MAIN(TestAppLayerOverlayPanel)
#include "test_app_layeroverlaypanel.moc"
