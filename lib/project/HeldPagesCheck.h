#pragma once

// What the page bytes a tune document holds say against its fields, told
// when the project opens: a page whose entry was no base64 text (it was left
// out), a page held at another size than the definition gives it, and a
// page whose bytes are not what its fields' values store. The fields win
// each time: their values are kept and encoded over the bytes held.

#include "ini/IniFile.h"
#include "tune/Tune.h"

#include <QList>
#include <QString>

namespace vl::project {

// One sentence naming each such page of the file `fileName` and, for a page
// that disagrees, its first fields that do; empty when every page agrees.
// Why page entries of the tune document were not read: "the bytes of page
// 2 are not base64 and were not read", one clause a page joined by "; ";
// empty for none.
QString unreadPagesReason(const QList<int> &unreadPages);
QString heldPagesNote(const tune::Tune &tune, const ini::IniFile &definition, const QList<int> &unreadPages,
                      const QString &fileName);

} // namespace vl::project
