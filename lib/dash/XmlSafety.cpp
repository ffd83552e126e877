#include "dash/XmlSafety.h"

namespace vl::dash {

QXmlStreamReader::TokenType readNextSafely(QXmlStreamReader &reader)
{
    const QXmlStreamReader::TokenType token = reader.readNext();
    if (token == QXmlStreamReader::DTD) {
        reader.raiseError(QStringLiteral("Documents with a document type declaration are not accepted."));
        return QXmlStreamReader::Invalid;
    }
    return token;
}

} // namespace vl::dash
