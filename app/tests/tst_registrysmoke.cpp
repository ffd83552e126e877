// The store self-test's key check: a catalog signed with the registry key
// verifies with it and not with the key one bit away, so a verifier that
// ignored its key would fail the scenario.

#include "plugins/IdentityRules.h"
#include "plugins/RegistryClient.h"
#include "selftest/plugins/RegistrySmoke.h"

#include "PluginTestSigner.h"

#include <QJsonArray>
#include <QTest>

using vl::plugins::RegistryClient;

// A small fixed catalog is signed with the fixture's private key and checked with the matching
// public key, then with the key otherCatalogKey makes from it. The table pins down that helper
// first, on keys short enough to work out by hand.
class RegistrySmokeTest : public QObject
{
    Q_OBJECT

private slots:
    void otherKeyFlipsOneBit_data()
    {
        QTest::addColumn<QByteArray>("key");
        QTest::addColumn<QByteArray>("other");
        // The lowest bit of the first byte flips and the rest stays: 01 becomes 00, and in the
        // next row fe becomes ff.
        QTest::newRow("low bit set") << QByteArray::fromHex("0102") << QByteArray::fromHex("0002");
        QTest::newRow("low bit clear") << QByteArray::fromHex("fe02") << QByteArray::fromHex("ff02");
        QTest::newRow("empty stays empty") << QByteArray() << QByteArray();
    }

    void otherKeyFlipsOneBit()
    {
        QFETCH(QByteArray, key);
        QFETCH(QByteArray, other);
        QCOMPARE(otherCatalogKey(key), other);
    }

    void registryKeyAloneVerifiesTheCatalog()
    {
        const QString pem = QStringLiteral(VL_REGISTRY_FIXTURES "/test-registry-key.pem");
        QFile hex(QStringLiteral(VL_REGISTRY_FIXTURES "/test-registry-key.pub.hex"));
        QVERIFY(hex.open(QIODevice::ReadOnly));
        // The file holds hex text; trimmed() drops a line end, and 64 digits give the 32 bytes
        // checked below.
        const QByteArray key = QByteArray::fromHex(hex.read(256).trimmed());
        QCOMPARE(key.size(), 32);
        const QJsonObject catalog{{"schema", 1}, {"sequence", 3}, {"publishers", QJsonArray()}, {"plugins", QJsonArray()}};
        // The signature covers the prefix line followed by the canonical JSON, so changing either
        // here makes the check fail.
        const QByteArray signature =
            signEd25519(pem, QByteArrayLiteral("VelmoraPluginCatalog/v1\n") + vl::plugins::canonicalJson(catalog));
        const QJsonObject document{
            {"catalog", catalog},
            {"signature",
             QString::fromLatin1(signature.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals))}};
        QString error;
        QVERIFY2(RegistryClient::verifyCatalog(document, key, &error), qPrintable(error));
        // The same document has just passed, so the key alone can cause this refusal.
        QVERIFY(!RegistryClient::verifyCatalog(document, otherCatalogKey(key), &error));
    }
};

QTEST_GUILESS_MAIN(RegistrySmokeTest)
#include "tst_registrysmoke.moc"
