// The Excellon writer: number formats, tools grouped by kind and nanometre diameter, tool and hit order, the
// 99-tool limit, the X2 attribute comments with escaping, creation time and project id rules, and a whole file
// byte for byte.

#include "excellonwriter.h"

#include <QRandomGenerator>
#include <QRegularExpression>
#include <QtTest>

#include <cstring>

using namespace Gerber;

namespace {

// The copper span stays at the defaults of DrillHole. The tests that expect a file rely on those
// being valid for the two layers set in document().
DrillHole hole(const QString &id, const QPointF &center, double diameter, DrillKind kind = DrillKind::Via,
               DrillPlating plating = DrillPlating::Plated) {
    DrillHole h;
    h.id = id;
    h.center = center;
    h.diameter = diameter;
    h.kind = kind;
    h.plating = plating;
    return h;
}

// The board is large so that long rows of holes fit: toolLimit() places centres up to x = 299.
DrillDocument document(const QList<DrillHole> &holes) {
    DrillDocument d;
    d.projectName = QStringLiteral("Board");
    d.copperLayerCount = 2;
    d.boardSize = QSizeF(2000, 2000);
    d.holes = holes;
    return d;
}

// Without a set creation time the date line follows the clock, and wholeFile() could not compare
// byte for byte. The 89 ms also check that milliseconds are padded to three digits.
PackageOptions fixedOptions() {
    PackageOptions options;
    options.creationTime = QDateTime(QDate(2025, 3, 4), QTime(5, 6, 7, 89), Qt::UTC);
    return options;
}

// The text is expected to end with CR LF. Cutting those two characters first keeps the split from
// adding an empty last line.
QStringList linesOf(const ExcellonFile &file) {
    QString text = QString::fromLatin1(file.data);
    text.chop(2);
    return text.split(QStringLiteral("\r\n"));
}

// The matches keep their order in the file, so comparing the result with a list checks the
// sequence of tools or hits as well as their text.
QStringList linesStartingWith(const QStringList &lines, const QString &prefix) {
    QStringList found;
    for (const QString &line : lines) {
        if (line.startsWith(prefix))
            found.append(line);
    }
    return found;
}

} // namespace

class TestExcellonWriter : public QObject {
    Q_OBJECT

private slots:
    void numberFormats_data();
    void numberFormats();
    void numberFormatsRoundAsTheTextFormatter();
    void wholeFile();
    void toolsByKindAndNanometre_data();
    void toolsByKindAndNanometre();
    void hitOrder();
    void toolLimit();
    void projectId_data();
    void projectId();
    void creationTime();
    void escaping();
    void refusals();
};

// The two columns share the fraction, which has at least three and at most six decimals. They
// differ in the whole part: the Excellon form pads it with zeros to three digits and leaves longer
// numbers such as 1234 as they are.
void TestExcellonWriter::numberFormats_data() {
    QTest::addColumn<double>("value");
    QTest::addColumn<QString>("millimeters");
    QTest::addColumn<QString>("excellon");
    QTest::newRow("0.3") << 0.3 << "0.300"
                         << "000.300";
    QTest::newRow("12.3456") << 12.3456 << "12.3456"
                             << "012.3456";
    QTest::newRow("1.000001") << 1.000001 << "1.000001"
                              << "001.000001";
    QTest::newRow("1.5") << 1.5 << "1.500"
                         << "001.500";
    QTest::newRow("1234.5") << 1234.5 << "1234.500"
                            << "1234.500";
    QTest::newRow("1000") << 1000.0 << "1000.000"
                          << "1000.000";
    QTest::newRow("123.4567891") << 123.4567891 << "123.456789"
                                 << "123.456789";
    QTest::newRow("0") << 0.0 << "0.000"
                       << "000.000";
    // This rounds to zero at six decimals, and the minus sign has to go with it; "-0.000" is not
    // accepted.
    QTest::newRow("-4e-7") << -4e-7 << "0.000"
                           << "000.000";
    // The double nearest to 5e-7 lies slightly below it, so rounding the exact binary value gives
    // zero, not one millionth.
    QTest::newRow("-5e-7") << -5e-7 << "0.000"
                           << "000.000";
    // Exactly half a millionth beyond: rounded away from zero.
    QTest::newRow("1/128") << 1.0 / 128 << "0.007813"
                           << "000.007813";
    QTest::newRow("-1/128") << -1.0 / 128 << "-0.007813"
                            << "-000.007813";
    QTest::newRow("-1.25") << -1.25 << "-1.250"
                           << "-001.250";
    QTest::newRow("1e12") << 1e12 << "1000000000000.000"
                          << "1000000000000.000";
}

// The hit lines are formatted without the text formatter: the same text as QString::number(value, 'f', 6) trimmed
// gives, over the whole range of board coordinates, at halves and at random bit patterns.
void TestExcellonWriter::numberFormatsRoundAsTheTextFormatter() {
    // The reference starts from six decimals, removes trailing zeros while more than three
    // decimals remain, and then drops the sign of a zero: 1.500000 becomes 1.500, and -0.000000
    // becomes 0.000.
    const auto reference = [](double value) {
        QString text = QString::number(value, 'f', 6);
        // The difference is the number of digits after the point, so the loop stops at three even
        // if the last of them is a zero.
        while (text.endsWith(QLatin1Char('0')) && text.size() - text.indexOf(QLatin1Char('.')) - 1 > 3)
            text.chop(1);
        if (text.startsWith(QLatin1Char('-')) && text.toDouble() == 0.0)
            text.remove(0, 1);
        return text;
    };
    QRandomGenerator random(1767346200);
    QList<double> values;
    // Binary fractions such as 1/128 = 0.0078125 are exact, so some of them lie precisely halfway
    // between two millionths. Multiples of 5e-7 fall next to such halves, where a shortcut through
    // scaling and rounding most easily goes wrong.
    for (int k = -1000; k <= 1000; ++k)
        values << k / 128.0 << k / 1048576.0 << k * 5e-7 << k * 0.3330001;
    for (int i = 0; i < 20000; ++i) {
        const quint64 bits = random.generate64();
        double any;
        // Copying random bits into a double reaches any exponent, infinities and NaN included, far
        // outside the board range of the other two values.
        std::memcpy(&any, &bits, sizeof(any));
        values << random.bounded(2000.0) - 1000.0 << random.bounded(1e-3) << any;
    }
    for (const double value : std::as_const(values)) {
        const QString expected = reference(value);
        QCOMPARE(formatMillimeters(value), expected);
        if (!expected.contains(QLatin1Char('.')))
            continue; // "inf", "nan"
        // The sign is split off before padding, since zeros put in front of "-1.250" would land
        // before the minus. Here "1" becomes "001" and the result is "-001.250".
        const QString sign = expected.startsWith(QLatin1Char('-')) ? QStringLiteral("-") : QString();
        const QString digits = expected.mid(sign.size());
        const QString whole = digits.left(digits.indexOf(QLatin1Char('.')));
        QCOMPARE(formatExcellonNumber(value),
                 sign + whole.rightJustified(3, QLatin1Char('0')) + digits.mid(whole.size()));
    }
}

void TestExcellonWriter::numberFormats() {
    QFETCH(double, value);
    QFETCH(QString, millimeters);
    QFETCH(QString, excellon);
    QCOMPARE(formatMillimeters(value), millimeters);
    QCOMPARE(formatExcellonNumber(value), excellon);
}

void TestExcellonWriter::wholeFile() {
    // A hole 5e-7 mm below the board's edge is inside the tolerance and drilled at 0.
    const DrillDocument doc =
        document({hole("v1", QPointF(10, 20), 0.3), hole("p1", QPointF(-5e-7, 5), 0.8, DrillKind::Component),
                  hole("m1", QPointF(3, 3), 3.2, DrillKind::Mechanical, DrillPlating::NonPlated)});
    PackageOptions options = fixedOptions();
    // The GUID goes in with braces and capitals; the expected ProjectId line has it in lower case
    // without braces.
    options.projectGuid = QStringLiteral("{6BA7B810-9DAD-11D1-80B4-00C04FD430C8}");
    options.revision = QStringLiteral("1767346200000");
    QString error;
    const std::optional<ExcellonFile> pth = encodeExcellonDrill(doc, DrillPlating::Plated, options, &error);
    QVERIFY2(pth, qPrintable(error));
    QCOMPARE(pth->fileName, QStringLiteral("PTH.drl"));
    // Only v1 and p1 are plated. The mechanical hole m1 belongs to the other file, so the counts
    // cover one plating and not the whole document.
    QCOMPARE(pth->hitCount, 2);
    QCOMPARE(pth->toolCount, 2);
    QCOMPARE(pth->plating, DrillPlating::Plated);
    // The comparison fixes the layout: attributes before METRIC, each AperFunction comment
    // directly before the tool it describes, then % and G05, and the hits grouped under their
    // tool. The X of p1, -5e-7, comes out as 000.000 without a sign.
    QCOMPARE(QString::fromLatin1(pth->data),
             QStringLiteral("M48\r\n"
                            "; #@! TF.FileFunction,Plated,1,2,PTH,Drill\r\n"
                            "; #@! TF.FilePolarity,Positive\r\n"
                            "; #@! TF.GenerationSoftware,Velmora,Corvane,1.0\r\n"
                            "; #@! TF.CreationDate,2025-03-04T05:06:07.089Z\r\n"
                            "; #@! TF.ProjectId,Board,6ba7b810-9dad-11d1-80b4-00c04fd430c8,1767346200000\r\n"
                            "METRIC\r\n"
                            "; #@! TA.AperFunction,ViaDrill\r\n"
                            "T01C0.300\r\n"
                            "; #@! TA.AperFunction,ComponentDrill\r\n"
                            "T02C0.800\r\n"
                            "%\r\n"
                            "G05\r\n"
                            "T01\r\n"
                            "X010.000Y020.000\r\n"
                            "T02\r\n"
                            "X000.000Y005.000\r\n"
                            "M30\r\n"));

    // The same document and options give the second file, with tool numbering and counts of its
    // own; its one hole is m1.
    const std::optional<ExcellonFile> npth = encodeExcellonDrill(doc, DrillPlating::NonPlated, options, &error);
    QVERIFY2(npth, qPrintable(error));
    QCOMPARE(npth->fileName, QStringLiteral("NPTH.drl"));
    const QStringList lines = linesOf(*npth);
    QCOMPARE(lines.at(1), QStringLiteral("; #@! TF.FileFunction,NonPlated,1,2,NPTH,Drill"));
    QCOMPARE(linesStartingWith(lines, "; #@! TA."), QStringList{"; #@! TA.AperFunction,MechanicalDrill"});
    QCOMPARE(linesStartingWith(lines, "X"), QStringList{"X003.000Y003.000"});
}

void TestExcellonWriter::toolsByKindAndNanometre_data() {
    QTest::addColumn<QList<DrillHole>>("holes");
    QTest::addColumn<QStringList>("tools");
    QTest::addColumn<QList<int>>("hitsPerTool");
    // In nanometres the diameters are 300000.4 and 299999.6. Both round to 300000, so they share a
    // tool with two hits.
    QTest::newRow("same nanometre") << QList<DrillHole>{hole("a", {1, 1}, 0.3000004), hole("b", {5, 1}, 0.2999996)}
                                    << QStringList{"T01C0.300"} << QList<int>{2};
    // The diameters differ by just 1e-7 mm, but the second rounds up to 300001 nm and therefore
    // gets its own tool.
    QTest::newRow("one nanometre more") << QList<DrillHole>{hole("a", {1, 1}, 0.3000004), hole("b", {5, 1}, 0.3000005)}
                                        << QStringList{"T01C0.300", "T02C0.300001"} << QList<int>{1, 1};
    // Equal diameters stay apart because the tools carry different AperFunction attributes. The
    // VIA tool comes first although the pad is first in the list.
    QTest::newRow("VIA and pad of 0.3") << QList<DrillHole>{hole("p", {1, 1}, 0.3, DrillKind::Component),
                                                            hole("v", {5, 1}, 0.3)}
                                        << QStringList{"T01C0.300", "T02C0.300"} << QList<int>{1, 1};
    // VIA tools are numbered before component tools, and by diameter within a kind, so the 0.2 pad
    // is T03 although it is the smallest.
    QTest::newRow("kind before diameter")
        << QList<DrillHole>{hole("p", {1, 1}, 0.2, DrillKind::Component), hole("v2", {5, 1}, 0.9),
                            hole("v1", {9, 1}, 0.4), hole("v3", {13, 1}, 0.4)}
        << QStringList{"T01C0.400", "T02C0.900", "T03C0.200"} << QList<int>{2, 1, 1};
}

void TestExcellonWriter::toolsByKindAndNanometre() {
    QFETCH(QList<DrillHole>, holes);
    QFETCH(QStringList, tools);
    QFETCH(QList<int>, hitsPerTool);
    QString error;
    const std::optional<ExcellonFile> file =
        encodeExcellonDrill(document(holes), DrillPlating::Plated, fixedOptions(), &error);
    QVERIFY2(file, qPrintable(error));
    const QStringList lines = linesOf(*file);
    // Tool lines start with T both where a tool is defined and where it is selected. G05 separates
    // the two, so the header gives the definitions and the rest gives the hits.
    const qsizetype body = lines.indexOf(QStringLiteral("G05"));
    QCOMPARE(linesStartingWith(lines.mid(0, body), "T"), tools);
    QList<int> hits;
    for (qsizetype i = body + 1; i < lines.size(); ++i) {
        // Each selection opens a new counter and the following X lines add to it. This needs a
        // selection before the first hit, as hits.last() has no element otherwise.
        if (lines.at(i).startsWith(QLatin1Char('T')))
            hits.append(0);
        else if (lines.at(i).startsWith(QLatin1Char('X')))
            ++hits.last();
    }
    QCOMPARE(hits, hitsPerTool);
    QCOMPARE(file->toolCount, tools.size());
    QCOMPARE(file->hitCount, holes.size());
}

void TestExcellonWriter::hitOrder() {
    // The holes are listed in reverse of the expected order: X decides first, and Y decides
    // between the two at X = 1.
    const DrillDocument doc = document({hole("c", {5, 2}, 0.4), hole("b", {1, 7}, 0.4), hole("a", {1, 3}, 0.4)});
    const std::optional<ExcellonFile> file = encodeExcellonDrill(doc, DrillPlating::Plated, fixedOptions());
    QVERIFY(file);
    QCOMPARE(linesStartingWith(linesOf(*file), "X"),
             QStringList({"X001.000Y003.000", "X001.000Y007.000", "X005.000Y002.000"}));
    // Equal places (never in a valid document, but the order must still be total) fall back to the id.
    DrillHole a = hole("b", {1, 1}, 0.4);
    DrillHole b = hole("a", {1, 1}, 0.4);
    // Asking both ways round shows that the comparison is strict: exactly one of the two holes
    // comes first, whatever the input order.
    QVERIFY(drillHitLess(b, a));
    QVERIFY(!drillHitLess(a, b));
}

void TestExcellonWriter::toolLimit() {
    QList<DrillHole> holes;
    // The diameters run from 0.10 to 1.09 in steps of 0.01, which makes 100 different tools.
    // Centres 3 mm apart keep the holes from overlapping, so the tool limit is what refuses the
    // document and not its validation.
    for (int i = 0; i < 100; ++i)
        holes.append(hole(QStringLiteral("h%1").arg(i), QPointF(2 + i * 3.0, 10), 0.1 + i * 0.01));
    QString error;
    const std::optional<ExcellonFile> hundred =
        encodeExcellonDrill(document(holes), DrillPlating::Plated, fixedOptions(), &error);
    QVERIFY(!hundred);
    QCOMPARE(error, QStringLiteral("XNC output supports at most 99 drill tools."));
    // Dropping the hole of 1.09 leaves 99 tools, the last being 0.1 + 98 * 0.01 = 1.08, hence
    // T99C1.080 below.
    holes.removeLast();
    const std::optional<ExcellonFile> ninetyNine =
        encodeExcellonDrill(document(holes), DrillPlating::Plated, fixedOptions(), &error);
    QVERIFY2(ninetyNine, qPrintable(error));
    QCOMPARE(ninetyNine->toolCount, 99);
    QVERIFY(linesOf(*ninetyNine).contains(QStringLiteral("T99C1.080")));
}

void TestExcellonWriter::projectId_data() {
    QTest::addColumn<QString>("guid");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("revision");
    QTest::addColumn<QString>("line"); // empty: no line
    QTest::addColumn<QString>("error");
    const QString refused = QStringLiteral("ProjectId requires a valid GUID, project name and revision.");
    const QString guid = QStringLiteral("6ba7b810-9dad-11d1-80b4-00c04fd430c8");
    // A missing or blank GUID leaves the line out and is no error, and the empty revision does not
    // matter then. Once a GUID is given, all three parts have to be valid.
    QTest::newRow("no guid") << QString() << "Board" << QString() << QString() << QString();
    QTest::newRow("spaces only") << "   "
                                 << "Board" << QString() << QString() << QString();
    QTest::newRow("not a uuid") << "project-7"
                                << "Board"
                                << "1" << QString() << refused;
    // This text has the form of a UUID, so parsing alone would accept it; the null value has to be
    // refused separately.
    QTest::newRow("null uuid") << "00000000-0000-0000-0000-000000000000"
                               << "Board"
                               << "1" << QString() << refused;
    QTest::newRow("blank name") << guid << "  "
                                << "1" << QString() << refused;
    QTest::newRow("blank revision") << guid << "Board"
                                    << " " << QString() << refused;
    // Spaces around the name are kept, although a name of spaces alone is refused above. The comma
    // is escaped because commas separate the fields of the attribute, and the GUID is turned to
    // lower case.
    QTest::newRow("escaped as given") << guid.toUpper() << " A,B "
                                      << "r 1"
                                      << "; #@! TF.ProjectId, A\\u002cB ," + guid + ",r 1" << QString();
}

void TestExcellonWriter::projectId() {
    QFETCH(QString, guid);
    QFETCH(QString, name);
    QFETCH(QString, revision);
    QFETCH(QString, line);
    QFETCH(QString, error);
    DrillDocument doc = document({hole("v", {1, 1}, 0.4)});
    doc.projectName = name;
    PackageOptions options = fixedOptions();
    options.projectGuid = guid;
    options.revision = revision;
    QString message;
    const std::optional<ExcellonFile> file = encodeExcellonDrill(doc, DrillPlating::Plated, options, &message);
    QCOMPARE(message, error);
    QCOMPARE(file.has_value(), error.isEmpty());
    // An empty expected line means that no ProjectId line may exist at all, which is stricter than
    // ignoring it.
    if (file)
        QCOMPARE(linesStartingWith(linesOf(*file), "; #@! TF.ProjectId"),
                 line.isEmpty() ? QStringList() : QStringList{line});
}

void TestExcellonWriter::creationTime() {
    const DrillDocument doc = document({hole("v", {1, 1}, 0.4)});
    PackageOptions options;
    // A local time is written in UTC.
    options.creationTime = QDateTime(QDate(2025, 3, 4), QTime(8, 6, 7, 89), Qt::OffsetFromUTC, 3 * 3600);
    // 08:06:07 at three hours ahead of UTC is 05:06:07. Index 4 is the fifth line, after M48, the
    // file function, the polarity and the software.
    QCOMPARE(linesOf(*encodeExcellonDrill(doc, DrillPlating::Plated, options)).at(4),
             QStringLiteral("; #@! TF.CreationDate,2025-03-04T05:06:07.089Z"));
    // Without a valid time, the time of writing.
    options.creationTime = QDateTime();
    // The written time has whole milliseconds, so the window is widened by one on each side of the
    // call.
    const QDateTime before = QDateTime::currentDateTimeUtc().addMSecs(-1);
    const QString line = linesOf(*encodeExcellonDrill(doc, DrillPlating::Plated, options)).at(4);
    const QDateTime after = QDateTime::currentDateTimeUtc().addMSecs(1);
    static const QRegularExpression shape(
        QStringLiteral("^; #@! TF.CreationDate,(\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\d\\.\\d{3})Z$"));
    const QRegularExpressionMatch match = shape.match(line);
    QVERIFY2(match.hasMatch(), qPrintable(line));
    // The captured text lacks the Z and is parsed as local time. Setting the time spec afterwards
    // keeps the digits and reads them as UTC; without it the comparison would be off by the zone
    // offset of the machine.
    QDateTime written = QDateTime::fromString(match.captured(1), QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz"));
    written.setTimeSpec(Qt::UTC);
    QVERIFY(written >= before && written <= after);
}

void TestExcellonWriter::escaping() {
    PackageOptions options = fixedOptions();
    options.vendor = QStringLiteral("A,B");
    options.application = QStringLiteral("Ж*%");
    options.version = QStringLiteral("1\\2");
    const std::optional<ExcellonFile> file =
        encodeExcellonDrill(document({hole("v", {1, 1}, 0.4)}), DrillPlating::Plated, options);
    QVERIFY(file);
    // The comma, asterisk, percent sign and backslash, and a letter outside ASCII, each turn into
    // an escape of four hexadecimal digits, so the line itself stays plain ASCII.
    QCOMPARE(linesOf(*file).at(3),
             QStringLiteral("; #@! TF.GenerationSoftware,A\\u002cB,\\u0416\\u002a\\u0025,1\\u005c2"));
}

void TestExcellonWriter::refusals() {
    QString error;
    // A plating without holes gives no file and an error, not an empty drill file. The message
    // names the kind that was asked for.
    QVERIFY(!encodeExcellonDrill(document({hole("v", {1, 1}, 0.4)}), DrillPlating::NonPlated, fixedOptions(), &error));
    QCOMPARE(error, QStringLiteral("The drill document contains no NPTH holes."));
    QVERIFY(!encodeExcellonDrill(document({hole("m", {1, 1}, 0.4, DrillKind::Mechanical, DrillPlating::NonPlated)}),
                                 DrillPlating::Plated, fixedOptions(), &error));
    QCOMPARE(error, QStringLiteral("The drill document contains no PTH holes."));
    // The document is validated before encoding, and the validation message is passed on behind a
    // prefix, so the hole can still be identified.
    QVERIFY(!encodeExcellonDrill(document({hole("v", {-1, 1}, 0.4)}), DrillPlating::Plated, fixedOptions(), &error));
    QCOMPARE(error, QStringLiteral("Invalid drill document: Drill hole 'v' lies outside the board."));
}

QTEST_MAIN(TestExcellonWriter)
#include "tst_excellonwriter.moc"
