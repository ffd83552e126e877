#include "tune/MsqReader.h"

#include "base/FileIo.h"
#include "base/NumberText.h"
#include "ini/IniValueSyntax.h"
#include "tune/MsqFormat.h"
#include "tune/MsqText.h"

#include <QFile>
#include <QXmlStreamReader>

#include <stdexcept>
#include <vector>

namespace vl::tune {
namespace {

[[noreturn]] void fail(const QString &message)
{
    throw std::runtime_error(("MSQ: " + message).toStdString());
}

// The document as a flat list of elements in document order (element 0 is
// the document itself) and its text runs in document order. An element's
// descendants are the elements after it up to elementEnd, and the text inside
// it is the runs from textBegin to textEnd, so nothing here recurses however
// deep the file nests.
struct XmlElement {
    QString localName;
    QString namespaceUri;
    QXmlStreamAttributes attributes;
    qsizetype parent = -1;
    qsizetype elementEnd = 0;
    qsizetype textBegin = 0;
    qsizetype textEnd = 0;
};

struct XmlTree {
    std::vector<XmlElement> elements;
    QStringList texts;
};

bool hasContent(const QString &text)
{
    for (const QChar c : text) {
        if (c != u' ' && c != u'\t' && c != u'\n' && c != u'\r')
            return true;
    }
    return false;
}

XmlTree buildTree(const QString &text)
{
    XmlTree tree;
    tree.elements.push_back({});
    qsizetype current = 0;
    QString pending;
    const auto endPendingText = [&] {
        if (hasContent(pending))
            tree.texts.append(pending);
        pending.clear();
    };

    QXmlStreamReader reader(text);
    reader.setNamespaceProcessing(true);
    while (!reader.atEnd()) {
        switch (reader.readNext()) {
        case QXmlStreamReader::StartElement: {
            endPendingText();
            XmlElement element;
            element.localName = reader.name().toString();
            element.namespaceUri = reader.namespaceUri().toString();
            element.attributes = reader.attributes();
            element.parent = current;
            element.textBegin = tree.texts.size();
            tree.elements.push_back(std::move(element));
            current = qsizetype(tree.elements.size()) - 1;
            break;
        }
        case QXmlStreamReader::EndElement: {
            endPendingText();
            XmlElement &element = tree.elements[size_t(current)];
            element.textEnd = tree.texts.size();
            element.elementEnd = qsizetype(tree.elements.size());
            current = element.parent;
            break;
        }
        case QXmlStreamReader::Characters:
            pending += reader.text();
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
    tree.elements.front().elementEnd = qsizetype(tree.elements.size());
    tree.elements.front().textEnd = tree.texts.size();
    return tree;
}

// Elements are found by local name in the MSQ namespace, or, when there is
// none at all, by local name without a namespace. Other namespaces never match.
class ElementFinder
{
public:
    explicit ElementFinder(const XmlTree &tree) : m_tree(tree), m_msq(msqNamespaceUri()) {}

    // Descendants of the document in document order.
    std::vector<qsizetype> descendants(QStringView name) const { return children(0, name, false); }

    const XmlElement *firstDescendant(QStringView name) const
    {
        const std::vector<qsizetype> found = descendants(name);
        return found.empty() ? nullptr : &m_tree.elements[size_t(found.front())];
    }

    std::vector<qsizetype> children(qsizetype parent, QStringView name, bool directOnly = true) const
    {
        for (const QString &namespaceUri : {m_msq, QString()}) {
            std::vector<qsizetype> found;
            const XmlElement &scope = m_tree.elements[size_t(parent)];
            for (qsizetype i = parent + 1; i < scope.elementEnd; ++i) {
                const XmlElement &element = m_tree.elements[size_t(i)];
                if ((!directOnly || element.parent == parent) && element.localName == name
                    && element.namespaceUri == namespaceUri)
                    found.push_back(i);
            }
            if (!found.empty())
                return found;
        }
        return {};
    }

private:
    const XmlTree &m_tree;
    QString m_msq;
};

QString attribute(const XmlElement &element, QStringView qualifiedName)
{
    for (const QXmlStreamAttribute &attribute : element.attributes) {
        if (attribute.qualifiedName() == qualifiedName)
            return attribute.value().toString();
    }
    return {};
}

int intAttribute(const XmlElement &element, QStringView qualifiedName)
{
    qint32 value = 0;
    return ini::parseInt(attribute(element, qualifiedName), &value) ? value : 0;
}

QString content(const XmlTree &tree, const XmlElement &element)
{
    QString text;
    for (qsizetype i = element.textBegin; i < element.textEnd; ++i)
        text += tree.texts.at(i);
    return text.trimmed();
}

QList<double> numbersOf(const QString &text)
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
        if (i > start && parseDouble(QStringView(text).mid(start, i - start), number))
            numbers.append(number);
    }
    return numbers;
}

QString withoutEnclosingQuotes(const QString &text)
{
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && text.at(begin) == u'"')
        ++begin;
    while (end > begin && text.at(end - 1) == u'"')
        --end;
    return text.mid(begin, end - begin);
}

std::optional<MsqConstant> readConstant(const XmlTree &tree, const XmlElement &element, int pageNumber,
                                        bool isPcVariable)
{
    const auto name = std::find_if(element.attributes.begin(), element.attributes.end(),
                                   [](const QXmlStreamAttribute &a) { return a.qualifiedName() == u"name"; });
    if (name == element.attributes.end())
        return std::nullopt;

    MsqConstant constant;
    constant.name = name->value().toString();
    constant.pageNumber = pageNumber;
    constant.isPcVariable = isPcVariable;
    constant.digits = intAttribute(element, u"digits");
    constant.units = attribute(element, u"units");
    constant.rows = intAttribute(element, u"rows");
    constant.cols = intAttribute(element, u"cols");
    constant.isArray = constant.rows > 0 || constant.cols > 0;

    const QString text = content(tree, element);
    if (constant.isArray) {
        constant.arrayValues = numbersOf(text);
        return constant;
    }
    constant.stringValue = withoutEnclosingQuotes(text);
    double number = 0;
    constant.isNumeric = parseDouble(text, number);
    if (constant.isNumeric)
        constant.numericValue = number;
    return constant;
}

MsqDocument documentOf(const XmlTree &tree)
{
    MsqDocument document;
    const ElementFinder finder(tree);

    if (const XmlElement *versionInfo = finder.firstDescendant(u"versionInfo")) {
        document.signature = attribute(*versionInfo, u"signature");
        document.fileFormat = attribute(*versionInfo, u"fileFormat");
        document.firmwareInfo = attribute(*versionInfo, u"firmwareInfo");
        document.pageCount = intAttribute(*versionInfo, u"nPages");
    }
    if (const XmlElement *bibliography = finder.firstDescendant(u"bibliography")) {
        document.author = attribute(*bibliography, u"author");
        document.tuneComment = attribute(*bibliography, u"tuneComment");
        document.writeDate = attribute(*bibliography, u"writeDate");
    }

    for (const qsizetype pageIndex : finder.descendants(u"page")) {
        const int pageNumber = intAttribute(tree.elements[size_t(pageIndex)], u"number");
        for (const qsizetype i : finder.children(pageIndex, u"constant")) {
            if (auto constant = readConstant(tree, tree.elements[size_t(i)], pageNumber, false)) {
                const QString name = constant->name;
                document.fields.insertOrAssign(name, std::move(*constant));
            }
        }
        for (const qsizetype i : finder.children(pageIndex, u"pcVariable")) {
            if (auto constant = readConstant(tree, tree.elements[size_t(i)], pageNumber, true)) {
                const QString name = constant->name;
                document.pcVariables.insertOrAssign(name, std::move(*constant));
            }
        }
    }
    return document;
}

} // namespace

MsqDocument parseMsq(const QByteArray &bytes)
{
    const std::optional<QString> text = decodeMsqText(bytes);
    if (!text)
        fail(QStringLiteral("unsupported XML encoding '%1'").arg(declaredMsqEncoding(bytes)));
    return documentOf(buildTree(protectLineEnds(*text)));
}

MsqDocument readMsqFile(const QString &path)
{
    {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            fail(QStringLiteral("cannot open file: ") + path);
    }
    const FileReadResult read = readFileLimited(path, kMsqReadLimit);
    if (!read.ok)
        fail(read.error);
    return parseMsq(read.bytes);
}

} // namespace vl::tune
