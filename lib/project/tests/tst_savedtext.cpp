// A save gives again the lines of the entries that did not change since the
// save before it, taken from the text that save wrote. Whatever it gives
// again, the text is the one a first save of the same tune writes: a number
// is the same where its text is, so 0 and −0, equal as numbers, are not,
// and a project opened after another writes nothing of the other's text.
// The text a tune was read from counts as its last text.

#include "ProjectFixture.h"
#include "TestSeeds.h"

#include "project/KeptTuneText.h"
#include "project/TuneDocument.h"

#include <QFile>
#include <QTest>

#include <algorithm>
#include <bit>
#include <numeric>
#include <cmath>
#include <functional>
#include <limits>
#include <vector>

using namespace vl::project;

namespace {

const QByteArray kMinusZero = QByteArray::fromHex("00000080");
const QByteArray kPlusZero = QByteArray::fromHex("00000000");

using TuneStep = std::function<void(vl::tune::Tune &)>;

vl::tune::TuneValue scalar(double number)
{
    vl::tune::TuneValue value;
    value.digits = 3;
    value.scalarValue = number;
    return value;
}

vl::tune::TuneValue array(QList<double> numbers)
{
    vl::tune::TuneValue value;
    value.digits = 3;
    value.rows = 1;
    value.cols = int(numbers.size());
    value.arrayValues = std::move(numbers);
    return value;
}

// A tune of a scalar and an array, both chosen, each chosen from a number.
vl::tune::Tune tuneOf(double single, double cell, double from)
{
    vl::tune::Tune tune;
    tune.signature = QStringLiteral("saved text 1.0");
    tune.fields.insertOrAssign(QStringLiteral("single"), scalar(single));
    tune.fields.insertOrAssign(QStringLiteral("singles"), array({1.5, cell}));
    tune.chosen.giveBack(QStringLiteral("single"), {0});
    tune.chosen.giveBack(QStringLiteral("singles"), {1});
    tune.chosen.putFrom(QStringLiteral("single"), {{0, from}});
    tune.chosen.putFrom(QStringLiteral("singles"), {{1, from}});
    return tune;
}

QByteArray fileBytes(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QString tunePathOf(const ProjectManager &manager)
{
    return changeSuffix(manager.projectPath, QStringLiteral(".vltune"));
}


// Numbers whose texts a reader may meet in more than one form.
const double kNumbers[] = {0.0, -0.0, 1.0, 1.5, 100.0, 2.35, -7.25, 1e21, 0.1,
                           std::numeric_limits<double>::quiet_NaN()};

// Names in the order the reader gives them (a save's): one the save
// escapes, and fields of every kind.
const char *const kFieldNames[] = {"a&b", "bits", "cells", "f0", "f1", "f2", "f3", "text"};

vl::tune::Tune mixedTune(Draws &draw)
{
    vl::tune::Tune tune;
    tune.signature = QStringLiteral("saved text 1.0");
    for (const char *name : kFieldNames) {
        const QString key = QString::fromLatin1(name);
        vl::tune::TuneValue value;
        value.name = key;
        value.units = QStringLiteral("ms");
        value.digits = 2;
        if (key == QLatin1String("cells")) {
            value.rows = 2;
            value.cols = 2;
            value.arrayValues = QList<double>{kNumbers[draw.n(10)], 1.5, 0.0, 100.0};
        } else if (key == QLatin1String("bits")) {
            value.bitsRawValue = 1;
            value.enumValue = QStringLiteral("On");
        } else if (key == QLatin1String("text")) {
            value.stringValue = QStringLiteral("tab\there");
        } else {
            value.scalarValue = kNumbers[draw.n(10)];
        }
        tune.fields.insertOrAssign(key, value);
    }
    tune.chosen.choose(QStringLiteral("f1"), 0, 1.5);
    tune.chosen.choose(QStringLiteral("cells"), 2, 100.0);
    tune.chosen.choose(QStringLiteral("cells"), 3, -0.0);
    return tune;
}

// The entry of `name` in the fields' object of a text a save wrote: its
// first byte and its size; size 0 where it is not found.
std::pair<qsizetype, qsizetype> entryOf(const QByteArray &text, const QByteArray &name)
{
    const qsizetype from = text.indexOf("\n    \"" + name + "\": {");
    const qsizetype end = from < 0 ? -1 : text.indexOf("\n    }", from);
    return from < 0 || end < 0 ? std::pair<qsizetype, qsizetype>(0, 0) : std::pair(from, end + 6 - from);
}

// The text read written otherwise than a save writes it, in ways that
// read the same: another indent, an escape of a plain letter, numbers in
// another form, members in another order, a space before a colon, a
// number chosen from written with a trailing zero.
QByteArray otherwiseWritten(QByteArray text, Draws &draw)
{
    const QByteArray name = kFieldNames[1 + draw.n(int(std::size(kFieldNames)) - 1)];
    const auto [from, size] = entryOf(text, name);
    if (size == 0)
        return text;
    QByteArray entry = text.mid(from, size);
    switch (draw.n(7)) {
    case 0:
        entry.replace("\n      \"digits\"", "\n        \"digits\"");
        break;
    case 1:
        entry.replace("\"name\": \"" + name.left(1), "\"name\": \"\\u00" + name.left(1).toHex());
        break;
    case 2:
        entry.replace(": 100", ": 1e2").replace(",\n        100", ",\n        1E+2");
        break;
    case 3:
        entry.replace(": 1.5", ": 1.50").replace(": 0\n", ": -0\n").replace(",\n        0,", ",\n        -0,");
        break;
    case 4:
        // The members in another order.
        entry.replace("\"units\": \"ms\",\n      \"digits\": 2", "\"digits\": 2,\n      \"units\": \"ms\"");
        break;
    case 5:
        text.replace("{\"0\":1.5}", "{\"0\":1.50}");
        break;
    default:
        entry.replace("\": ", "\" : ");
        break;
    }
    text.replace(from, size, entry);
    return text;
}

// A tune of ten scalars, f0 .. f9, put in in the order given (the order
// a save writes them in); `chosen`: f3 chosen.
vl::tune::Tune tuneOfTen(bool reversed, bool chosen)
{
    vl::tune::Tune tune;
    tune.signature = QStringLiteral("saved text 1.0");
    for (int i = 0; i < 10; ++i) {
        const QString key = QStringLiteral("f%1").arg(reversed ? 9 - i : i);
        vl::tune::TuneValue value = scalar(1.5 + i);
        value.name = key;
        tune.fields.insertOrAssign(key, value);
    }
    if (chosen)
        tune.chosen.choose(QStringLiteral("f3"), 0, 2.0);
    return tune;
}

// How many field lines the text read left for the first save to copy.
qsizetype fieldLinesKept(const KeptTuneText &kept)
{
    return std::count_if(kept.fields.size.cbegin(), kept.fields.size.cend(), [](qsizetype size) { return size > 0; });
}

} // namespace

class SavedTextTest : public QObject
{
    Q_OBJECT

private slots:
    // The tune saved twice, so that the second save keeps where each line
    // lies, then changed and saved again: the last text is a first save's.
    void aSaveGivingLinesAgainWritesAFirstSavesText_data()
    {
        QTest::addColumn<double>("single");
        QTest::addColumn<double>("cell");
        QTest::addColumn<double>("from");
        QTest::addColumn<TuneStep>("step");
        const double nan = std::numeric_limits<double>::quiet_NaN();
        const auto setSingle = [](double number) {
            return TuneStep([number](vl::tune::Tune &tune) { tune.fields.find(QStringLiteral("single"))->scalarValue = number; });
        };
        const auto setCell = [](double number) {
            return TuneStep([number](vl::tune::Tune &tune) {
                (*tune.fields.find(QStringLiteral("singles"))->arrayValues)[1] = number;
            });
        };
        // The record given back whole, as an Undo gives it, so that the
        // save meets every entry anew.
        const auto setFromWhole = [](double number) {
            return TuneStep([number](vl::tune::Tune &tune) {
                QHash<QString, QHash<qint32, double>> from = tune.chosen.fromTable();
                from[QStringLiteral("single")][0] = number;
                for (auto it = from.cbegin(); it != from.cend(); ++it)
                    tune.chosen.putFrom(it.key(), it.value());
            });
        };
        const auto setFromOne = [](double number) {
            return TuneStep([number](vl::tune::Tune &tune) {
                tune.chosen.putFrom(QStringLiteral("single"), {{0, number}});
            });
        };
        QTest::newRow("a scalar from 0 to -0") << 0.0 << 2.0 << 1.0 << setSingle(-0.0);
        QTest::newRow("a scalar from -0 to 0") << -0.0 << 2.0 << 1.0 << setSingle(0.0);
        QTest::newRow("a cell from 0 to -0") << 1.0 << 0.0 << 1.0 << setCell(-0.0);
        QTest::newRow("a cell from -0 to 0") << 1.0 << -0.0 << 1.0 << setCell(0.0);
        QTest::newRow("a scalar NaN again") << nan << 2.0 << 1.0 << setSingle(nan);
        QTest::newRow("a scalar from NaN to 0") << nan << 2.0 << 1.0 << setSingle(0.0);
        QTest::newRow("a scalar from 0 to NaN") << 0.0 << 2.0 << 1.0 << setSingle(nan);
        QTest::newRow("a scalar from 1 to infinity") << 1.0 << 2.0 << 1.0
                                                     << setSingle(std::numeric_limits<double>::infinity());
        QTest::newRow("a number chosen from, 0 to -0, the record whole") << 1.0 << 2.0 << 0.0 << setFromWhole(-0.0);
        QTest::newRow("a number chosen from, -0 to 0, the record whole") << 1.0 << 2.0 << -0.0 << setFromWhole(0.0);
        QTest::newRow("a number chosen from, NaN to 0, the record whole") << 1.0 << 2.0 << nan << setFromWhole(0.0);
        QTest::newRow("a number chosen from, 0 to -0, one entry") << 1.0 << 2.0 << 0.0 << setFromOne(-0.0);
    }

    void aSaveGivingLinesAgainWritesAFirstSavesText()
    {
        QFETCH(double, single);
        QFETCH(double, cell);
        QFETCH(double, from);
        QFETCH(TuneStep, step);
        vl::tune::Tune tune = tuneOf(single, cell, from);
        KeptTuneText kept;
        QCOMPARE(tuneToJson(tune, &kept), tuneToJson(tune));
        QCOMPARE(tuneToJson(tune, &kept), tuneToJson(tune));
        step(tune);
        QCOMPARE(QString::fromUtf8(tuneToJson(tune, &kept)), QString::fromUtf8(tuneToJson(tune)));
    }

    // The same through a project: a single whose bytes turn from +0 to −0
    // between two saves (and back), by the user's raw bytes.
    void aProjectsSaveAfterAZerosSignTurnedIsAFirstSavesText_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("index");
        QTest::addColumn<QByteArray>("first");
        QTest::addColumn<QByteArray>("then");
        QTest::newRow("a single from +0 to -0") << QStringLiteral("single") << 0 << kPlusZero << kMinusZero;
        QTest::newRow("a single from -0 to +0") << QStringLiteral("single") << 0 << kMinusZero << kPlusZero;
        QTest::newRow("a single under a negative scale") << QStringLiteral("flippedSingle") << 0 << kPlusZero
                                                         << kMinusZero;
        QTest::newRow("a cell from +0 to -0") << QStringLiteral("singles") << 1 << kPlusZero << kMinusZero;
    }

    void aProjectsSaveAfterAZerosSignTurnedIsAFirstSavesText()
    {
        QFETCH(QString, name);
        QFETCH(int, index);
        QFETCH(QByteArray, first);
        QFETCH(QByteArray, then);
        ProjectFixture project;
        project.create(QStringLiteral("Zeros"), QStringLiteral("signed-zero.ini"));
        ProjectManager &manager = project.manager();
        const int offset = project.field(name).Offset + 4 * index;
        QCOMPARE(manager.overwriteRawBytes(1, offset, first, nullptr), QString());
        manager.save();
        manager.save();
        const bool signBefore = std::signbit(manager.value(name, index));
        QCOMPARE(manager.overwriteRawBytes(1, offset, then, nullptr), QString());
        QVERIFY(std::signbit(manager.value(name, index)) != signBefore);
        manager.save();
        QCOMPARE(QString::fromUtf8(fileBytes(tunePathOf(manager))), QString::fromUtf8(tuneToJson(*manager.tune)));
    }

    // One manager opens a project, saves it, then opens another project of
    // the same definition and saves that: the second file is what a first
    // save of its tune writes, whatever the first project's text held.
    void aProjectOpenedAfterAnotherSavesItsOwnText_data()
    {
        QTest::addColumn<bool>("closeBetween");
        QTest::newRow("opened over the other") << false;
        QTest::newRow("the other closed first") << true;
    }

    void aProjectOpenedAfterAnotherSavesItsOwnText()
    {
        QFETCH(bool, closeBetween);
        // Two projects that differ in the sign of one zero alone.
        ProjectFixture first;
        first.create(QStringLiteral("First"), QStringLiteral("signed-zero.ini"));
        ProjectFixture second;
        second.create(QStringLiteral("Second"), QStringLiteral("signed-zero.ini"));
        const int offset = first.field(QStringLiteral("single")).Offset;
        QCOMPARE(first.manager().overwriteRawBytes(1, offset, kPlusZero, nullptr), QString());
        QCOMPARE(second.manager().overwriteRawBytes(1, offset, kMinusZero, nullptr), QString());
        first.manager().save();
        second.manager().save();
        const QString firstPath = first.manager().projectPath;
        const QString secondPath = second.manager().projectPath;

        ProjectManager manager;
        manager.clock = [] { return QStringLiteral("2025-01-01T00:00:00.000Z"); };
        manager.openProject(firstPath);
        manager.save();
        manager.save();
        if (closeBetween)
            manager.close();
        manager.openProject(secondPath);
        QVERIFY(std::signbit(manager.value(QStringLiteral("single"), 0)));
        manager.save();
        QCOMPARE(QString::fromUtf8(fileBytes(tunePathOf(manager))), QString::fromUtf8(tuneToJson(*manager.tune)));
    }

    // The first save after a read takes the record's lines from the text
    // read where they read as a save writes them: whatever form the record
    // was read in and whatever step came after, the text is a first save's.
    void aSaveAfterAReadWritesAFirstSavesText_data()
    {
        QTest::addColumn<QByteArray>("record");
        QTest::addColumn<QString>("step");
        const QByteArray asWritten = "\"sentNotBurned\": {\n    \"b\": [0]\n  },\n  \"chosenFrom\": {\n"
                                     "    \"a\": {\"0\":1}\n  },\n  \"chosen\": {\n    \"a\": [0],\n"
                                     "    \"b\": [0,2],\n    \"c\": [1]\n  }\n}\n";
        const std::vector<std::pair<const char *, QByteArray>> records{
            {"as a save writes it", asWritten},
            {"indexes not rising", "\"chosen\": {\n    \"a\": [0],\n    \"b\": [2,0],\n    \"c\": [1]\n  }\n}\n"},
            {"spaces in a list", "\"chosen\": {\n    \"a\": [0],\n    \"b\": [0, 2],\n    \"c\": [1]\n  }\n}\n"},
            {"a space before the colon", "\"chosen\": {\n    \"a\" : [0],\n    \"b\": [0,2]\n  }\n}\n"},
            {"another indent", "\"chosen\": {\n  \"a\": [0],\n  \"b\": [0,2]\n  }\n}\n"},
            {"on one line", "\"chosen\": {\"a\": [0], \"b\": [0,2]}}"},
            {"a name the save escapes", "\"chosen\": {\n    \"a&b\": [0],\n    \"b\": [0,2]\n  }\n}\n"},
            {"a mark of an element not chosen",
             "\"sentNotBurned\": {\n    \"b\": [0,5]\n  },\n  \"chosen\": {\n    \"b\": [0,2]\n  }\n}\n"},
            {"a mark of a field not chosen",
             "\"sentNotBurned\": {\n    \"d\": [0]\n  },\n  \"chosen\": {\n    \"b\": [0,2]\n  }\n}\n"},
            {"not whole", "\"chosen\": {\n    \"a\": [0],\n    \"b\": [0,2]\n  },\n  \"chosenComplete\": false\n}\n"},
        };
        for (const auto &[name, record] : records) {
            for (const char *step : {"none", "choose", "end", "send", "a number"})
                QTest::addRow("%s, %s", name, step) << record << QString::fromLatin1(step);
        }
    }

    void aSaveAfterAReadWritesAFirstSavesText()
    {
        QFETCH(QByteArray, record);
        QFETCH(QString, step);
        const QByteArray text = "{\n  \"fields\": {\n    \"a\": {\"name\": \"a\", \"scalarValue\": 8},\n"
                                "    \"b\": {\"name\": \"b\", \"scalarValue\": 9}\n  },\n  \"nPages\": 1,\n  "
                                + record;
        KeptTuneText kept;
        vl::tune::Tune tune = tuneFromJson(text, nullptr, nullptr, nullptr, nullptr, nullptr, &kept);
        QVERIFY(!tune.chosen.isEmpty());
        if (step == QLatin1String("choose"))
            tune.chosen.choose(QStringLiteral("b"), 7);
        else if (step == QLatin1String("end"))
            tune.chosen.end(QStringLiteral("a"));
        else if (step == QLatin1String("send"))
            tune.chosen.markSent(QStringLiteral("b"), 2);
        else if (step == QLatin1String("a number"))
            tune.chosen.putFrom(QStringLiteral("b"), {{2, -0.0}});
        const QByteArray fresh = tuneToJson(std::as_const(tune));
        QCOMPARE(QString::fromUtf8(tuneToJson(tune, &kept)), QString::fromUtf8(fresh));
        // And the save after it, from the text that save wrote.
        tune.chosen.choose(QStringLiteral("c"), 3);
        QCOMPARE(QString::fromUtf8(tuneToJson(tune, &kept)), QString::fromUtf8(tuneToJson(std::as_const(tune))));
    }
    // What a read keeps of its text for the first save: the lines of the
    // fields where at least half of them read as a save writes them (a
    // text whose fields lie in another order than they are read in, as a
    // new project's first save writes them, keeps none, and its first save
    // keeps none either, as a new tune's), and the text only where a kept
    // line lies in it. Whatever was kept, each save writes a fresh save's
    // text.
    void aReadKeepsOfItsTextOnlyWhatTheFirstSaveCopies_data()
    {
        QTest::addColumn<bool>("reversed");
        QTest::addColumn<int>("otherwise");
        QTest::addColumn<bool>("chosen");
        QTest::addColumn<int>("linesKept");
        QTest::addColumn<bool>("textHeld");
        QTest::newRow("as a save writes them") << false << 0 << false << 10 << true;
        QTest::newRow("half of them as a save writes them") << false << 5 << false << 5 << true;
        QTest::newRow("fewer than half as a save writes them") << false << 6 << false << 0 << false;
        QTest::newRow("in another order") << true << 0 << false << 0 << false;
        QTest::newRow("in another order, a record's lines in the text") << true << 0 << true << 0 << true;
        QTest::newRow("as a save writes them, a record's lines in the text") << false << 0 << true << 10 << true;
    }

    void aReadKeepsOfItsTextOnlyWhatTheFirstSaveCopies()
    {
        QFETCH(bool, reversed);
        QFETCH(int, otherwise);
        QFETCH(bool, chosen);
        QFETCH(int, linesKept);
        QFETCH(bool, textHeld);
        QByteArray text = tuneToJson(tuneOfTen(reversed, chosen));
        // The last fields written with a space before each colon.
        for (int i = 10 - otherwise; i < 10; ++i) {
            const auto [from, size] = entryOf(text, "f" + QByteArray::number(i));
            QVERIFY(size > 0);
            text.replace(from, size, text.mid(from, size).replace("\": ", "\" : "));
        }
        KeptTuneText kept;
        vl::tune::Tune tune = tuneFromJson(text, nullptr, nullptr, nullptr, nullptr, nullptr, &kept);
        QCOMPARE(tune.fields.size(), 10);
        QCOMPARE(fieldLinesKept(kept), qsizetype(linesKept));
        QCOMPARE(!kept.text.isEmpty(), textHeld);
        tune.fields.find(QStringLiteral("f4"))->scalarValue = -0.0;
        const QByteArray first = tuneToJson(tune, &kept);
        QCOMPARE(QString::fromUtf8(first), QString::fromUtf8(tuneToJson(std::as_const(tune))));
        // The save after it copies the lines the first wrote, where it
        // kept them; else it keeps them for the one after it.
        QCOMPARE(kept.text, first);
        QCOMPARE(fieldLinesKept(kept), linesKept > 0 ? 10 : 0);
        for (const double number : {0.0, 2.0}) {
            tune.fields.find(QStringLiteral("f7"))->scalarValue = number;
            QCOMPARE(QString::fromUtf8(tuneToJson(tune, &kept)),
                     QString::fromUtf8(tuneToJson(std::as_const(tune))));
            QCOMPARE(fieldLinesKept(kept), 10);
        }
    }
    // A line is given again only where each of its texts is the value's:
    // a step that changes a text of an entry and no number of it (of a
    // scalar, of raw bits and their option, of a text, of a list), its
    // field renamed at its place, or its value's name no longer the
    // field's, is written anew, after a save and after a read alike.
    void aLineIsGivenAgainOnlyWhereItsTextsAreTheValues_data()
    {
        QTest::addColumn<bool>("read");
        QTest::addColumn<TuneStep>("step");
        const auto onValue = [](const char *field, std::function<void(vl::tune::TuneValue &)> change) {
            const QString key = QString::fromLatin1(field);
            return TuneStep([key, change](vl::tune::Tune &tune) { change(*tune.fields.find(key)); });
        };
        // The field at its place under another name as long; `both`: its
        // value's name too.
        const auto renamed = [](const char *field, const char *name, bool both = false) {
            const QString from = QString::fromLatin1(field);
            const QString to = QString::fromLatin1(name);
            return TuneStep([from, to, both](vl::tune::Tune &tune) {
                std::vector<std::pair<QString, vl::tune::TuneValue>> entries(tune.fields.begin(), tune.fields.end());
                tune.fields.clear();
                for (auto &[key, value] : entries) {
                    if (key == from && both)
                        value.name = to;
                    tune.fields.insertOrAssign(key == from ? to : key, value);
                }
            });
        };
        const std::vector<std::pair<const char *, TuneStep>> steps{
            {"a scalar's units", onValue("f1", [](auto &v) { v.units = QStringLiteral("us"); })},
            {"a scalar's units taken", onValue("f1", [](auto &v) { v.units.reset(); })},
            {"a scalar's units escaped", onValue("f1", [](auto &v) { v.units = QStringLiteral("m&"); })},
            {"a scalar's name", onValue("f1", [](auto &v) { v.name = QStringLiteral("f9"); })},
            {"a scalar's name the field's again", onValue("f2", [](auto &v) { v.name = QStringLiteral("f2"); })},
            {"a scalar's digits", onValue("f1", [](auto &v) { v.digits = 4; })},
            {"a scalar renamed", renamed("f1", "f9")},
            {"a scalar renamed to one escaped", renamed("f1", "f&")},
            {"a scalar renamed, its value's name too", renamed("f1", "f9", true)},
            {"a scalar renamed to one escaped, its value's name too", renamed("f1", "f&", true)},
            {"an option's text", onValue("bits", [](auto &v) { v.enumValue = QStringLiteral("Of"); })},
            {"an option's units", onValue("bits", [](auto &v) { v.units = QStringLiteral("x"); })},
            {"an option's raw bits", onValue("bits", [](auto &v) { v.bitsRawValue = 3; })},
            {"an option taken", onValue("bits", [](auto &v) { v.enumValue.reset(); })},
            {"an option renamed", renamed("bits", "bats")},
            {"an option renamed, its value's name too", renamed("bits", "bats", true)},
            {"a text", onValue("text", [](auto &v) { v.stringValue = QStringLiteral("tab\tHere"); })},
            {"a text's name", onValue("text", [](auto &v) { v.name = QStringLiteral("tex"); })},
            {"a list's rows", onValue("cells", [](auto &v) { v.rows = 1; })},
            {"a list's cols", onValue("cells", [](auto &v) { v.cols = 4; })},
            {"a list's units", onValue("cells", [](auto &v) { v.units = QStringLiteral("us"); })},
            {"a list renamed", renamed("cells", "cellz")},
        };
        for (const bool read : {false, true}) {
            for (const auto &[name, step] : steps)
                QTest::addRow("%s, %s", read ? "after a read" : "after a save", name) << read << step;
        }
    }

    void aLineIsGivenAgainOnlyWhereItsTextsAreTheValues()
    {
        QFETCH(bool, read);
        QFETCH(TuneStep, step);
        Draws draw(1);
        vl::tune::Tune tune = mixedTune(draw);
        // One value whose name is not its field's.
        tune.fields.find(QStringLiteral("f2"))->name = QStringLiteral("other");
        KeptTuneText kept;
        if (read) {
            tune = tuneFromJson(tuneToJson(std::as_const(tune)), nullptr, nullptr, nullptr, nullptr, nullptr, &kept);
            QVERIFY(fieldLinesKept(kept) > 0);
        } else {
            tuneToJson(tune, &kept);
            tuneToJson(tune, &kept);
        }
        step(tune);
        QCOMPARE(QString::fromUtf8(tuneToJson(tune, &kept)), QString::fromUtf8(tuneToJson(std::as_const(tune))));
        // And the save after it, from the text that save wrote.
        QCOMPARE(QString::fromUtf8(tuneToJson(tune, &kept)), QString::fromUtf8(tuneToJson(std::as_const(tune))));
    }

    // Random steps on a tune read from a text of any form, each save
    // compared with a fresh save of the same tune: a value set, given back
    // as an Undo gives it, a group of values set at once, a zero turned to
    // -0, a choice made or ended, and the saved text read again, written
    // otherwise than a save writes it; and what changes a line but no
    // number of it: a text of a value turned to another as long (its name,
    // units, text or option), a whole number of it (its digits, shape or
    // raw bits), a member it lacked given or one it had taken, a field
    // renamed at its place, two fields turned about, a field taken out or
    // put in at the end, and a NaN turned to another.
    void aFirstSaveAfterAReadOfAnyFormWritesAFreshSavesText_data()
    {
        QTest::addColumn<quint64>("seed");
        for (const quint64 seed : testSeeds<quint64>({1ULL, 2ULL, 3ULL, 7ULL, 42ULL, 20270103ULL}))
            QTest::newRow(qPrintable(QStringLiteral("seed %1").arg(seed))) << seed;
    }

    void aFirstSaveAfterAReadOfAnyFormWritesAFreshSavesText()
    {
        QFETCH(quint64, seed);
        Draws draw(seed);
        vl::tune::Tune tune = mixedTune(draw);
        QByteArray last = tuneToJson(std::as_const(tune));
        KeptTuneText kept;
        tune = tuneFromJson(otherwiseWritten(last, draw), nullptr, nullptr, nullptr, nullptr, nullptr, &kept);
        // What an Undo gives back: a value as it was before a step.
        std::vector<std::pair<QString, vl::tune::TuneValue>> undo;
        const auto anyNumber = [&] { return kNumbers[draw.n(int(std::size(kNumbers)))]; };
        const auto setOne = [&](const QString &key) {
            vl::tune::TuneValue *value = tune.fields.find(key);
            if (!value)
                return;
            undo.emplace_back(key, *value);
            if (value->arrayValues)
                (*value->arrayValues)[draw.n(int(value->arrayValues->size()))] = anyNumber();
            else if (value->scalarValue)
                value->scalarValue = anyNumber();
            else if (value->bitsRawValue)
                value->bitsRawValue = draw.n(2);
            else
                value->stringValue = draw.n(2) ? QStringLiteral("tab\there") : QStringLiteral("plain");
        };
        const auto anyKey = [&] { return QString::fromLatin1(kFieldNames[draw.n(int(std::size(kFieldNames)))]); };
        // The field at a place drawn; none in a tune of none.
        const auto anyPlace = [&]() -> qsizetype {
            return tune.fields.size() == 0 ? -1 : draw.n(int(tune.fields.size()));
        };
        // The fields again, in the order `order` gives of their places,
        // the one at `renamed` under `name`.
        const auto refield = [&](const std::vector<qsizetype> &order, qsizetype renamed, const QString &name) {
            std::vector<std::pair<QString, vl::tune::TuneValue>> entries(tune.fields.begin(), tune.fields.end());
            tune.fields.clear();
            for (const qsizetype at : order) {
                const QString key = at == renamed ? name : entries[size_t(at)].first;
                vl::tune::TuneValue &value = entries[size_t(at)].second;
                // A value named as its field is renamed with it, at times.
                if (at == renamed && value.name == entries[size_t(at)].first && draw.n(2))
                    value.name = name;
                if (!tune.fields.contains(key))
                    tune.fields.insertOrAssign(key, value);
            }
            undo.clear();
        };
        const auto placesInOrder = [&] {
            std::vector<qsizetype> order(size_t(tune.fields.size()));
            std::iota(order.begin(), order.end(), 0);
            return order;
        };
        // A text as long as `text`, another but for an empty one.
        const auto otherText = [](QString text) {
            if (!text.isEmpty())
                text[text.size() - 1] = text.back() == QLatin1Char('s') ? QLatin1Char('\t') : QLatin1Char('s');
            return text;
        };
        const auto lineOnly = [&](vl::tune::TuneValue &value) {
            switch (draw.n(10)) {
            case 0:
                value.name = otherText(value.name);
                break;
            case 1:
                value.units = value.units ? std::optional<QString>(otherText(*value.units)) : std::nullopt;
                break;
            case 2:
                if (value.stringValue)
                    value.stringValue = otherText(*value.stringValue);
                break;
            case 3:
                if (value.enumValue)
                    value.enumValue = otherText(*value.enumValue);
                break;
            case 4:
                value.digits = value.digits == 2 ? 3 : 2;
                break;
            case 5:
                // One dimension of the shape.
                if (value.rows && draw.n(2))
                    value.rows = *value.rows == 2 ? 1 : 2;
                else if (value.cols)
                    value.cols = *value.cols == 2 ? 4 : 2;
                break;
            case 6:
                if (value.bitsRawValue)
                    value.bitsRawValue = *value.bitsRawValue == 1 ? 11 : 1;
                break;
            case 7:
                // A member taken, or given where it was taken.
                value.units = value.units ? std::nullopt : std::optional<QString>(QStringLiteral("ms"));
                break;
            case 8:
                if (!value.scalarValue && !value.arrayValues && !value.stringValue)
                    value.bitsRawValue = value.bitsRawValue ? std::nullopt : std::optional<int>(1);
                break;
            default:
                // A NaN of other bits is written as the same text.
                if (value.scalarValue && std::isnan(*value.scalarValue))
                    value.scalarValue = std::bit_cast<double>(std::bit_cast<quint64>(*value.scalarValue) ^ 1);
                break;
            }
        };
        for (int step = 0; step < 300; ++step) {
            switch (draw.n(13)) {
            case 9:
                undo.clear();
                for (auto &entry : tune.fields) {
                    if (draw.n(2))
                        lineOnly(entry.second);
                }
                break;
            case 10: {
                // A field renamed at its place: its last letter turned.
                const qsizetype place = anyPlace();
                if (place >= 0)
                    refield(placesInOrder(), place, otherText((tune.fields.begin() + place)->first));
                break;
            }
            case 11: {
                // Two fields turned about, or one taken out.
                std::vector<qsizetype> order = placesInOrder();
                const qsizetype place = anyPlace();
                if (place < 0)
                    break;
                if (draw.n(2) && place + 1 < qsizetype(order.size()))
                    std::swap(order[size_t(place)], order[size_t(place) + 1]);
                else
                    order.erase(order.begin() + place);
                refield(order, -1, QString());
                break;
            }
            case 12: {
                // A field put in at the end, of one of the kinds the tune has.
                const qsizetype place = anyPlace();
                if (place >= 0) {
                    vl::tune::TuneValue value = (tune.fields.begin() + place)->second;
                    tune.fields.insertOrAssign(QStringLiteral("new%1").arg(step), value);
                }
                break;
            }
            case 0:
            case 1:
                setOne(anyKey());
                break;
            case 2:
                if (!undo.empty()) {
                    if (vl::tune::TuneValue *value = tune.fields.find(undo.back().first))
                        *value = undo.back().second;
                    undo.pop_back();
                }
                break;
            case 3:
                for (const char *name : kFieldNames) {
                    if (draw.n(2))
                        setOne(QString::fromLatin1(name));
                }
                break;
            case 4:
                // A zero turned to -0, and back.
                for (const char *name : kFieldNames) {
                    vl::tune::TuneValue *value = tune.fields.find(QString::fromLatin1(name));
                    if (value && value->scalarValue && *value->scalarValue == 0)
                        value->scalarValue = std::signbit(*value->scalarValue) ? 0.0 : -0.0;
                }
                break;
            case 5:
                if (draw.n(2))
                    tune.chosen.choose(anyKey(), draw.n(4), anyNumber());
                else
                    tune.chosen.end(anyKey());
                break;
            case 6:
            case 7:
                last = tuneToJson(tune, &kept);
                QCOMPARE(QString::fromUtf8(last), QString::fromUtf8(tuneToJson(std::as_const(tune))));
                break;
            default:
                // Opened again: the text read is the last saved, written
                // otherwise in a few places.
                QByteArray text = last;
                for (int edits = draw.n(3); edits > 0; --edits)
                    text = otherwiseWritten(text, draw);
                tune = tuneFromJson(text, nullptr, nullptr, nullptr, nullptr, nullptr, &kept);
                undo.clear();
                last = tuneToJson(tune, &kept);
                QCOMPARE(QString::fromUtf8(last), QString::fromUtf8(tuneToJson(std::as_const(tune))));
                break;
            }
        }
    }
};

QTEST_GUILESS_MAIN(SavedTextTest)
#include "tst_savedtext.moc"
