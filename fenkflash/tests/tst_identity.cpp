// The ECU serial number from the firmware: the identity request and the INI scan.

#include "FlashTestSupport.h"
#include "fenkflash/EcuIdentity.h"

using namespace fenkflash;
using flashtest::ScriptedLink;
using flashtest::TraceCapture;

namespace {

// The offset 1240 is 0x04D8, which legacySearch expects to see low byte first in the read request.
const char *serialLine = "ecuSerialNumber = scalar, U32, 1240, \"\", 1, 0, 0, 4294967295, 0";

// Ends inside the [Constants] section, so the caller's text supplies the page line and the
// constants. The comment after the signature also makes the scan cope with text behind the closing
// quote.
QByteArray ini(const QByteArray &signature, const QByteArray &constants)
{
    return "[MegaTune]\n   signature = \"" + signature + "\" ; firmware\n\n[Constants]\n" + constants;
}

// The file closes on return, so a search started afterwards sees the whole text.
void writeFile(const QString &path, const QByteArray &text)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(text);
}

} // namespace

// Three layers are tested in turn: cutting the product prefix off a signature, finding the serial
// offset in one INI text, and readEcuIdentity, which asks the ECU first and falls back to INI
// files when the identity command is refused.
class TestIdentity : public QObject {
    Q_OBJECT

private slots:
    // Runs after every data row as well, so a malformed trace line is blamed on the row that
    // caused it.
    void cleanup() { QCOMPARE(flashtest::takeMalformedTraceLines(), QStringList()); }

    void prefixes_data()
    {
        QTest::addColumn<QString>("signature");
        QTest::addColumn<QString>("rest");
        QTest::newRow("rusEFI") << "rusEFI master.2026.01.f407" << "master.2026.01.f407";
        QTest::newRow("Dralvex") << "Dralvex master.2026.01.f407" << "master.2026.01.f407";
        // A known prefix with nothing after it and an unknown product both give an empty rest, so
        // callers cannot tell the two apart.
        QTest::newRow("bare word") << "Dralvex" << "";
        QTest::newRow("other product") << "Speeduino 2023" << "";
    }
    void prefixes()
    {
        QFETCH(QString, signature);
        QCOMPARE(QString::fromStdString(stripSignaturePrefix(signature.toStdString())), FETCHED(QString, rest));
    }

    // All rows are searched with the same ECU signature, "Dralvex master.2026.01.f407". The INI
    // matches when the part after the prefix is equal, so a rusEFI INI serves a Dralvex ECU.
    void offsets_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<int>("offset"); // -1: none
        const QByteArray sig = "rusEFI master.2026.01.f407";
        const QByteArray line = serialLine;
        QTest::newRow("plain") << ini(sig, "page = 1\n" + line + "\n") << 1240;
        QTest::newRow("other product prefix") << ini("Dralvex master.2026.01.f407", "page = 1\n" + line + "\n") << 1240;
        QTest::newRow("other signature") << ini("rusEFI master.2025.12.f407", "page = 1\n" + line + "\n") << -1;
        // A line inside a conditional block is not used, as the scan gives no offset for it; the
        // next row shows that #endif ends this.
        QTest::newRow("inside #if") << ini(sig, "page = 1\n#if LAMBDA\n" + line + "\n#endif\n") << -1;
        QTest::newRow("after #endif") << ini(sig, "page = 1\n#if LAMBDA\n#endif\n" + line + "\n") << 1240;
        QTest::newRow("page 2") << ini(sig, "page = 2\n" + line + "\n") << -1;
        // The page must be written as 1; "01" is not taken as the same number.
        QTest::newRow("page 01") << ini(sig, "page = 01\n" + line + "\n") << -1;
        QTest::newRow("scale 0.1") << ini(sig, "page = 1\necuSerialNumber = scalar, U32, 1240, \"\", 0.1, 0, 0\n") << -1;
        // The serial takes four bytes, and they must end within 65536: 65533 + 4 = 65537 is
        // refused, while 65532 + 4 = 65536 in the next row just fits.
        QTest::newRow("offset 65533") << ini(sig, "page = 1\necuSerialNumber = scalar, U32, 65533, \"\", 1, 0, 0\n") << -1;
        QTest::newRow("offset 65532") << ini(sig, "page = 1\necuSerialNumber = scalar, U32, 65532, \"\", 1, 0, 0\n") << 65532;
        // A repeated line is harmless as long as the offset agrees. Two different offsets, as in
        // the next row, give none at all rather than the first or the last.
        QTest::newRow("same line twice") << ini(sig, "page = 1\n" + line + "\n" + line + "\n") << 1240;
        QTest::newRow("two offsets") << ini(sig, "page = 1\n" + line + "\necuSerialNumber = scalar, U32, 1244, \"\", 1, 0, 0\n") << -1;
        QTest::newRow("comment and CR") << ini(sig, "page = 1\r\n" + line + "   ; serial\r\n") << 1240;
        QTest::newRow("no signature") << QByteArray("[Constants]\npage = 1\n" + line + "\n") << -1;
        QTest::newRow("no serial line") << ini(sig, "page = 1\n") << -1;
    }
    void offsets()
    {
        QFETCH(QByteArray, text);
        const auto offset = findIniSerialOffset(text.toStdString(), "Dralvex master.2026.01.f407");
        // A missing offset is turned into -1, which no valid offset can equal, so one integer
        // column covers both outcomes.
        QCOMPARE(offset ? int(*offset) : -1, FETCHED(int, offset));
    }

    void identityRequestAnswers()
    {
        TraceCapture trace;
        ScriptedLink link;
        // After the status 0 and a leading 1, the serial comes low byte first: 78 56 34 12 reads
        // as 0x12345678. The hardware name follows and ends at the zero byte.
        link.answer(0, {1, 0x78, 0x56, 0x34, 0x12, 'F', '4', 0});
        // The folder does not exist, so the serial can only have come from the link and not from
        // an INI.
        const EcuIdentityReport report = readEcuIdentity(link, "Dralvex x", "/nonexistent");
        QCOMPARE(report.ecuSerial, std::optional<std::uint32_t>(0x12345678));
        QCOMPARE(report.hardwareName, std::string("F4"));
        QVERIFY(report.note.empty());
        QCOMPARE(trace.events("ECU_IDENTITY", "IDENTITY_READ").size(), 1);
    }

    // The result column holds either "serial N" or the report's note. The scripted bytes 1, 2, 3,
    // 4 read low byte first as 0x04030201, which is 67305985.
    void legacySearch_data()
    {
        QTest::addColumn<QStringList>("files"); // name|offset
        QTest::addColumn<QString>("signature");
        QTest::addColumn<bool>("readFails");
        QTest::addColumn<QString>("result");
        QTest::newRow("one matching INI") << QStringList{"dralvex_f407.ini|1240"} << "Dralvex m.f407" << false << "serial 67305985";
        // Several matching files are fine while they agree on the offset; when they differ, as in
        // the next row, the result is a note instead of a serial.
        QTest::newRow("two INIs, same offset") << QStringList{"dralvex_a.ini|1240", "rusefi_a.ini|1240"} << "Dralvex m.f407" << false << "serial 67305985";
        QTest::newRow("two INIs, two offsets") << QStringList{"dralvex_a.ini|1240", "rusefi_a.ini|1244"} << "Dralvex m.f407" << false
                                               << "conflicting INI serial offsets";
        QTest::newRow("wrong extension case") << QStringList{"dralvex_a.INI|1240"} << "Dralvex m.f407" << false
                                              << "identity command unsupported; no matching INI";
        // The INI would match "m.f407", but a signature with an unknown prefix leaves nothing to
        // compare it with.
        QTest::newRow("unknown prefix") << QStringList{"dralvex_a.ini|1240"} << "Other m.f407" << false
                                        << "identity command unsupported; ECU signature unavailable";
        QTest::newRow("read fails") << QStringList{"dralvex_a.ini|1240"} << "Dralvex m.f407" << true << "ECU serial read failed; see log";
    }
    void legacySearch()
    {
        QFETCH(QStringList, files);
        QFETCH(bool, readFails);
        QTemporaryDir dir;
        for (const QString &file : files) {
            const QStringList parts = file.split('|');
            writeFile(dir.filePath(parts[0]),
                      ini("rusEFI m.f407", "page = 1\necuSerialNumber = scalar, U32, " + parts[1].toLatin1() + ", \"\", 1, 0, 0\n"));
        }
        TraceCapture trace;
        ScriptedLink link;
        link.answer(0x83); // identity unsupported
        // Second answer, meant for the memory read: either four serial bytes or an error status.
        link.answer(readFails ? 0x84 : 0, {1, 2, 3, 4});
        const EcuIdentityReport report = readEcuIdentity(link, FETCHED(QString, signature).toStdString(), dir.path().toStdString());
        const QString result = report.ecuSerial ? QStringLiteral("serial %1").arg(*report.ecuSerial) : QString::fromStdString(report.note);
        QCOMPARE(result, FETCHED(QString, result));
        // The second request must ask for offset 0xD8 0x04, which is 1240 low byte first, and a
        // count of 4. Both rows that give a serial use 1240.
        if (report.ecuSerial)
            QCOMPARE(link.body(1), (std::vector<std::uint8_t>{'R', 0, 0, 0xD8, 0x04, 4, 0}));
    }

    void workingFolderIsNeverSearched()
    {
        QTemporaryDir dir;
        // This INI matches the signature asked for below, so the search misses it because of the
        // folder "." and for no other reason.
        writeFile(dir.filePath("dralvex_f407.ini"), ini("rusEFI m.f407", QByteArray("page = 1\n") + serialLine + "\n"));
        const QString previous = QDir::currentPath();
        QDir::setCurrent(dir.path());
        ScriptedLink link;
        link.answer(0x83);
        const EcuIdentityReport report = readEcuIdentity(link, "Dralvex m.f407", ".");
        // Put back before the comparisons, because a failing one returns immediately.
        QDir::setCurrent(previous);
        QCOMPARE(report.note, std::string("identity command unsupported; no matching INI"));
        // One request means that only the identity command went out; without an offset no read is
        // tried.
        QCOMPARE(link.sent.size(), std::size_t(1));
    }
};

QTEST_GUILESS_MAIN(TestIdentity)
#include "tst_identity.moc"
