#pragma once

// A key named twice in one object of a JSON text. Qt's reader keeps one of
// the two values and says nothing, so a document of the program's own that
// names a key twice would read as whichever it kept, and the next write
// would lose the other. Every reader of such a document asks here after the
// text parsed, and does not read a text that names a key twice: it treats it
// as one that does not parse.
//
// The scan is one pass over the text, whatever it holds: it reads strings
// and the structure around them, not numbers or other values, and keeps the
// keys of the objects still open (at most kMaxJsonKeyDepth of them, as deep
// as the text may nest for Qt's reader to take it).
//
// Thread: any.

#include <QByteArrayView>
#include <QString>

class QJsonDocument;

namespace vl {

// Deeper than Qt's reader nests (1,024 levels), so no text it reads is cut.
inline constexpr int kMaxJsonKeyDepth = 1100;

// Empty when no object of the text names a key twice (keys compared as
// Qt's reader decodes them, so "a" and "\u0061" are one key); otherwise,
// for the user, the first key named again and where ("the key "Theme" is
// given twice in one object, again at byte 212"). A text that nests deeper
// than kMaxJsonKeyDepth is scanned as far as that depth.
QString repeatedJsonKey(QByteArrayView text);

// The same, for a text Qt's reader took as `parsed`. The reader keeps one
// value of a key named twice, so where the document's objects hold as many
// members as the text names, no key is named twice and the text is not
// scanned for one; else the text is scanned as above.
QString repeatedJsonKey(QByteArrayView text, const QJsonDocument &parsed);

} // namespace vl
