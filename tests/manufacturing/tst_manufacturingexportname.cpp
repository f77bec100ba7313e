// Names built from project texts: the export's base name from the project name or file, and a Gerber file named
// after a layer id, each one safe file name that fits the disk.

#include "gerberdocument.h"
#include "gerbergeometry.h"
#include "gerberjob.h"
#include "manufacturingexportname.h"
#include "safefilename.h"

#include <QTest>

// Checks that free text from a project turns into names a disk accepts. A _data slot fills rows of
// input and expected name, and its partner fetches one row at a time and compares it with what a
// naming function returns. The slots cover the export base name, the Gerber file name of a layer,
// the readable project name and the cut to a number of bytes. They share no state, so rows can be
// added or moved freely. Lengths matter both in letters and in UTF-8 bytes.
class ManufacturingExportNameTest : public QObject {
    Q_OBJECT

private slots:
    // Qt Test pairs the slots by name: baseName_data builds the table, then baseName runs once per
    // row. Renaming one of a pair without the other parts the test from its data.
    void baseName_data();
    void baseName();
    void layerFileName_data();
    void layerFileName();
    void projectName_data();
    void projectName();
    void fitFileName_data();
    void fitFileName();
};

namespace {

// Decodes the whole UTF-8 text on each pass, so a letter of several bytes is appended complete; a
// count of 0 gives an empty string.
QString repeated(const char *utf8, int count) {
    QString text;
    for (int i = 0; i < count; ++i)
        text += QString::fromUtf8(utf8);
    return text;
}

} // namespace

void ManufacturingExportNameTest::baseName_data() {
    QTest::addColumn<QString>("projectName");
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("expected");
    QTest::newRow("name trimmed") << "  ECU-7 main "
                                  << "/boards/other.vlm"
                                  << "ECU-7_main";
    QTest::newRow("separators and runs") << "A/B:C  __ D"
                                         << ""
                                         << "A_B_C_D";
    // A blank name falls back to the file. The last extension goes, leaving ecu.rev2, and the
    // inner dot then becomes an underscore.
    QTest::newRow("file base name without the last extension") << "   "
                                                               << "/boards/ecu.rev2.vlm"
                                                               << "ecu_rev2";
    QTest::newRow("letters and digits of any script") << "Плата №5 ٣"
                                                      << ""
                                                      << "Плата_5_٣";
    // This letter takes two UTF-16 units and neither half is a letter by itself, so testing single
    // QChars would lose it. The x after \x80 is no hex digit, so it ends the escape and stays a
    // letter of its own.
    QTest::newRow("letter outside the basic plane")
        << QString::fromUtf8("\xF0\x9D\x90\x80x") << "" << QString::fromUtf8("\xF0\x9D\x90\x80x");
    QTest::newRow("nothing left") << ""
                                  << ""
                                  << "PCB";
    // PCB stands in for an empty result, not for one that is a lone underscore.
    QTest::newRow("only underscores is not empty") << "***"
                                                   << ""
                                                   << "_";
    QTest::newRow("blanks and a sign") << " My board #2 "
                                       << ""
                                       << "My_board_2";
    QTest::newRow("unnamed, saved with inner dots") << ""
                                                    << "/boards/board.rev.vlm"
                                                    << "board_rev";
    // Windows keeps these names for devices, whatever their case and extension ("CON.gbrjob").
    QTest::newRow("device name") << "con"
                                 << ""
                                 << "con_";
    QTest::newRow("numbered device") << "Com1"
                                     << ""
                                     << "Com1_";
    QTest::newRow("device from the file") << ""
                                          << "/boards/lpt9.vlm"
                                          << "lpt9_";
    QTest::newRow("not a device") << "COM10"
                                  << ""
                                  << "COM10";
    QTest::newRow("80 characters") << QString(100, QLatin1Char('a')) << "" << QString(80, QLatin1Char('a'));
    // The folder adds "_Gerber_yyyyMMdd_HHmmss": the base keeps 232 bytes of UTF-8, whole letters only.
    QTest::newRow("two-byte letters: 80 characters") << repeated("Ж", 100) << "" << repeated("Ж", 80);
    // 77 letters take 231 bytes and a 78th would make 234, so the byte limit cuts before the limit
    // of 80 letters does.
    QTest::newRow("three-byte letters: 232 bytes") << repeated("板", 100) << "" << repeated("板", 77);
    // 58 letters are exactly 232 bytes. They are also 116 UTF-16 units, so the limit of 80 has to
    // count letters and not QChars.
    QTest::newRow("four-byte letters: 232 bytes")
        << repeated("\xF0\xA0\x80\x80", 100) << "" << repeated("\xF0\xA0\x80\x80", 58);
    QTest::newRow("from a long file name") << ""
                                           << "/boards/" + repeated("板", 100) + ".vlm" << repeated("板", 77);
}

void ManufacturingExportNameTest::baseName() {
    QFETCH(QString, projectName);
    QFETCH(QString, path);
    QFETCH(QString, expected);
    QCOMPARE(manufacturingExportBaseName(projectName, path), expected);
}

void ManufacturingExportNameTest::layerFileName_data() {
    QTest::addColumn<QString>("layerId");
    QTest::addColumn<QString>("expected");
    QTest::newRow("plain") << "mid_2"
                           << "mid_2.gbr";
    QTest::newRow("slash") << "a/b"
                           << "a_b.gbr";
    // Dots stay in a layer's file name, unlike in the base name. With the backslash replaced, .._x
    // is a plain name and no step to the parent folder.
    QTest::newRow("parent with backslash") << "..\\x"
                                           << ".._x.gbr";
    QTest::newRow("drive") << "c:x"
                           << "c_x.gbr";
    QTest::newRow("control character") << "tab\tid"
                                       << "tab_id.gbr";
    QTest::newRow("device") << "con"
                            << "con_.gbr";
    QTest::newRow("device in another case") << "Nul"
                                            << "Nul_.gbr";
    // The underscore goes before the first dot, because Windows looks at the part ahead of it:
    // lpt9.top would still mean the device.
    QTest::newRow("numbered device with a dot") << "lpt9.top"
                                                << "lpt9_.top.gbr";
    QTest::newRow("Cyrillic") << "Верх"
                              << "Верх.gbr";
    QTest::newRow("long: 255 bytes with the suffix")
        << QString(300, QLatin1Char('x')) << QString(251, QLatin1Char('x')) + ".gbr";
    // 62 letters give 248 bytes, 252 with the suffix; a 63rd would reach 256.
    QTest::newRow("long four-byte letters: whole letters")
        << repeated("\xF0\xA0\x80\x80", 100) << repeated("\xF0\xA0\x80\x80", 62) + ".gbr";
}

void ManufacturingExportNameTest::layerFileName() {
    QFETCH(QString, layerId);
    QFETCH(QString, expected);
    Gerber::Layer layer;
    layer.id = layerId;
    layer.fileFunction = QStringLiteral("Copper,L2,Inr");
    layer.side = QStringLiteral("OTHER");
    const QString name = Gerber::gerberFileName(layer);
    QCOMPARE(name, expected);
    // A relative path may contain folders, so the slash is ruled out separately to leave a single
    // file name.
    QVERIFY(Gerber::isSafeRelativePath(name) && !name.contains(QLatin1Char('/')));
    QVERIFY(name.toUtf8().size() <= Gerber::kMaxFileNameBytes);
}

// The readable name keeps its signs, brackets, inner dots and even its outer blanks. Blanks matter
// just in deciding whether there is a name at all.
void ManufacturingExportNameTest::projectName_data() {
    QTest::addColumn<QString>("projectName");
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("expected");
    QTest::newRow("a name as it is") << " Board #2 "
                                     << "/boards/other.vlm"
                                     << " Board #2 ";
    QTest::newRow("no name: the file") << ""
                                       << "/boards/Плата (rev 2).vlm"
                                       << "Плата (rev 2)";
    QTest::newRow("blank name: the file") << "  "
                                          << "/boards/ecu.rev2.vlm"
                                          << "ecu.rev2";
    QTest::newRow("neither") << ""
                             << ""
                             << "PCB";
}

void ManufacturingExportNameTest::projectName() {
    QFETCH(QString, projectName);
    QFETCH(QString, path);
    QFETCH(QString, expected);
    QCOMPARE(manufacturingProjectName(projectName, path), expected);
}

// maxBytes covers stem and suffix together, and the stem gives way: boards.zip has 10 bytes, so at
// 9 it loses the s and keeps .zip.
void ManufacturingExportNameTest::fitFileName_data() {
    QTest::addColumn<QString>("stem");
    QTest::addColumn<QString>("suffix");
    QTest::addColumn<int>("maxBytes");
    QTest::addColumn<QString>("expected");
    QTest::newRow("fits") << "board"
                          << ".zip" << 9 << "board.zip";
    QTest::newRow("one byte over") << "boards"
                                   << ".zip" << 9 << "board.zip";
    // The full name takes 6 bytes. Dropping one byte would fit but leave half of Ж, so the letter
    // goes and 4 bytes remain.
    QTest::newRow("a two-byte letter is not halved") << "abЖ"
                                                     << ".z" << 5 << "ab.z";
    // The accent is a code point of its own, and the text has 4 bytes. Cutting the accent alone
    // would fit but leave a different letter, so the e goes with it.
    QTest::newRow("a letter keeps its accent") << QString::fromUtf8("ae\xCC\x81") << "" << 3 << "a";
    QTest::newRow("a pair of UTF-16 units stays whole") << QString::fromUtf8("a\xF0\xA0\x80\x80") << ".x" << 5 << "a.x";
}

void ManufacturingExportNameTest::fitFileName() {
    QFETCH(QString, stem);
    QFETCH(QString, suffix);
    QFETCH(int, maxBytes);
    QFETCH(QString, expected);
    QCOMPARE(Gerber::fitFileName(stem, suffix, maxBytes), expected);
}

// The tests need no window and run under a QCoreApplication. The moc output is included because
// the Q_OBJECT class lives in this source file.
QTEST_GUILESS_MAIN(ManufacturingExportNameTest)
#include "tst_manufacturingexportname.moc"
