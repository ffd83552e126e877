// A number that lies outside its field's limits because the ECU holds it so
// (its limit followed a mode that changed since) is the ECU's until it is
// changed: an element nobody writes keeps its bytes, and so does one a
// write gives back the number it holds (told as left as held); a write that
// puts back what the tune held (Undo) gives back its bytes, and every other
// write is held by the limits first, also one of the same step as the
// number held, and told. A tune document whose numbers its storage cannot hold is
// held as the storage holds it at open.

#include "project/ProjectManager.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

using namespace vl::project;

class HeldOutsideLimitsTest : public QObject
{
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<ProjectManager> m_manager;
    std::vector<ProjectManager::FieldWrite> m_writes;

    ProjectManager &manager() { return *m_manager; }

    QString projectFile() const { return m_dir->filePath("Held.vlproj"); }

    void createProject()
    {
        m_dir = std::make_unique<QTemporaryDir>();
        m_manager = std::make_unique<ProjectManager>();
        m_manager->clock = [] { return QStringLiteral("2025-01-01T00:00:00.000Z"); };
        m_manager->createProject("Held", VL_FIXTURE_DIR "/held-outside-limits.ini", m_dir->path(), IniSettings());
        attach();
    }

    void attach()
    {
        m_writes.clear();
        m_manager->fieldWritten = [this](const ProjectManager::FieldWrite &write) { m_writes.push_back(write); };
    }

    // The ECU's bytes: duty 276 %, the cells 276, 246, 20 and 30 %, mode 1.
    void holdEcuBytes()
    {
        QCOMPARE(manager().overwriteRawBytes(1, 0, QByteArray::fromHex("8a8a7b0a0f01"), nullptr), QString());
        m_writes.clear();
    }

    QByteArray pageBytes() { return manager().pageImages().value(1).left(6).toHex(); }

private slots:
    // The CLI's sets and the editors' operations over a selection: each
    // element written with the number it already reads keeps its bytes, and
    // one past the limits as they are now is told as left as held; a number
    // that changes an element is held to the limits first and told.
    void aNumberGivenBackIsLeftAsHeld_data()
    {
        QTest::addColumn<QString>("field");
        QTest::addColumn<QList<double>>("written");
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("note");
        QTest::newRow("a scalar given back") << "duty" << QList<double>{276} << QByteArray("8a8a7b0a0f01")
                                             << "duty: holds 276, above its maximum 100; left as held.";
        QTest::newRow("a number of the same step") << "duty" << QList<double>{276.4} << QByteArray("328a7b0a0f01")
                                                   << "duty: 276.4 is above its maximum 100; 100 kept.";
        QTest::newRow("every cell given back")
            << "dutyCells" << QList<double>{276, 246, 20, 30} << QByteArray("8a8a7b0a0f01")
            << "dutyCells: 2 values lie above its maximum 100; left as held.";
        QTest::newRow("one cell changed among cells given back")
            << "dutyCells" << QList<double>{276, 246, 40, 30} << QByteArray("8a8a7b140f01")
            << "dutyCells: 2 values lie above its maximum 100; left as held.";
        QTest::newRow("the cells inside the limits given back")
            << "dutyCells" << QList<double>{} << QByteArray("8a8a7b0a0f01") << "";
        QTest::newRow("a cell changed past its limit")
            << "dutyCells" << QList<double>{276, 150, 20, 30} << QByteArray("8a8a320a0f01")
            << "dutyCells: 150 is above its maximum 100; 100 kept; holds 276, above its maximum 100; left as held.";
        QTest::newRow("bits given back") << "mode" << QList<double>{1} << QByteArray("8a8a7b0a0f01") << "";
    }

    void aNumberGivenBackIsLeftAsHeld()
    {
        QFETCH(QString, field);
        QFETCH(QList<double>, written);
        QFETCH(QByteArray, bytes);
        QFETCH(QString, note);
        createProject();
        holdEcuBytes();
        manager().beginEditGroup();
        if (written.isEmpty()) {
            // The cells inside the limits, written with what they read.
            manager().setValue(field, 2, manager().value(field, 2));
            manager().setValue(field, 3, manager().value(field, 3));
        }
        for (qsizetype i = 0; i < written.size(); ++i)
            manager().setValue(field, int(i), written[i]);
        manager().endEditGroup();
        QCOMPARE(pageBytes(), bytes);
        QCOMPARE(manager().limitNote(), note);
        // The ECU, every write applied, holds the same bytes.
        QByteArray ecu = QByteArray::fromHex("8a8a7b0a0f01");
        for (const ProjectManager::FieldWrite &write : m_writes)
            ecu.replace(write.offset, write.bytes.size(), write.bytes);
        QCOMPARE(ecu.toHex(), bytes);
    }

    // A number typed past the limit is held and told; putting back what the
    // tune held before (an Undo) gives back the byte, held by no limit and
    // told nothing; putting back the held number (a Redo) gives back its.
    void aNumberPutBackGivesBackItsBytes()
    {
        createProject();
        holdEcuBytes();
        manager().setValue("dutyCells", 1, 150);
        QCOMPARE(pageBytes(), QByteArray("8a8a320a0f01"));
        QCOMPARE(manager().limitNote(), QStringLiteral("dutyCells: 150 is above its maximum 100; 100 kept."));
        {
            const ProjectManager::Restoring restoring(manager());
            manager().setValue("dutyCells", 1, 246);
        }
        QCOMPARE(pageBytes(), QByteArray("8a8a7b0a0f01"));
        QCOMPARE(manager().limitNote(), QString());
        QCOMPARE(m_writes.size(), size_t(2));
        QCOMPARE(m_writes.back().bytes.toHex(), QByteArray("7b"));
        {
            const ProjectManager::Restoring restoring(manager());
            manager().setValue("dutyCells", 1, 100);
        }
        QCOMPARE(pageBytes(), QByteArray("8a8a320a0f01"));
        // Once the scope has ended, the limits hold again; the storage
        // holds a number put back all the same.
        manager().setValue("duty", 0, 300);
        QCOMPARE(manager().value("duty", 0), 100.0);
        {
            const ProjectManager::Restoring restoring(manager());
            manager().setValue("duty", 0, 600);
        }
        QCOMPARE(manager().value("duty", 0), 510.0);
        QCOMPARE(manager().limitNote(), QStringLiteral("duty: 600 is above its storage maximum 510; 510 kept."));
    }

    // A tune document holding numbers its storage cannot hold: held as the
    // storage holds them at open, before anything is written, and told
    // once in the words of every storage hold; a number only outside the
    // field's limits stays as the file has it.
    void anOpenHoldsWhatTheStorageCannot_data()
    {
        QTest::addColumn<double>("duty");
        QTest::addColumn<double>("cell");
        QTest::addColumn<double>("dutyOpened");
        QTest::addColumn<double>("cellOpened");
        QTest::addColumn<QString>("note");
        QTest::newRow("inside the storage, outside the limits") << 276.0 << 300.0 << 276.0 << 300.0 << "";
        QTest::newRow("a scalar past the storage")
            << 5000.0 << 30.0 << 510.0 << 30.0 << "duty: 5000 is above its storage maximum 510; 510 kept.";
        QTest::newRow("a huge number and one below")
            << 1e308 << -4.0 << 510.0 << 0.0
            << "duty: 1E+308 is above its storage maximum 510; 510 kept. "
               "dutyCells: -4 is below its storage minimum 0; 0 kept.";
    }

    void anOpenHoldsWhatTheStorageCannot()
    {
        QFETCH(double, duty);
        QFETCH(double, cell);
        QFETCH(double, dutyOpened);
        QFETCH(double, cellOpened);
        QFETCH(QString, note);
        createProject();
        const QString tunePath = m_dir->filePath("Held.vltune");
        QFile file(tunePath);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QJsonObject document = QJsonDocument::fromJson(file.readAll()).object();
        file.close();
        QJsonObject fields = document["fields"].toObject();
        QJsonObject dutyEntry = fields["duty"].toObject();
        dutyEntry["scalarValue"] = duty;
        fields["duty"] = dutyEntry;
        QJsonObject cells = fields["dutyCells"].toObject();
        QJsonArray values = cells["arrayValues"].toArray();
        values[2] = cell;
        cells["arrayValues"] = values;
        fields["dutyCells"] = cells;
        document["fields"] = fields;
        document.remove("pages");
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(QJsonDocument(document).toJson());
        file.close();

        m_manager = std::make_unique<ProjectManager>();
        manager().openProject(projectFile());
        QCOMPARE(manager().storageHoldNote, note);
        QCOMPARE(manager().value("duty", 0), dutyOpened);
        QCOMPARE(manager().value("dutyCells", 2), cellOpened);
        QCOMPARE(manager().limitNote(), QString());
    }

    // A write of an element held at open ends its hold and chooses it, also
    // where it gives back the number held; in a group as one by one, and an
    // element written twice counts from the first write.
    void aWriteEndsAHoldOfTheOpen_data()
    {
        QTest::addColumn<bool>("grouped");
        QTest::newRow("one by one") << false;
        QTest::newRow("in a group") << true;
    }

    void aWriteEndsAHoldOfTheOpen()
    {
        QFETCH(bool, grouped);
        createProject();
        const QString tunePath = m_dir->filePath("Held.vltune");
        QFile file(tunePath);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QJsonObject document = QJsonDocument::fromJson(file.readAll()).object();
        file.close();
        QJsonObject fields = document["fields"].toObject();
        QJsonObject dutyEntry = fields["duty"].toObject();
        dutyEntry["scalarValue"] = 5000;
        fields["duty"] = dutyEntry;
        QJsonObject cells = fields["dutyCells"].toObject();
        QJsonArray values = cells["arrayValues"].toArray();
        values[1] = -4;
        values[2] = -8;
        cells["arrayValues"] = values;
        fields["dutyCells"] = cells;
        document["fields"] = fields;
        document.remove("pages");
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(QJsonDocument(document).toJson());
        file.close();
        m_manager = std::make_unique<ProjectManager>();
        manager().openProject(projectFile());
        QCOMPARE(manager().tune->heldAtOpen.size(), 3);
        QVERIFY(manager().tune->chosen.isEmpty());

        if (grouped)
            manager().beginEditGroup();
        manager().setValue("duty", 0, 510);      // the number held, past the limit
        manager().setValue("dutyCells", 2, 7);   // another number ...
        manager().setValue("dutyCells", 2, 0);   // ... and back to the one held
        manager().setValue("dutyCells", 3, manager().value("dutyCells", 3)); // held by nothing
        if (grouped) {
            // Until the group ends, nothing is settled.
            manager().endEditGroup();
        }
        QCOMPARE(manager().tune->heldAtOpen.size(), 1);
        QCOMPARE(manager().tune->heldAtOpen.first().field, QStringLiteral("dutyCells"));
        QCOMPARE(manager().tune->heldAtOpen.first().index, 1);
        const QHash<QString, QSet<qint32>> chosen{{QStringLiteral("duty"), {0}}, {QStringLiteral("dutyCells"), {2}}};
        QCOMPARE(manager().tune->chosen.table(), chosen);
        // The write is held by the limit as any other.
        QCOMPARE(manager().value("duty", 0), 100.0);
        QCOMPARE(manager().value("dutyCells", 2), 0.0);
    }

    // A field no dialog of the definition shows is told by the title the
    // program's own screen shows it by, not by its name.
    void anOpenHoldTellsAFieldByTheTitleOfABuiltInScreen()
    {
        createProject();
        const QString tunePath = m_dir->filePath("Held.vltune");
        QFile file(tunePath);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QJsonObject document = QJsonDocument::fromJson(file.readAll()).object();
        file.close();
        QJsonObject fields = document["fields"].toObject();
        QJsonObject entry = fields["reqFuel"].toObject();
        entry["scalarValue"] = 1e308;
        fields["reqFuel"] = entry;
        document["fields"] = fields;
        document.remove("pages");
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(QJsonDocument(document).toJson());
        file.close();

        m_manager = std::make_unique<ProjectManager>();
        manager().openProject(projectFile());
        QCOMPARE(manager().storageHoldNote,
                 QStringLiteral("Required fuel: 1E+308 is above its storage maximum 25.5; 25.5 kept."));
    }
};

QTEST_APPLESS_MAIN(HeldOutsideLimitsTest)
#include "tst_heldoutsidelimits.moc"
