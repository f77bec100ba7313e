/*
 * Checks the helpers behind a project's original photos: placement rows, new ids, reading a photo
 * file, building its record, finding duplicates, display mode texts and the record to reopen. Most
 * tests feed plain values or small ProjectImage lists and compare the answer, including the
 * fallback for input that is not recognised. Only the file reading test touches the disk: each row
 * writes its bytes to a temporary directory, reads them back and compares the outcome, size,
 * picture and bytes.
 */
#include "cadproject.h"
#include "originalphotos.h"
#include "workspacerecord.h"

#include <QBuffer>
#include <QFile>
#include <QImageWriter>
#include <QTemporaryDir>
#include <QTest>
#include <QtEndian>

namespace {

// Uses the writer's default quality. A format it cannot write leaves the array empty.
QByteArray encode(const QImage &image, const char *format) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter(&buffer, format).write(image);
    return bytes;
}

QByteArray pngChunk(const char *type, const QByteArray &data) {
    // The length field counts the data only, while the checksum further down also covers the four
    // type letters in body.
    const quint32 length = qToBigEndian(quint32(data.size()));
    QByteArray body(type, 4);
    body.append(data);
    quint32 crc = 0xffffffffu;
    for (char c : body) {
        crc ^= quint8(c);
        // Eight shifts for each byte; the polynomial is mixed in only when the bit shifted out is
        // 1.
        for (int k = 0; k < 8; ++k)
            crc = (crc >> 1) ^ (0xedb88320u & (0u - (crc & 1u)));
    }
    const quint32 sum = qToBigEndian(crc ^ 0xffffffffu);
    return QByteArray(reinterpret_cast<const char *>(&length), 4) + body +
           QByteArray(reinterpret_cast<const char *>(&sum), 4);
}

// A PNG whose header claims width x height and which holds almost none of its pixels.
QByteArray claimedPng(quint32 width, quint32 height) {
    QByteArray header;
    const quint32 w = qToBigEndian(width);
    const quint32 h = qToBigEndian(height);
    header.append(reinterpret_cast<const char *>(&w), 4);
    header.append(reinterpret_cast<const char *>(&h), 4);
    // Completes the 13 header bytes: depth 8, colour type 2 for RGB, and zeros for compression,
    // filter and interlace. The length is explicit because of those zeros.
    header.append("\x08\x02\x00\x00\x00", 5);
    return QByteArray("\x89PNG\r\n\x1a\n", 8) + pngChunk("IHDR", header) +
           pngChunk("IDAT", qCompress(QByteArray(64, '\0')).mid(4)) + pngChunk("IEND", QByteArray());
}

// The defaults describe a top photo with components, the combination that workspaceRecord()
// expects to be preferred.
ProjectImage photo(const QString &id, const QString &slot = QStringLiteral("TOP"),
                   const QString &content = QStringLiteral("WITH_COMPONENTS")) {
    ProjectImage image;
    image.setId(id);
    image.setSlot(slot);
    image.setContent(content);
    return image;
}

} // namespace

class OriginalPhotosTest : public QObject {
    Q_OBJECT

private slots:
    void placementRowForSlot_data();
    void placementRowForSlot();
    void nextId_data();
    void nextId();
    void readingAPhotoFile_data();
    void readingAPhotoFile();
    void newPhotoRecord();
    void duplicateIsTheFirstEqualPhoto();
    void displayModeTexts();
    void workspaceRecord();

private:
    // Shared by all data rows and removed with the test object. No row may be named absent.png,
    // since that path stands for a file that does not exist.
    QTemporaryDir m_dir;
};

// Rows are positions in the list of placement texts. TOP and BOTTOM each take two, with and
// without components, and the slot alone leads to the first of them, so BOTTOM gives 2.
void OriginalPhotosTest::placementRowForSlot_data() {
    QTest::addColumn<QString>("slot");
    QTest::addColumn<int>("row");
    QTest::addColumn<QString>("shown");
    QTest::newRow("BOTTOM") << "BOTTOM" << 2 << "BOTTOM WITH COMPONENTS";
    QTest::newRow("MIDDLE_2") << "MIDDLE_2" << 5 << "MIDDLE 2";
    // The comparison is case-sensitive; an unknown or empty slot falls back to row 0.
    QTest::newRow("lower case") << "bottom" << 0 << "TOP WITH COMPONENTS";
    QTest::newRow("empty") << "" << 0 << "TOP WITH COMPONENTS";
}

void OriginalPhotosTest::placementRowForSlot() {
    QFETCH(QString, slot);
    QFETCH(int, row);
    QFETCH(QString, shown);
    QCOMPARE(photoPlacementRowForSlot(slot), row);
    // Ties the row to the text shown, so reordering the list without the lookup fails here.
    QCOMPARE(photoPlacementTexts().at(row), shown);
    QCOMPARE(photoPlacementTexts().size(), 7);
}

// The search starts at the number of photos plus one and goes up until an id is free. With image_1
// and image_3 it starts at 3, finds that taken and gives image_4.
void OriginalPhotosTest::nextId_data() {
    QTest::addColumn<QStringList>("ids");
    QTest::addColumn<QString>("next");
    QTest::newRow("empty project") << QStringList() << "image_1";
    QTest::newRow("image_3 is taken") << QStringList{"image_1", "image_3"} << "image_4";
    // Two photos start the search at 3, which is free; the unused image_1 lies below the start and
    // is not tried.
    QTest::newRow("a gap is not refilled below the count") << QStringList{"image_2", "image_5"} << "image_3";
    // The record still counts toward the start, 1 + 1 = 2, though its id cannot collide with an
    // image_ number.
    QTest::newRow("layer-like ids do not count") << QStringList{"layer_1"} << "image_2";
}

void OriginalPhotosTest::nextId() {
    QFETCH(QStringList, ids);
    QFETCH(QString, next);
    QList<ProjectImage> photos;
    for (const QString &id : ids)
        photos.append(photo(id));
    QCOMPARE(nextOriginalPhotoId(photos), next);
}

void OriginalPhotosTest::readingAPhotoFile_data() {
    QImage picture(64, 48, QImage::Format_RGB32);
    picture.fill(qRgb(10, 120, 200));
    const QByteArray png = encode(picture, "png");

    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<int>("outcome");
    QTest::addColumn<QSize>("size");
    QTest::newRow("PNG") << "top.png" << png << int(PhotoFileRead::Decoded) << QSize(64, 48);
    QTest::newRow("JPEG") << "top.JPG" << encode(picture, "jpeg") << int(PhotoFileRead::Decoded) << QSize(64, 48);
    // The smallest GIF there is (the toolkit reads GIF but is never handed one).
    const QByteArray gif = QByteArray::fromHex("4749463839610100010080000000000000ffffff21f90401000000002c000000000100"
                                               "01000002024401003b");
    // Content decides, not the file name. No size is reported, so it stays at the invalid -1 x -1.
    QTest::newRow("GIF named .png") << "fake.png" << gif << int(PhotoFileRead::Unreadable) << QSize(-1, -1);
    QTest::newRow("text") << "notes.png" << QByteArray("not an image") << int(PhotoFileRead::Unreadable)
                          << QSize(-1, -1);
    // 20000 * 30000 * 4 = 2,400,000,000 bytes. The size is still handed back so that a message can
    // name it.
    QTest::newRow("header over the limit")
        << "huge.png" << claimedPng(20000, 30000) << int(PhotoFileRead::OverLimit) << QSize(20000, 30000);
    // The header passes the probe; only the full decode finds that most pixels are missing.
    QImage noise(64, 48, QImage::Format_RGB32);
    // A varied pattern compresses badly, so plenty of data follows the header. A flat picture
    // might shrink so far that the cut below removes nothing.
    for (int y = 0; y < noise.height(); ++y) {
        for (int x = 0; x < noise.width(); ++x)
            noise.setPixel(x, y, qRgb((x * 37 + y * 91) % 256, (x * x + y) % 256, (x ^ y) * 5 % 256));
    }
    const QByteArray noisy = encode(noise, "png");
    // Finds the type letters of the first data chunk; everything before them, the complete header
    // included, survives the cut.
    const qsizetype pixels = noisy.indexOf("IDAT");
    // Makes sure that at least 200 bytes are really cut off; if not, the remaining rows are not
    // added.
    QVERIFY(pixels > 0 && noisy.size() > pixels + 400);
    QTest::newRow("PNG cut off after its header")
        << "cut.png" << noisy.left(pixels + 200) << int(PhotoFileRead::Undecodable) << QSize(64, 48);
    // An empty name tells the test to write no file.
    QTest::newRow("missing file") << "" << QByteArray() << int(PhotoFileRead::NotOpened) << QSize(-1, -1);
}

void OriginalPhotosTest::readingAPhotoFile() {
    QFETCH(QString, name);
    QFETCH(QByteArray, bytes);
    QFETCH(int, outcome);
    QFETCH(QSize, size);
    QString path = m_dir.filePath(QStringLiteral("absent.png"));
    if (!name.isEmpty()) {
        path = m_dir.filePath(name);
        // The QFile closes at the end of this block, which puts its bytes on disk before the read
        // below.
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }
    const PhotoFileRead read = readPhotoFile(path);
    QCOMPARE(int(read.outcome), outcome);
    QCOMPARE(read.probe.size, size);
    // Only a decoded photo carries a picture; in the other outcomes it must be null.
    QCOMPARE(read.image.isNull(), outcome != PhotoFileRead::Decoded);
    if (outcome == PhotoFileRead::Decoded) {
        QCOMPARE(read.image.size(), size);
        QCOMPARE(read.bytes, bytes);
    }
    if (outcome == PhotoFileRead::OverLimit) {
        // What the warning states: 2,400,000,000 bytes are 2288 MB against the limit of 2048 MB.
        QCOMPARE(read.probe.decodedBytes / 1048576, qint64(2288));
        QCOMPARE(imageAllocationLimitMegabytes(), 2048);
    }
}

// Row 3 is the second of the BOTTOM pair, hence WITHOUT_COMPONENTS. The file name loses its
// folder, and the format is the extension in lower case. The bytes are no picture at all, so the
// size must come from the argument.
void OriginalPhotosTest::newPhotoRecord() {
    const ProjectImage made =
        makeOriginalPhoto(QStringLiteral("image_4"), 3, QStringLiteral("/photos/board/Bottom Side.JPG"),
                          QByteArray("bytes"), QSize(5000, 4000));
    QCOMPARE(made.id(), QStringLiteral("image_4"));
    QCOMPARE(made.slot(), QStringLiteral("BOTTOM"));
    QCOMPARE(made.content(), QStringLiteral("WITHOUT_COMPONENTS"));
    QCOMPARE(made.originalFilename(), QStringLiteral("Bottom Side.JPG"));
    QCOMPARE(made.imageFormat(), QStringLiteral("jpg"));
    QCOMPARE(made.imageData(), QByteArray("bytes"));
    QCOMPARE(QSize(made.imageWidth(), made.imageHeight()), QSize(5000, 4000));
}

// Photos are compared by their bytes. Of two equal ones the lower index is returned, and -1 when
// there is none.
void OriginalPhotosTest::duplicateIsTheFirstEqualPhoto() {
    QList<ProjectImage> photos{photo(QStringLiteral("image_1")), photo(QStringLiteral("image_2")),
                               photo(QStringLiteral("image_3"))};
    photos[0].setImageData("a");
    photos[1].setImageData("b");
    photos[2].setImageData("b");
    QCOMPARE(duplicatePhotoIndex(photos, "b"), qsizetype(1));
    QCOMPARE(duplicatePhotoIndex(photos, "c"), qsizetype(-1));
}

void OriginalPhotosTest::displayModeTexts() {
    QCOMPARE(cadDisplayModeText(0), QStringLiteral("IMAGE_ONLY"));
    QCOMPARE(cadDisplayModeText(1), QStringLiteral("IMAGE_AND_CAD"));
    QCOMPARE(cadDisplayModeText(2), QStringLiteral("CAD_ONLY"));
    // An unknown number becomes the middle mode, and so does an unknown or empty text below; the
    // texts are case-sensitive.
    QCOMPARE(cadDisplayModeText(7), QStringLiteral("IMAGE_AND_CAD"));
    QCOMPARE(cadDisplayModeFromText(QStringLiteral("IMAGE_ONLY")), 0);
    QCOMPARE(cadDisplayModeFromText(QStringLiteral("CAD_ONLY")), 2);
    QCOMPARE(cadDisplayModeFromText(QStringLiteral("cad_only")), 1);
    QCOMPARE(cadDisplayModeFromText(QString()), 1);
}

void OriginalPhotosTest::workspaceRecord() {
    CADProject project;
    // With neither photos nor layers there is nothing to open, and the record says so by being
    // invalid.
    QVERIFY(!workspaceRecordToRestore(project).isValid());

    ProjectImage layer;
    layer.setId(QStringLiteral("layer_1"));
    project.layers().append(layer);
    // Layers but no photos: the first layer.
    QCOMPARE(workspaceRecordToRestore(project).id, QStringLiteral("layer_1"));
    QVERIFY(workspaceRecordToRestore(project).isLayer);

    project.images() = {photo(QStringLiteral("image_1"), QStringLiteral("BOTTOM")),
                        photo(QStringLiteral("image_2"), QStringLiteral("TOP"), QStringLiteral("WITHOUT_COMPONENTS"))};
    // image_2 is a TOP photo but without components, which is not enough to be preferred, so the
    // first photo is taken.
    QCOMPARE(workspaceRecordToRestore(project).id, QStringLiteral("image_1"));
    project.images().append(photo(QStringLiteral("image_3")));
    // image_3 matches on both slot and content and wins although it is last. Any photo goes before
    // the layers.
    QCOMPARE(workspaceRecordToRestore(project).id, QStringLiteral("image_3"));
    QVERIFY(!workspaceRecordToRestore(project).isLayer);

    // A saved id is looked up in the list its flag names; a missing one falls back.
    project.setActiveImageId(QStringLiteral("layer_1"));
    project.setActiveImageIsLayer(true);
    QCOMPARE(workspaceRecordToRestore(project).id, QStringLiteral("layer_1"));
    // The same id is now looked for among the photos, where it does not exist, so the choice falls
    // back to image_3.
    project.setActiveImageIsLayer(false);
    QCOMPARE(workspaceRecordToRestore(project).id, QStringLiteral("image_3"));
    project.setActiveImageId(QStringLiteral("image_2"));
    // A saved id that is found beats the preferred photo.
    QCOMPARE(workspaceRecordToRestore(project).id, QStringLiteral("image_2"));
}

QTEST_GUILESS_MAIN(OriginalPhotosTest)
#include "tst_originalphotos.moc"
