#pragma once

// Fields that share page bytes. A definition may place several fields on
// the same storage on purpose: one table in two units, a bits field and the
// byte under it, a scalar inside a longer array. The tune keeps one value
// per field, so for such bytes the page image is the truth: a write encodes
// the written field into the image and every field that shares its bytes is
// decoded again from that image, so that no field's stale value can later
// be encoded over another's.
//
// The index is built once per definition and only read afterwards; it
// refers to fields by page number and position in the page's field list, so
// it stays valid for every copy of the definition it was built from. Bits
// fields share only the bits they name: two bits fields on disjoint bits of
// one byte do not overlap. PC variables, fields the codec never writes and
// fields of the same name (one tune entry) are never paired.

#include "ini/IniFile.h"
#include "tune/Tune.h"
#include "tune/TuneCodec.h"

#include <QHash>
#include <QSet>
#include <QStringList>

#include <vector>

namespace vl::tune {

class StorageOverlaps
{
public:
    StorageOverlaps() = default;
    explicit StorageOverlaps(const ini::IniFile &definition);

    // True when no two fields of the definition share storage.
    bool isEmpty() const { return m_pages.isEmpty(); }

    // Positions (in the page's field list, ascending) of the fields whose
    // storage overlaps that of the field at `position` on the page; empty
    // for none.
    std::vector<qint32> overlapping(int pageNumber, qint32 position) const;
    bool hasOverlaps(int pageNumber, qint32 position) const;

    // Position of a field in its page's field list, or -1.
    static qint32 positionOf(const ini::IniPage &page, const ini::IniField &field);

    // Encodes the written field's tune value into the page image, then
    // decodes every field that shares its bytes from that image and lets it
    // replace the field's tune entry (its units and digits kept). The names
    // of the sharing fields whose bytes the write changed are appended to
    // `changed` when given.
    void spreadWrite(QByteArray &image, const ini::IniPage &page, qint32 position, Tune &tune,
                     const ini::IniFile &definition, QStringList *changed = nullptr) const;

    // Makes the fields that share storage agree with one another once, from
    // the page images as encoding the tune in definition order gives them
    // (the later field wins). Every field whose own value would store other
    // bytes is replaced by what the image decodes to; their names are
    // returned in definition order.
    QStringList reconcile(Tune &tune, const ini::IniFile &definition) const;

    // Gives the named fields the values `written` holds, one after another
    // in definition order, each spread like a write (see spreadWrite) over
    // the page images of the tune as it was. The tune must agree with its
    // images before. Returns the written fields whose bytes a later one of
    // them changed again.
    QStringList applyWrites(Tune &tune, const Tune &written, const QStringList &names,
                            const ini::IniFile &definition) const;

private:
    // A page on which fields share storage, cut into pieces of bits where
    // any field's bits begin or end.
    struct PageIndex {
        // The fields over each piece that two names cover.
        QHash<qint32, std::vector<qint32>> fieldsOver;
        // Of each field that shares storage: its runs of pieces, [first, last).
        QHash<qint32, std::vector<std::pair<qint32, qint32>>> pieces;
        // A number per name for each field with storage, -1 for the others.
        std::vector<qint32> nameIds;
    };

    QHash<int, PageIndex> m_pages;
    // The numbers of the pages above, whose images a write spreads over.
    QSet<int> m_pageNumbers;
    // Names the scale or translate of a field, a define or an expression
    // reads: a field of such a name is decoded when written over.
    QSet<QString> m_namesRead;
    // Pages on which one name is carried by two stored fields.
    QSet<int> m_pagesSharingNames;
};

} // namespace vl::tune
