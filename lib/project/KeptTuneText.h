#pragma once

// What a tune's last saved text was written as, kept from one save of the
// tune to the next, so that the next save writes anew only what changed:
// the text whole, known by an id no other text had, and the field
// entries' lines. The record of choices keeps its own lines, with the id
// of the text they lie in (tune::Choices).

#include "project/KeptLines.h"
#include "tune/Tune.h"

#include <QByteArray>
#include <QString>

#include <vector>

namespace vl::project {

struct KeptTuneText {
    // The text the lines below lie in.
    QByteArray text;
    quint64 id = 0; // 0: none
    // A fresh id for the next text.
    static quint64 freshId();
    // The field entries by their place in the tune, each with its name.
    WrittenEntries<tune::TuneValue> fields;
    std::vector<QString> fieldNames;
    // Saves made with it, a text read as a save writes it counting as one:
    // the first save of a tune that was not read so keeps no field lines,
    // so that a new tune saved once holds no copy of its values.
    int saves = 0;
};

} // namespace vl::project
