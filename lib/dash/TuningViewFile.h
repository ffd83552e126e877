#pragma once

// Tuning views in a definition text: [TuningViews] names each view with its
// tab title, checksum and enable condition, [EncodedData] holds its XML,
// compressed and base64-encoded. Reading them, writing a list of them back
// while every other line stays as it was, and picking the views that fit the
// connected firmware.

#include "base/DefinitionText.h"
#include "dash/TuningViewInflater.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

namespace vl::dash {

struct TuningViewEntry {
    QString name;       // key of the view's data line
    QString title;      // tab title without its quotes
    QString md5;        // checksum as found, lower-cased
    QString condition;  // enable condition without its braces
    QByteArray xml;     // empty when the view has no usable data line
    QByteArray line;    // the view line as read, trimmed
    QByteArray encoded; // the base64 text of the data line as read
    bool leftOut = false; // its data passed the budget when read: written back as read
};

struct IniTuningView {
    QString name;
    QString title;
    QString md5;
    QByteArray xml;
};

// The entries in the order of the view lines. Never fails: a view whose
// data would pass the budget (kMaxInflatedTotal) beside the views kept, or
// whose data comes after the read has inflated kMaxInflatedWork in all, is
// left out, without XML, and a sentence naming it goes to refusals when
// given.
QList<TuningViewEntry> parseTuningViewFile(const QByteArray &text, QStringList *refusals = nullptr);
// The text with the two sections rewritten for entries (by their name,
// title, condition and xml). An entry left out when read, whose view is
// left out in text as well, keeps the view's data line and, unless its title
// or condition changed, its view line. Throws std::runtime_error, before
// producing anything, for an entry that cannot be written.
QByteArray writeTuningViewFile(const QByteArray &text, const QList<TuningViewEntry> &entries);
// The entries with XML whose firmware signature fits the definition's. The
// signature is read from the head of the data before a view is inflated
// whole, so a view for other firmware costs no more than its head (or its
// whole XML, when the head does not hold it); the budget and the refusals
// are those of parseTuningViewFile.
QList<IniTuningView> importIniTuningViews(const QByteArray &text, const QString &firmwareSignature,
                                          QStringList *refusals = nullptr);
// The names of the views that a read of the text writeTuningViewFile makes
// of entries, in this order, would leave out by the budget: an entry with
// XML counts its size, an entry left out when read inflates its data as
// reading does.
QStringList tuningViewsPastBudget(const QList<TuningViewEntry> &entries);
// The lines of one managed section ("TuningViews" or "EncodedData"), their
// texts in the definition's form.
QList<QByteArray> tuningViewSectionLines(const QList<TuningViewEntry> &entries,
                                         const QHash<QString, TuningViewEntry> &existing, const QString &section,
                                         const QByteArray &indent, DefinitionTextForm form);

// MD5 of the bytes as 32 lower-case hexadecimal digits.
QString md5Hex(const QByteArray &bytes);
// "tv" and the title's ASCII letters, digits and underscores, made unique
// against existing names with "_1", "_2", ...
QString tuningViewKey(const QString &title, const QStringList &existingNames);
// The name of a section header line, empty for other lines.
QString sectionName(QByteArrayView trimmedLine);
// The key of a key line, empty for other lines.
QString iniLineKey(QByteArrayView trimmedLine);

} // namespace vl::dash
