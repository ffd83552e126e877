// A single whose bytes are −0 (0x80000000) is a number of its own: it
// reads as a zero with a sign, is written so in every file the program
// writes, and is stored back as the same bytes wherever the file is read
// again, as +0 keeps its own. An integer's zero has no sign of its own.

#include "ProjectFixture.h"

#include "project/AppSettings.h"
#include "project/RestorePoints.h"
#include "project/TuneDocument.h"
#include "tune/EarlierValues.h"
#include "tune/MsqImportPlan.h"
#include "tune/MsqWriter.h"

#include <QTest>

#include <cmath>

using namespace vl::project;

namespace {

const QByteArray kMinusZero = QByteArray::fromHex("00000080");
const QByteArray kPlusZero = QByteArray::fromHex("00000000");

int offsetOf(ProjectFixture &project, const QString &name, int index)
{
    return project.field(name).Offset + 4 * index;
}

// The text of the field's entry in a tune document.
QByteArray entryText(const QByteArray &text, const QString &name)
{
    const qsizetype at = text.indexOf("\"name\": \"" + name.toLatin1() + '"');
    return at < 0 ? QByteArray() : text.mid(at, text.indexOf('}', at) - at);
}

// The document's value of the element as the import writes it.
double fileValue(const vl::tune::MsqConstant &entry, int index)
{
    return entry.isArray ? entry.arrayValues.value_or(QList<double>()).value(index) : entry.numericValue;
}

} // namespace

class SignedZeroTest : public QObject
{
    Q_OBJECT

    ProjectFixture m_from;
    ProjectFixture m_into;
    QTemporaryDir m_files;

    // The project made of the fixture with the element's bytes set.
    void createWith(ProjectFixture &project, const QString &name, int index, const QByteArray &bytes)
    {
        project.create(QStringLiteral("Zeros"), QStringLiteral("signed-zero.ini"));
        QCOMPARE(project.manager().overwriteRawBytes(1, offsetOf(project, name, index), bytes, nullptr), QString());
    }

    // The document's elements written into the project as an import writes
    // them: each constant whose bytes it changes, element by element.
    static void import(ProjectManager &manager, const vl::tune::MsqDocument &document, const QString &name)
    {
        const vl::tune::MsqImportPlan plan = vl::tune::planMsqImport(document, *manager.tune, *manager.definition);
        QVERIFY2(plan.changed.contains(name), qPrintable(plan.changed.join(u' ')));
        const vl::tune::MsqConstant *entry = document.fields.find(name);
        QVERIFY(entry);
        const int count = entry->isArray ? int(entry->arrayValues->size()) : 1;
        for (int i = 0; i < count; ++i)
            manager.setValue(name, i, fileValue(*entry, i));
    }

private slots:
    void aZeroKeepsItsSignThroughTheFiles_data()
    {
        QTest::addColumn<QString>("route");
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("index");
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<double>("reading");
        struct Element {
            const char *row;
            const char *name;
            int index;
            QByteArray bytes;
            double reading;
        };
        const Element elements[] = {
            {"minus zero", "single", 0, kMinusZero, -0.0},
            {"plus zero", "single", 0, kPlusZero, 0.0},
            // A negative scale turns the sign: −0 reads +0, +0 reads −0.
            {"minus zero under a negative scale", "flippedSingle", 0, kMinusZero, 0.0},
            {"plus zero under a negative scale", "flippedSingle", 0, kPlusZero, -0.0},
            {"minus zero under a scale of 0.5", "halfSingle", 0, kMinusZero, -0.0},
            {"minus zero in an array", "singles", 1, kMinusZero, -0.0},
        };
        for (const char *route : {"save and reopen", "msq export and import", "tune text", "restore point"}) {
            for (const Element &element : elements)
                QTest::addRow("%s, %s", route, element.row)
                    << QString::fromLatin1(route) << QString::fromLatin1(element.name) << element.index
                    << element.bytes << element.reading;
        }
    }

    void aZeroKeepsItsSignThroughTheFiles()
    {
        QFETCH(QString, route);
        QFETCH(QString, name);
        QFETCH(int, index);
        QFETCH(QByteArray, bytes);
        QFETCH(double, reading);
        createWith(m_from, name, index, bytes);
        ProjectManager &from = m_from.manager();
        QVERIFY2(sameNumber(from.value(name, index), reading), qPrintable(QString::number(from.value(name, index))));
        // The other project holds the other zero, so that bytes kept as
        // found would show.
        const QByteArray other = bytes == kMinusZero ? kPlusZero : kMinusZero;
        const int offset = offsetOf(m_from, name, index);

        if (route == QLatin1String("save and reopen")) {
            from.save();
            ProjectManager reopened;
            reopened.openProject(from.projectPath);
            QCOMPARE(reopened.tunePagesNote, QString());
            QCOMPARE(reopened.pageImages().value(1).mid(offset, 4).toHex(), bytes.toHex());
            QVERIFY(sameNumber(reopened.value(name, index), reading));
            return;
        }
        createWith(m_into, name, index, other);
        ProjectManager &into = m_into.manager();
        if (route == QLatin1String("tune text")) {
            // The tune's text written out, with its zero's sign, and read in
            // as another project's tune.
            const QByteArray text = tuneToJson(*from.tune);
            QCOMPARE(entryText(text, name).contains("-0"), std::signbit(reading));
            into.save();
            const QFileInfoList tunes =
                QFileInfo(into.projectPath).dir().entryInfoList({QStringLiteral("*.vltune")}, QDir::Files);
            QCOMPARE(tunes.size(), 1);
            QFile file(tunes.front().absoluteFilePath());
            QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
            file.write(text);
            file.close();
            ProjectManager opened;
            opened.openProject(into.projectPath);
            QCOMPARE(opened.tunePagesNote, QString());
            QCOMPARE(opened.pageImages().value(1).mid(offset, 4).toHex(), bytes.toHex());
            QVERIFY(sameNumber(opened.value(name, index), reading));
            return;
        }
        vl::tune::MsqDocument document;
        if (route == QLatin1String("msq export and import")) {
            const QString path = m_files.filePath(QStringLiteral("zeros.msq"));
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
            file.write(vl::tune::writeMsq(*from.definition, *from.tune, {}));
            file.close();
            document = vl::tune::readMsqFile(path, *into.definition, into.tune.get());
        } else {
            AppSettingsService settings(m_files.filePath(QStringLiteral("data")));
            RestorePointService points(from, settings);
            QVERIFY(points.create(QStringLiteral("zeros")));
            const std::vector<RestorePointInfo> made = points.list();
            QCOMPARE(made.size(), size_t(1));
            const std::optional<vl::tune::MsqDocument> loaded = points.load(made.front().filePath);
            QVERIFY(loaded);
            document = *loaded;
        }
        import(into, document, name);
        QCOMPARE(into.pageImages().value(1).mid(offset, 4).toHex(), bytes.toHex());
        QVERIFY(sameNumber(into.value(name, index), reading));
    }

    // What a typed number leaves, and how the file writes it: a single
    // takes the zero of the sign typed, an integer's zero stays a plain 0
    // whatever its translate, and a single under a translate keeps its
    // bytes for a number they read as.
    void aTypedZeroIsStoredWithItsSign_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("held");
        QTest::addColumn<double>("typed");
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QByteArray>("text");
        QTest::newRow("minus zero over plus zero") << "single" << kPlusZero << -0.0 << kMinusZero
                                                   << QByteArray("-0.000");
        QTest::newRow("plus zero over minus zero") << "single" << kMinusZero << 0.0 << kPlusZero
                                                   << QByteArray("0.000");
        QTest::newRow("minus zero given back") << "single" << kMinusZero << -0.0 << kMinusZero
                                               << QByteArray("-0.000");
        QTest::newRow("minus zero under a negative scale") << "flippedSingle" << kPlusZero << -0.0 << kPlusZero
                                                           << QByteArray("-0.000");
        QTest::newRow("plus zero under a negative scale") << "flippedSingle" << kPlusZero << 0.0 << kMinusZero
                                                          << QByteArray("0.000");
        QTest::newRow("a translate, the bytes read alike") << "shiftedSingle" << kMinusZero << 10.0 << kMinusZero
                                                           << QByteArray("10.000");
        QTest::newRow("byte under a translate, zero") << "shiftedByte" << QByteArray::fromHex("00") << 0.0
                                                      << QByteArray::fromHex("28") << QByteArray("0.0");
        QTest::newRow("byte under a translate, minus zero") << "shiftedByte" << QByteArray::fromHex("00") << -0.0
                                                            << QByteArray::fromHex("28") << QByteArray("0.0");
        QTest::newRow("byte under a translate, a small negative number")
            << "shiftedByte" << QByteArray::fromHex("00") << -0.2 << QByteArray::fromHex("28") << QByteArray("0.0");
    }

    void aTypedZeroIsStoredWithItsSign()
    {
        QFETCH(QString, name);
        QFETCH(QByteArray, held);
        QFETCH(double, typed);
        QFETCH(QByteArray, bytes);
        QFETCH(QByteArray, text);
        createWith(m_from, name, 0, held);
        ProjectManager &manager = m_from.manager();
        manager.setValue(name, 0, typed);
        const int offset = offsetOf(m_from, name, 0);
        QCOMPARE(manager.pageImages().value(1).mid(offset, bytes.size()).toHex(), bytes.toHex());
        const QByteArray written = vl::tune::writeMsq(*manager.definition, *manager.tune, {});
        const QByteArray constant = "name=\"" + name.toLatin1() + "\"";
        const qsizetype at = written.indexOf(constant);
        QVERIFY(at >= 0);
        const qsizetype start = written.indexOf('>', at) + 1;
        QCOMPARE(written.mid(start, written.indexOf('<', start) - start), text);
    }
};

QTEST_GUILESS_MAIN(SignedZeroTest)
#include "tst_signedzero.moc"
