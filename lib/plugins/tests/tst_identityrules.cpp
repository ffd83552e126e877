// The small rules for untrusted plug-in input and the protocol's shared checks.

#include "plugins/IdentityRules.h"
#include "plugins/WireChecks.h"

#include <QJsonArray>
#include <QTest>

using namespace vl::plugins;

// Table-driven tests: a _data method fills rows, and the method of the same name runs once per
// row, fetching columns by name. A column's name and type must therefore agree in both. The
// remaining methods check their cases directly.
class TestIdentityRules : public QObject
{
    Q_OBJECT

private slots:
    void pluginIds_data();
    void pluginIds();
    void versions_data();
    void versions();
    void versionNumbersOfTexts();
    void safePaths_data();
    void safePaths();
    void wholeNumbersAndArrays();
    void libraries_data();
    void libraries();
    void canonicalJsonSortsKeys();
    void uint32Values_data();
    void uint32Values();
    void cleanUtf8_data();
    void cleanUtf8();
    void exactKeysAndTokens();
};

// Apart from the rows on letters and separators, the last two pin the length limit from both
// sides: "a." plus 126 letters makes 128 units, and one more letter is refused.
void TestIdentityRules::pluginIds_data()
{
    QTest::addColumn<QString>("id");
    QTest::addColumn<bool>("valid");
    QTest::newRow("dotted") << "dev.velmora.echo" << true;
    QTest::newRow("dashed") << "acme-tool" << true;
    QTest::newRow("single word") << "echo" << false;
    QTest::newRow("underscore") << "dev.my_tool" << false;
    QTest::newRow("upper case") << "dev.Echo" << false;
    QTest::newRow("leading digit") << "1dev.echo" << false;
    QTest::newRow("trailing dot") << "dev.echo." << false;
    QTest::newRow("doubled separator") << "dev..echo" << false;
    QTest::newRow("128 units") << "a." + QString(126, 'b') << true;
    QTest::newRow("129 units") << "a." + QString(127, 'b') << false;
}

void TestIdentityRules::pluginIds()
{
    QFETCH(QString, id);
    QFETCH(bool, valid);
    QCOMPARE(isValidPluginId(id), valid);
}

// Accepts exactly three plain decimal numbers, with no sign, suffix or leading zero.
void TestIdentityRules::versions_data()
{
    QTest::addColumn<QString>("version");
    QTest::addColumn<bool>("valid");
    QTest::newRow("plain") << "0.1.0" << true;
    QTest::newRow("two numbers") << "1.0" << false;
    QTest::newRow("four numbers") << "1.0.0.0" << false;
    QTest::newRow("leading zero") << "1.01.0" << false;
    QTest::newRow("sign") << "+1.0.0" << false;
    QTest::newRow("suffix") << "1.0.0-beta" << false;
    // Four units of prefix and 29 digits make 33. The form is otherwise valid, so only a size rule
    // can refuse it.
    QTest::newRow("33 units") << "1.0." + QString(29, '1') << false;
}

void TestIdentityRules::versions()
{
    QFETCH(QString, version);
    QFETCH(bool, valid);
    QCOMPARE(isValidVersion(version), valid);
}

void TestIdentityRules::versionNumbersOfTexts()
{
    QCOMPARE(versionNumbers("0.1.0"), (std::array<quint64, 3>{0, 1, 0}));
    // The middle number has 21 digits and does not fit into 64 bits. It reads as 0, and the
    // numbers around it keep their values.
    QCOMPARE(versionNumbers("1.123456789012345678901.2"), (std::array<quint64, 3>{1, 0, 2}));
    // Parts compare as numbers: 10 is above 9, although "1.2.10" sorts before "1.2.9" as text.
    QVERIFY(compareVersions("1.2.10", "1.2.9") > 0);
    QCOMPARE(compareVersions("2.0.0", "2.0.0"), 0);
}

// Refuses forms that could leave the package folder or mean something else on another system, and
// pairs several refusals with a near miss that must pass.
void TestIdentityRules::safePaths_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<bool>("safe");
    QTest::newRow("payload file") << "payload/linux-x64/plugin.so" << true;
    QTest::newRow("leading slash") << "/payload/a" << false;
    QTest::newRow("trailing slash") << "payload/" << false;
    QTest::newRow("double slash") << "payload//a" << false;
    QTest::newRow("dot part") << "payload/./a" << false;
    QTest::newRow("dot dot part") << "payload/../a" << false;
    QTest::newRow("backslash") << "payload\\a" << false;
    QTest::newRow("colon") << "c:a" << false;
    QTest::newRow("part ends with dot") << "payload/a." << false;
    QTest::newRow("part ends with space") << "payload/a " << false;
    QTest::newRow("device name") << "payload/nul" << false;
    // Device names are matched without regard to case and with an extension present. The next two
    // rows show that a longer name, such as console or COM10, is an ordinary one.
    QTest::newRow("device name with extension") << "payload/Com1.txt" << false;
    QTest::newRow("word starting with device name") << "payload/console" << true;
    QTest::newRow("COM with two digits") << "payload/COM10" << true;
    QTest::newRow("nine parts") << "a/b/c/d/e/f/g/h/i" << false;
    QTest::newRow("eight parts") << "a/b/c/d/e/f/g/h" << true;
    // The length limit applies to the whole path; here a single part uses all 240 units.
    QTest::newRow("240 units") << QString(240, 'a') << true;
    QTest::newRow("241 units") << QString(241, 'a') << false;
    QTest::newRow("beyond Latin-1") << QString::fromUtf8("payload/\u0100") << false;
}

void TestIdentityRules::safePaths()
{
    QFETCH(QString, path);
    QFETCH(bool, safe);
    QCOMPARE(isSafeRelativePath(path), safe);
}

// Covers three helpers for manifest-like values: bounded whole numbers, lists of distinct strings,
// and objects with required and optional members.
void TestIdentityRules::wholeNumbersAndArrays()
{
    QVERIFY(isBoundedWholeNumber(0, 1));
    QVERIFY(isBoundedWholeNumber(1, 1));
    QVERIFY(!isBoundedWholeNumber(2, 1));
    QVERIFY(!isBoundedWholeNumber(0.5, 1));
    QVERIFY(!isBoundedWholeNumber(-1, 1));
    QVERIFY(!isBoundedWholeNumber("1", 1));
    // JSON true is not taken as 1, just as the text "1" above is not taken as a number.
    QVERIFY(!isBoundedWholeNumber(true, 1));
    // The value is below the given maximum and still refused, so a large maximum does not by
    // itself widen the accepted range.
    QVERIFY(!isBoundedWholeNumber(3000000000.0, 4000000000LL));

    QVERIFY(isDistinctStringArray(QJsonArray{}, 2, false));
    QVERIFY(isDistinctStringArray(QJsonArray{"a.b", "c.d"}, 2, true));
    QVERIFY(!isDistinctStringArray("a", 2, false));
    QVERIFY(!isDistinctStringArray(QJsonArray{"a", "b", "c"}, 2, false));
    QVERIFY(!isDistinctStringArray(QJsonArray{1}, 2, false));
    QVERIFY(!isDistinctStringArray(QJsonArray{""}, 2, false));
    // A single item has its own limit, as the array is within its count of 2 here.
    QVERIFY(!isDistinctStringArray(QJsonArray{QString(129, 'a')}, 2, false));
    QVERIFY(!isDistinctStringArray(QJsonArray{"a", "a"}, 2, false));
    // The last argument turns on the id rule for each item; with false, plain strings are judged
    // only by type, size and repetition.
    QVERIFY(!isDistinctStringArray(QJsonArray{"Not.an.id"}, 2, true));

    QVERIFY(hasOnlyKnownKeys({{"a", 1}}, {"a"}, {"b"}));
    QVERIFY(hasOnlyKnownKeys({{"a", 1}, {"b", 1}}, {"a"}, {"b"}));
    // The first list holds the required keys and the second the optional ones: b alone fails
    // because a is missing, while the next line fails on the unknown c.
    QVERIFY(!hasOnlyKnownKeys({{"b", 1}}, {"a"}, {"b"}));
    QVERIFY(!hasOnlyKnownKeys({{"a", 1}, {"c", 1}}, {"a"}, {"b"}));
    QVERIFY(!hasOnlyKnownKeys({}, {"a"}, {}));
    QVERIFY(hasOnlyKnownKeys({}, {}, {"a"}));
}

void TestIdentityRules::libraries_data()
{
    QTest::addColumn<QByteArray>("header");
    QTest::addColumn<QString>("platform");
    QTest::addColumn<bool>("matches");
    // The literal is split because E is a hex digit and would otherwise be read as part of the
    // \x7F escape. Six bytes and twelve zeros put the two-byte machine field at offset 18, for 20
    // bytes in all.
    QByteArray elf("\x7F" "ELF\x02\x01", 6);
    elf.append(QByteArray(12, '\0'));
    elf.append(QByteArray("\x3E\x00", 2));
    QByteArray arm = elf;
    // Only the low byte of the little-endian machine field changes; 183 is AArch64, where 0x3E is
    // x86-64.
    arm[18] = char(183);
    QByteArray elf32 = elf;
    elf32[4] = 1;
    QByteArray bigEndian = elf;
    bigEndian[5] = 2;
    QByteArray pe(64, '\0');
    pe[0] = 'M';
    pe[1] = 'Z';
    // The four bytes at offset 60 say where the PE header starts. 200 lies beyond this 64-byte
    // buffer, so the check must refuse it without reading there.
    pe[60] = char(200);
    QTest::newRow("x86-64 ELF for linux-x64") << elf << "linux-x64" << true;
    QTest::newRow("x86-64 ELF for linux-arm64") << elf << "linux-arm64" << false;
    QTest::newRow("AArch64 ELF for linux-arm64") << arm << "linux-arm64" << true;
    QTest::newRow("32-bit ELF") << elf32 << "linux-x64" << false;
    QTest::newRow("big-endian ELF") << bigEndian << "linux-x64" << false;
    // One byte short, this header ends in the middle of the machine field.
    QTest::newRow("19 bytes") << elf.left(19) << "linux-x64" << false;
    QTest::newRow("PE header past the end") << pe << "windows-x64" << false;
}

void TestIdentityRules::libraries()
{
    QFETCH(QByteArray, header);
    QFETCH(QString, platform);
    QFETCH(bool, matches);
    QCOMPARE(libraryMatchesPlatform(header, platform), matches);
}

// Builds the same content in two insertion orders, with 2.0 in one and 2 in the other. Signatures
// need both to give identical bytes.
void TestIdentityRules::canonicalJsonSortsKeys()
{
    QJsonObject a;
    a.insert("zeta", 1);
    a.insert("alpha", QJsonObject{{"y", "é"}, {"b", 2.0}});
    QJsonObject b;
    b.insert("alpha", QJsonObject{{"b", 2}, {"y", "é"}});
    b.insert("zeta", 1);
    QCOMPARE(canonicalJson(a), canonicalJson(b));
    // Pins the exact form as well: sorted keys at both levels, no spaces, whole numbers without a
    // fraction, and é as raw UTF-8 rather than an escape.
    QCOMPARE(canonicalJson(a), QByteArray("{\"alpha\":{\"b\":2,\"y\":\"\xC3\xA9\"},\"zeta\":1}"));
}

// The rows stand at both edges of the range: 4294967295 is the largest quint32, and one more must
// be refused rather than wrap to 0.
void TestIdentityRules::uint32Values_data()
{
    QTest::addColumn<QJsonValue>("value");
    QTest::addColumn<bool>("accepted");
    QTest::newRow("zero") << QJsonValue(0) << true;
    QTest::newRow("largest") << QJsonValue(4294967295.0) << true;
    QTest::newRow("negative") << QJsonValue(-1) << false;
    QTest::newRow("too large") << QJsonValue(4294967296.0) << false;
    QTest::newRow("fraction") << QJsonValue(2.5) << false;
    QTest::newRow("numeric string") << QJsonValue("7") << false;
}

void TestIdentityRules::uint32Values()
{
    QFETCH(QJsonValue, value);
    QFETCH(bool, accepted);
    // An arbitrary start value that no row uses, so a refused input that still wrote to out would
    // show up.
    quint32 out = 12345;
    QCOMPARE(toUInt32(value, &out), accepted);
    if (!accepted)
        QCOMPARE(out, 12345u);
}

void TestIdentityRules::cleanUtf8_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<bool>("clean");
    QTest::newRow("empty") << QByteArray() << true;
    QTest::newRow("ascii and umlaut") << QByteArray("a\xC3\xA4") << true;
    // The explicit length is needed, since QByteArray would otherwise stop at the NUL and hold
    // only "a".
    QTest::newRow("raw NUL") << QByteArray("a\0b", 3) << false;
    // These bytes would encode U+D800, half of a surrogate pair, which UTF-8 does not allow.
    QTest::newRow("surrogate half") << QByteArray("\xED\xA0\x80") << false;
    // A two-byte spelling of U+0000. It holds no zero byte, so the NUL search misses it and the
    // decoder has to refuse it.
    QTest::newRow("overlong") << QByteArray("\xC0\x80") << false;
    // C3 opens a two-byte sequence that never ends; a decoder that waited for more input would
    // report no error.
    QTest::newRow("cut off at the end") << QByteArray("a\xC3") << false;
}

void TestIdentityRules::cleanUtf8()
{
    QFETCH(QByteArray, bytes);
    QFETCH(bool, clean);
    QCOMPARE(isCleanUtf8(bytes), clean);
}

void TestIdentityRules::exactKeysAndTokens()
{
    QVERIFY(hasExactKeys({}, {}));
    QVERIFY(!hasExactKeys({{"a", 1}}, {}));
    // The counts agree here, so only the lookup of each key can find the difference.
    QVERIFY(!hasExactKeys({{"a", 1}, {"b", 1}}, {"a", "c"}));
    const QString token = makeToken();
    QCOMPARE(token.size(), 64);
    QVERIFY(QRegularExpression("^[0-9a-f]{64}$").match(token).hasMatch());
    // Two calls must differ; with 256 random bits a chance match is not a practical concern.
    QVERIFY(token != makeToken());
    // Refused on its arguments alone, before any socket is asked.
    QVERIFY(!checkPeer(nullptr, 0));
    quint64 value = 0;
    // The largest 64-bit value has 20 digits, the longest text allowed. The next number up has 20
    // as well, so it passes the length test and is refused for overflow.
    QVERIFY(parseCanonicalU64("18446744073709551615", &value));
    QCOMPARE(value, std::numeric_limits<quint64>::max());
    QVERIFY(!parseCanonicalU64("18446744073709551616", &value));
    QVERIFY(!parseCanonicalU64("007", &value));
    QVERIFY(!parseCanonicalU64("-1", &value));
}

QTEST_GUILESS_MAIN(TestIdentityRules)
#include "tst_identityrules.moc"
