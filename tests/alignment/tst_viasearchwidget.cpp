/*
 * Drives the VIA search widget as a user would: a layer is loaded, text is typed or pasted, and
 * the result list, the count text and the selected VIA are read back. The layer's VIAs become list
 * entries that carry their index in the layer, the query filters them, and the selection is
 * reported as that index. A translator is made anew around each test because the checked texts
 * depend on the chosen language. The tests need a running GUI application for the widgets, the
 * clipboard and the tool tips.
 */
#include "applicationmenutranslator.h"
#include "projectimage.h"
#include "viasearchwidget.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QHelpEvent>
#include <QLabel>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>
#include <QTextDocument>
#include <QToolButton>
#include <QToolTip>

#include <memory>

namespace {

// Holds the centre twice, rounded and precise. For (10.0, 20.5) the rounded one is (10, 21), so an
// entry showing 20.500 proves that the precise centre was used.
CADVia via(const QString &id, const QPointF &centre, const QString &link, const QString &comment = QString()) {
    CADVia v;
    v.id = id;
    v.center = centre.toPoint();
    v.precise_image_center = centre;
    v.inter_layer_link_id = link;
    v.comment = comment;
    return v;
}

ProjectImage layerWithVias() {
    ProjectImage layer;
    layer.setId(QStringLiteral("cad_top"));
    layer.setLayerKind(QStringLiteral("CAD"));
    // Only the rounded centre is set here, so the entry's (30.000, 40.000) has to be taken from
    // it.
    CADVia integerOnly;
    integerOnly.id = QStringLiteral("via_b");
    integerOnly.center = QPoint(30, 40);
    integerOnly.inter_layer_link_id = QStringLiteral("link_7");
    integerOnly.comment = QStringLiteral("near U3");
    // The order matters: the tests expect these VIAs at indices 0, 1 and 2. Two of them share
    // link_7, and the last comment contains markup characters for the tool tip test.
    layer.setVias({via(QStringLiteral("via_a"), QPointF(10.0, 20.5), QString(), QStringLiteral("ABC test point")),
                   integerOnly,
                   via(QStringLiteral("via_c"), QPointF(-1.25, 7.125), QStringLiteral("link_7"),
                       QStringLiteral("<b>bold</b> & more"))});
    return layer;
}

QStringList itemTexts(const QComboBox *list) {
    QStringList texts;
    for (int i = 0; i < list->count(); ++i)
        texts.append(list->itemText(i));
    return texts;
}

} // namespace

class TestViaSearchWidget : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void controlsAndEmptyLayer_data();
    void controlsAndEmptyLayer();
    void entriesOfALayer();
    void preferredLink();
    void searching_data();
    void searching();
    void choiceKeptWhileItMatches();
    void pasteButton();
    void toolTipsShowPlainText();
    void copyableLineEdit();

private:
    std::unique_ptr<Localization::ApplicationMenuTranslator> m_translator;
};

void TestViaSearchWidget::init() {
    // The program shows these texts in Russian unless English is chosen.
    m_translator = std::make_unique<Localization::ApplicationMenuTranslator>(qApp);
    m_translator->setLanguage(1);
}

// Qt Test calls this after each test function and each data row. Without it, init would build the
// next translator while the old one still existed.
void TestViaSearchWidget::cleanup() {
    m_translator.reset();
}

void TestViaSearchWidget::controlsAndEmptyLayer_data() {
    QTest::addColumn<int>("language");
    QTest::addColumn<QString>("placeholder");
    QTest::addColumn<QString>("paste");
    QTest::addColumn<QString>("empty");
    // In the language column 1 stands for Russian and 0 for English.
    QTest::newRow("Russian") << 1 << QStringLiteral("Поиск: номер VIA, ID, связь, координаты или комментарий")
                             << QStringLiteral("Вставить")
                             << QStringLiteral("На этом слое нет CAD VIA. Сначала установите VIA на нужном отверстии.");
    QTest::newRow("English") << 0 << QStringLiteral("Search: VIA number, ID, link, coordinates or comment")
                             << QStringLiteral("Paste")
                             << QStringLiteral("There are no CAD VIAs on this layer. Place a VIA on the right hole "
                                               "first.");
}

void TestViaSearchWidget::controlsAndEmptyLayer() {
    QFETCH(int, language);
    QFETCH(QString, placeholder);
    QFETCH(QString, paste);
    QFETCH(QString, empty);
    // Replaces the Russian set in init before the widget exists, so the texts given at
    // construction are checked in the row's language too.
    m_translator->setLanguage(language);
    ViaSearchWidget widget;
    auto *field = widget.findChild<QLineEdit *>(QStringLiteral("viaSearchText"));
    auto *pasteButton = widget.findChild<QToolButton *>(QStringLiteral("viaSearchPaste"));
    auto *list = widget.findChild<QComboBox *>(QStringLiteral("viaSearchResults"));
    auto *count = widget.findChild<QLabel *>(QStringLiteral("viaSearchCount"));
    // Ends the test here if a child was not found by its object name; the lines below use the
    // pointers directly.
    QVERIFY(field && pasteButton && list && count);
    QCOMPARE(field->placeholderText(), placeholder);
    QVERIFY(field->isClearButtonEnabled());
    QCOMPARE(pasteButton->text(), paste);
    QCOMPARE(list->maxVisibleItems(), 16);
    QCOMPARE(list->minimumContentsLength(), 35);
    QVERIFY(count->wordWrap());

    ProjectImage bare;
    bare.setLayerKind(QStringLiteral("CAD"));
    // No layer at all and a layer without VIAs must look the same: an empty, disabled list, the
    // hint text and index −1.
    for (const ProjectImage *layer : QList<const ProjectImage *>{nullptr, &bare}) {
        widget.setLayer(layer);
        QCOMPARE(list->count(), 0);
        QVERIFY(!list->isEnabled());
        QCOMPARE(count->text(), empty);
        QCOMPARE(widget.selectedViaIndex(), -1);
    }
}

void TestViaSearchWidget::entriesOfALayer() {
    ViaSearchWidget widget;
    // The spy is attached before the layer is loaded, to show that filling the list and choosing
    // an entry together send one signal, not several.
    QSignalSpy changed(&widget, &ViaSearchWidget::selectionChanged);
    const ProjectImage layer = layerWithVias();
    widget.setLayer(&layer);
    QCOMPARE(changed.count(), 1);
    QCOMPARE(itemTexts(widget.resultList()), QStringList({QStringLiteral("VIA 1 — (10.000, 20.500) px [без связи]"),
                                                          QStringLiteral("VIA 2 — (30.000, 40.000) px [link_7]"),
                                                          QStringLiteral("VIA 3 — (-1.250, 7.125) px [link_7]")}));
    // The stored index counts from 0 while the shown number counts from 1, so the entry "VIA 2"
    // holds 1.
    QCOMPARE(widget.resultList()->itemData(1, Qt::UserRole).toInt(), 1);
    // The tool tip repeats the entry and adds the VIA id and the comment, which the entry itself
    // leaves out.
    QCOMPARE(widget.resultList()->itemData(1, Qt::ToolTipRole).toString(),
             QStringLiteral("VIA 2 — (30.000, 40.000) px [link_7] via_b near U3"));
    QCOMPARE(widget.countLabel()->text(), QStringLiteral("Найдено VIA: 3 из 3."));
    QCOMPARE(widget.selectedViaIndex(), 0);
    QVERIFY(widget.resultList()->isEnabled());

    m_translator->setLanguage(0);
    // Loading the same layer again makes the entries and the count anew in the language just
    // chosen.
    widget.setLayer(&layer);
    QCOMPARE(widget.resultList()->itemText(0), QStringLiteral("VIA 1 — (10.000, 20.500) px [no link]"));
    QCOMPARE(widget.countLabel()->text(), QStringLiteral("VIAs found: 3 of 3."));
}

void TestViaSearchWidget::preferredLink() {
    ViaSearchWidget widget;
    const ProjectImage layer = layerWithVias();
    widget.setLayer(&layer, QStringLiteral("link_7"));
    QCOMPARE(widget.selectedViaIndex(), 2); // the last VIA of the link
    // This query matches nothing. Loading a layer has to clear it, or the list would stay empty
    // and no VIA could be selected.
    widget.searchField()->setText(QStringLiteral("stale query"));
    widget.setLayer(&layer, QStringLiteral("link_"));
    QVERIFY(widget.searchField()->text().isEmpty());
    QCOMPARE(widget.selectedViaIndex(), 0); // link ids are compared exactly
}

void TestViaSearchWidget::searching_data() {
    QTest::addColumn<QString>("query");
    QTest::addColumn<QList<int>>("found");
    QTest::addColumn<QString>("count");
    // Queries are matched without regard to case and with outer spaces removed: "  LINK_7 " finds
    // indices 1 and 2. The rows reach the comment, link, id, number and coordinates in turn.
    QTest::newRow("comment, any case") << QStringLiteral("abc") << QList<int>{0}
                                       << QStringLiteral("Найдено VIA: 1 из 3.");
    QTest::newRow("link id") << QStringLiteral("  LINK_7 ") << QList<int>{1, 2}
                             << QStringLiteral("Найдено VIA: 2 из 3.");
    QTest::newRow("VIA id") << QStringLiteral("via_c") << QList<int>{2} << QStringLiteral("Найдено VIA: 1 из 3.");
    QTest::newRow("number") << QStringLiteral("VIA 2 ") << QList<int>{1} << QStringLiteral("Найдено VIA: 1 из 3.");
    QTest::newRow("coordinates") << QStringLiteral("(30.000") << QList<int>{1}
                                 << QStringLiteral("Найдено VIA: 1 из 3.");
    // When nothing is found, the count text also advises changing or clearing the query.
    QTest::newRow("nothing") << QStringLiteral("zzz") << QList<int>{}
                             << QStringLiteral("Найдено VIA: 0 из 3. Измените запрос или очистите поиск.");
}

void TestViaSearchWidget::searching() {
    QFETCH(QString, query);
    QFETCH(QList<int>, found);
    QFETCH(QString, count);
    ViaSearchWidget widget;
    const ProjectImage layer = layerWithVias();
    widget.setLayer(&layer);
    // Attached after loading, so the signal sent by setLayer is not counted and the one expected
    // below belongs to the query.
    QSignalSpy changed(&widget, &ViaSearchWidget::selectionChanged);
    widget.searchField()->setText(query);
    QCOMPARE(changed.count(), 1);
    QList<int> indices;
    // Reads the stored layer indices rather than the rows, since filtering shifts the rows: for
    // "via_c" row 0 holds index 2.
    for (int i = 0; i < widget.resultList()->count(); ++i)
        indices.append(widget.resultList()->itemData(i, Qt::UserRole).toInt());
    QCOMPARE(indices, found);
    QCOMPARE(widget.countLabel()->text(), count);
    QCOMPARE(widget.resultList()->isEnabled(), !found.isEmpty());
    QCOMPARE(widget.selectedViaIndex(), found.isEmpty() ? -1 : found.first());
}

void TestViaSearchWidget::choiceKeptWhileItMatches() {
    ViaSearchWidget widget;
    const ProjectImage layer = layerWithVias();
    widget.setLayer(&layer);
    QSignalSpy changed(&widget, &ViaSearchWidget::selectionChanged);
    // The choice follows the VIA, not the row. With "link_7" the VIA at index 2 moves to row 1 and
    // stays selected, although index 1 comes first in the list.
    widget.resultList()->setCurrentIndex(2);
    QCOMPARE(changed.count(), 1);
    QCOMPARE(widget.selectedViaIndex(), 2);
    widget.searchField()->setText(QStringLiteral("link_7"));
    QCOMPARE(widget.selectedViaIndex(), 2);
    widget.searchField()->setText(QStringLiteral("via_"));
    QCOMPARE(widget.selectedViaIndex(), 2);
    // Only the comment "near U3" matches, so the chosen VIA drops out and the selection moves to
    // index 1.
    widget.searchField()->setText(QStringLiteral("near"));
    QCOMPARE(widget.selectedViaIndex(), 1);
    widget.searchField()->clear();
    // Clearing the query brings all entries back but not the earlier choice: index 1 still matches
    // and is kept.
    QCOMPARE(widget.selectedViaIndex(), 1);
}

void TestViaSearchWidget::pasteButton() {
    ViaSearchWidget widget;
    const ProjectImage layer = layerWithVias();
    widget.setLayer(&layer);
    // The id is not part of the entry's visible text, so finding one result shows that the paste
    // ran a search over the hidden fields as well.
    QApplication::clipboard()->setText(QStringLiteral("via_b"));
    widget.findChild<QToolButton *>(QStringLiteral("viaSearchPaste"))->click();
    QCOMPARE(widget.searchField()->text(), QStringLiteral("via_b"));
    QCOMPARE(widget.resultList()->count(), 1);
    QCOMPARE(widget.selectedViaIndex(), 1);
}

void TestViaSearchWidget::toolTipsShowPlainText() {
    ViaSearchWidget widget;
    const ProjectImage layer = layerWithVias();
    widget.setLayer(&layer);
    widget.show();
    // The popup opens from a window that is really on screen; entry positions are read only once
    // its view is visible.
    QVERIFY(QTest::qWaitForWindowExposed(&widget));
    widget.resultList()->showPopup();
    QAbstractItemView *view = widget.resultList()->view();
    QTRY_VERIFY(view->isVisible());
    const QPoint at = view->visualRect(view->model()->index(2, 0)).center();
    // The event is sent by hand instead of waiting for a resting mouse. It needs the position both
    // within the viewport and on the screen.
    QHelpEvent help(QEvent::ToolTip, at, view->viewport()->mapToGlobal(at));
    QApplication::sendEvent(view->viewport(), &help);
    QTRY_VERIFY(QToolTip::isVisible());
    QTextDocument shown;
    // The tool tip's text is read as HTML, as rich text would be shown. Only if the comment's
    // markup was escaped do the tags come back as characters; raw, they would vanish and leave
    // "bold & more".
    shown.setHtml(QToolTip::text());
    QCOMPARE(shown.toPlainText(), QStringLiteral("VIA 3 — (-1.250, 7.125) px [link_7] via_c <b>bold</b> & more"));
    widget.resultList()->hidePopup();
}

void TestViaSearchWidget::copyableLineEdit() {
    QWidget parent;
    // The parent is a local widget that deletes the field with itself, so the test does not delete
    // it.
    QLineEdit *edit = makeCopyableReadOnlyLineEdit(QStringLiteral("via_link_1234"), &parent);
    QCOMPARE(edit->parent(), &parent);
    QCOMPARE(edit->text(), QStringLiteral("via_link_1234"));
    QVERIFY(edit->isReadOnly());
    QCOMPARE(edit->toolTip(), QStringLiteral("Выделите текст мышью или Ctrl+A; Ctrl+C — копировать"));
}

QTEST_MAIN(TestViaSearchWidget)
#include "tst_viasearchwidget.moc"
