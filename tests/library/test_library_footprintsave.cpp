/*
 * Exercises saving an edited footprint into a component library on disk, and the geometry that
 * draws its pads. Qt Test runs the private slots, and a slot with a matching _data slot runs once
 * per row of that table. Most cases start from the built-in 0603 footprint, change it, then call
 * validateGeneratedFootprint or saveUserFootprint and compare the messages, the returned objects
 * and the stored catalog. Tests that touch the disk each build their library in a temporary
 * directory of their own, so they share no state and can run in any order. On Unix a forked child
 * process holds the library lock to produce the busy case.
 */
#include "builtinfootprints.h"
#include "catalogfile.h"
#include "catalogimport.h"
#include "footprintpadgeometry.h"
#include "footprintsave.h"
#include "libraryfixtures.h"
#include "objectidentity.h"

#include <QLockFile>
#include <QTemporaryDir>
#include <QtTest>

#include <cmath>
#include <functional>
#include <limits>

#ifdef Q_OS_UNIX
#include <sys/wait.h>
#include <unistd.h>
#endif

using namespace ComponentLibrary;
namespace L = LibraryFixtures;

using FootprintChange = std::function<void(FootprintDefinition &)>;
// Lets the function type travel through the QVariant-based columns of a test table. The macro has
// to stand at global scope, which is why the alias is declared outside the anonymous namespace.
Q_DECLARE_METATYPE(FootprintChange)

namespace {

// A footprint the editor could have produced: one pad per number, in a row along X.
FootprintDefinition padRow(int count) {
    // Starts from the 0603 footprint so that every field other than the pads keeps its built-in
    // value. Pads are 0.8 mm wide at a 1 mm pitch, leaving gaps of 0.2 mm. Even pad 257 ends at X
    // = 257.4, far inside the 1000 mm limit, so a long row breaks the pad count rule without also
    // breaking the coordinate rule.
    FootprintDefinition footprint = chip0603Footprint();
    footprint.pads.clear();
    for (int i = 1; i <= count; ++i)
        footprint.pads.append(makeBuiltinPad(i, QPointF(i * 1.0, 0.0), QSizeF(0.8, 0.9), 0.0));
    return footprint;
}

#ifdef Q_OS_UNIX
// Another process that holds the library's lock until it is released.
class ForeignLockHolder {
public:
    // Returns once the child has reported its attempt at the lock, so the caller can test locked()
    // straight away without sleeping or polling. The two pipes carry one byte each: m_ready from
    // child to parent, m_release from parent to child. If a pipe cannot be made, no child is
    // started and locked() stays false.
    explicit ForeignLockHolder(const QString &root) {
        if (pipe(m_ready) != 0 || pipe(m_release) != 0)
            return;
        m_child = fork();
        if (m_child == 0) {
            // The lock is taken after the fork, so it belongs to the child's process id and the
            // parent meets it as somebody else's.
            const auto lock = tryLockLibrary(root);
            const char state = lock ? 'L' : 'F';
            (void)!write(m_ready[1], &state, 1);
            // Blocks here with the lock still in scope until the destructor in the parent sends
            // its byte.
            char release = 0;
            (void)!read(m_release[0], &release, 1);
            // Ends the child without unwinding the stack or running exit handlers. The child has a
            // copy of the whole test, including its QTemporaryDir; returning from here would let
            // that copy delete the directory the parent is still using, and would run the
            // remaining tests twice.
            _exit(0);
        }
        char state = 0;
        // True needs all three: the fork worked, one byte arrived, and that byte says the child
        // got the lock. A failed fork gives -1 and skips the read.
        m_locked = m_child > 0 && read(m_ready[0], &state, 1) == 1 && state == 'L';
    }
    // Releases the child and waits for it to end, so when the destructor returns the other process
    // is gone and no zombie is left. Code that needs the library free must come after the holder's
    // scope.
    ~ForeignLockHolder() {
        if (m_child > 0) {
            const char release = 'R';
            (void)!write(m_release[1], &release, 1);
            int status = 0;
            waitpid(m_child, &status, 0);
        }
        // Descriptors still at -1 were never opened, as when the first pipe call failed, and are
        // skipped.
        for (int fd : {m_ready[0], m_ready[1], m_release[0], m_release[1]})
            if (fd >= 0)
                close(fd);
    }
    bool locked() const { return m_locked; }

private:
    int m_ready[2] = {-1, -1};
    int m_release[2] = {-1, -1};
    pid_t m_child = -1;
    bool m_locked = false;
};
#endif

} // namespace

// The slots must stay private slots with their _data names intact, since Qt Test finds both the
// tests and their tables by name through the meta-object.
class TestFootprintSave : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void editorLimits_data();
    void editorLimits();
    void versionsCountUpForOneUserFootprint();
    void builtinIsSavedAsNewUserFootprint();
    void nextVersion_data();
    void nextVersion();
    void failureKeepsCatalogBytes_data();
    void failureKeepsCatalogBytes();
    void busyLockOfAnotherProcess();
    void newLibraryIsCreated();
    void padOutlineLiesWherePlacementPutsIt();
};

// Runs once before the first test and points QStandardPaths at test locations, so code that asks
// for a standard writable folder does not touch the user's real data.
void TestFootprintSave::initTestCase() {
    QStandardPaths::setTestModeEnabled(true);
}

// Each row pairs a change to a fresh 0603 footprint with the full list of messages expected, in
// order. An empty list means the change is allowed, so limits are tested from both sides, such as
// 256 pads against 257.
void TestFootprintSave::editorLimits_data() {
    QTest::addColumn<FootprintChange>("change");
    QTest::addColumn<QStringList>("problems");

    const QString repeat = QStringLiteral("Повтор номера площадки: ");
    const QString limit = QStringLiteral("Размеры и координаты ограничены 1000 мм: ");
    auto pad = [](FootprintDefinition &f) -> FootprintPad & { return f.pads.first(); };

    QTest::newRow("built-in 0603") << FootprintChange([](FootprintDefinition &) {}) << QStringList();
    QTest::newRow("256 pads") << FootprintChange([](FootprintDefinition &f) { f = padRow(256); }) << QStringList();
    QTest::newRow("257 pads") << FootprintChange([](FootprintDefinition &f) { f = padRow(257); })
                              << QStringList{QStringLiteral("Не более 256 площадок в одном футпринте.")};
    QTest::newRow("' 1 ' repeats '1'") << FootprintChange([](FootprintDefinition &f) {
        f.pads[1].pin_number = QStringLiteral(" 1 ");
    }) << QStringList{repeat + QStringLiteral("1")};
    // The first use of a number is not a repeat: three pads numbered 7 give two messages, not
    // three or one.
    QTest::newRow("every further repeat counts") << FootprintChange([](FootprintDefinition &f) {
        f = padRow(3);
        for (FootprintPad &p : f.pads)
            p.pin_number = QStringLiteral("7");
    }) << QStringList{repeat + QStringLiteral("7"), repeat + QStringLiteral("7")};
    QTest::newRow("numbers are case-sensitive") << FootprintChange([](FootprintDefinition &f) {
        f.pads[0].pin_number = QStringLiteral("a");
        f.pads[1].pin_number = QStringLiteral("A");
    }) << QStringList();
    // Width and height of a round pad are compared with a tolerance. A difference of 5e-9 passes
    // here, while 1e-4 in the next row is reported.
    QTest::newRow("round within 1e-8") << FootprintChange([pad](FootprintDefinition &f) {
        pad(f).shape = PadShape::ROUND;
        pad(f).size_mm = QSizeF(1.0, 1.000000005);
    }) << QStringList();
    QTest::newRow("round off by 1e-4") << FootprintChange([pad](FootprintDefinition &f) {
        pad(f).shape = PadShape::ROUND;
        pad(f).size_mm = QSizeF(1.0, 1.0001);
    }) << QStringList{QStringLiteral("У круга ширина и высота должны совпадать: 1")};
    // The limit itself is allowed: -1000 passes and -1000.001 does not.
    QTest::newRow("x at -1000") << FootprintChange([pad](FootprintDefinition &f) { pad(f).center_mm.setX(-1000.0); })
                                << QStringList();
    QTest::newRow("x at -1000.001") << FootprintChange([pad](FootprintDefinition &f) {
        pad(f).center_mm.setX(-1000.001);
    }) << QStringList{limit + QStringLiteral("1")};
    QTest::newRow("y beyond 1000") << FootprintChange([pad](FootprintDefinition &f) { pad(f).center_mm.setY(1000.5); })
                                   << QStringList{limit + QStringLiteral("1")};
    // The size is past what any footprint may have, wherever it comes from, as well as past the editor's range.
    QTest::newRow("height beyond 1000")
        << FootprintChange([pad](FootprintDefinition &f) { pad(f).size_mm.setHeight(1000.01); })
        << QStringList{QStringLiteral("Pad size must be at most 1000 mm, the largest a board can be: pad_1"),
                       limit + QStringLiteral("1")};
    QTest::newRow("drill 0.3") << FootprintChange([pad](FootprintDefinition &f) { pad(f).drill_diameter_mm = 0.3; })
                               << QStringList{QStringLiteral("SMD-площадка не должна иметь сверловку: 1")};
    // NaN compares false with everything, so a plain "greater than zero" test would let it
    // through. The row requires both the general drill rule and the SMD rule to report it.
    QTest::newRow("drill not a number") << FootprintChange([pad](FootprintDefinition &f) {
        pad(f).drill_diameter_mm = std::numeric_limits<double>::quiet_NaN();
    })
                                        << QStringList{QStringLiteral("Pad drill diameter is invalid: pad_1"),
                                                       QStringLiteral("SMD-площадка не должна иметь сверловку: 1")};
    // 9 is cast to a value that stands for no supported shape, and must be reported rather than
    // treated as one of the known ones.
    QTest::newRow("unknown shape") << FootprintChange([pad](FootprintDefinition &f) { pad(f).shape = PadShape(9); })
                                   << QStringList{QStringLiteral("Неподдерживаемая форма площадки: 1")};
    // Breaks one general footprint rule and one editor rule together to pin the order: general
    // messages come first. A name of spaces counts as missing.
    QTest::newRow("through hole, rules first")
        << FootprintChange([](FootprintDefinition &f) {
               f.mount_technology = MountTechnology::THROUGH_HOLE;
               f.display_name = QStringLiteral("  ");
           })
        << QStringList{QStringLiteral("Footprint display name is required."),
                       QStringLiteral("Первая версия редактора поддерживает только SMD.")};
}

void TestFootprintSave::editorLimits() {
    QFETCH(FootprintChange, change);
    QFETCH(QStringList, problems);
    FootprintDefinition footprint = chip0603Footprint();
    change(footprint);
    // Compares the whole list, so an extra, missing or reordered message fails the row.
    QCOMPARE(validateGeneratedFootprint(footprint), problems);
}

void TestFootprintSave::versionsCountUpForOneUserFootprint() {
    QTemporaryDir temp;
    const QString root = temp.filePath(QStringLiteral("library"));
    FootprintDefinition footprint = chip0603Footprint();
    QString error;
    // The library folder does not exist before the first round. That round turns the built-in into
    // a user footprint with version 1; the next two save the returned footprint again and get 2
    // and 3.
    for (const char *expected : {"1", "2", "3"}) {
        FootprintDefinition saved;
        ComponentCatalog catalog;
        QVERIFY2(saveUserFootprint(root, footprint, saved, catalog, &error), qPrintable(error));
        QVERIFY(error.isEmpty());
        QCOMPARE(saved.version, QString::fromLatin1(expected));
        QCOMPARE(catalog.footprints.last(), saved);
        // Skipped while the footprint still carries the built-in id, because that save assigns a
        // new one. From then on the id must not change.
        if (footprint.id.startsWith(kUserFootprintIdPrefix))
            QCOMPARE(saved.id, footprint.id);
        // Feeds the result into the next round, as an editor does when it goes on working on what
        // it has just saved.
        footprint = saved;
    }
    ComponentCatalog stored;
    QVERIFY(readCatalogFile(root, stored, &error));
    // Saving adds a version beside the older ones instead of replacing them, so three saves leave
    // three entries under one id, oldest first.
    QCOMPARE(stored.footprints.size(), 3);
    for (int i = 0; i < 3; ++i) {
        QCOMPARE(stored.footprints[i].id, footprint.id);
        QCOMPARE(stored.footprints[i].version, QString::number(i + 1));
    }
}

void TestFootprintSave::builtinIsSavedAsNewUserFootprint() {
    QTemporaryDir temp;
    const QString root = temp.filePath(QStringLiteral("library"));
    QString error;
    QVERIFY(writeCatalogFile(root, L::builtinCatalog(), &error));

    FootprintDefinition footprint = chip0603Footprint();
    footprint.display_name = QStringLiteral("  My 0603  ");
    footprint.package_name = QStringLiteral(" 0603 ");
    FootprintDefinition saved;
    ComponentCatalog catalog;
    QVERIFY2(saveUserFootprint(root, footprint, saved, catalog, &error), qPrintable(error));

    QVERIFY(saved.id.startsWith(kUserFootprintIdPrefix));
    // What follows the prefix must parse as a UUID; fromString gives a null one for text it cannot
    // read.
    QVERIFY(!QUuid::fromString(saved.id.mid(kUserFootprintIdPrefix.size())).isNull());
    QCOMPARE(saved.version, QStringLiteral("1"));
    // Names are stored without their surrounding spaces, while the pads below must come back
    // exactly as passed in.
    QCOMPARE(saved.display_name, QStringLiteral("My 0603"));
    QCOMPARE(saved.package_name, QStringLiteral("0603"));
    QCOMPARE(saved.source_document_reference, QStringLiteral("Velmora Footprint Generator"));
    QCOMPARE(saved.pads, footprint.pads);

    // The built-in stays as it was, and the saved footprint follows the library's own definitions.
    ComponentCatalog expected = L::builtinCatalog();
    expected.footprints.append(saved);
    QCOMPARE(catalog, expected);
    ComponentCatalog stored;
    QVERIFY(readCatalogFile(root, stored, &error));
    QCOMPARE(stored, expected);
}

// The new version is one more than the largest whole number stored for the same id. Text such as
// "abc" or "1.5" does not count, and with nothing usable, or just "-4", numbering starts at 1.
void TestFootprintSave::nextVersion_data() {
    QTest::addColumn<QStringList>("storedVersions");
    QTest::addColumn<QString>("next");
    QTest::newRow("not a whole number") << QStringList{QStringLiteral("abc")} << QStringLiteral("1");
    QTest::newRow("beside a number") << QStringList{QStringLiteral("1.5"), QStringLiteral("2")} << QStringLiteral("3");
    QTest::newRow("largest, not last") << QStringList{QStringLiteral("7"), QStringLiteral("3")} << QStringLiteral("8");
    QTest::newRow("negative") << QStringList{QStringLiteral("-4")} << QStringLiteral("1");
}

void TestFootprintSave::nextVersion() {
    QFETCH(QStringList, storedVersions);
    QFETCH(QString, next);
    QTemporaryDir temp;
    const QString root = temp.filePath(QStringLiteral("library"));
    FootprintDefinition user = chip0603Footprint();
    // The user prefix makes the save keep this id and count on from its versions instead of
    // creating a new footprint.
    user.id = kUserFootprintIdPrefix + QStringLiteral("fixed");
    ComponentCatalog catalog;
    for (const QString &version : storedVersions) {
        user.version = version;
        catalog.footprints.append(user);
    }
    // Another footprint's higher version does not count.
    FootprintDefinition other = user;
    // The longer id begins with the whole of the first one, so matching ids by prefix would pick
    // up version 99 and give 100.
    other.id += QStringLiteral("-other");
    other.version = QStringLiteral("99");
    catalog.footprints.append(other);
    QString error;
    QVERIFY(writeCatalogFile(root, catalog, &error));

    FootprintDefinition saved;
    ComponentCatalog written;
    // The footprint passed in carries the version stored last, not the largest. In the row with 7
    // and 3 it says 3, yet the result must be 8, so the number comes from the library and not from
    // the argument.
    QVERIFY2(saveUserFootprint(root, user, saved, written, &error), qPrintable(error));
    QCOMPARE(saved.id, user.id);
    QCOMPARE(saved.version, next);
}

// Messages are compared as beginnings, because some go on with details such as the JSON parser's
// own text. The limits row breaks two rules and expects both, joined by a line break.
void TestFootprintSave::failureKeepsCatalogBytes_data() {
    QTest::addColumn<QString>("breakage");
    QTest::addColumn<QString>("message");
    QTest::newRow("editor limits") << QStringLiteral("limits")
                                   << QStringLiteral("Не более 256 площадок в одном футпринте.\nПовтор номера "
                                                     "площадки: 1");
    QTest::newRow("catalog not JSON") << QStringLiteral("json") << QStringLiteral("Invalid component catalog JSON: ");
    QTest::newRow("asset changed") << QStringLiteral("asset") << QStringLiteral("Catalog asset 'd' SHA-256 mismatch.");
    QTest::newRow("version cannot grow") << QStringLiteral("version")
                                         << QStringLiteral("Invalid component catalog: Empty or duplicate footprint "
                                                           "definition key: ");
}

void TestFootprintSave::failureKeepsCatalogBytes() {
    QFETCH(QString, breakage);
    QFETCH(QString, message);
    QTemporaryDir temp;
    const QString root = temp.filePath(QStringLiteral("library"));
    const QByteArray pdf(4096, 'p');
    QVERIFY(L::writeFile(QDir(root).filePath(QStringLiteral("assets/d.pdf")), pdf));
    ComponentCatalog catalog = L::builtinCatalog();
    catalog.assets.append({QStringLiteral("d"), CatalogAssetKind::DATASHEET, QStringLiteral("D"),
                           QStringLiteral("assets/d.pdf"), QStringLiteral("application/pdf"), L::sha256Hex(pdf)});
    FootprintDefinition footprint = chip0603Footprint();
    if (breakage == QLatin1String("version")) {
        footprint.id = kUserFootprintIdPrefix + QStringLiteral("top");
        // The largest qint64, 9223372036854775807, has no successor in that type. The save must
        // fail on a duplicate key rather than wrap round to a negative version.
        footprint.version = QString::number(std::numeric_limits<qint64>::max());
        catalog.footprints.append(footprint);
    }
    QString error;
    // The catalog is written while everything is still valid. The breakages below come afterwards,
    // so it is the save that meets them and not this setup step.
    QVERIFY2(writeCatalogFile(root, catalog, &error), qPrintable(error));
    const QString catalogPath = catalogFilePath(root);

    if (breakage == QLatin1String("limits")) {
        footprint = padRow(257);
        footprint.pads[1].pin_number = QStringLiteral("1");
    } else if (breakage == QLatin1String("json")) {
        QVERIFY(L::writeFile(catalogPath, L::readFile(catalogPath).chopped(20)));
    } else if (breakage == QLatin1String("asset")) {
        // One added byte is enough for the file to stop matching the SHA-256 recorded in the
        // catalog.
        QVERIFY(L::writeFile(QDir(root).filePath(QStringLiteral("assets/d.pdf")), pdf + "x"));
    }
    // Read after the breakage, so for the JSON row the baseline is the truncated file: a failed
    // save must not repair or rewrite it either.
    const QByteArray before = L::readFile(catalogPath);

    // The output arguments start with recognisable content. Left empty, they could not show
    // whether a failed save had cleared them.
    FootprintDefinition saved = sot23Footprint();
    ComponentCatalog written;
    written.footprints = {saved};
    const ComponentCatalog writtenBefore = written;
    QVERIFY(!saveUserFootprint(root, footprint, saved, written, &error));
    QVERIFY2(error.startsWith(message), qPrintable(error));
    QCOMPARE(saved, sot23Footprint());
    QCOMPARE(written, writtenBefore);
    QCOMPARE(L::readFile(catalogPath), before);
    QVERIFY2(!QFile::exists(QDir(root).filePath(QLatin1String(kCatalogImportLockName))), "the lock is released");
}

void TestFootprintSave::busyLockOfAnotherProcess() {
#ifdef Q_OS_UNIX
    QTemporaryDir temp;
    const QString root = temp.filePath(QStringLiteral("library"));
    QString error;
    QVERIFY(writeCatalogFile(root, L::builtinCatalog(), &error));
    const QByteArray before = L::readFile(catalogFilePath(root));
    FootprintDefinition saved;
    ComponentCatalog written;
    {
        ForeignLockHolder holder(root);
        QVERIFY(holder.locked());
        QVERIFY(!saveUserFootprint(root, chip0603Footprint(), saved, written, &error));
        QCOMPARE(error, QStringLiteral("Библиотека занята. Повторите сохранение после импорта."));
        QCOMPARE(L::readFile(catalogFilePath(root)), before);
        QVERIFY(written.footprints.isEmpty());
    }
    // Once the other process lets go, the save goes through; an import meanwhile finds the library busy.
    QVERIFY2(saveUserFootprint(root, chip0603Footprint(), saved, written, &error), qPrintable(error));
    QCOMPARE(written.footprints.size(), L::builtinCatalog().footprints.size() + 1);
#else
    QSKIP("needs fork()");
#endif
}

void TestFootprintSave::newLibraryIsCreated() {
    QTemporaryDir temp;
    QString error;
    // A root below a regular file cannot be made.
    QVERIFY(L::writeFile(temp.filePath(QStringLiteral("file")), "x"));
    FootprintDefinition saved;
    ComponentCatalog written;
    QVERIFY(
        !saveUserFootprint(temp.filePath(QStringLiteral("file/library")), chip0603Footprint(), saved, written, &error));
    QCOMPARE(error, QStringLiteral("Не удалось создать папку библиотеки."));

    // A missing library is created with the saved footprint as its only definition.
    const QString root = temp.filePath(QStringLiteral("deep/new/library"));
    QVERIFY2(saveUserFootprint(root, chip0603Footprint(), saved, written, &error), qPrintable(error));
    QCOMPARE(written.footprints, QList<FootprintDefinition>{saved});
    QVERIFY(QFileInfo(QDir(root).filePath(QStringLiteral("assets"))).isDir());
    QVERIFY(!QFile::exists(QDir(root).filePath(QLatin1String(kCatalogImportLockName))));
}

void TestFootprintSave::padOutlineLiesWherePlacementPutsIt() {
    // A rectangular pad turned by 30 degrees: its outline in the footprint frame has exactly the corners the
    // board placement (TOP, not mirrored, rotation 0, at the origin) gives it.
    FootprintPad pad = makeBuiltinPad(1, QPointF(-1.5, -0.75), QSizeF(1.2, 0.5), 30.0);
    // A rectangle has true corners, which the point-by-point comparison below relies on.
    pad.shape = PadShape::RECTANGLE;
    ComponentInstance instance;
    instance.board_side = BoardSide::TOP;
    const QPolygonF placed = footprintPadBoardPolygon(instance, pad);
    const QPolygonF outline = footprintPadOutline(pad).toFillPolygon();
    // Each placed corner is looked up anywhere in the outline, within 1e-9 mm. The two polygons
    // may start at different corners, and a fill polygon can repeat its first point to close
    // itself, so comparing by index or size would not work.
    for (const QPointF &corner : placed) {
        bool found = false;
        for (const QPointF &point : outline)
            found = found || QLineF(corner, point).length() < 1e-9;
        QVERIFY2(found, qPrintable(QStringLiteral("corner %1, %2").arg(corner.x()).arg(corner.y())));
    }
    // Turning clockwise on screen (Y down): the pad's own +X end goes down.
    const QPointF end = footprintPadTransform(pad).map(QPointF(0.6, 0.0));
    QVERIFY(end.y() > pad.center_mm.y());
    QVERIFY(std::abs(end.x() - (pad.center_mm.x() + 0.6 * std::cos(M_PI / 6))) < 1e-12);
}

// Runs on QCoreApplication, so no display is needed. The moc output is included below because the
// Q_OBJECT class is defined in this source file and not in a header.
QTEST_GUILESS_MAIN(TestFootprintSave)
#include "test_library_footprintsave.moc"
