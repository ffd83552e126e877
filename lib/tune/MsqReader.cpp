#include "tune/MsqReader.h"

#include "base/FileIo.h"
#include "tune/MsqCollector.h"
#include "tune/MsqMarkup.h"
#include "tune/MsqText.h"

#include <QFile>
#include <QXmlStreamReader>

#include <stdexcept>

namespace vl::tune {
namespace {

[[noreturn]] void fail(const QString &message)
{
    throw std::runtime_error(("MSQ: " + message).toStdString());
}

class XmlReaderAttributes : public MsqAttributes
{
public:
    explicit XmlReaderAttributes(const QXmlStreamAttributes &attributes) : m_attributes(attributes) {}

    QStringView value(QStringView qualifiedName) const override
    {
        for (const QXmlStreamAttribute &attribute : m_attributes) {
            if (attribute.qualifiedName() == qualifiedName) {
                const QStringView value = attribute.value();
                return value.isNull() ? QStringView(u"") : value;
            }
        }
        return {};
    }

private:
    const QXmlStreamAttributes &m_attributes;
};

// The text is given up as soon as the XML reader holds its own copy.
MsqDocument readWithXmlReader(QString text)
{
    MsqCollector collector;
    QXmlStreamReader reader(text);
    text = QString();
    reader.setNamespaceProcessing(true);
    while (!reader.atEnd()) {
        switch (reader.readNext()) {
        case QXmlStreamReader::StartElement: {
            const QXmlStreamAttributes attributes = reader.attributes();
            collector.startElement(reader.name(), reader.namespaceUri(), XmlReaderAttributes(attributes));
            break;
        }
        case QXmlStreamReader::EndElement:
            collector.endElement();
            break;
        case QXmlStreamReader::Characters:
            collector.characters(reader.text());
            break;
        case QXmlStreamReader::Comment:
        case QXmlStreamReader::ProcessingInstruction:
            collector.markup();
            break;
        default:
            break;
        }
    }
    if (reader.hasError())
        fail(QStringLiteral("XML parse error: ") + reader.errorString());
    return collector.document();
}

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

MsqDocument readMsqMarkup(const QString &text)
{
    MsqMarkupFigures figures;
    QString protectedText = protectLineEnds(text, &figures);
    refuseCostlyMarkup(text, figures);
    return readWithXmlReader(std::move(protectedText));
}

namespace {

// The file's text in the encoding it names; most files are read by the
// plain reader, the others by the XML reader.
MsqDocument parseText(const QByteArray &bytes, QByteArray *release = nullptr)
{
    std::optional<QString> decoded = decodeMsqText(bytes);
    if (!decoded)
        fail(QStringLiteral("unsupported XML encoding '%1'").arg(declaredMsqEncoding(bytes)));
    if (release)
        *release = QByteArray();
    if (std::optional<MsqDocument> plain = readPlainMsqMarkup(*decoded))
        return std::move(*plain);
    return readMsqMarkup(*decoded);
}

} // namespace

MsqDocument parseMsq(const QByteArray &bytes)
{
    return parseText(bytes);
}

MsqDocument readMsqFile(const QString &path)
{
    FileReadResult read = readFileLimited(path, kMsqReadLimit);
    if (read.refusal == FileRefusal::CannotOpen)
        fail(QStringLiteral("cannot open file: ") + path);
    if (!read.ok)
        fail(read.error);
    return parseText(read.bytes, &read.bytes);
}

} // namespace vl::tune
