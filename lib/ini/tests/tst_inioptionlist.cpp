// The option list keeps stretches of one label as one entry; read back, it
// must give exactly what a plain list of every label gives. Each case builds
// a list with a script of builder calls and compares it, label by label and
// through every way of reading it, with a plain model of the same calls.

#include "ini/IniOptionList.h"

#include "base/NumberText.h"

#include <QTest>

#include <algorithm>
#include <cmath>
#include <vector>

using namespace vl::ini;

namespace {

// One call to the builder. For a Run, value is the first of count consecutive values; the other
// kinds leave count at 1 and don't read it.
struct Step {
    enum Kind { Positional, Run, Explicit } kind;
    qint32 value;
    QString label;
    qsizetype count = 1;
};
using Script = std::vector<Step>;

// Every label as its own entry: what the builder's calls mean.
struct PlainList {
    std::vector<IniBitValue> values;
    // Maps a value to its index in values. It stays empty while inOrder holds, and labels added
    // explicitly are not entered.
    QHash<qint32, qsizetype> positions;
    // While this is true, the value of each entry equals its index, so a position can be worked
    // out without the map.
    bool inOrder = true;
    // An empty list keeps this lowest number, and the built list is expected to report the same as
    // its highest value.
    qint32 highest = std::numeric_limits<qint32>::min();

    // Goes one way only. Up to this moment value and index were equal, so the entries so far can
    // be entered into the map as 0 to 0, 1 to 1 and so on.
    void leaveOrder()
    {
        if (!inOrder)
            return;
        inOrder = false;
        for (size_t i = 0; i < values.size(); ++i)
            positions.insert(qint32(i), qsizetype(i));
    }
    void append(qint32 value, const QString &label, bool positional)
    {
        const qsizetype position = qsizetype(values.size());
        // An explicit label ends the order even when its value happens to equal the next index,
        // since it must not be found by position. After labels 0 to 6, an explicit 40 is entry 7,
        // yet positionOf(40) gives -1.
        if (inOrder && (!positional || value != position))
            leaveOrder();
        // Has to come after leaveOrder, which may just have cleared inOrder: this entry isn't in
        // values yet and would otherwise be missing from the map.
        if (positional && !inOrder)
            positions.insert(value, position);
        values.push_back({value, label});
        highest = std::max(highest, value);
    }
    qsizetype positionOf(qint32 value) const
    {
        if (inOrder)
            return value >= 0 && size_t(value) < values.size() ? value : -1;
        return positions.value(value, -1);
    }
    void setPositional(qint32 value, const QString &label)
    {
        // A known value keeps its place and changes its text. Setting 5, 2 and then 5 again leaves
        // two entries, the first with the new text.
        if (const qsizetype existing = positionOf(value); existing >= 0)
            values[size_t(existing)].OptionText = label;
        else
            append(value, label, true);
    }
};

void run(const Script &script, IniOptionListBuilder &builder, PlainList &plain)
{
    for (const Step &step : script) {
        switch (step.kind) {
        case Step::Positional:
            builder.setPositional(step.value, QStringView(step.label));
            plain.setPositional(step.value, step.label);
            break;
        case Step::Run:
            builder.setPositionalRun(step.value, step.label, step.count);
            // The model takes a run as that many single calls, which is the meaning the builder's
            // shorter way has to keep. A value already present is replaced, not added twice.
            for (qsizetype k = 0; k < step.count; ++k)
                plain.setPositional(qint32(step.value + k), step.label);
            break;
        case Step::Explicit:
            builder.addExplicit(step.value, QStringView(step.label));
            plain.append(step.value, step.label, false);
            break;
        }
    }
}

// A run of generated labels: "INVALID" after a few addresses, as the
// unused values of an address list are filled.
Script addresses(qint32 named, qsizetype filled)
{
    Script script;
    for (qint32 i = 0; i < named; ++i)
        script.push_back({Step::Positional, i, QStringLiteral("0x%1").arg(i, 3, 16, QLatin1Char('0'))});
    // The first "INVALID" is set alone, so the run after it continues a label that is already
    // there. addresses(2, 65533) gives values 0 and 1 as addresses, 2 alone and 3 to 65535 by the
    // run: 65536 labels.
    script.push_back({Step::Positional, named, QStringLiteral("INVALID")});
    script.push_back({Step::Run, named + 1, QStringLiteral("INVALID"), filled});
    return script;
}

} // namespace

// The macro must stand at global scope, so the unnamed namespace is closed before it and opened
// again after it. It lets a Script be a column of the test tables.
Q_DECLARE_METATYPE(Script)

namespace {

// The values the stretches found hold, in list order.
std::vector<qint32> valuesOf(const IniOptionList::Spans *spans)
{
    std::vector<qint32> values;
    // A null pointer means that no stretch was found and gives an empty list, just as a scan
    // without a match does.
    if (spans) {
        for (const IniOptionList::Span &span : *spans) {
            for (qint32 k = 0; k < span.count; ++k)
                values.push_back(span.firstValue + k);
        }
    }
    return values;
}

// The values of the labels that match, label by label, as a scan finds them.
template <typename Match>
std::vector<qint32> scanned(const PlainList &plain, Match matches)
{
    std::vector<qint32> values;
    for (const IniBitValue &label : plain.values) {
        if (matches(label.OptionText))
            values.push_back(label.OptionValue);
    }
    return values;
}

// Finding labels by text, by number and by value gives what a scan of every
// label gives.
void checkLookups(const IniOptionList &list, const PlainList &plain)
{
    // Starts with a text that no label has, so a failed lookup is checked too, even for an empty
    // list.
    QStringList texts{QStringLiteral("none of them")};
    for (const IniBitValue &label : plain.values)
        texts.append(label.OptionText);
    for (const QString &text : std::as_const(texts)) {
        const QString wanted = text.trimmed();
        // The key is made from the text as written while the scan trims and ignores case, so
        // labelKey has to even out both for the results to agree.
        QVERIFY2(valuesOf(list.labelled(IniOptionList::labelKey(text))) == scanned(plain, [&](const QString &label) {
                     return label.trimmed().compare(wanted, Qt::CaseInsensitive) == 0;
                 }),
                 qPrintable(text));
        double number = 0;
        // NaN is unequal even to itself, so there is no number to look up for a label such as
        // "nan".
        if (!vl::tune::parseDouble(wanted, number) || std::isnan(number))
            continue;
        // Compares numbers, not texts: "3.0" and " 3" are one number, and so are "-0" and "0".
        QVERIFY2(valuesOf(list.numbered(number)) == scanned(plain, [&](const QString &label) {
                     double read = 0;
                     return vl::tune::parseDouble(label.trimmed(), read) && read == number;
                 }),
                 qPrintable(text));
    }
    // Goes two values past either end to catch lookups that should fail. The max is for a list
    // whose highest value is below 0, above all the empty one, where the loop still covers -2 to
    // 2.
    for (qint32 value = -2; value <= std::max(plain.highest, 0) + 2; ++value) {
        // labelOf also finds explicit labels, unlike positionOf, and where a value occurs twice
        // the first in list order counts.
        const auto first = std::find_if(plain.values.begin(), plain.values.end(),
                                        [&](const IniBitValue &label) { return label.OptionValue == value; });
        const QString *label = list.labelOf(value);
        QCOMPARE(label != nullptr, first != plain.values.end());
        if (label)
            QCOMPARE(*label, first->OptionText);
    }
}

} // namespace

class TestIniOptionList : public QObject
{
    Q_OBJECT

private slots:
    void readsAsEveryLabel_data()
    {
        QTest::addColumn<Script>("script");
        QTest::addColumn<Script>("changes"); // made to a copy of the finished list

        const QString a = QStringLiteral("A");
        const QString b = QStringLiteral("B");
        QTest::newRow("empty") << Script{} << Script{};
        QTest::newRow("distinct labels in order")
            << Script{{Step::Positional, 0, a}, {Step::Positional, 1, b}, {Step::Positional, 2, "C"}} << Script{};
        QTest::newRow("address list with a long filled end") << addresses(20, 1000) << Script{};
        QTest::newRow("one label repeated, then others")
            << Script{{Step::Positional, 0, a}, {Step::Run, 1, a, 5}, {Step::Positional, 6, b}, {Step::Run, 7, b, 3},
                      {Step::Positional, 10, a}}
            << Script{};
        QTest::newRow("a run that does not follow its label")
            << Script{{Step::Positional, 0, a}, {Step::Run, 1, b, 4}} << Script{};
        // Ten labels "A" for 0 to 9 are broken up into B A A A B A A A A C. The last step sets 5
        // to the text it already has and must change nothing.
        QTest::newRow("labels replaced inside, at the start and at the end of a stretch")
            << Script{{Step::Positional, 0, a}, {Step::Run, 1, a, 9}, {Step::Positional, 4, b},
                      {Step::Positional, 0, b}, {Step::Positional, 9, "C"}, {Step::Positional, 5, a}}
            << Script{};
        // Value 7 becomes entry 8 because the explicit 40 took entry 7. From there on value and
        // index differ, and the run 8 to 10 lands on entries 9 to 11.
        QTest::newRow("explicit label after a stretch leaves the order")
            << Script{{Step::Positional, 0, a}, {Step::Run, 1, a, 6}, {Step::Explicit, 40, "forty"},
                      {Step::Positional, 7, b}, {Step::Positional, 3, "C"}, {Step::Run, 8, b, 3}}
            << Script{};
        // The explicit 2 is added as a fourth entry although 2 is there already; lookups for 2
        // must keep giving "B" at index 1.
        QTest::newRow("values out of order")
            << Script{{Step::Positional, 5, a}, {Step::Positional, 2, b}, {Step::Positional, 5, "C"},
                      {Step::Positional, -1, "minus"}, {Step::Explicit, 2, "again"}}
            << Script{};
        // The list holds 0 to 508. The changes replace a label inside the filled end and its last
        // one, then add 509 and a run from 510 to 513.
        QTest::newRow("copy of a long list, changed")
            << addresses(8, 500)
            << Script{{Step::Positional, 100, "hundred"}, {Step::Positional, 508, "last"},
                      {Step::Positional, 509, "after"}, {Step::Run, 510, "after", 4}};
        // The explicit 7 goes behind the 55 labels as a second entry for that value, while the
        // positional 7 stays at index 7.
        QTest::newRow("copy of a list, left out of order")
            << addresses(4, 50) << Script{{Step::Explicit, 7, "seven"}, {Step::Positional, 2, "two"}};
        QTest::newRow("labels apart only in case and spaces, numbers in several forms")
            << Script{{Step::Positional, 0, "On"},  {Step::Positional, 1, " on "}, {Step::Positional, 2, "ON"},
                      {Step::Positional, 3, "3.0"}, {Step::Run, 4, " 3", 2},        {Step::Positional, 6, "-0"},
                      {Step::Positional, 7, "0"},   {Step::Positional, 8, "nan"},   {Step::Positional, 9, ""}}
            << Script{};
        // After the changes "off" has to find values 0 and 9, and "Auto" and "7" must be found at
        // all, which results carried over from the original would miss.
        QTest::newRow("copy given labels the original's lookups lack")
            << Script{{Step::Positional, 0, "Off"}, {Step::Run, 1, "INVALID", 6}}
            << Script{{Step::Positional, 3, "Auto"}, {Step::Explicit, 9, "off"}, {Step::Positional, 7, "7"}};
    }

    void readsAsEveryLabel()
    {
        QFETCH(Script, script);
        QFETCH(Script, changes);
        IniOptionListBuilder builder;
        PlainList plain;
        run(script, builder, plain);
        IniOptionList list = builder.build();
        if (!changes.empty()) {
            // Lookups the original has made stay its own.
            checkLookups(list, plain);
            IniOptionListBuilder changed(list);
            // The model goes on from the state the script left, just as the new builder starts
            // from the finished list.
            run(changes, changed, plain);
            // Keeps the unchanged list alive past the next assignment, so that the two can be
            // compared for shared data.
            const IniOptionList original = list;
            list = changed.build();
            QVERIFY(!list.sharesWith(original));
        }

        QCOMPARE(list.size(), plain.values.size());
        QCOMPARE(list.empty(), plain.values.empty());
        QCOMPARE(list.highestValue(), plain.highest);
        std::vector<IniBitValue> read;
        for (const IniBitLabel &label : list)
            read.push_back(label.toValue());
        QVERIFY(read == plain.values);
        for (size_t i = 0; i < plain.values.size(); ++i) {
            QCOMPARE(list[i].toValue(), plain.values[i]);
            QCOMPARE((list.begin() + qsizetype(i))->OptionText, plain.values[i].OptionText);
        }
        for (qint32 value = -2; value <= std::max(plain.highest, 0) + 2; ++value)
            QCOMPARE(list.positionOf(value), plain.positionOf(value));
        checkLookups(list, plain);

        // Backwards, by steps and by jumps, the same labels.
        QCOMPARE(qsizetype(list.end() - list.begin()), qsizetype(plain.values.size()));
        std::vector<IniBitValue> backwards;
        // Steps back before it reads, since end() refers to no label; the loop is skipped for an
        // empty list.
        for (auto it = list.end(); it != list.begin();)
            backwards.push_back((*--it).toValue());
        std::reverse(backwards.begin(), backwards.end());
        QVERIFY(backwards == plain.values);
        if (!plain.values.empty()) {
            auto it = list.end();
            it -= qsizetype(plain.values.size());
            QVERIFY(it == list.begin());
            // Finds the first label with the last one's text, which need not be the last. For the
            // address list with 20 names it is entry 20, the start of the filled end.
            const auto last = std::find_if(list.begin(), list.end(), [&](const IniBitLabel &label) {
                return label.OptionText == plain.values.back().OptionText;
            });
            const auto expected = std::find_if(plain.values.begin(), plain.values.end(), [&](const IniBitValue &value) {
                return value.OptionText == plain.values.back().OptionText;
            });
            QCOMPARE(qsizetype(last - list.begin()), qsizetype(expected - plain.values.begin()));
        }
    }

    // The filled end of a long list is one stretch: its labels share one
    // text, however many there are.
    void longStretchSharesItsText()
    {
        IniOptionListBuilder builder;
        PlainList plain;
        run(addresses(2, 65533), builder, plain);
        const IniOptionList list = builder.build();
        QCOMPARE(list.size(), size_t(65536));
        QCOMPARE(list[65535].OptionValue, 65535);
        // Entry 2 was set alone and entry 65535 came from the run, so shared text shows that the
        // run joined the label before it.
        QVERIFY(list[2].OptionText.isSharedWith(list[65535].OptionText));
        QCOMPARE(list[1].OptionText, QStringLiteral("0x001"));
    }
};

QTEST_GUILESS_MAIN(TestIniOptionList)
#include "tst_inioptionlist.moc"
