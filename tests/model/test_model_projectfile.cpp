/*
 * Tests reading and writing of project files, mostly against a reference: completeDocument puts
 * the image data into the built document, indented turns it into bytes, and the tests compare
 * those with the file or, through sameProject, with another project. Fixtures give valid projects,
 * which the failure cases then damage to learn the exact error text. A failing call must leave the
 * target project and the old file as they were. Tests that touch files work in temporary folders;
 * the working directory, the file size limit and a signal handler belong to the whole process, so
 * they are put back after use.
 */
#include "objectkindtext.h"
#include "projectfile.h"
#include "projectfixtures.h"
#include "projectvalidation.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QRandomGenerator>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

#include <algorithm>
#include <csignal>
#include <sys/resource.h>
#include <unistd.h>

using namespace ProjectFixtures;
using P = QVariantList;

// Makes the type usable as a QtTest data column, which invalidProjectWritesNothing_data needs for
// its projects.
Q_DECLARE_METATYPE(CADProject)

namespace {

// An unreadable file and an empty one both give an empty array, so an empty result does not tell
// the two apart.
QByteArray readBytes(const QString &path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QByteArray();
    return file.readAll();
}

// Counts a short write as a failure. The file is closed when the function returns, so the caller
// can hand the path on at once.
bool writeBytes(const QString &path, const QByteArray &bytes) {
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// The document the program would write, with every image's bytes in place: what QJsonDocument makes of it is
// the reference for the bytes of the file.
QJsonObject completeDocument(const CADProject &project) {
    ProjectDocument document;
    // A project that cannot be built gives an empty object. invalidProjectWritesNothing uses that
    // to skip its second check, and sameProject is meaningful only for projects that build.
    if (!buildProjectDocument(project, QStringLiteral("0"), &document))
        return QJsonObject();
    QJsonObject root = document.root;
    // Qt's JSON containers are values: toArray, at and toObject yield copies. The changed record
    // therefore goes back into the array and the array into the root, or the placeholders would
    // stay in the document.
    for (const char *key : {"images", "layers"}) {
        QJsonArray records = root.value(QLatin1String(key)).toArray();
        for (qsizetype i = 0; i < records.size(); ++i) {
            QJsonObject record = records.at(i).toObject();
            // Only the data key is matched, so a name that happens to equal a placeholder keeps
            // its text; placeholderTextsInTheProject depends on this.
            for (const ProjectDocument::EmbeddedData &data : document.embeddedData) {
                if (record.value("data").toString() == data.placeholder)
                    record.insert("data", QString::fromLatin1(data.bytes.toBase64()));
            }
            records.replace(i, record);
        }
        root.insert(QLatin1String(key), records);
    }
    return root;
}

// QJsonDocument sorts the keys, indents by four spaces and ends with a newline, so equal documents
// give equal bytes.
QByteArray indented(const QJsonObject &root) {
    return QJsonDocument(root).toJson(QJsonDocument::Indented);
}

// The full project with 300 more traces, pads and VIAs on its top copper layer: the save makes, writes and checks
// such lists in several runs.
CADProject withLongLists() {
    CADProject project = fullProject();
    ProjectImage &top = project.layers()[1];
    // The lists are edited as local copies and reach the layer through the set calls at the end.
    // The first element is the model for each new one, so the additions are as valid as it is and
    // need just an ID of their own.
    QList<CADTrace> traces = top.traces();
    QList<CADPad> pads = top.pads();
    QList<CADVia> vias = top.vias();
    for (int i = 0; i < 300; ++i) {
        // fullProject brings two traces, so trace_more_0 lands at index 2 and trace_more_248 at
        // index 250. The rows with a fault in a later run count on this shift.
        CADTrace trace = traces.at(0);
        trace.id = QStringLiteral("trace_more_%1").arg(i);
        traces.append(trace);
        CADPad pad = pads.at(0);
        pad.id = QStringLiteral("pad_more_%1").arg(i);
        pads.append(pad);
        CADVia via = vias.at(0);
        via.id = QStringLiteral("via_more_%1").arg(i);
        // The copy leaves its model's link; otherwise 300 more VIAs of the same layer would claim
        // one link ID.
        via.inter_layer_link_id.clear();
        vias.append(via);
    }
    top.setTraces(traces);
    top.setPads(pads);
    top.setVias(vias);
    return project;
}

// Two projects are the same when they make the same complete document.
bool sameProject(const CADProject &a, const CADProject &b) {
    return indented(completeDocument(a)) == indented(completeDocument(b));
}

// A fixed seed gives the same bytes on each run, so a failure can be repeated. The array starts
// uninitialized, which is fine because the loop sets each byte, with values from 0 to 255.
QByteArray randomBytes(qsizetype size, quint32 seed) {
    QRandomGenerator generator(seed);
    QByteArray bytes(size, Qt::Uninitialized);
    for (qsizetype i = 0; i < size; ++i)
        bytes[i] = char(generator.bounded(256));
    return bytes;
}

// Limits the size of files this process writes, for the lifetime of the object.
class FileSizeLimit {
public:
    // Past the soft limit the kernel sends SIGXFSZ, which ends the process by default. With the
    // signal ignored, the write call fails instead and the code under test can report it, so the
    // handler is set before the limit.
    explicit FileSizeLimit(rlim_t bytes) {
        m_previousHandler = std::signal(SIGXFSZ, SIG_IGN);
        getrlimit(RLIMIT_FSIZE, &m_previous);
        rlimit limit = m_previous;
        // Only the soft limit is lowered. The hard one stays, so a process without privileges may
        // raise the soft limit again in the destructor.
        limit.rlim_cur = bytes;
        m_active = setrlimit(RLIMIT_FSIZE, &limit) == 0;
    }
    // The limit goes back first: while it is in force, the signal must remain ignored.
    ~FileSizeLimit() {
        setrlimit(RLIMIT_FSIZE, &m_previous);
        std::signal(SIGXFSZ, m_previousHandler);
    }
    // False when setrlimit refused the value; writes are then not cut short, and a test that waits
    // for a failed write has to be skipped.
    bool isActive() const { return m_active; }

private:
    rlimit m_previous{};
    void (*m_previousHandler)(int) = nullptr;
    bool m_active = false;
};

// Lets Python's json module judge the file, so that a reader other than Qt's has its say. The
// depth count drops before a closing line is measured and rises after an opening one: after a line
// that ends in { at depth 0, the next member must have 4 spaces. Booleans are ruled out by hand
// because bool is a subclass of int in Python. Findings are gathered and printed with exit code 0,
// while a file that does not parse raises an exception and gives another code, so the caller looks
// at both.
const char *const kOutsideReaderScript = R"PY(
import base64, json, re, sys

path, photo_path = sys.argv[1], sys.argv[2]
raw = open(path, 'rb').read()
text = raw.decode('utf-8')
problems = []

def pairs(items):
    keys = [k for k, _ in items]
    if keys != sorted(keys):
        problems.append('keys out of order: %r' % keys)
    return dict(items)

document = json.loads(text, object_pairs_hook=pairs)

depth = 0
for number, line in enumerate(text.split('\n')[:-1], 1):
    stripped = line.lstrip(' ')
    if stripped.startswith('}') or stripped.startswith(']'):
        depth -= 1
    if len(line) - len(stripped) != 4 * depth:
        problems.append('line %d indented by %d, expected %d' % (number, len(line) - len(stripped), 4 * depth))
        break
    if stripped.endswith('{') or stripped.endswith('['):
        depth += 1
if not text.endswith('}\n'):
    problems.append('document does not end with a closing brace and a newline')

# Integer fields must be JSON integers, spelled without a fraction.
def expect_int(value, where):
    if isinstance(value, bool) or not isinstance(value, int):
        problems.append('%s written as %r' % (where, value))

record_integers = ['width', 'height', 'canvas_rotation_degrees', 'canvas_rotation_pivot_anchor',
                   'calibration_start_x', 'calibration_start_y', 'calibration_end_x', 'calibration_end_y',
                   'control_point_x', 'control_point_y', 'alignment_point_x', 'alignment_point_y']
for kind in ('images', 'layers'):
    for index, record in enumerate(document[kind]):
        where = '%s[%d]' % (kind, index)
        for key in record_integers:
            expect_int(record[key], where + '.' + key)
        expect_int(record['source_view']['rotation'], where + '.source_view.rotation')
        for trace in record['traces']:
            for point in trace['points']:
                expect_int(point['x'], where + '.traces.points.x')
                expect_int(point['y'], where + '.traces.points.y')
            expect_int(trace['corner_target_index'], where + '.traces.corner_target_index')
        for pad in record['pads']:
            for key in ('x', 'y', 'width', 'height'):
                expect_int(pad[key], where + '.pads.' + key)
        for area in record['copper_areas']:
            for point in area['outline']:
                expect_int(point['x'], where + '.copper_areas.outline.x')
        if kind == 'layers':
            expect_int(record['gerber_layer_index'], where + '.gerber_layer_index')
            expect_int(record['photo_underlay_rotation_pivot'], where + '.photo_underlay_rotation_pivot')
            expect_int(record['synchronization_point_count'], where + '.synchronization_point_count')
for pattern in document['patterns']:
    for key in ('element_count', 'columns', 'rows', 'revision'):
        expect_int(pattern[key], 'patterns.' + key)
for measurement in document['measurements']:
    expect_int(measurement['revision'], 'measurements.revision')
for match in re.finditer(rb'"(gerber_layer_index|element_count|canvas_rotation_degrees|synchronization_point_count)": ([^,\n]*)', raw):
    if b'.' in match.group(2) or b'e' in match.group(2):
        problems.append('number %s spelled %r' % (match.group(1), match.group(2)))

photo = open(photo_path, 'rb').read()
data = document['images'][0]['data']
if base64.b64decode(data, validate=True) != photo:
    problems.append('photo data differs from the photo file')
if '\n' in data or len(data) % 4 != 0:
    problems.append('photo data is not padded Base64 on one line')

print('\n'.join(problems) if problems else 'OK')
)PY";

} // namespace

// A slot with a _data partner runs once for each row of that partner and fetches its values with
// QFETCH; the other slots run once.
class TestModelProjectFile : public QObject {
    Q_OBJECT

private slots:
    void blankPath();
    void readFailures_data();
    void readFailures();
    void unreadableFile();
    void roundTrip();
    void formsReadAlike_data();
    void formsReadAlike();
    void bytesMatchTheJsonWriter();
    void numberNotFiniteWrittenAsNull();
    void placeholderTextsInTheProject();
    void emptyProjectDocument();
    void versionRule_data();
    void versionRule();
    void writtenVersions();
    void invalidProjectWritesNothing_data();
    void invalidProjectWritesNothing();
    void failedWriteKeepsOldFile();
    void writeTargetFailures();
    void unknownRootKeyDropped();
    void workspaceOnReading_data();
    void workspaceOnReading();
    void viaLinksDerivedFromLayers();
    void outsideJsonReader();
};

void TestModelProjectFile::blankPath() {
    QTemporaryDir dir;
    // A path of blanks is relative, so a file made from it would appear in the current folder. The
    // test moves into an empty folder to be able to see that.
    const QString previous = QDir::currentPath();
    QVERIFY(QDir::setCurrent(dir.path()));
    CADProject project = fullProject();
    const CADProject before = project;
    // Starts with a text so that a call which leaves the error untouched is noticed.
    QString error = "stale";
    QVERIFY(!readProjectFile("   ", &project, &error));
    QCOMPARE(error, QStringLiteral("Project file path is empty."));
    QVERIFY(!writeProjectFile(" \t", project, &error));
    QCOMPARE(error, QStringLiteral("Project file path is empty."));
    // The error argument may be left out, also when the call fails.
    QVERIFY(!writeProjectFile("", project));
    QVERIFY(QDir(dir.path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries | QDir::Hidden).isEmpty());
    QVERIFY(sameProject(project, before));
    // The working directory is shared with the tests that follow, and this folder is deleted on
    // return.
    QVERIFY(QDir::setCurrent(previous));
}

void TestModelProjectFile::readFailures_data() {
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QString>("message");

    const QByteArray full = indented(completeDocument(fullProject()));
    const QByteArray truncated = full.left(full.size() / 2);
    QJsonParseError parseError;
    // Offset and text are taken from Qt's own parser on the same bytes, so the expected message
    // follows the Qt in use.
    QJsonDocument::fromJson(truncated, &parseError);
    QTest::newRow("empty") << QByteArray() << "Project file is empty.";
    QTest::newRow("cut in the middle")
        << truncated
        << QStringLiteral("Invalid project JSON at offset %1: %2").arg(parseError.offset).arg(parseError.errorString());
    QTest::newRow("not JSON") << QByteArray("PK\x03\x04 zip") << "Invalid project JSON at offset 1: illegal value";
    // 1e400 is beyond the range of a double, which ends near 1.8e308. The number starts after 48
    // characters and is five long, so the reported offset of 53 is the place just behind it.
    QTest::newRow("huge number") << QByteArray(R"({"format_version": "0.14", "passport": {}, "x": 1e400})")
                                 << "Invalid project JSON at offset 53: illegal number";
    QTest::newRow("array root") << QByteArray("[]") << "Project root must be a JSON object.";
    QTest::newRow("array of objects root")
        << QByteArray("[{\"format_version\": \"0.14\"}]") << "Project root must be a JSON object.";
    // Well-formed JSON with an object as root, so the refusal comes from the project's own rules
    // and carries no offset.
    QTest::newRow("invalid document") << QByteArray(R"({"format_version": "0.14"})")
                                      << "Project passport is missing or invalid.";
    // The text is parsed to its end before any record is judged.
    const QByteArray refusedThenCut =
        indented(changed(completeDocument(fullProject()), {{P{"layers", 1, "id"}, ""}})).append("]");
    // The layer with the empty ID would be refused by itself, yet the extra bracket behind the
    // closing brace is what gets reported. parseError is reused, so this call has to come before
    // the row that quotes it.
    QJsonDocument::fromJson(refusedThenCut, &parseError);
    QTest::newRow("a refused record, then a fault of the text")
        << refusedThenCut
        << QStringLiteral("Invalid project JSON at offset %1: %2").arg(parseError.offset).arg(parseError.errorString());
    // Keys are sorted, so the measurements follow the images and layers in the file. A reader that
    // filled the caller's project as it went would have changed it by then.
    QTest::newRow("later record invalid")
        << indented(changed(completeDocument(fullProject()), {{P{"measurements", 0, "layer_id"}, "gone"}}))
        << "Project measurement 'measurement_1' references missing working layer 'gone'.";
}

void TestModelProjectFile::readFailures() {
    QFETCH(QByteArray, content);
    QFETCH(QString, message);
    QTemporaryDir dir;
    const QString path = dir.filePath("board.vlm");
    QVERIFY(writeBytes(path, content));
    // Starts filled, since clearing or partly replacing the target before the failure would go
    // unnoticed with an empty project.
    CADProject project = fullProject();
    const CADProject before = project;
    QString error = "stale";
    QVERIFY(!readProjectFile(path, &project, &error));
    QCOMPARE(error, message);
    QVERIFY(sameProject(project, before));
}

void TestModelProjectFile::unreadableFile() {
    QTemporaryDir dir;
    CADProject project = fullProject();
    const CADProject before = project;
    QString error;

    QVERIFY(!readProjectFile(dir.filePath("missing.vlm"), &project, &error));
    // The fixed text is 33 characters long, so a longer message also carries a reason.
    QVERIFY2(error.startsWith("Cannot open project for reading: ") && error.size() > 33, qPrintable(error));
    // A folder is reported as something that cannot be opened, not as a failed read.
    QVERIFY(!readProjectFile(dir.path(), &project, &error));
    QVERIFY2(error.startsWith("Cannot open project for reading: "), qPrintable(error));

    // Opens like a file and fails while being read.
    if (QFile::exists("/proc/self/mem")) {
        QVERIFY(!readProjectFile("/proc/self/mem", &project, &error));
        // A failed read has a message of its own, apart from the failed open; 26 is the length of
        // its fixed part.
        QVERIFY2(error.startsWith("Cannot read project data: ") && error.size() > 26, qPrintable(error));
    }

    // Root may read a file whatever its permission bits say, so the case means something only for
    // other users.
    if (geteuid() != 0) {
        const QString path = dir.filePath("locked.vlm");
        QVERIFY(writeProjectFile(path, fullProject()));
        QVERIFY(QFile::setPermissions(path, QFileDevice::Permissions()));
        QVERIFY(!readProjectFile(path, &project, &error));
        QVERIFY2(error.startsWith("Cannot open project for reading: "), qPrintable(error));
    }
    QVERIFY(sameProject(project, before));
}

void TestModelProjectFile::roundTrip() {
    QTemporaryDir dir;
    const QString path = dir.filePath("board.vlm");
    const CADProject original = fullProject();
    QString error = "stale";
    QVERIFY2(writeProjectFile(path, original, &error), qPrintable(error));
    QVERIFY(error.isEmpty());
    const QByteArray first = readBytes(path);

    CADProject read;
    QVERIFY2(readProjectFile(path, &read, &error), qPrintable(error));
    QVERIFY(error.isEmpty());
    // sameProject compares what gets written and cannot see a value that the writer leaves out.
    // The checks after it therefore look at the members themselves.
    QVERIFY(sameProject(read, original));
    QCOMPARE(read.images().at(0).imageData(), original.images().at(0).imageData());
    QCOMPARE(read.layers().at(0).imageData(), original.layers().at(0).imageData());
    QCOMPARE(read.name(), QStringLiteral("Плата управления"));
    QCOMPARE(read.softwareVersion(), QStringLiteral("1.2"));
    QCOMPARE(read.electricalConnections(), original.electricalConnections());
    QCOMPARE(read.componentInstances(), original.componentInstances());
    QCOMPARE(read.patterns(), original.patterns());
    QCOMPARE(read.measurements(), original.measurements());
    QCOMPARE(read.manufacturerRules(), original.manufacturerRules());
    QVERIFY(read.solderMaskSettings() == original.solderMaskSettings());
    QCOMPARE(read.viaLinks().size(), 2);
    QCOMPARE(read.viaLinks().at(0), original.viaLinks().at(0));
    QCOMPARE(read.activeImageId(), QStringLiteral("cad_top"));
    QVERIFY(read.hasSavedView());
    QCOMPARE(read.viewCenter(), QPointF(120.25, -4));

    // The same project again, and the project read back, give the same bytes.
    QVERIFY(writeProjectFile(path, original));
    QCOMPARE(readBytes(path), first);
    QVERIFY(writeProjectFile(path, read));
    QCOMPARE(readBytes(path), first);
}

// Any form of the same document opens as the same project: the program's own, compact, and forms that the reader
// leaves to the JSON parser whole (a byte order mark, an escaped key), and keys given twice (the last holds).
void TestModelProjectFile::formsReadAlike_data() {
    QTest::addColumn<QByteArray>("content");
    const QByteArray own = indented(completeDocument(fullProject()));
    QTest::newRow("the program's") << own;
    QTest::newRow("compact") << QJsonDocument(completeDocument(fullProject())).toJson(QJsonDocument::Compact);
    QTest::newRow("byte order mark") << QByteArray("\xEF\xBB\xBF") + own;
    QByteArray escaped = own;
    QTest::newRow("escaped key") << escaped.replace("\"traces\"", "\"\\u0074races\"");
    QByteArray repeated = own;
    // The added values are empty or of a wrong type and stand before the real keys. A reader that
    // judged them, or kept the first of two, would refuse the file or lose the images.
    repeated.replace(own.indexOf('{'), 1,
                     "{\"layers\": [7], \"via_links\": {}, \"electrical_connections\": [{\"id\": 1}], \"images\": [],");
    QTest::newRow("keys given twice") << repeated;
    QByteArray repeatedInRecord = own;
    // Finds the first brace after the images key, which opens the first image record. The extra
    // keys go right behind it, ahead of the record's own.
    const qsizetype photo = own.indexOf('{', own.indexOf("\"images\""));
    repeatedInRecord.insert(photo + 1, "\"traces\": [1], \"data\": \"\", \"pads\": 3, ");
    QTest::newRow("record keys given twice") << repeatedInRecord;
}

void TestModelProjectFile::formsReadAlike() {
    QFETCH(QByteArray, content);
    QTemporaryDir dir;
    const QString path = dir.filePath("board.vlm");
    QVERIFY(writeBytes(path, content));
    CADProject read;
    QString error = "stale";
    QVERIFY2(readProjectFile(path, &read, &error), qPrintable(error));
    QVERIFY(error.isEmpty());
    QVERIFY(sameProject(read, fullProject()));
}

void TestModelProjectFile::bytesMatchTheJsonWriter() {
    QTemporaryDir dir;
    const QString path = dir.filePath("board.vlm");
    CADProject project = withLongLists();
    // Large enough for several encoding chunks, and a length that needs padding.
    project.images()[0].setImageData(randomBytes(3 * 256 * 1024 * 2 + 7, 11));
    // The first image has 1572871 bytes, which is 3 x 524290 + 1, and 1000 is 3 x 333 + 1. Each
    // leaves one byte over, so each Base64 text ends in two padding signs.
    project.layers()[0].setImageData(randomBytes(1000, 12));
    QVERIFY(writeProjectFile(path, project));
    const QByteArray bytes = readBytes(path);
    // First the bytes against the reference, then a check that needs no reference: parsing the
    // file and writing it again with Qt must change nothing.
    QCOMPARE(bytes, indented(completeDocument(project)));
    QCOMPARE(QJsonDocument::fromJson(bytes).toJson(QJsonDocument::Indented), bytes);
}

// A number the reader ignores may be written although it is not finite: as null, like the JSON writer does.
void TestModelProjectFile::numberNotFiniteWrittenAsNull() {
    QTemporaryDir dir;
    const QString path = dir.filePath("board.vlm");
    CADProject project = fullProject();
    project.images()[0].setImageData(randomBytes(5000, 13));
    QList<CADTrace> traces = project.layers()[1].traces();
    // The reader puts up with a null here. A view_scale that is not finite is refused instead, as
    // a row of invalidProjectWritesNothing_data shows.
    traces[0].confidence = qQNaN();
    project.layers()[1].setTraces(traces);
    QString error;
    QVERIFY2(writeProjectFile(path, project, &error), qPrintable(error));
    const QByteArray bytes = readBytes(path);
    QCOMPARE(bytes, indented(completeDocument(project)));
    // Makes sure the case was reached: the comparison above would also pass if the field were
    // absent on both sides.
    QVERIFY(bytes.contains("\"confidence\": null"));
}

// A text of the project may look just like a placeholder. If the save took such a name for one,
// image data would land in the name or miss its own place, and the file would differ from the
// reference.
void TestModelProjectFile::placeholderTextsInTheProject() {
    QTemporaryDir dir;
    const QString path = dir.filePath("board.vlm");
    CADProject project = fullProject();
    const QString prefix = embeddedDataPlaceholderPrefix();
    // The texts equal the placeholders of the first build and of the first salt that avoids them.
    project.setName(prefix + QStringLiteral("0-0") + QChar(0x0001));
    project.setModel(prefix + QStringLiteral("11-1") + QChar(0x0001));
    // A quote stands before the placeholder text inside the name, so a quote followed by that text
    // does not prove that a value begins there.
    project.layers()[1].setName(QStringLiteral("x\"") + prefix + QStringLiteral("0-1") + QChar(0x0001));
    QVERIFY(writeProjectFile(path, project));
    QCOMPARE(readBytes(path), indented(completeDocument(project)));
    CADProject read;
    QVERIFY(readProjectFile(path, &read));
    QCOMPARE(read.name(), project.name());
    QCOMPARE(read.model(), project.model());
    QCOMPARE(read.layers().at(1).name(), project.layers().at(1).name());
    QCOMPARE(read.images().at(0).imageData(), project.images().at(0).imageData());
    QCOMPARE(read.layers().at(0).imageData(), project.layers().at(0).imageData());
}

void TestModelProjectFile::emptyProjectDocument() {
    QTemporaryDir dir;
    const QString path = dir.filePath("empty.vlm");
    // A project with nothing set is valid. Unset optional settings are left out of the file, while
    // empty lists are still written, as empty arrays.
    QVERIFY(writeProjectFile(path, CADProject()));
    const QJsonObject root = QJsonDocument::fromJson(readBytes(path)).object();
    QCOMPARE(root.value("format_version").toString(), QStringLiteral("0.14"));
    QVERIFY(!root.contains("manufacturer_rules"));
    QVERIFY(!root.contains("solder_mask_settings"));
    for (const char *key :
         {"images", "layers", "electrical_connections", "component_instances", "patterns", "measurements", "via_links"})
        QVERIFY2(root.value(QLatin1String(key)).isArray() && root.value(QLatin1String(key)).toArray().isEmpty(), key);
    // QJsonObject::keys comes sorted, hence the alphabetical list. Comparing the full list fails
    // on an extra key as well as on a missing one.
    QCOMPARE(root.value("passport").toObject().keys(), (QStringList{"category", "hardwareVersion", "manufacturer",
                                                                    "model", "name", "partNumber", "softwareVersion"}));
    // Compares the object as a whole, so a new workspace field fails this test until its default
    // is listed.
    QCOMPARE(root.value("workspace").toObject(), (QJsonObject{{"active_image_id", ""},
                                                              {"active_image_is_layer", false},
                                                              {"cad_display_mode", "IMAGE_AND_CAD"},
                                                              {"has_saved_view", false},
                                                              {"view_scale", 0},
                                                              {"view_center_x", 0},
                                                              {"view_center_y", 0}}));
}

void TestModelProjectFile::versionRule_data() {
    QTest::addColumn<int>("feature");
    QTest::addColumn<QString>("version");
    // Features added one at a time to an empty project (see versionRule).
    QTest::newRow("nothing") << 0 << "0.14";
    // The newest feature present decides the version. The last row shows it: a GND plane asks for
    // 0.18 and a solder mask for 0.21, and the result is 0.21.
    QTest::newRow("through stack") << 1 << "0.16";
    QTest::newRow("manufacturer profile") << 2 << "0.17";
    QTest::newRow("GND plane") << 3 << "0.18";
    QTest::newRow("copper void") << 4 << "0.19";
    // Three features share 0.20 and are tried one by one, so that none is hidden by another.
    QTest::newRow("explicit copper rules") << 5 << "0.20";
    QTest::newRow("confirmed VIA net") << 6 << "0.20";
    QTest::newRow("isolated stack layer") << 7 << "0.20";
    QTest::newRow("solder mask") << 8 << "0.21";
    QTest::newRow("contact rules") << 9 << "0.22";
    QTest::newRow("area contact") << 10 << "0.23";
    // The start of an override key is matched by case. Area:b is not taken for an area contact,
    // and the version stays at the 0.22 that the contact rules ask for.
    QTest::newRow("Area contact in other case") << 11 << "0.22";
    QTest::newRow("COPPER_AREA_AREA") << 12 << "0.23";
    // The kind text is matched by case too, so this spelling raises nothing.
    QTest::newRow("copper_area_area") << 13 << "0.14";
    // The same area raises the version on a working layer and not on a photo.
    QTest::newRow("GND plane on a photo") << 14 << "0.14";
    QTest::newRow("GND plane and solder mask") << 15 << "0.21";
}

void TestModelProjectFile::versionRule() {
    QFETCH(int, feature);
    QFETCH(QString, version);
    CADProject project;
    // The links are handed over beside the project, so a link feature can be tried while the
    // project itself has no layers.
    QList<ViaLinking::Link> links;
    ProjectImage layer;
    CopperArea area = makeRectangleCopperArea("a", QPoint(0, 0), QPoint(10, 10));
    // Gives the project one layer with one area. It stores the area as it is at the call, so the
    // flags have to be set before.
    const auto withArea = [&](const CopperArea &a) {
        layer.setCopperAreas({a});
        project.layers() = {layer};
    };
    ViaLinking::Link stackLink = throughLink();
    SolderMaskSettings mask;
    mask.minimumWebMillimeters = 0.2;
    switch (feature) {
    case 1:
        links = {stackLink};
        break;
    case 2:
        project.setManufacturerRules(ManufacturerRules{"Fab", 0.1, 0, 0, 0, 0});
        break;
    case 3:
        area.ground_plane = true;
        withArea(area);
        break;
    case 4:
        area.copper_void = true;
        withArea(area);
        break;
    case 5:
        area.explicit_copper_rules = true;
        withArea(area);
        break;
    case 6:
        // through_stack is optional and is dereferenced in this case and the next, so throughLink
        // has to return a link that has one, with at least two layers.
        stackLink.through_stack->confirmed_net = "GND";
        links = {stackLink};
        break;
    case 7:
        stackLink.through_stack->layers[1].isolate_from_planes = true;
        links = {stackLink};
        break;
    case 8:
        project.setSolderMaskSettings(mask);
        break;
    case 9:
    case 10:
    case 11:
        // Features 9 to 11 share this flag, which alone asks for 0.22. Feature 10 adds an override
        // key that raises the version to 0.23.
        area.has_copper_contact_rules = true;
        if (feature == 10)
            area.overrides.insert("area:b", ContactMode::Connect);
        if (feature == 11)
            area.overrides.insert("Area:b", ContactMode::Connect);
        withArea(area);
        break;
    case 12:
    case 13:
        // The two ends are left empty, so the kind text is all that can raise the version.
        project.setElectricalConnections(
            {connection("c", feature == 12 ? "COPPER_AREA_AREA" : "copper_area_area", {}, {})});
        break;
    case 14:
        area.ground_plane = true;
        layer.setCopperAreas({area});
        project.images() = {layer};
        break;
    case 15:
        area.ground_plane = true;
        withArea(area);
        project.setSolderMaskSettings(mask);
        break;
    // Feature 0 ends here and leaves the project empty.
    default:
        break;
    }
    QCOMPARE(projectFormatVersion(project, links), version);
}

void TestModelProjectFile::writtenVersions() {
    QTemporaryDir dir;
    const QString path = dir.filePath("board.vlm");
    // Returns the error text when the save fails, so the failed comparison shows the reason in
    // place of a version.
    const auto writtenVersion = [&](const CADProject &project) {
        QString error;
        if (!writeProjectFile(path, project, &error))
            return error;
        return QJsonDocument::fromJson(readBytes(path)).object().value("format_version").toString();
    };
    CADProject project = stackProject();
    QCOMPARE(writtenVersion(project), QStringLiteral("0.16"));
    // The features pile up on one project, so each step has to outrank the one before: 0.16 for
    // the stack, 0.17 with the profile, then 0.21, where the mask outranks the plane's 0.18.
    project.setManufacturerRules(ManufacturerRules{"Fab", 0, 0.1, 0, 0, 0});
    QCOMPARE(writtenVersion(project), QStringLiteral("0.17"));
    project.layers()[1].setCopperAreas({groundPlane("plane", QPoint(0, 0), QPoint(40, 40))});
    SolderMaskSettings mask;
    mask.expansionMillimeters = -0.05;
    project.setSolderMaskSettings(mask);
    QCOMPARE(writtenVersion(project), QStringLiteral("0.21"));
    QCOMPARE(writtenVersion(fullProject()), QStringLiteral("0.23"));

    // A file older than 0.14 reads, and the next save writes 0.14.
    QVERIFY(writeBytes(path, R"({"format_version": "0.3", "passport": {"name": "Old"}})"));
    // The text has neither lists nor a workspace, and the reader accepts that they are absent.
    CADProject old;
    QVERIFY(readProjectFile(path, &old));
    QCOMPARE(old.name(), QStringLiteral("Old"));
    QCOMPARE(writtenVersion(old), QStringLiteral("0.14"));
}

void TestModelProjectFile::invalidProjectWritesNothing_data() {
    QTest::addColumn<CADProject>("project");
    QTest::addColumn<QString>("message");
    // Each project starts from a valid fixture, so the message can come only from what is changed
    // after that.
    CADProject zeroProfile = fullProject();
    zeroProfile.setManufacturerRules(ManufacturerRules{"Fab", 0, 0, 0, 0, 0});
    QTest::newRow("profile without limits")
        << zeroProfile << "Set at least one manufacturer limit; zero means unspecified.";
    CADProject badMask = fullProject();
    SolderMaskSettings mask = badMask.solderMaskSettings();
    mask.expansionMillimeters = 2.0;
    badMask.setSolderMaskSettings(mask);
    QTest::newRow("solder mask out of range")
        << badMask << "Solder-mask expansion must be between -1.000 and 1.000 mm.";
    CADProject plainPlaneOnTop = fullProject();
    QList<CopperArea> areas = plainPlaneOnTop.layers()[1].copperAreas();
    // The flag is the whole fault: the area itself is valid, but cad_top is not an inner layer.
    areas[2].ground_plane = true;
    plainPlaneOnTop.layers()[1].setCopperAreas(areas);
    QTest::newRow("plain GND plane on TOP")
        << plainPlaneOnTop << "GND planes require an INNER copper layer and project format 0.18 or later.";
    CADProject orphan = fullProject();
    QList<ComponentLibrary::ComponentInstance> instances = orphan.componentInstances();
    instances[0].layer_id = "gone";
    orphan.setComponentInstances(instances);
    // Written as null, which the reader would refuse: refused before anything is written.
    CADProject infiniteView = fullProject();
    infiniteView.setSavedView(qInf(), QPointF(0, 0));
    QTest::newRow("view scale not finite") << infiniteView << "Workspace field 'view_scale' must be numeric.";
    // Added apart from the lines that build the orphan; instances still holds its component, whose
    // ID the message must name.
    QTest::newRow("component on a missing layer")
        << orphan << QStringLiteral("Project component '%1' references missing layer 'gone'.").arg(instances[0].id);
    // The connections are checked from their texts: a repeated id and an end on a missing trace are refused as the
    // reader refuses them.
    CADProject repeatedConnection = fullProject();
    QList<ElectricalConnection> connections = repeatedConnection.electricalConnections();
    QVERIFY(connections.size() >= 2);
    // The second holder of the ID is the one reported, hence index 1 in the message.
    connections[1].id = connections.at(0).id;
    repeatedConnection.setElectricalConnections(connections);
    QTest::newRow("connection id repeated")
        << repeatedConnection
        << "Project has an empty or duplicate electrical connection ID at 'electrical_connections[1]'.";
    CADProject missingEnd = fullProject();
    connections = missingEnd.electricalConnections();
    // Picks the first connection of a trace kind, wherever it stands. The message is then built
    // from its kind and index, so the fixture may be reordered without touching this row.
    const auto fromTrace = std::find_if(connections.begin(), connections.end(), [](const ElectricalConnection &c) {
        return connectionKindTextOf(c).startsWith(QLatin1String("TRACE_"));
    });
    QVERIFY(fromTrace != connections.end());
    fromTrace->first.objectId = QStringLiteral("gone");
    // The index is taken before the list is handed to the project. begin() on a QList that shares
    // its data may detach, and fromTrace would then point into another buffer.
    const QString missingMessage =
        QStringLiteral("Project %1 record 'electrical_connections[%2]' references missing or incompatible CAD objects.")
            .arg(connectionKindTextOf(*fromTrace))
            .arg(fromTrace - connections.begin());
    missingEnd.setElectricalConnections(connections);
    QTest::newRow("connection from a missing trace") << missingEnd << missingMessage;
    // What the reader refuses is never written either.
    CADProject wideTrace = fullProject();
    QList<CADTrace> traces = wideTrace.layers()[1].traces();
    traces[0].width_mm = 1000.0;
    wideTrace.layers()[1].setTraces(traces);
    QTest::newRow("trace wider than the layer")
        << wideTrace
        << "Trace 'trace_1' on layer 'cad_top' has a width of 1000 mm, more than the whole layer (80 mm "
           "across).";
    // Long lists are checked in runs, as they are written: a problem of a later run is found, and the one reported
    // is still the first that a look at the whole document meets (the traces' sizes before the pads').
    CADProject repeated = withLongLists();
    traces = repeated.layers()[1].traces();
    // Index 3 holds trace_more_1, as two traces of the fixture come first. The ID is repeated at
    // index 260, so a check that forgot the IDs of earlier runs would miss the pair.
    traces[260].id = traces.at(3).id;
    repeated.layers()[1].setTraces(traces);
    QTest::newRow("trace id repeated in a later run")
        << repeated << "Project layer 'cad_top' contains duplicate trace ID 'trace_more_1'.";
    CADProject wideLater = withLongLists();
    QList<CADPad> pads = wideLater.layers()[1].pads();
    // Keys are sorted, so the pads stand before the traces in the file, and this pad also has the
    // smaller index. The trace must be the one reported all the same, which rules out stopping at
    // the first fault met while writing.
    pads[200].rect.setWidth(5000);
    wideLater.layers()[1].setPads(pads);
    traces = wideLater.layers()[1].traces();
    traces[250].width_mm = 1000.0;
    wideLater.layers()[1].setTraces(traces);
    QTest::newRow("a wide pad and, later in the file, a wide trace")
        << wideLater
        << "Trace 'trace_more_248' on layer 'cad_top' has a width of 1000 mm, more than the whole layer (80 mm "
           "across).";
    // A later run is measured by its layer's own scale (5 pixels per millimetre here, not the 10 of a layer without
    // calibration).
    CADProject calibrated = withLongLists();
    // 100 pixels over 20 mm make 5 pixels per millimetre. The layer that counts as 80 mm at 10
    // pixels per millimetre is 800 pixels across, which is 160 mm at this scale, the number in the
    // message.
    calibrated.layers()[1].setCalibrationPixels(100.0);
    calibrated.layers()[1].setCalibrationMillimeters(20.0);
    traces = calibrated.layers()[1].traces();
    traces[250].width_mm = 1000.0;
    calibrated.layers()[1].setTraces(traces);
    QTest::newRow("a wide trace in a later run of a calibrated layer")
        << calibrated
        << "Trace 'trace_more_248' on layer 'cad_top' has a width of 1000 mm, more than the whole layer (160 mm "
           "across).";
}

void TestModelProjectFile::invalidProjectWritesNothing() {
    QFETCH(CADProject, project);
    QFETCH(QString, message);
    QTemporaryDir dir;
    QString error;
    // The save is tried twice, first under a new name and later over an existing file; the error
    // has to be the same both times.
    QVERIFY(!writeProjectFile(dir.filePath("new.vlm"), project, &error));
    QCOMPARE(error, message);
    QVERIFY(!QFile::exists(dir.filePath("new.vlm")));
    // The check of the whole document says the same.
    const QJsonObject whole = completeDocument(project);
    QString wholeError;
    // An empty document means that the build refused the project, which leaves nothing to
    // validate.
    if (!whole.isEmpty()) {
        // The document goes through text as the file does. A number that is not finite turns into
        // null on the way, and the validator has to see that null.
        QVERIFY(!validateProjectDocument(QJsonDocument::fromJson(indented(whole)).object(), &wholeError));
        QCOMPARE(wholeError, message);
    }

    const QString existing = dir.filePath("board.vlm");
    QVERIFY(writeProjectFile(existing, stackProject()));
    const QByteArray before = readBytes(existing);
    QVERIFY(!writeProjectFile(existing, project, &error));
    QCOMPARE(error, message);
    QCOMPARE(readBytes(existing), before);
    // Hidden files are listed too, so a temporary file left behind by the refused save would show.
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"board.vlm"});
}

void TestModelProjectFile::failedWriteKeepsOldFile() {
    QTemporaryDir dir;
    const QString path = dir.filePath("board.vlm");
    QVERIFY(writeProjectFile(path, stackProject()));
    const QByteArray before = readBytes(path);

    CADProject large = fullProject();
    // 200000 bytes become 266668 Base64 characters, far more than the 4096 bytes allowed below.
    large.images()[0].setImageData(randomBytes(200000, 5));
    QString error;
    {
        // The block keeps the limit to the save alone, because it holds for each file this process
        // writes, a test log included. QSKIP returns from the function, which also runs the
        // destructor.
        FileSizeLimit limit(4096);
        if (!limit.isActive())
            QSKIP("The file size limit cannot be set here.");
        QVERIFY(!writeProjectFile(path, large, &error));
    }
    QVERIFY2(error.startsWith("Cannot write complete project data: "), qPrintable(error));
    // "Unknown error" is what a Qt device says when no error was recorded, so this asks for the
    // real reason in the message.
    QVERIFY2(error != QStringLiteral("Cannot write complete project data: Unknown error"), qPrintable(error));
    QCOMPARE(readBytes(path), before);
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"board.vlm"});

    // A write that fits only partly into what is left is not published either.
    const QByteArray small = indented(completeDocument(stackProject()));
    {
        // All but the last ten bytes fit, so the failure comes after nearly the whole text has
        // been accepted. The size is right because the save writes the same bytes as the
        // reference.
        FileSizeLimit limit(rlim_t(small.size() - 10));
        QVERIFY(!writeProjectFile(dir.filePath("other.vlm"), stackProject(), &error));
    }
    QVERIFY2(error.startsWith("Cannot write complete project data: "), qPrintable(error));
    QVERIFY(!QFile::exists(dir.filePath("other.vlm")));
}

void TestModelProjectFile::writeTargetFailures() {
    QTemporaryDir dir;
    QString error;
    // A missing parent folder is an error of its own kind, reported as a failed open.
    QVERIFY(!writeProjectFile(dir.filePath("no/such/folder/board.vlm"), stackProject(), &error));
    QVERIFY2(error.startsWith("Cannot open project for writing: ") && error.size() > 33, qPrintable(error));
    QVERIFY(QDir(dir.path()).mkdir("folder.vlm"));
    // A folder that already has the target's name is refused and must not be replaced by a file.
    QVERIFY(!writeProjectFile(dir.filePath("folder.vlm"), stackProject(), &error));
    QVERIFY2(error.startsWith("Cannot open project for writing: "), qPrintable(error));
    QVERIFY(QFileInfo(dir.filePath("folder.vlm")).isDir());
}

void TestModelProjectFile::unknownRootKeyDropped() {
    QTemporaryDir dir;
    const QString path = dir.filePath("board.vlm");
    QJsonObject root = completeDocument(fullProject());
    // Reading accepts an unknown root key, but the project does not keep it, so the next save
    // writes the document as if the key had never been there.
    root.insert("future_feature", QJsonObject{{"a", 1}});
    QVERIFY(writeBytes(path, QJsonDocument(root).toJson(QJsonDocument::Compact)));
    CADProject project;
    QString error;
    QVERIFY2(readProjectFile(path, &project, &error), qPrintable(error));
    QVERIFY(writeProjectFile(path, project));
    const QByteArray bytes = readBytes(path);
    QVERIFY(!bytes.contains("future_feature"));
    QCOMPARE(bytes, indented(completeDocument(fullProject())));
}

void TestModelProjectFile::workspaceOnReading_data() {
    QTest::addColumn<QJsonObject>("workspace");
    QTest::addColumn<bool>("savedView");
    QTest::addColumn<double>("scale");
    QTest::addColumn<QPointF>("center");
    QTest::addColumn<QString>("mode");
    QTest::newRow("missing") << QJsonObject() << false << 0.0 << QPointF() << "IMAGE_AND_CAD";
    // A saved view counts only with its flag set and a scale above zero. With a scale of 0 or -2
    // the flag, the scale and the centre fall back together, so a centre of 5 or 120.25 is dropped
    // too.
    QTest::newRow("saved view without scale")
        << QJsonObject{{"has_saved_view", true}, {"view_scale", 0}, {"view_center_x", 5}} << false << 0.0 << QPointF()
        << "IMAGE_AND_CAD";
    QTest::newRow("saved view with a negative scale")
        << QJsonObject{{"has_saved_view", true}, {"view_scale", -2}, {"view_center_x", 120.25}, {"view_center_y", -4}}
        << false << 0.0 << QPointF() << "IMAGE_AND_CAD";
    QTest::newRow("scale without saved view")
        << QJsonObject{{"has_saved_view", false}, {"view_scale", 2}} << false << 0.0 << QPointF() << "IMAGE_AND_CAD";
    // view_center_x is not given and reads as 0.
    QTest::newRow("saved view") << QJsonObject{{"has_saved_view", true}, {"view_scale", 2.5}, {"view_center_y", 7}}
                                << true << 2.5 << QPointF(0, 7) << "IMAGE_AND_CAD";
    // Blanks around the mode are dropped and its case is ignored; a text that is still unknown
    // falls back to IMAGE_AND_CAD, as the next row shows.
    QTest::newRow("mode in lower case") << QJsonObject{{"cad_display_mode", "  cad_only "}} << false << 0.0 << QPointF()
                                        << "CAD_ONLY";
    QTest::newRow("unknown mode") << QJsonObject{{"cad_display_mode", "PHOTO"}} << false << 0.0 << QPointF()
                                  << "IMAGE_AND_CAD";
}

void TestModelProjectFile::workspaceOnReading() {
    QFETCH(QJsonObject, workspace);
    QFETCH(bool, savedView);
    QFETCH(double, scale);
    QFETCH(QPointF, center);
    QFETCH(QString, mode);
    QTemporaryDir dir;
    const QString path = dir.filePath("board.vlm");
    QJsonObject root{{"format_version", "0.14"}, {"passport", QJsonObject()}};
    // For the row "missing" the key is left out of the file altogether, rather than written as an
    // empty object.
    if (!workspace.isEmpty())
        root.insert("workspace", workspace);
    QVERIFY(writeBytes(path, QJsonDocument(root).toJson()));
    // A filled target shows that a successful read replaces the old content: its layers and
    // manufacturer rules must be gone afterwards.
    CADProject project = fullProject();
    QVERIFY(readProjectFile(path, &project));
    QCOMPARE(project.hasSavedView(), savedView);
    QCOMPARE(project.viewScale(), scale);
    QCOMPARE(project.viewCenter(), center);
    QCOMPARE(project.cadDisplayMode(), mode);
    QVERIFY(project.layers().isEmpty());
    QVERIFY(!project.manufacturerRules().has_value());

    // What is read is what the next save and the save after it write.
    QVERIFY(writeProjectFile(path, project));
    // This text may differ from the one written by hand, since defaults are filled in. From here
    // on the bytes must stay the same.
    const QByteArray saved = readBytes(path);
    CADProject again;
    QVERIFY(readProjectFile(path, &again));
    QVERIFY(writeProjectFile(path, again));
    QCOMPARE(readBytes(path), saved);
}

void TestModelProjectFile::viaLinksDerivedFromLayers() {
    QTemporaryDir dir;
    const QString path = dir.filePath("board.vlm");
    QJsonObject root = completeDocument(stackProject());
    // With the list gone, the links have to come from the rest of the document.
    root.remove("via_links");
    QVERIFY(writeBytes(path, QJsonDocument(root).toJson()));
    CADProject project;
    QString error;
    QVERIFY2(readProjectFile(path, &project, &error), qPrintable(error));
    QCOMPARE(project.viaLinks().size(), 2);
    const ViaLinking::Link &link = project.viaLinks().at(0);
    QCOMPARE(link.id, QStringLiteral("link_1"));
    // cad_bottom is the first member although the master is cad_top, so the master cannot be read
    // off the order of the members.
    QCOMPARE(link.members, (QList<ViaLinking::Member>{{"cad_bottom", "via_bottom"}, {"cad_top", "via_top"}}));
    QCOMPARE(link.master_layer_id, QStringLiteral("cad_top"));
    QCOMPARE(project.viaLinks().at(1).id, QStringLiteral("through_1"));
    // The details of the stack are kept in via_links alone, so a derived link comes without them.
    QVERIFY(!project.viaLinks().at(1).through_stack.has_value());
}

void TestModelProjectFile::outsideJsonReader() {
    const QString python = QStandardPaths::findExecutable("python3");
    if (python.isEmpty())
        QSKIP("python3 is not installed.");
    QTemporaryDir dir;
    const QString photoPath = dir.filePath("top.jpg");
    // 300001 is 3 x 100000 + 1, which gives 400004 Base64 characters with two padding signs. The
    // script checks both the padding and the multiple of 4.
    QVERIFY(writeBytes(photoPath, randomBytes(300001, 3)));
    QFile photo(photoPath);
    QVERIFY(photo.open(QIODevice::ReadOnly));
    CADProject project = fullProject();
    project.images()[0].setImageData(photo.readAll());
    // The format is taken from the file name and is "jpg", although the bytes are random.
    project.images()[0].setImageFormat(QFileInfo(photoPath).suffix().toLower());
    const QString path = dir.filePath("board.vlm");
    QVERIFY(writeProjectFile(path, project));

    QProcess process;
    // The script gets the photo's path as well, so the embedded data is compared with the file on
    // disk and not with what the project holds.
    process.start(python, {"-c", QString::fromUtf8(kOutsideReaderScript), path, photoPath});
    QVERIFY(process.waitForFinished(60000));
    const QString output = QString::fromUtf8(process.readAllStandardOutput()).trimmed();
    QVERIFY2(process.exitCode() == 0, qPrintable(QString::fromUtf8(process.readAllStandardError())));
    QCOMPARE(output, QStringLiteral("OK"));

    // A second round: the project read back must save to a file that the script accepts too. The
    // process object can be started again because its first run has ended.
    CADProject read;
    QVERIFY(readProjectFile(path, &read));
    QCOMPARE(read.images().at(0).imageData(), readBytes(photoPath));
    QVERIFY(writeProjectFile(path, read));
    process.start(python, {"-c", QString::fromUtf8(kOutsideReaderScript), path, photoPath});
    QVERIFY(process.waitForFinished(60000));
    QCOMPARE(QString::fromUtf8(process.readAllStandardOutput()).trimmed(), QStringLiteral("OK"));
}

// Creates no application object. The child process in outsideJsonReader is waited for with
// waitForFinished, which needs no event loop.
QTEST_APPLESS_MAIN(TestModelProjectFile)
#include "test_model_projectfile.moc"
