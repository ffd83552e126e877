// A file that could not be read is moved aside under a name of its own and
// never written over: a name that is taken is not replaced, and a file that
// cannot be moved is held, so the save-file helpers leave it as it is.

#include "base/FileIo.h"
#include "base/UnreadableFile.h"

#include "KeptAside.h"

#include <QJsonObject>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

// Each test works in a temporary folder of its own, puts a bad file there with putFileBytes, and
// checks three things together: the path and message handed back, the bytes on the disk, and
// whether the path is held against writing.
class UnreadableFileTest : public QObject
{
    Q_OBJECT

private slots:
    void movesTheFileAsideAndSaysWhere()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("state.json"));
        QVERIFY(putFileBytes(path, "{\"broken\": "));
        const vl::UnreadableFile kept = vl::setAsideUnreadable(path, QStringLiteral("The state file"),
                                                               QStringLiteral("unterminated object"),
                                                               QStringLiteral("defaults are used"));
        QVERIFY(!QFileInfo::exists(path));
        // The path is escaped because its dots would otherwise match any character. The anchors
        // allow nothing after the eight digits, a dash and six digits, so the first copy must get
        // the plain name without a further ending.
        QVERIFY(QRegularExpression(QStringLiteral("^%1\\.unreadable-\\d{8}-\\d{6}$")
                                       .arg(QRegularExpression::escape(path)))
                    .match(kept.keptPath)
                    .hasMatch());
        QCOMPARE(bytesOnDisk(kept.keptPath), QByteArray("{\"broken\": "));
        // Both paths go into one arg() call, which fills %1 and %2 in one pass, so a percent sign
        // within a path is not taken for a place to fill.
        QCOMPARE(kept.message, QStringLiteral("The state file %1 could not be read (unterminated object). It is kept "
                                              "as %2; defaults are used.")
                                   .arg(path, kept.keptPath));
        // The path is free for a new file; the kept one stays.
        QVERIFY(vl::writeFileAtomically(path, "{}"));
        QCOMPARE(bytesOnDisk(kept.keptPath), QByteArray("{\"broken\": "));
    }

    void aTakenNameIsNeverReplaced()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("state.json"));
        QStringList kept;
        // More copies than one second can name alone.
        for (int i = 0; i < 4; ++i) {
            // The call before has moved the file away, so it is put back for each round. The
            // number in the bytes tells the copies apart later.
            QVERIFY(putFileBytes(path, "copy " + QByteArray::number(i)));
            kept.append(vl::setAsideUnreadable(path, QStringLiteral("The state file"), QStringLiteral("x"),
                                               QStringLiteral("y"))
                            .keptPath);
            QVERIFY(!kept.last().isEmpty());
        }
        // Had two rounds shared a name, fewer than 4 copies would be found. The loop below then
        // ties each returned path to the bytes of its own round.
        QCOMPARE(keptAsideCopies(path).size(), 4);
        for (int i = 0; i < 4; ++i)
            QCOMPARE(bytesOnDisk(kept.at(i)), "copy " + QByteArray::number(i));
    }

    // The reason is a piece of text that the note must contain. Rows that read leave it empty and
    // give "a" the value 1, since the test looks for that number.
    void jsonObjectFiles_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<bool>("reads");
        QTest::addColumn<QString>("reason");
        QTest::newRow("object") << QByteArray("{\"a\": 1}") << true << QString();
        QTest::newRow("trailing comma") << QByteArray("{\"a\": 1,}") << false << "(object is missing after a comma at byte 9)";
        QTest::newRow("cut short") << QByteArray("{\"broken\": ") << false << " at byte ";
        QTest::newRow("array") << QByteArray("[1]") << false << "(it holds no JSON object)";
        // 65 spaces against the limit of 64 is one byte over. The size has to be the reason given,
        // although the bytes are no JSON either.
        QTest::newRow("too large") << QByteArray(65, ' ') << false << "is too large (65 bytes; the limit is 64 bytes))";
        // Valid JSON with a member of a kind its key does not allow
        // ("a" a number, "t" text or null, others anything).
        QTest::newRow("allowed kinds") << QByteArray(R"({"a": 1, "t": null, "o": [true]})") << true << QString();
        QTest::newRow("object for a number")
            << QByteArray(R"({"a": {"b": 1}})") << false << R"((the value of "a" is an object where a number belongs))";
        // A number written as text is not converted: the kind of the value decides, not what it
        // could be read as.
        QTest::newRow("text for a number")
            << QByteArray(R"({"a": "1"})") << false << R"((the value of "a" is text where a number belongs))";
        QTest::newRow("number for a text")
            << QByteArray(R"({"t": 2})") << false << R"((the value of "t" is a number where text belongs))";
        // A key named twice, at the top or deeper: Qt's reader would keep one.
        QTest::newRow("key twice") << QByteArray(R"({"a": 1, "a": 2})") << false
                                   << R"((the key "a" is given twice in one object, again at byte 9))";
        // The byte is counted from 0 and is the opening quote of the second key. Here 19 bytes
        // come before the second "t"; in the row above, {"a": 1, and the space after it are 9
        // bytes.
        QTest::newRow("key twice deeper") << QByteArray(R"({"o": [{"t": null, "t": null}]})") << false
                                          << R"((the key "t" is given twice in one object, again at byte 19))";
    }

    void jsonObjectFiles()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(bool, reads);
        QFETCH(QString, reason);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("s.json"));
        QString note;
        // The first call runs before the file exists: a missing file gives an empty object and no
        // note, and is no failure.
        QVERIFY(vl::readJsonObjectOrSetAside(path, 64, QStringLiteral("The file"), QStringLiteral("f"), &note).isEmpty());
        QVERIFY(note.isEmpty()); // none there: nothing to tell
        QVERIFY(putFileBytes(path, bytes));
        // Kinds are joined with | where a key allows several. The key "o" is not listed, which is
        // why the array in the "allowed kinds" row passes.
        const vl::JsonKinds kinds({{"a", vl::JsonNumber}, {"t", vl::JsonText | vl::JsonNull}});
        const QJsonObject read =
            vl::readJsonObjectOrSetAside(path, 64, QStringLiteral("The file"), QStringLiteral("f"), &note, kinds);
        // A refused file yields an object without "a", whose toInt() is 0. This also shows that
        // nothing is taken from a file that is partly good, such as {"a": 1,}.
        QCOMPARE(read.value(QStringLiteral("a")).toInt(), reads ? 1 : 0);
        QCOMPARE(note.isEmpty(), reads);
        QCOMPARE(keptAsideCopies(path).size(), reads ? 0 : 1);
        // The bytes must be unchanged wherever the file now is. value(0) gives an empty path when
        // no copy was kept, where at(0) would be out of range.
        QCOMPARE(bytesOnDisk(reads ? path : keptAsideCopies(path).value(0)), bytes);
        // An empty reason is contained in any note, so for rows that read the check of isEmpty()
        // above is the one that counts.
        QVERIFY2(note.contains(reason), qPrintable(note));
    }

    // A folder where the file belongs is no file to keep: it stays, held.
    void aFolderInThePlaceStays()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("state.json"));
        QVERIFY(QDir().mkdir(path));
        const vl::UnreadableFile kept =
            vl::setAsideUnreadable(path, QStringLiteral("The state file"), QStringLiteral("x"), QStringLiteral("y"));
        // An empty keptPath is how the result says that nothing was moved; the message then tells
        // of the hold instead of a new name.
        QVERIFY(kept.keptPath.isEmpty());
        QVERIFY(QFileInfo(path).isDir());
        QVERIFY(keptAsideCopies(path).isEmpty());
        QCOMPARE(kept.message, QStringLiteral("The state file %1 could not be read (x). It is left as it is and nothing "
                                              "is written to it until the program is started again; y.")
                                   .arg(path));
        QVERIFY(vl::isWriteHeld(path));
    }

    // The kept name adds 27 characters: 12 for ".unreadable-" and 15 for the date and time. With
    // 240 letters that makes 267, more than the 255 bytes that common file systems allow for a
    // name, so the move fails while the file itself can still be made.
    void aFileThatCannotMoveIsHeld()
    {
        QTemporaryDir dir;
        // Its name has no room for the kept name's ending.
        const QString path = dir.filePath(QString(240, u'n'));
        QVERIFY(putFileBytes(path, "[1,"));
        // Not held before the call, so the hold found below comes from setAsideUnreadable.
        QVERIFY(!vl::isWriteHeld(path));
        const vl::UnreadableFile kept =
            vl::setAsideUnreadable(path, QStringLiteral("The state file"), QStringLiteral("x"), QStringLiteral("y"));
        QVERIFY(kept.keptPath.isEmpty());
        QVERIFY(kept.message.contains(path));
        QVERIFY(kept.message.contains(QStringLiteral("nothing is written to it")));
        QVERIFY(vl::isWriteHeld(path));
        // The same file spelt with "./" in its path is held too, so a hold cannot be missed
        // through another spelling.
        QVERIFY(vl::isWriteHeld(dir.filePath(QStringLiteral("./")) + QString(240, u'n')));
        QString error;
        QVERIFY(!vl::writeFileAtomically(path, "{}", &error));
        QVERIFY(error.contains(path));
        vl::SaveFileWriter pieces(path);
        // SaveFileWriter refuses at open(), before a byte is written, and the bytes checked next
        // are still the damaged ones.
        QVERIFY(!pieces.open());
        QCOMPARE(bytesOnDisk(path), QByteArray("[1,"));
        // The hold is for the one file; another name in the same folder stays free to write.
        QVERIFY(!vl::isWriteHeld(dir.filePath(QStringLiteral("other"))));
    }
};

QTEST_GUILESS_MAIN(UnreadableFileTest)
#include "tst_unreadablefile.moc"
