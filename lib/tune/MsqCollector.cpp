#include "tune/MsqCollector.h"

#include "base/NumberText.h"
#include "ini/IniValueSyntax.h"
#include "tune/MsqFormat.h"

#include <QRegularExpression>

#include <algorithm>
#include <array>
#include <optional>
#include <stdexcept>
#include <vector>

namespace vl::tune {
namespace {

// The element names the reader looks at; every other name is Other.
enum class Name { VersionInfo, Bibliography, Page, Constant, PcVariable, Other };

// Elements are found in the MSQ namespace or, when a search finds none
// there at all, without a namespace. Other namespaces never match.
enum class Space { Msq, None, Other };

Name nameOf(QStringView localName)
{
    if (localName == u"constant")
        return Name::Constant;
    if (localName == u"pcVariable")
        return Name::PcVariable;
    if (localName == u"page")
        return Name::Page;
    if (localName == u"versionInfo")
        return Name::VersionInfo;
    if (localName == u"bibliography")
        return Name::Bibliography;
    return Name::Other;
}

int intAttribute(const MsqAttributes &attributes, QStringView qualifiedName)
{
    qint32 value = 0;
    return ini::parseInt(attributes.value(qualifiedName), &value) ? value : 0;
}

QList<double> numbersOf(QStringView text)
{
    QList<double> numbers;
    qsizetype i = 0;
    const auto isSeparator = [](QChar c) { return c == u' ' || c == u'\t' || c == u'\n' || c == u'\r'; };
    while (i < text.size()) {
        while (i < text.size() && isSeparator(text.at(i)))
            ++i;
        const qsizetype start = i;
        while (i < text.size() && !isSeparator(text.at(i)))
            ++i;
        double number = 0;
        if (i > start && parseDouble(text.mid(start, i - start), number))
            numbers.append(number);
    }
    return numbers;
}

// A value on the element's own line in quotes, as labels are written,
// without that one pair; any other text as it stands.
QStringView withoutOnePairOfQuotes(QStringView text)
{
    if (text.size() >= 2 && text.startsWith(u'"') && text.endsWith(u'"'))
        return text.sliced(1, text.size() - 2);
    return text;
}

// Texts that many elements of a file repeat, such as units, held once: a
// text seen before is shared with the copy made of it then. The first few
// distinct texts are kept; a file with more makes copies of the others.
class RepeatedTexts
{
public:
    QString text(QStringView view)
    {
        if (view.isNull())
            return QString();
        for (const QString &known : m_known) {
            if (known == view)
                return known;
        }
        QString made = view.toString();
        if (m_known.size() < kKept)
            m_known.push_back(made);
        return made;
    }

private:
    static constexpr size_t kKept = 32;
    std::vector<QString> m_known;
};

// The attributes of a constant or PC-variable element; the value comes
// from its content once the element has ended.
MsqConstant constantOf(const MsqAttributes &attributes, bool isPcVariable, RepeatedTexts &units)
{
    MsqConstant constant;
    constant.name = attributes.value(u"name").toString();
    constant.isPcVariable = isPcVariable;
    constant.digits = intAttribute(attributes, u"digits");
    constant.units = units.text(attributes.value(u"units"));
    constant.rows = intAttribute(attributes, u"rows");
    constant.cols = intAttribute(attributes, u"cols");
    constant.isArray = constant.rows > 0 || constant.cols > 0;
    return constant;
}

// The length of the line end (CR LF, LF or CR) that text begins with at i,
// 0 for none.
qsizetype lineEndAt(QStringView text, qsizetype i)
{
    if (i >= text.size())
        return 0;
    if (text.at(i) == u'\r')
        return i + 1 < text.size() && text.at(i + 1) == u'\n' ? 2 : 1;
    return text.at(i) == u'\n' ? 1 : 0;
}

// A string value is written between two line ends; what lies between them
// is the value as written, its own line ends, spaces and quotes included.
// Nothing when the content is not in that form.
std::optional<QStringView> betweenLineEnds(QStringView content)
{
    const qsizetype leading = lineEndAt(content, 0);
    if (leading == 0)
        return std::nullopt;
    const QStringView rest = content.sliced(leading);
    qsizetype trailing = 0;
    if (rest.endsWith(u"\r\n"))
        trailing = 2;
    else if (rest.endsWith(u'\n') || rest.endsWith(u'\r'))
        trailing = 1;
    if (trailing == 0)
        return std::nullopt;
    return rest.first(rest.size() - trailing);
}

// Every line end of a text value as a line feed: the file writes each line
// end of a value as CR LF, and the program's texts end their lines with LF.
QString withLineFeeds(QStringView text)
{
    const auto isLineEnd = [](QChar c) { return c == u'\r' || c == u'\n'; };
    if (!text.isEmpty() && std::none_of(text.begin(), text.end(), isLineEnd))
        return text.toString();
    QString result;
    result.reserve(text.size());
    for (qsizetype i = 0; i < text.size();) {
        const qsizetype lineEnd = lineEndAt(text, i);
        if (lineEnd > 0) {
            result.append(u'\n');
            i += lineEnd;
        } else {
            result.append(text.at(i++));
        }
    }
    return result;
}

void setContent(MsqConstant &constant, QStringView content)
{
    const QStringView text = content.trimmed();
    if (constant.isArray) {
        constant.arrayValues = numbersOf(text);
        return;
    }
    double number = 0;
    constant.isNumeric = parseDouble(text, number);
    if (constant.isNumeric)
        constant.numericValue = number;
    // A text between line ends is the value as written, quotes included;
    // only a value on the element's own line loses its pair of quotes.
    if (const std::optional<QStringView> written = betweenLineEnds(content))
        constant.stringValue = withLineFeeds(*written);
    else
        constant.stringValue = withLineFeeds(withoutOnePairOfQuotes(text));
}

// Empties a text that is filled again and again, keeping its room; an
// empty one is left alone, since resize(0) reallocates even a null text.
void clearKeepingRoom(QString &text)
{
    if (!text.isEmpty())
        text.resize(0);
}

struct PageRecord {
    Space space = Space::Other;
    int number = 0;
    std::vector<qsizetype> constants; // records of the named constant children
    std::vector<qsizetype> pcVariables;
    bool hasMsqConstant = false;   // any constant child in the MSQ namespace, named or not
    bool hasMsqPcVariable = false;
};

struct ConstantRecord {
    Space space = Space::Other;
    MsqConstant constant;
    qsizetype contentBegin = 0;
};

// The constant records in blocks of many: a tune of a few hundred thousand
// constants costs a few dozen allocations, none of them larger than a block,
// and a small one no more than it holds (the first block grows as needed).
class ConstantRecords
{
public:
    qsizetype size() const { return m_size; }

    void push_back(ConstantRecord record)
    {
        if (m_blocks.empty() || m_blocks.back().size() == kBlock) {
            m_blocks.emplace_back();
            if (m_blocks.size() > 1)
                m_blocks.back().reserve(kBlock);
        }
        m_blocks.back().push_back(std::move(record));
        ++m_size;
    }

    ConstantRecord &operator[](qsizetype index) { return m_blocks[size_t(index) / kBlock][size_t(index) % kBlock]; }

private:
    static constexpr size_t kBlock = 4096;
    std::vector<std::vector<ConstantRecord>> m_blocks;
    qsizetype m_size = 0;
};

// The attribute values of the first versionInfo or bibliography element.
using Header = std::array<QString, 3>;
struct VersionInfo {
    Header texts; // signature, fileFormat, firmwareInfo
    int pageCount = 0;
    std::optional<QString> valueForm;
    int count = 0; // versionInfo elements of this namespace
};

// A value form is a positive whole number written in plain digits.
int valueFormOf(const std::optional<QString> &text)
{
    static const QRegularExpression digits(QStringLiteral("^[1-9][0-9]{0,8}$"));
    return text && digits.match(*text).hasMatch() ? text->toInt() : 0;
}

} // namespace

struct MsqCollector::Impl {
    struct OpenElement {
        Name name = Name::Other;
        Space space = Space::Other;
        qsizetype record = -1; // the page or constant record, -1 for none
    };

    Space spaceOf(QStringView namespaceUri) const
    {
        if (namespaceUri.isEmpty())
            return Space::None;
        return namespaceUri == msqNamespace ? Space::Msq : Space::Other;
    }

    template <typename T>
    static const T *chosen(const std::array<std::optional<T>, 2> &found)
    {
        for (const auto &value : found) {
            if (value)
                return &*value;
        }
        return nullptr;
    }

    void startElement(QStringView localName, QStringView namespaceUri, const MsqAttributes &attributes)
    {
        if (open.size() >= size_t(kMsqMaxDepth))
            throw std::runtime_error(QStringLiteral("MSQ: elements nested deeper than %1").arg(kMsqMaxDepth).toStdString());
        OpenElement element{nameOf(localName), spaceOf(namespaceUri), -1};
        if (element.name != Name::VersionInfo && !attributes.value(u"valueForm").isNull()
            && !valueFormElsewhere.contains(localName))
            valueFormElsewhere.append(localName.toString());
        if (element.space != Space::Other) {
            const size_t slot = element.space == Space::Msq ? 0 : 1;
            switch (element.name) {
            case Name::VersionInfo:
                if (!versionInfo[slot]) {
                    const QStringView form = attributes.value(u"valueForm");
                    versionInfo[slot] = VersionInfo{{attributes.value(u"signature").toString(),
                                                     attributes.value(u"fileFormat").toString(),
                                                     attributes.value(u"firmwareInfo").toString()},
                                                    intAttribute(attributes, u"nPages"),
                                                    form.isNull() ? std::nullopt
                                                                  : std::optional<QString>(form.toString()),
                                                    0};
                }
                ++versionInfo[slot]->count;
                break;
            case Name::Bibliography:
                if (!bibliography[slot])
                    bibliography[slot] = Header{attributes.value(u"author").toString(),
                                                attributes.value(u"tuneComment").toString(),
                                                attributes.value(u"writeDate").toString()};
                break;
            case Name::Page:
                if (direct)
                    checkDirectPage(element.space);
                element.record = qsizetype(pages.size());
                pages.push_back({element.space, intAttribute(attributes, u"number"), {}, {}});
                ++openPages;
                break;
            case Name::Constant:
            case Name::PcVariable:
                element.record = startConstant(attributes, element);
                break;
            case Name::Other:
                break;
            }
        }
        open.push_back(element);
    }

    // A constant or PC-variable child of a page; -1 for any other.
    qsizetype startConstant(const MsqAttributes &attributes, const OpenElement &element)
    {
        if (open.empty() || open.back().name != Name::Page || open.back().record < 0)
            return -1;
        PageRecord &page = pages[size_t(open.back().record)];
        const bool isPcVariable = element.name == Name::PcVariable;
        if (direct && element.space != page.space)
            throw NeedsRecords{};
        if (element.space == Space::Msq)
            (isPcVariable ? page.hasMsqPcVariable : page.hasMsqConstant) = true;
        if (attributes.value(u"name").isNull())
            return -1;
        if (direct) {
            current = constantOf(attributes, isPcVariable, units);
            current.pageNumber = page.number;
            ++openConstants;
            return 0;
        }
        const qsizetype record = constants.size();
        ConstantRecord constant{element.space, constantOf(attributes, isPcVariable, units), content.size()};
        constant.constant.pageNumber = page.number;
        constants.push_back(std::move(constant));
        (isPcVariable ? page.pcVariables : page.constants).push_back(record);
        ++(isPcVariable ? pcVariableCount : constantCount);
        ++openConstants;
        return record;
    }

    void endElement()
    {
        if (open.empty())
            return;
        const OpenElement element = open.back();
        open.pop_back();
        if (element.name == Name::Page && element.record >= 0)
            --openPages;
        if (element.record < 0 || (element.name != Name::Constant && element.name != Name::PcVariable))
            return;
        if (direct) {
            setContent(current, content);
            clearKeepingRoom(content);
            --openConstants;
            auto &into = current.isPcVariable ? directDocument.pcVariables : directDocument.fields;
            const QString name = current.name;
            into.insertOrAssign(name, std::move(current));
            return;
        }
        ConstantRecord &record = constants[element.record];
        setContent(record.constant, QStringView(content).sliced(record.contentBegin));
        if (--openConstants == 0)
            clearKeepingRoom(content);
    }

    // Text runs belong to the content of every constant open around them,
    // runs of only white space too: they may be all a string value holds.
    void textRun(QStringView text)
    {
        if (openConstants > 0)
            content += text;
    }

    void endPendingText()
    {
        if (pending.isEmpty())
            return;
        textRun(pending);
        clearKeepingRoom(pending);
    }

    // Direct reading holds while no page opens inside another and every
    // page and every constant child of one shares the first page's namespace.
    void checkDirectPage(Space space)
    {
        if (openPages > 0 || (!pages.empty() && pages.front().space != space))
            throw NeedsRecords{};
    }

    MsqDocument document()
    {
        MsqDocument document = std::move(directDocument);
        if (const VersionInfo *found = chosen(versionInfo)) {
            document.signature = found->texts[0];
            document.fileFormat = found->texts[1];
            document.firmwareInfo = found->texts[2];
            document.pageCount = found->pageCount;
            document.valueFormText = found->valueForm;
            document.valueForm = valueFormOf(found->valueForm);
            document.versionInfoCount = found->count;
        }
        document.valueFormElsewhere = valueFormElsewhere;
        if (const Header *found = chosen(bibliography)) {
            document.author = (*found)[0];
            document.tuneComment = (*found)[1];
            document.writeDate = (*found)[2];
        }
        if (direct)
            return document;
        const bool anyMsqPage =
            std::any_of(pages.begin(), pages.end(), [](const PageRecord &page) { return page.space == Space::Msq; });
        const Space pageSpace = anyMsqPage ? Space::Msq : Space::None;
        document.fields.reserve(constantCount);
        document.pcVariables.reserve(pcVariableCount);
        for (const PageRecord &page : pages) {
            if (page.space != pageSpace)
                continue;
            take(page.constants, page.hasMsqConstant, document.fields);
            take(page.pcVariables, page.hasMsqPcVariable, document.pcVariables);
        }
        return document;
    }

    // The page's children of one kind into the document: those in the MSQ
    // namespace when it has any, else those without a namespace.
    void take(const std::vector<qsizetype> &records, bool hasMsq, ini::OrderedMap<QString, MsqConstant> &into)
    {
        const Space space = hasMsq ? Space::Msq : Space::None;
        for (const qsizetype index : records) {
            ConstantRecord &record = constants[index];
            if (record.space != space)
                continue;
            const QString name = record.constant.name;
            into.insertOrAssign(name, std::move(record.constant));
        }
    }

    explicit Impl(bool direct) : direct(direct) {}

    const bool direct;
    int openPages = 0;
    MsqConstant current;         // the constant open in direct reading
    MsqDocument directDocument;  // what direct reading has read so far
    const QString msqNamespace = msqNamespaceUri();
    std::array<std::optional<VersionInfo>, 2> versionInfo; // MSQ namespace, none
    QStringList valueFormElsewhere;
    std::array<std::optional<Header>, 2> bibliography;
    std::vector<PageRecord> pages;
    ConstantRecords constants;
    qsizetype constantCount = 0;
    qsizetype pcVariableCount = 0;
    std::vector<OpenElement> open;
    int openConstants = 0;
    QString pending;
    QString content;
    RepeatedTexts units;
};

MsqCollector::MsqCollector(bool direct) : d(std::make_unique<Impl>(direct)) {}
MsqCollector::~MsqCollector() = default;

void MsqCollector::reserve(qsizetype constants, qsizetype pcVariables)
{
    d->directDocument.fields.reserve(constants);
    d->directDocument.pcVariables.reserve(pcVariables);
}

void MsqCollector::startElement(QStringView localName, QStringView namespaceUri, const MsqAttributes &attributes)
{
    d->endPendingText();
    d->startElement(localName, namespaceUri, attributes);
}

void MsqCollector::endElement()
{
    d->endPendingText();
    d->endElement();
}

void MsqCollector::characters(QStringView text)
{
    if (d->openConstants > 0)
        d->pending += text;
}

void MsqCollector::markup()
{
    d->endPendingText();
}

void MsqCollector::textRun(QStringView text)
{
    d->endPendingText();
    d->textRun(text);
}

MsqDocument MsqCollector::document()
{
    return d->document();
}

} // namespace vl::tune
