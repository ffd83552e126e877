#include "tune/MsqReader.h"

#include "base/FileIo.h"
#include "base/NumberText.h"
#include "ini/IniValueSyntax.h"
#include "tune/MsqFormat.h"
#include "tune/MsqText.h"

#include <QFile>
#include <QXmlStreamReader>

#include <algorithm>
#include <array>
#include <deque>
#include <stdexcept>
#include <vector>

namespace vl::tune {
namespace {

[[noreturn]] void fail(const QString &message)
{
    throw std::runtime_error(("MSQ: " + message).toStdString());
}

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

bool hasContent(QStringView text)
{
    return std::any_of(text.begin(), text.end(),
                       [](QChar c) { return c != u' ' && c != u'\t' && c != u'\n' && c != u'\r'; });
}

QString attribute(const QXmlStreamAttributes &attributes, QStringView qualifiedName)
{
    for (const QXmlStreamAttribute &attribute : attributes) {
        if (attribute.qualifiedName() == qualifiedName)
            return attribute.value().toString();
    }
    return {};
}

int intAttribute(const QXmlStreamAttributes &attributes, QStringView qualifiedName)
{
    qint32 value = 0;
    return ini::parseInt(attribute(attributes, qualifiedName), &value) ? value : 0;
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

QString withoutEnclosingQuotes(QStringView text)
{
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && text.at(begin) == u'"')
        ++begin;
    while (end > begin && text.at(end - 1) == u'"')
        --end;
    return text.mid(begin, end - begin).toString();
}

// The attributes of a constant or PC-variable element; the value comes
// from its content once the element has ended.
MsqConstant constantOf(const QXmlStreamAttributes &attributes, bool isPcVariable)
{
    MsqConstant constant;
    constant.name = attribute(attributes, u"name");
    constant.isPcVariable = isPcVariable;
    constant.digits = intAttribute(attributes, u"digits");
    constant.units = attribute(attributes, u"units");
    constant.rows = intAttribute(attributes, u"rows");
    constant.cols = intAttribute(attributes, u"cols");
    constant.isArray = constant.rows > 0 || constant.cols > 0;
    return constant;
}

void setContent(MsqConstant &constant, QStringView content)
{
    const QStringView text = content.trimmed();
    if (constant.isArray) {
        constant.arrayValues = numbersOf(text);
        return;
    }
    constant.stringValue = withoutEnclosingQuotes(text);
    double number = 0;
    constant.isNumeric = parseDouble(text, number);
    if (constant.isNumeric)
        constant.numericValue = number;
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

// What one pass over the XML keeps: the attributes of the first versionInfo
// and bibliography of each namespace, the pages in document order and the
// constant and PC-variable children of pages. Nothing else of the document
// is held, and nothing recurses however deep the file nests.
class MsqCollector
{
public:
    // The text is given up as soon as the XML reader holds its own copy.
    void read(QString text)
    {
        QXmlStreamReader reader(text);
        text = QString();
        reader.setNamespaceProcessing(true);
        while (!reader.atEnd()) {
            switch (reader.readNext()) {
            case QXmlStreamReader::StartElement:
                endPendingText();
                startElement(reader);
                break;
            case QXmlStreamReader::EndElement:
                endPendingText();
                endElement();
                break;
            case QXmlStreamReader::Characters:
                if (m_openConstants > 0)
                    m_pending += reader.text();
                break;
            case QXmlStreamReader::Comment:
            case QXmlStreamReader::ProcessingInstruction:
                endPendingText();
                break;
            default:
                break;
            }
        }
        if (reader.hasError())
            fail(QStringLiteral("XML parse error: ") + reader.errorString());
    }

    MsqDocument document()
    {
        MsqDocument document;
        if (const QXmlStreamAttributes *versionInfo = chosen(m_versionInfo)) {
            document.signature = attribute(*versionInfo, u"signature");
            document.fileFormat = attribute(*versionInfo, u"fileFormat");
            document.firmwareInfo = attribute(*versionInfo, u"firmwareInfo");
            document.pageCount = intAttribute(*versionInfo, u"nPages");
        }
        if (const QXmlStreamAttributes *bibliography = chosen(m_bibliography)) {
            document.author = attribute(*bibliography, u"author");
            document.tuneComment = attribute(*bibliography, u"tuneComment");
            document.writeDate = attribute(*bibliography, u"writeDate");
        }
        const bool anyMsqPage = std::any_of(m_pages.begin(), m_pages.end(),
                                            [](const PageRecord &page) { return page.space == Space::Msq; });
        const Space pageSpace = anyMsqPage ? Space::Msq : Space::None;
        document.fields.reserve(m_constantCount);
        document.pcVariables.reserve(m_pcVariableCount);
        for (const PageRecord &page : m_pages) {
            if (page.space != pageSpace)
                continue;
            take(page.constants, page.hasMsqConstant, document.fields);
            take(page.pcVariables, page.hasMsqPcVariable, document.pcVariables);
        }
        return document;
    }

private:
    struct OpenElement {
        Name name = Name::Other;
        Space space = Space::Other;
        qsizetype record = -1; // the page or constant record, -1 for none
    };

    using Header = std::array<std::optional<QXmlStreamAttributes>, 2>; // MSQ namespace, none

    Space spaceOf(QStringView namespaceUri) const
    {
        if (namespaceUri.isEmpty())
            return Space::None;
        return namespaceUri == m_msqNamespace ? Space::Msq : Space::Other;
    }

    static const QXmlStreamAttributes *chosen(const Header &header)
    {
        for (const auto &attributes : header) {
            if (attributes)
                return &*attributes;
        }
        return nullptr;
    }

    void startElement(const QXmlStreamReader &reader)
    {
        if (m_open.size() >= size_t(kMsqMaxDepth))
            fail(QStringLiteral("elements nested deeper than %1").arg(kMsqMaxDepth));
        OpenElement element{nameOf(reader.name()), spaceOf(reader.namespaceUri()), -1};
        if (element.space != Space::Other) {
            const size_t slot = element.space == Space::Msq ? 0 : 1;
            switch (element.name) {
            case Name::VersionInfo:
                if (!m_versionInfo[slot])
                    m_versionInfo[slot] = reader.attributes();
                break;
            case Name::Bibliography:
                if (!m_bibliography[slot])
                    m_bibliography[slot] = reader.attributes();
                break;
            case Name::Page:
                element.record = qsizetype(m_pages.size());
                m_pages.push_back({element.space, intAttribute(reader.attributes(), u"number"), {}, {}});
                break;
            case Name::Constant:
            case Name::PcVariable:
                element.record = startConstant(reader, element);
                break;
            case Name::Other:
                break;
            }
        }
        m_open.push_back(element);
    }

    // A constant or PC-variable child of a page; -1 for any other.
    qsizetype startConstant(const QXmlStreamReader &reader, const OpenElement &element)
    {
        if (m_open.empty() || m_open.back().name != Name::Page || m_open.back().record < 0)
            return -1;
        PageRecord &page = m_pages[size_t(m_open.back().record)];
        const bool isPcVariable = element.name == Name::PcVariable;
        if (element.space == Space::Msq)
            (isPcVariable ? page.hasMsqPcVariable : page.hasMsqConstant) = true;
        const QXmlStreamAttributes attributes = reader.attributes();
        if (!attributes.hasAttribute(QStringLiteral("name")))
            return -1;
        const qsizetype record = qsizetype(m_constants.size());
        ConstantRecord constant{element.space, constantOf(attributes, isPcVariable), m_content.size()};
        constant.constant.pageNumber = page.number;
        m_constants.push_back(std::move(constant));
        (isPcVariable ? page.pcVariables : page.constants).push_back(record);
        ++(isPcVariable ? m_pcVariableCount : m_constantCount);
        ++m_openConstants;
        return record;
    }

    void endElement()
    {
        if (m_open.empty())
            return;
        const OpenElement element = m_open.back();
        m_open.pop_back();
        if (element.record < 0 || (element.name != Name::Constant && element.name != Name::PcVariable))
            return;
        ConstantRecord &record = m_constants[size_t(element.record)];
        setContent(record.constant, QStringView(m_content).sliced(record.contentBegin));
        if (--m_openConstants == 0)
            m_content.resize(0);
    }

    // Text runs that hold more than white space belong to the content of
    // every constant open around them.
    void endPendingText()
    {
        if (hasContent(m_pending))
            m_content += m_pending;
        m_pending.resize(0);
    }

    // The page's children of one kind into the document: those in the MSQ
    // namespace when it has any, else those without a namespace.
    void take(const std::vector<qsizetype> &records, bool hasMsq, ini::OrderedMap<QString, MsqConstant> &into)
    {
        const Space space = hasMsq ? Space::Msq : Space::None;
        for (const qsizetype index : records) {
            ConstantRecord &record = m_constants[size_t(index)];
            if (record.space != space)
                continue;
            const QString name = record.constant.name;
            into.insertOrAssign(name, std::move(record.constant));
        }
    }

    const QString m_msqNamespace = msqNamespaceUri();
    Header m_versionInfo;
    Header m_bibliography;
    std::vector<PageRecord> m_pages;
    std::deque<ConstantRecord> m_constants; // grows without moving its records
    qsizetype m_constantCount = 0;
    qsizetype m_pcVariableCount = 0;
    std::vector<OpenElement> m_open;
    int m_openConstants = 0;
    QString m_pending;
    QString m_content;
};

// Markup whose cost inside the XML reader grows faster than the file: a
// declared entity expands to thousands of characters wherever it is used,
// attribute-list declarations and the attributes of one element are each
// compared with all the others, and every namespace prefix is looked up
// among all the declarations in scope. Tune files use none of the first two,
// a handful of attributes and one or two namespaces.
void refuseCostlyMarkup(const QString &text, const MsqMarkupFigures &figures)
{
    if (text.contains(u"<!ENTITY") || text.contains(u"<!ATTLIST"))
        fail(QStringLiteral("entity and attribute-list declarations are not supported"));
    if (figures.mostAttributes > kMsqMaxAttributes)
        fail(QStringLiteral("element with more than %1 attributes").arg(kMsqMaxAttributes));
    if (figures.namespaceDeclarations > kMsqMaxNamespaceDeclarations)
        fail(QStringLiteral("more than %1 namespace declarations").arg(kMsqMaxNamespaceDeclarations));
}

} // namespace

namespace {

// The text the XML reader is given, once the file has passed the checks
// that come before it.
QString markupText(const QByteArray &bytes)
{
    const std::optional<QString> decoded = decodeMsqText(bytes);
    if (!decoded)
        fail(QStringLiteral("unsupported XML encoding '%1'").arg(declaredMsqEncoding(bytes)));
    MsqMarkupFigures figures;
    QString text = protectLineEnds(*decoded, &figures);
    refuseCostlyMarkup(*decoded, figures);
    return text;
}

MsqDocument parseMarkup(QString text)
{
    MsqCollector collector;
    collector.read(std::move(text));
    return collector.document();
}

} // namespace

MsqDocument parseMsq(const QByteArray &bytes)
{
    return parseMarkup(markupText(bytes));
}

MsqDocument readMsqFile(const QString &path)
{
    {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            fail(QStringLiteral("cannot open file: ") + path);
    }
    FileReadResult read = readFileLimited(path, kMsqReadLimit);
    if (!read.ok)
        fail(read.error);
    QString text = markupText(read.bytes);
    read.bytes = QByteArray();
    return parseMarkup(std::move(text));
}

} // namespace vl::tune
