/*
 * Exercises the KiCad footprint reader on a folder of test footprints and on files written into
 * temporary folders. Most checks follow one path: a helper builds an ExternalFootprintEntry that
 * names a file, readKicadFootprint() turns it into a FootprintDefinition or an error text, and the
 * test compares the two. Smaller tables call the block, number, name and pad functions directly on
 * strings, so a rule can be checked without a file. Slots ending in _data fill the rows that the
 * slot of the same name fetches. Folder lookup depends on an environment variable, which is
 * cleared before each test and restored after it.
 */
#include "componentvalidation.h"
#include "kicadfootprintreader.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QtTest>

#include <sys/stat.h>

using namespace ComponentLibrary;

namespace {

// The macro has to expand to a string literal, because the compiler joins it with the subfolder
// text.
const QString kData = QStringLiteral(VELMORA_TEST_DATA_DIR "/library/kicad");
// The ASCII unit separator, which stands between the source, library and name in a footprint key.
// Names may hold spaces, as "My Lib" does, so a space could not mark the borders.
const QChar kUnit(0x001F);

// Builds the path by the KiCad layout, library.pretty/name.kicad_mod, without looking at the disk.
// A name with no file behind it therefore still gives an entry, which refusedFiles() uses.
ExternalFootprintEntry entryFor(const QString &library, const QString &name) {
    ExternalFootprintEntry entry;
    entry.source = QStringLiteral("kicad");
    entry.library = library;
    entry.footprintName = name;
    entry.filePath = QDir(kData).filePath(library + QStringLiteral(".pretty/") + name + QStringLiteral(".kicad_mod"));
    return entry;
}

// Writes the text to a real file, since the reader takes a path and not a buffer. Calls with the
// same folder and name overwrite one file, so an entry must be read before the next call, and the
// folder object must outlive the reading.
ExternalFootprintEntry entryForText(const QTemporaryDir &temp, const QByteArray &text,
                                    const QString &name = QStringLiteral("Generated")) {
    ExternalFootprintEntry entry;
    entry.source = QStringLiteral("kicad");
    entry.library = QStringLiteral("Gen");
    entry.footprintName = name;
    entry.filePath = temp.filePath(name + QStringLiteral(".kicad_mod"));
    QFile file(entry.filePath);
    if (file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        file.write(text);
    // The local QFile closes on return, which flushes the text before a caller hands the entry to
    // the reader.
    return entry;
}

// Reading must end with either a valid footprint or a message, never both and never neither.
void checkOutcome(const ExternalFootprintEntry &entry) {
    FootprintDefinition footprint;
    QString error;
    const bool ok = readKicadFootprint(entry, footprint, &error);
    if (ok) {
        // A failing check macro returns from this helper alone. The failure is recorded, but a
        // calling loop goes on with its next file.
        QVERIFY(error.isEmpty());
        // An accepted footprint must also pass the general validation, so a reader that let bad
        // geometry through would fail here and not only one that crashed.
        QCOMPARE(validateFootprintDefinition(footprint), QStringList());
    } else {
        QVERIFY(!error.isEmpty());
        // The footprint went in with default values, so this comparison shows that a refused file
        // left nothing half filled behind.
        QCOMPARE(footprint, FootprintDefinition());
    }
}

} // namespace

// Qt Test calls each private slot as a test and runs init() and cleanup() around it, once per row
// where a table exists. That keeps a variable set in one test from reaching the next.
class TestKicadReader : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void listing();
    void directoryLookup();
    void twoPadChip();
    void legacyMixedModule();
    void skippedPadsTakeOrdinals();
    void refusedFiles_data();
    void refusedFiles();
    void outsideEntries_data();
    void outsideEntries();
    void absurdPads_data();
    void absurdPads();
    void blocks_data();
    void blocks();
    void numbersAndNames();
    void pads_data();
    void pads();
    void firstCompleteItem_data();
    void firstCompleteItem();
    void malformedFilesNeverCrash();
    void pathologicalFiles_data();
    void pathologicalFiles();
    void installedLibraries();

private:
    // Value of the folder variable from before the test, held between init() and cleanup().
    QByteArray m_savedPath;
};

// A folder configured on the developer's machine would change the results of directoryLookup(), so
// each test starts with the variable unset.
void TestKicadReader::init() {
    m_savedPath = qgetenv("VELMORA_KICAD_FOOTPRINT_PATH");
    qunsetenv("VELMORA_KICAD_FOOTPRINT_PATH");
}

void TestKicadReader::cleanup() {
    // qgetenv() gives an empty array both for an unset variable and for one set to nothing; either
    // is restored as unset.
    if (m_savedPath.isEmpty())
        qunsetenv("VELMORA_KICAD_FOOTPRINT_PATH");
    else
        qputenv("VELMORA_KICAD_FOOTPRINT_PATH", m_savedPath);
}

void TestKicadReader::listing() {
    // The extra "/./" checks that the root is cleaned, for both rootDirectory and the entry paths
    // have to come out without it.
    const ExternalFootprintLibrary listing = scanKicadLibraries(kData + QStringLiteral("/./"));
    QCOMPARE(listing.sourceName, QStringLiteral("KiCad"));
    QCOMPARE(listing.rootDirectory, QDir::cleanPath(kData));
    QVERIFY(listing.statusMessage.isEmpty());
    QStringList keys;
    for (const ExternalFootprintEntry &entry : listing.entries) {
        keys << externalFootprintKey(entry);
        QCOMPARE(entry.filePath, QDir(kData).absoluteFilePath(entry.library + QStringLiteral(".pretty/") +
                                                              entry.footprintName + QStringLiteral(".kicad_mod")));
    }
    const QString k = QStringLiteral("kicad") + kUnit;
    // Order is part of the contract: by library first, then by footprint name. The file
    // Stray.pretty lies in the same folder but is no library folder, so it adds no key.
    QCOMPARE(keys, (QStringList{k + "My Lib" + kUnit + "Part A", k + "Test_Lib" + kUnit + "Chip_Two_Pads",
                                k + "Test_Lib" + kUnit + "Custom_Pad", k + "Test_Lib" + kUnit + "Legacy_Mixed",
                                k + "Test_Lib" + kUnit + "Mounting_Hole", k + "Test_Lib" + kUnit + "No_Pads",
                                k + "Test_Lib" + kUnit + "Skipped_Pads"}));

    QTemporaryDir temp;
    // A library folder without footprints and a root that does not exist lead to the same message,
    // which ends with the root that was asked for.
    QVERIFY(QDir().mkpath(temp.filePath(QStringLiteral("Empty.pretty"))));
    ExternalFootprintLibrary empty = scanKicadLibraries(temp.path());
    QVERIFY(empty.entries.isEmpty());
    QCOMPARE(empty.statusMessage, QStringLiteral("No .kicad_mod footprints were found in ") + temp.path());
    empty = scanKicadLibraries(temp.filePath(QStringLiteral("missing")));
    QCOMPARE(empty.statusMessage,
             QStringLiteral("No .kicad_mod footprints were found in ") + temp.filePath(QStringLiteral("missing")));

    // With the variable naming the folder a blank root scans it.
    qputenv("VELMORA_KICAD_FOOTPRINT_PATH", QFile::encodeName(kData));
    // Whole entries are compared, file paths included, so the scan through the variable must give
    // the same paths as the scan with an explicit root.
    QCOMPARE(scanKicadLibraries(QStringLiteral("  ")).entries, listing.entries);
}

void TestKicadReader::directoryLookup() {
    // The expected folder is worked out on the machine at hand: the first default folder that
    // exists, or an empty string. The test thus holds with and without an installed KiCad.
    QString firstDefault;
    for (const QString &folder : defaultKicadFootprintDirectories()) {
        if (QFileInfo(folder).isDir()) {
            firstDefault = QDir::cleanPath(folder);
            break;
        }
    }
#ifndef Q_OS_WIN
    QVERIFY(defaultKicadFootprintDirectories().contains(QStringLiteral("/usr/share/kicad/footprints")));
#endif
    QCOMPARE(kicadFootprintDirectory(), firstDefault);
    // Surrounding spaces and trailing slashes in the variable must be dropped before the folder is
    // checked and returned.
    qputenv("VELMORA_KICAD_FOOTPRINT_PATH", QFile::encodeName(QStringLiteral("  ") + kData + QStringLiteral("//  ")));
    QCOMPARE(kicadFootprintDirectory(), QDir::cleanPath(kData));
    // A variable naming a missing folder or a file falls through to the default folders.
    qputenv("VELMORA_KICAD_FOOTPRINT_PATH", QFile::encodeName(kData + QStringLiteral("/missing")));
    QCOMPARE(kicadFootprintDirectory(), firstDefault);
    qputenv("VELMORA_KICAD_FOOTPRINT_PATH", QFile::encodeName(kData + QStringLiteral("/Stray.pretty")));
    QCOMPARE(kicadFootprintDirectory(), firstDefault);
    // The variable still names Stray.pretty here, which has just been shown not to count. With no
    // default folder either, a scan without arguments has no root at all and must explain how to
    // set one.
    if (firstDefault.isEmpty()) {
        const ExternalFootprintLibrary none = scanKicadLibraries();
        QVERIFY(none.rootDirectory.isEmpty());
        QVERIFY(none.entries.isEmpty());
        QCOMPARE(none.statusMessage, QStringLiteral("KiCad footprint directory was not found. Set "
                                                    "VELMORA_KICAD_FOOTPRINT_PATH to enable it."));
    }
}

void TestKicadReader::twoPadChip() {
    const ExternalFootprintEntry entry = entryFor(QStringLiteral("Test_Lib"), QStringLiteral("Chip_Two_Pads"));
    FootprintDefinition footprint;
    // Starts with old text to prove that a successful read clears the message; a caller may reuse
    // one string for many reads.
    QString error = QStringLiteral("stale");
    QVERIFY2(readKicadFootprint(entry, footprint, &error), qPrintable(error));
    QVERIFY(error.isEmpty());
    // The id joins the cleaned library and footprint names in lower case, while display_name keeps
    // the original spelling.
    QCOMPARE(footprint.id, QStringLiteral("kicad.test_lib.chip_two_pads"));
    QCOMPARE(footprint.version, QStringLiteral("20221018"));
    QCOMPARE(footprint.display_name, QStringLiteral("Test_Lib:Chip_Two_Pads"));
    QCOMPARE(footprint.package_name, QStringLiteral("Chip_Two_Pads"));
    QCOMPARE(footprint.source_document_reference, QStringLiteral("KiCad:") + QDir::toNativeSeparators(entry.filePath));
    QCOMPARE(footprint.mount_technology, MountTechnology::SURFACE_MOUNT);
    QCOMPARE(footprint.pin_one_pad_id, QStringLiteral("pad_1_1"));
    // The body is the box around the pads. Pad 2 is centred at 0.825 and 0.8 wide, so it ends at
    // 0.825 + 0.4 = 1.225, and the full width is twice that, 2.45. QCOMPARE on doubles allows for
    // rounding in the last digits.
    QCOMPARE(footprint.body_size_mm.width(), 2.45);
    QCOMPARE(footprint.body_size_mm.height(), 0.95);
    QCOMPARE(footprint.pads.size(), 2);
    const FootprintPad &pad = footprint.pads[1];
    // A pad id holds the pin number and then the pad's place in the file. The place keeps ids
    // distinct when several pads share a pin number.
    QCOMPARE(pad.id, QStringLiteral("pad_2_2"));
    QCOMPARE(pad.pin_number, QStringLiteral("2"));
    QCOMPARE(pad.shape, PadShape::ROUNDED_RECTANGLE);
    QCOMPARE(pad.center_mm, QPointF(0.825, 0.0));
    QCOMPARE(pad.size_mm, QSizeF(0.8, 0.95));
    QCOMPARE(pad.roundrect_radius_ratio, 0.25);
    QCOMPARE(pad.drill_diameter_mm, 0.0);
    // Plated is also the value for a pad without a hole, so drill_plated says something only when
    // the drill diameter is above zero.
    QVERIFY(pad.drill_plated);

    FootprintDefinition other;
    QVERIFY(readKicadFootprint(entryFor(QStringLiteral("My Lib"), QStringLiteral("Part A")), other, &error));
    // Spaces become underscores in the id only; the display name below keeps them.
    QCOMPARE(other.id, QStringLiteral("kicad.my_lib.part_a"));
    QCOMPARE(other.display_name, QStringLiteral("My Lib:Part A"));
    QCOMPARE(other.version, QStringLiteral("1"));
    // A single pad gives a body of its own size.
    QCOMPARE(other.body_size_mm, QSizeF(1.0, 1.0));
}

void TestKicadReader::legacyMixedModule() {
    FootprintDefinition footprint;
    QString error;
    QVERIFY2(
        readKicadFootprint(entryFor(QStringLiteral("Test_Lib"), QStringLiteral("Legacy_Mixed")), footprint, &error),
        qPrintable(error));
    QCOMPARE(footprint.version, QStringLiteral("legacy"));
    QCOMPARE(footprint.mount_technology, MountTechnology::MIXED);
    QCOMPARE(footprint.pads.size(), 3);
    // Pin 2 stands first in this file, hence number 2 with place 1.
    QCOMPARE(footprint.pads[0].id, QStringLiteral("pad_2_1"));
    QCOMPARE(footprint.pads[0].rotation_degrees, 90.0);
    QCOMPARE(footprint.pads[0].shape, PadShape::RECTANGLE);
    QCOMPARE(footprint.pads[1].shape, PadShape::OVAL);
    QCOMPARE(footprint.pads[1].drill_diameter_mm, 1.2);
    QVERIFY(footprint.pads[1].drill_plated);
    QCOMPARE(footprint.pads[2].shape, PadShape::ROUND);
    // Pin one is found by its number and not by its place: the pad with number 1 is the second in
    // the file.
    QCOMPARE(footprint.pin_one_pad_id, QStringLiteral("pad_1_2"));
    // The rotation of pad 2 does not widen the body box.
    QCOMPARE(footprint.body_size_mm.width(), 5.6);
    QCOMPARE(footprint.body_size_mm.height(), 2.55);
}

void TestKicadReader::skippedPadsTakeOrdinals() {
    FootprintDefinition footprint;
    QString error;
    QVERIFY2(
        readKicadFootprint(entryFor(QStringLiteral("Test_Lib"), QStringLiteral("Skipped_Pads")), footprint, &error),
        qPrintable(error));
    // The version is kept as it is written, quotes included.
    QCOMPARE(footprint.version, QStringLiteral("\"7\""));
    QStringList ids;
    for (const FootprintPad &pad : footprint.pads)
        ids << pad.id;
    // The outer parentheses are needed because the preprocessor splits macro arguments at commas
    // inside braces. The ids start at 5 since skipped pads use up places 1 to 4. "B(2)" is cleaned
    // to "b_2_", and joining it to "_7" gives the double underscore.
    QCOMPARE(ids, (QStringList{"pad_1_5", "pad_1_6", "pad_b_2__7"}));
    QCOMPARE(footprint.pads[2].pin_number, QStringLiteral("B(2)"));
    QCOMPARE(footprint.pads[0].roundrect_radius_ratio, 0.25);
    // Two pads carry the number 1; the earlier one becomes pin one.
    QCOMPARE(footprint.pin_one_pad_id, QStringLiteral("pad_1_5"));
    QCOMPARE(footprint.body_size_mm, QSizeF(7.25, 1.0));
}

void TestKicadReader::refusedFiles_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("expected");
    // This pad is parsed without complaint and refused later by the validation, hence the prefix
    // before the validator's own text.
    QTest::newRow("mounting hole") << "Mounting_Hole"
                                   << "Invalid imported KiCad footprint: Pad drill must be smaller than the copper "
                                      "pad: pad_mh_1";
    // An unsupported shape refuses the whole file and names the pad, instead of dropping that pad
    // and giving an incomplete footprint.
    QTest::newRow("custom pad") << "Custom_Pad"
                                << "KiCad footprint PAD '2' has the unsupported shape 'custom'.";
    QTest::newRow("no pads") << "No_Pads"
                             << "KiCad footprint has no supported PAD geometry.";
    // The empty text tells refusedFiles() to work out the message itself, as its end comes from
    // the operating system.
    QTest::newRow("missing file") << "Missing" << QString();
}

void TestKicadReader::refusedFiles() {
    QFETCH(QString, name);
    QFETCH(QString, expected);
    ExternalFootprintEntry entry = entryFor(QStringLiteral("Test_Lib"), name);
    if (expected.isEmpty()) {
        entry.filePath = QDir(kData).filePath(QStringLiteral("Test_Lib.pretty/missing.kicad_mod"));
        // Opening the same missing path with QFile gives the system's wording, so the comparison
        // does not depend on platform or language.
        QFile probe(entry.filePath);
        probe.open(QIODevice::ReadOnly);
        expected = QStringLiteral("Cannot read KiCad footprint: ") + probe.errorString();
    }
    FootprintDefinition footprint = FootprintDefinition();
    // Marks the output before the call. It must still be there afterwards, because a failed read
    // may not touch the caller's footprint.
    footprint.id = QStringLiteral("kept");
    QString error;
    QVERIFY(!readKicadFootprint(entry, footprint, &error));
    QCOMPARE(error, expected);
    QCOMPARE(footprint.id, QStringLiteral("kept"));
}

void TestKicadReader::outsideEntries_data() {
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("message");
    QTest::newRow("pipe") << "fifo"
                          << QStringLiteral("Cannot read KiCad footprint: the path names no regular file (a folder, a "
                                            "pipe or a device).");
    // 400 * 1024 * 1024 is 419430400 bytes, which is the number the message has to show.
    QTest::newRow("400 MB sparse file")
        << "sparse"
        << QStringLiteral("Cannot read KiCad footprint: the file holds 419430400 bytes, more than the 16.0 MB such a "
                          "file may hold.");
}

void TestKicadReader::outsideEntries() {
    QFETCH(QString, kind);
    QFETCH(QString, message);
    QTemporaryDir temp;
    ExternalFootprintEntry entry = entryForText(temp, QByteArray());
    // The helper has created a regular file at this path. It has to go first, as mkfifo() fails on
    // a name that exists.
    QVERIFY(QFile::remove(entry.filePath));
    if (kind == QLatin1String("fifo")) {
        // Opening a pipe for reading normally waits until someone opens it for writing. Nobody
        // does here, so a reader that opened it before checking the file type would hang the test.
        QCOMPARE(::mkfifo(QFile::encodeName(entry.filePath).constData(), 0600), 0);
    } else {
        QFile sparse(entry.filePath);
        // resize() sets the length without writing content, so on file systems with sparse files
        // the 400 MB take almost no space.
        QVERIFY(sparse.open(QIODevice::WriteOnly) && sparse.resize(400 * 1024 * 1024));
    }
    FootprintDefinition footprint;
    QString error;
    QVERIFY(!readKicadFootprint(entry, footprint, &error));
    QCOMPARE(error, message);
}

void TestKicadReader::absurdPads_data() {
    QTest::addColumn<QByteArray>("size");
    // Only the width passes the limit of 1000 mm; the height of 0.8 is ordinary, so one side alone
    // must be enough to refuse the pad.
    QTest::newRow("5000 mm") << QByteArray("5000 0.8");
    // A double reaches about 1.8e308, so this value is still finite and gets through number
    // parsing. It is the size limit that has to stop it.
    QTest::newRow("1e308 mm") << QByteArray("1e308 1e308");
}

void TestKicadReader::absurdPads() {
    // What the save of a project refuses is refused where the footprint comes in.
    QFETCH(QByteArray, size);
    QTemporaryDir temp;
    const ExternalFootprintEntry entry =
        entryForText(temp, "(footprint \"Big\" (version 20221018)\n  (pad \"B1\" smd rect (at 0 0) (size " + size +
                               ") (layers \"F.Cu\"))\n)\n");
    FootprintDefinition footprint;
    QString error;
    QVERIFY(!readKicadFootprint(entry, footprint, &error));
    // The message names the pad by its id: "B1" in lower case and place 1.
    QCOMPARE(error, QStringLiteral("Invalid imported KiCad footprint: Pad size must be at most 1000 mm, the largest a "
                                   "board can be: pad_b1_1"));
}

void TestKicadReader::blocks_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("expected");
    // The keyword must end where "pad" ends, so "pads" and "pad_to_mask_clearance" do not count. A
    // line feed ends it as well as a space does, and the block comes back with its text unchanged.
    QTest::newRow("longer keywords skipped") << "(x (pads 3) (pad_to_mask_clearance 0.1) (pad 1 (at 0 0)) (pad\n2 y))"
                                             << QStringList{"(pad 1 (at 0 0))", "(pad\n2 y)"};
    QTest::newRow("closing right after") << "(pad)(pad 1)" << QStringList{"(pad)", "(pad 1)"};
    // Parentheses inside quotes do not change the nesting depth, and an escaped quote does not end
    // the quoted text. Counting them would cut the first block at "a)".
    QTest::newRow("quoted parentheses") << "(pad \"a)b(\" smd) (pad \"c\\\")\" x)"
                                        << QStringList{"(pad \"a)b(\" smd)", "(pad \"c\\\")\" x)"};
    // The search goes on behind the end of a found block, so the inner pad is reported only as
    // part of the outer one.
    QTest::newRow("no nesting of blocks") << "(pad 1 (pad 2)) (pad 3)" << QStringList{"(pad 1 (pad 2))", "(pad 3)"};
    // The inner "(pad 2)" is closed, yet nothing is returned: the outer block never gets back to
    // depth zero, and the search stops there without trying the blocks inside it.
    QTest::newRow("unclosed ends the search") << "(pad 1 (at 0 0) (pad 2)" << QStringList();
    QTest::newRow("case-sensitive") << "(PAD 1) (Pad 2)" << QStringList();
    // The text ends right after the keyword, so looking at the character behind it must not run
    // past the end.
    QTest::newRow("at the very end") << "(pad" << QStringList();
}

void TestKicadReader::blocks() {
    QFETCH(QString, text);
    QFETCH(QStringList, expected);
    QCOMPARE(findKicadBlocks(text, QStringLiteral("pad")), expected);
}

void TestKicadReader::numbersAndNames() {
    // The 7 shows that an absent third number is set to 0 and not left at its old value. For a
    // position this means no rotation.
    double a = 0, b = 0, c = 7;
    QVERIFY(readKicadNumbers(QStringLiteral("(pad 1 (at 1 2))"), QStringLiteral("at"), a, b, &c));
    QCOMPARE(a, 1.0);
    QCOMPARE(b, 2.0);
    QCOMPARE(c, 0.0);
    // Exponents, a missing digit before the point and a leading plus sign are all valid numbers.
    QVERIFY(readKicadNumbers(QStringLiteral("(at 1e1 -.5 +90)"), QStringLiteral("at"), a, b, &c));
    QCOMPARE(a, 10.0);
    QCOMPARE(b, -0.5);
    QCOMPARE(c, 90.0);
    // From here on come texts that are refused: two points in one number, a sign without digits,
    // letters, and a single number where two are needed.
    QVERIFY(!readKicadNumbers(QStringLiteral("(at 1.2.3 4)"), QStringLiteral("at"), a, b));
    QVERIFY(!readKicadNumbers(QStringLiteral("(at 1 +)"), QStringLiteral("at"), a, b));
    QVERIFY(!readKicadNumbers(QStringLiteral("(at x y)"), QStringLiteral("at"), a, b));
    QVERIFY(!readKicadNumbers(QStringLiteral("(at 1)"), QStringLiteral("at"), a, b));
    // The third number is judged only when the caller asks for it. The same text with "1..2" fails
    // with &c and is accepted without it.
    QVERIFY(!readKicadNumbers(QStringLiteral("(at 1 2 1..2)"), QStringLiteral("at"), a, b, &c));
    QVERIFY(readKicadNumbers(QStringLiteral("(at 1 2 1..2)"), QStringLiteral("at"), a, b));
    // 1e999 is beyond the range of a double, and an item that overflows is refused instead of
    // giving infinity.
    QVERIFY(!readKicadNumbers(QStringLiteral("(at 1e999 2)"), QStringLiteral("at"), a, b));
    // The keyword is taken literally. If the point stood for any character, as in a regular
    // expression, "aXt" would match below.
    QVERIFY(readKicadNumbers(QStringLiteral("(a.t 3 4)"), QStringLiteral("a.t"), a, b));
    QVERIFY(!readKicadNumbers(QStringLiteral("(aXt 3 4)"), QStringLiteral("a.t"), a, b));

    // Takes the text between the quotes and resolves the escapes for a quote and for a backslash.
    QCOMPARE(unquoteKicadString(QStringLiteral("a\\\"b\\\\c")), QStringLiteral("a\"b\\c"));
    QCOMPARE(sanitizeKicadName(QStringLiteral("Foo Bar!")), QStringLiteral("foo_bar_"));
    // Trimming comes before replacement, otherwise the outer spaces would turn into underscores at
    // both ends.
    QCOMPARE(sanitizeKicadName(QStringLiteral("  My Lib ")), QStringLiteral("my_lib"));
    // Runs of underscores shrink to one, so different names can end in the same cleaned text.
    QCOMPARE(sanitizeKicadName(QStringLiteral("A__B___C")), QStringLiteral("a_b_c"));
    QCOMPARE(sanitizeKicadName(QStringLiteral("R_0603_1608Metric")), QStringLiteral("r_0603_1608metric"));
    // Letters outside ASCII are replaced like other signs, while digits, point and hyphen stay.
    QCOMPARE(sanitizeKicadName(QStringLiteral("Ünï-1.0")), QStringLiteral("_n_-1.0"));
}

// Rows that are not accepted come in two kinds. An empty refusal means the pad is skipped
// silently, while a text means that its shape makes the whole footprint unusable. The last four
// columns are not compared for either kind.
void TestKicadReader::pads_data() {
    QTest::addColumn<QString>("block");
    QTest::addColumn<bool>("accepted");
    QTest::addColumn<QString>("refusal");
    QTest::addColumn<bool>("throughHole");
    QTest::addColumn<bool>("plated");
    QTest::addColumn<double>("drill");
    QTest::addColumn<double>("ratio");

    QTest::newRow("smd rect") << "(pad 1 smd rect (at 0 0) (size 1 1))" << true << QString() << false << true << 0.0
                              << 0.25;
    QTest::newRow("connect") << "(pad 1 connect rect (at 0 0) (size 1 1))" << true << QString() << false << true << 0.0
                             << 0.25;
    QTest::newRow("plated hole") << "(pad 1 thru_hole circle (at 0 0) (size 2 2) (drill 1))" << true << QString()
                                 << true << true << 1.0 << 0.25;
    QTest::newRow("plain hole") << "(pad 1 np_thru_hole circle (at 0 0) (size 2 2) (drill 1.5))" << true << QString()
                                << true << false << 1.5 << 0.25;
    // The footprint has a single drill diameter, so of the slot 1.2 by 0.8 the value 1.2 is kept.
    QTest::newRow("oval drill") << "(pad 1 thru_hole oval (at 0 0) (size 3 2) (drill oval 1.2 0.8))" << true
                                << QString() << true << true << 1.2 << 0.25;
    // A ratio of 0.5 is still accepted, also with a space before the closing parenthesis; 0.6
    // further down is not.
    QTest::newRow("ratio 0.5") << "(pad 1 smd roundrect (at 0 0) (size 1 1) (roundrect_rratio 0.5 ))" << true
                               << QString() << false << true << 0.0 << 0.5;
    // The ratio is read only for rounded rectangles. For a plain rectangle even 0.9 does no harm
    // and the default of 0.25 stays.
    QTest::newRow("ratio ignored for rect") << "(pad 1 smd rect (at 0 0) (size 1 1) (roundrect_rratio 0.9))" << true
                                            << QString() << false << true << 0.0 << 0.25;
    QTest::newRow("ratio 0.6") << "(pad 1 smd roundrect (at 0 0) (size 1 1) (roundrect_rratio 0.6))" << false
                               << QString() << false << true << 0.0 << 0.25;
    QTest::newRow("negative drill") << "(pad 1 thru_hole circle (at 0 0) (size 2 2) (drill -1))" << false << QString()
                                    << false << true << 0.0 << 0.25;
    QTest::newRow("no position") << "(pad 1 smd rect (size 1 1))" << false << QString() << false << true << 0.0 << 0.25;
    QTest::newRow("negative size") << "(pad 1 smd rect (at 0 0) (size -1 1))" << false << QString() << false << true
                                   << 0.0 << 0.25;
    QTest::newRow("header incomplete") << "(pad 1 smd)" << false << QString() << false << true << 0.0 << 0.25;
    // The shape is unsupported too, but no refusal is reported: the blank name is noticed first
    // and skips the pad.
    QTest::newRow("blank quoted name") << "(pad \" \" smd custom (at 0 0) (size 1 1))" << false << QString() << false
                                       << true << 0.0 << 0.25;
    QTest::newRow("custom") << "(pad \"5\" smd custom (at 0 0) (size 1 1))" << false
                            << "KiCad footprint PAD '5' has the unsupported shape 'custom'." << false << true << 0.0
                            << 0.25;
    QTest::newRow("trapezoid") << "(pad A1 smd trapezoid (at 0 0) (size 1 1) (rect_delta 0 0.2))" << false
                               << "KiCad footprint PAD 'A1' has the unsupported shape 'trapezoid'." << false << true
                               << 0.0 << 0.25;
    QTest::newRow("unknown shape") << "(pad 7 smd star (at 0 0) (size 1 1))" << false
                                   << "KiCad footprint PAD '7' has the unsupported shape 'star'." << false << true
                                   << 0.0 << 0.25;
}

void TestKicadReader::pads() {
    QFETCH(QString, block);
    QFETCH(bool, accepted);
    QFETCH(QString, refusal);
    QFETCH(bool, throughHole);
    QFETCH(bool, plated);
    QFETCH(double, drill);
    QFETCH(double, ratio);

    FootprintPad pad;
    bool hole = false;
    QString refused;
    // The 4 is the pad's place in the file, which must come back at the end of its id.
    QCOMPARE(parseKicadPad(block, 4, pad, hole, &refused), accepted);
    // Compared before the early return, so rows that are skipped also prove that no message was
    // set.
    QCOMPARE(refused, refusal);
    if (!accepted)
        return;
    QCOMPARE(pad.id.endsWith(QStringLiteral("_4")), true);
    QCOMPARE(hole, throughHole);
    QCOMPARE(pad.drill_plated, plated);
    QCOMPARE(pad.drill_diameter_mm, drill);
    QCOMPARE(pad.roundrect_radius_ratio, ratio);
}

// Each item is the first occurrence that is complete, wherever it stands in the pad block; a name in quotes
// is taken as a bare name when the type and shape do not follow the closing quote.
void TestKicadReader::firstCompleteItem_data() {
    QTest::addColumn<QString>("block");
    QTest::addColumn<QString>("pin");
    QTest::addColumn<QPointF>("center");
    QTest::addColumn<double>("rotation");
    QTest::addColumn<double>("drill");
    QTest::addColumn<double>("ratio");
    QTest::addColumn<QString>("refusal");

    // With "y" joined to the closing quote the quoted reading fails, so the pin number is the bare
    // text, quotes and all.
    QTest::newRow("text after the quotes") << "(pad \"x\"y smd rect (at 0 0) (size 1 1))"
                                           << "\"x\"y" << QPointF(0, 0) << 0.0 << 0.0 << 0.25 << QString();
    QTest::newRow("escaped quote") << "(pad \"a\\\"b\" smd rect (at 0 0) (size 1 1))"
                                   << "a\"b" << QPointF(0, 0) << 0.0 << 0.0 << 0.25 << QString();
    // A backslash does not escape a line feed, so the quoted reading fails. As a bare text the
    // name ends at the line feed, b" becomes the type and "smd" lands in the place of the shape,
    // which explains the message.
    QTest::newRow("backslash before a line feed")
        << "(pad \"a\\\nb\" smd rect (at 0 0) (size 1 1))" << QString() << QPointF() << 0.0 << 0.0 << 0.25
        << "KiCad footprint PAD '\"a\\' has the unsupported shape 'smd'.";
    // The first drill item has no number and counts as incomplete, so the second one supplies 0.8.
    QTest::newRow("drill without a number") << "(pad 1 thru_hole circle (at 0 0) (size 2 2) (drill oval) (drill 0.8))"
                                            << "1" << QPointF(0, 0) << 0.0 << 0.8 << 0.25 << QString();
    QTest::newRow("oval joined to more") << "(pad 1 thru_hole circle (at 0 0) (size 2 2) (drill ovalx 1) (drill 0.7))"
                                         << "1" << QPointF(0, 0) << 0.0 << 0.7 << 0.25 << QString();
    QTest::newRow("ratio not closed")
        << "(pad 1 smd roundrect (at 0 0) (size 1 1) (roundrect_rratio 0.1x) (roundrect_rratio 0.2))"
        << "1" << QPointF(0, 0) << 0.0 << 0.0 << 0.2 << QString();
    // "(at 1 x)" lacks a second number, so the position and the rotation both come from the next
    // item, 3 4 90.
    QTest::newRow("position without numbers") << "(pad 1 smd rect (at 1 x) (at 3 4 90) (size 1 1))"
                                              << "1" << QPointF(3, 4) << 90.0 << 0.0 << 0.25 << QString();
    // "attr" begins with "at" but is a different keyword, although two numbers follow it as well.
    QTest::newRow("longer keyword") << "(pad 1 smd rect (attr 1 2) (at 5 6) (size 1 1))"
                                    << "1" << QPointF(5, 6) << 0.0 << 0.0 << 0.25 << QString();
    QTest::newRow("tab and line feed") << "(pad 1 smd rect (at\t5\n6) (size 1 1))"
                                       << "1" << QPointF(5, 6) << 0.0 << 0.0 << 0.25 << QString();
    QTest::newRow("fourth number ignored") << "(pad 1 smd rect (at 1 2 3 4) (size 1 1))"
                                           << "1" << QPointF(1, 2) << 3.0 << 0.0 << 0.25 << QString();
    // The search for items inside a pad does not regard quotes, unlike findKicadBlocks(), so the
    // quoted position is the first complete one.
    QTest::newRow("inside a quoted text") << "(pad 1 smd rect \"(at 7 8)\" (at 5 6) (size 1 1))"
                                          << "1" << QPointF(7, 8) << 0.0 << 0.0 << 0.25 << QString();
}

void TestKicadReader::firstCompleteItem() {
    QFETCH(QString, block);
    QFETCH(QString, pin);
    QFETCH(QPointF, center);
    QFETCH(double, rotation);
    QFETCH(double, drill);
    QFETCH(double, ratio);
    QFETCH(QString, refusal);
    FootprintPad pad;
    bool hole = false;
    QString refused;
    // A row expects success exactly when it has no refusal text, so no separate column is needed.
    QCOMPARE(parseKicadPad(block, 1, pad, hole, &refused), refusal.isEmpty());
    QCOMPARE(refused, refusal);
    if (!refusal.isEmpty())
        return;
    QCOMPARE(pad.pin_number, pin);
    QCOMPARE(pad.center_mm, center);
    QCOMPARE(pad.rotation_degrees, rotation);
    QCOMPARE(pad.drill_diameter_mm, drill);
    QCOMPARE(pad.roundrect_radius_ratio, ratio);

    // The version too: the first item with one value.
    QTemporaryDir temp;
    FootprintDefinition footprint;
    // The first version item has two values and is passed over for the one with a single value.
    // The block of the row follows it, so each accepted pad is also read once as part of a
    // complete file.
    QVERIFY(readKicadFootprint(entryForText(temp, "(footprint x (version 1 2) (version \"8\") " + block.toUtf8() + ")"),
                               footprint));
    QCOMPARE(footprint.version, QStringLiteral("\"8\""));
}

void TestKicadReader::malformedFilesNeverCrash() {
    // Every prefix of every test file and random damage to each: a footprint or a message, nothing else.
    QTemporaryDir temp;
    // A fixed seed gives the same sequence of random numbers in each run.
    QRandomGenerator random(77);
    QDirIterator files(kData, {QStringLiteral("*.kicad_mod")}, QDir::Files, QDirIterator::Subdirectories);
    int checked = 0;
    while (files.hasNext()) {
        QFile file(files.next());
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray original = file.readAll();
        // Prefixes grow by three bytes, starting with the empty file, so a file of 900 bytes gives
        // 300 of them.
        for (qsizetype length = 0; length < original.size(); length += 3) {
            checkOutcome(entryForText(temp, original.left(length)));
            ++checked;
        }
        for (int round = 0; round < 200; ++round) {
            QByteArray damaged = original;
            // The limit is drawn anew at each pass, so at least one and at most six bytes are
            // overwritten. The test files must not be empty, since a position is drawn from their
            // size.
            for (int k = 0; k < 1 + random.bounded(6); ++k)
                damaged[random.bounded(int(damaged.size()))] = char(random.bounded(256));
            checkOutcome(entryForText(temp, damaged));
            ++checked;
        }
    }
    // Without this check the test would pass if no files were found. The seven files that
    // listing() expects give 7 * 200 = 1400 damaged copies even before the prefixes are counted.
    QVERIFY(checked > 1000);
}

void TestKicadReader::pathologicalFiles_data() {
    QTest::addColumn<QByteArray>("text");
    QTest::newRow("empty") << QByteArray();
    // The length is given because the data holds zero bytes; without it the array would end at the
    // first byte and be empty.
    QTest::newRow("binary") << QByteArray("\x00\xff(pad \x00 smd rect (at 0 0) (size 1 1))\xfe", 40);
    // A parser that calls itself once per parenthesis could run out of stack at this depth.
    QTest::newRow("deep nesting") << QByteArray(200000, '(');
    QTest::newRow("unclosed pad") << QByteArray("(pad ") + QByteArray(200000, '(');
    // An even count of backslashes forms 10000 escaped pairs, so the quote after them really
    // closes the name.
    QTest::newRow("long escapes in name") << QByteArray("(pad \"") + QByteArray(20000, '\\') + QByteArray("\" smd)");
    // Each pair of letters becomes an escaped quote, 10000 in all, and only the last quote ends
    // the name.
    QTest::newRow("many escaped quotes") << QByteArray("(footprint x (pad \"") +
                                                QByteArray(20000, 'a').replace("aa", "\\\"") + QByteArray("\"))");
    QByteArray many;
    // Pin numbers repeat after seven pads, so the ids differ by place alone. The pads stand 2 mm
    // apart, the last one at 9998 mm.
    for (int i = 0; i < 5000; ++i)
        many +=
            "(pad " + QByteArray::number(i % 7) + " smd rect (at " + QByteArray::number(i * 2) + " 0) (size 1 1))\n";
    QTest::newRow("five thousand pads") << QByteArray("(footprint big ") + many + ")";
    QByteArray backslashNames;
    // Lengths run from 30 to 40 in steps of two. They stay even, so the closing quote is never
    // escaped, but the shape is absent and none of the blocks is a complete pad.
    for (int i = 0; i < 3000; ++i)
        backslashNames += "(pad \"" + QByteArray(30 + 2 * (i % 6), '\\') + "\" smd)\n";
    QTest::newRow("pads named by backslashes") << backslashNames;
    // Each number fits a double, but the distance between the two pads, 2e308, does not. The box
    // around the pads must not carry an infinite size into an accepted footprint.
    QTest::newRow("absurd numbers") << QByteArray(
        "(footprint x (pad 1 smd rect (at 1e308 -1e308) (size 1e308 1e308)) (pad 2 smd rect (at -1e308 "
        "0) (size 1 1)))");
    QTest::newRow("overflowing number") << QByteArray("(pad 1 smd rect (at 1e999 0) (size 1 1))");
    QTest::newRow("long number") << QByteArray("(pad 1 smd rect (at ") + QByteArray(100000, '1') + " 0) (size 1 1))";
    QTest::newRow("huge version") << QByteArray("(version ") + QByteArray(100000, 'v') + ")";
}

// Either outcome is fine for these files. What counts is that the reader returns and keeps to the
// rule in checkOutcome().
void TestKicadReader::pathologicalFiles() {
    QFETCH(QByteArray, text);
    QTemporaryDir temp;
    checkOutcome(entryForText(temp, text));
}

void TestKicadReader::installedLibraries() {
    // Every footprint of an installed KiCad library package must read to a footprint or to a message.
    const QString root = QStringLiteral("/usr/share/kicad/footprints");
    // Reported as skipped and not as passed, so the log shows that no real library was read on
    // this machine.
    if (!QFileInfo(root).isDir())
        QSKIP("No KiCad footprint libraries installed in /usr/share/kicad/footprints.");
    const ExternalFootprintLibrary listing = scanKicadLibraries(root);
    QVERIFY(!listing.entries.isEmpty());
    int read = 0;
    for (const ExternalFootprintEntry &entry : listing.entries) {
        FootprintDefinition footprint;
        QString error;
        if (readKicadFootprint(entry, footprint, &error)) {
            ++read;
            // The path goes into the failure message because thousands of files may pass through
            // this loop.
            QVERIFY2(validateFootprintDefinition(footprint).isEmpty(), qPrintable(entry.filePath));
        } else {
            QVERIFY2(!error.isEmpty(), qPrintable(entry.filePath));
        }
    }
    qInfo("%d of %lld installed footprints read", read, qlonglong(listing.entries.size()));
    // Refusing each file with a proper message would satisfy the loop above, so at least one has
    // to be read.
    QVERIFY(read > 0);
}

// Supplies main() with a core application, so no display is needed. The moc include after it is
// required because the Q_OBJECT class is defined in a source file.
QTEST_GUILESS_MAIN(TestKicadReader)
#include "test_library_kicadreader.moc"
