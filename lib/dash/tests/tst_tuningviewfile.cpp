#include "TestSupport.h"

#include "dash/TuningViewFile.h"
#include "dash/TuningViewXml.h"
#include "base/Deflate.h"

#include <QRandomGenerator>
#include <QTest>

using namespace vl::dash;

namespace {

QList<TuningViewEntry> withData(const QList<TuningViewEntry> &entries)
{
    QList<TuningViewEntry> kept;
    for (const TuningViewEntry &entry : entries) {
        if (!entry.xml.isEmpty())
            kept.append(entry);
    }
    return kept;
}

TuningViewEntry entry(const QString &name, const QString &title, const QByteArray &xml, const QString &condition = {})
{
    TuningViewEntry e;
    e.name = name;
    e.title = title;
    e.xml = xml;
    e.condition = condition;
    return e;
}

qsizetype lineIndex(const QList<QByteArray> &lines, const QByteArray &start)
{
    for (qsizetype i = 0; i < lines.size(); ++i) {
        if (lines[i].trimmed().startsWith(start))
            return i;
    }
    qFatal("no line starts with %s", start.constData());
}

constexpr char kSignature[] = "speeduino 202504-dev";

// A tuning view of exactly size bytes: its header, then a comment of
// spaces. With late, the comment stands before the firmware signature.
QByteArray paddedView(qsizetype size, const QByteArray &signature = kSignature, bool late = false)
{
    const QByteArray head = "<tuneView><bibliography viewName=\"Padded\"/>";
    const QByteArray version = "<versionInfo fileFormat=\"1.0\" firmwareSignature=\"" + signature + "\"/>";
    const QByteArray end = "</tuneView>";
    const qsizetype padding = size - head.size() - version.size() - end.size() - 7;
    const QByteArray comment = "<!--" + QByteArray(padding, ' ') + "-->";
    return late ? head + comment + version + end : head + version + comment + end;
}

// A definition of the signature whose view lines name data lines: each
// pair is a view name and how many lines name it; data holds the XML under
// each name.
QByteArray definitionWithViews(const QList<std::pair<QString, int>> &lines, const QHash<QString, QByteArray> &data)
{
    QByteArray text = QByteArray("[Constants]\nsignature = \"") + kSignature + "\"\n[TuningViews]\n";
    for (const auto &[name, count] : lines) {
        for (int i = 0; i < count; ++i)
            text += "tuningView = " + name.toUtf8() + ", \"View " + QByteArray::number(i) + "\", 0, {}\n";
    }
    text += "[EncodedData]\n";
    for (auto it = data.constBegin(); it != data.constEnd(); ++it)
        text += it.key().toUtf8() + " = " + vl::zlibCompress(it.value()).toBase64() + "\n";
    return text;
}

// A definition of count view lines, each with its own data line of a
// 512 KiB view whose signature stands at its end.
QByteArray lateSignatureDefinition(int count, const QByteArray &signature)
{
    QList<std::pair<QString, int>> lines;
    QHash<QString, QByteArray> data;
    const QByteArray view = paddedView(512 * 1024, signature, true);
    for (int i = 0; i < count; ++i) {
        const QString name = QStringLiteral("tvLate%1").arg(i, 2, 10, QLatin1Char('0'));
        lines.append({name, 1});
        data.insert(name, view);
    }
    return definitionWithViews(lines, data);
}

qsizetype totalXml(const QList<TuningViewEntry> &entries)
{
    qsizetype total = 0;
    for (const TuningViewEntry &entry : entries)
        total += entry.xml.size();
    return total;
}

} // namespace

class TuningViewFileTest : public QObject
{
    Q_OBJECT

private slots:
    void parse()
    {
        const QByteArray text = readFixture("definition-with-views.ini");
        const QList<TuningViewEntry> entries = parseTuningViewFile(text);
        QCOMPARE(entries.size(), 5);
        const TuningViewEntry &fuel = entries[0];
        QCOMPARE(fuel.name, QStringLiteral("tvFuel"));
        QCOMPARE(fuel.title, QStringLiteral("Fuel, main"));
        QCOMPARE(fuel.md5, md5Hex(fuel.xml));
        QCOMPARE(fuel.condition, QStringLiteral("rpm > 0"));
        QVERIFY(fuel.line.startsWith("tuningView = tvFuel, \"Fuel, main\", 4DEB36B696A0D70409DAF21CC43F5480,  {"));
        QVERIFY(fuel.xml.contains("viewName=\"Fuel\""));
        QVERIFY(!fuel.encoded.isEmpty());

        const TuningViewEntry &boost = entries[1];
        QCOMPARE(boost.title, QStringLiteral("Boost"));
        QCOMPARE(boost.condition, QString());
        QVERIFY(boost.xml.contains("viewName=\"Boost\"")); // the later data line counts

        const TuningViewEntry &other = entries[2];
        QCOMPARE(other.condition, QStringLiteral("a, b")); // the comma inside braces does not split
        QCOMPARE(other.encoded.size(), 10);
        QVERIFY(other.xml.isEmpty()); // data that does not inflate

        QCOMPARE(entries[3].name, QStringLiteral("tvNoSig"));
        QCOMPARE(entries[3].condition, QString());
        QCOMPARE(entries[4].name, QStringLiteral("tvMissing"));
        QVERIFY(entries[4].xml.isEmpty() && entries[4].encoded.isEmpty());
    }

    void viewLineFields_data()
    {
        QTest::addColumn<QByteArray>("line");
        QTest::addColumn<QStringList>("fields"); // name, title, md5, condition; empty when skipped
        QTest::newRow("quoted comma and braced condition")
            << QByteArray("tuningView = tvBoost, \"Boost, Fuel\", 0A1B, { (rpm > 1000) }")
            << QStringList{"tvBoost", "Boost, Fuel", "0a1b", "(rpm > 1000)"};
        QTest::newRow("two fields") << QByteArray("tuningView = a, \"b\"") << QStringList();
        QTest::newRow("five fields") << QByteArray("tuningView = a, b, c, {d}, e")
                                     << QStringList{"a", "b", "c", "d"};
        QTest::newRow("empty fields") << QByteArray("tuningView = a,,c") << QStringList{"a", "", "c", ""};
        QTest::newRow("brackets nest") << QByteArray("tuningView = a, [x, y], c, {f(1, [2, 3])}")
                                       << QStringList{"a", "[x, y]", "c", "f(1, [2, 3])"};
        QTest::newRow("one quote is kept") << QByteArray("tuningView = a, \"b, c, d") << QStringList();
        QTest::newRow("lone quote title") << QByteArray("tuningView = a, \", c") << QStringList();
        QTest::newRow("quote as title") << QByteArray("tuningView = a, \"\", c") << QStringList{"a", "", "c", ""};
        QTest::newRow("other key") << QByteArray("tuningViews = a, b, c") << QStringList();
    }

    void viewLineFields()
    {
        QFETCH(QByteArray, line);
        QFETCH(QStringList, fields);
        const auto entries = parseTuningViewFile("[TuningViews]\n" + line + "\n");
        if (fields.isEmpty()) {
            QCOMPARE(entries.size(), 0);
            return;
        }
        QCOMPARE(entries.size(), 1);
        QCOMPARE((QStringList{entries[0].name, entries[0].title, entries[0].md5, entries[0].condition}), fields);
    }

    void firmwareSelection()
    {
        const QByteArray text = readFixture("definition-with-views.ini");
        const QList<IniTuningView> views = importIniTuningViews(text, "speeduino 202504-dev");
        QCOMPARE(views.size(), 2);
        QCOMPARE(views[0].name, QStringLiteral("tvFuel"));
        QCOMPARE(views[0].title, QStringLiteral("Fuel, main"));
        QCOMPARE(views[1].name, QStringLiteral("tvBoost")); // same first six characters
        QVERIFY(importIniTuningViews(text, QString()).isEmpty());
        QCOMPARE(importIniTuningViews(text, "rusEFI master 2025").size(), 0);
        QCOMPARE(importTuningView(views[0].xml, views[0].title).widgets.size(), 1);
    }

    // Writing back the entries read from a text keeps every view line whose
    // checksum is right and every data line byte for byte; lines of other
    // kinds keep their text and place.
    void writeBackUnchanged_data()
    {
        QTest::addColumn<QByteArray>("lineEnd");
        QTest::newRow("LF") << QByteArray("\n");
        QTest::newRow("CR LF") << QByteArray("\r\n");
    }

    void writeBackUnchanged()
    {
        QFETCH(QByteArray, lineEnd);
        QByteArray text = readFixture("definition-with-views.ini");
        text.replace("\n", lineEnd);
        const QList<TuningViewEntry> entries = withData(parseTuningViewFile(text));
        QCOMPARE(entries.size(), 3); // tvFuel, tvBoost, tvNoSig
        const QByteArray written = writeTuningViewFile(text, entries);

        QList<QByteArray> lines = readFixture("definition-with-views.ini").split('\n');
        lines.removeLast();
        QList<QByteArray> expected;
        const qsizetype fuelView = lineIndex(lines, "tuningView = tvFuel");
        const qsizetype fuelData = lineIndex(lines, "tvFuel =");
        for (qsizetype i = 0; i < lines.size(); ++i) {
            const QByteArray trimmed = lines[i].trimmed();
            if (i == fuelView) {
                expected.append(lines[i]);
                expected.append("   tuningView = tvBoost, \"Boost\", " + md5Hex(entries[1].xml).toLatin1() + ", {  }");
                expected.append(lines[lineIndex(lines, "tuningView = tvNoSig")]);
            } else if (i == fuelData) {
                expected.append(lines[i]);
                expected.append(lines[lineIndex(lines, "tvBoost = eNo")]);
                expected.append(lines[lineIndex(lines, "tvNoSig =")]);
            } else if (trimmed.startsWith("tuningView =") || trimmed.startsWith("tvBoost =")
                       || trimmed.startsWith("tvNoSig =")) {
                continue;
            } else {
                expected.append(lines[i]);
            }
        }
        QCOMPARE(written, expected.join(lineEnd) + lineEnd);
        // Written again, nothing changes any more.
        QCOMPARE(writeTuningViewFile(written, withData(parseTuningViewFile(written))), written);
    }

    void newAndChangedViews()
    {
        const QByteArray text = readFixture("definition-with-views.ini");
        QList<TuningViewEntry> entries = withData(parseTuningViewFile(text));
        entries[0].title = QStringLiteral("Fuel table");
        entries[0].condition = QStringLiteral("fuelOn");
        entries.removeAt(1);
        const QByteArray xml = "<tuneView><versionInfo firmwareSignature='speeduino 202504-dev'/></tuneView>";
        entries.append(entry("tvNew", "N\u00e9w \r", xml));
        const QByteArray written = writeTuningViewFile(text, entries);
        QVERIFY(written.contains("   tuningView = tvFuel, \"Fuel table\", " + md5Hex(entries[0].xml).toLatin1()
                                 + ", { fuelOn }\n"));
        QVERIFY(written.contains("   tuningView = tvNew, \"N\xc3\xa9w \r\", " + md5Hex(xml).toLatin1() + ", {  }\n"));
        // A removed view loses its view line; its data line stays, no longer managed.
        QVERIFY(!written.contains("tuningView = tvBoost"));
        QVERIFY(written.contains("   tvBoost = garbage\n"));

        const QList<TuningViewEntry> read = parseTuningViewFile(written);
        QCOMPARE(read.size(), 3);
        QCOMPARE(read[2].name, QStringLiteral("tvNew"));
        QCOMPARE(read[2].xml, xml);
        QCOMPARE(read[2].title, QStringLiteral("N\u00e9w \r"));
        QCOMPARE(read[0].xml, entries[0].xml);
    }

    // A view's title reads and is written in the definition's own form:
    // UTF-8 where the file is UTF-8 (or plain ASCII), Latin-1 where a byte
    // shows it is Latin-1; a title a Latin-1 file cannot hold, and any view
    // written into UTF-16 text, is refused rather than written in a form
    // the rest of the file does not have.
    void titlesInTheDefinitionsForm_data()
    {
        QTest::addColumn<QByteArray>("before"); // the file's other text
        QTest::addColumn<QString>("title");
        QTest::addColumn<QByteArray>("titleBytes"); // empty when the write is refused
        QTest::newRow("UTF-8 file") << QByteArray("; 20 \xC2\xB0""C\n") << QStringLiteral("CLT \u00b0C")
                                    << QByteArray("CLT \xC2\xB0""C");
        QTest::newRow("ASCII file") << QByteArray("; plain\n") << QStringLiteral("CLT \u00b0C")
                                    << QByteArray("CLT \xC2\xB0""C");
        QTest::newRow("Latin-1 file") << QByteArray("; 20 \xB0""C\n") << QStringLiteral("CLT \u00b0C")
                                      << QByteArray("CLT \xB0""C");
        QTest::newRow("Latin-1 file, sign it cannot hold")
            << QByteArray("; 20 \xB0""C\n") << QStringLiteral("Cost \u20ac") << QByteArray();
        QTest::newRow("UTF-16 file") << QByteArray("\xFF\xFE;\0\n\0") << QStringLiteral("A") << QByteArray();
    }
    void titlesInTheDefinitionsForm()
    {
        QFETCH(QByteArray, before);
        QFETCH(QString, title);
        QFETCH(QByteArray, titleBytes);
        const QByteArray xml = "<tuneView/>";
        try {
            const QByteArray written = writeTuningViewFile(before, {entry("tvA", title, xml)});
            QVERIFY2(!titleBytes.isEmpty(), written.constData());
            QVERIFY(written.startsWith(before));
            QVERIFY(written.contains("tuningView = tvA, \"" + titleBytes + "\", "));
            const QList<TuningViewEntry> read = parseTuningViewFile(written);
            QCOMPARE(read.size(), 1);
            QCOMPARE(read[0].title, title);
        } catch (const std::runtime_error &) {
            QVERIFY(titleBytes.isEmpty());
        }
    }

    void sectionsAdded_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<QByteArray>("expected");
        const QByteArray x = "x";
        const QByteArray view = "\ttuningView = tvA, \"A\", " + md5Hex(x).toLatin1() + ", {  }\n";
        const QByteArray data = "\ttvA = " + vl::zlibCompress(x).toBase64() + "\n";
        QTest::newRow("no sections, last line not blank")
            << QByteArray("[Other]\nkey = 1") << "[Other]\nkey = 1\n\n[TuningViews]\n" + view + "\n[EncodedData]\n" + data;
        QTest::newRow("ends in a blank line") << QByteArray("a\n\n") << "a\n\n[TuningViews]\n" + view + "\n[EncodedData]\n" + data;
        QTest::newRow("sections without views")
            << QByteArray("[TuningViews]\n; only a comment\n[EncodedData]\n[End]\n")
            << "[TuningViews]\n" + view + "; only a comment\n[EncodedData]\n" + data + "[End]\n";
        QTest::newRow("data section missing") << QByteArray("[TuningViews]\r\n  tuningView = old, \"o\", 1\r\n")
                                              << "[TuningViews]\r\n  tuningView = tvA, \"A\", " + md5Hex(x).toLatin1()
                                                     + ", {  }\r\n\r\n[EncodedData]\r\n\ttvA = "
                                                     + vl::zlibCompress(x).toBase64() + "\r\n";
    }

    void sectionsAdded()
    {
        QFETCH(QByteArray, text);
        QFETCH(QByteArray, expected);
        QCOMPARE(writeTuningViewFile(text, {entry("tvA", "A", "x")}), expected);
    }

    void emptyTextEmptyList()
    {
        QCOMPARE(writeTuningViewFile(QByteArray(), {}), QByteArray("[TuningViews]\n\n[EncodedData]\n"));
    }

    void refusedEntries_data()
    {
        QTest::addColumn<QList<TuningViewEntry>>("entries");
        QTest::addColumn<QString>("message");
        QTest::newRow("two of a name") << QList<TuningViewEntry>{entry("tvA", "a", "x"), entry("tvA", "b", "y")}
                                       << "Two tuning views share the name tvA";
        QTest::newRow("leading digit") << QList<TuningViewEntry>{entry("1tv", "a", "x")}
                                       << "Tuning view name must be letters, digits and underscores: 1tv";
        QTest::newRow("hyphen") << QList<TuningViewEntry>{entry("tv-a", "a", "x")}
                                << "Tuning view name must be letters, digits and underscores: tv-a";
        QTest::newRow("letter outside ASCII") << QList<TuningViewEntry>{entry("tv\u00e9", "a", "x")}
                                              << "Tuning view name must be letters, digits and underscores: tv\u00e9";
        QTest::newRow("empty name") << QList<TuningViewEntry>{entry("", "a", "x")}
                                    << "Tuning view name must be letters, digits and underscores: ";
        QTest::newRow("quote in title") << QList<TuningViewEntry>{entry("tvA", "a \"b\"", "x")}
                                        << "Tab titles cannot contain quotes or line breaks.";
        QTest::newRow("line feed in title") << QList<TuningViewEntry>{entry("tvA", "a\nb", "x")}
                                            << "Tab titles cannot contain quotes or line breaks.";
        QTest::newRow("brace in condition") << QList<TuningViewEntry>{entry("tvA", "a", "x", "{a}")}
                                            << "Enable conditions cannot contain braces or line breaks.";
        QTest::newRow("no data") << QList<TuningViewEntry>{entry("_ok", "a", "")} << "Tuning view _ok has no data.";
        QTest::newRow("first failing entry wins")
            << QList<TuningViewEntry>{entry("tvA", "a", ""), entry("tvA", "\"", "x")} << "Tuning view tvA has no data.";
    }

    void refusedEntries()
    {
        QFETCH(QList<TuningViewEntry>, entries);
        QFETCH(QString, message);
        QCOMPARE(thrownText([&] { writeTuningViewFile("[TuningViews]\n", entries); }), message);
    }

    void viewKeys()
    {
        QCOMPARE(tuningViewKey("Boost & Fuel 2", {}), QStringLiteral("tvBoostFuel2"));
        QCOMPARE(tuningViewKey("Boost & Fuel 2", {"tvBoostFuel2"}), QStringLiteral("tvBoostFuel2_1"));
        QCOMPARE(tuningViewKey("Boost & Fuel 2", {"tvBoostFuel2", "tvBoostFuel2_1"}), QStringLiteral("tvBoostFuel2_2"));
        QCOMPARE(tuningViewKey("Drehmoment \u00fcber Last", {}), QStringLiteral("tvDrehmomentberLast"));
        QCOMPARE(tuningViewKey("", {"TV"}), QStringLiteral("tv"));
        QCOMPARE(tuningViewKey("a_b-c", {}), QStringLiteral("tva_bc"));
    }

    void lineTests()
    {
        QCOMPARE(sectionName("[ TuningViews ]"), QStringLiteral("TuningViews"));
        QCOMPARE(sectionName("[]"), QString());
        QCOMPARE(sectionName("[a"), QString());
        QCOMPARE(sectionName("x[a]"), QString());
        QCOMPARE(iniLineKey("key = value"), QStringLiteral("key"));
        QCOMPARE(iniLineKey("a=b=c"), QStringLiteral("a"));
        QCOMPARE(iniLineKey("=value"), QString());
        QCOMPARE(iniLineKey("; key = value"), QString());
        QCOMPARE(iniLineKey("# key = value"), QString());
        QCOMPARE(iniLineKey("no equals"), QString());
        QCOMPARE(md5Hex(QByteArray()), QStringLiteral("d41d8cd98f00b204e9800998ecf8427e"));
    }

    // A small stream that inflates beyond the cap gives no data: it cannot
    // claim unbounded memory.
    void inflateCap()
    {
        const QByteArray huge = vl::zlibCompress(QByteArray(kMaxInflatedSize + 1, ' '));
        const QByteArray text = "[TuningViews]\ntuningView = tvBig, \"Big\", 0\n[EncodedData]\ntvBig = " + huge.toBase64()
                                + "\n";
        const QList<TuningViewEntry> entries = parseTuningViewFile(text);
        QCOMPARE(entries.size(), 1);
        QVERIFY(entries[0].xml.isEmpty());
        QVERIFY(!entries[0].encoded.isEmpty());
    }
    // Many view lines may name one data line: it is inflated once and its
    // XML shared, and the XML of all views together stays within the bound;
    // the views past it are named in one sentence each.
    void sharedDataWithinTheTotalBound_data()
    {
        QTest::addColumn<qsizetype>("viewSize");
        QTest::addColumn<int>("lines");
        QTest::addColumn<int>("delivered");
        QTest::newRow("small view, 32 lines") << qsizetype(4096) << 32 << 32;
        QTest::newRow("1 MiB view, 32 lines") << qsizetype(1024 * 1024) << 32 << 4;
        QTest::newRow("64 MiB view, 32 lines") << qsizetype(kMaxInflatedSize) << 32 << 0;
    }

    void sharedDataWithinTheTotalBound()
    {
        QFETCH(qsizetype, viewSize);
        QFETCH(int, lines);
        QFETCH(int, delivered);
        const QByteArray text = definitionWithViews({{"tvBig", lines}}, {{"tvBig", paddedView(viewSize)}});
        const QString refusal = QStringLiteral(
            "Tuning view tvBig: its data would take the tuning views of this definition past 4 MiB, so it is left out.");
        const QStringList expected = delivered < lines ? QStringList{refusal} : QStringList();

        QStringList refusals;
        const QList<TuningViewEntry> entries = withData(parseTuningViewFile(text, &refusals));
        QCOMPARE(entries.size(), delivered);
        QCOMPARE(refusals, expected);
        QVERIFY(totalXml(entries) <= kMaxInflatedTotal);
        for (const TuningViewEntry &entry : entries)
            QCOMPARE(entry.xml.constData(), entries.first().xml.constData()); // one buffer

        refusals.clear();
        const QList<IniTuningView> views = importIniTuningViews(text, kSignature, &refusals);
        QCOMPARE(views.size(), delivered);
        QCOMPARE(refusals, expected);
        for (const IniTuningView &view : views)
            QCOMPARE(view.xml.constData(), views.first().xml.constData());
    }

    // The firmware signature is read from the head of a view's data: views
    // for other firmware count only their head against the budget, whatever
    // their size; a view whose head holds no signature is decided by its
    // whole XML.
    void signatureReadBeforeInflating()
    {
        const QByteArray other = paddedView(kMaxInflatedSize, "rusEFI master 2025");
        const QByteArray text = definitionWithViews(
            {{"tvOther1", 1}, {"tvOther2", 1}, {"tvLate", 1}, {"tvFits", 1}},
            {{"tvOther1", other},
             {"tvOther2", other + " "},
             {"tvLate", paddedView(256 * 1024, kSignature, true)},
             {"tvFits", paddedView(4096)}});
        QStringList refusals;
        const QList<IniTuningView> views = importIniTuningViews(text, kSignature, &refusals);
        QCOMPARE(refusals, QStringList());
        QCOMPARE(views.size(), 2);
        QCOMPARE(views[0].name, QStringLiteral("tvLate"));
        QCOMPARE(views[1].name, QStringLiteral("tvFits"));
    }

    // Only the views kept spend the budget: the XML inflated only to look
    // for a signature that the head does not hold returns to it. Once the
    // views kept have spent it, the views after them are left out with the
    // sentence. Each view here is its own data line of 512 KiB of XML with
    // its signature at the end.
    void lateSignaturesWithinTheBudget_data()
    {
        QTest::addColumn<QByteArray>("signature");
        QTest::addColumn<int>("taken");
        QTest::addColumn<bool>("importRefuses");
        QTest::newRow("other firmware") << QByteArray("rusEFI master 2025") << 0 << false;
        QTest::newRow("this firmware") << QByteArray(kSignature) << 8 << true;
    }
    void lateSignaturesWithinTheBudget()
    {
        QFETCH(QByteArray, signature);
        QFETCH(int, taken);
        QFETCH(bool, importRefuses);
        const QByteArray text = lateSignatureDefinition(32, signature);
        QStringList expected;
        for (int i = 8; i < 32; ++i)
            expected.append(tuningViewLeftOut(QStringLiteral("tvLate%1").arg(i, 2, 10, QLatin1Char('0'))));
        QCOMPARE(expected.first(), QStringLiteral("Tuning view tvLate08: its data would take the tuning views of "
                                                  "this definition past 4 MiB, so it is left out."));

        QStringList refusals;
        const QList<IniTuningView> views = importIniTuningViews(text, kSignature, &refusals);
        QCOMPARE(views.size(), taken);
        QCOMPARE(refusals, importRefuses ? expected : QStringList());

        refusals.clear();
        const QList<TuningViewEntry> entries = parseTuningViewFile(text, &refusals);
        QCOMPARE(withData(entries).size(), 8);
        QCOMPARE(refusals, expected);
        for (const TuningViewEntry &entry : entries)
            QCOMPARE(entry.leftOut, entry.xml.isEmpty());
    }

    // What a view left out inflated returns to the budget: a view of 5 MiB
    // of XML (a few KB compressed) takes nothing from a small view after it.
    void leftOutViewReturnsItsBytes_data()
    {
        QTest::addColumn<bool>("bigFirst");
        QTest::newRow("big view first") << true;
        QTest::newRow("small view first") << false;
    }
    void leftOutViewReturnsItsBytes()
    {
        QFETCH(bool, bigFirst);
        const QList<std::pair<QString, int>> big{{"tvBig", 1}};
        const QList<std::pair<QString, int>> small{{"tvSmall", 1}};
        const QByteArray text = definitionWithViews(bigFirst ? big + small : small + big,
                                                    {{"tvBig", paddedView(5 * 1024 * 1024)},
                                                     {"tvSmall", paddedView(1024)}});
        const QStringList expected{tuningViewLeftOut("tvBig")};

        QStringList refusals;
        const QList<IniTuningView> views = importIniTuningViews(text, kSignature, &refusals);
        QCOMPARE(views.size(), 1);
        QCOMPARE(views[0].name, QStringLiteral("tvSmall"));
        QCOMPARE(views[0].xml, paddedView(1024));
        QCOMPARE(refusals, expected);

        refusals.clear();
        const QList<TuningViewEntry> entries = withData(parseTuningViewFile(text, &refusals));
        QCOMPARE(entries.size(), 1);
        QCOMPARE(entries[0].name, QStringLiteral("tvSmall"));
        QCOMPARE(refusals, expected);
    }

    // The work of one read is bounded apart from the budget: once it has
    // inflated 32 MiB in all, the views after that are left out with a
    // sentence that says so, however small. Here 8 views of 5 MiB of XML,
    // each inflated to the end of the budget and left out, use it up.
    void inflationWorkBounded()
    {
        QList<std::pair<QString, int>> lines;
        QHash<QString, QByteArray> data;
        QStringList expected;
        const QByteArray big = paddedView(5 * 1024 * 1024);
        const qsizetype spending = kMaxInflatedWork / kMaxInflatedTotal;
        QCOMPARE(spending, 8);
        for (int i = 0; i <= spending; ++i) {
            const QString name = QStringLiteral("tvBig%1").arg(i, 2, 10, QLatin1Char('0'));
            lines.append({name, 1});
            data.insert(name, big);
            expected.append(i < spending ? tuningViewLeftOut(name) : tuningViewPastWork(name));
        }
        lines.append({"tvSmall", 1});
        data.insert("tvSmall", paddedView(1024));
        expected.append(tuningViewPastWork("tvSmall"));
        QCOMPARE(expected.last(), QStringLiteral("Tuning view tvSmall: the tuning views before it inflate to 32 MiB "
                                                 "in all, so it is left out."));
        const QByteArray text = definitionWithViews(lines, data);

        QStringList refusals;
        QCOMPARE(importIniTuningViews(text, kSignature, &refusals).size(), 0);
        QCOMPARE(refusals, expected);

        refusals.clear();
        const QList<TuningViewEntry> entries = parseTuningViewFile(text, &refusals);
        QCOMPARE(withData(entries).size(), 0);
        QCOMPARE(refusals, expected);
        for (const TuningViewEntry &entry : entries)
            QVERIFY(entry.leftOut);
    }

    // The inflater's own counts: however a read uses it, the XML the views
    // kept hold never passes the budget, the XML it inflates in all never
    // passes the bound of the work, and an inflation that reaches the end of
    // either stops there.
    void inflatedWithinTheBudget_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<bool>("import");
        QTest::addColumn<qsizetype>("inflated");
        QTest::addColumn<qsizetype>("held");
        QTest::addColumn<int>("leftOut");
        const QByteArray late = lateSignatureDefinition(32, "rusEFI master 2025");
        const QByteArray huge = definitionWithViews({{"tvHuge", 3}}, {{"tvHuge", paddedView(kMaxInflatedSize)}});
        const QByteArray other = vl::zlibCompress(paddedView(kMaxInflatedSize, "rusEFI master 2025")).toBase64();
        QByteArray views = "[TuningViews]\n";
        QByteArray data = "[EncodedData]\n";
        for (int i = 0; i < 80; ++i) {
            const QByteArray name = "tvOther" + QByteArray::number(i);
            views += "tuningView = " + name + ", \"Other\", 0, {}\n";
            data += name + " = " + other + "\n";
        }
        const QByteArray heads = views + data;
        const qsizetype late32 = 32 * 512 * 1024;
        QTest::newRow("late signatures, import") << late << true << late32 << qsizetype(0) << 0;
        QTest::newRow("late signatures, parse") << late << false << kMaxInflatedTotal << kMaxInflatedTotal << 24;
        QTest::newRow("64 MiB view, import") << huge << true << kMaxInflatedTotal << qsizetype(0) << 1;
        QTest::newRow("64 MiB view, parse") << huge << false << kMaxInflatedTotal << qsizetype(0) << 1;
        // 80 heads of 64 KiB: none is held, so none spends the budget
        QTest::newRow("80 views for other firmware, import")
            << heads << true << qsizetype(80 * 64 * 1024) << qsizetype(0) << 0;
        // their whole XML, each to the end of the budget, until the work ends
        QTest::newRow("80 views of 64 MiB, parse") << heads << false << kMaxInflatedWork << qsizetype(0) << 80;
    }
    void inflatedWithinTheBudget()
    {
        QFETCH(QByteArray, text);
        QFETCH(bool, import);
        QFETCH(qsizetype, inflated);
        QFETCH(qsizetype, held);
        QFETCH(int, leftOut);
        TuningViewInflater inflater;
        for (const TuningViewEntry &entry : parseTuningViewFile(text)) {
            if (!import || inflater.fitsFirmware(entry.name, entry.encoded, kSignature))
                inflater.xmlOf(entry.name, entry.encoded);
            QVERIFY(inflater.held() <= kMaxInflatedTotal);
            QVERIFY(inflater.inflated() <= kMaxInflatedWork);
            QVERIFY(inflater.left() >= 0);
            QVERIFY(inflater.workLeft() >= 0);
        }
        QCOMPARE(inflater.inflated(), inflated);
        QCOMPARE(inflater.held(), held);
        QCOMPARE(inflater.leftOut().size(), leftOut);
    }

    // The bound the editor checks before it takes a view: views with XML
    // count their size in list order, a view left out when read inflates its
    // data as reading does.
    void pastBudget()
    {
        const TuningViewEntry threeMiB = entry("tvThree", "Three", paddedView(3 * 1024 * 1024));
        const TuningViewEntry oneMiB = entry("tvOne", "One", paddedView(1024 * 1024));
        const TuningViewEntry twoMiB = entry("tvTwo", "Two", paddedView(2 * 1024 * 1024));
        QCOMPARE(tuningViewsPastBudget({threeMiB, oneMiB}), QStringList());
        QCOMPARE(tuningViewsPastBudget({threeMiB, twoMiB, oneMiB}), QStringList{"tvTwo"});

        const QByteArray text = definitionWithViews({{"tvBig", 1}}, {{"tvBig", paddedView(5 * 1024 * 1024)}});
        const TuningViewEntry big = parseTuningViewFile(text).first();
        QVERIFY(big.leftOut);
        QCOMPARE(tuningViewsPastBudget({oneMiB, big}), QStringList{"tvBig"});
        // what it inflated returns to the budget
        QCOMPARE(tuningViewsPastBudget({big, oneMiB}), QStringList{"tvBig"});
    }

    // A view left out when read is written back as it is stored, so that a
    // save of the other views never fails on it; a new title gets a new view
    // line with the stored checksum, the data line stays.
    void leftOutViewWrittenAsStored()
    {
        const QByteArray bigData = vl::zlibCompress(paddedView(5 * 1024 * 1024)).toBase64();
        const QByteArray small = paddedView(1024);
        const QByteArray bigLine = "tuningView = tvBig, \"Big\",  ABCDEF, { rpm }";
        const QByteArray text = "[TuningViews]\n  tuningView = tvSmall, \"Small\", " + md5Hex(small).toLatin1()
                                + ", {  }\n  " + bigLine + "\n[EncodedData]\n  tvSmall = "
                                + vl::zlibCompress(small).toBase64() + "\n  tvBig = " + bigData + "\n";
        QList<TuningViewEntry> entries = parseTuningViewFile(text);
        QCOMPARE(entries.size(), 2);
        QVERIFY(!entries[0].leftOut);
        QVERIFY(entries[1].leftOut);
        QVERIFY(entries[1].xml.isEmpty());

        QCOMPARE(writeTuningViewFile(text, entries), text);
        entries[0].title = QStringLiteral("Renamed");
        const QList<QByteArray> lines = writeTuningViewFile(text, entries).split('\n');
        QCOMPARE(lines[1], "  tuningView = tvSmall, \"Renamed\", " + md5Hex(small).toLatin1() + ", {  }");
        QCOMPARE(lines[2], "  " + bigLine);
        QCOMPARE(lines[5], "  tvBig = " + bigData);

        entries[1].title = QStringLiteral("Large");
        QCOMPARE(writeTuningViewFile(text, entries).split('\n')[2],
                 QByteArray("  tuningView = tvBig, \"Large\", abcdef, { rpm }"));

        // without the stored data in the text there is nothing to write back
        QCOMPARE(thrownText([&] { writeTuningViewFile("[TuningViews]\n", entries); }),
                 QStringLiteral("Tuning view tvBig has no data."));
    }
};

QTEST_GUILESS_MAIN(TuningViewFileTest)
#include "tst_tuningviewfile.moc"
