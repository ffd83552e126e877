// The asset primitives: the adoption rule for outside files, links in and
// out of the project, the content-addressed store and the size limit.

#include "dash/DashboardAssets.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>
#include <QCryptographicHash>

#include <memory>

using namespace vl::dash;

namespace {

// Creates missing folders on the way and returns the path, so that a test can write a file and
// name it in one expression. A failure ends the whole test program, since the checks after it
// would mean nothing.
QString writeFile(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        qFatal("cannot write %s", qPrintable(path));
    return path;
}

// The path sits in the background of the only page, the field the other helpers and tests read
// back.
DashboardLayout layoutNaming(const QString &path)
{
    DashboardLayout layout;
    DashboardPage page;
    page.backgroundImagePath = path;
    layout.pages = {page};
    return layout;
}

// Adopts with no picked files. The layout is taken by value because adopt() rewrites its paths in
// place, and the caller's copy stays as it was.
QString adopted(DashboardLayout layout, const QString &project)
{
    dashboardAssets::adopt(layout, project);
    return *layout.pages.first().backgroundImagePath;
}

// Works out the expected stored path from the content alone, independently of the store. The
// extension is passed with its dot, or empty for a name without one.
QString digestName(const QByteArray &bytes, const QString &extension)
{
    return QStringLiteral("dashboard_assets/") +
           QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex()) + extension;
}

} // namespace

// Every test works on two sibling folders, a project and an outside one, and judges adoption by
// the path left in the layout and by whether dashboard_assets appeared in the project.
class DashboardAssetsTest : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test calls this before each test function and each data row, so no stored asset carries
    // over from one to the next.
    void init()
    {
        m_root = std::make_unique<QTemporaryDir>();
        QVERIFY(m_root->isValid());
        m_project = m_root->filePath("project");
        m_outside = m_root->filePath("outside");
        QDir().mkpath(m_project);
        QDir().mkpath(m_outside);
    }

    // An outside file the user did not just pick keeps its text and is never
    // read, a picture or sound as much as anything else; a picked one is
    // copied in whatever it is.
    void adoptionRule_data()
    {
        QTest::addColumn<QString>("name");
        // Serves as input and expectation: it decides whether the file is put in the picked set
        // and also whether a copy must result.
        QTest::addColumn<bool>("copied");
        QTest::newRow("png") << "logo.PNG" << false;
        QTest::newRow("wav") << "alarm.wav" << false;
        QTest::newRow("key file") << "secret.key" << false;
        QTest::newRow("no extension") << "README" << false;
        QTest::newRow("picked png") << "logo.PNG" << true;
        QTest::newRow("picked key file") << "secret.key" << true;
    }
    void adoptionRule()
    {
        QFETCH(QString, name);
        QFETCH(bool, copied);
        const QByteArray bytes("bytes of " + name.toUtf8());
        const QString path = writeFile(QDir(m_outside).filePath(name), bytes);
        DashboardLayout layout = layoutNaming(path);
        dashboardAssets::adopt(layout, m_project, copied ? QSet<QString>{path} : QSet<QString>{});
        const QString result = *layout.pages.first().backgroundImagePath;
        // A picked logo.PNG must end up under its digest with ".png", as the extension is cleaned
        // to lower case; without the pick the text stays exactly as given.
        QCOMPARE(result, copied ? digestName(bytes, "." + dashboardAssets::cleanedExtension(name)) : path);
        // The store folder must not even be created when nothing is copied.
        QCOMPARE(QDir(m_project).exists("dashboard_assets"), copied);
    }

    void pathsThatAreNeverRead()
    {
        // The file really exists, so the climbing path below stays unchanged because of the rule
        // and not because there is nothing to find.
        writeFile(QDir(m_outside).filePath("x.png"), "png");
        const QString climbing = m_project + QStringLiteral("/../outside/x.png");
        QCOMPARE(adopted(layoutNaming(climbing), m_project), climbing);
        QCOMPARE(adopted(layoutNaming("/proc/self/environ"), m_project), QStringLiteral("/proc/self/environ"));
        QCOMPARE(adopted(layoutNaming(m_outside), m_project), m_outside); // a folder
        QCOMPARE(adopted(layoutNaming("missing.png"), m_project), QStringLiteral("missing.png"));
        QCOMPARE(adopted(layoutNaming("https://example.invalid/x.png"), m_project),
                 QStringLiteral("https://example.invalid/x.png"));
        // One check at the end covers all the paths above, as any copy would have created the
        // folder.
        QVERIFY(!QDir(m_project).exists("dashboard_assets"));
    }

    // The picked set is the user's choice: copied whatever its extension.
    void pickedFilesAreCopied()
    {
        const QString path = writeFile(QDir(m_outside).filePath("face.dat"), "face");
        DashboardLayout layout = layoutNaming(path);
        dashboardAssets::adopt(layout, m_project, {path});
        QCOMPARE(*layout.pages.first().backgroundImagePath, digestName("face", ".dat"));
    }

    void insideFilesAndLinks()
    {
        writeFile(QDir(m_project).filePath("logos/x.png"), "inside");
        // A path inside the project is reduced to its shortest relative form, and a file URL to
        // the same file gives the same text. Inside files are referred to where they are, not
        // copied.
        QCOMPARE(adopted(layoutNaming("logos/../logos/x.png"), m_project), QStringLiteral("logos/x.png"));
        QCOMPARE(adopted(layoutNaming(QUrl::fromLocalFile(m_project + "/logos/x.png").toString()), m_project),
                 QStringLiteral("logos/x.png"));
        // A link inside pointing out leads to an outside file: not read.
        const QString target = writeFile(QDir(m_outside).filePath("real.bin"), "linked");
        // The link's own name lies inside the project, so this shows that the target decides and
        // not the place of the link.
        QVERIFY(QFile::link(target, QDir(m_project).filePath("link.png")));
        QCOMPARE(adopted(layoutNaming("link.png"), m_project), QStringLiteral("link.png"));
        QVERIFY(!QDir(m_project).exists("dashboard_assets"));
        // A link outside pointing in is taken as the inside file.
        QVERIFY(QFile::link(QDir(m_project).filePath("logos/x.png"), QDir(m_outside).filePath("in.png")));
        // Here too the target decides: the outside name is replaced by the project path of the
        // file it leads to.
        QCOMPARE(adopted(layoutNaming(QDir(m_outside).filePath("in.png")), m_project), QStringLiteral("logos/x.png"));
    }

    void storeDeduplicatesAndRefusesConflicts()
    {
        // The same bytes in two folders, with the extension in different case, have to share one
        // stored file.
        const QString a = writeFile(QDir(m_outside).filePath("a/same.png"), "same");
        const QString b = writeFile(QDir(m_outside).filePath("b/same.PNG"), "same");
        DashboardLayout layout = layoutNaming(a);
        DashboardWidget widget = defaultWidget();
        widget.staticImagePath = b;
        widget.gaugeNeedleImagePath = a;
        layout.pages.first().widgets = {widget};
        dashboardAssets::adopt(layout, m_project, {a, b}); // both just picked
        // Two different fields named two different files, yet both must now hold the same stored
        // path.
        QCOMPARE(layout.pages.first().widgets.first().staticImagePath, *layout.pages.first().backgroundImagePath);
        QCOMPARE(QDir(m_project + "/dashboard_assets").entryList(QDir::Files).size(), 1);

        const QString name = dashboardAssets::storeAsset(m_project, "x.jpg", "other");
        // The name depends on content and extension only, so storing the same bytes as y.jpg
        // returns the existing asset.
        QCOMPARE(dashboardAssets::storeAsset(m_project, "y.jpg", "other"), name);
        // Other sizes and the same size with other bytes.
        for (const QByteArray &tampered : {QByteArray("tampered"), QByteArray("othe"), QByteArray("OTHER")}) {
            // Overwrites the stored file behind the store's back, so its content no longer fits
            // its name. Storing "other" again must then throw and name the file.
            writeFile(QDir(m_project).filePath(name), tampered);
            try {
                dashboardAssets::storeAsset(m_project, "x.jpg", "other");
                QFAIL(tampered.constData());
            } catch (const std::runtime_error &error) {
                QCOMPARE(QString::fromUtf8(error.what()),
                         QStringLiteral("An existing asset has conflicting content: %1").arg(QDir(m_project).filePath(name)));
            }
        }
        // Empty content is a valid asset, and a name without an extension gives a stored name
        // without a trailing dot.
        QCOMPARE(dashboardAssets::storeAsset(m_project, "README", QByteArray()), digestName(QByteArray(), QString()));
    }

    // The rows pin down the cleaning: only the last suffix counts, letters become lower case, and
    // characters such as a dash or a non-ASCII letter are dropped, so "jp-g" gives "jpg".
    void cleanedExtensions_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("extension");
        QTest::newRow("upper") << "Gauge.PNG" << "png";
        QTest::newRow("dash inside") << "photo.jp-g" << "jpg";
        QTest::newRow("last suffix") << "backup.tar.gz" << "gz";
        QTest::newRow("none") << "README" << "";
        QTest::newRow("non-ascii") << QString::fromUtf8("x.ÄB") << "b";
    }
    void cleanedExtensions()
    {
        QFETCH(QString, name);
        QFETCH(QString, extension);
        QCOMPARE(dashboardAssets::cleanedExtension(name), extension);
    }

    // Sparse files of exactly the limit and one byte more.
    void sizeLimit()
    {
        const QString exact = QDir(m_outside).filePath("exact.png");
        const QString over = QDir(m_outside).filePath("over.png");
        for (const auto &[path, size] :
             {std::pair{exact, dashboardAssets::kMaxAssetSize}, std::pair{over, dashboardAssets::kMaxAssetSize + 1}}) {
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            // Setting the length without writing data keeps the test quick even for files at the
            // limit.
            QVERIFY(file.resize(size));
        }
        // The limit itself is still allowed; a single byte more must throw.
        QCOMPARE(dashboardAssets::readAsset(exact).size(), dashboardAssets::kMaxAssetSize);
        QVERIFY_THROWS_EXCEPTION(std::runtime_error, dashboardAssets::readAsset(over));
        try {
            // A folder exists but cannot be read as a file, and the message has to name its path.
            dashboardAssets::readAsset(m_outside);
        } catch (const std::runtime_error &error) {
            QCOMPARE(QString::fromUtf8(error.what()), QStringLiteral("Cannot read asset: %1").arg(m_outside));
        }
    }

private:
    // Held by pointer so that init() can replace it; the old folder is deleted from disk when that
    // happens.
    std::unique_ptr<QTemporaryDir> m_root;
    QString m_project;
    QString m_outside;
};

// Supplies main() and runs the private slots as tests. The class is declared in a source file, so
// its moc code is included after it.
QTEST_MAIN(DashboardAssetsTest)
#include "tst_dashboardassets.moc"
