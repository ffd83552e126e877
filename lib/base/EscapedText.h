#pragma once

// Whether a body of a JSON string is the one the system's writer writes of
// a text (escapeString), told without making it: a text read back is known
// to be written as the writer writes it by its bytes alone.

#include <QByteArrayView>
#include <QStringView>

namespace vl::json {

bool escapesTo(QStringView text, QByteArrayView body);

} // namespace vl::json
