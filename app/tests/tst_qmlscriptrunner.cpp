// The view tests' runner of script libraries: non-finite numbers in and out
// of both call forms, the order of returned keys, callbacks built by the
// argument adapter, and every way a call can go wrong failing visibly.

#include "QmlScriptRunner.h"
#include "QmlViewFixture.h"

#include <cmath>
#include <limits>

namespace {

// Each test function builds its own QmlScriptRunner on the fixture's engine and the script library
// at this URL, then checks what a library function answers. The table in json_data goes through
// compareRow, while the other tests call json() or call() themselves. json() takes its arguments
// as text and reports a failure as text that begins with "<failed:", whereas call() takes and
// returns QVariants and fails the running test. A runner whose library did not load still answers
// json() with such a failure text.
QString library()
{
    return QUrl::fromLocalFile(QStringLiteral(VL_FIXTURE_DIR "/script-library.js")).toString();
}

} // namespace

class TestQmlScriptRunner : public QObject
{
    Q_OBJECT

    QmlViewFixture fixture;
    // Members are built in the order they are declared, so fixture has to stay above this
    // reference to its engine.
    QQmlEngine &engine = fixture.engine;

private slots:
    void json_data()
    {
        // The columns must exist before the first row; a row then streams the function's name, its
        // arguments as text and the expected answer.
        QmlScriptRunner::addRowColumns();
        QTest::newRow("NaN argument") << "describe" << "[NaN]" << R"("NaN")";
        QTest::newRow("infinity argument") << "describe" << "[Infinity]" << R"("Infinity")";
        QTest::newRow("negative infinity argument") << "describe" << "[-Infinity]" << R"("-Infinity")";
        // The second argument is a path into the first: "a" gives the list, 1 gives {"b":NaN}, and
        // "b" gives the NaN to describe.
        QTest::newRow("NaN deep in an argument") << "describeAt" << R"([{"a":[1,{"b":NaN}]}, ["a",1,"b"]])" << R"("NaN")";
        QTest::newRow("infinity in a list") << "describeAt" << "[[0, Infinity], [1]]" << R"("Infinity")";
        QTest::newRow("the word NaN in a text stays text") << "describe" << R"(["NaN"])" << R"("string")";
        // The escaped quote stands before the word NaN, so a reader that took it for the end of
        // the text would turn that word into a number.
        QTest::newRow("non-finite numbers nested both ways")
            << "echo" << "[{\"a\":[NaN,{\"b\":-Infinity}],\"c\":\"Infinity \\\" NaN\"}]"
            << "{\"a\":[NaN,{\"b\":-Infinity}],\"c\":\"Infinity \\\" NaN\"}";
        // The keys are out of alphabetical order on purpose: a QVariantMap sorts its keys and
        // would put apple before zebra.
        QTest::newRow("keys in the script's order") << "ordered" << "[]"
                                                    << R"({"zebra":1,"apple":[NaN,-Infinity],"mid":{"b":2,"a":Infinity}})";
        QTest::newRow("no result is null") << "nothing" << "[]" << "null";
        QTest::newRow("missing function") << "absent" << "[]" << "<failed: the library has no function absent>";
        QTest::newRow("arguments that are no array")
            << "echo" << R"({"a":1})" << R"(<failed: the arguments are no JSON array: {"a":1}>)";
    }
    void json()
    {
        QmlScriptRunner runner(engine, library());
        // Checked first, so a library that fails to load shows its own errors and not a mismatch
        // in the row.
        QVERIFY2(runner.ready(), qPrintable(runner.errors()));
        runner.compareRow();
    }

    void thrownErrorsCarryTheScriptText()
    {
        QmlScriptRunner runner(engine, library());
        const QString thrown = runner.json(QStringLiteral("fail"), QStringLiteral(R"(["boom"])"));
        QVERIFY2(thrown.startsWith(QLatin1String("<failed: Error: boom")), qPrintable(thrown));
        QVERIFY2(thrown.contains(QLatin1String("script-library.js:")), qPrintable(thrown));
        // The list is never closed, so parsing itself throws, unlike the table's {"a":1}, which
        // parses but is no array.
        const QString broken = runner.json(QStringLiteral("echo"), QStringLiteral("[1,"));
        QVERIFY2(broken.startsWith(QLatin1String("<failed: SyntaxError")), qPrintable(broken));
    }

    void variantsKeepNonFiniteNumbers()
    {
        QmlScriptRunner runner(engine, library());
        constexpr double inf = std::numeric_limits<double>::infinity();
        QCOMPARE(runner.call(QStringLiteral("describe"), {qQNaN()}).toString(), QStringLiteral("NaN"));
        QCOMPARE(runner.call(QStringLiteral("describe"), {-inf}).toString(), QStringLiteral("-Infinity"));
        const QVariantMap map = runner.call(QStringLiteral("ordered")).toMap();
        const QVariantList apple = map.value(QStringLiteral("apple")).toList();
        QCOMPARE(apple.size(), 2);
        // NaN is unequal even to itself under ==, so isnan has to decide.
        QVERIFY(std::isnan(apple.at(0).toDouble()));
        QCOMPARE(apple.at(1).toDouble(), -inf);
        QCOMPARE(map.value(QStringLiteral("mid")).toMap().value(QStringLiteral("a")).toDouble(), inf);
        // The outer braces are the argument list and the inner ones a single map argument, {x:
        // NaN}.
        const QVariantMap echoed = runner.call(QStringLiteral("echo"), {QVariantMap{{QStringLiteral("x"), qQNaN()}}}).toMap();
        QVERIFY(std::isnan(echoed.value(QStringLiteral("x")).toDouble()));
        QVERIFY(!runner.call(QStringLiteral("nothing")).isValid());
    }

    void failedVariantCallFailsTheTest()
    {
        QmlScriptRunner runner(engine, library());
        // QEXPECT_FAIL covers just the next check, which is the one failing inside call(); the
        // QVERIFY after it must pass on its own. Were call() to fail silently, that QVERIFY would
        // use up the mark and be reported as an unexpected pass.
        QEXPECT_FAIL("", "the script throws", Continue);
        const QVariant result = runner.call(QStringLiteral("fail"), {QStringLiteral("boom")});
        QVERIFY(!result.isValid());
        QEXPECT_FAIL("", "no such function", Continue);
        QVERIFY(!runner.call(QStringLiteral("absent")).isValid());
    }

    void adapterBuildsCallbacks()
    {
        // The adapter turns {"add":2} into v => v + 2 and leaves 40 as it is, so applyTo answers
        // 42. The leading a && keeps null from being asked for its add.
        QmlScriptRunner runner(engine, library(),
                               QStringLiteral("a => a && a.add !== undefined ? (v => v + a.add) : a"));
        QVERIFY2(runner.ready(), qPrintable(runner.errors()));
        QCOMPARE(runner.json(QStringLiteral("applyTo"), QStringLiteral(R"([{"add":2}, 40])")), QStringLiteral("42"));
    }

    void missingLibrary()
    {
        const QString missing = QUrl::fromLocalFile(QStringLiteral(VL_FIXTURE_DIR "/no-such-library.js")).toString();
        QmlScriptRunner runner(engine, missing);
        QVERIFY(!runner.ready());
        QVERIFY2(runner.errors().contains(QLatin1String("no-such-library.js")), qPrintable(runner.errors()));
        const QString answer = runner.json(QStringLiteral("echo"), QStringLiteral("[1]"));
        QVERIFY2(answer.startsWith(QLatin1String("<failed: the library did not load:")), qPrintable(answer));
    }
};

QTEST_MAIN(TestQmlScriptRunner)
#include "tst_qmlscriptrunner.moc"
