/*
 * Checks the plan that decides whether an original photo may be removed from a project, and the
 * removal that follows it. Short Record values are turned into photos and layers, and the tests
 * compare the layers kept, the blocking reasons in order, the status and the summary text. Removal
 * is then run on such projects to show that it clears source links and a matching workspace entry,
 * or changes nothing when the plan is blocked. The expected texts are exact, so wording and order
 * are part of what is tested.
 */
#include "cadproject.h"
#include "layerjson.h"
#include "originalremovalplan.h"

#include <QTest>

namespace {

// The three states: removal is blocked, the original can go while its layers stay, and it can go
// with no layers depending on it.
const QString kBlocked = QStringLiteral("Удаление заблокировано");
const QString kKept = QStringLiteral("Можно удалить оригинал — слои сохранятся");
const QString kFree = QStringLiteral("Можно удалить");
// Both endings are appended to a layer label and so begin with a space. The first says that no
// confirmed independent copy or Crop exists, the second that the record uses the original and is
// not unlinked automatically.
const QString kNoCopy = QStringLiteral(" — нет подтверждённой самостоятельной копии/Crop");
const QString kUsesOriginal = QStringLiteral(" использует оригинал; автоматическая отвязка запрещена");

// A short description of a ProjectImage. The constructor takes what decides whether a layer is a
// copy of its own; links and name start empty and are set where a case needs them.
struct Record {
    explicit Record(const QString &id, const QString &kind = QStringLiteral("WORKING_COPY"), bool pixels = true)
        : id(id), kind(kind), pixels(pixels) {}

    QString id;
    QString kind;
    // Whether the record carries image data of its own, which lets a working copy or Crop outlive
    // the original.
    bool pixels;
    // This and the next three hold the id of another record; an empty one means no link and must
    // not be reported.
    QString source;
    QString processing;
    QString underlay;
    QString reference;
    // When empty, the expected labels use the file name instead.
    QString name;
};

ProjectImage make(const Record &r) {
    ProjectImage image;
    image.setId(r.id);
    image.setLayerKind(r.kind);
    image.setName(r.name);
    // Always set, so that a record without a name still has a label such as layer_1.png.
    image.setOriginalFilename(r.id + QStringLiteral(".png"));
    if (r.pixels) {
        // Not a real picture: the plan needs data to be present, not to be decodable. Including
        // the id keeps the bytes of different records apart.
        image.setImageData(QByteArray("pixels of ") + r.id.toUtf8());
        image.setImageWidth(4);
        image.setImageHeight(3);
    }
    image.setSourceImageId(r.source);
    image.setProcessingSourceLayerId(r.processing);
    image.setPhotoUnderlayLayerId(r.underlay);
    image.setSynchronizationReferenceLayerId(r.reference);
    return image;
}

// Keeps the order of both lists, on which the order of the expected reasons depends.
CADProject project(const QList<Record> &photos, const QList<Record> &layers) {
    CADProject result;
    for (const Record &r : photos)
        result.images().append(make(r));
    for (const Record &r : layers)
        result.layers().append(make(r));
    return result;
}

} // namespace

// Lets a CADProject be stored in a test data column; it has to stand outside any namespace and
// before the first use.
Q_DECLARE_METATYPE(CADProject)

class OriginalRemovalPlanTest : public QObject {
    Q_OBJECT

private slots:
    void plans_data();
    void plans();
    void removalClearsOnlyTheSourceLinks();
    void workspaceNamingThePhotoIsCleared_data();
    void workspaceNamingThePhotoIsCleared();
    void refusedRemovalChangesNothing();
};

// Each row gives a project, the photo to remove and the expected plan. The kept column lists the
// layers whose source is that photo, and it is filled even when the plan is blocked.
void OriginalRemovalPlanTest::plans_data() {
    QTest::addColumn<CADProject>("project");
    QTest::addColumn<QString>("original");
    QTest::addColumn<QString>("status");
    QTest::addColumn<QStringList>("kept");
    QTest::addColumn<QStringList>("reasons");

    const Record photo{QStringLiteral("image_1")};
    QTest::newRow("photo without layers")
        << project({photo}, {}) << "image_1" << kFree << QStringList() << QStringList();

    Record crop{QStringLiteral("layer_1"), QStringLiteral("CROP")};
    crop.source = QStringLiteral("image_1");
    crop.name = QStringLiteral("Crop top");
    // A CAD layer has no pixels of its own. It counts as independent because its processing source
    // is layer_1, a Crop that has them.
    Record cad{QStringLiteral("cad_layer_2"), QStringLiteral("CAD"), false};
    cad.source = QStringLiteral("image_1");
    cad.processing = QStringLiteral("layer_1");
    cad.name = QStringLiteral("CAD top");
    QTest::newRow("crop and a CAD layer over it")
        << project({photo}, {crop, cad}) << "image_1" << kKept
        << QStringList{QStringLiteral("layer_1 — Crop top"), QStringLiteral("cad_layer_2 — CAD top")} << QStringList();

    // Without pixels the working copy still needs the photo, so removal is blocked, yet the layer
    // appears in both lists.
    Record emptyCopy{QStringLiteral("layer_1"), QStringLiteral("WORKING_COPY"), false};
    emptyCopy.source = QStringLiteral("image_1");
    QTest::newRow("working copy without pixels, labelled by its file name")
        << project({photo}, {emptyCopy}) << "image_1" << kBlocked
        << QStringList{QStringLiteral("layer_1 — layer_1.png")}
        << QStringList{QStringLiteral("layer_1 — layer_1.png") + kNoCopy};

    // One bad link gives two reasons, in this order: the id that leads nowhere, and the lack of an
    // independent copy that follows from it.
    Record orphanCad{QStringLiteral("cad_layer_1"), QStringLiteral("CAD"), false};
    orphanCad.source = QStringLiteral("image_1");
    orphanCad.processing = QStringLiteral("layer_9");
    orphanCad.name = QStringLiteral("x");
    QTest::newRow("CAD layer over a Crop that does not exist")
        << project({photo}, {orphanCad}) << "image_1" << kBlocked << QStringList{QStringLiteral("cad_layer_1 — x")}
        << QStringList{QStringLiteral("cad_layer_1 — x: missing processing_source_layer_id = layer_9"),
                       QStringLiteral("cad_layer_1 — x") + kNoCopy};

    // Pixels do not help here: only the source link may be cleared, so any other link to the photo
    // blocks. The layer's source is empty, which keeps it out of the kept list.
    Record follower{QStringLiteral("layer_1"), QStringLiteral("CROP")};
    follower.reference = QStringLiteral("image_1");
    QTest::newRow("synchronization reference names the photo")
        << project({photo}, {follower}) << "image_1" << kBlocked << QStringList()
        << QStringList{QStringLiteral("layer_1 — layer_1.png: synchronization_reference_layer_id") + kUsesOriginal};

    // A source link is cleared on layers only. On another photo it blocks, and the reason names
    // the field.
    Record childPhoto{QStringLiteral("image_2")};
    childPhoto.source = QStringLiteral("image_1");
    QTest::newRow("a photo's source link is never cleared")
        << project({photo, childPhoto}, {}) << "image_1" << kBlocked << QStringList()
        << QStringList{QStringLiteral("image_2 — image_2.png: source_image_id") + kUsesOriginal};

    // The layer belongs to image_2, but its underlay names a record that does not exist, and that
    // alone blocks the removal of image_1.
    Record dangling{QStringLiteral("layer_1"), QStringLiteral("CROP")};
    dangling.source = QStringLiteral("image_2");
    dangling.underlay = QStringLiteral("ghost");
    QTest::newRow("a dangling reference anywhere blocks every photo")
        << project({photo, Record{QStringLiteral("image_2")}}, {dangling}) << "image_1" << kBlocked << QStringList()
        << QStringList{QStringLiteral("layer_1 — layer_1.png: missing photo_underlay_layer_id = ghost")};

    // An id is reported where it appears again, photos before layers, and an empty id counts as
    // invalid. Since image_1 names two photos, the last reason says that the original is not found
    // unambiguously.
    QTest::newRow("duplicate and empty ids, in order")
        << project({photo, photo, Record{QString()}},
                   {Record{QStringLiteral("layer_1")}, Record{QStringLiteral("layer_1")}})
        << "image_1" << kBlocked << QStringList()
        << QStringList{QStringLiteral("Invalid/duplicate ID: image_1"), QStringLiteral("Invalid/duplicate ID: "),
                       QStringLiteral("Invalid/duplicate ID: layer_1"),
                       QStringLiteral("Оригинал не найден однозначно: image_1")};

    // No match is refused with the same reason as two matches.
    QTest::newRow("an id that names no photo") << project({photo}, {}) << "image_7" << kBlocked << QStringList()
                                               << QStringList{QStringLiteral("Оригинал не найден однозначно: image_7")};

    // A photo without an id is planned too (the tree plans every photo); its empty references are no reasons.
    QTest::newRow("the photo without an id")
        << project({Record{QString()}}, {Record{QStringLiteral("layer_1")}}) << "" << kBlocked << QStringList()
        << QStringList{QStringLiteral("Invalid/duplicate ID: "), QStringLiteral("Оригинал не найден однозначно: ")};
}

void OriginalRemovalPlanTest::plans() {
    QFETCH(CADProject, project);
    QFETCH(QString, original);
    QFETCH(QString, status);
    QFETCH(QStringList, kept);
    QFETCH(QStringList, reasons);

    const OriginalRemovalPlan plan = planOriginalRemoval(project, original);
    QCOMPARE(plan.keptLayers, kept);
    QCOMPARE(plan.blockingReasons, reasons);
    QCOMPARE(plan.statusLabel(), status);

    // The summary is put together again here from the status and both lists; a list without
    // entries must leave out its heading too.
    QString summary = status;
    if (!kept.isEmpty())
        summary +=
            QStringLiteral("\nСохраняются без изменения координат и подложек:\n• ") + kept.join(QStringLiteral("\n• "));
    if (!reasons.isEmpty())
        summary += QStringLiteral("\nПричины:\n• ") + reasons.join(QStringLiteral("\n• "));
    QCOMPARE(plan.summaryText(), summary);
}

void OriginalRemovalPlanTest::removalClearsOnlyTheSourceLinks() {
    Record crop{QStringLiteral("layer_1"), QStringLiteral("CROP")};
    crop.source = QStringLiteral("image_1");
    // Points to the other photo and has to survive the removal.
    crop.underlay = QStringLiteral("image_2");
    Record cad{QStringLiteral("cad_layer_2"), QStringLiteral("CAD"), false};
    cad.source = QStringLiteral("image_1");
    cad.processing = QStringLiteral("layer_1");
    Record other{QStringLiteral("layer_3"), QStringLiteral("CROP")};
    other.source = QStringLiteral("image_2");
    CADProject board =
        project({Record{QStringLiteral("image_1")}, Record{QStringLiteral("image_2")}}, {crop, cad, other});
    // Gives the CAD layer a value unrelated to links, so that a removal which rebuilt or reset
    // layers would be noticed.
    board.layers()[1].setCalibrationMillimeters(12.5);

    QList<QJsonObject> expected;
    // Each layer is copied by value, so editing it leaves the board alone. The list must be made
    // before the removal, or it would only compare the result with itself.
    for (ProjectImage layer : std::as_const(board.layers())) {
        if (layer.sourceImageId() == QLatin1String("image_1"))
            layer.setSourceImageId(QString());
        // Comparing the written JSON covers all the fields that are saved, not just the links.
        expected.append(writeProjectLayer(layer));
    }

    // Starts with old text to show that success clears the message.
    QString error = QStringLiteral("stale");
    QVERIFY(applyOriginalRemoval(board, QStringLiteral("image_1"), &error));
    QVERIFY(error.isEmpty());
    QCOMPARE(board.images().size(), 1);
    QCOMPARE(board.images().first().id(), QStringLiteral("image_2"));
    QCOMPARE(board.layers().size(), expected.size());
    for (qsizetype i = 0; i < expected.size(); ++i)
        QCOMPARE(writeProjectLayer(board.layers().at(i)), expected.at(i));
}

// The workspace is cleared only when the id matches and the flag says photo. In the last row the
// id is the same but means a layer, so it stays.
void OriginalRemovalPlanTest::workspaceNamingThePhotoIsCleared_data() {
    QTest::addColumn<QString>("activeId");
    QTest::addColumn<bool>("isLayer");
    QTest::addColumn<bool>("cleared");
    QTest::newRow("the removed photo") << "image_1" << false << true;
    QTest::newRow("another photo") << "image_2" << false << false;
    QTest::newRow("a layer of the same id") << "image_1" << true << false;
}

void OriginalRemovalPlanTest::workspaceNamingThePhotoIsCleared() {
    QFETCH(QString, activeId);
    QFETCH(bool, isLayer);
    QFETCH(bool, cleared);
    CADProject board = project({Record{QStringLiteral("image_1")}, Record{QStringLiteral("image_2")}}, {});
    board.setActiveImageId(activeId);
    board.setActiveImageIsLayer(isLayer);
    board.setSavedView(2.5, QPointF(10, 20));
    // The error argument may be left out.
    QVERIFY(applyOriginalRemoval(board, QStringLiteral("image_1")));
    QCOMPARE(board.activeImageId(), cleared ? QString() : activeId);
    // The saved view goes together with the id, as zoom and position belonged to that photo; the
    // layer flag is left as it was.
    QCOMPARE(board.hasSavedView(), !cleared);
    QCOMPARE(board.activeImageIsLayer(), isLayer);
}

void OriginalRemovalPlanTest::refusedRemovalChangesNothing() {
    // A working copy without pixels is enough to block the plan.
    Record emptyCopy{QStringLiteral("layer_1"), QStringLiteral("WORKING_COPY"), false};
    emptyCopy.source = QStringLiteral("image_1");
    CADProject board = project({Record{QStringLiteral("image_1")}}, {emptyCopy});
    board.setActiveImageId(QStringLiteral("image_1"));
    QString error;
    QVERIFY(!applyOriginalRemoval(board, QStringLiteral("image_1"), &error));
    // The message is the plan's own summary. Planning again after the refusal gives the same text
    // only if the project is unchanged.
    QCOMPARE(error, planOriginalRemoval(board, QStringLiteral("image_1")).summaryText());
    QCOMPARE(board.images().size(), 1);
    QCOMPARE(board.layers().first().sourceImageId(), QStringLiteral("image_1"));
    QCOMPARE(board.activeImageId(), QStringLiteral("image_1"));
}

// No window is involved, so the tests run without a GUI application.
QTEST_GUILESS_MAIN(OriginalRemovalPlanTest)
#include "tst_originalremovalplan.moc"
