#pragma once

// Fields whose scale or translate reads other fields, such as a lambda
// table scaled by { 0.1 / stoich }. The ECU's bytes are the truth: when a
// field that such an expression reads takes a new value, the bytes of the
// fields that read it stay, and their numbers follow, decoded anew from
// those bytes under the new scale. An expression reads a field directly or
// through the formulas it names, however deep they nest. While a field's
// scale gives no number (not finite, or 0: the ratio of a new tune whose
// stoich is still 0) or its translate no finite number, the field reads its
// raw number and has no number to store: an edit of it is refused with a
// sentence that names the field it waits for.
//
// The index is built once per definition and only read afterwards; it
// refers to fields by page number and position in the page's field list,
// so it stays valid for every copy of the definition it was built from.
// It also knows the wider set of fields that any scale, translate, limits
// or digits expression of another field reads: an import writes those
// first, so that the others are decided under them.

#include "ini/IniFile.h"
#include "tune/FieldTitles.h"
#include "tune/Tune.h"
#include "tune/TuneCodec.h"

#include <QHash>
#include <QSet>
#include <QStringList>

#include <optional>
#include <stdexcept>
#include <vector>

namespace vl::tune {

class ScaleReaders
{
public:
    ScaleReaders() = default;
    explicit ScaleReaders(const ini::IniFile &definition);

    // True when the scale or translate of some field reads the named field.
    bool isRead(const QString &name) const { return m_readers.contains(name); }

    // True when the scale, translate, limits or digits expression of another
    // field reads the named field.
    bool isReadByAny(const QString &name) const { return m_readByAny.contains(name); }

    // The other fields whose minimum or maximum reads the named field, in
    // definition order: their bounds move with it.
    QStringList limitReaders(const QString &name) const { return m_limitReaders.value(name); }

    // Every field whose scale or translate reads one of the named fields,
    // and then every field reading one of those, is decoded anew from the
    // page images under its scale and translate as they evaluate on the
    // tune now; its units and digits are kept, and a field the tune holds
    // no value for is left without one. The images must hold the
    // bytes the tune stood for before the named fields changed. Returns the
    // names of the fields decoded anew, in the order they were.
    QStringList follow(Tune &tune, const PageImages &images, const ini::IniFile &definition,
                       const QStringList &changed) const;

private:
    struct Reader {
        int page = 0;
        qint32 position = 0;
    };
    void noteReadByAny(const ini::IniField &field, const ini::IniFile &definition, const QSet<QString> &fieldNames);

    QHash<QString, std::vector<Reader>> m_readers;
    QSet<QString> m_readByAny;
    QHash<QString, QStringList> m_limitReaders;
};

// Thrown for an edit of a field whose scale or translate gives no number;
// its text is the sentence of scaleRefusal.
class ScaleUnavailable : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// The sentence an edit of the field is refused with while its scale or
// translate gives no number on the tune, naming the fields the
// expression reads; empty while both give one.
std::optional<QString> scaleRefusal(const ini::IniField &field, const Tune &tune, const ini::IniFile &definition);

// The like sentence for limits that give no finite number, for a report of
// the field's limits: empty while they give one.
std::optional<QString> limitsRefusal(const ini::IniField &field, const Tune &tune, const ini::IniFile &definition,
                                     double low, double high);

} // namespace vl::tune
