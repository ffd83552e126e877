// The digest of a definition's page layout is kept in tune files, with the
// record of the ECU and the options values were stored under: the same
// layout gives the same digest in every version, and any change to where a
// field's bytes lie gives another. A save stores the digest of the
// definition the project holds then, whatever changed it since the digest
// was last worked out.

#include "project/PageBytesCarry.h"
#include "project/ProjectManager.h"
#include "project/TuneDocument.h"

#include "TestSeeds.h"

#include "ini/IniParser.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTest>

#include <utility>

using namespace vl;

namespace {

const QString kVariants = QStringLiteral(VL_FIXTURE_DIR "/option-variants.ini");

QByteArray bytesOf(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

bool writeBytes(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
}

// The definition file in one of its two layouts: the last field of the
// small board two bytes further on, or where the fixture has it. A wide
// one holds as many PC variables besides as a layout a save digests on a
// thread of its own holds at least.
constexpr int kWidePcVariables = 5000;

QByteArray definitionText(bool moved, bool wide)
{
    QByteArray text = bytesOf(kVariants);
    if (moved)
        text.replace("spare      = scalar, U08, 10,", "spare      = scalar, U08, 12,");
    if (wide) {
        QByteArray variables;
        for (int i = 0; i < kWidePcVariables; ++i)
            variables += "   widePc" + QByteArray::number(i) + " = scalar, U08, \"\", 1, 0, 0, 255, 0\n";
        text.replace("[Constants]", variables + "[Constants]");
    }
    return text;
}

} // namespace

class PageLayoutTest : public QObject
{
    Q_OBJECT

private slots:
    void theDigestIsTheOneStoredFilesHold_data()
    {
        QTest::addColumn<QString>("fixture");
        QTest::addColumn<QString>("digest");
        // Bits within a byte and a word, scalars, arrays, single precision.
        QTest::newRow("held bytes") << "held-bytes.ini" << "7a20c98897916ffe59d77e5f5e462308";
        // PC variables beside stored fields.
        QTest::newRow("pc variables") << "pc-variable-defaults.ini" << "4bd53f4d6c6369ea47f67b07623baed5";
        // Tables of two dimensions over several pages.
        QTest::newRow("tables") << "compare-menus.ini" << "c68b8a72ac82905988ca5b0ee33ec01d";
    }

    void theDigestIsTheOneStoredFilesHold()
    {
        QFETCH(QString, fixture);
        QFETCH(QString, digest);
        ini::IniParser parser;
        const ini::IniFile definition = parser.parse(QStringLiteral(VL_FIXTURE_DIR "/") + fixture);
        QCOMPARE(project::pageLayoutFingerprint(definition), digest);
    }

    void aMovedFieldChangesTheDigest()
    {
        ini::IniParser parser;
        ini::IniFile definition = parser.parse(QStringLiteral(VL_FIXTURE_DIR "/held-bytes.ini"));
        const QString before = project::pageLayoutFingerprint(definition);
        definition.Pages.begin()->second.Fields.back().BitEnd += 1;
        QVERIFY(project::pageLayoutFingerprint(definition) != before);
        definition.Pages.begin()->second.Fields.front().Offset += 1;
        QVERIFY(project::pageLayoutFingerprint(definition) != before);
    }

    void aSaveStoresTheLayoutOfTheDefinitionHeldThen_data()
    {
        QTest::addColumn<quint64>("seed");
        QTest::addColumn<bool>("wide");
        for (const quint64 seed : testSeeds<quint64>({1ULL, 2ULL, 5ULL, 11ULL, 15ULL, 2027ULL})) {
            QTest::newRow(qPrintable(QStringLiteral("seed %1").arg(seed))) << seed << false;
            QTest::newRow(qPrintable(QStringLiteral("seed %1, wide").arg(seed))) << seed << true;
        }
    }

    // Random steps of every kind that gives the project another definition
    // or another layout of it (a setting group's option, a definition file
    // changed and read again, a parse again, a close and an open, another
    // project opened between), each beside edits and saves. Each tune file
    // saved stores the digest of the definition held then, worked out
    // afresh, holds exactly the text a save without any text kept writes,
    // and names the numbers chosen from that the record holds. A wide
    // definition's layout is digested beside the save's other work.
    void aSaveStoresTheLayoutOfTheDefinitionHeldThen()
    {
        QFETCH(quint64, seed);
        QFETCH(bool, wide);
        Draws draw(seed);
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString ini = dir.filePath(QStringLiteral("variants.ini"));
        bool moved = false;
        QVERIFY(writeBytes(ini, definitionText(moved, wide)));
        QVERIFY(QDir(dir.path()).mkpath(QStringLiteral("other")));
        project::ProjectManager manager;
        manager.clock = [] { return QStringLiteral("2025-01-01T00:00:00.000Z"); };
        manager.createProject(QStringLiteral("Other"), kVariants, dir.filePath(QStringLiteral("other")),
                              project::IniSettings());
        const QString other = manager.projectPath;
        manager.createProject(QStringLiteral("Layouts"), ini, dir.path(), project::IniSettings());
        const QString path = manager.projectPath;
        const QString tunePath = project::changeSuffix(path, QStringLiteral(".vltune"));
        const char *const fields[] = {"taperMin", "fuelPressureMax", "pinLayout", "afrTarget", "warmupBins"};
        int saves = 0;
        const auto checkSaved = [&](const char *step) {
            const QByteArray text = bytesOf(tunePath);
            const QJsonObject root = QJsonDocument::fromJson(text).object();
            const QString what = QStringLiteral("after %1, save %2").arg(QLatin1String(step)).arg(saves);
            QVERIFY2(root.value(QStringLiteral("storedUnder")).toObject().value(QStringLiteral("layout")).toString()
                         == project::pageLayoutFingerprint(*manager.definition),
                     qPrintable(what));
            QVERIFY2(text == project::tuneToJson(std::as_const(*manager.tune)), qPrintable(what));
            const QJsonObject from = root.value(QStringLiteral("chosenFrom")).toObject();
            const auto record = manager.tune->chosen.fromTable();
            QVERIFY2(from.size() == record.size(), qPrintable(what));
            for (auto it = record.cbegin(); it != record.cend(); ++it) {
                const QJsonObject numbers = from.value(it.key()).toObject();
                QVERIFY2(numbers.size() == it.value().size(), qPrintable(what));
                for (auto number = it.value().cbegin(); number != it.value().cend(); ++number)
                    QVERIFY2(numbers.value(QString::number(number.key())).toDouble() == number.value(),
                             qPrintable(what));
            }
        };
        for (int step = 0; step < 60; ++step) {
            switch (draw.n(7)) {
            case 0:
            case 1: {
                const QString name = QString::fromLatin1(fields[draw.n(int(std::size(fields)))]);
                if (const ini::IniField *field = manager.findField(name).field)
                    manager.setValue(name, field->Type == ini::IniFieldKind::Array ? draw.n(4) : 0,
                                     double(1 + draw.n(2)));
                break;
            }
            case 2:
                manager.save();
                ++saves;
                checkSaved("a save");
                break;
            case 3: {
                ini::OrderedMap<QString, QString> groups;
                groups.insertOrAssign(QStringLiteral("mcu"),
                                      draw.n(2) ? QStringLiteral("mcu_big") : QStringLiteral("DEFAULT"));
                manager.applySettingGroupSelections(groups);
                ++saves;
                checkSaved("a setting group's option");
                break;
            }
            case 4:
                moved = !moved;
                QVERIFY(writeBytes(ini, definitionText(moved, wide)));
                if (draw.n(2))
                    manager.reloadDefinition();
                else
                    manager.reparseDefinition();
                break;
            case 5:
                manager.close();
                manager.openProject(path);
                break;
            case 6:
                manager.openProject(other);
                manager.setValue(QStringLiteral("taperMin"), 0, double(draw.n(9)));
                manager.save();
                manager.openProject(path);
                break;
            }
        }
        manager.save();
        ++saves;
        checkSaved("the last save");
    }
};

QTEST_GUILESS_MAIN(PageLayoutTest)
#include "tst_pagelayout.moc"
