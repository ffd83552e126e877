#include "tune/FieldsByName.h"
#include "tune/MsqEntryValue.h"

#include "DefinitionBuilder.h"

#include <QTest>

using namespace testdef;

namespace {

// Pages 2 and 1 in that order of declaration, a PC variable page before
// them, a name on two pages, names that differ only in case.
IniFile definition()
{
    IniFile made;
    addPage(made, 0, 0, {pcVariable(scalar(QStringLiteral("shared"), QStringLiteral("U08"), 0)),
                         pcVariable(scalar(QStringLiteral("onlyVariable"), QStringLiteral("U08"), 0))});
    addPage(made, 2, 16, {scalar(QStringLiteral("twice"), QStringLiteral("U08"), 3),
                          scalar(QStringLiteral("Mode"), QStringLiteral("U08"), 4),
                          scalar(QStringLiteral("shared"), QStringLiteral("U16"), 6)});
    addPage(made, 1, 16, {scalar(QStringLiteral("mode"), QStringLiteral("U08"), 0),
                          scalar(QStringLiteral("twice"), QStringLiteral("U16"), 8)});
    return made;
}

} // namespace

class FieldsByNameTest : public QObject
{
    Q_OBJECT

private slots:
    // The index answers as the walk of the pages does: the first field of
    // the exact name, PC variables included; the first stored one apart.
    void findsWhatTheWalkFinds_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("storedPage");
        QTest::addColumn<int>("storedPosition");
        QTest::addColumn<int>("storedOffset");
        QTest::newRow("first of two pages") << "twice" << 2 << 0 << 3;
        QTest::newRow("letter case counts") << "mode" << 1 << 0 << 0;
        QTest::newRow("other letter case") << "Mode" << 2 << 1 << 4;
        QTest::newRow("PC variable first, stored later") << "shared" << 2 << 2 << 6;
        QTest::newRow("PC variable only") << "onlyVariable" << 0 << -1 << -1;
        QTest::newRow("no such field") << "missing" << 0 << -1 << -1;
    }

    void findsWhatTheWalkFinds()
    {
        QFETCH(QString, name);
        QFETCH(int, storedPage);
        QFETCH(int, storedPosition);
        QFETCH(int, storedOffset);
        const IniFile made = definition();
        const vl::tune::FieldsByName fields(made);
        QCOMPARE(fields.find(name), vl::tune::msqField(made, name));
        const vl::tune::FieldsByName::Place stored = fields.stored(name);
        QCOMPARE(stored.page, storedPage);
        QCOMPARE(stored.position, storedPosition);
        QCOMPARE(stored.field ? stored.field->Offset : -1, storedOffset);
        if (stored.field) {
            QVERIFY(!stored.field->IsPcVariable);
            QCOMPARE(stored.field, &made.Pages.find(storedPage)->Fields[size_t(storedPosition)]);
        }
    }
};

QTEST_GUILESS_MAIN(FieldsByNameTest)
#include "tst_fieldsbyname.moc"
