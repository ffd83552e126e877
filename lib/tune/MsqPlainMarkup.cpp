// The plain reader: one pass over the text in the markup tune files are
// written in, with no copy of the text and no allocation for most names and values.
// It declines, rather than judges, whatever it does not take in full, so
// that the XML reader decides every doubtful file.

#include "tune/MsqCollector.h"
#include "tune/MsqMarkup.h"

#include <algorithm>
#include <iterator>
#include <stdexcept>
#include <vector>

namespace vl::tune {
namespace {

// Thrown where the text leaves the plain form; the XML reader takes over.
struct Declined {};

bool isSpace(char16_t c)
{
    return c == u' ' || c == u'\t' || c == u'\n' || c == u'\r';
}

bool isNameStart(char16_t c)
{
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || c == u'_';
}

bool isNameChar(char16_t c)
{
    return isNameStart(c) || (c >= u'0' && c <= u'9') || c == u'-' || c == u'.';
}

bool isXmlCharacter(char32_t c)
{
    return c == 0x9 || c == 0xA || c == 0xD || (c >= 0x20 && c <= 0xD7FF) || (c >= 0xE000 && c <= 0xFFFD)
           || (c >= 0x10000 && c <= 0x10FFFF);
}

// Namespaces that no default declaration may name.
// The XML reader refuses element and attribute names longer than this; the
// plain reader leaves them to it.
constexpr qsizetype kLongestName = 4096;

bool isReservedNamespace(QStringView uri)
{
    return uri == u"http://www.w3.org/XML/1998/namespace" || uri == u"http://www.w3.org/2000/xmlns/";
}

struct Attribute {
    QStringView name;
    QStringView value;
    QString decoded; // the value, when it holds references
};

class PlainAttributes : public MsqAttributes
{
public:
    PlainAttributes(const std::vector<Attribute> &attributes, size_t count) : m_attributes(attributes), m_count(count)
    {
    }

    QStringView value(QStringView qualifiedName) const override
    {
        // The first letters tell most names apart before a whole comparison.
        for (size_t i = 0; i < m_count; ++i) {
            const QStringView name = m_attributes[i].name;
            if (name.size() == qualifiedName.size() && !name.isEmpty() && name.front() == qualifiedName.front()
                && name == qualifiedName)
                return m_attributes[i].value.isNull() ? QStringView(u"") : m_attributes[i].value;
        }
        return {};
    }

private:
    const std::vector<Attribute> &m_attributes;
    size_t m_count;
};

class PlainReader
{
public:
    explicit PlainReader(const QString &text)
        : m_text(reinterpret_cast<const char16_t *>(text.constData())), m_size(text.size())
    {
    }

    MsqDocument read()
    {
        reserve();
        if (startsWith(u"<?xml") && m_size > 5 && isSpace(m_text[5]))
            declaration();
        outside();
        if (m_position == m_size || m_text[m_position] != u'<' || !isNameStart(at(m_position + 1)))
            throw Declined{};
        content();
        outside();
        if (m_position != m_size)
            throw Declined{};
        return m_collector.document();
    }

private:
    // Room for the constants the text may hold, so that the document does
    // not grow step by step. The tags are counted wherever they stand, and
    // no more are expected than the shortest element could give.
    void reserve()
    {
        const QStringView text(m_text, m_size);
        qsizetype constants = 0;
        qsizetype pcVariables = 0;
        // One pass from "<" to "<": the tags are found where they start,
        // without a search for each name over the whole text.
        for (qsizetype i = text.indexOf(u'<'); i >= 0; i = text.indexOf(u'<', i + 1)) {
            const char16_t next = at(i + 1);
            if (next == u'c' && text.sliced(i + 1).startsWith(u"constant"))
                ++constants;
            else if (next == u'p' && text.sliced(i + 1).startsWith(u"pcVariable"))
                ++pcVariables;
        }
        const qsizetype most = m_size / kShortestConstant;
        m_collector.reserve(std::min(constants, most), std::min(pcVariables, most));
    }

    static constexpr qsizetype kShortestConstant = 19; // <constant name=""/>

    char16_t at(qsizetype i) const { return i < m_size ? m_text[i] : u'\0'; }

    bool startsWith(QStringView prefix) const
    {
        return m_size - m_position >= prefix.size()
               && QStringView(m_text + m_position, prefix.size()) == prefix;
    }

    void expect(QStringView literal)
    {
        if (!startsWith(literal))
            throw Declined{};
        m_position += literal.size();
    }

    bool skipSpace()
    {
        const qsizetype start = m_position;
        while (m_position < m_size && isSpace(m_text[m_position]))
            ++m_position;
        return m_position > start;
    }

    QStringView name()
    {
        const qsizetype start = m_position;
        if (!isNameStart(at(m_position)))
            throw Declined{};
        while (m_position < m_size && isNameChar(m_text[m_position]))
            ++m_position;
        if (m_position - start > kLongestName)
            throw Declined{};
        return QStringView(m_text + start, m_position - start);
    }

    // A quoted literal of the declaration, taken as it stands.
    QStringView quoted()
    {
        const char16_t quote = at(m_position);
        if (quote != u'"' && quote != u'\'')
            throw Declined{};
        const qsizetype start = ++m_position;
        while (m_position < m_size && m_text[m_position] != quote)
            ++m_position;
        if (m_position == m_size)
            throw Declined{};
        return QStringView(m_text + start, m_position++ - start);
    }

    QStringView declarationValue(QStringView key)
    {
        skipSpace();
        expect(key);
        skipSpace();
        expect(u"=");
        skipSpace();
        return quoted();
    }

    // <?xml version="1.0" [encoding="…"] [standalone="yes|no"] ?>, with
    // an encoding name the text could have been decoded from.
    void declaration()
    {
        m_position = 5;
        if (declarationValue(u"version") != u"1.0")
            throw Declined{};
        skipSpace();
        if (startsWith(u"encoding")) {
            const QString encoding = declarationValue(u"encoding").toString().toLower();
            static constexpr QStringView known[] = {u"utf-8",   u"ascii",     u"us-ascii",  u"latin1",
                                                    u"latin-1", u"iso8859-1", u"iso-8859-1"};
            if (std::find(std::begin(known), std::end(known), encoding) == std::end(known))
                throw Declined{};
            skipSpace();
        }
        if (startsWith(u"standalone")) {
            const QStringView standalone = declarationValue(u"standalone");
            if (standalone != u"yes" && standalone != u"no")
                throw Declined{};
            skipSpace();
        }
        expect(u"?>");
    }

    // <!-- … --> with no "--" inside; the caller has seen "<!--".
    void comment()
    {
        const qsizetype start = m_position + 4;
        const QStringView rest(m_text + start, m_size - start);
        const qsizetype end = rest.indexOf(u"--");
        if (end < 0 || at(start + end + 2) != u'>')
            throw Declined{};
        const QStringView body = rest.first(end);
        // Declarations are refused wherever they stand, comments included.
        if (body.contains(u"<!ENTITY") || body.contains(u"<!ATTLIST"))
            throw Declined{};
        checkCharacters(body);
        m_position = start + end + 3;
    }

    static void checkCharacters(QStringView text)
    {
        for (qsizetype i = 0; i < text.size(); ++i)
            i = checkedCharacter(text, i);
    }

    // The index of the last code unit of the character at i, which must be
    // an XML character (a surrogate pair counts as one).
    static qsizetype checkedCharacter(QStringView text, qsizetype i)
    {
        const char16_t c = text[i].unicode();
        if (c >= 0x20 && c < 0xD800)
            return i;
        if (QChar::isHighSurrogate(c) && i + 1 < text.size() && QChar::isLowSurrogate(text[i + 1].unicode()))
            return i + 1;
        if (!isXmlCharacter(c) || QChar::isSurrogate(c))
            throw Declined{};
        return i;
    }

    // White space and comments before and after the root element.
    void outside()
    {
        for (;;) {
            skipSpace();
            if (!startsWith(u"<!--"))
                return;
            comment();
            m_collector.markup();
        }
    }

    // A reference after "&": one of the five predefined entities or a
    // character reference, appended to out.
    void reference(QString &out)
    {
        const qsizetype start = m_position + 1;
        qsizetype end = start;
        while (end < m_size && end - start < 12 && m_text[end] != u';')
            ++end;
        if (at(end) != u';')
            throw Declined{};
        const QStringView entity(m_text + start, end - start);
        m_position = end + 1;
        if (entity == u"lt")
            out += u'<';
        else if (entity == u"gt")
            out += u'>';
        else if (entity == u"amp")
            out += u'&';
        else if (entity == u"quot")
            out += u'"';
        else if (entity == u"apos")
            out += u'\'';
        else
            out += QStringView(characterReference(entity));
    }

    static QString characterReference(QStringView entity)
    {
        if (entity.size() < 2 || entity[0] != u'#')
            throw Declined{};
        const bool hex = entity[1] == u'x';
        const QStringView digits = entity.sliced(hex ? 2 : 1);
        if (digits.isEmpty() || digits.size() > 8)
            throw Declined{};
        char32_t code = 0;
        for (const QChar digit : digits) {
            const char16_t d = digit.unicode();
            int value = -1;
            if (d >= u'0' && d <= u'9')
                value = d - u'0';
            else if (hex && d >= u'a' && d <= u'f')
                value = d - u'a' + 10;
            else if (hex && d >= u'A' && d <= u'F')
                value = d - u'A' + 10;
            if (value < 0)
                throw Declined{};
            code = code * (hex ? 16 : 10) + char32_t(value);
        }
        if (!isXmlCharacter(code))
            throw Declined{};
        return QString::fromUcs4(&code, 1);
    }

    // The value of an attribute after its opening quote.
    void attributeValue(Attribute &attribute)
    {
        const char16_t quote = m_text[m_position++];
        const qsizetype start = m_position;
        if (!attribute.decoded.isEmpty())
            attribute.decoded.resize(0);
        qsizetype run = start;
        bool references = false;
        for (;; ++m_position) {
            if (m_position >= m_size)
                throw Declined{};
            const char16_t c = m_text[m_position];
            if (c == quote)
                break;
            if (c == u'<')
                throw Declined{};
            if (c == u'&') {
                attribute.decoded += QStringView(m_text + run, m_position - run);
                reference(attribute.decoded);
                references = true;
                run = m_position--;
                continue;
            }
            m_position = checkedCharacter(QStringView(m_text, m_size), m_position);
        }
        if (references) {
            attribute.decoded += QStringView(m_text + run, m_position - run);
            attribute.value = attribute.decoded;
        } else {
            attribute.value = QStringView(m_text + start, m_position - start);
        }
        ++m_position;
    }

    // A start tag after its "<" and name.
    void startTag(QStringView element)
    {
        size_t count = 0;
        int tagAttributes = 0;
        bool declared = false;
        bool closed = false;
        for (;;) {
            const bool spaced = skipSpace();
            if (startsWith(u">")) {
                ++m_position;
                break;
            }
            if (startsWith(u"/>")) {
                m_position += 2;
                closed = true;
                break;
            }
            if (!spaced)
                throw Declined{};
            const QStringView attributeName = name();
            skipSpace();
            expect(u"=");
            skipSpace();
            if (at(m_position) != u'"' && at(m_position) != u'\'')
                throw Declined{};
            if (++tagAttributes > kMsqMaxAttributes)
                throw Declined{};
            if (count == m_attributes.size())
                m_attributes.emplace_back();
            Attribute &attribute = m_attributes[count];
            attribute.name = attributeName;
            attributeValue(attribute);
            for (size_t i = 0; i < count; ++i) {
                if (m_attributes[i].name == attributeName)
                    throw Declined{};
            }
            if (attributeName == u"xmlns") {
                if (declared || ++m_namespaceDeclarations > kMsqMaxNamespaceDeclarations
                    || isReservedNamespace(attribute.value))
                    throw Declined{};
                m_namespaces.push_back(attribute.value.toString());
                declared = true;
                continue;
            }
            ++count;
        }
        const size_t namespaceIndex = declared ? m_namespaces.size() - 1 : currentNamespace();
        m_collector.startElement(element, m_namespaces[namespaceIndex], PlainAttributes(m_attributes, count));
        if (!closed)
            m_open.push_back({element, namespaceIndex});
        else
            m_collector.endElement();
    }

    size_t currentNamespace() const { return m_open.empty() ? 0 : m_open.back().namespaceIndex; }

    // From the root element's "<" to the end of its end tag.
    void content()
    {
        QString text;
        qsizetype run = m_position;
        bool references = false;
        const auto endRun = [&] {
            QStringView segment(m_text + run, m_position - run);
            if (references) {
                text += segment;
                segment = text;
            }
            m_collector.textRun(segment);
            if (!text.isEmpty())
                text.resize(0);
            references = false;
        };
        while (m_position < m_size) {
            const char16_t c = m_text[m_position];
            if (c == u'<') {
                endRun();
                const char16_t next = at(m_position + 1);
                if (next == u'/') {
                    m_position += 2;
                    if (m_open.empty() || name() != m_open.back().name)
                        throw Declined{};
                    skipSpace();
                    expect(u">");
                    m_open.pop_back();
                    m_collector.endElement();
                    if (m_open.empty())
                        return;
                } else if (startsWith(u"<!--")) {
                    comment();
                    m_collector.markup();
                } else {
                    ++m_position;
                    startTag(name());
                    if (m_open.empty())
                        return; // a self-closed root
                }
                run = m_position;
                continue;
            }
            if (c == u'&') {
                text += QStringView(m_text + run, m_position - run);
                reference(text);
                references = true;
                run = m_position;
                continue;
            }
            if (c == u'>' && m_position >= 2 && m_text[m_position - 1] == u']' && m_text[m_position - 2] == u']')
                throw Declined{};
            m_position = checkedCharacter(QStringView(m_text, m_size), m_position) + 1;
        }
        throw Declined{};
    }

    struct Open {
        QStringView name;
        size_t namespaceIndex;
    };

    const char16_t *m_text;
    qsizetype m_size;
    qsizetype m_position = 0;
    MsqCollector m_collector{true};
    std::vector<Attribute> m_attributes;
    std::vector<Open> m_open;
    std::vector<QString> m_namespaces{QString()}; // the declared default namespaces; the first is none
    int m_namespaceDeclarations = 0;
};

} // namespace

std::optional<MsqDocument> readPlainMsqMarkup(const QString &text)
{
    try {
        return PlainReader(text).read();
    } catch (const Declined &) {
        return std::nullopt;
    } catch (const MsqCollector::NeedsRecords &) {
        return std::nullopt;
    } catch (const std::runtime_error &) {
        // A limit of the collector: the XML reader reports it, or what it
        // finds before it.
        return std::nullopt;
    }
}

} // namespace vl::tune
