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

#include <vector>

namespace vl::project {

// What a field entry's line was written from, in short: its numbers bit
// for bit and which of the members that a value may lack it has. Its
// texts (the field's name, and the value's name, units, text and option)
// are not held: the line itself holds them, and is read for them. Its
// list of numbers, where it has one, is held beside (KeptTuneText).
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
    quint64 scalar = 0; // its bits
    qint32 digits = 0;
    qint32 rows = 0;
    qint32 cols = 0;
    qint32 bitsRaw = 0;
    quint8 members = 0;

    static WrittenField of(const tune::TuneValue &value);
    friend bool operator==(const WrittenField &, const WrittenField &) = default;
};

struct KeptTuneText {
    // The text the lines below lie in.
    QByteArray text;
    quint64 id = 0; // 0: none
    // A fresh id for the next text.
    static quint64 freshId();
    // The field entries by their place in the tune, and the lists of
    // numbers their lines were written from, by place.
    WrittenEntries<WrittenField> fields;
    QHash<qsizetype, QList<double>> fieldLists;
    // Saves made with it, a text read as a save writes it counting as one:
    // the first save of a tune that was not read so keeps no field lines,
    // so that a new tune saved once holds no copy of its values.
    int saves = 0;
};

} // namespace vl::project
