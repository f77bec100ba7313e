/*
 * Runs the add-photo command in a main window built by the fixture, with scripted answers, and
 * checks what it asks, refuses and adds. init opens an empty project before each test or data row.
 * Answers have to be queued before addPhotoToImages is called, since it goes through its questions
 * within that one call, file first and placement second; a question without an answer counts as
 * cancelled. The helpers at the top make image files, among them PNGs broken in a chosen way,
 * which the refusal rows feed in.
 */
#include "mainwindowfixture.h"
#include "projectfilefixtures.h"

#include "activelayerswitch.h"
#include "addphoto.h"
#include "cadcanvas.h"
#include "projecttree.h"
#include "projectworkspace.h"

#include <QImageWriter>
#include <QMainWindow>
#include <QPushButton>
#include <QStatusBar>
#include <QTimer>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>
#include <QtEndian>
#include <QtTest>

using namespace ProjectFileFixtures;

namespace {

QByteArray encode(const QImage &image, const char *format) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter(&buffer, format).write(image);
    return bytes;
}

// Builds one PNG chunk: big-endian length, four-letter type, data, CRC. The length counts the data
// alone, while the CRC covers type and data; mixing these up makes the chunk invalid for a
// different reason than the one under test.
QByteArray pngChunk(const char *type, const QByteArray &data) {
    const quint32 length = qToBigEndian(quint32(data.size()));
    QByteArray body(type, 4);
    body.append(data);
    quint32 crc = 0xffffffffu;
    for (char c : body) {
        // Bitwise CRC-32, lowest bit first. 0u - (crc & 1u) is all ones when the low bit is set
        // and zero otherwise, so the polynomial is mixed in without a branch.
        crc ^= quint8(c);
        for (int k = 0; k < 8; ++k)
            crc = (crc >> 1) ^ (0xedb88320u & (0u - (crc & 1u)));
    }
    const quint32 sum = qToBigEndian(crc ^ 0xffffffffu);
    return QByteArray(reinterpret_cast<const char *>(&length), 4) + body +
           QByteArray(reinterpret_cast<const char *>(&sum), 4);
}

// Makes a tiny PNG that claims any size: the header carries the width and height asked for, but
// the data unpacks to just 64 zero bytes. A size limit can be tried this way without allocating
// such a picture.
QByteArray claimedPng(quint32 width, quint32 height) {
    QByteArray header;
    const quint32 w = qToBigEndian(width);
    const quint32 h = qToBigEndian(height);
    header.append(reinterpret_cast<const char *>(&w), 4);
    header.append(reinterpret_cast<const char *>(&h), 4);
    // Bit depth 8, colour type 2 (RGB), then compression, filter and interlace, all 0. The
    // explicit length is needed because a plain C string would end at the first zero byte.
    header.append("\x08\x02\x00\x00\x00", 5);
    // qCompress puts a four-byte length before the zlib stream; mid(4) drops it because IDAT holds
    // the bare stream.
    return QByteArray("\x89PNG\r\n\x1a\n", 8) + pngChunk("IHDR", header) +
           pngChunk("IDAT", qCompress(QByteArray(64, '\0')).mid(4)) + pngChunk("IEND", QByteArray());
}

// A PNG whose pixel data stops early: its header is sound.
QByteArray truncatedPng() {
    // Pixels that vary from one to the next compress badly, so the data runs past the cut below. A
    // flat colour could shrink so far that the cut left the file whole.
    QImage noise(64, 48, QImage::Format_RGB32);
    for (int y = 0; y < noise.height(); ++y) {
        for (int x = 0; x < noise.width(); ++x)
            noise.setPixel(x, y, qRgb((x * 37 + y * 91) % 256, (x * x + y) % 256, (x ^ y) * 5 % 256));
    }
    const QByteArray png = encode(noise, "png");
    // The 200 bytes are the 4 of the type name and the first 196 of the pixel data.
    return png.left(png.indexOf("IDAT") + 200);
}

// Lists the first-column texts in tree order, children included, so that two snapshots can be
// compared. The iterator takes a non-const tree, hence the cast; nothing is changed through it.
QStringList treeTexts(const QTreeWidget *tree) {
    QStringList texts;
    for (QTreeWidgetItemIterator it(const_cast<QTreeWidget *>(tree)); *it; ++it)
        texts.append((*it)->text(0));
    return texts;
}

// The ids skip image_2. A new photo is expected to become image_4, so the gap is not filled, and
// the count plus one, 3, is not used either.
CADProject twoPhotos() {
    CADProject project;
    project.images() = {
        photo(QStringLiteral("image_1"), QStringLiteral("TOP"), QStringLiteral("WITH_COMPONENTS"), Qt::red),
        photo(QStringLiteral("image_3"), QStringLiteral("BOTTOM"), QStringLiteral("WITH_COMPONENTS"), Qt::blue)};
    return project;
}

} // namespace

class TestAppAddPhoto : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup() { m_fixture.reset(); }
    void limitComesBeforeAnyDialog();
    void placementIsPreselected_data();
    void placementIsPreselected();
    void largePhotoIsDecodedBehindProgressAndCached();
    void refusalsAddNothing_data();
    void refusalsAddNothing();
    void canvasFollowsTheGrowingList();

private:
    MainWindowContext &context() { return *m_fixture->context; }
    ScriptedUserPrompts &prompts() { return m_fixture->prompts; }
    // The file is closed when it goes out of scope, so its contents are written out before the
    // caller passes the path on.
    QString writeFile(const QString &name, const QByteArray &bytes) {
        const QString path = m_fixture->dir.filePath(name);
        QFile file(path);
        if (file.open(QIODevice::WriteOnly))
            file.write(bytes);
        return path;
    }

    std::unique_ptr<MainWindowFixture> m_fixture;
};

void TestAppAddPhoto::init() {
    m_fixture = std::make_unique<MainWindowFixture>();
    m_fixture->build();
    // Photos are added to an open project.
    beginProjectSession(context(), QString());
    context().canvas->resize(1028, 628);
}

void TestAppAddPhoto::limitComesBeforeAnyDialog() {
    for (int i = 1; i <= 10; ++i)
        context().project->images().append(photo(QStringLiteral("image_%1").arg(i), QStringLiteral("TOP"),
                                                 QStringLiteral("WITH_COMPONENTS"), QColor(i * 20, 0, 0)));
    addPhotoToImages(context(), QStringLiteral("TOP"));
    // A single prompt, the message itself, shows that the limit is checked ahead of the file
    // question.
    QCOMPARE(prompts().prompts().size(), 1);
    QCOMPARE(prompts().prompts().first().kind, QStringLiteral("information"));
    QCOMPARE(prompts().prompts().first().title, QStringLiteral("Добавить фото"));
    QCOMPARE(prompts().prompts().first().text,
             QStringLiteral("В проект уже загружено максимальное количество: 10 фото."));
    QCOMPARE(context().project->images().size(), 10);

    // With nine, the tenth is asked for.
    context().project->images().removeLast();
    prompts().clearPrompts();
    // No answer is queued, so the command ends at the file question.
    addPhotoToImages(context(), QStringLiteral("TOP"));
    QCOMPARE(prompts().prompts().size(), 1);
    QCOMPARE(prompts().prompts().first().kind, QStringLiteral("openFile"));
    QCOMPARE(prompts().prompts().first().title, QStringLiteral("Добавить фото в Images"));
    QCOMPARE(prompts().prompts().first().text, QString());
}

// row is the index in the list of seven placements checked below. BOTTOM alone selects its variant
// with components, index 2, and MIDDLE_2 is index 5. The match is case-sensitive: "bottom", like
// an empty slot, falls back to index 0.
void TestAppAddPhoto::placementIsPreselected_data() {
    QTest::addColumn<QString>("slot");
    QTest::addColumn<int>("row");
    QTest::newRow("BOTTOM") << "BOTTOM" << 2;
    QTest::newRow("MIDDLE_2") << "MIDDLE_2" << 5;
    QTest::newRow("lower case") << "bottom" << 0;
    QTest::newRow("empty") << "" << 0;
}

void TestAppAddPhoto::placementIsPreselected() {
    QFETCH(QString, slot);
    QFETCH(int, row);
    prompts().addAnswer(writeFile(QStringLiteral("top.png"), pngBytes()));
    addPhotoToImages(context(), slot); // the placement question is cancelled
    QCOMPARE(prompts().prompts().size(), 2);
    QCOMPARE(prompts().prompts().at(1).title, QStringLiteral("Тип фотографии"));
    QCOMPARE(prompts().prompts().at(1).text, QStringLiteral("Выберите расположение фотографии:"));
    QCOMPARE(prompts().itemChoices().size(), 1);
    QCOMPARE(prompts().itemChoices().first().current, row);
    QCOMPARE(prompts().itemChoices().first().items,
             QStringList({"TOP WITH COMPONENTS", "TOP WITHOUT COMPONENTS", "BOTTOM WITH COMPONENTS",
                          "BOTTOM WITHOUT COMPONENTS", "MIDDLE 1", "MIDDLE 2", "MIDDLE 3"}));
    QVERIFY(context().project->images().isEmpty());
}

void TestAppAddPhoto::largePhotoIsDecodedBehindProgressAndCached() {
    beginProjectSession(context(), QString(), twoPhotos());
    ProjectWorkspace::refreshProjectTree(context());
    QVERIFY(switchActiveLayerById(context(), QStringLiteral("image_1"), false));

    // 24 million pixels, 96 million bytes once decoded at four bytes each.
    QImage picture(6000, 4000, QImage::Format_RGB32);
    picture.fill(qRgb(40, 90, 160));
    const QByteArray jpeg = encode(picture, "jpeg");
    const QString path = writeFile(QStringLiteral("Board Bottom.JPG"), jpeg);

    // The picture must be in the canvas's cache when the switch begins to show it.
    bool cachedBeforeSwitch = false;
    // Set after the switch to image_1 above, so it records the switch made by the add. The lookup
    // goes by the encoded file bytes.
    context().activeLayerViews.resetCropProcessingPreview = [this, &cachedBeforeSwitch, jpeg] {
        cachedBeforeSwitch = !context().canvas->cachedLayerPixmap(jpeg).isNull();
    };
    QString modalDuringRead;
    // Queued before the command starts, it fires once an event loop runs, here during the read. If
    // the read blocked without handling events, the name would still be empty at the check.
    QTimer::singleShot(0, context().window.get(), [&modalDuringRead] {
        if (QWidget *modal = QApplication::activeModalWidget())
            modalDuringRead = modal->objectName();
    });

    prompts().addAnswer(path);
    prompts().addAnswer(QStringLiteral("BOTTOM WITHOUT COMPONENTS"));
    addPhotoToImages(context(), QStringLiteral("BOTTOM"));

    QCOMPARE(modalDuringRead, QStringLiteral("photoReadProgress"));
    QVERIFY(cachedBeforeSwitch);
    QCOMPARE(prompts().prompts().size(), 2);
    const QList<ProjectImage> &images = context().project->images();
    QCOMPARE(images.size(), 3);
    const ProjectImage &added = images.last();
    QCOMPARE(added.id(), QStringLiteral("image_4")); // image_3 is taken
    QCOMPARE(added.slot(), QStringLiteral("BOTTOM"));
    QCOMPARE(added.content(), QStringLiteral("WITHOUT_COMPONENTS"));
    QCOMPARE(added.originalFilename(), QStringLiteral("Board Bottom.JPG"));
    QCOMPARE(added.imageFormat(), QStringLiteral("jpg"));
    QCOMPARE(added.imageData(), jpeg);
    QCOMPARE(QSize(added.imageWidth(), added.imageHeight()), QSize(6000, 4000));

    QCOMPARE(context().session->selectedOriginalId, QStringLiteral("image_4"));
    QCOMPARE(context().activeImageId(), QStringLiteral("image_4"));
    QVERIFY(!context().activeImageIsLayer());
    // Compares addresses: the canvas has to point at the record in the project's list, not at a
    // copy.
    QCOMPARE(context().canvas->activeLayer(), &images.last());
    QCOMPARE(context().canvas->layerPixmap().size(), QSize(6000, 4000));
    QVERIFY(context().workingCopyButton->isEnabled());
    const QTreeWidgetItem *item = ProjectTree::findItemById(context().projectTree, QStringLiteral("image_4"));
    QVERIFY(item);
    QCOMPARE(item->parent()->text(0), QStringLiteral("BOTTOM"));
    QCOMPARE(context().window->statusBar()->currentMessage(),
             QStringLiteral("Photo added to Images: BOTTOM / WITHOUT_COMPONENTS — 6000 x 4000 High Resolution. Save "
                            "the project."));
}

void TestAppAddPhoto::refusalsAddNothing_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("text");
    const QString unsupported = QStringLiteral("Выбранный файл не является поддерживаемым изображением.");
    // The suffix says PNG but the contents do not, and the suffix does not get the file accepted.
    QTest::newRow("GIF named .png")
        << "fake.png"
        << QByteArray::fromHex(
               "4749463839610100010080000000000000ffffff21f90401000000002c00000000010001000002024401003b")
        << "High Resolution" << unsupported;
    // 20000 x 30000 pixels at four bytes are 2,400,000,000 bytes, or 2288 whole MB of 1,048,576
    // bytes, over the limit of 2048.
    QTest::newRow("header over the memory limit")
        << "huge.png" << claimedPng(20000, 30000) << "High Resolution"
        << "Изображение 20000 x 30000 требует около 2288 МБ после декодирования. Безопасный предел: 2048 МБ.";
    QTest::newRow("PNG cut off after its header") << "cut.png" << truncatedPng() << "High Resolution" << unsupported;
    // Only the image bytes of this photo are used; they match those of the blue image_3 in
    // twoPhotos.
    QTest::newRow("the same photo again")
        << "again.png" << photo({}, {}, {}, Qt::blue).imageData() << "Дубликат фотографии"
        << "Это изображение уже находится в BOTTOM / WITH_COMPONENTS (image_3.png).";
    QTest::newRow("a file that cannot be read") << "" << QByteArray() << "Добавить фото"
                                                << "Не удалось прочитать выбранный файл.";
}

void TestAppAddPhoto::refusalsAddNothing() {
    QFETCH(QString, name);
    QFETCH(QByteArray, bytes);
    QFETCH(QString, title);
    QFETCH(QString, text);
    beginProjectSession(context(), QString(), twoPhotos());
    ProjectWorkspace::refreshProjectTree(context());
    QVERIFY(switchActiveLayerById(context(), QStringLiteral("image_3"), false));
    const QStringList treeBefore = treeTexts(context().projectTree);
    const ProjectImage *layerBefore = context().canvas->activeLayer();
    const qint64 pictureBefore = context().canvas->layerPixmap().cacheKey();
    prompts().clearPrompts();

    prompts().addAnswer(name.isEmpty() ? m_fixture->dir.filePath(QStringLiteral("absent.png"))
                                       : writeFile(name, bytes));
    prompts().addAnswer(QStringLiteral("TOP WITH COMPONENTS"));
    addPhotoToImages(context(), QString());

    // File, placement, then the warning: even a file that cannot be read is refused after the
    // placement was answered.
    QCOMPARE(prompts().prompts().size(), 3);
    QCOMPARE(prompts().prompts().last().kind, QStringLiteral("warning"));
    QCOMPARE(prompts().prompts().last().title, title);
    QCOMPARE(prompts().prompts().last().text, text);
    QCOMPARE(context().project->images().size(), 2);
    QCOMPARE(treeTexts(context().projectTree), treeBefore);
    QCOMPARE(context().activeImageId(), QStringLiteral("image_3"));
    QCOMPARE(context().canvas->activeLayer(), layerBefore);
    // A pixmap's cache key changes when its contents do, so an equal key means the picture was
    // left alone.
    QCOMPARE(context().canvas->layerPixmap().cacheKey(), pictureBefore);
}

void TestAppAddPhoto::canvasFollowsTheGrowingList() {
    // Each photo added moves the records of the list once it outgrows its storage; the canvas is always
    // bound to the project's record of the active id.
    for (int i = 1; i <= 10; ++i) {
        // Each pass has its own colour, from (20, 235, 7) to (200, 55, 7), because a repeated
        // picture would be refused as a duplicate.
        prompts().addAnswer(writeFile(QStringLiteral("photo%1.png").arg(i), pngBytes(QColor(i * 20, 255 - i * 20, 7))));
        prompts().addAnswer(QStringLiteral("MIDDLE 1"));
        addPhotoToImages(context(), QStringLiteral("MIDDLE_1"));
        QCOMPARE(context().project->images().size(), qsizetype(i));
        QCOMPARE(context().activeImageId(), QStringLiteral("image_%1").arg(i));
        // The record is looked up anew in each pass, since an address kept from the pass before
        // may no longer hold.
        QCOMPARE(context().canvas->activeLayer(), context().project->findImage(context().activeImageId()));
    }
}

QTEST_MAIN(TestAppAddPhoto)
#include "test_app_addphoto.moc"
