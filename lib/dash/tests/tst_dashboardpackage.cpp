// Reading dashboard files: crafted packages against every rule of the
// format, the layout checks, and which of the three forms a file is read as.

#include "dash/DashboardPackage.h"
#include "dash/WidgetBound.h"
#include "dash/LayoutJson.h"

#include "SpecialFiles.h"
#include "ZipBuilder.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>

#include <functional>

using namespace vl::dash;

namespace {

// A layout document of one page with a widget naming the asset path.
QByteArray layoutNaming(const QString &asset = QString(), const QString &title = QStringLiteral("Page"))
{
    DashboardLayout layout;
    DashboardPage page;
    page.id = QStringLiteral("p1");
    page.title = title;
    DashboardWidget widget = defaultWidget();
    widget.id = QStringLiteral("w1");
    widget.staticImagePath = asset;
    page.widgets = {widget};
    layout.pages = {page};
    return toJson(layout);
}

// One page of two pictures, "images/a.png" and "images/b.png".
DashboardLayout layoutOfTwoPictures()
{
    DashboardLayout layout = *fromJson(layoutNaming("images/a.png"));
    DashboardWidget second = layout.pages.first().widgets.first();
    second.id = QStringLiteral("w2");
    second.staticImagePath = QStringLiteral("images/b.png");
    layout.pages.first().widgets.append(second);
    return layout;
}

// Takes every member given and keeps nothing.
const PackageAssetSink &dropMembers()
{
    static const PackageAssetSink drop = [](const DashboardLayout &, const QString &, const QByteArray &,
                                            const QString &) {};
    return drop;
}

// A package read as told, through a sink that checks each member given
// against the bytes expected of it and their digest (none when no digests
// are asked for): the bundle, the names given in order, and the members
// extracted and hashed meanwhile.
struct CountedReading {
    DashboardBundle bundle;
    QStringList given;
    qint64 extracted = 0;
    qint64 hashed = 0;
};

CountedReading readCounted(const QString &path, const PackageReading &how,
                           const std::function<QByteArray(const QString &name)> &expected)
{
    CountedReading counted;
    const PackageWork before = packageWork();
    counted.bundle = readBundle(
        path,
        [&](const DashboardLayout &, const QString &name, const QByteArray &data, const QString &digest) {
            QCOMPARE(data, expected(name));
            QCOMPARE(digest, how.digests ? QString::fromLatin1(
                                               QCryptographicHash::hash(data, QCryptographicHash::Sha256).toHex())
                                         : QString());
            counted.given.append(name);
        },
        how);
    const PackageWork after = packageWork();
    counted.extracted = after.extracted - before.extracted;
    counted.hashed = after.hashed - before.hashed;
    return counted;
}

QString readError(const QByteArray &bytes, const QString &name = QStringLiteral("/tmp/in.vldash"))
{
    try {
        readBundleBytes(bytes, name);
        return {};
    } catch (const std::runtime_error &error) {
        return QString::fromUtf8(error.what());
    }
}

// The same for the bytes written to a file of that name and read from it:
// a package file is read member by member, the other forms whole.
QString fileReadError(const QByteArray &bytes, const QString &name = QStringLiteral("in.vldash"))
{
    QTemporaryDir dir;
    const QString path = dir.filePath(name);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        return QStringLiteral("cannot write %1").arg(path);
    file.close();
    try {
        readBundle(path);
        return {};
    } catch (const std::runtime_error &error) {
        return QString::fromUtf8(error.what());
    }
}

QByteArray pagesDocument(int count, const QJsonObject &widget = {})
{
    QJsonArray pages;
    for (int i = 0; i < count; ++i)
        pages.append(QJsonObject{{"id", QString::number(i)},
                                 {"widgets", widget.isEmpty() ? QJsonArray() : QJsonArray{widget}}});
    return QJsonDocument(QJsonObject{{"pages", pages}}).toJson();
}

// A layout document whose pages hold these numbers of widgets.
// A layout of pages of count widgets of the kind each; a size of 0 keeps
// the default one.
QByteArray widgetsDocument(const QList<int> &counts, int kind = 1, double width = 0, double height = 0,
                           double canvasWidth = 1920, double canvasHeight = 1080, const QJsonObject &members = {})
{
    QJsonArray pages;
    for (const int count : counts) {
        QJsonArray widgets;
        QJsonObject widget = members;
        widget.insert("widgetType", kind);
        if (width > 0)
            widget.insert("width", width);
        if (height > 0)
            widget.insert("height", height);
        for (int i = 0; i < count; ++i)
            widgets.append(widget);
        pages.append(QJsonObject{{"widgets", widgets}, {"canvasWidth", canvasWidth}, {"canvasHeight", canvasHeight}});
    }
    return QJsonDocument(QJsonObject{{"pages", pages}}).toJson(QJsonDocument::Compact);
}

// A legacy dashboard of count components of the kind, each group of
// stacked components on its own spot.
QByteArray legacyDocument(int count, int stacked = 1, const QByteArray &painter = "Round")
{
    QByteArray document = "<dsh><gaugeCluster>";
    for (int i = 0; i < count; ++i) {
        const int spot = i / stacked;
        document += "<dashComp type='Gauge'><GaugePainter>" + painter + "</GaugePainter><RelativeX>"
                    + QByteArray::number((spot % 40) / 40.0) + "</RelativeX><RelativeY>"
                    + QByteArray::number((spot / 40) / 40.0) + "</RelativeY><RelativeWidth>0.02</RelativeWidth>"
                    + "<RelativeHeight>0.02</RelativeHeight></dashComp>";
    }
    return document + "</gaugeCluster></dsh>";
}

QByteArray packageOf(const QByteArray &layout)
{
    testzip::Archive archive;
    archive.entries = {testzip::file("dashboard.json", layout)};
    return archive.build();
}

} // namespace

class DashboardPackageTest : public QObject
{
    Q_OBJECT

private slots:
    void packageRules_data()
    {
        QTest::addColumn<QByteArray>("archive");
        QTest::addColumn<QString>("error");
        const QByteArray png("picture");
        const QByteArray image = "images/a.png";
        auto archive = [](QList<testzip::Entry> entries) {
            testzip::Archive a;
            a.entries = entries;
            return a.build();
        };
        testzip::Entry hugeLayout = testzip::file("dashboard.json", layoutNaming());
        hugeLayout.declaredSize = quint32(kMaxLayoutJsonSize + 1);
        QTest::newRow("layout past the bound") << archive({hugeLayout}) << "The dashboard layout is larger than 64 MiB.";
        QTest::newRow("escaping member") << archive({testzip::file("dashboard.json", layoutNaming()),
                                                     testzip::file("../escape.txt", "x")})
                                         << "Dashboard package contains an invalid path or link.";
        QTest::newRow("backslash") << archive({testzip::file("dashboard.json", layoutNaming()),
                                               testzip::file("images\\a.png", "x")})
                                   << "Dashboard package contains an invalid path or link.";
        testzip::Entry link = testzip::file("images/l.png", "/etc/passwd");
        link.unixMode = 0120777;
        QTest::newRow("link") << archive({testzip::file("dashboard.json", layoutNaming()), link})
                              << "Dashboard package contains an invalid path or link.";
        QTest::newRow("duplicate by case") << archive({testzip::file("dashboard.json", layoutNaming()),
                                                       testzip::file("Images/a.png", png),
                                                       testzip::file("images/A.png", png)})
                                           << "Dashboard package contains duplicate paths.";
        testzip::Entry huge = testzip::file(image, png);
        huge.declaredSize = quint32(kMaxPackageMemberSize + 1);
        QTest::newRow("member over 256 MiB")
            << archive({testzip::file("dashboard.json", layoutNaming()), huge})
            << "Dashboard package exceeds the asset size limit.";
        testzip::Entry half1 = testzip::file("images/1.png", png);
        half1.declaredSize = quint32(kMaxPackageMemberSize);
        testzip::Entry half2 = testzip::file("images/2.png", png);
        half2.declaredSize = quint32(kMaxPackageMemberSize);
        QTest::newRow("total over 512 MiB")
            << archive({testzip::file("dashboard.json", layoutNaming()), half1, half2, testzip::file("x", "y")})
            << "Dashboard package exceeds the asset size limit.";
        testzip::Entry badCrc = testzip::file(image, png);
        badCrc.crc = 1234;
        QTest::newRow("crc") << archive({testzip::file("dashboard.json", layoutNaming(image)), badCrc})
                             << "Dashboard package contains a damaged asset.";
        testzip::Entry longer = testzip::file(image, png, 0);
        longer.declaredSize = 3; // the member holds more than listed
        longer.compressedSize = 3;
        QTest::newRow("larger than listed")
            << archive({testzip::file("dashboard.json", layoutNaming(image)), longer})
            << "Dashboard package contains a damaged asset.";
        QTest::newRow("layout in other case") << archive({testzip::file("Dashboard.json", layoutNaming())})
                                              << "Dashboard package is damaged or missing dashboard.json.";
        QTest::newRow("not an archive") << QByteArray("PK\x03\x04 broken") << "Dashboard package is damaged or missing dashboard.json.";
        QTest::newRow("missing asset") << archive({testzip::file("dashboard.json", layoutNaming(image))})
                                       << "Dashboard package is missing asset: images/a.png";
        QTest::newRow("absolute asset") << archive({testzip::file("dashboard.json", layoutNaming("/etc/x.png"))})
                                        << "Dashboard package is missing asset: /etc/x.png";
        QTest::newRow("climbing asset") << archive({testzip::file("dashboard.json", layoutNaming("../x.png"))})
                                        << "Dashboard package is missing asset: ../x.png";
        QTest::newRow("no pages") << archive({testzip::file("dashboard.json", "{\"pages\": []}")})
                                  << "The dashboard has no pages or too many pages.";
    }
    void packageRules()
    {
        QFETCH(QByteArray, archive);
        QFETCH(QString, error);
        QCOMPARE(readError(archive), error);
        QCOMPARE(fileReadError(archive), error);
    }

    // Members larger than one reading piece, stored and deflated, read from
    // a file: the bytes whole and their digest the SHA-256 of the bytes.
    void largeMembersFromFile()
    {
        QByteArray noise(700 * 1000, Qt::Uninitialized);
        QRandomGenerator generator(7);
        generator.fillRange(reinterpret_cast<quint32 *>(noise.data()), noise.size() / 4);
        const QByteArray repeated = QByteArray("0123456789").repeated(90 * 1000);
        testzip::Archive archive;
        archive.entries = {testzip::file("dashboard.json", layoutNaming("images/a.png")),
                           testzip::file("images/a.png", noise, 0), testzip::file("images/b.png", repeated)};
        QTemporaryDir dir;
        QFile file(dir.filePath("big.vldash"));
        const QByteArray bytes = archive.build();
        QVERIFY(file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size());
        file.close();
        const DashboardBundle bundle = readBundle(QUrl::fromLocalFile(file.fileName()).toString());
        QVERIFY(bundle.packaged);
        QCOMPARE(bundle.baseFolder, QFileInfo(file.fileName()).absolutePath());
        for (const auto &[name, expected] : {std::pair{QStringLiteral("images/a.png"), noise},
                                             std::pair{QStringLiteral("images/b.png"), repeated}}) {
            QVERIFY(bundle.assets.at(name) == expected);
            QCOMPARE(bundle.assetDigests.at(name),
                     QString::fromLatin1(QCryptographicHash::hash(expected, QCryptographicHash::Sha256).toHex()));
        }
    }

    // Read with a sink, the members the layout names are handed over one at
    // a time as they are read, whether the layout comes first or last, and
    // the bundle holds none of them; the others are only checked.
    void membersGoToTheSinkOneByOne_data()
    {
        QTest::addColumn<bool>("layoutFirst");
        QTest::newRow("layout first") << true;
        QTest::newRow("layout last") << false;
    }

    void membersGoToTheSinkOneByOne()
    {
        QFETCH(bool, layoutFirst);
        const DashboardLayout layout = layoutOfTwoPictures();
        testzip::Archive archive;
        const auto document = testzip::file("dashboard.json", toJson(layout));
        archive.entries = {testzip::file("images/a.png", QByteArray(5000, 'a')),
                           testzip::file("images/b.png", QByteArray(6000, 'b')),
                           testzip::file("images/unused.png", QByteArray(7000, 'u'))};
        if (layoutFirst)
            archive.entries.prepend(document);
        else
            archive.entries.append(document);
        QTemporaryDir dir;
        QFile file(dir.filePath("pictures.vldash"));
        const QByteArray bytes = archive.build();
        QVERIFY(file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size());
        file.close();
        QStringList given;
        const DashboardBundle bundle = readBundle(file.fileName(), [&](const DashboardLayout &read, const QString &name,
                                                                       const QByteArray &data, const QString &digest) {
            QCOMPARE(read.pages.first().widgets.size(), 2);
            QCOMPARE(data, QByteArray(name == u"images/a.png" ? 5000 : 6000, name == u"images/a.png" ? 'a' : 'b'));
            QCOMPARE(digest, QString::fromLatin1(QCryptographicHash::hash(data, QCryptographicHash::Sha256).toHex()));
            given.append(name);
        });
        QCOMPARE(given, (QStringList{"images/a.png", "images/b.png"}));
        QVERIFY(bundle.assets.empty());
        QCOMPARE(bundle.assetDigests.size(), size_t(3));
        QCOMPARE(bundle.layout.pages.first().widgets.size(), 2);
        // A member the layout names is still required.
        archive.entries.removeAt(layoutFirst ? 2 : 1);
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(archive.build()) > 0);
        file.close();
        QVERIFY_THROWS_EXCEPTION(std::runtime_error,
                                 readBundle(file.fileName(), [](const DashboardLayout &, const QString &,
                                                                const QByteArray &, const QString &) {}));
    }

    // A listing hashes nothing; a reading of the file as it was checked
    // whole extracts, after the layout, only the members the layout names;
    // a file changed since is read whole again. Each member taken is hashed
    // once, its digest that of the bytes given.
    void aFileCheckedWholeIsReadForWhatItNames_data()
    {
        QTest::addColumn<bool>("layoutFirst");
        QTest::addColumn<QString>("reading");
        QTest::addColumn<qint64>("extracted");
        QTest::addColumn<qint64>("hashed");
        QTest::newRow("listing") << true << "listing" << qint64(4) << qint64(0);
        QTest::newRow("as listed, layout first") << true << "as listed" << qint64(3) << qint64(2);
        QTest::newRow("as listed, layout last") << false << "as listed" << qint64(4) << qint64(3);
        QTest::newRow("changed since its listing") << true << "changed" << qint64(4) << qint64(2);
        QTest::newRow("never listed") << true << "plain" << qint64(4) << qint64(2);
        // A listing that sets aside what it checked leaves nothing to
        // extract again: each member is inflated once, by the listing.
        QTest::newRow("as kept, layout first") << true << "as kept" << qint64(0) << qint64(2);
        QTest::newRow("as kept, layout last") << false << "as kept" << qint64(0) << qint64(3);
        QTest::newRow("changed since it was kept") << true << "kept, changed" << qint64(4) << qint64(2);
    }
    void aFileCheckedWholeIsReadForWhatItNames()
    {
        QFETCH(bool, layoutFirst);
        QFETCH(QString, reading);
        QFETCH(qint64, extracted);
        QFETCH(qint64, hashed);
        const DashboardLayout layout = layoutOfTwoPictures();
        const auto archive = [&](char fill) {
            testzip::Archive zip;
            zip.entries = {testzip::file("images/a.png", QByteArray(5000, fill)),
                           testzip::file("images/b.png", QByteArray(6000, 'b')),
                           testzip::file("images/unused.png", QByteArray(7000, 'u'))};
            const auto document = testzip::file("dashboard.json", toJson(layout));
            if (layoutFirst)
                zip.entries.prepend(document);
            else
                zip.entries.append(document);
            return zip.build();
        };
        QTemporaryDir dir;
        QFile file(dir.filePath("pictures.vldash"));
        QVERIFY(file.open(QIODevice::WriteOnly) && file.write(archive('a')) > 0);
        file.close();
        const DashboardBundle listed = readBundle(file.fileName(), dropMembers(), {.digests = false});
        QVERIFY(!listed.fileKey.isEmpty());
        QVERIFY(!listed.checked);
        // What a listing that keeps sets aside: every member a page names
        // and the layout, those before the layout too, as it inflates each
        // once; nothing is handed to its sink.
        const PackageWork beforeKept = packageWork();
        QStringList givenWhileKept;
        const DashboardBundle kept = readBundle(
            file.fileName(),
            [&givenWhileKept](const DashboardLayout &, const QString &name, const QByteArray &, const QString &) {
                givenWhileKept.append(name);
            },
            {.digests = false, .keep = true});
        QCOMPARE(packageWork().extracted - beforeKept.extracted, qint64(4));
        QCOMPARE(packageWork().hashed - beforeKept.hashed, qint64(0));
        QCOMPARE(givenWhileKept, QStringList());
        QVERIFY(kept.checked);
        QCOMPARE(kept.checked->fileKey(), listed.fileKey);
        QCOMPARE(kept.checked->members(), qsizetype(layoutFirst ? 3 : 4));
        QCOMPARE(kept.checked->holds(QStringLiteral("images/unused.png")), !layoutFirst);
        char fill = 'a';
        if (reading == u"changed" || reading == u"kept, changed") {
            // The same size and the same time of change.
            const QDateTime then = QFileInfo(file).lastModified();
            fill = 'A';
            QVERIFY(file.open(QIODevice::ReadWrite | QIODevice::Truncate) && file.write(archive(fill)) > 0);
            QVERIFY(file.setFileTime(then, QFileDevice::FileModificationTime));
            file.close();
        }
        PackageReading how;
        if (reading == u"listing")
            how.digests = false;
        else if (reading.startsWith(u"kept") || reading == u"as kept")
            how.checked = kept.checked;
        else if (reading != u"plain")
            how.checkedWhole = listed.fileKey;
        const CountedReading read = readCounted(file.fileName(), how, [fill](const QString &name) {
            return QByteArray(name == u"images/a.png" ? 5000 : 6000, name == u"images/a.png" ? fill : 'b');
        });
        QCOMPARE(read.given, (QStringList{"images/a.png", "images/b.png"}));
        QCOMPARE(read.extracted, extracted);
        QCOMPARE(read.hashed, hashed);
        QCOMPARE(read.bundle.assetDigests.size(), size_t(3));
    }

    // One page read alone takes, extracts and hashes only what that page
    // names, as listed or not; the others are checked when the file was
    // never checked whole, and every page must still find its members.
    void aPageReadAloneTakesWhatItNames_data()
    {
        QTest::addColumn<int>("page");
        QTest::addColumn<bool>("asListed");
        QTest::addColumn<QStringList>("taken");
        QTest::addColumn<qint64>("extracted");
        QTest::addColumn<qint64>("hashed");
        const QStringList both{"images/a.png", "images/b.png"};
        QTest::newRow("every page, as listed") << -1 << true << both << qint64(3) << qint64(2);
        QTest::newRow("first page, as listed") << 0 << true << QStringList{"images/a.png"} << qint64(2) << qint64(1);
        QTest::newRow("second page, as listed") << 1 << true << QStringList{"images/b.png"} << qint64(2) << qint64(1);
        QTest::newRow("a page it lacks, as listed") << 5 << true << QStringList{} << qint64(1) << qint64(0);
        QTest::newRow("every page, never listed") << -1 << false << both << qint64(4) << qint64(2);
        QTest::newRow("first page, never listed") << 0 << false << QStringList{"images/a.png"} << qint64(4) << qint64(1);
        QTest::newRow("second page, never listed") << 1 << false << QStringList{"images/b.png"} << qint64(4) << qint64(1);
    }
    void aPageReadAloneTakesWhatItNames()
    {
        QFETCH(int, page);
        QFETCH(bool, asListed);
        QFETCH(QStringList, taken);
        QFETCH(qint64, extracted);
        QFETCH(qint64, hashed);
        DashboardLayout layout = *fromJson(layoutNaming("images/a.png", "First"));
        DashboardPage second = layout.pages.first();
        second.id = QStringLiteral("p2");
        second.title = QStringLiteral("Second");
        second.widgets.first().id = QStringLiteral("w2");
        second.widgets.first().staticImagePath = QStringLiteral("images/b.png");
        layout.pages.append(second);
        testzip::Archive zip;
        zip.entries = {testzip::file("dashboard.json", toJson(layout)),
                       testzip::file("images/a.png", QByteArray(5000, 'a')),
                       testzip::file("images/b.png", QByteArray(6000, 'b')),
                       testzip::file("images/unused.png", QByteArray(7000, 'u'))};
        QTemporaryDir dir;
        QFile file(dir.filePath("pages.vldash"));
        QVERIFY(file.open(QIODevice::WriteOnly) && file.write(zip.build()) > 0);
        file.close();
        const DashboardBundle listed = readBundle(file.fileName(), dropMembers(), {.digests = false});
        PackageReading how{.page = page};
        if (asListed)
            how.checkedWhole = listed.fileKey;
        const CountedReading read = readCounted(file.fileName(), how, [](const QString &name) {
            return QByteArray(name == u"images/a.png" ? 5000 : 6000, name == u"images/a.png" ? 'a' : 'b');
        });
        QCOMPARE(read.given, taken);
        QCOMPARE(read.extracted, extracted);
        QCOMPARE(read.hashed, hashed);
        QCOMPARE(read.bundle.layout.pages.size(), 2);
        QCOMPARE(read.bundle.assetDigests.size(), size_t(3));

        // A member a page names that the package lacks is told whichever
        // page is read.
        testzip::Archive lacking;
        lacking.entries = {testzip::file("dashboard.json", toJson(layout)),
                           testzip::file("images/a.png", QByteArray(5000, 'a'))};
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(lacking.build()) > 0);
        file.close();
        QString error;
        try {
            readBundle(file.fileName(), dropMembers(), {.page = page});
        } catch (const std::runtime_error &thrown) {
            error = QString::fromUtf8(thrown.what());
        }
        QCOMPARE(error, QStringLiteral("Dashboard package is missing asset: images/b.png"));
    }

    // Members from other writers: stored, deflated, a data descriptor and
    // directory members.
    void foreignPackagesRead()
    {
        testzip::Archive archive;
        testzip::Entry described = testzip::file("images/a.png", "picture");
        described.flags |= 0x0008;
        described.localSizesZero = true;
        archive.entries = {testzip::file("dashboard.json", layoutNaming("images/a.png"), 0),
                           testzip::file("images/", QByteArray(), 0), described};
        const DashboardBundle bundle = readBundleBytes(archive.build(), "/tmp/x.vldash");
        QVERIFY(bundle.packaged);
        QCOMPARE(bundle.assets.at("images/a.png"), QByteArray("picture"));
        QCOMPARE(bundle.layout.pages.first().widgets.first().staticImagePath, QStringLiteral("images/a.png"));
    }

    void entryCount()
    {
        testzip::Archive archive;
        archive.entries.append(testzip::file("dashboard.json", layoutNaming(), 0));
        for (int i = 1; i < kMaxPackageEntries; ++i)
            archive.entries.append(testzip::file("images/" + QByteArray::number(i), QByteArray(), 0));
        QCOMPARE(readError(archive.build()), QString());
        archive.entries.append(testzip::file("images/extra", QByteArray(), 0));
        QCOMPARE(readError(archive.build()), QStringLiteral("Dashboard package has too many entries."));
    }

    // ".json" names are bare layouts; a ZIP archive is a package whatever it
    // holds; "<dsh" near the start counts only for other files.
    void readingOrder()
    {
        const QByteArray titled = layoutNaming(QString(), QStringLiteral("<dsh"));
        QCOMPARE(readBundleBytes(titled, "/tmp/export.JSON").layout.pages.first().title, QStringLiteral("<dsh"));
        testzip::Archive archive;
        archive.entries = {testzip::file("dashboard.json", titled, 0)};
        const DashboardBundle packaged = readBundleBytes(archive.build(), "/tmp/export.vldash");
        QVERIFY(packaged.packaged);
        QCOMPARE(packaged.layout.pages.first().title, QStringLiteral("<dsh"));
        QCOMPARE(readError(archive.build(), "/tmp/archive.json"),
                 QStringLiteral("This file does not contain a dashboard layout."));
        // Not a legacy document, though it names the root early.
        QVERIFY(readError("<dsh but no XML", "/tmp/old.dash").size() > 0);
    }

    void layoutChecks_data()
    {
        QTest::addColumn<QByteArray>("document");
        QTest::addColumn<QString>("error");
        QTest::newRow("array") << QByteArray("[]") << "This file does not contain a dashboard layout.";
        QTest::newRow("pages not array") << QByteArray("{\"pages\": {}}")
                                         << "This file does not contain a dashboard layout.";
        QTest::newRow("1000 pages") << pagesDocument(1000) << "";
        QTest::newRow("1001 pages") << pagesDocument(1001) << "The dashboard has no pages or too many pages.";
        QTest::newRow("5000 pages") << pagesDocument(5000) << "The dashboard has no pages or too many pages.";
        QByteArray padded = pagesDocument(1);
        padded.insert(1, QByteArray(kMaxLayoutJsonSize + 1 - padded.size(), ' '));
        QTest::newRow("past the size bound") << padded << "The dashboard layout is larger than 64 MiB.";
        padded.remove(1, 1);
        QTest::newRow("at the size bound") << padded << "";
        QTest::newRow("zero canvas") << QByteArray("{\"pages\": [{\"canvasWidth\": 0}]}")
                                     << "A dashboard page has invalid canvas dimensions.";
        QTest::newRow("negative position") << pagesDocument(1, {{"x", -50}, {"y", -1}}) << "";
        QTest::newRow("zero width") << pagesDocument(1, {{"width", 0}}) << "A dashboard widget has invalid dimensions.";
        // Past the reader's 1,024 levels, anywhere in the document.
        const auto nested = [](int levels) {
            return "{\"pages\": [{}], \"extra\": " + QByteArray(levels, '[') + QByteArray(levels, ']') + "}";
        };
        const QString deep = "This dashboard layout nests too deeply: a layout holds lists and objects at most "
                             "1,024 levels deep.";
        QTest::newRow("nested 1,000 levels") << nested(1000) << "";
        QTest::newRow("nested 2,000 levels") << nested(2000) << deep;
        QTest::newRow("nested 100,000 levels") << nested(100000) << deep;
        QTest::newRow("nested and cut off") << nested(5000).left(4000) << deep;
    }
    void layoutChecks()
    {
        QFETCH(QByteArray, document);
        QFETCH(QString, error);
        QString message;
        try {
            parseLayoutJson(document);
        } catch (const std::runtime_error &e) {
            message = QString::fromUtf8(e.what());
        }
        QCOMPARE(message, error);
    }

    // A dashboard file that is a named pipe or a device is refused as such,
    // without waiting on it; so is a bare layout file past the size bound,
    // before it is read.
    void fileRefusals_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("kind"); // a special file, or -1 for a sparse layout past the bound
        QTest::addColumn<QString>("error");
        QTest::newRow("pipe") << "in.vldash" << int(SpecialFile::Pipe) << "Not a regular file: %1";
        QTest::newRow("link to /dev/zero") << "in.vldash" << int(SpecialFile::LinkToZero) << "Not a regular file: %1";
        QTest::newRow("json pipe") << "in.json" << int(SpecialFile::Pipe) << "Not a regular file: %1";
        QTest::newRow("large layout") << "in.json" << -1 << "The dashboard layout is larger than 64 MiB.";
    }

    void fileRefusals()
    {
        QFETCH(QString, name);
        QFETCH(int, kind);
        QFETCH(QString, error);
        QTemporaryDir dir;
        const QString path = dir.filePath(name);
        if (kind < 0) {
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write("{\"pages\": [{}]}");
            file.close();
            QVERIFY(QFile::resize(path, kMaxLayoutJsonSize + 1));
        } else {
            QVERIFY(makeSpecialFile(path, SpecialFile(kind)));
        }
        QString message;
        try {
            readBundle(path);
        } catch (const std::runtime_error &e) {
            message = QString::fromUtf8(e.what());
        }
        QCOMPARE(message, error.contains(u'%') ? error.arg(path) : error);
    }

    // One bound on the widgets of one page, whichever form the file has;
    // the legacy reader counts the widgets left after stacked line graphs
    // merge. A widget counts what it needs most of, memory or time to show:
    // a readout 1 at any size; a table 5 and 50 times the share of its page
    // it covers; a dial gauge 1.4, or 1 and 28 times its share (and what
    // its pictures add), in percentage positions as well; a live graph 3
    // and 87 times it and a quarter for each channel, at least 12; a list
    // 1 and a quarter for each row; each picture 12 and 10 for each million
    // pixels it decodes to, at least those of its share of a page of
    // 3840 x 2160 when the pictures are not at hand.
    // The pages of a layout hold at most 20000 widgets and rows in all.
    void widgetBound_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("widgets"); // read, or -1 for the page's refusal, -2 for the layout's
        const int bound = kMaxPageWidgets;
        QCOMPARE(bound, 1000);
        QTest::newRow("pages each at the bound") << widgetsDocument({bound, bound}) << "in.json" << 2 * bound;
        QTest::newRow("a page past the bound") << widgetsDocument({600, bound + 1}) << "in.json" << -1;
        QTest::newRow("layout of 1000 pages") << widgetsDocument(QList<int>(1000, 2)) << "in.json" << 2000;
        QTest::newRow("layout at its records")
            << widgetsDocument(QList<int>(19, bound) << bound - 20) << "in.json" << 20 * bound - 20;
        QTest::newRow("layout past its records") << widgetsDocument(QList<int>(20, bound)) << "in.json" << -2;
        QTest::newRow("package at the bound") << packageOf(widgetsDocument({bound})) << "in.vldash" << bound;
        QTest::newRow("package past the bound") << packageOf(widgetsDocument({1, bound + 1})) << "in.vldash" << -1;
        QTest::newRow("page-sized readouts at the bound")
            << widgetsDocument({bound}, 1, 1920, 1080) << "in.json" << bound;
        QTest::newRow("tables at the bound") << widgetsDocument({185}, 9) << "in.json" << 185;
        QTest::newRow("tables past the bound") << widgetsDocument({186}, 9) << "in.json" << -1;
        QTest::newRow("page-sized gauges at the bound") << widgetsDocument({34}, 0, 1920, 1080) << "in.json" << 34;
        QTest::newRow("page-sized gauges past the bound") << widgetsDocument({35}, 0, 1920, 1080) << "in.json" << -1;
        const QJsonObject inPercent{{"usePercentagePosition", true}};
        QTest::newRow("page-sized gauges in percentage positions at the bound")
            << widgetsDocument({34}, 0, 1, 1, 1920, 1080, inPercent) << "in.json" << 34;
        QTest::newRow("page-sized gauges in percentage positions past the bound")
            << widgetsDocument({35}, 0, 1, 1, 1920, 1080, inPercent) << "in.json" << -1;
        QTest::newRow("999 page-sized gauges in percentage positions")
            << widgetsDocument({999}, 0, 1, 1, 1920, 1080, inPercent) << "in.json" << -1;
        // A picture counts 48 times the share of the page it is drawn over,
        // once for a picture widget, whatever its states; a bar's
        // background and end and a dial's face and needle each.
        const QJsonObject picture{{"isStaticImage", true}, {"staticImagePath", "p.png"}};
        QTest::newRow("page-sized pictures at the bound")
            << widgetsDocument({10}, 11, 1920, 1080, 1920, 1080, picture) << "in.json" << 10;
        QTest::newRow("page-sized pictures past the bound")
            << widgetsDocument({11}, 11, 1920, 1080, 1920, 1080, picture) << "in.json" << -1;
        QJsonArray states;
        for (int i = 0; i < 60; ++i)
            states.append(QJsonObject{{"imagePath", QStringLiteral("s%1.png").arg(i)}, {"threshold", i}, {"order", i}});
        QTest::newRow("page-sized pictures of 60 states at the bound")
            << widgetsDocument({10}, 11, 1920, 1080, 1920, 1080, {{"imageStates", states}}) << "in.json" << 10;
        QTest::newRow("page-sized pictures without a picture")
            << widgetsDocument({1000}, 11, 1920, 1080) << "in.json" << 1000;
        const QJsonObject barArt{{"barBackgroundImagePath", "b.png"}, {"barEndImagePath", "e.png"}};
        QTest::newRow("page-sized bars with pictures at the bound")
            << widgetsDocument({5}, 3, 1920, 1080, 1920, 1080, barArt) << "in.json" << 5;
        QTest::newRow("page-sized bars with pictures past the bound")
            << widgetsDocument({6}, 3, 1920, 1080, 1920, 1080, barArt) << "in.json" << -1;
        const QJsonObject dialArt{{"gaugeBackgroundImagePath", "f.png"}, {"gaugeNeedleImagePath", "n.png"}};
        QTest::newRow("page-sized dials with pictures at the bound")
            << widgetsDocument({5}, 0, 1920, 1080, 1920, 1080, dialArt) << "in.json" << 5;
        QTest::newRow("page-sized dials with pictures past the bound")
            << widgetsDocument({6}, 0, 1920, 1080, 1920, 1080, dialArt) << "in.json" << -1;
        QJsonObject doubledFace{{"gaugeBackgroundImagePath", "f.png"}, {"gaugeBackgroundScaleX", 200},
                                {"gaugeBackgroundScaleY", 200}};
        QTest::newRow("page-sized dials with faces drawn twice as large past the bound")
            << widgetsDocument({5}, 0, 1920, 1080, 1920, 1080, doubledFace) << "in.json" << -1;
        QJsonArray rows;
        for (int i = 0; i < 100; ++i)
            rows.append(QJsonObject{{"channelName", "rpm"}});
        // A channel's row is refreshed at every live tick, as a readout is.
        QTest::newRow("channel lists of 100 rows at the bound")
            << widgetsDocument({9}, 7, 0, 0, 1920, 1080, {{"channelListItems", rows}}) << "in.json" << 9;
        QTest::newRow("channel lists of 100 rows past the bound")
            << widgetsDocument({10}, 7, 0, 0, 1920, 1080, {{"channelListItems", rows}}) << "in.json" << -1;
        QTest::newRow("scalar lists of 100 rows at the bound")
            << widgetsDocument({38}, 8, 0, 0, 1920, 1080, {{"scalarListItems", rows}}) << "in.json" << 38;
        QTest::newRow("scalar lists of 100 rows past the bound")
            << widgetsDocument({39}, 8, 0, 0, 1920, 1080, {{"scalarListItems", rows}}) << "in.json" << -1;
        QTest::newRow("page-sized live graphs at the bound")
            << widgetsDocument({11, 11}, 13, 1920, 1080) << "in.json" << 22;
        QTest::newRow("page-sized live graphs past the bound")
            << widgetsDocument({11, 12}, 13, 1920, 1080) << "in.json" << -1;
        QTest::newRow("live graphs of four channels past the bound")
            << widgetsDocument({11}, 13, 1920, 1080, 1920, 1080, {{"graphChannels", QJsonArray{"a", "b", "c", "d"}}})
            << "in.json" << -1;
        QTest::newRow("page-sized live graphs of a larger page at the bound")
            << widgetsDocument({11}, 13, 3840, 2160, 3840, 2160) << "in.json" << 11;
        QTest::newRow("live graphs past the page past the bound")
            << widgetsDocument({24}, 13, 3840, 2160) << "in.json" << -1;
        // A legacy readout is a numeric readout: 1.3.
        QTest::newRow(".dash at the bound") << legacyDocument(769, 1, "Basic Readout") << "in.dash" << 769;
        QTest::newRow(".dash past the bound") << legacyDocument(770, 1, "Basic Readout") << "in.dash" << -1;
        QTest::newRow(".dash of gauges at the bound") << legacyDocument(714) << "in.dash" << 714;
        QTest::newRow(".dash of gauges past the bound") << legacyDocument(715) << "in.dash" << -1;
        QTest::newRow(".dash far past the bound") << legacyDocument(50 * bound) << "in.dash" << -1;
        QTest::newRow(".dash of stacked line graphs") << legacyDocument(320, 4, "Line Graph") << "in.dash" << 80;
        QTest::newRow(".dash of stacked line graphs past it")
            << legacyDocument(1600, 4, "Line Graph") << "in.dash" << -1;
        QTest::newRow(".dash of line graphs past it") << legacyDocument(4 * bound + 4, 4, "Line Graph") << "in.dash"
                                                      << -1;
    }
    void widgetBound()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, name);
        QFETCH(int, widgets);
        const QString sentence =
            widgets == -1 ? QStringLiteral("A dashboard page has more widgets than it can show: up to 1000 readouts, "
                                           "bars or buttons a page, but fewer tables, curves, live graphs, gauges, lists and "
                                           "widgets with pictures, the fewer the larger they are and the more cells, rows "
                                           "or pictures they show.")
            : widgets == -2
                ? QStringLiteral("The dashboard is too large: up to 1000 pages and 20000 widgets and list rows in all.")
                : QString();
        QCOMPARE(readError(bytes, "/tmp/" + name), sentence);
        QCOMPARE(fileReadError(bytes, name), sentence);
        if (widgets >= 0) {
            qsizetype read = 0;
            for (const DashboardPage &page : readBundleBytes(bytes, "/tmp/" + name).layout.pages)
                read += page.widgets.size();
            QCOMPARE(read, qsizetype(widgets));
        }
    }

    // With the pictures at hand, a picture's time follows the pixels it
    // decodes to, whatever size it is drawn at: the most a page holds of
    // small widgets drawing pictures that decode to the 128 MiB a picture
    // may take (8192 x 4096), which read and decode in about 0.8 s each, is
    // two pictures, where counting them by the size drawn let 73 of them
    // (or 37 bars or dials with two each) onto one page. Pictures of
    // 1024 x 768 count 21, and a picture the lookup does not know counts by
    // the size it is drawn. A PNG of 16 bits a channel or an interlaced one
    // decodes slower a pixel, and a picture whose header walks millions of
    // blocks (a GIF of a long comment) takes that walk's time as well.
    void picturesCountThePixelsTheyDecodeTo_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QJsonObject>("members");
        QTest::addColumn<qint64>("pixels");
        QTest::addColumn<bool>("deep");
        QTest::addColumn<bool>("interlaced");
        QTest::addColumn<qint64>("headerSteps");
        QTest::addColumn<int>("atBound");
        const QJsonObject picture{{"isStaticImage", true}, {"staticImagePath", "p.png"}};
        const QJsonObject barArt{{"barBackgroundImagePath", "b.png"}, {"barEndImagePath", "e.png"}};
        const QJsonObject dialArt{{"gaugeBackgroundImagePath", "f.png"}, {"gaugeNeedleImagePath", "n.png"}};
        const qint64 atDecodeBound = 8192LL * 4096;
        const qint64 side4096 = 4096LL * 4096;
        const qint64 none = 0;
        QTest::newRow("pictures at the decode bound") << 11 << picture << atDecodeBound << false << false << none << 2;
        QTest::newRow("bars with pictures at the decode bound")
            << 3 << barArt << atDecodeBound << false << false << none << 1;
        QTest::newRow("dials with pictures at the decode bound")
            << 0 << dialArt << atDecodeBound << false << false << none << 1;
        QTest::newRow("pictures of 1024 x 768") << 11 << picture << 1024LL * 768 << false << false << none << 47;
        QTest::newRow("bars with pictures of 1024 x 768") << 3 << barArt << 1024LL * 768 << false << false << none << 24;
        QTest::newRow("pictures not at hand, by the size drawn") << 11 << picture << none << false << false << none << 72;
        QTest::newRow("plain pictures of 4096 x 4096") << 11 << picture << side4096 << false << false << none << 5;
        QTest::newRow("16-bit pictures of 4096 x 4096") << 11 << picture << side4096 << true << false << none << 3;
        QTest::newRow("interlaced pictures of 4096 x 4096") << 11 << picture << side4096 << false << true << none << 3;
        QTest::newRow("interlaced 16-bit pictures of 4096 x 4096")
            << 11 << picture << side4096 << true << true << none << 1;
        QTest::newRow("GIFs of 16 x 16 after 4 million comment blocks")
            << 11 << picture << 16LL * 16 << false << false << (qint64(1) << 22) << 37;
    }
    void picturesCountThePixelsTheyDecodeTo()
    {
        QFETCH(int, kind);
        QFETCH(QJsonObject, members);
        QFETCH(qint64, pixels);
        QFETCH(bool, deep);
        QFETCH(bool, interlaced);
        QFETCH(qint64, headerSteps);
        QFETCH(int, atBound);
        ShownContent shown;
        const ShownPicture decoded{.pixels = pixels, .deep = deep, .interlaced = interlaced, .headerSteps = headerSteps};
        shown.pictures = [decoded](const QString &) { return decoded; };
        const auto accepted = [&](int count) {
            const QJsonArray pages =
                QJsonDocument::fromJson(widgetsDocument({count}, kind, 192, 108, 1920, 1080, members))
                    .object()
                    .value("pages")
                    .toArray();
            try {
                checkLayoutDocument(pages, shown);
                return true;
            } catch (const TooManyWidgets &) {
                return false;
            }
        };
        QVERIFY(accepted(atBound));
        QVERIFY(!accepted(atBound + 1));
    }

    void activeIndexClamped()
    {
        QJsonObject document = QJsonDocument::fromJson(pagesDocument(3)).object();
        document.insert("activePageIndex", 9);
        QCOMPARE(parseLayoutJson(QJsonDocument(document).toJson()).activePageIndex, 2);
    }

    void safePaths_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<bool>("safe");
        QTest::newRow("member") << "images/a.png" << true;
        QTest::newRow("empty segment") << "images//a.png" << true;
        QTest::newRow("empty") << "" << false;
        QTest::newRow("absolute") << "/a.png" << false;
        QTest::newRow("colon") << "c:a.png" << false;
        QTest::newRow("dot") << "images/./a.png" << false;
        QTest::newRow("dot dot") << "a/../b" << false;
        QTest::newRow("nul") << QString("a") + QChar(0) << false;
    }
    void safePaths()
    {
        QFETCH(QString, path);
        QFETCH(bool, safe);
        QCOMPARE(isSafePackagePath(path), safe);
    }

    void memberNames()
    {
        QVERIFY(packageMemberName("x.WAV", "a").startsWith("audio/"));
        QVERIFY(packageMemberName("x.aac", "a").startsWith("images/"));
        QVERIFY(packageMemberName("x.PNG", "a").endsWith(".png"));
        QVERIFY(!packageMemberName("README", "a").contains(u'.'));
    }
};

QTEST_MAIN(DashboardPackageTest)
#include "tst_dashboardpackage.moc"
