/*
 * Checks how the application settings are read, corrected, saved and reported on, mostly by
 * setting up a settings.json, running the service over it and comparing both the settings in
 * memory and the bytes on disk. Tests that touch the disk work in a temporary folder of their own,
 * so they share no state and can run in any order. Constructing the service already loads the
 * file, or writes one where none exists; several tests therefore remove or overwrite that file
 * before the step they are about. A second service on the same folder stands for the next program
 * start.
 */
#include "project/AppSettings.h"

#include "base/FileIo.h"

#include "KeptAside.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

#include <sys/xattr.h>

using namespace vl::project;

namespace {

QByteArray readAll(const QString &path)
{
    return vl::readFileLimited(path).bytes;
}

// A QVERIFY that fails here leaves just this helper: the failure is recorded, but the calling test
// goes on. The file is closed as it goes out of scope, so the text can be read back once this
// returns.
void writeText(const QString &path, const QByteArray &text)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(text);
}

} // namespace

class AppSettingsTest : public QObject
{
    Q_OBJECT

private slots:
    void firstStartWritesDefaults()
    {
        QTemporaryDir dir;
        // Neither folder of this path exists yet, so the constructor has to make both before it
        // can write the file.
        const QString dataDir = dir.filePath("nested/Velmora");
        AppSettingsService service(dataDir);
        QCOMPARE(service.path(), dataDir + "/settings.json");
        // Compared as bytes, so the order of the keys and the layout count as well as the values.
        QCOMPARE(readAll(service.path()), readAll(VL_FIXTURE_DIR "/default-settings.json"));
        QCOMPARE(service.settings, AppSettings());
    }

    void partialFileKeepsDefaults()
    {
        QTemporaryDir dir;
        writeText(dir.filePath("settings.json"), R"({"Theme": 1})");
        AppSettingsService service(dir.path());
        AppSettings expected;
        expected.Theme = 1;
        QCOMPARE(service.settings, expected);
        QVERIFY(service.save());
        QCOMPARE(appSettingsFromJson(readAll(service.path())), expected);
        // Saving writes the keys the file lacked too, an empty list as [] rather than leaving its
        // key out.
        QVERIFY(readAll(service.path()).contains("\"SerialDeviceHistory\": []"));
    }

    void clampsAndTypes_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<double>("trail");
        QTest::addColumn<int>("fontLimit");
        QTest::addColumn<int>("navigation");
        QTest::addColumn<int>("maxCount");
        // Navigation 2 and count 40 are the defaults of keys this text does not name. The trail is
        // held to 0 to 10 and the font limit to 0 to 72, so 25 becomes 10 and 100 becomes 72.
        QTest::newRow("too high") << QByteArray(R"({"TraceTrailSeconds":25,"TableFontLimit":100})") << 10.0 << 72 << 2 << 40;
        QTest::newRow("too low") << QByteArray(R"({"TraceTrailSeconds":-1,"TableFontLimit":-5})") << 0.0 << 0 << 2 << 40;
        // These two keys have no such bounds: 7 and -3 come through unchanged, while the trail 2
        // and the font limit 16 are now the defaults.
        QTest::newRow("kept as read") << QByteArray(R"({"NavigationMode":7,"RestorePointMaxCount":-3})") << 2.0 << 16 << 7 << -3;
    }

    void clampsAndTypes()
    {
        QFETCH(QByteArray, text);
        const AppSettings s = appSettingsFromJson(text);
        QTEST(s.TraceTrailSeconds, "trail");
        QTEST(s.TableFontLimit, "fontLimit");
        QTEST(s.NavigationMode, "navigation");
        QTEST(s.RestorePointMaxCount, "maxCount");
    }

    void optionalTextsAndHistory()
    {
        // The history holds an empty object and a bare number. Neither is dropped nor makes the
        // text unreadable: each becomes an entry with default values, so the list keeps its length
        // of two.
        const AppSettings s = appSettingsFromJson(R"({"ColormapName":null,"ColormapInterpolation":"linear","SerialDeviceHistory":[{},7]})");
        QVERIFY(!s.ColormapName);
        QCOMPARE(*s.ColormapInterpolation, QString("linear"));
        QCOMPARE(s.SerialDeviceHistory.size(), size_t(2));
        QCOMPARE(s.SerialDeviceHistory[0], SerialDeviceHistoryEntry());
        QCOMPARE(s.SerialDeviceHistory[1], SerialDeviceHistoryEntry());
        QCOMPARE(s.SerialDeviceHistory[0].BaudRate, 115200);
        const QByteArray text = appSettingsToJson(s);
        // An optional text without a value is written as null, with its key kept, so that reading
        // the text back gives equal settings.
        QVERIFY(text.contains("\"ColormapName\": null,\n  \"ColormapInterpolation\": \"linear\","));
        QCOMPARE(appSettingsFromJson(text), s);
    }

    void brokenFileGivesDefaults_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::newRow("array") << QByteArray("[1, 2]");
        QTest::newRow("not json") << QByteArray("Theme = 1");
        // Valid JSON, but a value of a kind its key never holds.
        QTest::newRow("number for a flag") << QByteArray(R"({"Theme":2,"FlipXy":1})");
        QTest::newRow("text for a number") << QByteArray(R"({"Theme":"2"})");
        QTest::newRow("object for a text") << QByteArray(R"({"TableFontColor":{"r":1}})");
        QTest::newRow("text for a list") << QByteArray(R"({"SerialDeviceHistory":"ttyACM0"})");
    }

    void brokenFileGivesDefaults()
    {
        QFETCH(QByteArray, text);
        QTemporaryDir dir;
        AppSettingsService service(dir.path());
        // Memory is moved away from the defaults first; otherwise the comparison after load()
        // would hold even if load() had left the settings alone.
        service.settings.Theme = 2;
        service.settings.SerialDeviceHistory.push_back({"sig", "ttyACM0", 9600, "a", "b", 3});
        writeText(service.path(), text);
        service.load();
        QCOMPARE(service.settings, AppSettings());
        // Kept aside before any save may write the path, and told.
        const QStringList kept = keptAsideCopies(service.path());
        QCOMPARE(kept.size(), 1);
        QCOMPARE(readAll(kept.first()), text);
        QVERIFY(service.setAsideNote().startsWith("The application settings file " + service.path()
                                                  + " could not be read (Failed to parse app settings: "));
        QVERIFY(service.setAsideNote().endsWith("It is kept as " + kept.first() + "; default settings are used."));
        // The save writes a new file at the original path. The copy must keep its bytes, and no
        // second copy may appear beside it.
        service.settings.Theme = 1;
        QVERIFY(service.save());
        QCOMPARE(readAll(kept.first()), text);
        QCOMPARE(keptAsideCopies(service.path()), kept);
    }

    // The first load, at construction, sets a broken file aside too; the
    // defaults written then make a new file.
    void brokenFileAtStartIsKeptAside()
    {
        QTemporaryDir dir;
        // The comma before the closing brace makes this invalid JSON, so the Theme of 1 must not
        // be taken over either.
        const QByteArray broken("{\"Theme\": 1,}");
        writeText(dir.filePath("settings.json"), broken);
        const AppSettingsService service(dir.path());
        QCOMPARE(service.settings, AppSettings());
        const QStringList kept = keptAsideCopies(service.path());
        QCOMPARE(kept.size(), 1);
        QCOMPARE(readAll(kept.first()), broken);
        QVERIFY(service.setAsideNote().contains(kept.first()));
        QVERIFY(readAll(service.path()).contains("\"Theme\": 0,"));
        // The next start reads the defaults just written, which parse, so there is nothing to
        // tell.
        QCOMPARE(AppSettingsService(dir.path()).setAsideNote(), QString());
    }

    // A missing file is treated unlike a broken one: load() then leaves the settings in memory as
    // they are instead of going back to the defaults.
    void loadWithoutFileKeepsMemory()
    {
        QTemporaryDir dir;
        AppSettingsService service(dir.path());
        service.settings.Theme = 2;
        QFile::remove(service.path());
        service.load();
        QCOMPARE(service.settings.Theme, 2);
    }

    void completeFirstRunPersists()
    {
        QTemporaryDir dir;
        AppSettingsService service(dir.path());
        // No save() follows, because this call has to write the file itself.
        service.completeFirstRun();
        QVERIFY(readAll(service.path()).contains("\"FirstRunComplete\": true,"));
        AppSettingsService again(dir.path());
        QVERIFY(again.settings.FirstRunComplete);
    }

    void unwritableFileIsReported()
    {
        QTemporaryDir dir;
        AppSettingsService service(dir.path());
        // The constructor has written the file, and mkdir fails while something of that name
        // exists.
        QFile::remove(service.path());
        QVERIFY(QDir(dir.path()).mkdir("settings.json")); // a folder where the file belongs
        service.settings.Theme = 1;
        QVERIFY(!service.save());
        QCOMPARE(service.settings.Theme, 1);
    }

    // settings.json as a link into a dotfiles folder, as link-based dotfile
    // managers set it up: read through the link, saved to the file it leads
    // to, the link kept.
    void fileBehindALinkIsSavedWhereTheLinkLeads()
    {
        // The dot, space and # in the folder's name take the path through characters that careless
        // path handling would trip over; Qt replaces the X's to make the name unique.
        QTemporaryDir data(QDir::tempPath() + QStringLiteral("/data. #XXXXXX"));
        QTemporaryDir dotfiles;
        const QString real = dotfiles.filePath("velmora/settings.json");
        QVERIFY(QDir().mkpath(QFileInfo(real).path()));
        writeText(real, R"({"Theme": 1})");
        QVERIFY(QFile::link(real, data.filePath("settings.json")));
        AppSettingsService service(data.path());
        QCOMPARE(service.settings.Theme, 1);
        service.settings.Theme = 2;
        QVERIFY(service.save());
        QVERIFY(service.saveFailure().isEmpty());
        // A save that renamed a new file over the path would replace the link itself. The setting
        // would still read back as 2 through the path, so the link and the real file are checked
        // separately.
        QVERIFY(QFileInfo(service.path()).isSymLink());
        QCOMPARE(AppSettingsService(data.path()).settings.Theme, 2);
        QVERIFY(readAll(real).contains("\"Theme\": 2,"));
    }

    // A save that fails is told once, until one works again; a failure
    // before anyone tells it is told as soon as someone does.
    void failedSaveIsToldOnce()
    {
        QTemporaryDir dir;
        AppSettingsService service(dir.path());
        QFile::remove(service.path());
        QVERIFY(QDir(dir.path()).mkdir("settings.json"));
        // This failure comes before a teller is set, so it has to wait; setSaveTeller hands it
        // over at once, which makes the count 1 without another save.
        QVERIFY(!service.save());
        QStringList told;
        service.setSaveTeller([&told](const QString &text) { told << text; });
        QCOMPARE(told.size(), 1);
        QCOMPARE(told.first(), QStringLiteral("The application settings could not be saved to %1 (it is a folder); "
                                              "what changed holds only until the program closes.")
                                   .arg(service.path()));
        QVERIFY(!service.save());
        QVERIFY(!service.save());
        QCOMPARE(told.size(), 1);
        QCOMPARE(service.saveFailure(), told.first());

        // With the folder gone the save works, which clears the kept failure and lets the next one
        // be told again. Putting the folder back then brings the count to 2.
        QVERIFY(QDir(dir.path()).rmdir("settings.json"));
        QVERIFY(service.save());
        QVERIFY(service.saveFailure().isEmpty());
        QVERIFY(QDir(dir.path()).remove("settings.json"));
        QVERIFY(QDir(dir.path()).mkdir("settings.json"));
        QVERIFY(!service.save());
        QCOMPARE(told.size(), 2);
    }

    // A save that worked but could not keep all the file it replaced
    // carried (a file's capabilities never go to new bytes) is told as a
    // save, to its own teller, once: also one made before the teller was
    // set. A failure's teller hears nothing of it.
    void aSaveThatCouldNotKeepIsToldAsSaved()
    {
        QTemporaryDir dir;
        AppSettingsService service(dir.path());
        // Version 2, effective, with the right to bind low ports.
        const QByteArray capability("\x01\x00\x00\x02\x00\x04\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00"
                                    "\x00\x00\x00\x00",
                                    20);
        // setxattr gives 0 on success, and with flags 0 it creates the attribute or replaces it.
        // The file must exist by now, which the constructor has seen to.
        const auto giveCapability = [&] {
            return ::setxattr(QFile::encodeName(service.path()).constData(), "security.capability",
                              capability.constData(), size_t(capability.size()), 0)
                   == 0;
        };
        // The call in the condition also puts the first capability on the file; QSKIP leaves the
        // test when that is refused.
        if (!giveCapability())
            QSKIP("only the superuser can give a file capabilities");
        const QString told = service.path() + QStringLiteral(" was saved without keeping its capabilities.");
        service.settings.Theme = 2;
        QVERIFY(service.save());
        QStringList failures;
        QStringList notKept;
        service.setSaveTeller([&](const QString &text) { failures << text; },
                              [&](const QString &text) { notKept << text; });
        QCOMPARE(notKept, QStringList{told});
        // The file now in place has no capability left to lose, so this save adds no message.
        QVERIFY(service.save());
        QCOMPARE(notKept, QStringList{told});
        // Giving the capability again makes the next save lose it again, so the same text is told
        // a second time, now straight to the teller.
        QVERIFY(giveCapability());
        QVERIFY(service.save());
        QCOMPARE(notKept, (QStringList{told, told}));
        QCOMPARE(failures, QStringList());
        QCOMPARE(AppSettingsService(dir.path()).settings.Theme, 2);
    }
};

// Runs the test slots under a QCoreApplication, so no display is needed. As the Q_OBJECT class is
// defined in a .cpp, its moc output has to be included here as well.
QTEST_GUILESS_MAIN(AppSettingsTest)
#include "tst_appsettings.moc"
