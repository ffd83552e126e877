#pragma once

// Where in a JSON text a reader stopped, for the user: the line and column
// of a byte offset and the members that hold it ("line 12, column 20, in
// fields › reqFuel › scalarValue"; "… › arrayValues › element 4"). A reader
// that refuses a text names the place with it, so a hand-edited file can
// be mended where it went wrong.
//
// The scan is one pass over the text up to the offset: it reads strings
// and the structure around them, and keeps the members still open (at most
// kMaxJsonKeyDepth of them; deeper ones are left out of the path).
//
// Thread: any.

#include <QByteArrayView>
#include <QString>

namespace vl {

// The place of the offset Qt's reader reports (QJsonParseError::offset):
// past a number or word it refused, the place where that value begins.
// Empty only for an offset outside the text.
QString jsonPlaceAt(QByteArrayView text, qsizetype reported);

} // namespace vl
