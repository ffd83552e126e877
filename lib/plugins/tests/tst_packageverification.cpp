// Package verification: the manifest check against the package files, the
// signature and publisher trust, and the Ed25519 check itself.

#include "PluginTestSigner.h"

#include "plugins/Ed25519.h"
#include "plugins/PackageSignature.h"

#include <QJsonDocument>
#include <QTemporaryDir>
#include <QTest>

#include <functional>

using namespace vl::plugins;

namespace {

// Holds thirdparty.pem and builtin.pem for signing, and the third party's public key as hex text.
const QString kKeyDir = QStringLiteral(VL_PLUGIN_TEST_KEY_DIR);
const QString kEntry = QStringLiteral("payload/linux-x64/plugin-echo.so");

// Two libraries, an asset and a licence. The second library is not the entry, so it has to be
// declared as a dependency, which one of the rows below takes away.
PackageFiles goodFiles()
{
    return {{kEntry, fakeElfLibrary()},
            {"payload/linux-x64/libhelper.so", fakeElfLibrary()},
            {"assets/icon.txt", "icon"},
            {"licenses/LICENSE", "MIT"}};
}

// The text is used exactly as read, without trimming, so the file must hold nothing but the hex
// digits.
QString thirdPartyKeyHex()
{
    QFile file(kKeyDir + "/thirdparty.hex");
    file.open(QIODevice::ReadOnly);
    return QString::fromLatin1(file.readAll());
}

using Mutation = std::function<void(QJsonObject &, PackageFiles &)>;

QJsonArray withFirst(QJsonArray array, const char *key, const QJsonValue &value)
{
    QJsonObject first = array.at(0).toObject();
    first.insert(QLatin1String(key), value);
    array.replace(0, first);
    return array;
}

} // namespace

Q_DECLARE_METATYPE(Mutation)

class TestPackageVerification : public QObject
{
    Q_OBJECT

private slots:
    void goodPackage();
    void manifestRules_data();
    void manifestRules();
    void signatureRules_data();
    void signatureRules();
    void ed25519Vectors();
};

void TestPackageVerification::goodPackage()
{
    // Shared ownership is what checkPackageManifest takes for the files. The manifest is made from
    // the same map, so hashes and lengths agree.
    const auto files = std::make_shared<PackageFiles>(goodFiles());
    PackageInfo info;
    QString error;
    // The platform is passed in, so the result does not depend on the machine the test runs on.
    QVERIFY2(checkPackageManifest(packageManifest(*files, kEntry), files, &info, &error, "linux-x64"), qPrintable(error));
    QCOMPARE(info.entry, kEntry);
    QCOMPARE(info.publisher, QStringLiteral("dev.velmora"));
    QCOMPARE(info.keyId, QStringLiteral("dev.velmora.test"));
}

void TestPackageVerification::manifestRules_data()
{
    // A mutation receives a valid manifest and its files and may change either. The expected text
    // is the first rule that then fails.
    QTest::addColumn<Mutation>("mutate");
    QTest::addColumn<QString>("error");
    // Unknown members are refused rather than ignored.
    QTest::newRow("19th member") << Mutation([](QJsonObject &m, PackageFiles &) { m.insert("extra", 1); })
                                 << "Invalid package manifest identity/schema";
    // Two spaces are not an empty string, so the name has to be judged without its surrounding
    // blanks.
    QTest::newRow("blank name") << Mutation([](QJsonObject &m, PackageFiles &) { m.insert("name", "  "); })
                                << "Invalid package manifest identity/schema";
    QTest::newRow("empty publisher name") << Mutation([](QJsonObject &m, PackageFiles &) {
        // Nested JSON objects are returned as copies, so the changed one has to be put back into
        // the manifest.
        QJsonObject p = m.value("publisher").toObject();
        p.insert("name", "");
        m.insert("publisher", p);
    }) << "Invalid publisher/compatibility metadata";
    QTest::newRow("plain http") << Mutation([](QJsonObject &m, PackageFiles &) {
        QJsonObject u = m.value("urls").toObject();
        u.insert("help", "http://example.org");
        m.insert("urls", u);
    }) << "Package URL must be HTTPS";
    // The upper bound is exclusive: with 0.1.0 as the limit, a host at 0.1.0 is already outside
    // the range.
    QTest::newRow("host range ends at the API") << Mutation([](QJsonObject &m, PackageFiles &) {
        m.insert("host", QJsonObject{{"minimum", "0.0.9"}, {"maximumExclusive", "0.1.0"}});
    }) << "Incompatible host version";
    // The name appears once in this list, so the repeat is between the optional features and those
    // the manifest already requires.
    QTest::newRow("feature listed twice") << Mutation([](QJsonObject &m, PackageFiles &) {
        m.insert("optionalFeatures", QJsonArray{"vl.context.v1"});
    }) << "Feature listed twice";
    QTest::newRow("required feature without capability") << Mutation([](QJsonObject &m, PackageFiles &) {
        m.insert("requiredFeatures", QJsonArray{"vl.tune.v1"});
    }) << "Required feature lacks capability";
    // The name begins with the text dev.velmora.echo but is not below it. A bare prefix comparison
    // would accept it; the next character must be a dot.
    QTest::newRow("service outside namespace") << Mutation([](QJsonObject &m, PackageFiles &) {
        m.insert("services", QJsonArray{"dev.velmora.echobox"});
    }) << "Service namespace mismatch";
    QTest::newRow("no targets") << Mutation([](QJsonObject &m, PackageFiles &) { m.insert("targets", QJsonArray{}); })
                                << "Invalid package inventories";
    // The copy is the first file's own entry with its path in capitals. Such paths would fall
    // together on a file system that ignores case.
    QTest::newRow("paths differ in case only") << Mutation([](QJsonObject &m, PackageFiles &) {
        QJsonArray files = m.value("files").toArray();
        QJsonObject copy = files.at(0).toObject();
        copy.insert("path", copy.value("path").toString().toUpper());
        files.append(copy);
        m.insert("files", files);
    }) << "Invalid file inventory";
    // Still four bytes long, so the length agrees and the hash does not.
    QTest::newRow("changed byte") << Mutation([](QJsonObject &, PackageFiles &f) { f["assets/icon.txt"] = "icoN"; })
                                  << "Package payload hash or length mismatch";
    QTest::newRow("unlisted file") << Mutation([](QJsonObject &, PackageFiles &f) { f["assets/extra.txt"] = "x"; })
                                   << "Unlisted package payload";
    // The library moves one folder deeper and the manifest is rebuilt around it. Paths, hashes and
    // entry agree again, and the depth is the one thing left to refuse.
    QTest::newRow("entry in a subfolder") << Mutation([](QJsonObject &m, PackageFiles &f) {
        const QString deep = "payload/linux-x64/lib/plugin-echo.so";
        f.insert(deep, f.take(kEntry));
        m = packageManifest(f, deep);
    }) << "Executable payload outside target directory";
    QTest::newRow("license for a platform") << Mutation([](QJsonObject &m, PackageFiles &) {
        QJsonArray files = m.value("files").toArray();
        for (int i = 0; i < files.size(); ++i) {
            QJsonObject f = files.at(i).toObject();
            // A licence applies to the whole package, so naming a platform for it is an error. The
            // other files go back unchanged.
            if (f.value("role") == QJsonValue("license"))
                f.insert("platform", "linux-x64");
            files.replace(i, f);
        }
        m.insert("files", files);
    }) << "Invalid asset/license path";
    QTest::newRow("only a windows target") << Mutation([](QJsonObject &m, PackageFiles &f) {
        // An 80-byte stand-alone file that starts with MZ, the mark of a Windows executable. The
        // target list is then replaced, since the check runs for linux-x64 and must find no entry
        // for it.
        QByteArray pe(80, '\0');
        pe[0] = 'M';
        pe[1] = 'Z';
        f.clear();
        f.insert("payload/windows-x64/echo.dll", pe);
        m = packageManifest(f, "payload/windows-x64/echo.dll");
        QJsonArray targets{QJsonObject{{"platform", "windows-x64"}, {"entry", "payload/windows-x64/echo.dll"}}};
        m.insert("targets", targets);
    }) << "Package has no native target for this host";
    QTest::newRow("32-bit library") << Mutation([](QJsonObject &m, PackageFiles &f) {
        // Byte 4 of an ELF file is its class, and 1 means 32-bit. Rebuilding the manifest makes
        // the hash fit again; otherwise the row would stop at the hash mismatch.
        f[kEntry][4] = 1;
        m = packageManifest(f, kEntry);
    }) << "Plugin target architecture mismatch";
    // libhelper.so stays in the package and is now neither the entry nor a dependency.
    QTest::newRow("undeclared dependency") << Mutation([](QJsonObject &m, PackageFiles &) {
        m.insert("dependencies", QJsonArray{});
    }) << "Undeclared executable payload";
    QTest::newRow("panel without ui") << Mutation([](QJsonObject &m, PackageFiles &) {
        m.insert("panels", QJsonArray{QJsonObject{{"id", "dev.velmora.echo.main"}, {"title", "Echo"},
                                                  {"placements", QJsonArray{}}, {"multipleInstances", false},
                                                  {"projectRequired", false}, {"stateSchema", 1}}});
    }) << "Invalid panel declaration";
}

void TestPackageVerification::manifestRules()
{
    QFETCH(Mutation, mutate);
    QFETCH(QString, error);
    PackageFiles files = goodFiles();
    QJsonObject manifest = packageManifest(files, kEntry);
    // Runs before the files are copied into the shared map below, so changes to them reach the
    // check.
    mutate(manifest, files);
    PackageInfo info;
    QString message;
    QVERIFY(!checkPackageManifest(manifest, std::make_shared<PackageFiles>(files), &info, &message, "linux-x64"));
    QCOMPARE(message, error);
}

void TestPackageVerification::signatureRules_data()
{
    // Names the one deviation that signatureRules applies; an empty text leaves everything valid.
    QTest::addColumn<QString>("change");
    QTest::addColumn<QString>("error");
    QTest::newRow("trusted third party") << "" << "";
    QTest::newRow("indented manifest") << "indent" << "Manifest must be canonical UTF-8 JSON";
    // The digest has the same value in capitals, but the metadata must match in its exact
    // lower-case form.
    QTest::newRow("upper-case digest") << "upperDigest" << "Signature metadata mismatch";
    QTest::newRow("padded signature") << "padding" << "Invalid signature encoding";
    QTest::newRow("no trust store") << "noStore" << "Publisher trust store is missing or oversized";
    QTest::newRow("revoked key") << "revoked" << "Publisher key revoked or duplicated";
    QTest::newRow("key listed twice") << "twice" << "Publisher key revoked or duplicated";
    QTest::newRow("upper-case key") << "upperKey" << "Invalid publisher public key";
    QTest::newRow("key of another publisher") << "otherPublisher" << "Publisher key is not trusted";
    QTest::newRow("entry with fifth member") << "fifthMember" << "Invalid publisher trust entry";
    // The trust entry holds the third party's public key while the signature is made with the
    // other private key. All metadata agrees, so the Ed25519 check itself has to refuse.
    QTest::newRow("signed by another key") << "otherKey" << "Invalid Ed25519 package signature";
    QTest::newRow("built-in publisher, no store") << "builtIn" << "";
    // Even with a trust entry for it, another key id of the built-in
    // publisher is refused.
    QTest::newRow("built-in publisher under another key id")
        << "reservedPublisher" << "The publisher com.halvern is reserved for plug-ins that ship with Velmora.";
}

void TestPackageVerification::signatureRules()
{
    QFETCH(QString, change);
    QFETCH(QString, error);
    const PackageFiles files = goodFiles();
    const QJsonObject manifest = packageManifest(files, kEntry);
    QByteArray manifestBytes = canonicalJson(manifest);
    PackageInfo info;
    // Stands in for the identity that the manifest check would have filled in.
    info.publisher = "dev.velmora";
    info.keyId = "dev.velmora.test";
    if (change == "builtIn" || change == "reservedPublisher") {
        info.publisher = "com.halvern";
        info.keyId = change == "builtIn" ? "com.halvern.2026" : "com.halvern.other";
    }
    // reservedPublisher is left out here on purpose of the case: it is signed with the third
    // party's key, which its trust entry also lists. The signature would hold, so the refusal must
    // come from the publisher name.
    const bool builtInSigner = change == "otherKey" || change == "builtIn";
    const QString signer = kKeyDir + (builtInSigner ? "/builtin.pem" : "/thirdparty.pem");
    // Signing comes before the indentation below. The signature covers the canonical bytes, and
    // the verifier then receives another layout of the same JSON.
    QByteArray signature = signatureFile(signer, info.keyId, manifestBytes);
    if (change == "indent")
        manifestBytes = QJsonDocument(manifest).toJson();
    if (change == "upperDigest" || change == "padding") {
        QJsonObject s = QJsonDocument::fromJson(signature).object();
        if (change == "upperDigest")
            s.insert("manifestSha256", s.value("manifestSha256").toString().toUpper());
        else
            s.insert("signature", s.value("signature").toString() + "==");
        // Written back in canonical form, so the edited member is the one difference from a valid
        // signature file.
        signature = canonicalJson(s);
    }
    // The base entry is valid and follows the identity chosen above. The changes after it each
    // spoil a single member or add one.
    QJsonObject entry{{"publisher", info.publisher}, {"keyId", info.keyId},
                      {"publicKey", thirdPartyKeyHex()}, {"revoked", change == "revoked"}};
    if (change == "upperKey")
        entry.insert("publicKey", thirdPartyKeyHex().toUpper());
    if (change == "otherPublisher")
        entry.insert("publisher", "dev.other");
    if (change == "fifthMember")
        entry.insert("note", "x");
    QJsonArray keys{entry};
    // The two entries are identical, and a repeated key is refused even without a contradiction
    // between them.
    if (change == "twice")
        keys.append(entry);
    QTemporaryDir dir;
    const QString store = dir.filePath("trust.json");
    // In these two cases the path is passed on although no file exists there. noStore must fail
    // for that reason, while the built-in publisher must verify without any store.
    if (change != "noStore" && change != "builtIn") {
        QFile file(store);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(canonicalJson({{"schema", 1}, {"keys", keys}}));
    }
    QString message;
    QByteArray key;
    QCOMPARE(verifyPackageSignature(manifestBytes, signature, store, info, &message, &key), error.isEmpty());
    QCOMPARE(message, error);
    // On success the key handed back must be the one that verified the package: the compiled-in
    // key for the built-in publisher, the store's key for the third party.
    if (error.isEmpty())
        QCOMPARE(key, builtInSigner ? builtInPublisherKey() : QByteArray::fromHex(thirdPartyKeyHex().toLatin1()));
}

void TestPackageVerification::ed25519Vectors()
{
    // RFC 8032, section 7.1, test 1: the empty message.
    const QByteArray key = QByteArray::fromHex("d75a980182b10ab7d54bfed3c964073a0ee172f3daa62325af021a68f707511a");
    // 64 bytes: the point R in the first half, the number S in the second.
    const QByteArray signature = QByteArray::fromHex(
        "e5564300c360ac729086e2cc806e828a84877f1eb8e5d974d873e065224901555fb8821590a33bacc61e39701cf9b46bd25bf5f0595bbe2"
        "4655141438e7a100b");
    QVERIFY(verifyEd25519(key, signature, QByteArray()));
    // The signature belongs to the empty message, so a single added byte must make it fail.
    QVERIFY(!verifyEd25519(key, signature, QByteArray("x")));
    // The same signature with S + L (the group order): malleated, refused.
    const QByteArray malleated = QByteArray::fromHex(
        "e5564300c360ac729086e2cc806e828a84877f1eb8e5d974d873e065224901554c8c7872aa064e049dbb3013fbf29380d25bf5f0595bbe2"
        "4655141438e7a101b");
    // Adding the group order to S leaves the curve equation true, so the refusal depends on a
    // check that S is below L. Without it one message would have several accepted signatures.
    QVERIFY(!verifyEd25519(key, malleated, QByteArray()));
    // Lengths must be exact: 31 and 33 bytes are refused for the key, 63 and 65 for the signature.
    // The longer ones carry the valid value plus a zero byte, so extra bytes may not be ignored.
    QVERIFY(!verifyEd25519(key.left(31), signature, QByteArray()));
    QVERIFY(!verifyEd25519(key + '\0', signature, QByteArray()));
    QVERIFY(!verifyEd25519(key, signature.left(63), QByteArray()));
    QVERIFY(!verifyEd25519(key, signature + '\0', QByteArray()));
}

QTEST_GUILESS_MAIN(TestPackageVerification)
#include "tst_packageverification.moc"
