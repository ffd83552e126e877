// The dashboard controller on a real project: loading with its fallbacks,
// the default layout, saving, dash mode and edit mode, pages, widget creation,
// property application, layers, the clipboard, gauge and indicator presets.
// Saves are checked in the project's settings file.

#include "DashboardProject.h"
#include "PictureFixtures.h"
#include "dashboard/PictureDecode.h"

#include "base/Sha256.h"
#include "dash/DashboardPackage.h"
#include "dash/LayoutJson.h"
#include "ZipBuilder.h"

#include <QBuffer>
#include <QDateTime>
#include <QFileInfo>
#include <QImage>
#include <QImageReader>
#include <QRandomGenerator>
#include <QSignalSpy>
#include <QUrl>

#include <cmath>
#include <limits>

using vl::dash::DashboardLayout;
using vl::dash::DashboardWidget;

namespace {

// The settings key of the layout shown outside dash mode. Tests also append to it to find a copy
// set aside, as in kTuning + ".unreadable", while the expected messages spell
// "DashboardLayout.unreadable" out in full, so a changed value has to be changed in both places.
const QString kTuning = QStringLiteral("DashboardLayout");
// The key of the layout shown in dash mode. It is stored apart from the tuning layout, so a test
// that edits one can read the other through storedLayout to see that it stayed as it was.
const QString kDash = QStringLiteral("DashModeLayout");

// Takes the ids in list order and adds one entry for each widget; a map without an id gives an
// empty string rather than being passed over. The layer and group tests rely on this: a changed
// order or count shows up as a different list.
QStringList widgetIds(const QVariantList &widgets)
{
    QStringList ids;
    for (const QVariant &widget : widgets)
        ids.append(widget.toMap().value(QStringLiteral("id")).toString());
    return ids;
}

} // namespace

// The usual test builds a DashboardProject of its own, puts a layout or raw text under a settings
// key, calls loadProject, acts through project.dashboard and compares what storedLayout or
// storedSettings then reads. Passing false to the constructor starts with no project open, which
// the tests for the refusals and for a definition of their own need. Slots named with _data supply
// the rows of the slot that shares their name.
class DashboardControllerTest : public QObject
{
    Q_OBJECT

private slots:
    // Listing a package's pages (the transfer dialog's first step) holds
    // none of its pictures, yet reads and checks each as the import does: a
    // damaged or missing one is told before anything is imported.
    void listingAPackageChecksItsPictures_data()
    {
        QTest::addColumn<QString>("damage");
        QTest::addColumn<QString>("error");
        // An empty error stands for success: the test then expects one listed page and an import
        // that is accepted. The other rows expect the listing and the import to give the very same
        // sentence.
        QTest::newRow("whole") << "" << "";
        QTest::newRow("a picture's check sum") << "crc" << "Dashboard package contains a damaged asset.";
        QTest::newRow("a picture missing") << "missing" << "Dashboard package is missing asset: images/a.png";
    }
    void listingAPackageChecksItsPictures()
    {
        QFETCH(QString, damage);
        QFETCH(QString, error);
        DashboardProject project;
        project.dashboard.loadProject();
        // The layout has to name the picture for its absence to matter. This widget names
        // images/a.png, the same path the archive member gets below, so leaving the member out
        // makes the package incomplete.
        vl::dash::DashboardWidget picture = vl::dash::defaultWidget();
        picture.widgetType = int(vl::dash::WidgetType::Image);
        picture.isStaticImage = true;
        picture.staticImagePath = QStringLiteral("images/a.png");
        vl::dash::DashboardPage page;
        page.title = QStringLiteral("Pictures");
        page.widgets = {picture};
        vl::dash::DashboardLayout layout;
        layout.pages = {page};
        QImage small(4, 4, QImage::Format_RGB32);
        small.fill(Qt::red);
        QBuffer png;
        png.open(QIODevice::WriteOnly);
        QVERIFY(small.save(&png, "PNG"));
        testzip::Archive archive;
        archive.entries = {testzip::file("dashboard.json", vl::dash::toJson(layout))};
        // In the "missing" row the archive holds the layout alone. The other two rows add the
        // picture, with its check sum spoiled in the "crc" row.
        if (damage != u"missing") {
            testzip::Entry member = testzip::file("images/a.png", png.data());
            // Turning over the lowest bit of the true check sum gives a value that is wrong
            // whatever bytes the PNG writer produced, while the picture's own bytes stay whole. So
            // the check sum is the one thing that can give the member away.
            if (damage == u"crc")
                member.crc = vl::crc32(png.data()) ^ 1u;
            archive.entries.append(member);
        }
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("pictures.vldash"));
        QFile out(file);
        const QByteArray bytes = archive.build();
        QVERIFY(out.open(QIODevice::WriteOnly) && out.write(bytes) == bytes.size());
        // QFile buffers what is written. Closing it here puts the bytes on disk before the
        // controller opens the same path by name.
        out.close();
        const QVariantMap listed = project.dashboard.inspectDashboard(file);
        QCOMPARE(listed.value("error").toString(), error);
        if (error.isEmpty())
            QCOMPARE(listed.value("pages").toList().size(), 1);
        // The import is tried after the listing has already told of the damage, so the listing's
        // verdict must not let a damaged package through. error.isEmpty() is the expected result:
        // true for the whole package, false for the other two.
        QCOMPARE(project.dashboard.importDashboard(file, "tuning"), error.isEmpty());
        QCOMPARE(project.dashboard.transferError(), error);
    }

    // A package listed and then imported is inflated once and hashed once
    // member by member while the file stands as it was listed: its import
    // takes what the listing set aside of it and extracts nothing again. A
    // listing that could set nothing aside (no temporary folder) leaves the
    // import to extract only what it takes. A file changed after its
    // listing, even to the same size and time, is read whole again and its
    // own bytes stored.
    void aListedPackageIsReadAgainOnlyForWhatItTakes_data()
    {
        QTest::addColumn<bool>("listed");
        QTest::addColumn<bool>("changed");
        QTest::addColumn<bool>("roomAside");
        QTest::addColumn<int>("pageIndex");
        QTest::addColumn<qint64>("importExtracts");
        QTest::addColumn<qint64>("importHashes");
        QTest::addColumn<int>("stored");
        // The package: its layout, two pictures the first page names, one
        // the second names, and a member nothing names. One page imported
        // takes only what that page names.
        QTest::newRow("listed, all pages") << true << false << true << -1 << qint64(0) << qint64(3) << 3;
        // Page 0 names a.png and b.png, so two pictures are hashed and two stored. Nothing is
        // extracted, since the listing already set the members aside.
        QTest::newRow("listed, one page") << true << false << true << 0 << qint64(0) << qint64(2) << 2;
        // Page 1 names c.png alone: one hash and one stored file.
        QTest::newRow("listed, the other page") << true << false << true << 1 << qint64(0) << qint64(1) << 1;
        // With nothing set aside, the import extracts the layout and the three pictures that the
        // pages name, which makes 4. The fifth member, images/unnamed.png, is left where it is.
        QTest::newRow("listed without room aside") << true << false << false << -1 << qint64(4) << qint64(3) << 3;
        // The layout, a.png and b.png make 3 extractions; c.png belongs to the page that was not
        // taken.
        QTest::newRow("listed without room aside, one page")
            << true << false << false << 0 << qint64(3) << qint64(2) << 2;
        // A changed file counts as one not listed: all 5 members are extracted, the unnamed one
        // too. Hashing still covers just the 3 pictures that are stored.
        QTest::newRow("changed after its listing") << true << true << true << -1 << qint64(5) << qint64(3) << 3;
        // Choosing one page narrows what is hashed and stored to 2, but not what is extracted: the
        // whole package is read and checked first, hence 5 again.
        QTest::newRow("changed after its listing, one page")
            << true << true << true << 0 << qint64(5) << qint64(2) << 2;
        // The same counts as for a file changed after its listing, which shows that a stale
        // listing gains and costs nothing against having none.
        QTest::newRow("never listed") << false << false << true << -1 << qint64(5) << qint64(3) << 3;
        QTest::newRow("never listed, the other page") << false << false << true << 1 << qint64(5) << qint64(1) << 1;
    }
    void aListedPackageIsReadAgainOnlyForWhatItTakes()
    {
        QFETCH(bool, listed);
        QFETCH(bool, changed);
        QFETCH(bool, roomAside);
        QFETCH(int, pageIndex);
        QFETCH(qint64, importExtracts);
        QFETCH(qint64, importHashes);
        QFETCH(int, stored);
        DashboardProject project;
        project.dashboard.loadProject();
        // Makes a picture widget for a path inside the package. The import follows these paths to
        // decide which members a page needs, so they have to match the member names below exactly.
        const auto picture = [](const QString &path) {
            vl::dash::DashboardWidget widget = vl::dash::defaultWidget();
            widget.widgetType = int(vl::dash::WidgetType::Image);
            widget.isStaticImage = true;
            widget.staticImagePath = path;
            return widget;
        };
        vl::dash::DashboardPage first;
        first.title = QStringLiteral("First");
        first.widgets = {picture(QStringLiteral("images/a.png")), picture(QStringLiteral("images/b.png"))};
        vl::dash::DashboardPage second;
        second.title = QStringLiteral("Second");
        second.widgets = {picture(QStringLiteral("images/c.png"))};
        vl::dash::DashboardLayout layout;
        layout.pages = {first, second};
        // Builds the package with just images/a.png depending on fill, so package('a') and
        // package('A') differ in the content of that one member. The members are runs of a letter
        // and not real pictures: this test is about which bytes are read and stored, not about
        // decoding them.
        const auto package = [&](char fill) {
            testzip::Archive archive;
            archive.entries = {testzip::file("dashboard.json", vl::dash::toJson(layout)),
                               testzip::file("images/a.png", QByteArray(4096, fill)),
                               testzip::file("images/b.png", QByteArray(2048, 'b')),
                               testzip::file("images/c.png", QByteArray(1024, 'c')),
                               testzip::file("images/unnamed.png", QByteArray(512, 'u'))};
            return archive.build();
        };
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("pictures.vldash"));
        // The QFile is a local, so it is closed when the lambda returns and the bytes are on disk
        // before the next step. Truncate matters for the second call, which writes over the first
        // package.
        const auto write = [&file](const QByteArray &bytes) {
            QFile out(file);
            return out.open(QIODevice::WriteOnly | QIODevice::Truncate) && out.write(bytes) == bytes.size();
        };
        QVERIFY(write(package('a')));
        // Kept so that the changed package can be given the same modification time further down.
        const QDateTime written = QFileInfo(file).lastModified();

        // The work counters are compared as differences from a starting point, because earlier
        // rows and tests in the same process have already added to them.
        const vl::dash::PackageWork start = vl::dash::packageWork();
        if (listed) {
            // Has to be made before TMPDIR is turned away, as it needs a working temporary folder
            // itself. Its subfolder "gone" is not created, which gives a path that surely does not
            // exist.
            QTemporaryDir missing;
            // qgetenv gives a null array for a variable that is not set and an empty one for a
            // variable set to nothing. The isNull test below tells them apart, so the environment
            // is put back exactly as it was.
            const QByteArray temporary = qgetenv("TMPDIR");
            if (!roomAside)
                qputenv("TMPDIR", QFile::encodeName(missing.filePath(QStringLiteral("gone"))));
            const QString error = project.dashboard.inspectDashboard(file).value("error").toString();
            // Put back straight after the listing and before the first QCOMPARE. A failed check
            // leaves the function at once, and the wrong TMPDIR would then stay in force for the
            // tests that follow.
            if (!roomAside) {
                if (temporary.isNull())
                    qunsetenv("TMPDIR");
                else
                    qputenv("TMPDIR", temporary);
            }
            // Finding no room to set members aside is not an error of the listing: it still
            // succeeds, and just the later import pays for it.
            QCOMPARE(error, QString());
            const vl::dash::PackageWork after = vl::dash::packageWork();
            // The listing inflates each of the 5 members to check it, the unnamed one included,
            // and hashes none. Hashing is left to the import, which needs digests for the names of
            // the stored files.
            QCOMPARE(after.extracted - start.extracted, qint64(5));
            QCOMPARE(after.hashed - start.hashed, qint64(0));
        }
        // What images/a.png holds at the moment of the import. Had the import used members set
        // aside from the earlier listing, the lower-case letters would be stored and the
        // comparison below would fail.
        const QByteArray expectedA(4096, changed ? 'A' : 'a');
        if (changed) {
            // The same size, its time set back: only its status-change
            // time tells.
            QVERIFY(write(package('A')));
            // Opened for reading and writing, which does not cut the file short, because
            // setFileTime needs an open file. The content written just above stays as it is.
            QFile touched(file);
            QVERIFY(touched.open(QIODevice::ReadWrite));
            QVERIFY(touched.setFileTime(written, QFileDevice::FileModificationTime));
            touched.close();
            // Makes sure that the time really was set back. If the file system had kept the new
            // time, the row would pass on the modification time alone and say nothing about the
            // status-change time.
            QCOMPARE(QFileInfo(file).lastModified(), written);
        }
        // Counted afresh here, so that the 5 extractions of the listing do not run into the
        // import's own figures.
        const vl::dash::PackageWork before = vl::dash::packageWork();
        QVERIFY2(project.dashboard.importDashboard(file, QStringLiteral("tuning"), false, pageIndex),
                 qPrintable(project.dashboard.transferError()));
        const vl::dash::PackageWork after = vl::dash::packageWork();
        QCOMPARE(after.extracted - before.extracted, importExtracts);
        QCOMPARE(after.hashed - before.hashed, importHashes);

        // The pictures stored are the file's bytes as imported, each under
        // its own digest, and only those of the pages taken.
        const QString folder = QDir(project.folder()).filePath(QStringLiteral("dashboard_assets"));
        // Stored pictures are named by the SHA-256 of their bytes. Looking a file up under the
        // digest of the expected bytes therefore checks the name and the content together.
        const auto storedAs = [&folder](const QByteArray &bytes) {
            return QDir(folder).filePath(QString::fromLatin1(vl::Sha256::hexOf(bytes)) + ".png");
        };
        // Page 1 takes c.png; page 0 and all pages (-1) both take a.png, the one member whose
        // bytes the changed rows alter.
        const QByteArray expected = pageIndex == 1 ? QByteArray(1024, 'c') : expectedA;
        QFile a(storedAs(expected));
        QVERIFY2(a.open(QIODevice::ReadOnly), qPrintable(a.fileName()));
        QCOMPARE(a.readAll(), expected);
        // c.png belongs to the second page, so it is stored unless the first page alone was
        // imported.
        QCOMPARE(QFileInfo::exists(storedAs(QByteArray(1024, 'c'))), pageIndex != 0);
        // The count catches what the lookups by name cannot: a stray extra file, such as
        // images/unnamed.png, that no page asked for.
        QCOMPARE(QDir(folder).entryList(QDir::Files).size(), stored);
    }

    // A project without stored layouts gets the default one, stored at once,
    // and a dash-mode copy named "Dashboard".
    void newProjectGetsDefaultLayout()
    {
        DashboardProject project;
        // Both spies are in place before loadProject, so the counts below cover the load itself:
        // one layoutChanged and one widgetsChanged. Seeding and storing the default layout must
        // not add signals of their own.
        QSignalSpy layouts(&project.dashboard, &DashboardController::layoutChanged);
        QSignalSpy widgets(&project.dashboard, &DashboardController::widgetsChanged);
        project.dashboard.loadProject();
        QCOMPARE(layouts.size(), 1);
        QCOMPARE(widgets.size(), 1);
        const DashboardLayout stored = project.storedLayout(kTuning);
        QCOMPARE(stored.pages.size(), 2);
        QCOMPARE(stored.pages.at(0).title, QStringLiteral("Main"));
        QCOMPARE(stored.pages.at(1).title, QStringLiteral("Tuning"));
        // The dash layout carries a name of its own but the same pages, so it is compared page by
        // page with the stored tuning layout rather than as a whole.
        const DashboardLayout dash = project.storedLayout(kDash);
        QCOMPARE(dash.name, QStringLiteral("Dashboard"));
        QCOMPARE(dash.pages, stored.pages);
        QVERIFY(project.dashboard.hasLayout());
        QVERIFY(project.dashboard.transferError().isEmpty());
    }

    // Readouts for the front-page gauges but the lambda gauge, text
    // indicators along the bottom, channel lists on the right, the text view
    // area between them; every x shifted by 4.
    void defaultLayoutGeometry()
    {
        DashboardProject project;
        const DashboardLayout layout = project.dashboard.defaultLayout();
        const vl::dash::DashboardPage &main = layout.pages.at(0);
        // Three readouts, two text indicators and two channel lists, in that order. The checks
        // below count on it: indexes 0 to 2 are readouts, 3 and 4 indicators, 5 and 6 lists.
        QCOMPARE(main.widgets.size(), 3 + 2 + 2);
        // Three columns share the 1920 units less two gaps of 10, so each is 1900 / 3 = 633.33
        // wide. The third then starts at 2 * 643.33 + 4 = 1290.67.
        const double w = (1920.0 - 20) / 3;
        const QStringList channels{"RPMValue", "MAPValue", "coolant"};
        for (int i = 0; i < 3; ++i) {
            const DashboardWidget &readout = main.widgets.at(i);
            QCOMPARE(readout.widgetType, 1);
            QCOMPARE(readout.channel, channels.at(i));
            QCOMPARE(readout.x, i * (w + 10) + 4);
            QCOMPARE(readout.y, 5.0);
            QCOMPARE(readout.height, 85.0);
        }
        // The shift by 4 would push the last column past the right edge, so its width gives way:
        // 1920 - 1290.67 = 629.33, which is 4 less than the other columns.
        QCOMPARE(main.widgets.at(2).width, 1920 - main.widgets.at(2).x); // cut by the shift
        QCOMPARE(main.widgets.at(0).min, 0.0);
        QCOMPARE(main.widgets.at(0).max, 9000.0);
        QCOMPARE(main.widgets.at(2).decimalPlaces, 1);

        const DashboardWidget &ready = main.widgets.at(3);
        QCOMPARE(ready.widgetType, 5);
        QCOMPARE(ready.channel, QStringLiteral(" status & 1 ")); // as the definition holds it
        QCOMPARE(ready.title, QStringLiteral("Not ready"));
        QCOMPARE(ready.onColor, QStringLiteral("#4CAF50"));
        QCOMPARE(ready.offColor, QStringLiteral("#FFFFFF"));
        QCOMPARE(ready.foregroundColor, QStringLiteral("#000000"));
        // 1048 leaves a strip of 32 units above the bottom edge at 1080. Two indicators share it
        // with a gap of 4 between them: (1920 - 4) / 2 = 958.
        QCOMPARE(ready.y, 1048.0);
        QCOMPARE(ready.width, 958.0);
        const DashboardWidget &state = main.widgets.at(4);
        // The first indicator is 958 wide, and with the gap of 4 the second starts at 962 before
        // the shift that all widgets of the page get.
        QCOMPARE(state.x, 962.0 + 4);
        QCOMPARE(state.onText, QStringLiteral("{ State: bitStringValue(engineState, engineState) }"));
        QCOMPARE(state.onColor, QStringLiteral("#FFC107"));

        const DashboardWidget &engine = main.widgets.at(5);
        QCOMPARE(engine.widgetType, 7);
        QCOMPARE(engine.title, QStringLiteral("Engine"));
        QCOMPARE(engine.channelListItems.size(), 5);
        QCOMPARE(engine.channelListItems.at(0).displayName, QStringLiteral("Engine speed"));
        // 1654 + 266 = 1920, so the lists end exactly at the right edge, shift included.
        QCOMPARE(engine.x, 1654.0);
        QCOMPARE(engine.y, 95.0);
        QCOMPARE(engine.width, 266.0);
        // Five items take six rows of 33.75, which is one row more than there are items: 202.5 in
        // all.
        QCOMPARE(engine.height, 6 * 33.75);
        const DashboardWidget &ignition = main.widgets.at(6);
        QCOMPARE(ignition.title, QStringLiteral("Ignition")); // no "Fuel" channel exists
        // The second list starts 5 units below the first: 95 + 202.5 + 5 = 302.5.
        QCOMPARE(ignition.y, 95 + 6 * 33.75 + 5);

        QVERIFY(main.tableArea);
        QCOMPARE(main.tableArea->x, 4.0);
        QCOMPARE(main.tableArea->y, 95.0);
        // The area runs from 4 to 1644, which leaves 10 units before the lists at 1654. Its height
        // of 948 likewise ends 5 units above the indicators at 1048.
        QCOMPARE(main.tableArea->width, 1640.0);
        QCOMPARE(main.tableArea->height, 1048.0 - 5 - 95);
        // 23 is 19 plus the shift of 4. The same place without the shift, 19 across and 918 high,
        // is where a floating text view is put in importPlacesTheTextViewArea, so the two tests
        // have to change together.
        QCOMPARE(layout.pages.at(1).tableArea->x, 23.0);
        QCOMPARE(layout.pages.at(1).tableArea->height, 918.0);
    }

    // A channel list row shows a channel with the digits its readout has:
    // those of the gauge that shows it, not the channel's own 0.
    void defaultListsShowTheGaugeDigits()
    {
        // Starts with no project so that create can open one on a definition of its own, with
        // gauges whose digits differ from those of their channels.
        DashboardProject project(false);
        project.create(QStringLiteral(VL_FIXTURE_DIR "/gauge-digits-ecu.ini"));
        const vl::dash::DashboardPage main = project.dashboard.defaultLayout().pages.at(0);
        // Readouts and list rows are gathered apart, because the same channel may stand in both
        // and the point is that the two agree.
        QHash<QString, int> readoutDigits;
        QHash<QString, int> listDigits;
        for (const DashboardWidget &widget : main.widgets) {
            if (widget.widgetType == 1)
                readoutDigits.insert(widget.channel, widget.decimalPlaces);
            for (const vl::dash::ChannelListItem &item : widget.channelListItems)
                listDigits.insert(item.channelName, item.decimalPlaces);
        }
        // The fallback of -1 matters: value() alone gives 0 for a channel that is not there, and 0
        // is a valid number of digits. With -1 an absent channel fails the check instead of
        // passing for one with no decimals.
        QCOMPARE(readoutDigits.value(QStringLiteral("AFRValue"), -1), 2);
        QCOMPARE(listDigits.value(QStringLiteral("AFRValue"), -1), 2);
        QCOMPARE(listDigits.value(QStringLiteral("RPMValue"), -1), 0);
        QCOMPARE(listDigits.value(QStringLiteral("VBatt"), -1), 1); // a gauge off the front page
    }

    // With no project open there is no definition to take gauges or indicators from, yet the
    // layout still has a page with a text view area. With no indicators to make room for, the area
    // is 980 high instead of the 948 it has above them.
    void defaultLayoutWithoutDefinition()
    {
        DashboardProject project(false);
        const DashboardLayout layout = project.dashboard.defaultLayout();
        QVERIFY(layout.pages.at(0).widgets.isEmpty());
        QCOMPARE(layout.pages.at(0).tableArea->x, 4.0);
        QCOMPARE(layout.pages.at(0).tableArea->height, 980.0);
    }

    // The rows fix an order of decisions. A text whose first character is # is kept as it stands,
    // without a look at what follows, so "#1" comes back as "#1". Anything else is trimmed and
    // compared as a name without regard to case, and a name that is not known gives the grey
    // #666666.
    void indicatorColors_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("color");
        QTest::newRow("name with blanks") << " green " << "#4CAF50";
        QTest::newRow("capitals") << "WHITE" << "#FFFFFF";
        QTest::newRow("lower-case hex") << "#a1b2c3" << "#a1b2c3";
        QTest::newRow("short hex kept") << "#1" << "#1";
        QTest::newRow("unknown name") << "purple" << "#666666";
        QTest::newRow("empty") << "" << "#666666";
        // The blank in front keeps this from counting as hex, and trimming happens just for names,
        // so it ends as an unknown name and turns grey. " green " two cases up is trimmed and
        // found.
        QTest::newRow("hex after a blank") << " #FFFFFF" << "#666666";
    }
    void indicatorColors()
    {
        QFETCH(QString, text);
        QFETCH(QString, color);
        QCOMPARE(normalizeIndicatorColor(text), color);
    }

    // A stored text that does not read is kept beside the default; so is
    // one that reads as no pages (its pages of another kind than a list),
    // which the default would otherwise replace.
    void unreadableLayoutIsKept_data()
    {
        // The sentence added after the common message, empty where the message stands alone. It
        // starts with a blank because the test appends it directly.
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QString>("why");
        QTest::newRow("not JSON") << QStringLiteral("{ not json") << QString();
        QTest::newRow("pages as an object") << QStringLiteral("{\"pages\": {\"title\": \"Mine\"}}") << QString();
        QTest::newRow("pages as text") << QStringLiteral("{\"name\": \"Mine\", \"pages\": \"Main\"}") << QString();
        // Said as the import says it.
        QTest::newRow("nested too deeply")
            << QStringLiteral("{\"pages\": ") + QString(2000, u'[') + QString(2000, u']') + u'}'
            << QStringLiteral(" This dashboard layout nests too deeply: a layout holds lists and objects at most "
                              "1,024 levels deep.");
        // A key named twice: neither value is chosen.
        QTest::newRow("pages named twice")
            << QStringLiteral("{\"pages\": [{\"title\": \"Mine\"}], \"pages\": [{\"title\": \"Other\"}]}") << QString();
        // Here the doubled key is inside a page and not at the top of the document, so the check
        // has to reach nested objects as well.
        QTest::newRow("a page's title named twice")
            << QStringLiteral("{\"pages\": [{\"title\": \"Mine\", \"title\": \"Other\"}]}") << QString();
    }

    void unreadableLayoutIsKept()
    {
        QFETCH(QString, stored);
        QFETCH(QString, why);
        DashboardProject project;
        // Written as raw text through the manager. project.store takes a layout and could not
        // produce text that does not read.
        project.manager.setSetting(kTuning, stored);
        project.dashboard.loadProject();
        // The kept copy is compared with the text as written, character for character. The two
        // pages checked next are those of the default layout, which took its place under the usual
        // key.
        QCOMPARE(project.storedSettings().value(kTuning + QStringLiteral(".unreadable")).toString(), stored);
        QCOMPARE(project.storedLayout(kTuning).pages.size(), 2);
        QCOMPARE(project.dashboard.transferError(),
                 QStringLiteral("The stored dashboard layout could not be read; it was kept as "
                                "DashboardLayout.unreadable.")
                     + why);
    }

    // A stored page past the widget bound is not built: the stored text is
    // kept aside, the other pages stay, and the user is told once at open
    // which page went, why and where the text is kept; a page at the bound
    // loads.
    void storedPagePastTheBoundIsKept_data()
    {
        QTest::addColumn<int>("readouts");
        QTest::addColumn<bool>("shown");
        // Widgets of this size count one each toward the bound here, so the number of widgets is
        // the weight of the page: kMaxPageWidgets is still taken, one more is not.
        QTest::newRow("at the bound") << vl::dash::kMaxPageWidgets << true;
        QTest::newRow("one past it") << vl::dash::kMaxPageWidgets + 1 << false;
        QTest::newRow("far past it") << 20 * vl::dash::kMaxPageWidgets << false;
    }
    void storedPagePastTheBoundIsKept()
    {
        QFETCH(int, readouts);
        QFETCH(bool, shown);
        DashboardProject project;
        QList<DashboardWidget> widgets;
        for (int i = 0; i < readouts; ++i)
            widgets << placedWidget(QString::number(i), 10, 10, 100, 40);
        DashboardLayout layout;
        // The small page comes first and stays within the bound. It must survive in all three
        // rows, which shows that a page is set aside by itself and not the layout as a whole.
        layout.pages = {pageWith("small", {placedWidget("s", 0, 0)}), pageWith("big", widgets)};
        project.store(kTuning, layout);
        QStringList told;
        // Set before loadProject, because the report is made while the project loads; a callback
        // given afterwards would hear nothing.
        project.dashboard.reportSetAside = [&told](const QString &text) { told << text; };
        project.dashboard.loadProject();
        const QString kept = kTuning + QStringLiteral(".unreadable");
        QCOMPARE(project.storedSettings().contains(kept), !shown);
        const DashboardLayout stored = project.storedLayout(kTuning);
        QCOMPARE(stored.pages.first().id, QStringLiteral("small"));
        QCOMPARE(stored.pages.first().widgets.size(), 1);
        if (shown) {
            QCOMPARE(stored.pages.size(), 2);
            QCOMPARE(stored.pages.at(1).widgets.size(), readouts);
            QVERIFY(project.dashboard.transferError().isEmpty());
            QCOMPARE(told.count(), 0);
            return;
        }
        QCOMPARE(stored.pages.size(), 1);
        // Built from TooManyWidgets().what(), the same text the bound itself gives, so that the
        // wording of the reason is held in one place and this test checks how the parts are
        // joined.
        const QString sentence = QStringLiteral("The dashboard page \"big\" was set aside: ")
                                 + QString::fromUtf8(vl::dash::TooManyWidgets().what())
                                 + QStringLiteral(" The stored layout is kept as DashboardLayout.unreadable.");
        QCOMPARE(project.dashboard.transferError(), sentence);
        QCOMPARE(told.count(), 1);
        QCOMPARE(told.first(), sentence);
        // The kept text is the whole layout as stored, the small page included, and not just the
        // page that went. It is compared with toJson(layout) as text, so even a change of
        // formatting would show.
        QCOMPARE(project.storedSettings().value(kept).toString(), QString::fromUtf8(vl::dash::toJson(layout)));
        // Opened again, the project has nothing more to set aside.
        project.dashboard.loadProject();
        // The first load stored the layout again without the large page. The second load finds
        // nothing past the bound, and the count stays at one.
        QCOMPARE(told.count(), 1);
        QCOMPARE(project.storedLayout(kTuning).pages.size(), 1);
    }

    // Each set-aside keeps its own copy: a later one never replaces an
    // earlier one, whether the text did not read or held a page past the
    // bound.
    void laterSetAsideKeepsEarlierCopy()
    {
        DashboardProject project;
        QList<DashboardWidget> widgets;
        // The loop runs up to and including the bound, which makes one widget more than a page may
        // hold.
        for (int i = 0; i <= vl::dash::kMaxPageWidgets; ++i)
            widgets << placedWidget(QString::number(i), 10, 10);
        DashboardLayout first;
        first.pages = {pageWith("one"), pageWith("too many", widgets)};
        project.store(kTuning, first);
        project.dashboard.loadProject();
        // Replaces the stored layout after the first load has already set its copy aside under
        // ".unreadable", so the second load finds that name taken.
        project.manager.setSetting(kTuning, QStringLiteral("{ not json"));
        // Hooked up after the first load on purpose: the count below is about the second set-aside
        // alone.
        QStringList told;
        project.dashboard.reportSetAside = [&told](const QString &text) { told << text; };
        project.dashboard.loadProject();
        QCOMPARE(told.count(), 1);
        // The name is taken, so the new copy goes to ".unreadable.2", and the message gives that
        // name. A message with the plain name would lead the user to the older text.
        QCOMPARE(told.first(),
                 QStringLiteral("The stored dashboard layout could not be read; it was kept as "
                                "DashboardLayout.unreadable.2."));
        const QJsonObject settings = project.storedSettings();
        QCOMPARE(settings.value(kTuning + QStringLiteral(".unreadable")).toString(),
                 QString::fromUtf8(vl::dash::toJson(first)));
        QCOMPARE(settings.value(kTuning + QStringLiteral(".unreadable.2")).toString(), QStringLiteral("{ not json"));
    }

    // The designer takes no widget past the page's bound, by add, paste or
    // resize: the page stays as it was, the bound's sentence is the refusal
    // the view shows, and the next open shows the page as it was left.
    void designerStopsAtTheBound()
    {
        DashboardProject project;
        project.dashboard.loadProject();
        // The added page becomes the active one and is empty, so the sums below start from zero
        // rather than from the default widgets of the first page.
        project.dashboard.addPage(QStringLiteral("Full"));
        QStringList notices;
        // refusalChanged also comes when a refusal is cleared. Leaving out the empty texts makes
        // the count the number of refusals and not the number of changes.
        QObject::connect(&project.dashboard, &DashboardController::refusalChanged, [&] {
            if (!project.dashboard.refusal().isEmpty())
                notices << project.dashboard.refusal();
        });
        // Dial gauges of 220 x 220 count 1 and 28 times their share of the page.
        const double gaugeCost = 1 + 28 * (220.0 / 1920) * (220.0 / 1080);
        // One gauge weighs 1 + 28 * 0.1146 * 0.2037, about 1.654. Rounding the quotient down gives
        // the most gauges the page takes; one more would go past the bound.
        const int fit = int(vl::dash::kMaxPageWidgets / gaugeCost);
        QString last;
        for (int i = 0; i < fit; ++i)
            last = project.dashboard.addWidget(QStringLiteral("Gauge"), QString());
        QVERIFY(!last.isEmpty());
        QCOMPARE(notices.count(), 0);
        const QString sentence = QString::fromUtf8(vl::dash::TooManyWidgets().what());
        QCOMPARE(project.dashboard.addWidget(QStringLiteral("Gauge"), QString()), QString());
        QCOMPARE(project.dashboard.widgets().size(), fit);
        QCOMPARE(notices.count(), 1);
        QCOMPARE(notices.first(), sentence);
        QCOMPARE(project.dashboard.transferError(), sentence);
        // A readout still fits where a gauge does not; then nothing does.
        const int room = int(vl::dash::kMaxPageWidgets - fit * gaugeCost);
        // What is left is less than the weight of one more gauge, about 1.654, so room is 0 or 1.
        // A readout weighs 1, so it fits when a whole unit is left, and the one tried after the
        // loop does not.
        for (int i = 0; i < room; ++i)
            QVERIFY(!project.dashboard.addWidget(QStringLiteral("Readout"), QString()).isEmpty());
        QCOMPARE(project.dashboard.addWidget(QStringLiteral("Readout"), QString()), QString());
        // Copying changes nothing on the page and is allowed on a full one. The paste is what the
        // bound stops, and it says so by returning no ids.
        QVERIFY(project.dashboard.copyWidgets({last}));
        QCOMPARE(project.dashboard.pasteWidgets(), QStringList());
        // Grown to the whole page, a gauge would take the page past it.
        project.dashboard.resizeWidget(last, 1920, 1080);
        // A refused resize leaves the size the gauge was made with, 220. At 1920 x 1080 its share
        // of the page would be 1 and its weight 29.
        QCOMPARE(project.dashboard.widgetById(last).value(QStringLiteral("width")).toDouble(), 220.0);
        const qsizetype shown = project.dashboard.widgets().size();
        QCOMPARE(shown, qsizetype(fit + room));
        QStringList told;
        project.dashboard.reportSetAside = [&told](const QString &text) { told << text; };
        project.dashboard.loadProject();
        QCOMPARE(told.count(), 0);
        // The full page is the last one. It is chosen outright, so that the count below does not
        // depend on which page is active after the load.
        project.dashboard.setActivePageIndex(int(project.dashboard.pages().size()) - 1);
        QCOMPARE(project.dashboard.widgets().size(), shown);
    }

    // What the program shows it exports, and the export imports again, as a
    // package and as a bare layout file: the largest layouts the bounds
    // accept, pages each at the widget bound and pages of readouts at the
    // records of a layout, also with every text of theirs set.
    void exportImportsAgain_data()
    {
        // The file name decides the form: a name ending in .vldash is exported as a package, one
        // ending in .json as a bare layout. Both then have to come back through the same import.
        QTest::addColumn<int>("pages");
        QTest::addColumn<int>("widgets"); // a page
        QTest::addColumn<bool>("texts");
        QTest::addColumn<QString>("file");
        QTest::newRow("two pages at the widget bound") << 2 << vl::dash::kMaxPageWidgets << false << "full.json";
        QTest::newRow("readouts at the records, package") << 20 << vl::dash::kMaxPageWidgets - 1 << false
                                                          << "full.vldash";
        QTest::newRow("readouts at the records, layout file") << 20 << vl::dash::kMaxPageWidgets - 1 << false
                                                              << "full.json";
        QTest::newRow("readouts at the records with their texts")
            << 20 << vl::dash::kMaxPageWidgets - 1 << true << "full.vldash";
    }
    void exportImportsAgain()
    {
        QFETCH(int, pages);
        QFETCH(int, widgets);
        QFETCH(bool, texts);
        QFETCH(QString, file);
        DashboardProject project;
        project.dashboard.loadProject();
        DashboardLayout layout;
        // Widget ids combine the page and the position, as in "3-17", so no two widgets of the
        // layout share one, however many pages there are.
        for (int p = 0; p < pages; ++p) {
            QList<DashboardWidget> list;
            for (int i = 0; i < widgets; ++i) {
                DashboardWidget widget = placedWidget(QStringLiteral("%1-%2").arg(p).arg(i), 10, 10);
                // Fills in the texts, colours and limits that a plain placed widget leaves unset.
                // This makes the document much longer for the same number of records, so the size
                // of the text is tried along with the count.
                if (texts) {
                    widget.channel = QStringLiteral("RPMValue");
                    widget.title = QStringLiteral("Engine speed %1").arg(i);
                    widget.units = QStringLiteral("rpm");
                    widget.onTextColor = QStringLiteral("#FFFFFF");
                    widget.offTextColor = QStringLiteral("#000000");
                    widget.lowWarning = 500;
                    widget.highWarning = 6500;
                    widget.lowCritical = 300;
                    widget.highCritical = 7000;
                    widget.clickAction = QStringLiteral("burn?");
                }
                list << widget;
            }
            layout.pages << pageWith(QStringLiteral("page %1").arg(p), list);
        }
        project.store(kTuning, layout);
        // The stored layout goes through the load and its bounds first. The page count checked
        // next shows that nothing was set aside, so the export below really covers the full
        // layout.
        project.dashboard.loadProject();
        QCOMPARE(project.dashboard.pages().size(), pages);
        const QString path = QDir(project.folder()).filePath(QStringLiteral("out/") + file);
        QVERIFY2(project.dashboard.exportDashboard(path, QStringLiteral("tuning")),
                 qPrintable(project.dashboard.transferError()));
        // Replaces the pages instead of appending them. Appended, the result would have twice the
        // pages, and these layouts already stand at the bounds.
        QVERIFY2(project.dashboard.importDashboard(path, QStringLiteral("tuning"), true),
                 qPrintable(project.dashboard.transferError()));
        QCOMPARE(project.dashboard.pages().size(), pages);
        QCOMPARE(project.storedLayout(kTuning).pages.constLast().widgets.size(), widgets);
    }

    // The designer keeps no layout whose export its own import would refuse:
    // a title that takes the document past what an import reads is refused
    // with its sentence, and the stored layout stays as it was.
    void designerKeepsTheDocumentImportable()
    {
        DashboardProject project;
        project.dashboard.loadProject();
        const QString id = project.dashboard.addWidget(QStringLiteral("Readout"), QString());
        const QByteArray before = project.settingsBytes();
        // Six bytes a character in the document, "\u0001".
        const QString title(int(vl::dash::kMaxLayoutJsonSize / 6) + 1, QChar(1));
        // The title has bound / 6 + 1 characters, each written as six bytes, so the title alone is
        // already longer than the document may be, whatever else the layout holds.
        QVERIFY(!project.dashboard.applyWidgetProperties(id, {{QStringLiteral("title"), title}}));
        const QString sentence = QString::fromUtf8(vl::dash::LayoutDocumentTooLarge().what());
        QCOMPARE(project.dashboard.transferError(), sentence);
        QCOMPARE(project.dashboard.property("refusal").toString(), sentence);
        // The refusal has to undo the edit in memory too. Were the title kept there, the next
        // unrelated save would try to write it again.
        QVERIFY(project.dashboard.widgetById(id).value(QStringLiteral("title")).toString() != title);
        QCOMPARE(project.settingsBytes(), before);
        // A shorter one is kept.
        QVERIFY(project.dashboard.applyWidgetProperties(id, {{QStringLiteral("title"), QStringLiteral("RPM")}}));
        // An edit that is stored ends the refusal, so the sentence shown for the long title does
        // not linger beside the accepted one.
        QVERIFY(project.dashboard.property("refusal").toString().isEmpty());
    }

    // An import is held to the document an export of its result would
    // write: each of the stored layout and the imported file is well
    // within the 64 MiB, together they are past it. Appended, the import is
    // refused with the sentence and nothing is stored; replacing, it is
    // taken.
    void importKeepsTheDocumentExportable()
    {
        DashboardProject project;
        // Six bytes a character in the document, "\u0001": each layout
        // about three fifths of the bound.
        const QString title(int(vl::dash::kMaxLayoutJsonSize / 10), QChar(1));
        DashboardWidget stored = placedWidget(QStringLiteral("stored"), 10, 10);
        stored.title = title;
        DashboardLayout layout;
        layout.pages = {pageWith(QStringLiteral("stored"), {stored})};
        project.store(kTuning, layout);
        project.dashboard.loadProject();
        const QByteArray before = project.settingsBytes();
        DashboardWidget imported = placedWidget(QStringLiteral("imported"), 10, 10);
        imported.title = title;
        DashboardLayout file;
        file.pages = {pageWith(QStringLiteral("imported"), {imported})};
        const QString path = QDir(project.folder()).filePath(QStringLiteral("large.json"));
        QFile out(path);
        const QByteArray json = vl::dash::toCompactJson(file);
        // Checks that the test stands on the right numbers. With a bound of 64 MiB a title has
        // 6,710,886 characters and takes about 38.4 MiB: one layout fits, two come to about 76.8
        // MiB and do not.
        QVERIFY(json.size() < vl::dash::kMaxLayoutJsonSize && 2 * json.size() > vl::dash::kMaxLayoutJsonSize);
        QVERIFY(out.open(QIODevice::WriteOnly) && out.write(json) == json.size());
        out.close();
        // Appending would leave both long titles in one document, so the sum is what is refused,
        // although the file by itself is well within the bound.
        QVERIFY(!project.dashboard.importDashboard(path, QStringLiteral("tuning"), false));
        QCOMPARE(project.dashboard.transferError(), QString::fromUtf8(vl::dash::LayoutDocumentTooLarge().what()));
        QCOMPARE(project.settingsBytes(), before);
        QCOMPARE(project.dashboard.pages().size(), 1);
        // Replacing drops the stored page before the result is measured, so just the 38.4 MiB or
        // so of the file count and the same import is taken.
        QVERIFY2(project.dashboard.importDashboard(path, QStringLiteral("tuning"), true),
                 qPrintable(project.dashboard.transferError()));
        QCOMPARE(project.storedLayout(kTuning).pages.size(), 1);
        QCOMPARE(project.storedLayout(kTuning).pages.first().title, QStringLiteral("imported"));
    }

    // The refusal of an edit is told whole until its state ends: the layout
    // is stored again, edit mode starts or ends, the page or the layout
    // changes, or the user closes it.
    void refusalLastsUntilItsStateEnds_data()
    {
        QTest::addColumn<QString>("end");
        // The words serve as row names and as the values the test branches on. The last one,
        // "project closed", is reached through the final else, so a word added here without a
        // branch of its own would quietly run that case.
        for (const char *end : {"done editing", "reset layout", "another page", "stored edit", "dismissed",
                                "project closed"})
            QTest::newRow(end) << QString::fromLatin1(end);
    }
    void refusalLastsUntilItsStateEnds()
    {
        QFETCH(QString, end);
        DashboardProject project;
        QList<DashboardWidget> widgets;
        // Fills the page exactly to the bound, so that the very next readout is refused.
        for (int i = 0; i < vl::dash::kMaxPageWidgets; ++i)
            widgets << placedWidget(QString::number(i), 10, 10);
        DashboardLayout layout;
        layout.pages = {pageWith("full", widgets), pageWith("other")};
        project.store(kTuning, layout);
        project.dashboard.loadProject();
        // Edit mode is entered before the refusal is provoked, because starting edit mode is one
        // of the things that end a refusal.
        project.dashboard.setEditMode(true);
        // The id of the first widget on the full page, used by the "stored edit" row. A move adds
        // no weight, so it is accepted and stored even though the page is full.
        const QString list = QStringLiteral("0");
        QCOMPARE(project.dashboard.addWidget(QStringLiteral("Readout"), QString()), QString());
        const QString sentence = QString::fromUtf8(vl::dash::TooManyWidgets().what());
        QCOMPARE(project.dashboard.transferError(), sentence);
        // Read by name through the property system. An unknown name would give an empty text
        // there, which is what the last check expects; finding the sentence here first shows that
        // the property exists and was set.
        QCOMPARE(project.dashboard.property("refusal").toString(), sentence);
        // Other edits that change nothing keep it.
        project.dashboard.setEditMode(true);
        QCOMPARE(project.dashboard.property("refusal").toString(), sentence);
        // Each branch is one way for the refusal to end. The dismissal is called by name through
        // invokeMethod, so dismissRefusal has to stay reachable from the meta-object.
        if (end == QLatin1String("done editing"))
            project.dashboard.setEditMode(false);
        else if (end == QLatin1String("reset layout"))
            project.dashboard.resetToDefaultLayout();
        else if (end == QLatin1String("another page"))
            project.dashboard.setActivePageIndex(1);
        else if (end == QLatin1String("stored edit"))
            project.dashboard.moveWidget(list, 40, 40);
        else if (end == QLatin1String("dismissed"))
            QMetaObject::invokeMethod(&project.dashboard, "dismissRefusal");
        else
            project.dashboard.clearLayout();
        QCOMPARE(project.dashboard.property("refusal").toString(), QString());
    }

    // A table counts the cells of the table it shows, a curve the points on
    // its lines, from the open definition.
    void tablesCountTheirCells()
    {
        DashboardProject project;
        project.dashboard.loadProject();
        // Kept in a local for the whole test, since cells below is a reference to a member of it
        // and must not outlive it.
        const vl::dash::ShownContent shown = project.dashboard.shownContent();
        const vl::dash::CellsOf &cells = shown.cells;
        QVERIFY(cells);
        // 12 cells and 4 points are what the open definition gives these two names. A name it does
        // not know counts 0, so a widget that points at nothing adds no cells to the page's
        // weight.
        QCOMPARE(cells(int(vl::dash::WidgetType::Table), QStringLiteral("veTbl")), 12);
        QCOMPARE(cells(int(vl::dash::WidgetType::Curve), QStringLiteral("advCurve")), 4);
        QCOMPARE(cells(int(vl::dash::WidgetType::Table), QStringLiteral("nope")), 0);
        DashboardWidget table = placedWidget("t", 0, 0, 192, 108);
        table.widgetType = int(vl::dash::WidgetType::Table);
        // The weight of the same widget before it names a table. Comparing against it leaves the
        // part for its area out of the sums below and shows the part for the cells alone.
        const double bare = vl::dash::widgetCost(table, 1920, 1080, shown);
        table.tableOrCurveId = QStringLiteral("veTbl");
        // 12 cells at 0.1 each add 1.2 to the bare weight.
        QCOMPARE(vl::dash::widgetCost(table, 1920, 1080, shown), bare + 12 * 0.1);
        table.tableCellOnly = true;
        // Showing a single cell adds 0.1 whatever the size of the table, so tableCellOnly takes
        // the place of the count rather than adding to it.
        QCOMPARE(vl::dash::widgetCost(table, 1920, 1080, shown), bare + 0.1);
    }

    // With three pages the valid indexes are 0 to 2. An index on either side of that range falls
    // back to the first page and not to the nearest one: 7 gives 0, not 2.
    void storedLayoutLoads_data()
    {
        QTest::addColumn<int>("storedIndex");
        QTest::addColumn<int>("loadedIndex");
        QTest::newRow("beyond the pages") << 7 << 0;
        QTest::newRow("negative") << -1 << 0;
        QTest::newRow("last page") << 2 << 2;
    }
    void storedLayoutLoads()
    {
        QFETCH(int, storedIndex);
        QFETCH(int, loadedIndex);
        DashboardProject project;
        DashboardLayout layout;
        layout.pages = {pageWith("a"), pageWith("b"), pageWith("c")};
        layout.activePageIndex = storedIndex;
        project.store(kTuning, layout);
        project.dashboard.loadProject();
        QCOMPARE(project.dashboard.activePageIndex(), loadedIndex);
        QCOMPARE(project.dashboard.pages().size(), 3);
    }

    // A position given as shares of the page is turned into canvas units at load and stored that
    // way: 0.25 * 1920 = 480, 0.5 * 1920 = 960 and 0.5 * 1080 = 540. The flag has to be cleared
    // along with it, or the next load would take 480 for a share and multiply once more.
    void percentPositionsConvertAndSave()
    {
        DashboardProject project;
        DashboardWidget widget = placedWidget("w", 0.25, 0.5, 0.5, 0.1);
        widget.usePercentagePosition = true;
        DashboardLayout layout;
        layout.pages = {pageWith("p", {widget})};
        project.store(kTuning, layout);
        project.dashboard.loadProject();
        const DashboardWidget stored = project.storedLayout(kTuning).pages.at(0).widgets.at(0);
        QCOMPARE(stored.x, 480.0);
        QCOMPARE(stored.width, 960.0);
        QCOMPARE(stored.y, 540.0);
        QVERIFY(!stored.usePercentagePosition);
    }

    // A text indicator that matches a front-page indicator by its first
    // identifier and labels takes the indicator's whole expression.
    void textIndicatorUpgrade_data()
    {
        QTest::addColumn<QString>("onText");
        QTest::addColumn<bool>("bitList");
        QTest::addColumn<QString>("channel");
        // "status" is the first identifier in the indicator's expression " status & 1 ", and both
        // labels agree, so the widget takes the whole expression with its blanks.
        QTest::newRow("matching") << "Ready" << false << " status & 1 ";
        // One more character in a label is enough to leave the widget alone: labels are compared
        // exactly.
        QTest::newRow("label differs") << "Ready!" << false << "status";
        // A widget with a bit list reads its channel as a number to look up in that list. Masked
        // to one bit the lookup would change, and the channel stays as it was.
        QTest::newRow("bit list set") << "Ready" << true << "status";
    }
    void textIndicatorUpgrade()
    {
        QFETCH(QString, onText);
        QFETCH(bool, bitList);
        QFETCH(QString, channel);
        DashboardProject project;
        DashboardWidget widget = placedWidget("t", 0, 0);
        widget.widgetType = 5;
        widget.channel = QStringLiteral("status");
        widget.onText = onText;
        widget.offText = QStringLiteral("Not ready");
        if (bitList)
            widget.bitStringList = QStringLiteral("list");
        DashboardLayout layout;
        layout.pages = {pageWith("p", {widget})};
        project.store(kTuning, layout);
        project.dashboard.loadProject();
        QCOMPARE(project.dashboard.widgetById("t").value("channel").toString(), channel);
    }

    // Dash mode switches the layout in memory and keeps each stored apart.
    void dashModeAndEditMode()
    {
        DashboardProject project;
        // Set before the load, so that the load already works on the dash layout. The next checks
        // show the effect: that layout is seeded, and the tuning key is not written at all.
        project.dashboard.setDashMode(true); // unloaded: only the flag
        project.dashboard.loadProject();
        QVERIFY(project.dashboard.dashMode());
        QVERIFY(project.storedSettings().value(kTuning).isUndefined()); // nothing seeded
        QCOMPARE(project.storedLayout(kDash).pages.size(), 2);

        // The stored layout as text the controller never writes itself (its
        // own with a trailing space), so that any write shows, even one of
        // the same layout.
        project.manager.setSetting(kDash, project.manager.setting(kDash) + QLatin1Char(' '));
        // Taken after the trailing space is in place. A save of the same layout would drop the
        // space and change the bytes, which is how a needless write would be seen.
        const QByteArray before = project.settingsBytes();
        project.dashboard.setEditMode(true);
        QVERIFY(project.dashboard.editMode());
        QCOMPARE(project.settingsBytes(), before); // entering edit mode writes nothing
        // Created after edit mode was entered, so the one signal counted is the one for leaving
        // it, caused by the switch out of dash mode.
        QSignalSpy editMode(&project.dashboard, &DashboardController::editModeChanged);
        project.dashboard.setDashMode(false);
        QVERIFY(!project.dashboard.editMode());
        QCOMPARE(editMode.size(), 1);
        QVERIFY(!project.dashboard.dashMode());
        // The tuning layout was absent until now. Leaving dash mode loads it, finds nothing and
        // stores the default with its two pages.
        QCOMPARE(project.storedLayout(kTuning).pages.size(), 2);

        // The extra page goes to the tuning layout, the one now in memory. Back in dash mode there
        // are 2 pages, while 3 stay stored for tuning, and a reset in dash mode must not touch
        // those 3.
        project.dashboard.addPage(QStringLiteral("Extra"));
        project.dashboard.setDashMode(true);
        QCOMPARE(project.dashboard.pages().size(), 2);
        QCOMPARE(project.storedLayout(kTuning).pages.size(), 3);
        project.dashboard.resetToDefaultLayout();
        QCOMPARE(project.storedLayout(kTuning).pages.size(), 3); // the tuning layout stays
    }

    // After clearLayout the controller has no layout to store: edits leave the settings file as it
    // was, the clipboard is emptied, and the canvas reads as the standard 1920 x 1080 because
    // there is no page to ask.
    void clearedControllerStoresNothing()
    {
        DashboardProject project;
        project.dashboard.loadProject();
        // Fills the clipboard first. Without that, canPaste would be false after clearing for the
        // wrong reason.
        project.dashboard.copyWidgets({project.dashboard.layout().pages.at(0).widgets.at(0).id});
        QVERIFY(project.dashboard.canPaste());
        project.dashboard.clearLayout();
        QVERIFY(!project.dashboard.canPaste());
        const QByteArray before = project.settingsBytes();
        project.dashboard.addPage(QStringLiteral("Not stored"));
        QCOMPARE(project.settingsBytes(), before);
        QCOMPARE(project.dashboard.canvasWidth(), 1920.0);
        QCOMPARE(project.dashboard.canvasHeight(), 1080.0);
    }

    // The default layout has pages 0 and 1. -1 and 2 are outside it and 0 is already active, so
    // none of the three may signal a change; the move to 1 signals once and is stored.
    void activePageIndexIgnoresOutOfRange()
    {
        DashboardProject project;
        project.dashboard.loadProject();
        QSignalSpy layouts(&project.dashboard, &DashboardController::layoutChanged);
        for (int index : {-1, 2, 0})
            project.dashboard.setActivePageIndex(index);
        QCOMPARE(layouts.size(), 0);
        project.dashboard.setActivePageIndex(1);
        QCOMPARE(layouts.size(), 1);
        QCOMPARE(project.storedLayout(kTuning).activePageIndex, 1);
    }

    // Canvases that are not finite or not above 0 read as 1920 x 1080.
    void canvasFallback()
    {
        DashboardProject project;
        project.dashboard.loadProject();
        DashboardLayout layout;
        vl::dash::DashboardPage page = pageWith("p");
        // The width takes the negative case and the height the zero case. Each side falls back by
        // itself to its own standard length.
        page.canvasWidth = -5;
        page.canvasHeight = 0;
        layout.pages = {page};
        project.store(kTuning, layout);
        // Reads the stored layout again within the open project, so the page stored just above
        // takes the place of the default one loaded before.
        project.dashboard.loadLayout();
        QCOMPARE(project.dashboard.canvasWidth(), 1920.0);
        QCOMPARE(project.dashboard.canvasHeight(), 1080.0);
    }

    void pages()
    {
        DashboardProject project;
        DashboardLayout layout;
        layout.pages = {pageWith("a"), pageWith("b"), pageWith("c")};
        layout.activePageIndex = 2;
        project.store(kTuning, layout);
        project.dashboard.loadProject();
        // The pages are a, b, c with c active at index 2. Removing b moves c to index 1, and the
        // active index has to follow it so that the user stays on the same page.
        project.dashboard.removePage(1);
        QCOMPARE(project.dashboard.activePageIndex(), 1); // "c" stays active
        // Removes c, which is now the last page and the active one. Index 1 no longer exists, and
        // the index falls to 0.
        project.dashboard.removePage(1);
        QCOMPARE(project.dashboard.activePageIndex(), 0);
        project.dashboard.removePage(0); // the only page stays
        QCOMPARE(project.dashboard.pages().size(), 1);
        // An empty title asks for a numbered one. One page is left, so the new one is the second
        // and is called "Page 2".
        project.dashboard.addPage(QString());
        QCOMPARE(project.dashboard.pages().last().toMap().value("title").toString(), QStringLiteral("Page 2"));
        QCOMPARE(project.dashboard.activePageIndex(), 1);
        // Two renames, of which the last one is stored: two blanks, kept as they are. The
        // properties dialog's path is stricter, as pageProperties shows: there a blank title is
        // refused and others are trimmed.
        project.dashboard.renamePage(1, QString());
        project.dashboard.renamePage(1, QStringLiteral("  "));
        QCOMPARE(project.storedLayout(kTuning).pages.at(1).title, QStringLiteral("  "));
        // An index with no page gives an empty map and does not fall back to some other page.
        QVERIFY(project.dashboard.pageProperties(5).isEmpty());
    }

    // The stretch mode must be a whole number from a small range: 2.5, -1, 4 and a word are
    // refused, while 3.0 passes because a double without a fraction counts as whole. One bad value
    // refuses the change as a whole, the valid title "T" included.
    void pageProperties_data()
    {
        QTest::addColumn<QVariant>("stretch");
        QTest::addColumn<QString>("title");
        QTest::addColumn<bool>("accepted");
        QTest::newRow("half") << QVariant(2.5) << "T" << false;
        QTest::newRow("negative") << QVariant(-1) << "T" << false;
        QTest::newRow("four") << QVariant(4) << "T" << false;
        QTest::newRow("text") << QVariant("tile") << "T" << false;
        QTest::newRow("blank title") << QVariant(1) << "   " << false;
        QTest::newRow("three as double") << QVariant(3.0) << " Trimmed " << true;
    }
    void pageProperties()
    {
        QFETCH(QVariant, stretch);
        QFETCH(QString, title);
        QFETCH(bool, accepted);
        DashboardProject project;
        project.dashboard.loadProject();
        // Starts from the page's own properties and changes a few, as a dialog would. The page is
        // then addressed by the id in the map, not by its index.
        QVariantMap properties = project.dashboard.pageProperties(0);
        properties.insert("backgroundStretchMode", stretch);
        properties.insert("title", title);
        // The canvas size is not taken from the properties. Even in the accepted row the stored
        // width stays 1920, and a width of 10 is no reason to refuse.
        properties.insert("canvasWidth", 10);
        QCOMPARE(project.dashboard.applyPageProperties(properties.value("id").toString(), properties), accepted);
        // A refusal here is told by the returned false alone; transferError stays empty.
        QVERIFY(project.dashboard.transferError().isEmpty());
        const vl::dash::DashboardPage page = project.storedLayout(kTuning).pages.at(0);
        QCOMPARE(page.title, accepted ? QStringLiteral("Trimmed") : QStringLiteral("Main"));
        QCOMPARE(page.canvasWidth, 1920.0);
    }

    void textViewArea()
    {
        DashboardProject project;
        DashboardLayout layout;
        vl::dash::DashboardPage page = pageWith("p");
        // The area is given as shares of the page and read back in canvas units: 0.5 * 1920 = 960
        // and 0.25 * 1080 = 270.
        page.tableArea = vl::dash::TableArea{0.1, 0.2, 0.5, 0.25, true};
        layout.pages = {page};
        project.store(kTuning, layout);
        project.dashboard.loadProject();
        QVariantMap area = project.dashboard.textViewArea();
        QCOMPARE(area.value("width").toDouble(), 960.0);
        QCOMPARE(area.value("height").toDouble(), 270.0);
        // A size below the least one is raised to it, so the width of 50 becomes 200. The height
        // is not a number, which no comparison would catch, and it has to end at the least height
        // of 150 as well.
        project.dashboard.setTextViewArea(10, 20, 50, std::nan(""));
        area = project.dashboard.textViewArea();
        QCOMPARE(area.value("width").toDouble(), 200.0);
        QCOMPARE(area.value("height").toDouble(), 150.0);
    }

    void widgetGeometry()
    {
        DashboardProject project;
        DashboardWidget locked = placedWidget("locked", 10, 10);
        locked.isLocked = true;
        DashboardLayout layout;
        layout.pages = {pageWith("p", {placedWidget("free", 0, 0), locked})};
        project.store(kTuning, layout);
        project.dashboard.loadProject();
        QSignalSpy widgets(&project.dashboard, &DashboardController::widgetsChanged);
        // A locked widget does not move and gives no signal. The count of 2 further down is made
        // up of the move and the resize of the free widget.
        project.dashboard.moveWidget("locked", 500, 500);
        project.dashboard.moveWidget("free", 30, 40);
        // The least side is 20: a width of 5 is raised to it, and a height that is not a number
        // becomes 20 too instead of being stored.
        project.dashboard.resizeWidget("free", 5, std::nan(""));
        QCOMPARE(widgets.size(), 2); // the free move and resize reach the widget items
        const DashboardWidget free = project.storedLayout(kTuning).pages.at(0).widgets.at(0);
        QCOMPARE(free.x, 30.0);
        QCOMPARE(free.width, 20.0);
        QCOMPARE(free.height, 20.0);
        QCOMPARE(project.storedLayout(kTuning).pages.at(0).widgets.at(1).x, 10.0);
        // The widget is locked already, and the call still signals, which takes the count from 2
        // to 3.
        project.dashboard.setWidgetLocked("locked", true);
        QCOMPARE(widgets.size(), 3);
    }

    // Type names are matched exactly. "gauge" in lower case, "Dial" and "ClusterPanel" are all
    // turned into a readout (kind 1) of 192 x 86 rather than refused. The expected title is the
    // channel where a readout has one and otherwise the name as it was passed in, so an unknown
    // name stays visible to the user.
    void addWidget_data()
    {
        QTest::addColumn<QString>("typeName");
        QTest::addColumn<QString>("channel");
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("title");
        QTest::addColumn<double>("width");
        QTest::addColumn<double>("height");
        QTest::newRow("gauge") << "Gauge" << "" << 0 << "Gauge" << 220.0 << 220.0;
        QTest::newRow("lower-case name") << "gauge" << "" << 1 << "gauge" << 192.0 << 86.0;
        QTest::newRow("unknown name") << "Dial" << "rpm" << 1 << "rpm" << 192.0 << 86.0;
        // A live graph keeps its channel in the list of graph channels and has a title of its own,
        // so the channel name does not become the title as it does for the readout above.
        QTest::newRow("live graph") << "LiveGraph" << "RPMValue" << 13 << "Live Graph" << 620.0 << 340.0;
        // A button is titled by its type even when a channel comes with it.
        QTest::newRow("button") << "Button" << "rpm" << 14 << "Button" << 160.0 << 48.0;
        QTest::newRow("text indicator") << "TextIndicator" << "" << 5 << "TextIndicator" << 140.0 << 32.0;
        QTest::newRow("curve") << "Curve" << "" << 10 << "Curve" << 760.0 << 360.0;
        QTest::newRow("no plain panel") << "ClusterPanel" << "" << 1 << "ClusterPanel" << 192.0 << 86.0;
    }
    void addWidget()
    {
        QFETCH(QString, typeName);
        QFETCH(QString, channel);
        QFETCH(int, kind);
        QFETCH(QString, title);
        QFETCH(double, width);
        QFETCH(double, height);
        DashboardProject project;
        project.dashboard.loadProject();
        QSignalSpy widgets(&project.dashboard, &DashboardController::widgetsChanged);
        const QString id = project.dashboard.addWidget(typeName, channel);
        QCOMPARE(widgets.size(), 1);
        // New widgets go to the end of the active page's list, so the last stored widget is the
        // one just added; comparing its id with the returned one confirms it.
        const DashboardWidget stored = project.storedLayout(kTuning).pages.at(0).widgets.last();
        QCOMPARE(stored.id, id);
        QCOMPARE(stored.widgetType, kind);
        QCOMPARE(stored.title, title);
        QCOMPARE(stored.width, width);
        QCOMPARE(stored.height, height);
        QCOMPARE(stored.x, 100.0);
        // Three details depend on the kind: a graph (13) holds its channel as a list of one, a
        // button (14) starts with an action, and a text indicator (5) writes in black where the
        // other kinds tried here use white.
        QCOMPARE(stored.graphChannels, kind == 13 ? QStringList{channel} : QStringList());
        QCOMPARE(stored.clickAction, kind == 14 ? QStringLiteral("toggleDatalogging?") : QString());
        QCOMPARE(stored.foregroundColor, kind == 5 ? QStringLiteral("#000000") : QStringLiteral("#FFFFFF"));
    }

    // Units, digits and range come from the channel, then from its gauge.
    void addWidgetFromChannel()
    {
        DashboardProject project;
        project.dashboard.loadProject();
        const QString id = project.dashboard.addWidget("Gauge", "RPMValue");
        const QVariantMap map = project.dashboard.widgetById(id);
        QCOMPARE(map.value("units").toString(), QStringLiteral("rpm"));
        QCOMPARE(map.value("decimalPlaces").toInt(), 0);
        QCOMPARE(map.value("max").toDouble(), 9000.0);
        project.dashboard.clearLayout();
        // With the layout cleared there is no page to put a widget on, and the empty id says that
        // nothing was added.
        QVERIFY(project.dashboard.addWidget("Gauge", QString()).isEmpty());
    }

    // A new gauge given a channel takes the title, units and range of the
    // definition's first gauge of it while they are still a new gauge's;
    // what the user set stays, and only a gauge takes anything.
    void channelGivesANewGaugeItsGauge_data()
    {
        // Units follow a rule that shows just when the rows are compared. They come from the gauge
        // as long as the title or the range is still a new gauge's: with a title set before they
        // are "rpm", and with a range set before as well. When both were set before, the units
        // stay empty.
        QTest::addColumn<QString>("type");
        QTest::addColumn<QVariantMap>("earlier"); // applied before the channel
        QTest::addColumn<QVariantMap>("props");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("units");
        QTest::addColumn<double>("min");
        QTest::addColumn<double>("max");
        // An empty map means that there was no earlier edit; the test then skips that call.
        const QVariantMap none;
        QTest::newRow("new gauge") << "Gauge" << none << QVariantMap{{"channel", "RPMValue"}} << "Engine Speed"
                                   << "rpm" << 0.0 << 9000.0;
        QTest::newRow("as the dialog applies it")
            << "Gauge" << none
            << QVariantMap{{"channel", "MAPValue"}, {"title", "Gauge"}, {"min", 0}, {"max", 100}, {"units", ""}}
            << "Manifold" << "kPa" << 0.0 << 250.0;
        // The typed title stays, while units and range still come from the coolant gauge: "C" and
        // -40 to 130.
        QTest::newRow("title typed with it") << "Gauge" << none
                                             << QVariantMap{{"channel", "coolant"}, {"title", "Water"}}
                                             << "Water" << "C" << -40.0 << 130.0;
        // Just the maximum was typed, and it stays at 7000. The title and units come from the
        // gauge, and the minimum is 0 either way.
        QTest::newRow("range typed with it") << "Gauge" << none
                                             << QVariantMap{{"channel", "RPMValue"}, {"max", 7000}}
                                             << "Engine Speed" << "rpm" << 0.0 << 7000.0;
        QTest::newRow("title set before") << "Gauge" << QVariantMap{{"title", "Revs"}}
                                          << QVariantMap{{"channel", "RPMValue"}} << "Revs" << "rpm" << 0.0
                                          << 9000.0;
        QTest::newRow("range set before") << "Gauge" << QVariantMap{{"min", 10}, {"max", 90}}
                                          << QVariantMap{{"channel", "RPMValue"}} << "Engine Speed" << "rpm" << 10.0
                                          << 90.0;
        QTest::newRow("both set before") << "Gauge" << QVariantMap{{"title", "Revs"}, {"max", 8500}}
                                         << QVariantMap{{"channel", "MAPValue"}} << "Revs" << "" << 0.0 << 8500.0;
        // The channel exists but has no gauge in the definition, so there is nothing to take and
        // the new gauge's 0 to 100 remains.
        QTest::newRow("channel without a gauge") << "Gauge" << none << QVariantMap{{"channel", "ignitionAdvance"}}
                                                 << "Gauge" << "" << 0.0 << 100.0;
        // An expression is not the name of a channel, even when it contains one, so no gauge is
        // looked up for it.
        QTest::newRow("expression") << "Gauge" << none << QVariantMap{{"channel", "RPMValue * 2"}} << "Gauge" << ""
                                    << 0.0 << 100.0;
        // A bar has the same fields but takes nothing, which keeps the rule to dial gauges.
        QTest::newRow("bar") << "Bar" << none << QVariantMap{{"channel", "RPMValue"}} << "Bar" << "" << 0.0 << 100.0;
    }
    void channelGivesANewGaugeItsGauge()
    {
        QFETCH(QString, type);
        QFETCH(QVariantMap, earlier);
        QFETCH(QVariantMap, props);
        DashboardProject project;
        project.dashboard.loadProject();
        // Added without a channel, so that it starts as a plain new widget: titled by its type,
        // with a range of 0 to 100 and no units.
        const QString id = project.dashboard.addWidget(type, QString());
        if (!earlier.isEmpty())
            QVERIFY(project.dashboard.applyWidgetProperties(id, earlier));
        QVERIFY(project.dashboard.applyWidgetProperties(id, props));
        const QVariantMap after = project.dashboard.widgetById(id);
        QCOMPARE(after.value("channel").toString(), props.value("channel").toString());
        QFETCH(QString, title);
        QCOMPARE(after.value("title").toString(), title);
        QFETCH(QString, units);
        QFETCH(double, min);
        QFETCH(double, max);
        QCOMPARE(after.value("units").toString(), units);
        QCOMPARE(after.value("min").toDouble(), min);
        QCOMPARE(after.value("max").toDouble(), max);

        // Once it has its gauge's, another channel changes neither.
        QVERIFY(project.dashboard.applyWidgetProperties(id, {{"channel", "lambdaValue"}}));
        const QVariantMap again = project.dashboard.widgetById(id);
        // Title and maximum are checked for staying just in rows where they already differ from a
        // new gauge's. A widget still titled "Gauge" may yet take the title of the second
        // channel's gauge, which would be right.
        if (after.value("title").toString() != QLatin1String("Gauge"))
            QCOMPARE(again.value("title"), after.value("title"));
        if (after.value("max").toDouble() != 100.0)
            QCOMPARE(again.value("max"), after.value("max"));
    }

    void widgetMapKeys()
    {
        DashboardWidget gauge = vl::dash::defaultWidget();
        gauge.widgetType = 0;
        const QVariantMap map = DashboardController::widgetMap(gauge);
        // A limit that is not set is still in the map, with an invalid value. A view can so tell
        // "no limit" from a limit of 0 and does not meet an undefined key.
        QVERIFY(map.contains("lowWarning"));
        QVERIFY(!map.value("lowWarning").isValid());
        QCOMPARE(map.value("labelPosition").toString(), QString());
        QCOMPARE(map.value("borderWidth").toDouble(), 1.0);
        // Graph keys are put in the map for a live graph (13) and not for the gauge, so the maps
        // of different kinds do not have the same keys.
        QVERIFY(!map.contains("graphChannels"));
        gauge.widgetType = 13;
        QVERIFY(DashboardController::widgetMap(gauge).contains("graphWindowSeconds"));
    }

    // Most rows sit on either side of a limit: width 15 and 16, border 20 and 20.5. A number given
    // as text is taken when it reads as one ("40"), and an infinite one is refused although it is
    // a double.
    void applyWidgetProperties_data()
    {
        QTest::addColumn<QVariantMap>("props");
        QTest::addColumn<bool>("accepted");
        QTest::newRow("width 15") << QVariantMap{{"width", 15}} << false;
        QTest::newRow("width 16") << QVariantMap{{"width", 16}} << true;
        QTest::newRow("width as text") << QVariantMap{{"width", "40"}} << true;
        QTest::newRow("font size 0") << QVariantMap{{"fontSize", 0}} << false;
        QTest::newRow("border 20") << QVariantMap{{"borderWidth", 20}} << true;
        QTest::newRow("border 20.5") << QVariantMap{{"borderWidth", 20.5}} << false;
        QTest::newRow("repeat 0.1") << QVariantMap{{"audioAlertRepeatIntervalSeconds", 0.1}} << true;
        QTest::newRow("x infinite") << QVariantMap{{"x", std::numeric_limits<double>::infinity()}} << false;
        // An empty sweep colour is accepted as no colour of its own; a word that names no colour
        // is refused.
        QTest::newRow("sweep empty") << QVariantMap{{"gaugeSweepColor", ""}} << true;
        QTest::newRow("sweep word") << QVariantMap{{"gaugeSweepColor", "notacolour"}} << false;
        QTest::newRow("five hex digits") << QVariantMap{{"foregroundColor", "#12345"}} << false;
        // Null clears a warning limit and is accepted, while text that is no number is refused.
        // This pairs with widgetMap, which gives an unset limit as an invalid value.
        QTest::newRow("low warning null") << QVariantMap{{"lowWarning", QVariant::fromValue(nullptr)}} << true;
        QTest::newRow("low warning text") << QVariantMap{{"lowWarning", "abc"}} << false;
        QTest::newRow("major ticks 0") << QVariantMap{{"gaugeMajorTicks", 0}} << false;
        // Each tick is an item to draw, so a count needs an upper limit as well as a lower one.
        QTest::newRow("major ticks 1e9") << QVariantMap{{"gaugeMajorTicks", 1e9}} << false;
        QTest::newRow("minor ticks 21") << QVariantMap{{"gaugeMinorTicks", 21}} << false;
        QTest::newRow("opacity 1.5") << QVariantMap{{"barFillOpacity", 1.5}} << false;
        QTest::newRow("row without name") << QVariantMap{{"channelListItems", QVariantList{QVariantMap{
                                                 {"channelName", " "}, {"decimalPlaces", 1}}}}}
                                          << false;
        QTest::newRow("row digits 1.5") << QVariantMap{{"channelListItems", QVariantList{QVariantMap{
                                               {"channelName", "rpm"}, {"decimalPlaces", 1.5}}}}}
                                        << false;
        // Low 5 above high 4 leaves no range in which the channel is fine, so the row and with it
        // the edit is refused.
        QTest::newRow("row limits crossed")
            << QVariantMap{{"channelListItems",
                            QVariantList{QVariantMap{
                                {"channelName", "rpm"}, {"decimalPlaces", 1}, {"warningLow", 5}, {"warningHigh", 4}}}}}
            << false;
        QTest::newRow("scalar blank field")
            << QVariantMap{{"scalarListItems", QVariantList{QVariantMap{{"fieldName", "  "}}}}} << false;
        // Keys that may not be set this way are passed over and do not make the edit fail. The
        // test then checks that the kind is still 1 and the id is the one addWidget gave.
        QTest::newRow("only foreign keys") << QVariantMap{{"widgetType", 3}, {"id", "x"}, {"nothing", 1}} << true;
    }
    void applyWidgetProperties()
    {
        QFETCH(QVariantMap, props);
        QFETCH(bool, accepted);
        DashboardProject project;
        project.dashboard.loadProject();
        const QString id = project.dashboard.addWidget("Readout", QString());
        // Read after the widget was added, so that a refused edit can be shown to have written
        // nothing at all.
        const QByteArray before = project.settingsBytes();
        QCOMPARE(project.dashboard.applyWidgetProperties(id, props), accepted);
        QVERIFY(project.dashboard.transferError().isEmpty());
        const QVariantMap after = project.dashboard.widgetById(id);
        QCOMPARE(after.value("widgetType").toInt(), 1);
        QCOMPARE(after.value("id").toString(), id);
        if (!accepted)
            QCOMPARE(project.settingsBytes(), before);
    }

    // A row given without warning limits gets the lowest and the highest double. No finite value
    // lies outside them, so such a row does not warn, and a reader of the row needs no separate
    // case for an absent limit.
    void channelRowLimitsFilled()
    {
        DashboardProject project;
        project.dashboard.loadProject();
        const QString id = project.dashboard.addWidget("ChannelList", QString());
        QVERIFY(project.dashboard.applyWidgetProperties(
            id, {{"channelListItems", QVariantList{QVariantMap{{"channelName", "rpm"}, {"decimalPlaces", 1}}}}}));
        const QVariantMap row = project.dashboard.widgetById(id).value("channelListItems").toList().at(0).toMap();
        QCOMPARE(row.value("warningLow").toDouble(), std::numeric_limits<double>::lowest());
        QCOMPARE(row.value("warningHigh").toDouble(), std::numeric_limits<double>::max());
    }

    void liveGraphChannels_data()
    {
        QTest::addColumn<QVariant>("channels");
        QTest::addColumn<QVariant>("seconds");
        QTest::addColumn<QString>("error");
        // The empty name and the second RPMValue are dropped and the order is kept, which leaves
        // RPMValue and MAPValue. Four entries were given, but the count that matters is the one
        // after this.
        QTest::newRow("repeats dropped") << QVariant(QStringList{"RPMValue", "", "RPMValue", "MAPValue"})
                                         << QVariant(60) << "";
        // Five different names are one too many. The sentence about the count comes although none
        // of these names is known, so the count is checked before the names.
        QTest::newRow("five") << QVariant(QStringList{"a", "b", "c", "d", "e"}) << QVariant(30)
                              << "Choose between one and four graph channels.";
        QTest::newRow("unknown") << QVariant(QStringList{"RPMValue", "nope"}) << QVariant(30)
                                 << "Unknown graph channel: nope";
        // The least history is 5 seconds; 4 is just below it.
        QTest::newRow("4 seconds") << QVariant(QStringList{"RPMValue"}) << QVariant(4)
                                   << "Graph history must be a whole number between 5 and 120 seconds.";
        QTest::newRow("30.5 seconds") << QVariant(QStringList{"RPMValue"}) << QVariant(30.5)
                                      << "Graph history must be a whole number between 5 and 120 seconds.";
    }
    void liveGraphChannels()
    {
        QFETCH(QVariant, channels);
        QFETCH(QVariant, seconds);
        QFETCH(QString, error);
        DashboardProject project;
        project.dashboard.loadProject();
        const QString id = project.dashboard.addWidget("LiveGraph", "RPMValue");
        QCOMPARE(project.dashboard.applyWidgetProperties(id, {{"graphChannels", channels}, {"graphWindowSeconds", seconds}}),
                 error.isEmpty());
        // Unlike the plain property refusals in applyWidgetProperties, a refused graph sets a
        // sentence in transferError.
        QCOMPARE(project.dashboard.transferError(), error);
        if (error.isEmpty()) {
            const QVariantMap map = project.dashboard.widgetById(id);
            QCOMPARE(map.value("graphChannels").toStringList(), (QStringList{"RPMValue", "MAPValue"}));
            QCOMPARE(map.value("graphWindowSeconds").toInt(), 60);
        }
    }

    void staticImageFlag()
    {
        DashboardProject project;
        project.dashboard.loadProject();
        const QString id = project.dashboard.addWidget("Image", QString());
        // Giving a path marks the picture as static by itself. The file does not exist, and the
        // path is accepted all the same; whether it can be shown is answered later by
        // pictureProblem.
        QVERIFY(project.dashboard.applyWidgetProperties(id, {{"staticImagePath", "missing.png"}}));
        QVERIFY(project.dashboard.widgetById(id).value("isStaticImage").toBool());
        // With the path emptied, the flag still stands because it was passed along outright.
        QVERIFY(project.dashboard.applyWidgetProperties(id, {{"staticImagePath", ""}, {"isStaticImage", true}}));
        QVERIFY(project.dashboard.widgetById(id).value("isStaticImage").toBool());
    }

    // A, B, C at zIndex 0, 1, 2.
    void layers_data()
    {
        // The numbers are the places of A, B and C after the move, not the new order. Sending A to
        // the front gives the order B, C, A, and so A is at 2, B at 0 and C at 1.
        QTest::addColumn<QStringList>("ids");
        QTest::addColumn<QString>("operation");
        QTest::addColumn<QList<int>>("zIndex"); // of A, B, C
        QTest::newRow("front A") << QStringList{"A"} << "front" << QList<int>{2, 0, 1};
        QTest::newRow("back C") << QStringList{"C"} << "back" << QList<int>{1, 2, 0};
        QTest::newRow("forward A") << QStringList{"A"} << "forward" << QList<int>{1, 0, 2};
        QTest::newRow("forward C") << QStringList{"C"} << "forward" << QList<int>{0, 1, 2};
        // B and C move as a group below A and keep their order between them. The result is B, C,
        // A, which reads as 2, 0, 1.
        QTest::newRow("backward B C") << QStringList{"B", "C"} << "backward" << QList<int>{2, 0, 1};
        QTest::newRow("backward A") << QStringList{"A"} << "backward" << QList<int>{0, 1, 2};
        // The words are matched exactly; "Front" with a capital is no operation and leaves the
        // layers as they were.
        QTest::newRow("capital word") << QStringList{"A"} << "Front" << QList<int>{0, 1, 2};
    }
    void layers()
    {
        QFETCH(QStringList, ids);
        QFETCH(QString, operation);
        QFETCH(QList<int>, zIndex);
        DashboardProject project;
        QList<DashboardWidget> widgets{placedWidget("A", 0, 0), placedWidget("B", 0, 0), placedWidget("C", 0, 0)};
        for (int i = 0; i < 3; ++i)
            widgets[i].zIndex = i;
        DashboardLayout layout;
        layout.pages = {pageWith("p", widgets)};
        project.store(kTuning, layout);
        project.dashboard.loadProject();
        project.dashboard.moveWidgetsLayer(ids, operation);
        const QList<DashboardWidget> stored = project.storedLayout(kTuning).pages.at(0).widgets;
        QCOMPARE((QList<int>{stored.at(0).zIndex, stored.at(1).zIndex, stored.at(2).zIndex}), zIndex);
        QCOMPARE(widgetIds(project.dashboard.widgets()), (QStringList{"A", "B", "C"})); // list order kept
    }

    // Starts from 0, 5, 5. Even when the id is not on the page, the layers are numbered again from
    // 0 without gaps. Widgets at the same height keep their list order, so B becomes 1 and C
    // becomes 2.
    void layerClosesGaps()
    {
        DashboardProject project;
        QList<DashboardWidget> widgets{placedWidget("A", 0, 0), placedWidget("B", 0, 0), placedWidget("C", 0, 0)};
        widgets[1].zIndex = 5;
        widgets[2].zIndex = 5;
        DashboardLayout layout;
        layout.pages = {pageWith("p", widgets)};
        project.store(kTuning, layout);
        project.dashboard.loadProject();
        project.dashboard.moveWidgetsLayer({"none"}, "front");
        const QList<DashboardWidget> stored = project.storedLayout(kTuning).pages.at(0).widgets;
        QCOMPARE((QList<int>{stored.at(0).zIndex, stored.at(1).zIndex, stored.at(2).zIndex}), (QList<int>{0, 1, 2}));
    }

    void groupMoves()
    {
        DashboardProject project;
        DashboardWidget locked = placedWidget("L", 0, 300);
        locked.isLocked = true;
        DashboardLayout layout;
        layout.pages = {pageWith("p", {placedWidget("A", 30, 10), placedWidget("B", 200, 10), locked})};
        project.store(kTuning, layout);
        project.dashboard.loadProject();
        // The group moves as one and stops when its leftmost widget reaches the edge. A stands at
        // 30, so -50 is cut to -30 for both: A ends at 0 and B at 170. The locked L does not move,
        // and although it stands at 0 it does not hold the others back.
        project.dashboard.moveWidgets({"A", "B", "L"}, -50, 0);
        QList<DashboardWidget> stored = project.storedLayout(kTuning).pages.at(0).widgets;
        QCOMPARE(stored.at(0).x, 0.0);
        QCOMPARE(stored.at(1).x, 170.0);
        QCOMPARE(stored.at(2).x, 0.0);
        const QByteArray before = project.settingsBytes();
        project.dashboard.moveWidgets({"A"}, -10, 0); // already at the edge
        QCOMPARE(project.settingsBytes(), before);
        // Only the left side is limited here: 170 + 5000 = 5170 lies far beyond the 1920 of the
        // canvas and is stored as it is.
        project.dashboard.moveWidgets({"B"}, 5000, 0); // no right limit
        QCOMPARE(project.storedLayout(kTuning).pages.at(0).widgets.at(1).x, 5170.0);
        // A lock guards against moving, not against removal: L goes along with A.
        project.dashboard.removeWidgets({"L", "A"});
        QCOMPARE(widgetIds(project.dashboard.widgets()), QStringList{"B"});
        // Removing ids that are not on the page must not write the file again, whether through the
        // list or the single call.
        const QByteArray afterRemove = project.settingsBytes();
        project.dashboard.removeWidgets({"gone"});
        project.dashboard.removeWidget("gone");
        QCOMPARE(project.settingsBytes(), afterRemove);
    }

    void copyAndPaste()
    {
        DashboardProject project;
        DashboardLayout layout;
        DashboardWidget wide = placedWidget("W", 0, 0, 1920, 10);
        layout.pages = {pageWith("p", {placedWidget("A", 100, 100, 200, 100), wide}), pageWith("q")};
        project.store(kTuning, layout);
        project.dashboard.loadProject();
        // A copy that finds none of the ids says so and leaves the clipboard empty, so canPaste
        // stays false.
        QVERIFY(!project.dashboard.copyWidgets({"nothing"}));
        QVERIFY(!project.dashboard.canPaste());
        QVERIFY(project.dashboard.copyWidgets({"A"}));
        // Each paste of the same copy is shifted by 20 more than the last, giving x = 120, 140 and
        // 160, so the copies do not hide each other. Each also lands on a layer above those before
        // it.
        for (int k = 1; k <= 3; ++k) {
            const QStringList ids = project.dashboard.pasteWidgets();
            QCOMPARE(ids.size(), 1);
            const QVariantMap pasted = project.dashboard.widgetById(ids.first());
            QCOMPARE(pasted.value("x").toDouble(), 100.0 + 20 * k);
            QCOMPARE(pasted.value("zIndex").toInt(), 1 + k);
        }
        QVERIFY(project.dashboard.copyWidgets({"W"}));
        // W is as wide as the canvas. A shift of 20 would push it over the right edge, so it is
        // pasted at 0.
        QCOMPARE(project.dashboard.widgetById(project.dashboard.pasteWidgets().first()).value("x").toDouble(), 0.0);
        // The clipboard outlives a change of page, and a paste goes to the page that is active at
        // that moment.
        project.dashboard.setActivePageIndex(1);
        const QStringList onOther = project.dashboard.pasteWidgets();
        QCOMPARE(project.storedLayout(kTuning).pages.at(1).widgets.at(0).id, onOther.first());
    }

    void gaugeTemplates()
    {
        DashboardProject project;
        project.dashboard.loadProject();
        const QVariantList categories = project.dashboard.predefinedGaugeCategories();
        QCOMPARE(categories.size(), 2);
        QCOMPARE(categories.at(0).toMap().value("category").toString(), QStringLiteral("Air"));
        const QVariantList engine = categories.at(1).toMap().value("gauges").toList();
        QCOMPARE(engine.at(0).toMap().value("title").toString(), QStringLiteral("Engine Speed"));

        // The map gives the range in rising order, 0 to 8000, and tells the direction apart in
        // counterClockwise. A dial can so rely on min being below max.
        const QVariantMap reversed = project.dashboard.iniGaugeWidget("revGauge");
        QCOMPARE(reversed.value("id").toString(), QStringLiteral("iniGauge:revGauge"));
        QCOMPARE(reversed.value("min").toDouble(), 0.0);
        QCOMPARE(reversed.value("max").toDouble(), 8000.0);
        QVERIFY(reversed.value("counterClockwise").toBool());
        QCOMPARE(reversed.value("decimalPlaces").toInt(), 0);
        QVERIFY(project.dashboard.iniGaugeWidget("nope").isEmpty());
        // Numbers that are not finite become the line's own number, else 0.
        const QVariantMap odd = project.dashboard.iniGaugeWidget("oddGauge");
        QCOMPARE(odd.value("min").toDouble(), 0.0);
        QCOMPARE(odd.value("lowCritical").toDouble(), 0.0);
        QCOMPARE(odd.value("max").toDouble(), 250.0);
        QCOMPARE(odd.value("decimalPlaces").toInt(), 0);

        // A gauge template goes onto widgets that show a value on a scale. The indicator refuses
        // it, while the bar takes its channel and limits.
        const QString indicator = project.dashboard.addWidget("Indicator", QString());
        QVERIFY(!project.dashboard.applyPredefinedGauge(indicator, "rpmGauge"));
        const QString bar = project.dashboard.addWidget("Bar", QString());
        QVERIFY(project.dashboard.applyPredefinedGauge(bar, "rpmGauge"));
        const QVariantMap applied = project.dashboard.widgetById(bar);
        QCOMPARE(applied.value("channel").toString(), QStringLiteral("RPMValue"));
        QCOMPARE(applied.value("highCritical").toDouble(), 7500.0);
    }

    void indicatorPresets()
    {
        DashboardProject project;
        project.dashboard.loadProject();
        const QVariantList presets = project.dashboard.predefinedIndicators();
        QStringList ids;
        for (const QVariant &preset : presets)
            ids.append(preset.toMap().value("id").toString());
        // The ids are made of a source and a position within it, so they depend on the order in
        // the definition and are not lasting names for a preset.
        QCOMPARE(ids, (QStringList{"indicator:0", "indicator:1", "template:0"}));
        QCOMPARE(presets.at(2).toMap().value("source").toString(), QStringLiteral("Templates"));

        const QString gauge = project.dashboard.addWidget("Gauge", QString());
        QVERIFY(!project.dashboard.applyPredefinedIndicator(gauge, "template:0"));
        const QString text = project.dashboard.addWidget("TextIndicator", QString());
        // Gives the widget thresholds and a bit list first. Both would override the preset's own
        // colours and texts, so applying a preset has to empty them, and the checks below need
        // them set beforehand.
        QVERIFY(project.dashboard.applyWidgetProperties(
            text, {{"thresholds", QVariantList{QVariantMap{{"value", 1}, {"color", "#FF0000"}, {"comparison", 2}}}},
                   {"bitStringList", "engineState"}}));
        // An unknown position is refused. It is tried before the valid preset, so a false here
        // cannot come from a preset already in place.
        QVERIFY(!project.dashboard.applyPredefinedIndicator(text, "indicator:99"));
        QVERIFY(project.dashboard.applyPredefinedIndicator(text, "template:0"));
        const QVariantMap applied = project.dashboard.widgetById(text);
        QCOMPARE(applied.value("title").toString(), QStringLiteral("Fan on"));
        QCOMPARE(applied.value("onColor").toString(), QStringLiteral("#F44336"));
        QVERIFY(applied.value("thresholds").toList().isEmpty());
        QCOMPARE(applied.value("bitStringList").toString(), QString());
        // A preset changes what the indicator shows, not where it is: the x of a new widget, 100,
        // stays.
        QCOMPARE(applied.value("x").toDouble(), 100.0);
    }

    // Both thresholds are met from their value upward. 25 meets the two of them and takes the
    // colour of the second, 15 meets just the one at 10, and 5 meets none, which gives the colour
    // passed in and an inactive state. NaN compares false with both and ends like 5.
    void indicatorState_data()
    {
        QTest::addColumn<double>("value");
        QTest::addColumn<QString>("color");
        QTest::addColumn<bool>("active");
        QTest::newRow("25") << 25.0 << "#0000FF" << true;
        QTest::newRow("15") << 15.0 << "#FF0000" << true;
        QTest::newRow("5") << 5.0 << "#777777" << false;
        QTest::newRow("NaN") << std::nan("") << "#777777" << false;
    }
    void indicatorState()
    {
        QFETCH(double, value);
        QFETCH(QString, color);
        QFETCH(bool, active);
        DashboardProject project(false);
        const QVariantList thresholds{QVariantMap{{"value", 10}, {"color", "#FF0000"}, {"comparison", 3}},
                                      QVariantMap{{"value", 20}, {"color", "#0000FF"}, {"comparison", 3}}};
        const QVariantMap state = project.dashboard.indicatorState(thresholds, value, "#777777");
        QCOMPARE(state.value("color").toString(), color);
        QCOMPARE(state.value("active").toBool(), active);
    }

    void bitStringText()
    {
        DashboardProject project;
        QCOMPARE(project.dashboard.bitStringText("engineState", 2), QStringLiteral("Running"));
        // The number picks a text from the named bits entry, and an empty name gives an empty text
        // instead of a failure, so an indicator without a list can ask all the same.
        QCOMPARE(project.dashboard.bitStringText("launchMode", 1), QStringLiteral("On"));
        QCOMPARE(project.dashboard.bitStringText(QString(), 1), QString());
    }
    // A picture is handed to a view only when decoding it whole, at the
    // size and pixel format it really decodes to and at least 32 bits a
    // pixel as the views convert it before scaling, stays within 128 MiB:
    // the picture says so before anything is decoded, however small the
    // file (one bit a pixel), however deep its pixels (16 bits a channel)
    // and whatever an icon's directory says of the PNG it holds. A picture
    // refused says why.
    void picturesPastTheDecodeBoundGetNoUrl_data()
    {
        // The bound is 128 MiB, 134,217,728 bytes, at no less than 4 bytes a pixel. 5793 x 5792 *
        // 4 = 134,212,224 just fits, and 6000 x 6000 * 4 = 144,000,000 does not, although the
        // pictures hold one bit a pixel in the file.
        QTest::addColumn<QSize>("size");
        QTest::addColumn<int>("format");
        QTest::addColumn<bool>("icon");
        QTest::addColumn<bool>("shown");
        const int mono = int(QImage::Format_Mono);
        QTest::newRow("5700 x 5700, one bit") << QSize(5700, 5700) << mono << false << true;
        QTest::newRow("5793 x 5792, at the bound") << QSize(5793, 5792) << mono << false << true;
        QTest::newRow("6000 x 6000, one bit") << QSize(6000, 6000) << mono << false << false;
        // 36,000,000 pixels, as many as in 6000 x 6000. The shape makes no difference to the sum,
        // so a long narrow picture is refused as well.
        QTest::newRow("60000 x 600, one bit") << QSize(60000, 600) << mono << false << false;
        QTest::newRow("a photograph, 6000 x 4000") << QSize(6000, 4000) << int(QImage::Format_RGB32) << false << true;
        // Sixteen bits a channel take 8 bytes a pixel: 16,000,000 * 8 = 128,000,000 fits. In the
        // next such row 24,000,000 * 8 = 192,000,000 does not, while the photograph of the same
        // 6000 x 4000 at 4 bytes takes 96,000,000 and is shown.
        QTest::newRow("16 bits a channel, 4000 x 4000") << QSize(4000, 4000) << int(QImage::Format_RGBA64) << false
                                                        << true;
        QTest::newRow("16 bits a channel, 6000 x 4000") << QSize(6000, 4000) << int(QImage::Format_RGBA64) << false
                                                        << false;
        // The size that counts is that of the PNG inside the icon, here 4,000,000 bytes once
        // decoded. In the next row it is 256,000,000, although the directory entry is the same 16
        // x 16.
        QTest::newRow("icon of 16 x 16 holding 1000 x 1000") << QSize(1000, 1000) << mono << true << true;
        QTest::newRow("icon of 16 x 16 holding 8000 x 8000") << QSize(8000, 8000) << mono << true << false;
    }
    void picturesPastTheDecodeBoundGetNoUrl()
    {
        QFETCH(QSize, size);
        QFETCH(int, format);
        QFETCH(bool, icon);
        QFETCH(bool, shown);
        DashboardProject project;
        project.dashboard.loadProject();
        QImage picture(size, QImage::Format(format));
        picture.fill(1);
        const QString name = icon ? QStringLiteral("big.ico") : QStringLiteral("big.png");
        const QString path = QDir(project.folder()).filePath(name);
        if (icon) {
            // One directory entry that says 16 x 16 at 32 bits, holding a PNG.
            QByteArray png;
            QBuffer buffer(&png);
            QVERIFY(buffer.open(QIODevice::WriteOnly) && picture.save(&buffer, "PNG"));
            QByteArray file("\0\0\1\0\1\0", 6);
            file += QByteArray("\x10\x10\0\0\1\0\x20\0", 8);
            // Writes a number lowest byte first, as an icon file holds it: 22 becomes the bytes
            // 22, 0, 0, 0.
            const auto le32 = [&file](quint32 v) {
                for (int i = 0; i < 4; ++i)
                    file += char((v >> (8 * i)) & 0xff);
            };
            le32(quint32(png.size()));
            // Where the PNG starts: 6 bytes of file header and one directory entry of 16, made of
            // the 8 bytes above and the two numbers of 4 written here.
            le32(22);
            file += png;
            QFile out(path);
            QVERIFY(out.open(QIODevice::WriteOnly) && out.write(file) == file.size());
        } else {
            QVERIFY(picture.save(path));
        }
        // Lets go of the pixels once the file is written. An 8000 x 8000 or 16-bit picture need
        // not stay in memory while the controller looks at the file.
        picture = QImage();
        QCOMPARE(!project.dashboard.assetUrl(name).isEmpty(), shown);
        const QString problem = project.dashboard.pictureProblem(name);
        // A refused picture must name the size it really decodes to. For the icons that is the
        // size of the PNG held and not the 16 x 16 of the directory.
        if (shown)
            QCOMPARE(problem, QString());
        else
            QVERIFY2(problem.startsWith(QStringLiteral("This picture cannot be shown: it decodes to %1 x %2 pixels")
                                            .arg(size.width())
                                            .arg(size.height())),
                     qPrintable(problem));
    }

    // An animation is measured by the canvas each of its frames is composed
    // on, not by the size the image reader gives for the first: a GIF of a
    // few kilobytes whose screen is 5000 x 5000 shows its first frame still
    // in a picture widget of 480 x 270 rather than keep 100 frames of
    // 100 MB, one of 8000 x 8000 is refused with the decode bound's
    // sentence, and a small one plays. So whether it comes in a stored
    // layout or in a dashboard package.
    void animationsDecodeToTheirCanvas_data()
    {
        QTest::addColumn<bool>("packaged");
        QTest::newRow("stored layout") << false;
        QTest::newRow("dashboard package") << true;
    }
    void animationsDecodeToTheirCanvas()
    {
        QFETCH(bool, packaged);
        struct Case {
            QString name;
            QByteArray gif;
            QSize canvas;
            bool plays;
            bool refused;
        };
        // The sums at 4 bytes a pixel: a 5000 x 5000 frame takes 100,000,000 bytes, within the
        // bound, but 100 of them do not belong in memory, so the picture stays still. An 8000 x
        // 8000 frame takes 256,000,000 and is refused. For small.gif 10 frames of 64 x 64 make
        // 163,840 bytes against 518,400 for the widget of 480 x 270, so it plays; the 1000 frames
        // of long.gif make 16,384,000.
        const QList<Case> cases{
            {"screen.gif", pictureFixtures::onePixelFramesGif({5000, 5000}, 100), {5000, 5000}, false, false},
            {"huge.gif", pictureFixtures::onePixelFramesGif({8000, 8000}, 3), {8000, 8000}, false, true},
            {"small.gif", pictureFixtures::onePixelFramesGif({64, 64}, 10, {0, 0}, {6, 6}), {64, 64}, true, false},
            // Small frames, but so many that all of them hold far more than
            // the widget is drawn over: its first frame shows, still.
            {"long.gif", pictureFixtures::onePixelFramesGif({64, 64}, 1000, {0, 0}, {6, 6}), {64, 64}, false, false},
        };
        DashboardProject source;
        source.dashboard.loadProject();
        vl::dash::DashboardPage page = pageWith("p", {});
        for (const Case &c : cases) {
            QFile out(QDir(source.folder()).filePath(c.name));
            QVERIFY(out.open(QIODevice::WriteOnly) && out.write(c.gif) == c.gif.size());
            DashboardWidget widget = placedWidget(c.name, 0, 0, 480, 270);
            widget.widgetType = int(vl::dash::WidgetType::Image);
            widget.isStaticImage = true;
            widget.staticImagePath = c.name;
            page.widgets.append(widget);
        }
        DashboardLayout layout;
        layout.pages = {page};
        source.store(kTuning, layout);
        source.dashboard.loadProject();
        DashboardProject imported;
        // The checks below run on one project or the other through this reference, so a layout
        // that was imported is held to the same expectations as one that was stored.
        DashboardProject &shown = packaged ? imported : source;
        if (packaged) {
            QTemporaryDir out;
            const QString file = QDir(out.path()).filePath("pictures.vldash");
            QVERIFY2(source.dashboard.exportDashboard(file, "tuning"), qPrintable(source.dashboard.transferError()));
            // The package stays below 16 KiB although its canvases run to 8000 x 8000. The size of
            // a file says nothing about what it decodes to.
            QVERIFY(QFileInfo(file).size() < 16 * 1024);
            imported.dashboard.loadProject();
            // Imported with replace, so that the first page of the receiving project is the
            // imported one. Appended, it would stand behind the two default pages and
            // pages.first() would be the wrong page.
            QVERIFY2(imported.dashboard.importDashboard(file, "tuning", true),
                     qPrintable(imported.dashboard.transferError()));
        }
        const QList<DashboardWidget> widgets = shown.storedLayout(kTuning).pages.first().widgets;
        QCOMPARE(widgets.size(), cases.size());
        for (int i = 0; i < cases.size(); ++i) {
            // The path is read from the stored widget and not taken from the case, because an
            // import stores its pictures under names of its own.
            const QString path = widgets.at(i).staticImagePath;
            const Case &c = cases.at(i);
            QCOMPARE(dashboardPicture::decodedSize(shown.dashboard.resolveAssetPath(path)).size, c.canvas);
            // The widget's size is part of the question: whether a file plays depends on how large
            // it is drawn, so 480 x 270 here has to match the widgets placed above.
            QCOMPARE(shown.dashboard.playsAnimated(path, 480, 270), c.plays);
            // Staying still and being refused are different answers. screen.gif does not play but
            // has a URL; just huge.gif has none.
            QCOMPARE(shown.dashboard.assetUrl(path).isEmpty(), c.refused);
            const QString problem = shown.dashboard.pictureProblem(path);
            QCOMPARE(problem.startsWith(QStringLiteral("This picture cannot be shown: it decodes to %1 x %2 pixels")
                                            .arg(c.canvas.width())
                                            .arg(c.canvas.height())),
                     c.refused);
            QCOMPARE(problem.isEmpty(), !c.refused);
        }
    }

    // A picture drawn at its own size or larger is decoded at its own size,
    // whatever its box: every box a view passes through while it settles
    // (and every widget that shows the same file) asks the loader for the
    // one picture it already holds, so the file is decoded once, and never
    // scaled up to be held larger than its own pixels. A box smaller than
    // the picture still decodes it at most at the box.
    void aPictureDrawnLargerDecodesAtItsOwnSize_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<int>("fillMode");
        const auto png = [](QSize size) {
            QImage picture(size, QImage::Format_RGB32);
            picture.fill(Qt::darkCyan);
            QBuffer buffer;
            buffer.open(QIODevice::WriteOnly);
            picture.save(&buffer, "PNG");
            return buffer.data();
        };
        const QByteArray gif = pictureFixtures::longCommentGif(64);
        const QByteArray wide = png({40, 10});
        // Mode 0 stretches and mode 1 fits. Each of the four pictures is tried in both, which
        // makes eight rows.
        for (const auto &[fill, mode] : {std::pair{"stretched", 0}, std::pair{"fitted", 1}}) {
            QTest::addRow("square PNG, %s", fill) << "square.png" << png({16, 16}) << mode;
            QTest::addRow("wide PNG, %s", fill) << "wide.png" << wide << mode;
            QTest::addRow("GIF, %s", fill) << "small.gif" << gif << mode;
            QTest::addRow("PNG larger than some boxes, %s", fill) << "large.png" << png({200, 100}) << mode;
        }
    }
    void aPictureDrawnLargerDecodesAtItsOwnSize()
    {
        QFETCH(QString, name);
        QFETCH(QByteArray, bytes);
        QFETCH(int, fillMode);
        DashboardProject project;
        project.dashboard.loadProject();
        QFile out(QDir(project.folder()).filePath(name));
        QVERIFY(out.open(QIODevice::WriteOnly) && out.write(bytes) == bytes.size());
        out.close();
        // Measured from the file instead of written down for each row, so that the comparison
        // below holds for the GIF as well.
        const QSize own = dashboardPicture::decodedSize(out.fileName()).size;
        QVERIFY(own.isValid());
        // The boxes a widget of 192 x 108 passes through as its page scales
        // up to a window of 1920 x 1080 and beyond, at two pixel ratios.
        const QList<QSizeF> boxes{{48, 27}, {64, 36}, {80, 45}, {96, 54}, {112, 63}, {192, 108}, {384, 216}};
        // Seven boxes at two ratios. Ratio 2 doubles the pixels a box covers, so a box of 96 x 54
        // has to be judged as 192 x 108.
        for (const double ratio : {1.0, 2.0}) {
            for (const QSizeF &box : boxes) {
                const QVariantMap load = project.dashboard.pictureLoad(name, box.width(), box.height(), ratio, fillMode);
                const QSize size = load.value("size").toSize();
                const QString where = QStringLiteral("%1 x %2 at %3: %4 x %5")
                                          .arg(box.width())
                                          .arg(box.height())
                                          .arg(ratio)
                                          .arg(size.width())
                                          .arg(size.height());
                QVERIFY2(load.value("clip").toRectF().isNull(), qPrintable(where));
                // An invalid size asks the loader for the picture as it is. For the 200 x 100 PNG
                // a box of 112 x 63 at ratio 2 covers 224 x 126 and is large enough. One of 96 x
                // 54 covers 192 x 108, too narrow by 8, and has to be decoded smaller.
                if (box.width() * ratio >= own.width() && box.height() * ratio >= own.height()) {
                    QVERIFY2(!size.isValid(), qPrintable(where)); // its own size, one load for them all
                } else {
                    // Smaller than the picture on a side: no side asked for
                    // past the box (rounded up a little) nor past the picture.
                    QVERIFY2(size.width() <= std::max(box.width() * ratio + 16, box.width() * ratio * 1.125)
                                 && size.height() <= std::max(box.height() * ratio + 16, box.height() * ratio * 1.125),
                             qPrintable(where));
                    // A request for a smaller box must really shrink the picture on at least one
                    // side, or it would decode the full picture under a second size and defeat the
                    // sharing.
                    QVERIFY2(size.width() < own.width() || size.height() < own.height(), qPrintable(where));
                }
            }
        }
    }

    // The loads a view is given, against a model of the rule: whatever the
    // picture, its box, the pixel ratio and the fill mode, what the loader
    // decodes (as it reads a source size and clip) is never more than the
    // picture's own pixels, never more than the box shows (each side
    // rounded up a little), and a picture drawn at its own size or larger
    // is asked for at its own size, so that every such box shares one
    // decode. Random pictures and boxes from fixed seeds; a failure names
    // its seed and steps.
    void picturesLoadWithinTheirOwnAndShownSize_data()
    {
        QTest::addColumn<quint32>("seed");
        // Fixed seeds make a run repeatable, and the seed is in the row name, so a failing run can
        // be started again by its row.
        for (const quint32 seed : {1u, 151u, 20270102u})
            QTest::addRow("seed %u", seed) << seed;
    }
    void picturesLoadWithinTheirOwnAndShownSize()
    {
        QFETCH(quint32, seed);
        DashboardProject project;
        project.dashboard.loadProject();
        QRandomGenerator random(seed);
        QStringList steps;
        // Half of the draws stay at 64 or below, the other half go up to most. An even draw up to
        // 3000 would give a side of 64 or less about once in 47 times, and the tiny pictures and
        // boxes would hardly be tried.
        const auto side = [&random](int most) {
            // Small and large sides alike.
            return random.bounded(2) ? 1 + int(random.bounded(64)) : 1 + int(random.bounded(most));
        };
        for (int step = 0; step < 300; ++step) {
            // The two sides are drawn apart, so very long and very narrow shapes come up as well,
            // where rounding and the fit along one side matter most.
            const QSize own(side(3000), side(3000));
            const QSizeF box(side(2000) + random.bounded(100) / 100.0, side(2000) + random.bounded(100) / 100.0);
            const double ratio = QList<double>{1.0, 1.25, 1.5, 2.0}.at(int(random.bounded(4)));
            // Stretch, fit, crop and pad.
            const int fill = QList<int>{0, 1, 2, 6}.at(int(random.bounded(4)));
            const QString name = QStringLiteral("p%1.gif").arg(step);
            // A GIF of one frame whose canvas has the drawn size stays a small file, so hundreds
            // of large pictures cost little to write. Each step has a file name of its own, so no
            // step meets a picture measured before.
            const QByteArray gif = pictureFixtures::onePixelFramesGif(own, 1);
            QFile out(QDir(project.folder()).filePath(name));
            QVERIFY(out.open(QIODevice::WriteOnly) && out.write(gif) == gif.size());
            out.close();
            const QVariantMap load = project.dashboard.pictureLoad(name, box.width(), box.height(), ratio, fill);
            const QSize size = load.value("size").toSize();
            const QRectF clip = load.value("clip").toRectF();
            // Notes the step before anything is checked, so a failing step is in its own message.
            steps << QStringLiteral("%1 x %2 in %3 x %4 at %5, fill %6: %7 x %8 clip %9 x %10")
                         .arg(own.width())
                         .arg(own.height())
                         .arg(box.width())
                         .arg(box.height())
                         .arg(ratio)
                         .arg(fill)
                         .arg(size.width())
                         .arg(size.height())
                         .arg(clip.width())
                         .arg(clip.height());
            const QString where = QStringLiteral("seed %1, steps:\n  %2").arg(seed).arg(steps.join("\n  "));

            // What the loader decodes: the clip (or the whole picture) at
            // the source size, one side following the picture's shape, or
            // covering both sides keeping it; stretched, only sides past
            // the picture's own shrink it, by the side that shrinks most.
            const QSizeF region = clip.isNull() ? QSizeF(own) : clip.size();
            // Stays at 1 when no size is asked for, which means the region is decoded as it is.
            double scale = 1;
            if (size.isValid() && (size.width() > 0 || size.height() > 0)) {
                // A side of 0 in the request means that the side is left to follow the picture's
                // shape. It gives a factor of 0 here, which the choices below pass over.
                const double across = size.width() > 0 ? size.width() / region.width() : 0;
                const double down = size.height() > 0 ? size.height() / region.height() : 0;
                // Stretched, a side asked for beyond the region counts as 1, and the smaller
                // factor wins. For a region of 100 x 100 and a size of 50 x 200 the factors are
                // 0.5 and 1, so 50 x 50 is decoded.
                if (fill == 0) {
                    scale = std::min(across > 0 && across < 1 ? across : 1.0, down > 0 && down < 1 ? down : 1.0);
                } else {
                    // The other modes keep the shape and cover both sides, so the larger factor
                    // wins. For a region of 100 x 100 and a size of 50 x 80 that is 0.8, giving 80
                    // x 80; with one side 0, the other decides alone.
                    scale = std::max(across, down);
                }
            }
            const QSizeF decoded = region * scale;
            const QSizeF device = box * ratio;
            // The slack allowed for a side: 16 pixels or an eighth, whichever is more, and one
            // pixel for rounding. Both are equal at 128: a side of 100 may become 117, one of 800
            // may become 901.
            const auto rounded = [](double s) { return std::max(s + 16, s * 1.125) + 1; };
            // Holds in all four modes: decoding must not enlarge a picture, give or take one pixel
            // of rounding.
            QVERIFY2(decoded.width() <= own.width() + 1 && decoded.height() <= own.height() + 1, qPrintable(where));
            if (fill == 0 || fill == 1) {
                QVERIFY2(decoded.width() <= rounded(device.width()) && decoded.height() <= rounded(device.height()),
                         qPrintable(where));
            } else if (fill == 2) {
                // Covering the box: no more than the box's pixels grown to
                // cover it, give or take a row of the picture's.
                const double cover = std::max(rounded(device.width()) / own.width(),
                                              rounded(device.height()) / own.height());
                // Cropping is judged by area, since one side may run past the box. For a picture
                // of 1000 x 500 in 100 x 100 pixels cover is 117 / 500 = 0.234, which allows
                // 0.0548 * 500,000 = 27,378 pixels plus 1500 for a row and a column. The cap at 1
                // keeps a large box from allowing more than the whole picture.
                QVERIFY2(decoded.width() * decoded.height()
                             <= std::min(1.0, cover * cover) * own.width() * own.height() + own.width() + own.height(),
                         qPrintable(where));
            } else {
                // Padding draws the picture at its own size and shows the part the box has room
                // for. The limit is therefore the box itself, without the pixel ratio and without
                // the slack.
                QVERIFY2(decoded.width() <= std::ceil(box.width()) && decoded.height() <= std::ceil(box.height()),
                         qPrintable(where));
            }
            // For stretch and fit, a box at least as large as the picture on both sides must ask
            // for no size and no clip, so that such boxes make the same request and share one
            // decode.
            if ((fill == 0 || fill == 1) && device.width() >= own.width() && device.height() >= own.height())
                QVERIFY2(!size.isValid() && clip.isNull(), qPrintable(where));
            // Trimmed after the checks, so a message holds at most nine steps: the failing one and
            // the eight before it.
            if (steps.size() > 8)
                steps.removeFirst();
        }
    }

    // What the bound weighs a picture by is read from the file: a PNG of 16
    // bits a channel, an interlaced one, and a GIF by the blocks its header
    // is walked through; a picture refused by the decode bound decodes to
    // nothing, its header walked all the same.
    void picturesAreWeighedFromTheirFiles()
    {
        DashboardProject project;
        project.dashboard.loadProject();
        const auto write = [&](const QString &name, const QByteArray &bytes) {
            QFile out(QDir(project.folder()).filePath(name));
            return out.open(QIODevice::WriteOnly) && out.write(bytes) == bytes.size();
        };
        // Gives a 16 x 16 PNG in the asked pixel format, or no bytes when saving fails; the pixel
        // count checked later would then not come to 256.
        const auto png = [](QImage::Format format) {
            QImage image(16, 16, format);
            image.fill(Qt::darkCyan);
            QByteArray bytes;
            QBuffer buffer(&bytes);
            buffer.open(QIODevice::WriteOnly);
            return image.save(&buffer, "PNG") ? bytes : QByteArray();
        };
        // leastSteps has two meanings. Above 0 it is the fewest steps the header walk must report,
        // and 0 demands that none are reported at all, as for the PNG files.
        struct Case {
            QString name;
            QByteArray bytes;
            qint64 pixels;
            bool deep;
            bool interlaced;
            qint64 leastSteps;
        };
        const qsizetype blocks = 100000;
        const QList<Case> cases{
            {"plain.png", png(QImage::Format_RGB32), 256, false, false, 0},
            {"deep.png", png(QImage::Format_RGBX64), 256, true, false, 0},
            {"interlaced.png", pictureFixtures::interlacedPng({16, 16}, 0x008080), 256, false, true, 0},
            {"deep-interlaced.png", pictureFixtures::interlacedPng({16, 16}, 0x008080, {}, true), 256, true,
             true, 0},
            {"comment.gif", pictureFixtures::longCommentGif(blocks), 256, false, false, blocks},
            {"huge.gif", pictureFixtures::onePixelFramesGif({8000, 8000}, 3), 0, false, false, 3},
        };
        // Taken before the files are written. The measuring happens when pictures is called with a
        // name, so each file is read as it stands at that moment.
        const vl::dash::ShownContent shown = project.dashboard.shownContent();
        for (const Case &c : cases) {
            QVERIFY(write(c.name, c.bytes));
            const vl::dash::ShownPicture picture = shown.pictures(c.name);
            QCOMPARE(picture.pixels, c.pixels);
            QCOMPARE(picture.deep, c.deep);
            QCOMPARE(picture.interlaced, c.interlaced);
            // The second half compares two yes-or-no answers: steps must be reported exactly where
            // the row expects some. huge.gif is the telling case, with 0 pixels because it is
            // refused but still at least 3 steps for its frames.
            QVERIFY2(picture.headerSteps >= c.leastSteps && (c.leastSteps > 0) == (picture.headerSteps > 0),
                     qPrintable(c.name));
            // What the view is given decodes as measured.
            if (c.pixels > 0)
                QVERIFY(!QImageReader(project.dashboard.resolveAssetPath(c.name)).read().isNull());
        }
    }

    // A picture's header is read once per file and change: a file written
    // again is read again, whatever its size and modification time say.
    void picturesAreMeasuredOncePerFileAndChange()
    {
        QTemporaryDir dir;
        const QString path = QDir(dir.path()).filePath(QStringLiteral("screen.gif"));
        // A fixed time, so that two versions of the file can be given exactly the same one.
        const QDateTime stamp = QDateTime::fromSecsSinceEpoch(1700000000);
        // Rewritten in place, the same length, and its time set.
        const auto rewrite = [&](const QByteArray &gif, const QDateTime &time) {
            // The file is emptied and written again under the same name instead of being replaced
            // by a new file, so it remains the same file to the system. The time is set after
            // flush, since bytes written later would move it on again.
            QFile file(path);
            return file.open(QIODevice::ReadWrite) && file.resize(0) && file.write(gif) == gif.size() && file.flush()
                   && file.setFileTime(time, QFileDevice::FileModificationTime);
        };
        struct Step {
            const char *what;
            QByteArray gif;
            QDateTime time;
            QSize read;
        };
        // The second step is the hard one: same name, same length and same time, with just the
        // size inside the GIF changed from 64 to 96. A measurement kept by name, length and time
        // would still say 64 x 64 there.
        const QList<Step> steps{
            {"first read", pictureFixtures::onePixelFramesGif({64, 64}, 2), stamp, {64, 64}},
            {"same name, size and time set back", pictureFixtures::onePixelFramesGif({96, 96}, 2), stamp, {96, 96}},
            {"another time", pictureFixtures::onePixelFramesGif({96, 96}, 2), stamp.addSecs(1), {96, 96}},
            {"another size", pictureFixtures::onePixelFramesGif({128, 128}, 3), stamp.addSecs(1), {128, 128}},
        };
        for (const Step &step : steps) {
            QVERIFY2(rewrite(step.gif, step.time), step.what);
            QVERIFY2(dashboardPicture::decodedSize(path).size == step.read, step.what);
        }
        // With the file gone the answer must be an empty size. A kept measurement may not outlive
        // its file.
        QVERIFY(QFile::remove(path));
        QCOMPARE(dashboardPicture::decodedSize(path).size, QSize());
    }

    // A small picture asked once and then a large one of the same length
    // written in its place, its time set back: the large one is refused.
    void aPictureWrittenInPlaceIsMeasuredAgain()
    {
        DashboardProject project;
        project.dashboard.loadProject();
        const QString path = QDir(project.folder()).filePath(QStringLiteral("face.png"));
        // A PNG whose header says its size, its pixels cut short.
        const auto png = [](QSize size) {
            // The header names width and height as 32-bit numbers with the highest byte first, as
            // PNG stores them. The length is therefore the same for 16 and for 8000, and with
            // equal pixel data both files come out equally long.
            QByteArray header;
            pictureFixtures::appendBe32(header, quint32(size.width()));
            pictureFixtures::appendBe32(header, quint32(size.height()));
            header += QByteArray("\x08\x06\x00\x00\x00", 5);
            QByteArray bytes("\x89PNG\r\n\x1a\n", 8);
            pictureFixtures::appendPngChunk(bytes, "IHDR", header);
            // qCompress puts four bytes with the unpacked length in front of the zlib stream. PNG
            // wants the stream alone, so those four are cut off.
            pictureFixtures::appendPngChunk(bytes, "IDAT", qCompress(QByteArray(64, '\0'), 9).mid(4));
            pictureFixtures::appendPngChunk(bytes, "IEND", {});
            return bytes;
        };
        const QDateTime stamp = QDateTime::fromSecsSinceEpoch(1700000000);
        // The small size goes first, so that a kept measurement of 16 x 16 is there to be wrongly
        // used when the large one is asked about.
        for (const QSize size : {QSize(16, 16), QSize(8000, 8000)}) {
            QFile file(path);
            QVERIFY(file.open(QIODevice::ReadWrite) && file.resize(0));
            // Compares the length with that of the small picture in both rounds, which proves that
            // the second file has the same length as the first and the length gives nothing away.
            QCOMPARE(file.write(png(size)), png({16, 16}).size());
            QVERIFY(file.flush() && file.setFileTime(stamp, QFileDevice::FileModificationTime));
            file.close();
            QCOMPARE(dashboardPicture::decodedSize(path).size, size);
        }
        // After the loop the large version is in place. At 4 bytes a pixel, 8000 x 8000 takes
        // 256,000,000 bytes, past the 128 MiB, so there is no URL and the reason names the size.
        QVERIFY(project.dashboard.assetUrl(QStringLiteral("face.png")).isEmpty());
        QVERIFY2(project.dashboard.pictureProblem(QStringLiteral("face.png")).contains(QStringLiteral("8000")),
                 qPrintable(project.dashboard.pictureProblem(QStringLiteral("face.png"))));
    }

    // A picture in the project that links to a file outside it has no URL
    // and says why; a path written outside is only text until adopted.
    void aLinkOutOfTheProjectSaysWhy()
    {
        DashboardProject project;
        project.dashboard.loadProject();
        QTemporaryDir outside;
        const QString target = QDir(outside.path()).filePath(QStringLiteral("logo.png"));
        QImage small(16, 16, QImage::Format_RGB32);
        small.fill(Qt::red);
        QVERIFY(small.save(target));
        // QFile::link makes the link at its second argument, inside the project, pointing at the
        // picture outside. The name alone looks like a project file, so the link has to be
        // followed to find out.
        QVERIFY(QFile::link(target, QDir(project.folder()).filePath(QStringLiteral("logo.png"))));
        QVERIFY(project.dashboard.assetUrl(QStringLiteral("logo.png")).isEmpty());
        QCOMPARE(project.dashboard.pictureProblem(QStringLiteral("logo.png")),
                 QStringLiteral("This picture cannot be shown: logo.png leads to a file outside the project folder."));
        // The same target named by its own path outside gives no problem text, since nothing in
        // the project claims to be that picture yet.
        QCOMPARE(project.dashboard.pictureProblem(target), QString());
    }

    // The image reader composes a GIF's frames on its logical screen
    // however small it says the picture is: what the program measures is
    // what it decodes to.
    void gifCanvasIsWhatTheReaderDecodes()
    {
        DashboardProject project;
        project.dashboard.loadProject();
        const QString path = QDir(project.folder()).filePath("screen.gif");
        QFile out(path);
        // Three frames of one pixel on a screen of 1500 x 1000. If the reader gave the frame
        // instead of the screen, the first image would be tiny and the comparison below would
        // fail.
        const QByteArray gif = pictureFixtures::onePixelFramesGif({1500, 1000}, 3);
        QVERIFY(out.open(QIODevice::WriteOnly) && out.write(gif) == gif.size());
        out.close();
        QImageReader reader(path);
        const QImage first = reader.read();
        QVERIFY(!first.isNull());
        // Compared with the image actually decoded and not with 1500 x 1000 written out, so this
        // fails when the image reader itself starts to behave in another way.
        QCOMPARE(dashboardPicture::decodedSize(path).size, first.size());
    }

    // An icon whose directory names more pictures than an icon holds is
    // refused unread, with a sentence, and costs the bound no more than a
    // small picture.
    void iconOfManyEntriesIsRefused()
    {
        DashboardProject project;
        project.dashboard.loadProject();
        // 65535 is the largest number a 16-bit count can hold, so this is the most pictures such a
        // directory can claim.
        const QByteArray icon = pictureFixtures::iconOfEntries(65535);
        QFile out(QDir(project.folder()).filePath("many.ico"));
        QVERIFY(out.open(QIODevice::WriteOnly) && out.write(icon) == icon.size());
        out.close();
        QVERIFY(project.dashboard.assetUrl("many.ico").isEmpty());
        QCOMPARE(project.dashboard.pictureProblem("many.ico"),
                 QStringLiteral("This picture cannot be shown: its icon directory names 65535 pictures, more than "
                                "the %1 an icon holds.")
                     .arg(vl::dash::kMaxIconEntries));
        // The picture is refused before its entries are walked, so it adds no pixels to the weight
        // of a page that shows it.
        QCOMPARE(project.dashboard.shownContent().pictures("many.ico").pixels, 0);
    }

    // Of the other pictures that cannot be shown the designer and the
    // widget say why too; a path outside the project is only text yet.
    void pictureProblems()
    {
        DashboardProject project;
        project.dashboard.loadProject();
        QDir(project.folder()).mkpath(QStringLiteral("folder"));
        QFile text(QDir(project.folder()).filePath(QStringLiteral("notes.png")));
        // A file with a picture's ending and plain text inside: the answer has to come from the
        // content and not from the name.
        QVERIFY(text.open(QIODevice::WriteOnly) && text.write("not a picture") > 0);
        text.close();
        QImage small(16, 16, QImage::Format_RGB32);
        small.fill(Qt::red);
        QVERIFY(small.save(QDir(project.folder()).filePath(QStringLiteral("small.png"))));
        QCOMPARE(project.dashboard.pictureProblem(QStringLiteral("small.png")), QString());
        // No path means that no picture was chosen, which is not a problem to report.
        QCOMPARE(project.dashboard.pictureProblem(QString()), QString());
        QCOMPARE(project.dashboard.pictureProblem(QStringLiteral("missing.png")),
                 QStringLiteral("This picture cannot be shown: missing.png is missing."));
        QCOMPARE(project.dashboard.pictureProblem(QStringLiteral("folder")),
                 QStringLiteral("This picture cannot be shown: folder is not a file."));
        QCOMPARE(project.dashboard.pictureProblem(QStringLiteral("notes.png")),
                 QStringLiteral("This picture cannot be shown: notes.png is not a picture the program reads."));
    }

    void assetUrls()
    {
        DashboardProject project;
        QVERIFY(QDir(project.folder()).mkdir("folder"));
        // assetUrl gives the address a file would have, even if it is not there yet, and refuses
        // folders and empty paths. pictureUrl, checked below, also wants the file to be present,
        // so the two are not interchangeable.
        QCOMPARE(project.dashboard.assetUrl("missing.png"),
                 QUrl::fromLocalFile(QDir(project.folder()).filePath("missing.png")));
        QVERIFY(project.dashboard.assetUrl("folder").isEmpty());
        QVERIFY(project.dashboard.assetUrl(QString()).isEmpty());
        // A picture is loaded only from a file that is there.
        QVERIFY(project.dashboard.pictureUrl("missing.png").isEmpty());
        QVERIFY(project.dashboard.pictureUrl("folder").isEmpty());
        QImage picture(4, 4, QImage::Format_RGB32);
        picture.fill(Qt::red);
        QVERIFY(picture.save(QDir(project.folder()).filePath("there.png")));
        QCOMPARE(project.dashboard.pictureUrl("there.png"), QUrl::fromLocalFile(QDir(project.folder()).filePath("there.png")));
        // The path is joined to the project folder as it stands; the ".." is not worked out here.
        // Code that decides whether a path lies inside the project cannot do so by comparing the
        // start of this text.
        QCOMPARE(project.dashboard.resolveAssetPath("a/../b.png"), project.folder() + "/a/../b.png");
    }

    // A stored layout naming an outside key file or picture leaves the asset
    // folder empty and the views never load either; an outside picture the
    // user picks or adopts is copied in.
    void projectOpenAdoptsOnlyMedia()
    {
        DashboardProject project;
        QTemporaryDir outside;
        const QString key = QDir(outside.path()).filePath("secret.key");
        const QString picture = QDir(outside.path()).filePath("logo.png");
        // Both files are really there and readable, so that an empty asset folder below comes from
        // the rule and not from files that could not be found.
        for (const QString &path : {key, picture}) {
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write("bytes of " + path.toUtf8());
        }
        DashboardWidget keyed = placedWidget("k", 0, 0);
        keyed.staticImagePath = key;
        DashboardWidget pictured = placedWidget("q", 0, 0);
        pictured.staticImagePath = picture;
        DashboardLayout layout;
        layout.pages = {pageWith("p", {keyed, pictured})};
        project.store(kTuning, layout);
        project.dashboard.loadProject();
        QVERIFY(!QDir(project.folder()).exists("dashboard_assets"));
        // Opening the project leaves both paths as they were written. Nothing is copied and
        // nothing is dropped, so the user can still see what the layout named.
        QCOMPARE(project.storedLayout(kTuning).pages.at(0).widgets.at(0).staticImagePath, key);
        QCOMPARE(project.storedLayout(kTuning).pages.at(0).widgets.at(1).staticImagePath, picture);
        // An absolute path to a key, one to a picture, and a relative one that climbs out of the
        // project are treated alike. The ending makes no difference to whether a path is outside.
        for (const QString &path : {key, picture, QStringLiteral("../logo.png")}) {
            QVERIFY(project.dashboard.isOutsideAsset(path));
            QVERIFY(project.dashboard.assetUrl(path).isEmpty());
        }
        QVERIFY(!project.dashboard.isOutsideAsset(QStringLiteral("dashboard_assets/a.png")));
        // An absolute path is not outside by itself: what counts is where it leads, and this one
        // leads into the project folder.
        QVERIFY(!project.dashboard.isOutsideAsset(QDir(project.folder()).filePath("logo.png")));
        // Adopting from the properties copies the one file asked for.
        const QString adopted = project.dashboard.adoptAsset(picture);
        // The copy gets a name of its own in dashboard_assets and keeps the ending. The name is
        // not predicted here, just its two ends.
        QVERIFY2(adopted.startsWith("dashboard_assets/") && adopted.endsWith(".png"), qPrintable(adopted));
        QCOMPARE(QDir(project.folder() + "/dashboard_assets").entryList(QDir::Files).size(), 1);
        QVERIFY(project.dashboard.applyWidgetProperties("q", {{"staticImagePath", adopted}}));
        QCOMPARE(project.dashboard.widgetById("q").value("staticImagePath").toString(), adopted);
        // A source that does not exist gives an empty path, by which a caller can tell that there
        // is nothing to store in the widget.
        QCOMPARE(project.dashboard.adoptAsset(QDir(outside.path()).filePath("gone.png")), QString());
        // The user's pick is copied whatever it is; a picture always.
        QVERIFY(project.dashboard.applyWidgetProperties("k", {{"staticImagePath", picture}}));
        QVERIFY(project.dashboard.widgetById("k").value("staticImagePath").toString().startsWith("dashboard_assets/"));
    }

    void transfersNeedAProject()
    {
        DashboardProject project(false);
        // The file does not exist either, but the sentence is about the project: that is checked
        // before the file is looked at. The export below goes the same way.
        QVERIFY(!project.dashboard.importDashboard("x.vldash", "tuning"));
        QCOMPARE(project.dashboard.transferError(), QStringLiteral("Open a project before importing dashboards."));
        QVERIFY(!project.dashboard.exportDashboard("x.vldash", "tuning"));
        QCOMPARE(project.dashboard.transferError(), QStringLiteral("Open a project before exporting dashboards."));
        QVERIFY(project.dashboard.exportPages("tuning").isEmpty());
    }

    // Export, inspect and import back, in the four merge modes.
    void exportInspectImport_data()
    {
        QTest::addColumn<QString>("suffix");
        QTest::addColumn<bool>("replace");
        QTest::addColumn<int>("pageIndex");
        QTest::addColumn<int>("pages");
        QTest::addColumn<int>("active");
        // Two pages are stored and the file holds two. Appending both gives 4, and the first one
        // added, at index 2, becomes active.
        QTest::newRow("package, append all") << "vldash" << false << -1 << 4 << 2;
        // Just page 0 of the file is appended: 2 + 1 = 3 pages, with the new one active at index
        // 2.
        QTest::newRow("json, append one") << "json" << false << 0 << 3 << 2;
        // The page active before the import, index 1, is replaced by page 0 of the file. The count
        // stays at 2 and the same index stays active.
        QTest::newRow("package, replace active") << "vldash" << true << 0 << 2 << 1;
        QTest::newRow("package, replace all") << "vldash" << true << -1 << 2 << 1; // the file's active page
    }
    void exportInspectImport()
    {
        QFETCH(QString, suffix);
        QFETCH(bool, replace);
        QFETCH(int, pageIndex);
        QFETCH(int, pages);
        QFETCH(int, active);
        DashboardProject project;
        project.dashboard.loadProject();
        QImage picture(4, 4, QImage::Format_RGB32);
        picture.fill(Qt::red);
        const QString image = QDir(project.folder()).filePath("face.png");
        QVERIFY(picture.save(image));
        const QString id = project.dashboard.addWidget("Gauge", QString());
        QVERIFY(project.dashboard.applyWidgetProperties(id, {{"gaugeBackgroundImagePath", "face.png"}}));
        // The second page is made active before the export, so that the file carries the active
        // index 1 that the "replace all" row expects back.
        project.dashboard.setActivePageIndex(1);

        QTemporaryDir out;
        const QString file = QDir(out.path()).filePath("export." + suffix);
        QVERIFY2(project.dashboard.exportDashboard(file, "tuning"), qPrintable(project.dashboard.transferError()));
        const QVariantMap inspected = project.dashboard.inspectDashboard(file);
        QCOMPARE(inspected.value("error").toString(), QString());
        QCOMPARE(inspected.value("packaged").toBool(), suffix == "vldash");
        const QVariantList listed = inspected.value("pages").toList();
        QCOMPARE(listed.size(), 2);
        // Pages in the file have ids of the export's own making, counted from "id-1", and not
        // those of the project.
        QCOMPARE(listed.at(0).toMap().value("id").toString(), QStringLiteral("id-1"));

        project.dashboard.setEditMode(true);
        // The file is passed as a URL in text form, as a file dialog hands it over, where the
        // calls above used a plain path. "current" means the tuning layout here, since dash mode
        // is off.
        QVERIFY2(project.dashboard.importDashboard(QUrl::fromLocalFile(file).toString(), "current", replace, pageIndex),
                 qPrintable(project.dashboard.transferError()));
        QVERIFY(!project.dashboard.editMode());
        const DashboardLayout stored = project.storedLayout(kTuning);
        QCOMPARE(stored.pages.size(), pages);
        QCOMPARE(stored.activePageIndex, active);
        QStringList ids;
        for (const auto &page : stored.pages)
            ids.append(page.id);
        // A set drops repeats, so equal sizes mean that no id occurs twice. When a project takes
        // back its own export, ids carried over from the file would clash with the pages still
        // there.
        QCOMPARE(QSet<QString>(ids.begin(), ids.end()).size(), ids.size()); // fresh ids
        // The same picture ends as one file in all four modes, however many pages show it after
        // the import.
        QCOMPARE(QDir(project.folder() + "/dashboard_assets").entryList(QDir::Files).size(), 1);
    }

    // An imported page without a text view area whose widgets stand where
    // the default one would gets one in the largest room they leave, at
    // least 600 x 400; without such room none, and the text view floats
    // there as large as on the Tuning page. An area the file brings is
    // kept, and a page whose widgets leave the default area free keeps
    // none and shows the default.
    void importPlacesTheTextViewArea_data()
    {
        QTest::addColumn<QByteArray>("page");
        QTest::addColumn<QRectF>("area"); // null: none stored
        QTest::newRow("room on the right")
            << QByteArray(R"({"widgets": [{"x": 150, "y": 100, "width": 300, "height": 90},
                                          {"x": 0, "y": 980, "width": 400, "height": 100}]})")
            << QRectF(450, 0, 1470, 1080);
        // The widget reaches from -5 to 328.3 and over the full width. The room below starts at
        // the next multiple of 10, 330, and is 1080 - 330 = 750 high.
        QTest::newRow("room below, edges off the grid")
            << QByteArray(R"({"widgets": [{"x": -40, "y": -5, "width": 2000, "height": 333.3}]})")
            << QRectF(0, 330, 1920, 750);
        // The widgets leave one corner free, from 1400 to 1920 across and from 690 to 1080 down.
        // That is 520 x 390, too small on both sides for 600 x 400.
        QTest::newRow("too little room")
            << QByteArray(R"({"widgets": [{"x": 0, "y": 0, "width": 1400, "height": 1080},
                                          {"x": 1400, "y": 0, "width": 520, "height": 690}]})")
            << QRectF();
        // The default area covers 150 to 750 across and 100 to 600 down. The widget starts at
        // 1000, 700 and does not touch it, so no area needs to be stored.
        QTest::newRow("default area free")
            << QByteArray(R"({"widgets": [{"x": 1000, "y": 700, "width": 300, "height": 200}]})") << QRectF();
        QTest::newRow("area of its own")
            << QByteArray(R"({"widgets": [{"x": 0, "y": 0, "width": 500, "height": 500}],
                             "tableArea": {"x": 100, "y": 100, "width": 700, "height": 600, "isVisible": true}})")
            << QRectF(100, 100, 700, 600);
    }
    void importPlacesTheTextViewArea()
    {
        QFETCH(QByteArray, page);
        QFETCH(QRectF, area);
        // Two rows store no area, for opposite reasons. The row's name tells them apart: just the
        // one with too little room expects the text view to float.
        const bool floats = QTest::currentDataTag() == QLatin1String("too little room");
        DashboardProject project;
        project.dashboard.loadProject();
        QTemporaryDir in;
        const QString path = QDir(in.path()).filePath("layout.json");
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(R"({"pages": [)" + page + "]}");
        file.close();
        QVERIFY2(project.dashboard.importDashboard(path, "tuning"), qPrintable(project.dashboard.transferError()));
        // The import appends, so the imported page is the last one. It is also the active page
        // then, which is why textViewArea below speaks of the same page.
        const vl::dash::DashboardPage imported = project.storedLayout(kTuning).pages.last();
        QCOMPARE(imported.tableArea.has_value(), !area.isNull());
        const QVariantMap shown = project.dashboard.textViewArea();
        if (imported.tableArea) {
            const vl::dash::TableArea &stored = *imported.tableArea;
            QCOMPARE(QRectF(stored.x, stored.y, stored.width, stored.height), area);
            QVERIFY(stored.isVisible);
            QVERIFY(!shown.value("floating").toBool());
        } else {
            QCOMPARE(shown.value("floating").toBool(), floats);
            // Floating, the view takes the place it has on the Tuning page without the shift: 19,
            // 86, 1344 x 918. Otherwise it is the default area of 600 x 500 at 150, 100.
            QCOMPARE(QRectF(shown.value("x").toDouble(), shown.value("y").toDouble(), shown.value("width").toDouble(),
                            shown.value("height").toDouble()),
                     floats ? QRectF(19, 86, 1344, 918) : QRectF(150, 100, 600, 500));
        }
    }

    void importFailures_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<int>("pageIndex");
        QTest::addColumn<QString>("error");
        const QByteArray climbing = R"({"pages": [{"widgets": [{"staticImagePath": "../x.png"}]}]})";
        const QByteArray absolute = R"({"pages": [{"widgets": [{"staticImagePath": "/etc/hostname"}]}]})";
        const QByteArray empty = R"({"pages": [{"title": "Nothing"}]})";
        // The sentence is the same for a path that climbs out and for an absolute one. It gives
        // the path as written in the file, not as resolved, so the user can find it there.
        QTest::newRow("climbing asset") << climbing << -1 << "Cannot read asset: ../x.png";
        QTest::newRow("absolute asset") << absolute << -1 << "Cannot read asset: /etc/hostname";
        QTest::newRow("no content") << empty << -1 << "This dashboard has no gauges, indicators or lists to import.";
        // The file has a single page, so index 1 is beyond it. The layout also names a picture
        // that cannot be read, and the complaint about the page comes first.
        QTest::newRow("page beyond") << climbing << 1 << "Choose a page to import.";
    }
    void importFailures()
    {
        QFETCH(QByteArray, json);
        QFETCH(int, pageIndex);
        QFETCH(QString, error);
        DashboardProject project;
        project.dashboard.loadProject();
        QTemporaryDir in;
        const QString path = QDir(in.path()).filePath("layout.json");
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(json);
        file.close();
        // Taken before the import. Together with the folder check below it shows that a failed
        // import leaves neither a layout nor a copied picture behind.
        const QByteArray before = project.settingsBytes();
        QVERIFY(!project.dashboard.importDashboard(path, "tuning", false, pageIndex));
        QCOMPARE(project.dashboard.transferError(), error);
        QCOMPARE(project.settingsBytes(), before);
        QVERIFY(!QDir(project.folder()).exists("dashboard_assets"));
        // A word for the target that is none of the three known ones is refused with a sentence of
        // its own, even though the file would fail as well.
        QVERIFY(!project.dashboard.importDashboard(path, "sideways"));
        QCOMPARE(project.dashboard.transferError(), QStringLiteral("Choose Tuning, Dash or the current view."));
    }

    // Only files inside the project are exported.
    void exportRefusesOutsideAssets()
    {
        DashboardProject project;
        project.dashboard.loadProject();
        const QString id = project.dashboard.addWidget("Image", QString());
        // The path is accepted as a property and kept as written, which the error sentence below
        // shows by naming it in full. The refusal comes at the export.
        QVERIFY(project.dashboard.applyWidgetProperties(id, {{"staticImagePath", "/etc/hostname.png"}}));
        QTemporaryDir out;
        QVERIFY(!project.dashboard.exportDashboard(QDir(out.path()).filePath("x.vldash"), "current"));
        QCOMPARE(project.dashboard.transferError(), QStringLiteral("Cannot read asset: /etc/hostname.png"));
        // A refused export must not leave a file behind, whole or begun.
        QVERIFY(!QFile::exists(QDir(out.path()).filePath("x.vldash")));
        // The id "gone" belongs to no page. This is told before the pictures are looked at, or the
        // sentence about the asset would come again.
        QVERIFY(!project.dashboard.exportDashboard(QDir(out.path()).filePath("x.vldash"), "current", "gone"));
        QCOMPARE(project.dashboard.transferError(), QStringLiteral("The selected page no longer exists."));
    }
};

// Supplies main(), which runs the private slots of the class. The class is declared in this source
// file and not in a header, so the moc output has to be included below it for Q_OBJECT to link.
QTEST_MAIN(DashboardControllerTest)
#include "tst_dashboardcontroller.moc"
