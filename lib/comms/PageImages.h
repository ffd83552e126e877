#pragma once

#include <QByteArray>
#include <QMap>

namespace vl::comms {

// Page images by page number (from 1).
using PageImages = QMap<int, QByteArray>;

} // namespace vl::comms
