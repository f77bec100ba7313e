#include "cadlayereditor.h"
#include "objectat.h"
#include "projectfile.h"
#include "throughviadeletion.h"
#include "throughviaedits.h"
#include "throughviafixture.h"
#include "throughviaplacement.h"
#include "viaeditorfixture.h"

#include <QTemporaryDir>
#include <QtTest>

#include <functional>

namespace {

using namespace fixtures;

QList<CADVia> arrayElements(ViaEditorFixture &f, const QString &layerId, int count, const QPointF &step) {
    QList<CADVia> vias;
    for (int i = 1; i <= count; ++i)
        vias.append(plainVia(QStringLiteral("element_%1").arg(i), QString(), f.onLayer(layerId, kMaster + i * step)));
    return vias;
}

ViaField::Plan fieldPlan(ViaEditorFixture &f, const QPointF &master) {
    ViaField::Plan plan;
    plan.activeLayerId = QStringLiteral("top");
    plan.candidates = {ViaField::Candidate{QStringLiteral("0:0"), master, {}, {}, {}, false}};
    // The field's change is what a through VIA placed there would be.
    plan.change = ViaStack::placeThroughVia(f.project.layers(), f.project.viaLinks(), QStringLiteral("top"), master,
                                            0.6, 0.3, 0.0);
    plan.fingerprint =
        ViaField::layerStackFingerprint(f.project.layers(), f.project.viaLinks(), &f.project.componentInstances());
    return plan;
}

using Scenario = std::function<bool(ViaEditorFixture &, QString *)>;

bool applyChange(ViaEditorFixture &f, const ViaStack::ThroughViaChange &change, QString *error) {
    f.snap();
    const bool ok = f.editor.applyThroughViaChange(change);
    *error = f.editor.lastError();
    return ok;
}

} // namespace

Q_DECLARE_METATYPE(Scenario)

class ViaTransactionsTest : public QObject {
    Q_OBJECT

private slots:
    void refusalsChangeNothing_data();
    void refusalsChangeNothing();
    void everyWriteIsOneUndoStep_data();
    void everyWriteIsOneUndoStep();
    void fieldPlanKeepsNewerViasAndMatchesLayersById();
    void undoRefusedNamesTheLayer();
};

void ViaTransactionsTest::refusalsChangeNothing_data() {
    QTest::addColumn<Scenario>("scenario");
    QTest::addColumn<QString>("message");

    const auto place = [](const QString &layer, const QPointF &master, double tolerance = 2.0) {
        return [=](ViaEditorFixture &f, QString *error) {
            if (f.editor.activeLayer()->id() != layer)
                f.activate(layer);
            f.snap();
            const bool ok = f.click(layer, master, tolerance);
            *error = f.editor.lastError();
            return ok;
        };
    };
    const QString copperMessage = QStringLiteral("Through VIA contact copper must be larger than its finished hole.");

    // Placement.
    QTest::newRow("two through VIAs near the click") << Scenario([place](ViaEditorFixture &f, QString *error) {
        f.throughVia(kMaster);
        f.throughVia(kMaster + QPointF(4, 0));
        return place(QStringLiteral("inner1"), kMaster + QPointF(2, 0), 3.0)(f, error);
    }) << QStringLiteral("Рядом несколько сквозных VIA. Увеличьте масштаб и выберите нужный центр.");
    QTest::newRow("locked layer gets no contact") << Scenario([](ViaEditorFixture &f, QString *error) {
        f.throughVia();
        f.layer(QStringLiteral("inner1")).setLocked(true);
        return applyChange(f,
                           ViaStack::placeThroughVia(f.project.layers(), f.project.viaLinks(), QStringLiteral("inner1"),
                                                     f.onLayer(QStringLiteral("inner1"), kMaster), 0.6, 0.3, 2),
                           error);
    }) << QStringLiteral("Слой заблокирован.");
    QTest::newRow("inner contact copper too small") << Scenario([place](ViaEditorFixture &f, QString *error) {
        f.throughVia();
        f.editor.setViaCopperDiameter(0.3);
        return place(QStringLiteral("inner2"), kMaster)(f, error);
    }) << copperMessage;
    QTest::newRow("two opposite VIAs near the click") << Scenario([place](ViaEditorFixture &f, QString *error) {
        f.layer(QStringLiteral("top"))
            .setVias({plainVia("a", "via_link_a", kMaster), plainVia("b", "via_link_b", kMaster + QPointF(1, 0))});
        return place(QStringLiteral("bottom"), kMaster)(f, error);
    }) << QStringLiteral("Рядом несколько VIA на противоположной стороне. Увеличьте масштаб и выберите точный центр.");
    QTest::newRow("another VIA where the link's VIA would go")
        << Scenario([place](ViaEditorFixture &f, QString *error) {
               f.layer(QStringLiteral("top")).setVias({plainVia("a", "via_link_a", kMaster)});
               f.layer(QStringLiteral("bottom")).setVias({plainVia("c", QString(), f.onLayer("bottom", kMaster))});
               return place(QStringLiteral("bottom"), kMaster)(f, error);
           })
        << QStringLiteral("На активном слое уже есть VIA этой связи или другая VIA рядом. Проверьте существующую "
                          "площадку.");
    QTest::newRow("restore with copper not above the drill")
        << Scenario([place](ViaEditorFixture &f, QString *error) {
               f.layer(QStringLiteral("top")).setVias({plainVia("a", "via_link_a", kMaster, 0.6)});
               return place(QStringLiteral("bottom"), kMaster)(f, error);
           })
        << QStringLiteral("Для восстановления VIA задайте площадку больше существующего сверления; проверьте диаметр "
                          "отверстия на противоположной стороне.");
    QTest::newRow("old link disagrees")
        << Scenario([place](ViaEditorFixture &f, QString *error) {
               f.layer(QStringLiteral("top")).setVias({plainVia("a", "via_link_a", kMaster)});
               f.layer(QStringLiteral("inner1"))
                   .setVias({plainVia("i", "via_link_a", f.onLayer("inner1", kMaster), 0.4)});
               return place(QStringLiteral("bottom"), kMaster)(f, error);
           })
        << QStringLiteral("Старая связь VIA имеет несовпадающие центры, диаметры или повторные площадки. Проверьте "
                          "связь перед восстановлением.");
    QTest::newRow("two TOP layers") << Scenario([place](ViaEditorFixture &f, QString *error) {
        ProjectImage second = f.layer(QStringLiteral("top"));
        second.setId(QStringLiteral("top2"));
        f.project.layers().append(second);
        f.editor.setProjectData(&f.project.layers(), &f.project.viaLinks());
        return place(QStringLiteral("bottom"), kMaster)(f, error);
    }) << QStringLiteral("Для сквозной VIA нужна ровно одна TOP Copper и одна BOTTOM Copper в группе.");
    QTest::newRow("inner click away from through VIAs")
        << Scenario(place(QStringLiteral("inner2"), kMaster))
        << QStringLiteral("На INNER выберите центр существующей сквозной VIA. Новую VIA установите на TOP или BOTTOM.");
    QTest::newRow("inner numbers repeat") << Scenario([place](ViaEditorFixture &f, QString *error) {
        f.layer(QStringLiteral("inner2")).setGerberLayerIndex(1);
        return place(QStringLiteral("top"), kMaster)(f, error);
    }) << QStringLiteral("Внутренние медные слои должны иметь уникальные физические номера.");
    QTest::newRow("click outside an inner canvas")
        << Scenario(place(QStringLiteral("top"), QPointF(100, 100)))
        << QStringLiteral("Слой «INNER2» [inner2]: центр VIA (-300.000; -300.000 px) выходит за границы канвы с учётом "
                          "фото: X [0.000; 1000.000), Y [0.000; 1000.000) px. Проверьте место установки и совмещение.");
    QTest::newRow("scale off in the group")
        << Scenario([place](ViaEditorFixture &f, QString *error) {
               f.layer(QStringLiteral("bottom")).setCalibrationMillimeters(100.0 * 0.0501);
               return place(QStringLiteral("top"), kMaster)(f, error);
           })
        << QStringLiteral("Слой «BOTTOM» [bottom]: масштаб не совпадает с общей калибровкой «TOP»: 0.0501 и 0.05 "
                          "мм/пиксель группы. Выполните общую калибровку.");
    QTest::newRow("BOTTOM locked") << Scenario([place](ViaEditorFixture &f, QString *error) {
        f.layer(QStringLiteral("bottom")).setLocked(true);
        return place(QStringLiteral("top"), kMaster)(f, error);
    }) << QStringLiteral("TOP или BOTTOM заблокирован. Сквозная VIA не создана.");
    QTest::newRow("copper not above the drill") << Scenario([place](ViaEditorFixture &f, QString *error) {
        f.editor.setViaDrillDiameter(0.6);
        return place(QStringLiteral("top"), kMaster)(f, error);
    }) << copperMessage;
    QTest::newRow("a VIA already at the new centre") << Scenario([place](ViaEditorFixture &f, QString *error) {
        f.layer(QStringLiteral("bottom")).setVias({plainVia("c", QString(), f.onLayer("bottom", kMaster))});
        return place(QStringLiteral("top"), kMaster)(f, error);
    }) << QStringLiteral("В месте установки уже есть VIA. Выберите её; второй проход не создан.");

    // Move.
    const auto move = [](const std::function<void(ViaEditorFixture &, const ViaLinking::Link &)> &prepare) {
        return Scenario([prepare](ViaEditorFixture &f, QString *error) {
            const ViaLinking::Link link = f.throughVia();
            prepare(f, link);
            return applyChange(f,
                               ViaStack::moveThroughVia(f.project.layers(), f.project.viaLinks(), QStringLiteral("top"),
                                                        link.master_via_id, kMaster + QPointF(5, 5)),
                               error);
        });
    };
    QTest::newRow("move: reference layer gone") << move([](ViaEditorFixture &f, const ViaLinking::Link &) {
        QList<ViaLinking::Link> links = f.project.viaLinks();
        links.last().master_layer_id = QStringLiteral("gone");
        f.project.viaLinks() = links;
    }) << QStringLiteral("Опорный слой сквозной VIA отсутствует.");
    QTest::newRow("move: stack layer gone") << move([](ViaEditorFixture &f, const ViaLinking::Link &) {
        QList<ViaLinking::Link> links = f.project.viaLinks();
        links.last().through_stack->layers[1].layer_id = QStringLiteral("gone");
        f.project.viaLinks() = links;
    }) << QStringLiteral("Слой сквозной VIA отсутствует: gone");
    QTest::newRow("move: member layer locked") << move([](ViaEditorFixture &f, const ViaLinking::Link &) {
        f.layer(QStringLiteral("bottom")).setLocked(true);
    }) << QStringLiteral("Связанный слой отсутствует или заблокирован.");
    QTest::newRow("move: contact gone") << move([](ViaEditorFixture &f, const ViaLinking::Link &) {
        f.layer(QStringLiteral("bottom")).setVias({});
    }) << QStringLiteral("Контакт сквозной VIA отсутствует.");

    // Stack edit.
    const auto restack = [](const std::function<ThroughViaStack(ViaEditorFixture &, const ViaLinking::Link &)> &edit,
                            double drill = 0.3) {
        return Scenario([edit, drill](ViaEditorFixture &f, QString *error) {
            const ViaLinking::Link link = f.throughVia();
            const ThroughViaStack stack = edit(f, link);
            f.snap();
            return f.editor.editThroughViaStack(
                objectAt(f.editor, ObjectKind::Via, f.indexOf(QStringLiteral("top"), link.master_via_id)), stack, drill,
                error);
        });
    };
    QTest::newRow("stack edit: another layer count") << restack([](ViaEditorFixture &, const ViaLinking::Link &link) {
        ThroughViaStack stack = *link.through_stack;
        stack.layers.removeAt(1);
        return stack;
    }) << QStringLiteral("Редактор не изменяет состав физических слоёв.");
    QTest::newRow("stack edit: another order") << restack([](ViaEditorFixture &, const ViaLinking::Link &link) {
        ThroughViaStack stack = *link.through_stack;
        std::swap(stack.layers[1], stack.layers[2]);
        return stack;
    }) << QStringLiteral("Порядок физических слоёв изменять здесь нельзя.");
    QTest::newRow("stack edit: layer locked") << restack([](ViaEditorFixture &f, const ViaLinking::Link &link) {
        f.layer(QStringLiteral("inner2")).setLocked(true);
        return *link.through_stack;
    }) << QStringLiteral("Слой inner2 отсутствует или заблокирован.");
    QTest::newRow("stack edit: layer out of reach") << restack([](ViaEditorFixture &f, const ViaLinking::Link &link) {
        f.layer(QStringLiteral("inner1")).setImageHeight(100);
        return *link.through_stack;
    }) << QStringLiteral("Проверьте калибровку и границы слоя inner1.");
    QTest::newRow("stack edit: duplicate contact") << restack([](ViaEditorFixture &f, const ViaLinking::Link &link) {
        QList<CADVia> vias = f.layer(QStringLiteral("bottom")).vias();
        vias.append(vias.first());
        vias.last().id = QStringLiteral("copy");
        f.layer(QStringLiteral("bottom")).setVias(vias);
        return *link.through_stack;
    }) << QStringLiteral("Дублированный контакт VIA в слое bottom.");
    QTest::newRow("stack edit: invalid stack")
        << restack([](ViaEditorFixture &, const ViaLinking::Link &link) { return *link.through_stack; }, 0.7)
        << copperMessage;
    QTest::newRow("stack edit while a trace is drawn") << Scenario([](ViaEditorFixture &f, QString *error) {
        const ViaLinking::Link link = f.throughVia();
        f.editor.setTool(PCBDrawingToolTrace);
        f.editor.addTracePoint(QPointF(10, 10), 0.0);
        f.snap();
        return f.editor.editThroughViaStack(
            objectAt(f.editor, ObjectKind::Via, f.indexOf(QStringLiteral("top"), link.master_via_id)),
            *link.through_stack, 0.3, error);
    }) << QStringLiteral("Завершите текущую операцию и выберите сквозную VIA.");

    // Deletion.
    QTest::newRow("delete TOP contact while a member layer is locked")
        << Scenario([](ViaEditorFixture &f, QString *error) {
               const ViaLinking::Link link = f.throughVia();
               f.layer(QStringLiteral("bottom")).setLocked(true);
               return applyChange(f,
                                  ViaStack::collectThroughViaDeletion(f.project.layers(), f.project.viaLinks(),
                                                                      QStringLiteral("top"), link.master_via_id),
                                  error);
           })
        << QStringLiteral("Связанный слой отсутствует или заблокирован.");
    QTest::newRow("detach BOTTOM while a layer with the hole is locked") << Scenario([](ViaEditorFixture &f,
                                                                                        QString *error) {
        f.throughVia();
        f.layer(QStringLiteral("top")).setLocked(true);
        f.snap();
        return ViaStack::detachDeletedLayer(f.project.layers(), f.project.viaLinks(), QStringLiteral("bottom"), error);
    }) << QStringLiteral("Сначала разблокируйте слои связанных сквозных VIA.");

    // Passage clearance.
    QTest::newRow("passage meets a trace") << Scenario([place](ViaEditorFixture &f, QString *error) {
        CADTrace trace;
        trace.id = QStringLiteral("trace_1");
        trace.points = {f.onLayer("inner1", kMaster).toPoint() - QPoint(20, 0),
                        f.onLayer("inner1", kMaster).toPoint() + QPoint(20, 0)};
        trace.width_mm = 0.2;
        f.layer(QStringLiteral("inner1")).setTraces({trace});
        return place(QStringLiteral("top"), kMaster)(f, error);
    }) << QStringLiteral("INNER1 [inner1]: проход VIA пересекает медь trace_1 или её зазор (0.2 мм).");

    // Arrays.
    const auto array = [](const std::function<void(ViaEditorFixture &, QList<CADVia> &, PatternTools::Pattern &)> &edit,
                          bool through = true) {
        return Scenario([edit, through](ViaEditorFixture &f, QString *error) {
            QString source;
            if (through) {
                source = f.throughVia().master_via_id;
            } else {
                f.layer(QStringLiteral("top")).setVias({plainVia("plain", QString(), kMaster)});
                source = QStringLiteral("plain");
            }
            QList<CADVia> vias = arrayElements(f, QStringLiteral("top"), 3, QPointF(10, 0));
            PatternTools::Pattern pattern = arrayPattern(QStringLiteral("top"), source, vias);
            edit(f, vias, pattern);
            f.snap();
            return f.editor.applyViaPatternTransaction(vias, pattern, error);
        });
    };
    QTest::newRow("array: elements overlap")
        << array([](ViaEditorFixture &f, QList<CADVia> &vias, PatternTools::Pattern &) {
               vias[2].precise_image_center = *vias[1].precise_image_center + QPointF(0.5, 0);
               Q_UNUSED(f);
           })
        << QStringLiteral("Массив сквозных VIA пересекается с существующей VIA на слое «TOP».");
    QTest::newRow("array: stack layer locked")
        << array([](ViaEditorFixture &f, QList<CADVia> &, PatternTools::Pattern &) {
               f.layer(QStringLiteral("inner1")).setLocked(true);
           })
        << QStringLiteral("Слой сквозной VIA отсутствует или заблокирован: inner1");
    QTest::newRow("array: source member missing")
        << array([](ViaEditorFixture &f, QList<CADVia> &, PatternTools::Pattern &) {
               QList<ViaLinking::Link> links = f.project.viaLinks();
               links.last().members.removeLast();
               f.project.viaLinks() = links;
           })
        << QStringLiteral("Не найден контакт исходной VIA на слое «BOTTOM».");
    QTest::newRow("array: source contact missing")
        << array([](ViaEditorFixture &f, QList<CADVia> &, PatternTools::Pattern &) {
               f.layer(QStringLiteral("bottom")).setVias({});
           })
        << QStringLiteral("На слое «BOTTOM» отсутствует контакт исходной VIA.");
    QTest::newRow("array: not a VIA pattern")
        << array([](ViaEditorFixture &, QList<CADVia> &, PatternTools::Pattern &pattern) {
               pattern.source_type = PatternTools::PatternSourceType::Pad;
           })
        << QStringLiteral("The VIA pattern transaction is invalid.");
    QTest::newRow("array: source gone") << array([](ViaEditorFixture &, QList<CADVia> &,
                                                    PatternTools::Pattern &pattern) {
        pattern.source_object_id = QStringLiteral("gone");
    }) << QStringLiteral("The source VIA no longer exists.");
    QTest::newRow("array: pattern id taken")
        << array([](ViaEditorFixture &f, QList<CADVia> &,
                    PatternTools::Pattern &pattern) { f.project.patterns().append(pattern); },
                 false)
        << QStringLiteral("The pattern ID already exists.");
    QTest::newRow("array: repeated id") << array(
                                               [](ViaEditorFixture &, QList<CADVia> &vias,
                                                  PatternTools::Pattern &pattern) {
                                                   vias[2].id = vias[1].id;
                                                   pattern.generated_objects[2].object_id = vias[1].id;
                                               },
                                               false)
                                        << QStringLiteral("Generated VIA IDs or project references are invalid.");

    // VIA field.
    QTest::newRow("field: not checked") << Scenario([](ViaEditorFixture &f, QString *error) {
        ViaField::Plan plan = fieldPlan(f, kMaster);
        plan.candidates.clear();
        f.snap();
        return f.editor.applyViaFieldPlan(plan, error);
    }) << QStringLiteral("No valid field preview / Нет проверенного поля.");
    QTest::newRow("field: project changed") << Scenario([](ViaEditorFixture &f, QString *error) {
        const ViaField::Plan plan = fieldPlan(f, kMaster);
        f.layer(QStringLiteral("inner1")).setCalibrationMillimeters(5.01);
        f.snap();
        return f.editor.applyViaFieldPlan(plan, error);
    }) << QStringLiteral("Project changed. Reopen and validate the field / Проект изменился. Повторите проверку поля.");
    QTest::newRow("field: layer order changed") << Scenario([](ViaEditorFixture &f, QString *error) {
        const ViaField::Plan plan = fieldPlan(f, kMaster);
        f.project.layers().swapItemsAt(1, 2);
        f.activate(QStringLiteral("top"));
        f.snap();
        return f.editor.applyViaFieldPlan(plan, error);
    }) << QStringLiteral("Project changed. Reopen and validate the field / Проект изменился. Повторите проверку поля.");
    QTest::newRow("field: layer locked") << Scenario([](ViaEditorFixture &f, QString *error) {
        ViaField::Plan plan = fieldPlan(f, kMaster);
        f.layer(QStringLiteral("bottom")).setLocked(true);
        plan.fingerprint =
            ViaField::layerStackFingerprint(f.project.layers(), f.project.viaLinks(), &f.project.componentInstances());
        f.snap();
        return f.editor.applyViaFieldPlan(plan, error);
    }) << QStringLiteral("A field layer was removed or locked.");
}

void ViaTransactionsTest::refusalsChangeNothing() {
    QFETCH(Scenario, scenario);
    QFETCH(QString, message);
    ViaEditorFixture f;
    QString error = QStringLiteral("stale");
    QVERIFY(!scenario(f, &error));
    QCOMPARE(error, message);
    QVERIFY(f.markSteps >= 0);
    QVERIFY(f.state() == f.mark);
    QCOMPARE(f.editor.undoStepCount(), f.markSteps);
}

void ViaTransactionsTest::everyWriteIsOneUndoStep_data() {
    QTest::addColumn<Scenario>("scenario");
    const auto click = [](ViaEditorFixture &f, const QString &layer, const QPointF &master, QString *error) {
        f.activate(layer);
        f.snap();
        const bool ok = f.click(layer, master);
        *error = f.editor.lastError();
        return ok;
    };
    QTest::newRow("place") << Scenario(
        [click](ViaEditorFixture &f, QString *error) { return click(f, QStringLiteral("bottom"), kMaster, error); });
    QTest::newRow("inner contact") << Scenario([click](ViaEditorFixture &f, QString *error) {
        f.throughVia();
        return click(f, QStringLiteral("inner2"), kMaster, error);
    });
    QTest::newRow("restore") << Scenario([click](ViaEditorFixture &f, QString *error) {
        f.layer(QStringLiteral("top")).setVias({plainVia("a", "via_link_a", kMaster)});
        f.layer(QStringLiteral("inner1")).setVias({plainVia("i", "via_link_a", f.onLayer("inner1", kMaster))});
        ViaLinking::Link link;
        link.id = QStringLiteral("via_link_a");
        link.synchronization_group_id = QStringLiteral("group");
        link.master_layer_id = QStringLiteral("top");
        link.master_via_id = QStringLiteral("a");
        link.finished_drill_diameter_mm = 0.3;
        link.members = {{QStringLiteral("top"), QStringLiteral("a")}, {QStringLiteral("inner1"), QStringLiteral("i")}};
        f.project.viaLinks().append(link);
        return click(f, QStringLiteral("bottom"), kMaster, error);
    });
    QTest::newRow("move") << Scenario([](ViaEditorFixture &f, QString *error) {
        const ViaLinking::Link link = f.throughVia();
        return applyChange(f,
                           ViaStack::moveThroughVia(f.project.layers(), f.project.viaLinks(), QStringLiteral("top"),
                                                    link.master_via_id, kMaster + QPointF(7, -3)),
                           error);
    });
    QTest::newRow("stack edit") << Scenario([](ViaEditorFixture &f, QString *error) {
        const ViaLinking::Link link = f.throughVia();
        ThroughViaStack stack = *link.through_stack;
        stack.layers[1] = {QStringLiteral("inner1"), ThroughViaStackLayer::Contact, 0.7, true};
        f.snap();
        return f.editor.editThroughViaStack(
            objectAt(f.editor, ObjectKind::Via, f.indexOf(QStringLiteral("top"), link.master_via_id)), stack, 0.35,
            error);
    });
    QTest::newRow("delete TOP contact") << Scenario([](ViaEditorFixture &f, QString *error) {
        const ViaLinking::Link link = f.throughVia();
        return applyChange(f,
                           ViaStack::collectThroughViaDeletion(f.project.layers(), f.project.viaLinks(),
                                                               QStringLiteral("top"), link.master_via_id),
                           error);
    });
    QTest::newRow("delete inner contact") << Scenario([click](ViaEditorFixture &f, QString *error) {
        f.throughVia();
        if (!click(f, QStringLiteral("inner2"), kMaster, error))
            return false;
        const ViaLinking::Link link = f.project.viaLinks().last();
        return applyChange(f,
                           ViaStack::collectThroughViaDeletion(f.project.layers(), f.project.viaLinks(),
                                                               QStringLiteral("inner2"), link.members.last().via_id),
                           error);
    });
    QTest::newRow("VIA field") << Scenario([](ViaEditorFixture &f, QString *error) {
        const ViaField::Plan plan = fieldPlan(f, kMaster);
        f.snap();
        return f.editor.applyViaFieldPlan(plan, error);
    });
    QTest::newRow("plain array") << Scenario([](ViaEditorFixture &f, QString *error) {
        f.layer(QStringLiteral("top")).setVias({plainVia("plain", QString(), kMaster)});
        const QList<CADVia> vias = arrayElements(f, QStringLiteral("top"), 3, QPointF(10, 0));
        f.snap();
        return f.editor.applyViaPatternTransaction(vias, arrayPattern(QStringLiteral("top"), "plain", vias), error);
    });
    QTest::newRow("through-VIA array") << Scenario([](ViaEditorFixture &f, QString *error) {
        const QString source = f.throughVia().master_via_id;
        const QList<CADVia> vias = arrayElements(f, QStringLiteral("top"), 3, QPointF(10, 5));
        f.snap();
        return f.editor.applyViaPatternTransaction(vias, arrayPattern(QStringLiteral("top"), source, vias), error);
    });
}

void ViaTransactionsTest::everyWriteIsOneUndoStep() {
    QFETCH(Scenario, scenario);
    ViaEditorFixture f;
    QString error;
    QVERIFY2(scenario(f, &error), qPrintable(error));
    QVERIFY(f.markSteps >= 0);
    QCOMPARE(f.editor.undoStepCount(), f.markSteps + 1);
    QCOMPARE(f.editor.redoStepCount(), qsizetype(0));
    const ProjectState after = f.state();
    QVERIFY(!(after == f.mark));
    QCOMPARE(f.roundTrip(), QString());

    QVERIFY2(f.editor.undo(), qPrintable(f.editor.lastError()));
    QVERIFY(f.state() == f.mark);
    QCOMPARE(f.roundTrip(), QString());
    QVERIFY2(f.editor.redo(), qPrintable(f.editor.lastError()));
    QVERIFY(f.state() == after);
    QCOMPARE(f.roundTrip(), QString());

    // A new edit after an undo clears the redo list.
    QVERIFY(f.editor.undo());
    QCOMPARE(f.editor.redoStepCount(), qsizetype(1));
    f.editor.recordUndoStep();
    QCOMPARE(f.editor.redoStepCount(), qsizetype(0));
}

void ViaTransactionsTest::fieldPlanKeepsNewerViasAndMatchesLayersById() {
    ViaEditorFixture f;
    ViaField::Plan plan = fieldPlan(f, kMaster);
    // A VIA drawn after the check, and the plan's layers listed the other way round.
    const CADVia newer = plainVia(QStringLiteral("newer"), QString(), QPointF(50, 50));
    f.layer(QStringLiteral("top")).setVias({newer});
    std::reverse(plan.change.before.layers.begin(), plan.change.before.layers.end());
    std::reverse(plan.change.after.layers.begin(), plan.change.after.layers.end());
    plan.fingerprint =
        ViaField::layerStackFingerprint(f.project.layers(), f.project.viaLinks(), &f.project.componentInstances());
    QString error;
    QVERIFY2(f.editor.applyViaFieldPlan(plan, &error), qPrintable(error));
    const QList<CADVia> &top = f.layer(QStringLiteral("top")).vias();
    QCOMPARE(top.size(), qsizetype(2));
    QCOMPARE(top.first(), newer);
    QCOMPARE(top.last().inter_layer_link_id, f.project.viaLinks().last().id);
    QCOMPARE(f.layer(QStringLiteral("bottom")).vias().size(), qsizetype(1));
    QCOMPARE(f.editor.lastViaId(), plan.change.viaId);
    QVERIFY(f.editor.undo());
    QCOMPARE(f.layer(QStringLiteral("top")).vias(), QList<CADVia>{newer});
    QVERIFY(f.layer(QStringLiteral("bottom")).vias().isEmpty());
    QVERIFY(f.project.viaLinks().isEmpty());
}

void ViaTransactionsTest::undoRefusedNamesTheLayer() {
    ViaEditorFixture f;
    QVERIFY(f.click(QStringLiteral("top"), kMaster));
    const ProjectState after = f.state();
    f.layer(QStringLiteral("bottom")).setLocked(true);
    QVERIFY(!f.editor.undo());
    QCOMPARE(f.editor.lastError(), QStringLiteral("Отмена невозможна: слой «BOTTOM» заблокирован или удалён."));
    QVERIFY(f.state() == after);
    f.layer(QStringLiteral("bottom")).setLocked(false);
    QVERIFY(f.editor.undo());
    QVERIFY(f.editor.lastError().isEmpty());
    f.project.layers().removeLast();
    QVERIFY(!f.editor.redo());
    QCOMPARE(f.editor.lastError(), QStringLiteral("Повтор невозможен: слой «bottom» заблокирован или удалён."));
    QCOMPARE(f.editor.redoStepCount(), qsizetype(1));
}

QTEST_GUILESS_MAIN(ViaTransactionsTest)
#include "test_editing_viatransactions.moc"
