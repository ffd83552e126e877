/*
 * Runs one scenario as a chain of steps that stops at the first failure and reports on stderr. The
 * controller's block list is read once near the start, and later steps index into it: the first
 * block has a range overwritten, the last one is the output channels. The window found by
 * openWindow() serves the steps after it, so the order in run() is fixed. The tour mostly changes
 * view properties and takes grabs, while the overwrite step compares what the dialog did with what
 * the controller holds.
 */
#include "selftest/firmware/MemoryMapSmoke.h"

#include "appcontroller/AppController.h"
#include "selftest/firmware/MemoryMapSummary.h"
#include "selftest/SmokeProjectCopy.h"

#include <QDir>
#include <QGuiApplication>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <memory>

namespace {

// These two belong together: tourWindow() sets zoom level 7 and expects the window to report 2048
// bytes per row, so a change to the window's zoom levels must be matched here.
constexpr int kOverviewZoom = 7;
constexpr int kOverviewBytesPerRow = 2048;

// State shared by the steps of one run. The destructor closes the controller's project, so an
// instance has a single owner and cannot be copied.
class MemoryMapRun
{
public:
    explicit MemoryMapRun(AppController &app) : m_app(app), m_driver(memoryMapHelpers()) {}
    MemoryMapRun(const MemoryMapRun &) = delete;
    MemoryMapRun &operator=(const MemoryMapRun &) = delete;
    // A copied project is closed before its folder goes.
    ~MemoryMapRun()
    {
        // The folder test leaves a project alone that was open before the run. The folder is a
        // member, so it is removed only after this body has finished. An exception leaving a
        // destructor would end the program, so it is caught and reported here.
        try {
            if (m_copyFolder && m_app.hasProject())
                m_app.closeProject();
        } catch (...) {
            std::fprintf(stderr, "memory map: closing the copied project failed\n");
        }
    }

    bool run();

private:
    // Returns false so that a step can report its reason and stop in one statement.
    bool fail(const QString &reason) const
    {
        m_driver.reportFailure(reason);
        return false;
    }
    bool openNamedProject();
    bool summarizeBlocks();
    bool openWindow();
    bool tourWindow();
    bool overwriteSelection();
    void showOutputChannels();
    void shot(const QString &name) const;
    // Needs m_window, so it can be called only after openWindow() has succeeded.
    QQuickItem *item(const QString &name) const { return m_driver.findItem(m_window->contentItem(), name); }
    // A side panel that is not found is passed over without failing the run; no later check reads
    // the tab.
    void setSideTab(const char *tab) const
    {
        if (QQuickItem *side = item(QStringLiteral("memoryMapSide")))
            side->setProperty("tab", QString::fromLatin1(tab));
    }
    void setZoom(int level) const { UiDriver::invokeNamed(m_window, "setZoom", QVariant(level)); }

    AppController &m_app;
    UiDriver m_driver;
    std::unique_ptr<QTemporaryDir> m_copyFolder;
    // Snapshot taken by summarizeBlocks() before anything is overwritten. It is not refreshed, so
    // later steps use it for positions and sizes, not for current bytes.
    QVariantList m_blocks;
    // Borrowed from the application's window list and not deleted here; null until openWindow()
    // finds it.
    QQuickWindow *m_window = nullptr;
    // Empty means no grabs. It is read from the environment in tourWindow(), so shot() does
    // nothing before that.
    QString m_evidence;
    // The range chosen by overwriteSelection(): block number, offset of the first byte and length
    // in bytes.
    int m_number = 0;
    int m_start = 0;
    int m_length = 0;
};

// With the variable unset this succeeds and the run uses whatever project is already open.
bool MemoryMapRun::openNamedProject()
{
    const QString named = qEnvironmentVariable("VL_MEMORY_MAP_PROJECT");
    if (named.isEmpty())
        return true;
    m_copyFolder = std::make_unique<QTemporaryDir>();
    // An invalid folder also yields an empty path, so the test below covers both a missing folder
    // and a failed copy.
    const QString copy = m_copyFolder->isValid() ? offlineProjectCopy(named, m_copyFolder->path()) : QString();
    if (copy.isEmpty() || !m_app.openProject(copy))
        return fail(QStringLiteral("open ") + named);
    return true;
}

bool MemoryMapRun::summarizeBlocks()
{
    m_blocks = m_app.memoryMap();
    if (m_blocks.isEmpty())
        return fail(QStringLiteral("no pages"));
    const QVariantMap last = m_blocks.last().toMap();
    // Number -1 marks the output channel block, which must come last because showOutputChannels()
    // selects the last index. A missing number reads as 0 and fails here too.
    if (last.value(QStringLiteral("number")).toInt() != -1 || last.value(QStringLiteral("fields")).toList().isEmpty())
        return fail(QStringLiteral("output channel block missing"));
    for (const QVariant &value : m_blocks) {
        const QVariantMap block = value.toMap();
        const QString label = block.value(QStringLiteral("label")).toString();
        const MemoryBlockSummary summary = summarizeMemoryBlock(block);
        // Checked before printing, so a block with a wrong owner gives a failure line instead of
        // figures.
        if (summary.uncoveredByte >= 0)
            return fail(QStringLiteral("%1 byte %2 owned by a field that does not cover it")
                            .arg(label)
                            .arg(summary.uncoveredByte));
        // Held in a local because both calls below use its character pointer; a temporary would be
        // gone after the first statement.
        const QByteArray name = label.toLocal8Bit();
        std::fprintf(stderr,
                     "memory map: %s gaps: %d of 1 byte, %d of 2, %d of 3, %d of 4+, largest %d; biggest "
                     "unreferenced: %s\n",
                     name.constData(), summary.gaps[0], summary.gaps[1], summary.gaps[2], summary.gaps[3],
                     summary.largestGap, summary.biggestUnreferenced.toLocal8Bit().constData());
        std::fprintf(stderr,
                     "memory map: %s: %d bytes, %lld entries, %d used, %d unused, %d unreferenced entries freeing %d "
                     "bytes, %lld overlapping bytes\n",
                     name.constData(), block.value(QStringLiteral("declaredSize")).toInt(),
                     static_cast<long long>(block.value(QStringLiteral("fields")).toList().size()), summary.used,
                     summary.unused, summary.unreferencedEntries, summary.unreferencedBytes,
                     static_cast<long long>(block.value(QStringLiteral("conflicts")).toList().size()));
    }
    return true;
}

void MemoryMapRun::shot(const QString &name) const
{
    if (m_evidence.isEmpty())
        return;
    QDir().mkpath(m_evidence);
    // Gives the window time to repaint before the grab. Without an evidence folder the function
    // has already returned, so a step that needs time to settle must do its own waiting.
    m_driver.waitMs(400);
    UiDriver::grabPng(m_evidence, m_window, QStringLiteral("memory-map-") + name);
}

bool MemoryMapRun::openWindow()
{
    m_app.runCommand(QStringLiteral("memory-address-report"));
    m_driver.waitMs(600);
    QWindow *found = nullptr;
    for (QWindow *window : QGuiApplication::topLevelWindows()) {
        if (window->objectName() == QLatin1String("memoryAddressWindow"))
            found = window;
    }
    // The cast gives null both for no match and for a window that is not a Quick window, so one
    // test handles both.
    m_window = qobject_cast<QQuickWindow *>(found);
    if (!m_window || !m_window->isVisible())
        return fail(QStringLiteral("window did not open"));
    // The size also settles the map's width, from which tourWindow() computes its hover point, so
    // the layout gets time to follow.
    m_window->resize(1440, 900);
    m_driver.waitMs(600);
    return true;
}

bool MemoryMapRun::tourWindow()
{
    QQuickItem *map = item(QStringLiteral("memoryMap"));
    if (!map || map->property("count").toInt() <= 0)
        return fail(QStringLiteral("map has no rows"));
    m_evidence = qEnvironmentVariable("VL_WIDGET_EVIDENCE_DIR");
    shot(QStringLiteral("page1"));

    // Mouse events go to the window, so the point is converted from map to scene coordinates. A
    // map 1080 wide gives x = 1000 * 0.3 + 64 = 364, at y = 84.
    const QPointF hover = map->mapToScene(QPointF((map->width() - 80) * 0.3 + 64, 84));
    m_driver.sendMouse(m_window, hover, Qt::NoButton, Qt::NoButton, QEvent::MouseMove, 0);
    m_driver.waitMs(700);
    shot(QStringLiteral("hover"));
    // Moves the pointer to the window's corner so that the hover state does not carry over into
    // the next grabs.
    m_driver.sendMouse(m_window, QPointF(5, 5), Qt::NoButton, Qt::NoButton, QEvent::MouseMove, 0);

    setZoom(kOverviewZoom);
    m_driver.waitMs(500);
    // Reads the result back from the window, which shows that the zoom call took effect and not
    // merely that it was made.
    if (m_window->property("bytesPerRow").toInt() != kOverviewBytesPerRow)
        return fail(QStringLiteral("zoom out"));
    shot(QStringLiteral("overview"));

    m_window->setProperty("wasteOnly", true);
    setSideTab("waste");
    setZoom(5);
    shot(QStringLiteral("waste"));
    // The waste filter is switched off again so that the search grab shows the whole map.
    m_window->setProperty("wasteOnly", false);
    setSideTab("biggest");

    QQuickItem *search = item(QStringLiteral("memoryMapSearch"));
    if (!search)
        return fail(QStringLiteral("search field"));
    search->setProperty("text", QStringLiteral("rpm"));
    setZoom(2);
    UiDriver::invokeNamed(m_window, "jumpToMatch");
    shot(QStringLiteral("search"));
    // Cleared so that the search does not carry over into the overwrite step.
    search->setProperty("text", QString());
    return true;
}

// Picks a range in the first block, makes its bytes differ from zero, saves, then lets the dialog
// write zeros and checks the bytes through the controller. Seeding and saving must come before the
// dialog opens, or the final checks would prove nothing.
bool MemoryMapRun::overwriteSelection()
{
    const QVariantMap first = m_blocks.first().toMap();
    const QVariantList fields = first.value(QStringLiteral("fields")).toList();
    if (fields.isEmpty())
        return fail(QStringLiteral("%1 has no entries to select").arg(first.value(QStringLiteral("label")).toString()));
    // Indexes of the first and last matching entries, both inclusive. Matches at 12, 13 and 15
    // give 12 to 15, so entry 14 is overwritten as well.
    int from = -1;
    int to = -1;
    for (int i = 0; i < fields.size(); ++i) {
        if (fields.at(i).toMap().value(QStringLiteral("name")).toString().startsWith(QLatin1String("tpsError"))) {
            if (from < 0)
                from = i;
            to = i;
        }
    }
    if (from < 0) {
        from = 0;
        // Without a match the first two entries are taken, or the only one: with size 1 the
        // minimum of 1 and 0 is 0.
        to = std::min(1, int(fields.size()) - 1);
    }
    const QVariantMap firstField = fields.at(from).toMap();
    const QVariantMap lastField = fields.at(to).toMap();
    m_number = first.value(QStringLiteral("number")).toInt();
    m_start = firstField.value(QStringLiteral("offset")).toInt();
    // Exclusive end. A first entry at offset 100 and a last one at 106 with length 2 give end 108
    // and a length of 8.
    const int end = lastField.value(QStringLiteral("offset")).toInt() + lastField.value(QStringLiteral("length")).toInt();
    m_length = end - m_start;
    // Page 0 corresponds to the first block, the one the range was taken from.
    m_window->setProperty("pageIndex", 0);
    setZoom(1);
    m_window->setProperty("selStart", m_start);
    m_window->setProperty("selEnd", end);
    // Untyped parameters of a QML function are QVariants, so the integers must be wrapped for the
    // call to match.
    QMetaObject::invokeMethod(m_window, "jumpTo", Q_ARG(QVariant, m_start), Q_ARG(QVariant, from));
    shot(QStringLiteral("selection"));

    QObject *dialog = m_window->findChild<QObject *>(QStringLiteral("memoryMapOverwriteDialog"));
    if (!dialog)
        return fail(QStringLiteral("overwrite dialog"));
    // The zeros must change every selected byte, or the checks below could
    // not fail: a byte that is already 00 is first set to 01.
    const QString zeros = QStringLiteral("00 ").repeated(m_length).trimmed();
    // The bytes are hex pairs with one space between them, the same form as the zeros above. For
    // example, 00 1A 00 becomes 01 1A 01.
    QStringList seed = m_app.rawBytes(m_number, m_start, m_length).split(QLatin1Char(' '));
    for (QString &byte : seed) {
        if (byte == QLatin1String("00"))
            byte = QStringLiteral("01");
    }
    m_app.overwriteRawBytes(m_number, m_start, m_length, seed.join(QLatin1Char(' ')));
    // The seeding call's own result is not looked at; reading the bytes back decides whether it
    // worked.
    if (m_app.rawBytes(m_number, m_start, m_length).split(QLatin1Char(' ')).contains(QStringLiteral("00")))
        return fail(QStringLiteral("the selected bytes cannot be set apart from zero: ")
                    + m_app.rawBytes(m_number, m_start, m_length));
    // Saved, so that only the overwrite below can mark the tune modified.
    if (m_app.tuneModified())
        m_app.saveProject();
    if (m_app.tuneModified())
        return fail(QStringLiteral("saving the tune before the overwrite"));
    QMetaObject::invokeMethod(dialog, "openFor", Q_ARG(QVariant, m_number), Q_ARG(QVariant, m_start),
                              Q_ARG(QVariant, m_length));
    m_driver.waitMs(300);
    shot(QStringLiteral("overwrite-before"));
    UiDriver::invokeNamed(dialog, "fill", QVariant(QStringLiteral("00")));
    m_driver.waitMs(500);
    const QVariantMap preview = dialog->property("preview").toMap();
    const QString error = preview.value(QStringLiteral("error")).toString();
    const QVariantList rows = preview.value(QStringLiteral("changes")).toList();
    // A row counts as a change unless it says it is the same; a row without that key counts too.
    const int changes = int(std::count_if(rows.cbegin(), rows.cend(), [](const QVariant &row) {
        return !row.toMap().value(QStringLiteral("same")).toBool();
    }));
    // A failure line with nothing after the colon means that no row would change.
    if (!error.isEmpty() || changes == 0)
        return fail(QStringLiteral("preview: ") + error);
    shot(QStringLiteral("overwrite-preview"));

    QObject *write = m_window->findChild<QObject *>(QStringLiteral("memoryMapWrite"));
    // Invokes the button's signal by name, so its handler runs without a mouse click at a
    // position.
    if (!write || !UiDriver::invokeNamed(write, "clicked"))
        return fail(QStringLiteral("write button"));
    m_driver.waitMs(300);
    shot(QStringLiteral("overwrite-written"));

    const QString held = m_app.rawBytes(m_number, m_start, m_length);
    // An exact text comparison, so it depends on the spacing of rawBytes() as well as on the
    // values.
    if (held != zeros)
        return fail(QStringLiteral("tune does not hold the zeros: ") + held);
    if (!m_app.tuneModified())
        return fail(QStringLiteral("overwrite did not mark the tune modified"));
    if (m_app.overwriteRawBytes(m_number, m_start, m_length, QStringLiteral("zz")).value(QStringLiteral("error")).toString().isEmpty())
        return fail(QStringLiteral("accepted non-hex"));
    // For a range of one byte, 00 has the right length and would rightly be accepted, so the check
    // is left out.
    if (m_length != 1
        && m_app.overwriteRawBytes(m_number, m_start, m_length, QStringLiteral("00")).value(QStringLiteral("error")).toString().isEmpty())
        return fail(QStringLiteral("accepted wrong length"));
    UiDriver::invokeNamed(dialog, "close");
    std::fprintf(stderr, "memory map: overwrote %d bytes at 0x%X with zeros, %d settings changed\n", m_length,
                 static_cast<unsigned>(m_start), changes);
    return true;
}

// Only sets up views for the grabs and checks nothing, so it cannot fail the run.
void MemoryMapRun::showOutputChannels()
{
    m_window->setProperty("pageIndex", int(m_blocks.size()) - 1);
    setZoom(1);
    m_driver.waitMs(400);
    setSideTab("biggest");
    shot(QStringLiteral("outpc"));
    setZoom(4);
    m_window->setProperty("wasteOnly", true);
    shot(QStringLiteral("outpc-waste"));
}

bool MemoryMapRun::run()
{
    if (!openNamedProject() || !summarizeBlocks() || !openWindow() || !tourWindow() || !overwriteSelection())
        return false;
    showOutputChannels();
    m_window->close();
    std::fprintf(stderr, "memory map: PASS %lld blocks, output channels included, zoom, waste view, search\n",
                 static_cast<long long>(m_blocks.size()));
    return true;
}

} // namespace

HelperSet memoryMapHelpers()
{
    HelperSet set;
    set.waitSleepMs = 3;
    // Lookups also match items that are not visible at the moment.
    set.findVisibleOnly = false;
    set.failurePrefix = "memory map: FAIL ";
    return set;
}

bool memoryMapSmoke(SmokeContext &context)
{
    MemoryMapRun run(context.app);
    return run.run();
}
