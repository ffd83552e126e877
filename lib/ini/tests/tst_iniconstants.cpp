/*
 * Checks how the lines of a definition file turn into fields: their kind, offset, units, numbers,
 * shape, option labels and place on a page. Some tests hand one value to parseFieldLine or
 * parsePcVariable, while others let an IniParser read a whole file and then look fields up by
 * name. Small helpers flatten pages, labels and number slots into texts, so that one comparison
 * covers a whole list or row. Every test creates the parser it uses, so they share no state and
 * can run singly or in any order.
 */
#include "ini/IniFieldLine.h"
#include "ini/IniParser.h"

#include "IniFixtures.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using namespace vl::ini;

namespace {

// Keeps the page's own order and repeated names, so comparing the result also checks declaration
// order and catches duplicates or fields that should have been dropped.
QStringList namesOf(const IniPage &page)
{
    QStringList names;
    for (const IniField &field : page.Fields)
        names.append(field.Name);
    return names;
}

// Returns the first field of that name, or an empty field if there is none. A wrong name therefore
// does not crash, but a check that expects a default value would hold for it too; the tests
// compare namesOf first for that reason to matter less. The reference points into the page and
// lives no longer than it.
const IniField &field(const IniPage &page, const char *name)
{
    for (const IniField &candidate : page.Fields) {
        if (candidate.Name == QLatin1StringView(name))
            return candidate;
    }
    // Static, because the function returns a reference: a local object would be gone by the time
    // the caller read it.
    static const IniField none;
    return none;
}

// Writes an entry as value=text in list order. The number is the stored option value and not the
// index, so an explicit entry such as 7 = "Seven" shows as 7=Seven even in second place, and an
// empty label shows as 2= with nothing after it.
QStringList labelsOf(const IniField &field)
{
    QStringList labels;
    for (const IniBitLabel &value : field.BitValues)
        labels.append(QString::number(value.OptionValue) + u'=' + value.OptionText);
    return labels;
}

// A field of any page, output channel or replay channel by name.
const IniField *anyField(const IniFile &definition, const QString &name)
{
    // Pages are searched before channels, so a name used in both places gives the page's field.
    // The pointer refers into the definition, which the caller has to keep alive while using it.
    for (const auto &[number, page] : definition.Pages) {
        for (const IniField &candidate : page.Fields) {
            if (candidate.Name == name)
                return &candidate;
        }
    }
    if (const IniField *channel = definition.OutputChannels.find(name))
        return channel;
    // A definition may hold no replay channels at all, so their presence is tested before the
    // lookup; null then means the name was found nowhere.
    return definition.ReplayChannels ? definition.ReplayChannels->find(name) : nullptr;
}

// Scale, translate, limits and digits as "S:… T:… m:… M:… D:…": an
// expression in braces, a number as read, "none" for an absent limit.
QString numberSlots(const IniField &field)
{
    // An expression hides the number stored beside it. The digits count is converted to double on
    // the way in, which changes nothing in the text: 2 still prints as 2.
    const auto slot = [](const std::optional<QString> &expression, double number) {
        return expression ? u'{' + *expression + u'}' : QString::number(number);
    };
    // The presence flags are asked first, so a limit without its flag prints as none whatever
    // number or expression it holds. All five texts go into one arg call, which fills the places
    // in a single pass and so does not read a percent sign inside an expression as another place.
    return QStringLiteral("S:%1 T:%2 m:%3 M:%4 D:%5")
        .arg(slot(field.ScaleExpression, field.Scale), slot(field.TranslateExpression, field.Translate),
             field.HasMin ? slot(field.MinExpression, field.Min) : QStringLiteral("none"),
             field.HasMax ? slot(field.MaxExpression, field.Max) : QStringLiteral("none"),
             slot(field.DigitsExpression, field.Digits));
}

} // namespace

// Qt Test runs the private slots as tests. A slot whose name ends in _data fills a table first,
// and the slot without that ending then runs once per row. Column names and types must agree with
// the QFETCH lines, since they are matched at run time and not by the compiler.
class IniConstantsTest : public QObject
{
    Q_OBJECT

private slots:
    void fieldLine()
    {
        bool ok = false;
        // The members after the offset are units, scale, translate, low limit, high limit and
        // digits. Here 0.5 is the scale, -10 the translate, -40 and 120 the limits, and 2 the
        // digits.
        const IniField full = parseFieldLine("f", "scalar, S16, 10, \"deg\", 0.5, -10, -40, 120, 2", &ok);
        QVERIFY(ok);
        QCOMPARE(full.Type, IniFieldKind::Scalar);
        QCOMPARE(full.DataType, QString("S16"));
        QCOMPARE(full.Offset, 10);
        QCOMPARE(full.Units, QString("deg"));
        QCOMPARE(full.Scale, 0.5);
        QCOMPARE(full.Translate, -10.0);
        QCOMPARE(full.Min, -40.0);
        QCOMPARE(full.Max, 120.0);
        QVERIFY(full.HasMin && full.HasMax);
        QCOMPARE(full.Digits, 2);
        // A scalar has no shape, so its size is that of one S16 element, two bytes.
        QCOMPARE(full.byteSize(), 2);

        // Three members are enough for a scalar. What is left out takes its default: scale 1 so
        // that raw values pass unchanged, no digits, and limits marked absent through the flags
        // rather than by a special number.
        const IniField bare = parseFieldLine("g", "scalar, U08, 3", &ok);
        QVERIFY(ok);
        QVERIFY(bare.Units.isEmpty());
        QCOMPARE(bare.Scale, 1.0);
        QVERIFY(!bare.HasMin && !bare.HasMax);
        QCOMPARE(bare.Digits, 0);

        // A number that cannot be read does not reject the line. The offset "here" gives 0, the
        // scale "many" stays 1 and the translate "x" stays 0, the same values as for members left
        // out.
        const IniField unreadable = parseFieldLine("h", "scalar, U08, here, \"u\", many, x", &ok);
        QVERIFY(ok);
        QCOMPARE(unreadable.Offset, 0);
        QCOMPARE(unreadable.Scale, 1.0);
        QCOMPARE(unreadable.Translate, 0.0);

        // Two things do reject a line: fewer than three members, and a kind that is not known. The
        // result is reported through ok, so the returned field is ignored here.
        parseFieldLine("short", "scalar, U08", &ok);
        QVERIFY(!ok);
        parseFieldLine("kind", "matrix, U08, 0", &ok);
        QVERIFY(!ok);
    }

    // A units text whose comma after it was left out: the text is the
    // units, and what follows its closing quote is the scale, so that the
    // numbers after it stand in their places (no definition text is read
    // as the units, no limit as the scale).
    void unitsWithoutTheirComma_data()
    {
        QTest::addColumn<QString>("value");
        // Chooses the parsing function for the row. A PC variable line carries no offset, so its
        // units stand in third place instead of fourth.
        QTest::addColumn<bool>("pcVariable");
        QTest::addColumn<QString>("units");
        QTest::addColumn<double>("scale");
        QTest::addColumn<double>("low");
        QTest::addColumn<double>("high");
        // Read with the missing comma put back, the numbers are scale 1, translate 0, limits 0 and
        // 100, and digits 0. Taking the units and the 1.0 as one member would move each later
        // number one place forward.
        QTest::newRow("an array")
            << "array,    U08,   42,  [  8], \"%\"        1.0,     0.0,   0.0,     100.0,     0" << false << "%" << 1.0
            << 0.0 << 100.0;
        QTest::newRow("a scalar, a tab between") << "scalar, U16, 4, \"ms\"\t0.1, 0, 0, 25.5, 1" << false << "ms"
                                                 << 0.1 << 0.0 << 25.5;
        QTest::newRow("a PC variable") << "scalar, U08, \"kPa\" 2, 0, 10, 250, 0" << true << "kPa" << 2.0 << 10.0
                                       << 250.0;
        // A comma inside the quotes belongs to the units, so the split has to respect quotes
        // before it looks for the place where a comma was left out.
        QTest::newRow("a comma inside the units") << "scalar, U08, 0, \"a, b\" 0.5, 0, 1, 9, 0" << false << "a, b"
                                                  << 0.5 << 1.0 << 9.0;
        // The well-formed spelling runs through the same checks, to show that handling the missing
        // comma leaves ordinary lines alone.
        QTest::newRow("with its comma") << "scalar, U08, 0, \"%\", 0.5, 0, 1, 9, 0" << false << "%" << 0.5 << 1.0
                                        << 9.0;
    }
    void unitsWithoutTheirComma()
    {
        QFETCH(QString, value);
        QFETCH(bool, pcVariable);
        QFETCH(QString, units);
        QFETCH(double, scale);
        QFETCH(double, low);
        QFETCH(double, high);
        bool ok = false;
        const IniField f = pcVariable ? parsePcVariable("v", value, &ok) : parseFieldLine("f", value, &ok);
        QVERIFY(ok);
        QCOMPARE(f.Units, units);
        QCOMPARE(f.Scale, scale);
        // Translate is 0 in every row, so it needs no column. It still catches a shift: if "kPa" 2
        // were one member in the PC variable row, the low limit 10 would land here.
        QCOMPARE(f.Translate, 0.0);
        QCOMPARE(f.Min, low);
        QCOMPARE(f.Max, high);
    }

    void shapes_data()
    {
        QTest::addColumn<QString>("value");
        QTest::addColumn<QList<qint32>>("shape");
        // In this column and the next, a dash stands for an expression that is absent.
        QTest::addColumn<QString>("cols");
        QTest::addColumn<QString>("rows");
        QTest::addColumn<qint32>("size");
        // The size is the number of elements times the element size: 16 x 8 = 128 elements of two
        // bytes make 256.
        QTest::newRow("table") << "array, U16, 0, [16x8]" << QList<qint32>{16, 8} << "-" << "-" << 256;
        // An odd array takes twice the room of a plain one with the same shape: 128 elements x 2
        // bytes x 2 = 512. Its shape still reads 16 by 8.
        QTest::newRow("odd array") << "oddArray, U16, 0, [16x8]" << QList<qint32>{16, 8} << "-" << "-" << 512;
        QTest::newRow("list") << "array, U08, 0, [12]" << QList<qint32>{12} << "-" << "-" << 12;
        // A braced dimension is not known while parsing, so it counts as 1 in the shape and its
        // text is kept as an expression. The size is then 1 x 8 = 8 bytes, a placeholder rather
        // than the final size.
        QTest::newRow("braced cols") << "array, U08, 0, [{rows}x8]" << QList<qint32>{1, 8} << "rows" << "-" << 8;
        QTest::newRow("braced rows") << "array, U08, 0, [8x{ n }]" << QList<qint32>{8, 1} << "-" << "n" << 8;
        // A single braced dimension goes to the column expression, not to the rows.
        QTest::newRow("braced single") << "array, U08, 0, [{n}]" << QList<qint32>{1} << "n" << "-" << 1;
        // The x inside maxCount acts as the separator. That leaves two parts, neither of them
        // whole in braces, so both count as 1 and no expression is kept.
        QTest::newRow("x inside braces") << "array, U08, 0, [{maxCount}]" << QList<qint32>{1, 1} << "-" << "-" << 1;
        // The separator is the small x alone. With a capital one nothing is read, the shape stays
        // empty, and the size falls back to that of one element.
        QTest::newRow("capital X") << "array, U08, 0, [8X8]" << QList<qint32>{} << "-" << "-" << 1;
        // A part that is no number counts as 1, which keeps the other dimension usable: 1 x 4 = 4
        // bytes.
        QTest::newRow("unreadable part") << "array, U08, 0, [ax4]" << QList<qint32>{1, 4} << "-" << "-" << 4;
        // For a string the fourth member is the length in characters, without brackets, and
        // becomes a shape of one dimension. Left out, as in the next row, it gives an empty shape
        // and a size of 1.
        QTest::newRow("string") << "string, ASCII, 100, 32" << QList<qint32>{32} << "-" << "-" << 32;
        QTest::newRow("string without length") << "string, ASCII, 100" << QList<qint32>{} << "-" << "-" << 1;
    }
    void shapes()
    {
        QFETCH(QString, value);
        QFETCH(QList<qint32>, shape);
        QFETCH(QString, cols);
        QFETCH(QString, rows);
        QFETCH(qint32, size);
        bool ok = false;
        const IniField f = parseFieldLine("f", value, &ok);
        QVERIFY(ok);
        // The field keeps its shape in a std::vector while the table column holds a QList, so it
        // is copied into the column's type before the comparison.
        QCOMPARE(QList<qint32>(f.Shape.begin(), f.Shape.end()), shape);
        QCOMPARE(f.ShapeColsExpression.value_or("-"), cols);
        QCOMPARE(f.ShapeRowsExpression.value_or("-"), rows);
        QCOMPARE(f.byteSize(), size);
    }

    void bitsLabels_data()
    {
        QTest::addColumn<QString>("value");
        QTest::addColumn<QStringList>("labels");
        QTest::addColumn<int>("start");
        QTest::addColumn<int>("end");
        // Labels get their values by counting up from 0. The blank member between the commas is
        // skipped and uses up no value, while the quoted empty text is a real label and takes 2,
        // so "Fourth" ends up at 3.
        QTest::newRow("positions") << "bits, U08, 0, [0:3], \"Off\", \"On\", , \"\", \"Fourth\""
                                   << QStringList{"0=Off", "1=On", "2=", "3=Fourth"} << 0 << 3;
        // An explicit entry does not disturb the count: A is 0, Seven takes its own 7, and B goes
        // on with 1. The 7 also stays although one bit cannot hold it, because parseFieldLine does
        // not cut labels to the bit range; that shows up when IniParser reads a file.
        QTest::newRow("explicit entry") << "bits, U08, 0, [2:2], \"A\", 7 = \"Seven\", \"B\""
                                        << QStringList{"0=A", "7=Seven", "1=B"} << 2 << 2;
        // Quotes around the whole member make it a label, so the equals sign inside is plain text
        // and the entry gets value 0 by position.
        QTest::newRow("quoted explicit entry") << "bits, U08, 0, [0:1], \"7 = Seven\""
                                               << QStringList{"0=7 = Seven"} << 0 << 0 + 1;
        // Without brackets the fourth member is not taken as a range: it becomes the first label,
        // and both bit positions stay 0.
        QTest::newRow("no brackets") << "bits, U08, 0, 0:1, \"A\"" << QStringList{"0=0:1", "1=A"} << 0 << 0;
        QTest::newRow("INVALID is a label") << "bits, U08, 0, [0:1], \"INVALID\", \"x\""
                                            << QStringList{"0=INVALID", "1=x"} << 0 << 1;
        // The two ends of the range are read separately, so an unreadable start gives 0 and the
        // end of 5 survives.
        QTest::newRow("unreadable range part") << "bits, U08, 0, [a:5]" << QStringList{} << 0 << 5;
        // Quotes are taken off the ends of the member. Here the member ends in B, so only the
        // opening quote goes and the inner one stays in the label.
        QTest::newRow("text after the closing quote") << "bits, U08, 0, [0:3], \"A\" B, \"C\""
                                                      << QStringList{"0=A\" B", "1=C"} << 0 << 3;
        QTest::newRow("blanks around the quotes") << "bits, U08, 0, [0:3],   \"A\"  ,\"B\"  "
                                                  << QStringList{"0=A", "1=B"} << 0 << 3;
        QTest::newRow("unclosed quote") << "bits, U08, 0, [0:3], \"A\", \"B" << QStringList{"0=A", "1=B"} << 0 << 3;
        // Blanks inside the quotes are part of the label, in contrast to those around them.
        // Doubled quotes at both ends are removed together, which leaves a plain x.
        QTest::newRow("blanks inside the quotes kept") << "bits, U08, 0, [0:3], \" A \", \"\"x\"\", \"q\""
                                                       << QStringList{"0= A ", "1=x", "2=q"} << 0 << 3;
        // From here on the rows repeat a label several times running. Equal neighbours must not be
        // merged: the four A get 0 to 3, the two B get 4 and 5, and the later A gets 6.
        QTest::newRow("a run of one label") << "bits, U08, 0, [0:7], \"A\", \"A\", \"A\", \"A\", \"B\", \"B\", \"A\""
                                            << QStringList{"0=A", "1=A", "2=A", "3=A", "4=B", "5=B", "6=A"} << 0 << 7;
        QTest::newRow("a run that ends the list") << "bits, U08, 0, [0:3], \"A\", \"A\", \"A\""
                                                  << QStringList{"0=A", "1=A", "2=A"} << 0 << 3;
        QTest::newRow("a run written with other blanks") << "bits, U08, 0, [0:3], \"A\", \"A\" ,\"A\",  \"A\""
                                                         << QStringList{"0=A", "1=A", "2=A", "3=A"} << 0 << 3;
        // The third member has the same start as its neighbours but ends differently, so it must
        // be read by itself, and the count has to go on correctly behind it.
        QTest::newRow("a run broken by text after a quote") << "bits, U08, 0, [0:3], \"A\", \"A\", \"A\" x, \"A\""
                                                            << QStringList{"0=A", "1=A", "2=A\" x", "3=A"} << 0 << 3;
        // The run of B counts on from A at 0, not from the explicit 1. Value 1 therefore occurs
        // twice, and both entries are kept.
        QTest::newRow("a run after an explicit entry") << "bits, U08, 0, [0:3], \"A\", 1 = \"Z\", \"B\", \"B\", \"B\""
                                                       << QStringList{"0=A", "1=Z", "1=B", "2=B", "3=B"} << 0 << 3;
        // AB begins like the labels before it, so a comparison that stopped after the first letter
        // would turn 6=AB into 6=A.
        QTest::newRow("a run whose blanks change in stretches")
            << "bits, U08, 0, [0:7], \"A\", \"A\", \"A\",  \"A\",  \"A\",\"A\", \"AB\",  \"A\""
            << QStringList{"0=A", "1=A", "2=A", "3=A", "4=A", "5=A", "6=AB", "7=A"} << 0 << 7;
        QTest::newRow("a run that ends at the list's end with other blanks")
            << "bits, U08, 0, [0:3], \"A\", \"A\",   \"A\"" << QStringList{"0=A", "1=A", "2=A"} << 0 << 3;
        QTest::newRow("a run of empty labels") << "bits, U08, 0, [0:3], \"\", \"\", \"\", \"x\""
                                               << QStringList{"0=", "1=", "2=", "3=x"} << 0 << 3;
    }
    void bitsLabels()
    {
        QFETCH(QString, value);
        QFETCH(QStringList, labels);
        QFETCH(int, start);
        QFETCH(int, end);
        bool ok = false;
        const IniField f = parseFieldLine("b", value, &ok);
        QVERIFY(ok);
        QCOMPARE(f.Type, IniFieldKind::Bits);
        QCOMPARE(labelsOf(f), labels);
        QCOMPARE(f.BitStart, start);
        QCOMPARE(f.BitEnd, end);
        // A bits field has labels where other kinds have units, so none of them may end up in
        // Units.
        QVERIFY(f.Units.isEmpty());
    }

    void pagesAndOffsets()
    {
        IniParser parser;
        const IniFile d = parser.parse(fixture("constants-pages.ini"));
        // The order of the keys is part of the check, and it is not sorted by number. Comparing
        // them first also protects the dereferences below, because a failed QCOMPARE leaves the
        // test before a missing page is touched.
        QCOMPARE(d.Pages.keys(), QList<qint32>({2, 1, 3, 0}));

        const IniPage &two = *d.Pages.find(2);
        QCOMPARE(two.PageNumber, 2);
        QCOMPARE(two.Size, 0);
        QCOMPARE(namesOf(two), QStringList({"first", "next", "overlay", "table", "odd", "name", "noExtras"}));
        QCOMPARE(field(two, "first").Offset, 4);
        QCOMPARE(field(two, "next").Offset, 6);
        // Shares offset 6 with the field before it, so fields may lie on top of each other and
        // offsets need not grow from one field to the next.
        QCOMPARE(field(two, "overlay").Offset, 6);
        QCOMPARE(field(two, "table").Offset, 7);
        QCOMPARE(field(two, "odd").Offset, 263);
        QVERIFY(field(two, "odd").IsOddArray);
        // An odd array has no kind of its own: it is an Array with a flag beside it. Code that
        // asks for the kind alone treats both the same.
        QCOMPARE(field(two, "odd").Type, IniFieldKind::Array);
        QCOMPARE(field(two, "name").Offset, 600);
        QCOMPARE(field(two, "name").byteSize(), 32);
        QVERIFY(field(two, "name").Units.isEmpty());

        const IniField &overlay = field(two, "overlay");
        QCOMPARE(labelsOf(overlay), QStringList({"0=Off", "1=On", "2=Third"}));
        // The labels arrive expanded, and the name of the macro they came from is kept next to
        // them.
        QCOMPARE(overlay.BitValuesMacro, QString("onOff"));
        QVERIFY(!overlay.IsPcVariable);

        const IniPage &one = *d.Pages.find(1);
        QCOMPARE(namesOf(one), QStringList({"afterPageLine", "second", "again", "again", "stillPageOne"}));
        QCOMPARE(field(one, "afterPageLine").Offset, 0);
        const IniField &second = field(one, "second");
        QCOMPARE(second.Offset, 1);
        // The units expression keeps its braces and blanks, while the expressions of the number
        // slots below are stored without braces. The plain value beside an expression stays at its
        // default: empty units and scale 1.
        QCOMPARE(second.UnitsExpression, std::optional<QString>("{ unitsExpr }"));
        QVERIFY(second.Units.isEmpty());
        QCOMPARE(second.ScaleExpression, std::optional<QString>("scaleExpr"));
        QCOMPARE(second.Scale, 1.0);
        QCOMPARE(second.TranslateExpression, std::optional<QString>("translateExpr"));
        QCOMPARE(second.MinExpression, std::optional<QString>("minExpr"));
        QCOMPARE(second.MaxExpression, std::optional<QString>("maxExpr"));
        QCOMPARE(second.DigitsExpression, std::optional<QString>("digitsExpr"));
        QVERIFY(second.HasMin && second.HasMax);
        // Reached by index because "again" occurs twice on this page and the lookup by name would
        // return the first one, at index 2.
        QCOMPARE(one.Fields[3].Offset, 1);
        QCOMPARE(field(one, "stillPageOne").Offset, 2);

        // A page exists as soon as it is named, even if no field follows on it.
        QVERIFY(d.Pages.find(3)->Fields.empty());
        // [PcVariables] ends the page of [Menu]: its line is an offset-free
        // PC variable, whose third member is read as units.
        const IniPage &zero = *d.Pages.find(0);
        QCOMPARE(namesOf(zero), QStringList({"onPage3Gone"}));
        QCOMPARE(zero.Fields[0].Units, QString("0"));
        QVERIFY(zero.Fields[0].IsPcVariable);
        QCOMPARE(*d.Constants.find("headerKeyAgain"), QString("value"));
        // This is a stored value and not a count of the pages held, of which there are four here.
        QCOMPARE(d.NPages, 2);
    }

    // Page 1 is opened, left for page 5 and opened again. The second opening drops field a, and
    // the running offset restarts as well: c asks for nextOffset and gets 0, where it would get 1
    // if the one byte of a still counted. The page keeps its first place in the key order.
    void repeatedPageLineStartsThePageAnew()
    {
        IniParser parser;
        const QString path = QDir::temp().filePath(QStringLiteral("vl-repeated-page.ini"));
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write("[Constants]\npage = 1\na = scalar, U08, 0\npage = 5\nb = scalar, U08, 0\n"
                   "page = 1\nc = scalar, U08, nextOffset\n");
        // The parser opens the path by itself, so the text has to be flushed to disk first.
        file.close();
        const IniFile d = parser.parse(path);
        // Removed before the checks, because a failed check returns at once and would leave the
        // file behind.
        QFile::remove(path);
        QCOMPARE(d.Pages.keys(), QList<qint32>({1, 5}));
        QCOMPARE(namesOf(*d.Pages.find(1)), QStringList({"c"}));
        QCOMPARE(d.Pages.find(1)->Fields[0].Offset, 0);
    }

    void pcVariables()
    {
        IniParser parser;
        const IniFile d = parser.parse(fixture("pc-variables.ini"));
        QCOMPARE(d.Pages.keys(), QList<qint32>({0, 4}));
        const IniPage &zero = *d.Pages.find(0);
        QCOMPARE(namesOf(zero), QStringList({"tsCanId", "rpmOnConnect", "mapLive", "fuelMode", "withShape", "label"}));
        for (const IniField &f : zero.Fields)
            QVERIFY2(f.IsPcVariable, qPrintable(f.Name));

        const IniField &canId = field(zero, "tsCanId");
        QCOMPARE(canId.Type, IniFieldKind::Bits);
        QCOMPARE(canId.BitEnd, 3);
        // The values come from the position and not from a number in the text: "CAN ID 3" is the
        // third label and so has value 2.
        QCOMPARE(labelsOf(canId), QStringList({"0=CAN ID 0", "1=CAN ID 1", "2=CAN ID 3"}));
        QVERIFY(canId.BitValuesMacro.isEmpty());

        const IniField &onConnect = field(zero, "rpmOnConnect");
        // A variable that follows an output channel becomes an F32 scalar, and the channel's name
        // is kept as a reference. The type tells whether the value is taken once on connecting or
        // continuously.
        QCOMPARE(onConnect.PcVariableType, IniPcVariableType::ChannelValueOnConnect);
        QCOMPARE(onConnect.ReferencedChannel, std::optional<QString>("rpm"));
        QCOMPARE(onConnect.DataType, QString("F32"));
        QCOMPARE(onConnect.Type, IniFieldKind::Scalar);
        const IniField &live = field(zero, "mapLive");
        QCOMPARE(live.PcVariableType, IniPcVariableType::ContinuousChannelValue);
        QCOMPARE(live.ReferencedChannel, std::optional<QString>("map"));

        // An expression variable is stored as text in a map of its own and makes no field, which
        // is why it is missing from the names of page 0 above.
        QCOMPARE(d.PcVariableExpressions.keys(), QStringList({"expression"}));
        QCOMPARE(*d.PcVariableExpressions.find("expression"), QString("rpm * 2"));

        const IniField &mode = field(zero, "fuelMode");
        QCOMPARE(mode.Units, QString("mode"));
        QCOMPARE(mode.Scale, 2.0);
        QCOMPARE(mode.Translate, 7.0);
        QCOMPARE(mode.Max, 10.0);
        QCOMPARE(mode.Digits, 1);

        const IniField &shaped = field(zero, "withShape");
        QCOMPARE(shaped.Shape, std::vector<qint32>({4, 2}));
        QCOMPARE(shaped.Units, QString("kPa"));
        QCOMPARE(shaped.ScaleExpression, std::optional<QString>("scaleFactor"));
        // For a PC variable without an offset, the translate slot yields no expression and its
        // number stays 0, though scale and limits in the same line may hold expressions.
        QVERIFY(!shaped.TranslateExpression);
        QCOMPARE(shaped.Translate, 0.0);
        QCOMPARE(shaped.MaxExpression, std::optional<QString>("limit"));
        QVERIFY(shaped.HasMin && shaped.HasMax);
        QCOMPARE(shaped.Digits, 3);

        QCOMPARE(field(zero, "label").Shape, std::vector<qint32>({20}));

        const IniPage &four = *d.Pages.find(4);
        QCOMPARE(namesOf(four), QStringList({"onPage"}));
        QVERIFY(four.Fields[0].IsPcVariable);
        QCOMPARE(four.Fields[0].Offset, 0);
    }

    void bareNamesInNumberSlots_data()
    {
        QTest::addColumn<QString>("name");
        // Written in the form numberSlots produces; the braces there mark an expression, even
        // where the definition names it without braces.
        QTest::addColumn<QString>("expected");
        // A bare name in a number slot counts as an expression if it names something whose value
        // can be worked out, such as a constant, a computed channel or a PC variable.
        QTest::newRow("computed channels in scale and digits, constant in braces")
            << "loadAxis" << "S:{loadStep} T:0 m:0 M:{loadFloor} D:{loadDigits}";
        QTest::newRow("computed channel in translate, constant in both limits")
            << "shiftedAxis" << "S:1 T:{loadOffset} m:{loadFloor} M:{loadFloor} D:1";
        QTest::newRow("PC variables and a named expression")
            << "viaVariable" << "S:{userScale} T:0 m:0 M:{userCeiling} D:{userDigits}";
        // An unknown name must not turn into an expression that could not be evaluated later. The
        // slot acts as if left out, so the scale is 1 and both limits are absent.
        QTest::newRow("names declared nowhere keep the defaults")
            << "undeclared" << "S:1 T:0 m:none M:none D:0";
        QTest::newRow("numbers") << "plainNumbers" << "S:0.5 T:-10 m:-40 M:120 D:2";
        // Braces state outright that the text is an expression, so it is kept without asking
        // whether the name is declared.
        QTest::newRow("braced names stay expressions whatever they name")
            << "bracedNames" << "S:{nowhere} T:0 m:0 M:{highest} D:0";
        QTest::newRow("a live channel is no expression") << "liveChannel" << "S:1 T:0 m:0 M:none D:0";
        QTest::newRow("texts that are no names") << "notAName" << "S:1 T:0 m:none M:0 D:0";
        QTest::newRow("offset-free PC variable reads no translate expression")
            << "offsetFree" << "S:{loadStep} T:0 m:{loadFloor} M:{userCeiling} D:{loadDigits}";
        QTest::newRow("output channel") << "channelSlots"
                                        << "S:{loadStep} T:{loadOffset} m:0 M:{loadFloor} D:{loadDigits}";
        QTest::newRow("replay channel") << "replaySlots" << "S:{loadStep} T:0 m:0 M:0 D:{userDigits}";
    }

    void bareNamesInNumberSlots()
    {
        QFETCH(QString, name);
        QFETCH(QString, expected);
        IniParser parser;
        const IniFile definition = parser.parse(fixture("bare-name-slots.ini"));
        const IniField *field = anyField(definition, name);
        QVERIFY(field);
        QCOMPARE(numberSlots(*field), expected);
        // The list must be empty once parsing is over, both for fields whose names became
        // expressions and for those whose names were discarded.
        QVERIFY(field->SlotNames.empty());
    }

    void labelsBeyondBitRange_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QStringList>("labels");
        // Where each option value is found by position; -1 for a label
        // given with its value.
        QTest::addColumn<QList<qsizetype>>("positions");
        // A range of n bits holds 2 to the power of n values, so bits 0:1 leave room for 0 to 3.
        QTest::newRow("two bits hold four labels")
            << "twoBits" << QStringList({"0=a", "1=b", "2=c", "3=d"}) << QList<qsizetype>{0, 1, 2, 3};
        QTest::newRow("a full range keeps all")
            << "exact" << QStringList({"0=a", "1=b", "2=c", "3=d"}) << QList<qsizetype>{0, 1, 2, 3};
        // Explicit entries are judged by their value and not by their place: 3 fits into two bits
        // and stays. Its position is -1 because it did not come by counting.
        QTest::newRow("explicit values outside the range")
            << "explicitOut" << QStringList({"0=a", "1=b", "3=three"}) << QList<qsizetype>{0, 1, -1};
        // The width of the range matters, not where it lies: bits 5:5 are one bit and hold two
        // labels.
        QTest::newRow("one bit") << "oneBit" << QStringList({"0=off", "1=on"}) << QList<qsizetype>{0, 1};
        // With no usable range there is no limit to cut by, so all the labels stay.
        QTest::newRow("a malformed range keeps its labels")
            << "badRange" << QStringList({"0=a", "1=b", "2=c"}) << QList<qsizetype>{0, 1, 2};
        QTest::newRow("offset-free PC variable") << "pcBits" << QStringList({"0=off", "1=on"})
                                                 << QList<qsizetype>{0, 1};
        QTest::newRow("output channel")
            << "chanBits" << QStringList({"0=a", "1=b", "2=c", "3=d"}) << QList<qsizetype>{0, 1, 2, 3};
    }

    void labelsBeyondBitRange()
    {
        QFETCH(QString, name);
        QFETCH(QStringList, labels);
        QFETCH(QList<qsizetype>, positions);
        IniParser parser;
        const IniFile definition = parser.parse(fixture("labels-beyond-bit-range.ini"));
        const IniField *field = anyField(definition, name);
        QVERIFY(field);
        QCOMPARE(labelsOf(*field), labels);
        // Labels given by position stay indexed at their new places.
        QList<qsizetype> found;
        // Asks by option value and expects the index among the labels given by position, so a list
        // that was cut without updating its index would be noticed.
        for (const IniBitLabel &value : field->BitValues)
            found.append(field->BitValues.positionOf(value.OptionValue));
        QCOMPARE(found, positions);
    }

    // Fields given the same long list hold one list: the same object, not
    // an equal copy. Lists that differ anywhere stay apart, and a field
    // whose bit range is too narrow for the list cuts a list of its own.
    void sharedOptionLists_data()
    {
        QTest::addColumn<QString>("first");
        QTest::addColumn<QString>("second");
        QTest::addColumn<bool>("shared");
        QTest::newRow("two fields naming one macro") << "addressA" << "addressB" << true;
        QTest::newRow("the same list written out") << "addressA" << "written" << true;
        QTest::newRow("a constant and an output channel") << "addressA" << "channel" << true;
        // The differing label sits at index 12 of 80, so comparing just the length and the ends of
        // the lists would wrongly call them equal.
        QTest::newRow("one label apart in the middle") << "addressA" << "nearlySame" << false;
        QTest::newRow("a narrower bit range") << "addressA" << "narrow" << false;
        QTest::newRow("a macro before the labels") << "addressA" << "macroOffset" << true;
        // Sharing goes by the expanded labels and not by the macro's name. A macro with new text
        // gives a new list, and with its first text back, as in the next row, the first list is
        // used again.
        QTest::newRow("the macro redefined in between") << "addressA" << "redefined" << false;
        QTest::newRow("the macro given its first text again") << "addressA" << "restored" << true;
    }

    void sharedOptionLists()
    {
        QFETCH(QString, first);
        QFETCH(QString, second);
        QFETCH(bool, shared);
        IniParser parser;
        const IniFile definition = parser.parse(fixture("shared-option-lists.ini"));
        const IniField *a = anyField(definition, first);
        const IniField *b = anyField(definition, second);
        QVERIFY(a && b);
        QCOMPARE(a->BitValues.size(), size_t(80));
        QCOMPARE(a->BitValues[12].OptionText, QString("0xC"));
        // sharesWith tells whether both hold the same object. The next line compares the contents
        // with the same flag, so a row fails both if equal lists are kept twice and if different
        // ones are merged.
        QCOMPARE(a->BitValues.sharesWith(b->BitValues), shared);
        QCOMPARE(labelsOf(*a) == labelsOf(*b), shared);
    }

    void narrowFieldCutsItsOwnList()
    {
        IniParser parser;
        const IniFile definition = parser.parse(fixture("shared-option-lists.ini"));
        const IniField *narrow = anyField(definition, "narrow");
        QVERIFY(narrow);
        QCOMPARE(labelsOf(*narrow).join(u' '),
                 "0=0x0 1=0x1 2=0x2 3=0x3 4=0x4 5=0x5 6=0x6 7=0x7 8=0x8 9=0x9 10=0xA 11=0xB 12=0xC 13=0xD 14=0xE 15=0xF");
        // 15 is the highest value four bits can hold. The next one up must be unknown, which shows
        // that the narrow field does not look into the full list of 80.
        QCOMPARE(narrow->BitValues.positionOf(15), 15);
        QCOMPARE(narrow->BitValues.positionOf(16), -1);
        QCOMPARE(anyField(definition, "nearlySame")->BitValues[12].OptionText, QString("0yC"));
        // 80 labels less the 16 that fit give 64. The fields with the full list add no message.
        QCOMPARE(parser.messages(), QStringList{"INI: narrow: bits 0:3 hold 16 option labels; 64 more dropped"});
    }

    // One parser reads a definition, then the same file edited: the second
    // parse reads the new labels into lists of its own.
    void editedDefinitionGivesFreshLists()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath("edited.ini");
        QFile source(fixture("shared-option-lists.ini"));
        QVERIFY(source.open(QIODevice::ReadOnly));
        const QByteArray text = source.readAll();
        const auto write = [&](const QByteArray &bytes) {
            // The file object ends with the lambda, which closes and flushes it before the parser
            // opens the path.
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
            file.write(bytes);
        };
        write(text);
        IniParser parser;
        const IniFile before = parser.parse(path);
        // The same length and ends: only the middle of the list changes.
        QByteArray edited = text;
        // The search starts at the macro's definition, so an equal text further up is not hit. The
        // replaced text is five bytes long, quotes included, and so is the new one.
        const qsizetype label = edited.indexOf("\"0xC\"", edited.indexOf("#define addresses"));
        QVERIFY(label > 0);
        edited.replace(label, 5, "\"0zC\"");
        write(edited);
        const IniFile after = parser.parse(path);
        const IniField *old = anyField(before, "addressA");
        const IniField *fresh = anyField(after, "addressA");
        QVERIFY(old && fresh);
        // The first result must outlive the second parse unchanged, although the same parser made
        // both.
        QCOMPARE(old->BitValues[12].OptionText, QString("0xC"));
        QCOMPARE(fresh->BitValues[12].OptionText, QString("0zC"));
        QVERIFY(!fresh->BitValues.sharesWith(old->BitValues));
        // Fields within the new result share a list again, so the earlier lists did not switch
        // sharing off.
        QVERIFY(fresh->BitValues.sharesWith(anyField(after, "addressB")->BitValues));
    }

    void droppedLabelsAreNotedOncePerField()
    {
        IniParser parser;
        parser.parse(fixture("labels-beyond-bit-range.ini"));
        // One message per field, in file order, however many labels were dropped. Fields whose
        // labels fit, and the one with the malformed range, are not mentioned.
        QCOMPARE(parser.messages(),
                 QStringList({"INI: twoBits: bits 0:1 hold 4 option labels; 2 more dropped",
                              "INI: explicitOut: bits 0:1 hold 4 option labels; 1 more dropped",
                              "INI: oneBit: bits 5:5 hold 2 option labels; 1 more dropped",
                              "INI: pcBits: bits 0:0 hold 2 option labels; 1 more dropped",
                              "INI: chanBits: bits 0:1 hold 4 option labels; 1 more dropped"}));
        // The messages belong to the latest parse: a file that gives none leaves the list empty
        // and not with the five from before.
        parser.parse(fixture("constants-pages.ini"));
        QVERIFY(parser.messages().isEmpty());
    }
};

// Starts the tests with a QCoreApplication, so no display is needed. The moc file is included
// below because the class with Q_OBJECT is defined in this source file and not in a header.
QTEST_GUILESS_MAIN(IniConstantsTest)
#include "tst_iniconstants.moc"
