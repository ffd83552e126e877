// The tune dumps of velmora-cli: dump-tunefields, dump-msq, dump-msq-export
// and dump-tunediff against their golden files, and their error paths.

#include "CliRunner.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTest>

namespace {

// The source folder is joined to the literal by the preprocessor, so VL_SOURCE_DIR must be a
// string literal; relative is read as Latin-1.
QString source(const char *relative)
{
    return QStringLiteral(VL_SOURCE_DIR "/") + QLatin1StringView(relative);
}

const QString kDefinition = source("cli/tests/fixtures/tunedump.ini");
const QString kImage = source("cli/tests/fixtures/tunedump-image.bin");

// A file that does not open reads as empty, just like an empty file, so a caller that must tell
// the two apart needs a check of its own.
QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Replaces what the file held. The QFile is closed on return, so a command started afterwards sees
// all the bytes. A failed QVERIFY marks the test as failed but returns only from this helper; the
// caller goes on.
void writeAll(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

} // namespace

class CliTuneTest : public QObject
{
    Q_OBJECT

private:
    // One folder serves all test functions and rows, and files stay in it until the test object is
    // destroyed. Names such as never.json are used by several functions.
    QTemporaryDir m_dir;

    QString outPath(const QString &name) const { return m_dir.filePath(name); }

    // Runs a command that must fail with exit code 2, one error line and no output file.
    void expectFailure(const QStringList &arguments, const QByteArray &error)
    {
        // The output path must be the last argument, since it is taken from there both for the
        // removal and for the final check.
        const QString out = arguments.last();
        // An earlier successful run may have written the same path, as in definitionsWithoutPages;
        // its file would make the last check fail although this command left nothing.
        QFile::remove(out);
        const CliRun run = runCli(arguments);
        QCOMPARE(run.exitCode, 2);
        QCOMPARE(run.err, error);
        QVERIFY(run.out.isEmpty());
        QVERIFY(!QFile::exists(out));
    }

private slots:
    void goldens_data()
    {
        // The rows hold the arguments without the output path, which goldens() appends.
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("golden");
        QTest::newRow("tunefields") << QStringList{"dump-tunefields", kDefinition, kImage} << "tunefields/tunefields.json";
        QTest::newRow("tunefields big-endian")
            << QStringList{"dump-tunefields", source("cli/tests/fixtures/big-endian.ini"),
                           source("cli/tests/fixtures/big-endian.bin")}
            << "tunefields/big-endian.json";
        QTest::newRow("msq export") << QStringList{"dump-msq-export", kDefinition, kImage} << "msq/tunefields.msq";
        // The input is the golden MSQ in the source tree and not the output of the row before, so
        // this row also works when run alone.
        QTest::newRow("msq of the export") << QStringList{"dump-msq", source("golden/msq/tunefields.msq")}
                                           << "msq/tunefields.json";
        QTest::newRow("msq of another program")
            << QStringList{"dump-msq", source("lib/tune/tests/fixtures/other-program.msq")} << "msq/other-program.json";
        QTest::newRow("tunediff") << QStringList{"dump-tunediff", kDefinition, kImage,
                                                 source("cli/tests/fixtures/tuneimg-changed.bin")}
                                  << "tunediff/tunefields.json";
        // Both images are the same file: a comparison without differences must still end with exit
        // code 0 and write its document.
        QTest::newRow("tunediff identical") << QStringList{"dump-tunediff", kDefinition, kImage, kImage}
                                            << "tunediff/identical.json";
    }

    void goldens()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QString, golden);
        // The temporary folder has no subfolders, so the slash becomes a dash:
        // "msq/tunefields.json" is written as "msq-tunefields.json". Keeping the folder part also
        // stops rows with equal file names from sharing an output. The copy is needed because
        // replace() changes the string in place.
        const QString out = outPath(QString(golden).replace(u'/', u'-'));
        const CliRun run = runCli(arguments << out);
        // Standard error is compared before the exit code, so that a failing command shows its
        // message in the test log.
        QCOMPARE(run.err, QByteArray());
        QCOMPARE(run.exitCode, 0);
        QVERIFY(run.out.isEmpty());
        const QByteArray expected = readGolden(golden);
        // readAll gives empty bytes for an output that cannot be opened, which would equal an
        // empty golden file.
        QVERIFY(!expected.isEmpty());
        QCOMPARE(readAll(out), expected);
    }

    // What dump-msq reads from an exported MSQ equals what dump-tunefields
    // decoded from the image.
    void exportReadsBackWithTheSameValues()
    {
        const QString msq = outPath("roundtrip.msq");
        const QString fieldsJson = outPath("roundtrip-fields.json");
        const QString msqJson = outPath("roundtrip-msq.json");
        // The export has to come first, because the next command reads the MSQ it writes. The
        // third decodes the same image directly, giving the values to compare with.
        QCOMPARE(runCli({"dump-msq-export", kDefinition, kImage, msq}).exitCode, 0);
        QCOMPARE(runCli({"dump-msq", msq, msqJson}).exitCode, 0);
        QCOMPARE(runCli({"dump-tunefields", kDefinition, kImage, fieldsJson}).exitCode, 0);
        const QJsonObject decoded = QJsonDocument::fromJson(readAll(fieldsJson)).object()["Fields"].toObject();
        const QJsonObject read = QJsonDocument::fromJson(readAll(msqJson)).object()["Fields"].toObject();
        // keys() is sorted, so the order in the files does not matter. Equal key lists also ensure
        // that the lookups by name below find an entry on both sides.
        QCOMPARE(read.keys(), decoded.keys());
        for (const QString &name : decoded.keys()) {
            const QJsonObject field = decoded[name].toObject();
            const QJsonObject constant = read[name].toObject();
            // The first value that is not null decides how a field is compared. This relies on the
            // dump writing an explicit null for the kinds a field lacks: a missing key gives an
            // undefined value, for which isNull() is false. A label is preferred to raw bits, and
            // raw bits are compared as text, so 3 must read back as "3".
            if (!field["ScalarValue"].isNull())
                QCOMPARE(constant["NumericValue"].toDouble(), field["ScalarValue"].toDouble());
            else if (!field["ArrayValues"].isNull())
                QCOMPARE(constant["ArrayValues"].toArray(), field["ArrayValues"].toArray());
            else if (!field["EnumValue"].isNull())
                QCOMPARE(constant["StringValue"].toString(), field["EnumValue"].toString());
            else if (!field["BitsRawValue"].isNull())
                QCOMPARE(constant["StringValue"].toString(), QString::number(field["BitsRawValue"].toInt()));
            else
                QCOMPARE(constant["StringValue"].toString(), field["StringValue"].toString());
        }
    }

    void missingInputs()
    {
        // No test creates this file. Its path is part of the expected message, which shows which
        // of the arguments was reported.
        const QString missing = outPath("missing.bin");
        const QString out = outPath("never.json");
        const QByteArray noImage = "ERROR: no such file: " + missing.toUtf8() + "\n";
        expectFailure({"dump-tunefields", missing, kImage, out}, "ERROR: no such file: " + missing.toUtf8() + "\n");
        expectFailure({"dump-tunefields", kDefinition, missing, out}, noImage);
        expectFailure({"dump-msq-export", kDefinition, missing, out}, noImage);
        expectFailure({"dump-msq", missing, out}, noImage);
        // The definition is tested first, then image A, then image B.
        expectFailure({"dump-tunediff", missing, missing + "a", kImage, out}, noImage);
        expectFailure({"dump-tunediff", kDefinition, kImage, missing, out}, noImage);
    }

    void imagesThatDoNotFit()
    {
        const QByteArray image = readAll(kImage);
        const QString shorter = outPath("short.bin");
        const QString longer = outPath("long.bin");
        // The definition needs 32 + 24 = 56 bytes, the size of kImage. One byte less gives the 55
        // named in the message, and one byte more gives the single trailing byte.
        writeAll(shorter, image.left(image.size() - 1));
        writeAll(longer, image + "x");
        const QString out = outPath("never.json");
        const QByteArray tooShort = "ERROR: image too short: page 2 needs 24 bytes at 32, image is 55\n";
        const QByteArray tooLong = "ERROR: image has 1 trailing bytes beyond the declared pages\n";
        expectFailure({"dump-tunefields", kDefinition, shorter, out}, tooShort);
        expectFailure({"dump-tunefields", kDefinition, longer, out}, tooLong);
        expectFailure({"dump-msq-export", kDefinition, longer, out}, tooLong);
        // Image B is not examined when image A does not fit.
        expectFailure({"dump-tunediff", kDefinition, shorter, longer, out}, tooShort);
        // Image A fits here, so the error must come from image B.
        expectFailure({"dump-tunediff", kDefinition, kImage, longer, out}, tooLong);
    }

    void definitionsWithoutPages()
    {
        const QString definition = outPath("no-pages.ini");
        writeAll(definition, "[MegaTune]\nsignature = \"empty\"\n");
        const QString empty = outPath("empty.bin");
        // Without pages the declared size is 0, so an empty image fits exactly, while all 56 bytes
        // of kImage are trailing in the last check.
        writeAll(empty, QByteArray());
        const QString out = outPath("no-pages.json");
        const CliRun run = runCli({"dump-tunefields", definition, empty, out});
        QCOMPARE(run.exitCode, 0);
        const QJsonObject document = QJsonDocument::fromJson(readAll(out)).object();
        QCOMPARE(document["Signature"].toString(), QStringLiteral("empty"));
        QVERIFY(document["Fields"].toObject().isEmpty());
        QVERIFY(document["RebuiltPages"].toArray().isEmpty());
        expectFailure({"dump-tunefields", definition, kImage, out},
                      "ERROR: image has 56 trailing bytes beyond the declared pages\n");
    }

    void morePagesThanSizes()
    {
        const QString definition = outPath("three-pages.ini");
        // Three pages are declared but only one size, 2 bytes, is given. Field a lies at offset 1
        // of page 1 and reads the second image byte, 7. Field b on page 3 is absent from the
        // result, and one page is rebuilt although NPages stays 3.
        writeAll(definition, "[Constants]\nnPages = 3\npageSize = 2\npage = 1\na = scalar, U08, 1\n"
                             "page = 3\nb = scalar, U08, 0\n");
        const QString image = outPath("two-bytes.bin");
        // The literal is converted up to its terminating zero, which gives two bytes because
        // neither of them is zero.
        writeAll(image, "\x05\x07");
        const QString out = outPath("three-pages.json");
        QCOMPARE(runCli({"dump-tunefields", definition, image, out}).exitCode, 0);
        const QJsonObject document = QJsonDocument::fromJson(readAll(out)).object();
        QCOMPARE(document["NPages"].toInt(), 3);
        QCOMPARE(document["Fields"].toObject().keys(), QStringList{"a"});
        QCOMPARE(document["Fields"].toObject()["a"].toObject()["ScalarValue"].toDouble(), 7.0);
        QCOMPARE(document["RebuiltPages"].toArray().size(), 1);
    }

    void msqFailures()
    {
        const QString truncated = source("lib/tune/tests/fixtures/truncated.msq");
        const QString out = outPath("never.json");
        QFile::remove(out);
        const CliRun run = runCli({"dump-msq", truncated, out});
        QCOMPARE(run.exitCode, 2);
        // Only the start of the message is fixed here, so expectFailure, which compares all of it,
        // cannot be used. The checks below still demand a single line and no output file.
        QVERIFY2(run.err.startsWith("ERROR: MSQ: XML parse error: "), run.err.constData());
        QVERIFY(run.err.endsWith("\n") && run.err.count('\n') == 1);
        QVERIFY(!QFile::exists(out));

        const QString unsupported = outPath("cp1252.msq");
        writeAll(unsupported, "<?xml version=\"1.0\" encoding=\"windows-1252\"?><msq/>");
        expectFailure({"dump-msq", unsupported, out}, "ERROR: MSQ: unsupported XML encoding 'windows-1252'\n");

        const QString nested = outPath("nested-pages.msq");
        // 50,000 nested pages go far past the limit of 256, so the command must report the depth
        // instead of following the nesting to its end.
        writeAll(nested, "<msq>" + QByteArray("<page>").repeated(50000) + QByteArray("</page>").repeated(50000)
                             + "</msq>");
        expectFailure({"dump-msq", nested, out}, "ERROR: MSQ: elements nested deeper than 256\n");

        const QString unwritable = outPath("missing-folder/out.msq");
        expectFailure({"dump-msq-export", kDefinition, kImage, unwritable},
                      "ERROR: cannot write " + unwritable.toUtf8() + ": its folder " + QFileInfo(unwritable).absolutePath().toUtf8() + " does not exist\n");
        // The streamed JSON of dump-msq fails the same way, leaving no file.
        const QString unwritableJson = outPath("missing-folder/out.json");
        expectFailure({"dump-msq", source("golden/msq/tunefields.msq"), unwritableJson},
                      "ERROR: cannot write " + unwritableJson.toUtf8() + ": its folder " + QFileInfo(unwritableJson).absolutePath().toUtf8() + " does not exist\n");
    }

    // Differences too large for a double cannot be written as JSON: the
    // command ends with an error instead of writing a broken document.
    void nonFiniteDifference()
    {
        const QString definition = outPath("float-extremes.ini");
        // The single page is exactly one 32-bit float long, so each four-byte image below holds
        // one value.
        writeAll(definition, "[Constants]\nnPages = 1\npageSize = 4\npage = 1\n"
                             "extreme = array, F32, 0, [1], \"\", 1, 0\n");
        const QString a = outPath("plus-infinity.bin");
        const QString b = outPath("minus-infinity.bin");
        // The bytes are little-endian: 0000807f is 0x7F800000, plus infinity, and 000080ff is
        // minus infinity, so their difference is not finite. fromHex is used because a plain
        // literal would end at the first zero byte.
        writeAll(a, QByteArray::fromHex("0000807f"));
        writeAll(b, QByteArray::fromHex("000080ff"));
        const QString out = outPath("never.json");
        QFile::remove(out);
        const CliRun run = runCli({"dump-tunediff", definition, a, b, out});
        QCOMPARE(run.exitCode, 2);
        QVERIFY2(run.err.startsWith("ERROR: JSON: "), run.err.constData());
        QVERIFY(!QFile::exists(out));
    }
};

QTEST_GUILESS_MAIN(CliTuneTest)
#include "tst_clitune.moc"
