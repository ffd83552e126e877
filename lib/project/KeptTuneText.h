#pragma once

// What a tune's last saved text was written as, kept from one save of the
// tune to the next, so that the next save writes anew only what changed:
// the text whole, known by an id no other text had, and the field
// entries' lines. The record of choices keeps its own lines, with the id
// of the text they lie in (tune::Choices).

#include "project/KeptLines.h"
#include "tune/Tune.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QString>

#include <optional>
#include <vector>

namespace vl::project {

// What a field entry's line was written from, in short: its numbers but
// for its list (held beside, KeptTuneText) and which of the members that a
// value may lack it has. Its texts are not held: the line itself holds
// them. A plain entry (of a scalar, or of raw bits and the option they
// name, with units or none) whose value's name was its field's holds
// instead where its texts lie among the texts kept, so that it is known
// unchanged from its field's name alone, which it holds; any other is
// read from its line whole.
struct WrittenField {
    enum Member : quint8 {
        Units = 1,
        Scalar = 2,
        Array = 4,
        Rows = 8,
        Cols = 16,
        Text = 32,
        Option = 64,
        BitsRaw = 128,
    };
    // The scalar's bits; of a plain entry of raw bits, those bits (low
    // half) and 1 + the place of its option's text (high half, 0: none).
    quint64 numbers = 0;
    qint32 digits = 0;
    quint16 units = 0; // of a plain entry: 1 + the place of its units' text; 0: none
    quint8 members = 0;
    bool plain = false;
    QString field; // of a plain entry: its field's name

    friend bool operator==(const WrittenField &, const WrittenField &) = default;
};

// Texts many field entries share, each kept once: a place among them
// names one for as long as they are kept.
class KeptTexts
{
public:
    // The place of `text` (added where it is not kept yet); none where
    // there is no room for more.
    std::optional<quint16> placeOf(const QString &text);
    const QString &at(quint16 place) const { return m_texts[place]; }

private:
    QList<QString> m_texts;
    QHash<QString, quint16> m_places;
    qsizetype m_last = -1;
};

struct KeptTuneText {
    // The text the lines below lie in.
    QByteArray text;
    quint64 id = 0; // 0: none
    // A fresh id for the next text.
    static quint64 freshId();
    // The field entries by their place in the tune, the lists of numbers
    // their lines were written from, by place, and the texts (units and
    // options) they name.
    WrittenEntries<WrittenField> fields;
    QHash<qsizetype, QList<double>> fieldLists;
    KeptTexts fieldTexts;
    // Saves made with it, a text read as a save writes it counting as one:
    // the first save of a tune that was not read so keeps no field lines,
    // so that a new tune saved once holds no copy of its values.
    int saves = 0;
};

} // namespace vl::project
