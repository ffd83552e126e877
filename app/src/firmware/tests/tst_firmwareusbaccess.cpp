// USB access to the STM32 bootloader: the rule search, the terminal command
// and the installation through a recording fake pkexec (the real one never runs).

#include "AppFixture.h"

#include "firmware/FirmwareController.h"
#include "firmware/FirmwareTestHook.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QSignalSpy>

namespace {

// Holds double quotes but no single quotes, so it can stand unescaped between single quotes in the
// shell command that ruleAndCommand() expects.
const QString kRule = QStringLiteral(
    R"(SUBSYSTEM=="usb", ATTR{idVendor}=="0483", ATTR{idProduct}=="df11", MODE="0660", GROUP="plugdev", TAG+="uaccess")");

// Returns false if opening, writing or setting the permission fails, so callers can wrap it in
// QVERIFY. With executable set, the owner's execute bit is added to the permissions the file
// already has.
bool writeText(const QString &path, const QByteArray &text, bool executable = false)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(text) != text.size())
        return false;
    file.close();
    return !executable || file.setPermissions(file.permissions() | QFile::ExeOwner);
}

} // namespace

class FirmwareUsbAccessTest : public QObject
{
    Q_OBJECT

    QTemporaryDir bin;
    // PATH as it was before the tests; setup() replaces it for each row.
    QByteArray originalPath;

private slots:
    void initTestCase()
    {
        originalPath = qgetenv("PATH");
        // Records its arguments, one per line after a count, and exits with
        // FAKE_PKEXEC_EXIT; with FAKE_PKEXEC_RULE it first drops a rule there.
        QVERIFY(writeText(bin.filePath("pkexec"),
                          "#!/bin/sh\n"
                          "printf '%s\\n' \"$#\" > \"$FAKE_PKEXEC_LOG\"\n"
                          "for a in \"$@\"; do printf '%s\\n--\\n' \"$a\" >> \"$FAKE_PKEXEC_LOG\"; done\n"
                          "[ -n \"$FAKE_PKEXEC_RULE\" ] && echo 'ATTRS{idVendor}==\"0483\", ATTRS{idProduct}==\"df11\"' > \"$FAKE_PKEXEC_RULE\"\n"
                          "exit \"$FAKE_PKEXEC_EXIT\"\n",
                          true));
    }
    // Needed besides the restore in setup(), because a failed check there returns before reaching
    // that line.
    void cleanupTestCase() { qputenv("PATH", originalPath); }

    void ruleSearch_data()
    {
        // folder is an index from 0 to 3 into the search list that ruleSearch() builds.
        QTest::addColumn<int>("folder");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<bool>("missing");
        // Upper-case DF11 must match too, and the search has to get past folders 0 and 1, which do
        // not exist in this row.
        QTest::newRow("capital product id, third folder") << 2 << "50-x.rules" << QByteArray("0483 DF11") << false;
        QTest::newRow("vendor only") << 0 << "50-x.rules" << QByteArray("idVendor 0483") << true;
        QTest::newRow("product only") << 1 << "50-x.rules" << QByteArray("df11") << true;
        QTest::newRow("backup copy not read") << 0 << "50-x.rules.bak" << QByteArray("0483 df11") << true;
        // The two ids sit on different lines here, so they count as a match across the whole file,
        // not per line.
        QTest::newRow("last folder") << 3 << "99.rules" << QByteArray("0483\ndf11") << false;
    }
    void ruleSearch()
    {
        QFETCH(int, folder);
        QFETCH(QString, name);
        QFETCH(QByteArray, text);
        QFETCH(bool, missing);
        AppFixture fixture;
        FirmwareController &fw = *fixture.app->firmware();
        QTemporaryDir root;
        QStringList folders;
        // These are only paths; the one folder the row names is created below, and the other three
        // stay absent.
        for (int i = 0; i < 4; ++i)
            folders << root.filePath(QString::number(i));
        QDir().mkpath(folders.at(folder));
        QVERIFY(writeText(folders.at(folder) + '/' + name, text));
        // Replaces the search list before the refresh, so rules installed on the host cannot
        // affect the result.
        fw.udevRuleFolders = folders;
        FirmwareTestHook::refreshUsbAccess(fw);
        QCOMPARE(fw.usbAccessMissing(), missing);
        // No change, no signal.
        QSignalSpy changed(&fw, &FirmwareController::changed);
        FirmwareTestHook::refreshUsbAccess(fw);
        QCOMPARE(changed.size(), 0);
    }

    void ruleAndCommand()
    {
        const QString text = FirmwareController::udevRuleText();
        const QStringList lines = text.split('\n');
        QCOMPARE(lines.size(), 4); // three lines, each ending in a line break
        QVERIFY(lines.at(0).startsWith('#') && lines.at(1).startsWith('#'));
        QVERIFY(lines.at(1).contains("/etc/udev/rules.d") && lines.at(1).contains("udevadm control --reload-rules"));
        QCOMPARE(lines.at(2), kRule);
        AppFixture fixture;
        // The command carries the bare rule without the two comment lines, and printf supplies the
        // final line break.
        QCOMPARE(fixture.app->firmware()->usbAccessCommand(),
                 "printf '%s\\n' '" + kRule
                     + "' | sudo tee /etc/udev/rules.d/70-velmora-stm32-dfu.rules >/dev/null && sudo udevadm control "
                       "--reload-rules && sudo udevadm trigger --subsystem-match=usb --attr-match=idVendor=0483");
    }

    void setup_data()
    {
        QTest::addColumn<bool>("installed");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<bool>("dropsRule");
        QTest::addColumn<QString>("status");
        QTest::addColumn<double>("progress");
        // The trailing line break matters: setup() takes it as the sign that the terminal command
        // must follow this text in the status.
        const QString terminal = "No password prompt could be shown. Run this in a terminal instead (Copy command):\n";
        QTest::newRow("set up") << true << 0 << true
                                << "USB access is set up. If the ECU is already in DFU mode, scan USB DFU again." << 1.0;
        // Exit code 0 alone is not success. The rule search must also find the rule afterwards,
        // otherwise the user gets the terminal command.
        QTest::newRow("zero, rule still missing") << true << 0 << false << terminal << 0.0;
        QTest::newRow("dismissed") << true << 126 << false << "Cancelled. Nothing was changed." << 0.0;
        QTest::newRow("not authorised") << true << 127 << false << terminal << 0.0;
        QTest::newRow("no pkexec") << false << 0 << false
                                   << "pkexec is not installed. Run this in a terminal instead (Copy command):\n" << 0.0;
    }
    void setup()
    {
        QFETCH(bool, installed);
        QFETCH(int, exitCode);
        QFETCH(bool, dropsRule);
        QFETCH(QString, status);
        QFETCH(double, progress);
        QTemporaryDir work;
        // PATH holds a single folder, so a real pkexec cannot be found: either the fake's folder
        // or a path that does not exist. The script still runs because it names /bin/sh in full.
        qputenv("PATH", installed ? bin.path().toUtf8() : work.filePath("nothing").toUtf8());
        qputenv("FAKE_PKEXEC_LOG", work.filePath("args").toUtf8());
        qputenv("FAKE_PKEXEC_EXIT", QByteArray::number(exitCode));
        // An empty value fails the script's -n test, so no rule is dropped.
        qputenv("FAKE_PKEXEC_RULE", dropsRule ? work.filePath("70-new.rules").toUtf8() : QByteArray());
        AppFixture fixture;
        FirmwareController &fw = *fixture.app->firmware();
        // The fake drops its rule into this same folder. The args log lands here as well and
        // contains both ids, but its name does not end in .rules, so it must not count as a rule.
        fw.udevRuleFolders = {work.path()};
        FirmwareTestHook::refreshUsbAccess(fw);
        QVERIFY(fw.usbAccessMissing());
        fw.setupUsbAccess();
        // Holds even in the row without pkexec, so that failure too is reported only after the
        // call has returned.
        QVERIFY(fw.busy());
        QCOMPARE(fw.stage(), QStringLiteral("USB access"));
        fw.setupUsbAccess(); // ignored while busy
        QVERIFY(QTest::qWaitFor([&] { return !fw.busy(); }, 10000));
        // Compares the beginning only, since some rows expect the command appended; those get the
        // exact check below.
        QVERIFY2(fw.status().startsWith(status), qPrintable(fw.status()));
        if (status.endsWith('\n'))
            QCOMPARE(fw.status(), status + fw.usbAccessCommand());
        QCOMPARE(fw.progress(), progress);
        QCOMPARE(fw.usbAccessMissing(), !dropsRule);
        qputenv("PATH", originalPath);
        // Without pkexec the fake never ran, so there is no log to read.
        if (!installed)
            return;
        QFile log(work.filePath("args"));
        QVERIFY(log.open(QIODevice::ReadOnly));
        // The log reads "5", "/bin/sh", "--", "-c", "--" and so on, one per line. Splitting leaves
        // the count and first argument together in the first entry and an empty entry after the
        // last separator. The rule text keeps its own final line break, because the script adds
        // another before each separator.
        const QStringList recorded = QString::fromUtf8(log.readAll()).split("\n--\n");
        QCOMPARE(recorded.first().section('\n', 0, 0), QStringLiteral("5"));
        QStringList args = recorded;
        // Cuts the count off the first entry, leaving "/bin/sh"; the empty last entry goes next.
        args[0] = args[0].section('\n', 1);
        args.removeLast();
        // The rule text is passed as a separate argument and read as $1, so its quotes are never
        // parsed by the shell. The "sh" before it fills $0.
        QCOMPARE(args,
                 (QStringList{"/bin/sh", "-c",
                              "printf '%s' \"$1\" > /etc/udev/rules.d/70-velmora-stm32-dfu.rules && chmod 644 "
                              "/etc/udev/rules.d/70-velmora-stm32-dfu.rules && udevadm control --reload-rules && "
                              "udevadm trigger --subsystem-match=usb --attr-match=idVendor=0483",
                              "sh", FirmwareController::udevRuleText()}));
    }

    void copyText()
    {
        AppFixture fixture;
        const FirmwareController &fw = *fixture.app->firmware();
        fw.copyText(fw.usbAccessCommand());
        QCOMPARE(QGuiApplication::clipboard()->text(), fw.usbAccessCommand());
        // An empty string is copied like any other and replaces the earlier text.
        fw.copyText(QString());
        QCOMPARE(QGuiApplication::clipboard()->text(), QString());
    }
};

// The clipboard needs a GUI application object, which the guiless main would not create.
QTEST_MAIN(FirmwareUsbAccessTest)
#include "tst_firmwareusbaccess.moc"
