/*
 * Checks the map that keeps keys in insertion order, and the values a definition has before
 * anything is parsed. The map tests mix lookup by key with access by position, because both must
 * agree after each change: a replaced value keeps its place, a removal moves later keys forward,
 * and a copy shares nothing with its source.
 */
#include "ini/IniFile.h"
#include "ini/OrderedMap.h"

#include <QTest>

using vl::ini::OrderedMap;

class OrderedMapTest : public QObject
{
    Q_OBJECT

private slots:
    void secondValueKeepsFirstPosition()
    {
        OrderedMap<QString, int> map;
        map.findOrInsert("b") = 1;
        map.insertOrAssign("a", 2);
        // Both ways of writing are used on existing keys, and both must keep the position from the
        // first insertion while replacing the value.
        map.findOrInsert("b") = 3;
        map.insertOrAssign("a", 4);
        QCOMPARE(map.size(), 2);
        QCOMPARE(map.at(0).first, QString("b"));
        QCOMPARE(map.at(0).second, 3);
        QCOMPARE(map.at(1).first, QString("a"));
        QCOMPARE(map.at(1).second, 4);
    }

    void keysCompareExactly()
    {
        OrderedMap<QString, int> map;
        map["lambdaDisplay"] = 1;
        // Keys that differ only in case are separate entries, and a lookup in yet another case
        // finds neither.
        map["LambdaDisplay"] = 2;
        QCOMPARE(map.size(), 2);
        QVERIFY(!map.find("LAMBDADISPLAY"));
        QVERIFY(!map.contains("lambdadisplay"));
        QCOMPARE(*map.find("LambdaDisplay"), 2);
    }

    void removeKeepsOrderAndReindexes()
    {
        OrderedMap<QString, int> map;
        for (int i = 0; i < 4; ++i)
            map[QString::number(i)] = i * 10;
        QVERIFY(map.remove("1"));
        // Removing a key that is gone reports false and must leave the rest as it is.
        QVERIFY(!map.remove("1"));
        QCOMPARE(map.keys(), QList<QString>({"0", "2", "3"}));
        // After the removal, "2" has moved from position 2 to 1. Looking up every key both ways
        // catches positions that were not shifted with the entries.
        for (const auto &[key, value] : map) {
            QCOMPARE(*map.find(key), value);
            QCOMPARE(map.at(map.indexOf(key)).first, key);
        }
        // The new key goes to position 3, right behind the three that remain; a count that ignored
        // the removal would give 4.
        map["9"] = 90;
        QCOMPARE(map.indexOf("9"), 3);
    }

    void integerKeysFollowInsertionOrder()
    {
        OrderedMap<qint32, QString> pages;
        pages[2] = "two";
        pages[1] = "one";
        pages[-1] = "minus one";
        QCOMPARE(pages.keys(), QList<qint32>({2, 1, -1}));
        QCOMPARE(*pages.find(1), QString("one"));
        // Integer keys are not positions: position 0 is taken by key 2, yet key 0 must not be
        // found.
        QVERIFY(!pages.find(0));
    }

    void copyIsDeep()
    {
        OrderedMap<QString, QString> map;
        map["k"] = "v";
        OrderedMap<QString, QString> copy = map;
        // Changing an old key and adding a new one cover both stored values and the key lookup;
        // the source must show neither.
        copy["k"] = "changed";
        copy["n"] = "new";
        QCOMPARE(*map.find("k"), QString("v"));
        QCOMPARE(map.size(), 1);
        QCOMPARE(copy.size(), 2);
    }

    void defaultDefinition()
    {
        const vl::ini::IniFile definition;
        QCOMPARE(definition.Endianness, QString("little"));
        QCOMPARE(definition.RetrieveConfigErrorCommand, QString("e"));
        QCOMPARE(definition.BlockingFactor, 3000);
        QCOMPARE(definition.MaxUnusedRuntimeRange, 50);
        QCOMPARE(definition.PageActivationDelay, 0);
        QCOMPARE(definition.NPages, 0);
        QCOMPARE(definition.OchBlockSize, 0);
        // Optional settings start out unset, which code can tell from a given zero; the page
        // activation delay above starts at a plain 0 instead.
        QVERIFY(!definition.InterWriteDelay);
        QVERIFY(!definition.PortEditor);
        QVERIFY(!definition.ReplayChannels);
        QVERIFY(!definition.ScatteredOffsetArray);
        QVERIFY(definition.Signature.isEmpty());
        QVERIFY(definition.Pages.isEmpty());
        QVERIFY(definition.OutputChannels.isEmpty());
        QVERIFY(definition.SettingGroups.isEmpty());
        QVERIFY(definition.SettingFlags.isEmpty());
        QVERIFY(definition.PageSizes.empty());
        QVERIFY(definition.outputChannelsCommand().isEmpty());
    }
};

QTEST_GUILESS_MAIN(OrderedMapTest)
#include "tst_orderedmap.moc"
