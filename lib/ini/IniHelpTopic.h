#pragma once

#include <QStringList>

namespace vl::ini {

// One help topic. Readers show AllTextLines joined with line breaks when it
// is not empty, else TextLines joined with line breaks.
struct IniHelpTopic {
    QStringList AllTextLines; // every text line given in [UserDefined], dialogs included
    QString Name;             // the topic name (map key)
    QString Title;
    QStringList TextLines; // text lines given outside dialogs, in order
    QString WebHelp;
};

} // namespace vl::ini
