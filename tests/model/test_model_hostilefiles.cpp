/*
 * Tests how project files are read when their content is malformed, oversized or merely formatted
 * differently. Validation has to name the exact record that is not an object, while files from the
 * program's own writer have to open again, indented or compact. Two cheap measures are checked
 * against the real thing: the estimated written size against what the writer produces, and the
 * count of JSON containers against a simple scan. The prepared shapes at the end go through the
 * whole path of reading, saving and reading again, or are refused with a known message.
 */
#include "hostileprojectfiles.h"
#include "projectfile.h"
#include "projectfilegrowth.h"
#include "projectfixtures.h"
#include "projectvalidation.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QtTest>

using namespace ProjectFixtures;
using P = QVariantList;

// Project files from someone else: elements of the wrong type, and small files that would become huge ones.
namespace {

// Returns an empty array when the file cannot be opened, which looks the same as an empty file to
// the caller.
QByteArray readBytes(const QString &path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Opening with WriteOnly empties an existing file, so a name can be used again. The QFile closes
// on return, which flushes the bytes before the caller reads the file.
bool writeBytes(const QString &path, const QByteArray &bytes) {
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// The real board, unpacked with the Python that the build machine has anyway.
QByteArray realBoard() {
    // The environment variable takes the place of the default path, so a machine that keeps the
    // board elsewhere can still run the test.
    const QString path = qEnvironmentVariable("VELMORA_REAL_BOARD", QStringLiteral("/work/shared/boards/video.vlm.xz"));
    QProcess python;
    // The path is passed as an argument of its own and read from sys.argv, so blanks or quotes in
    // it need no escaping inside the script.
    python.start(QStringLiteral("python3"),
                 {QStringLiteral("-c"),
                  QStringLiteral("import lzma, sys; sys.stdout.buffer.write(lzma.open(sys.argv[1]).read())"), path});
    // Waits at most 60 seconds. A missing interpreter, a timeout or a failed script all end in an
    // empty array, which the caller reports as a failed test.
    if (!python.waitForFinished(60000) || python.exitCode() != 0)
        return QByteArray();
    return python.readAllStandardOutput();
}

// Parses and prints again without whitespace, so the content is the same and just the layout
// differs.
QByteArray compact(const QByteArray &json) {
    return QJsonDocument::fromJson(json).toJson(QJsonDocument::Compact);
}

} // namespace

// The class has no fields, so nothing passes from one test to the next. Tests that write files use
// a QTemporaryDir of their own, which is deleted with its contents when the test returns.
class TestModelHostileFiles : public QObject {
    Q_OBJECT

private slots:
    void nonObjectElements_data();
    void nonObjectElements();
    void programFilesOpen();
    void estimateFollowsWriter();
    void containerCount_data();
    void containerCount();
    void containerCountMatchesPlainScan();
    void hostileShapes_data();
    void hostileShapes();
};

// Pairs each place in a project where a record belongs with each kind of value that is not an
// object, so one row covers one place and one wrong type.
void TestModelHostileFiles::nonObjectElements_data() {
    QTest::addColumn<QVariantList>("path");
    QTest::addColumn<QJsonValue>("element");
    QTest::addColumn<QString>("message");

    // Where the element goes in the full project (an index one past the end appends), and what validation says.
    const QList<QPair<P, QString>> places = {
        {P{"images", 1}, "Project record 'images[1]' must be an object."},
        {P{"layers", 5}, "Project record 'layers[5]' must be an object."},
        {P{"images", 0, "vias", 0}, "Project record 'images[0].vias[0]' must be an object."},
        {P{"images", 0, "traces", 0}, "Project record 'images[0].traces[0]' must be an object."},
        {P{"images", 0, "pads", 0}, "Project record 'images[0].pads[0]' must be an object."},
        {P{"images", 0, "copper_areas", 0}, "Project record 'images[0].copper_areas[0]' must be an object."},
        {P{"images", 0, "detected_components", 0},
         "Project record 'images[0].detected_components[0]' must be an object."},
        {P{"images", 0, "via_calibration_points", 0},
         "Project record 'images[0].via_calibration_points[0]' must be an object."},
        {P{"layers", 1, "traces", 2}, "Project record 'layers[1].traces[2]' must be an object."},
        {P{"layers", 1, "traces", 0, "points", 1}, "Project record 'layers[1].traces[0].points[1]' must be an object."},
        {P{"layers", 1, "traces", 1, "corner_control_points", 0},
         "Project record 'layers[1].traces[1].corner_control_points[0]' must be an object."},
        {P{"layers", 1, "pads", 1}, "Project record 'layers[1].pads[1]' must be an object."},
        {P{"layers", 3, "vias", 0}, "Project record 'layers[3].vias[0]' must be an object."},
        {P{"layers", 1, "copper_areas", 3}, "Project record 'layers[1].copper_areas[3]' must be an object."},
        {P{"layers", 1, "copper_areas", 2, "outline", 1},
         "Project record 'layers[1].copper_areas[2].outline[1]' must be an object."},
        {P{"layers", 1, "copper_areas", 0, "void_points", 3},
         "Project record 'layers[1].copper_areas[0].void_points[3]' must be an object."},
        {P{"layers", 1, "detected_components", 0},
         "Project record 'layers[1].detected_components[0]' must be an object."},
        {P{"layers", 2, "synchronization_points", 0},
         "Project record 'layers[2].synchronization_points[0]' must be an object."},
        {P{"layers", 2, "solder_calibration_points", 0},
         "Project record 'layers[2].solder_calibration_points[0]' must be an object."},
        {P{"layers", 2, "solder_calibration_bounds", 0},
         "Project record 'layers[2].solder_calibration_bounds[0]' must be an object."},
        {P{"layers", 0, "via_calibration_bounds", 0},
         "Project record 'layers[0].via_calibration_bounds[0]' must be an object."},
        {P{"layers", 4, "mechanical_holes", 1}, "Invalid mechanical NPTH hole on layer 'outline'."},
        {P{"layers", 1, "copper_areas", 1, "copper_contact_rules", "overrides", 0},
         "Invalid or duplicate copper contact override."},
        {P{"component_instances", 0}, "Project record 'component_instances[0]' must be an object."},
        {P{"electrical_connections", 10}, "Project record 'electrical_connections[10]' must be an object."},
        {P{"via_links", 1}, "Project record 'via_links[1]' must be an object."},
        {P{"via_links", 0, "members", 1}, "Invalid project record 'via_links[0]': VIA link member must be an object."},
        {P{"patterns", 0}, "Project record 'patterns[0]' must be an object."},
        {P{"patterns", 0, "generated_objects", 0},
         "Invalid project record 'patterns[0]': Pattern generated_objects[0] must be an object."},
        {P{"measurements", 1}, "Project record 'measurements[1]' must be an object."},
    };
    // These are the JSON types other than object. The message expected for a place is the same for
    // all of them.
    const QList<QPair<const char *, QJsonValue>> elements = {
        {"number", 0}, {"string", "x"}, {"array", QJsonArray{1, 2}}, {"null", QJsonValue::Null}, {"bool", true}};
    for (const auto &place : places) {
        for (const auto &element : elements) {
            QVariantList path = place.first;
            QString name;
            // Builds a readable row name: a number becomes an index and a string a member, so
            // images, 0, vias, 0 gives ".images[0].vias[0]", and mid(1) below drops the leading
            // dot.
            for (const QVariant &step : path)
                name +=
                    step.typeId() == QMetaType::Int ? QStringLiteral("[%1]").arg(step.toInt()) : "." + step.toString();
            QTest::addRow("%s %s", qPrintable(name.mid(1)), element.first) << path << element.second << place.second;
        }
    }
}

void TestModelHostileFiles::nonObjectElements() {
    QFETCH(QVariantList, path);
    QFETCH(QJsonValue, element);
    QFETCH(QString, message);
    const QJsonObject base = documentOf(fullProject());
    // The untouched project has to pass first. Otherwise the refusal below could come from
    // something other than the one element that was changed.
    QVERIFY(validateProjectDocument(base));
    QString error;
    QVERIFY(!validateProjectDocument(changed(base, {{path, element}}), &error));
    // The whole text is compared, so the path and index in the message have to point at the
    // changed element.
    QCOMPARE(error, message);
}

// Files the program writes, indented or compacted by someone else, open as before.
void TestModelHostileFiles::programFilesOpen() {
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    QList<QPair<QString, QByteArray>> files;
    // These two are written by the program's own writer, so their text is what a user's saved file
    // would hold.
    for (const auto &[name, project] : {std::pair{"full", fullProject()}, std::pair{"stack", stackProject()}}) {
        const QString path = folder.filePath(QLatin1String(name) + ".vlm");
        QString error;
        QVERIFY2(writeProjectFile(path, project, &error), qPrintable(error));
        files.append({QLatin1String(name), readBytes(path)});
    }
    const QByteArray board = realBoard();
    // A board that cannot be unpacked fails the test and does not skip it, so a broken setup is
    // not mistaken for success.
    QVERIFY2(!board.isEmpty(), "the real board could not be unpacked");
    files.append({"real board", board});
    // The count is taken once before the loop because the body appends to the same list. Asking
    // for size() on each round would compact the compacted copies without end.
    for (qsizetype i = 0, count = files.size(); i < count; ++i)
        files.append({files.at(i).first + " compact", compact(files.at(i).second)});

    for (const auto &[name, bytes] : files) {
        // The same two file names serve every round, since each write replaces the former content.
        const QString path = folder.filePath(QStringLiteral("in.vlm"));
        QVERIFY(writeBytes(path, bytes));
        CADProject project;
        QString error;
        QVERIFY2(readProjectFile(path, &project, &error), qPrintable(name + ": " + error));
        const QString saved = folder.filePath(QStringLiteral("saved.vlm"));
        // Saving goes to a second name, so the input stays as it was and the result can be
        // compared with the bytes that were read.
        QVERIFY2(writeProjectFile(saved, project, &error), qPrintable(name + ": " + error));
        // Saving an opened file changes nothing: the real board comes back byte for byte.
        if (name == QLatin1String("real board"))
            QVERIFY(readBytes(saved) == bytes);
        // The estimate never exceeds what is written, so that it cannot refuse a file for growth it lacks.
        const qint64 estimate = estimateWrittenProjectBytes(QJsonDocument::fromJson(bytes).object());
        // The estimate is made from the parsed input, while the size is that of the saved file,
        // which is indented even when the input was compact.
        QVERIFY2(estimate <= QFileInfo(saved).size(), qPrintable(name));
    }
}

// Elements holding only defaults are what the estimate weighs: it comes close to what the writer writes.
void TestModelHostileFiles::estimateFollowsWriter() {
    // Builds a JSON array by repeating one text: "{}" three times gives [{},{},{}], and a count of
    // 0 gives [].
    const auto repeatedList = [](const QByteArray &element, int count) {
        QByteArray list = "[";
        for (int i = 0; i < count; ++i)
            list += (i ? "," : "") + element;
        return list + "]";
    };
    // The same lists go into the image and into the layer below, so each of these record kinds is
    // weighed in both places.
    const QByteArray record = "\"vias\":" + repeatedList("{}", 400) +
                              ",\"traces\":" + repeatedList("{\"points\":[{},{}]}", 200) +
                              ",\"pads\":" + repeatedList("{\"width\":1,\"height\":1}", 100) +
                              ",\"copper_areas\":" + repeatedList("{\"outline\":[{},{},{}]}", 100) +
                              ",\"detected_components\":" + repeatedList("{}", 100) +
                              ",\"via_calibration_points\":" + repeatedList("{}", 300);
    // The shared head leaves the root object open for further members, and the last "}]}" closes
    // the layer, the list of layers and the root.
    const QByteArray text =
        HostileProjectFiles::kDocumentHead + "\"images\":[{\"id\":\"p\"," + record +
        "}],\"layers\":[{\"id\":\"L\",\"mechanical_holes\":[],\"synchronization_points\":" + repeatedList("{}", 100) +
        "," + record + "}]}";
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("defaults.vlm"));
    QVERIFY(writeBytes(path, text));
    CADProject project;
    QString error;
    QVERIFY2(readProjectFile(path, &project, &error), qPrintable(error));
    // Saves over the input, so the size taken next is that of the written project and not of the
    // short text.
    QVERIFY2(writeProjectFile(path, project, &error), qPrintable(error));
    const qint64 written = QFileInfo(path).size();
    // Uses the original short text, in which the defaults are not spelled out, so the estimate has
    // to account for what the writer will add.
    const qint64 estimate = estimateWrittenProjectBytes(QJsonDocument::fromJson(text).object());
    // The estimate has to lie between 95 and 100 percent of the real size: for 1000 bytes written,
    // from 950 to 1000. Too high could refuse a good file, and too low would let growth through.
    QVERIFY2(estimate <= written && estimate >= written * 95 / 100,
             qPrintable(QStringLiteral("estimate %1, written %2").arg(estimate).arg(written)));
}

void TestModelHostileFiles::containerCount_data() {
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<qint64>("containers");
    // The outer object, the array, the empty object and the empty array make 4. Closing brackets
    // do not count.
    QTest::newRow("nested") << QByteArray(R"({"a":[1,{},[]]})") << qint64(4);
    // Brackets inside strings are text, in keys as well as in values, so just the outer array and
    // the one object count.
    QTest::newRow("brackets in strings") << QByteArray(R"(["[{", "]}", {"{": "["}])") << qint64(2);
    QTest::newRow("escaped quotes") << QByteArray(R"([""[", "\", {}, "\"{"])") << qint64(2);
    // The string is still open when the input ends, so its three brackets stay text and the count
    // is the array and the empty object.
    QTest::newRow("ends inside a string") << QByteArray(R"([{}, "[[[)") << qint64(2);
    // The backslash is the last byte, so there is nothing after it to skip, and the count must not
    // step past the end.
    QTest::newRow("ends after a backslash") << QByteArray("[\"\\") << qint64(1);
    QTest::newRow("empty") << QByteArray() << qint64(0);
}

void TestModelHostileFiles::containerCount() {
    QFETCH(QByteArray, json);
    QFETCH(qint64, containers);
    // The count works on raw bytes, so the input need not be valid JSON, and broken text still has
    // one definite answer.
    QCOMPARE(countJsonContainers(json), containers);
}

// The count skips strings in large steps; a plain scan of one character at a time must agree.
void TestModelHostileFiles::containerCountMatchesPlainScan() {
    // The reference: a quote switches between inside and outside, and a backslash inside a string
    // skips the character after it. Outside a string a backslash means nothing.
    const auto plainScan = [](const QByteArray &json) {
        qint64 containers = 0;
        bool inString = false;
        for (qsizetype i = 0; i < json.size(); ++i) {
            const char c = json.at(i);
            if (inString && c == '\\')
                ++i;
            else if (c == '"')
                inString = !inString;
            else if (!inString && (c == '{' || c == '['))
                ++containers;
        }
        return containers;
    };
    // A fixed seed gives the same texts on every run, so a mismatch can be repeated.
    QRandomGenerator random(17);
    // Holds the characters the scan reacts to and a few neutral ones, so short random texts are
    // full of open strings and escapes.
    const char alphabet[] = "{}[]\"\\a:,";
    for (int round = 0; round < 20000; ++round) {
        // The upper bound is excluded, so the lengths run from 1 to 39.
        QByteArray json(random.bounded(1, 40), ' ');
        for (char &c : json)
            c = alphabet[random.bounded(int(sizeof alphabet) - 1)];
        // sizeof counts the terminating zero, and the subtraction above keeps that byte out of the
        // texts.
        QCOMPARE(countJsonContainers(json), plainScan(json));
    }
}

void TestModelHostileFiles::hostileShapes_data() {
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QString>("refusal"); // the start of the message; empty when the file opens
    // The shapes and their expected refusals come from a shared list, so a shape added there is
    // tested here without further change.
    for (const HostileProjectFiles::Shape &shape : HostileProjectFiles::shapes())
        QTest::newRow(shape.name) << shape.text << shape.refusal;
}

// Each file is refused before anything is built, or opens and saves into at most a few times its size.
void TestModelHostileFiles::hostileShapes() {
    QFETCH(QByteArray, text);
    QFETCH(QString, refusal);
    // Guards the shape itself: one that came out too small would pass without showing anything
    // about large files.
    QVERIFY(text.size() >= HostileProjectFiles::kBytes);
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("hostile.vlm"));
    QVERIFY(writeBytes(path, text));

    CADProject project;
    // Gives the project a mark that a refused read must leave in place. Reading into it before the
    // refusal would lose the name.
    project.setName(QStringLiteral("kept"));
    QString error;
    const bool opened = readProjectFile(path, &project, &error);
    if (!refusal.isEmpty()) {
        QVERIFY(!opened);
        // Compares the start of the message alone, and prints at most 300 characters of it in case
        // it quotes the input.
        QVERIFY2(error.startsWith(refusal), qPrintable(error.left(300)));
        QCOMPARE(project.name(), QStringLiteral("kept"));
        return;
    }
    QVERIFY2(opened, qPrintable(error.left(300)));
    const QString saved = folder.filePath(QStringLiteral("saved.vlm"));
    QVERIFY2(writeProjectFile(saved, project, &error), qPrintable(error));
    const qint64 savedBytes = QFileInfo(saved).size();
    // A file may grow when its defaults are written out, but to no more than four times its size.
    QVERIFY2(savedBytes <= 4 * text.size(), qPrintable(QStringLiteral("%1 bytes saved").arg(savedBytes)));
    CADProject again;
    // The saved file has to open as well, so the writer cannot produce something the reader then
    // refuses.
    QVERIFY2(readProjectFile(saved, &again, &error), qPrintable(error));
}

QTEST_GUILESS_MAIN(TestModelHostileFiles)
#include "test_model_hostilefiles.moc"
