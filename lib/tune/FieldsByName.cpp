/*
 * Walks all pages once into two hashes: the first field of each name, and the first stored field
 * for names that a PC variable took first. A lookup then needs at most two hash reads.
 */
#include "tune/FieldsByName.h"

namespace vl::tune {

FieldsByName::FieldsByName(const ini::IniFile &definition)
{
    qsizetype count = 0;
    for (const auto &[number, page] : definition.Pages)
        count += qsizetype(page.Fields.size());
    m_first.reserve(count);
    for (const auto &[number, page] : definition.Pages) {
        for (qint32 position = 0; position < qint32(page.Fields.size()); ++position) {
            const ini::IniField &field = page.Fields[size_t(position)];
            const Place place{&field, number, position};
            const auto first = m_first.constFind(field.Name);
            if (first == m_first.constEnd()) {
                m_first.insert(field.Name, place);
            } else if (!field.IsPcVariable && first->field->IsPcVariable
                       && !m_storedAfterVariable.contains(field.Name)) {
                // Kept apart so that find still returns the PC variable; later stored fields of
                // the name are ignored.
                m_storedAfterVariable.insert(field.Name, place);
            }
        }
    }
}

FieldsByName::Place FieldsByName::stored(const QString &name) const
{
    const Place first = m_first.value(name);
    // An unknown name gives a null field, tested before it is dereferenced.
    if (!first.field || !first.field->IsPcVariable)
        return first;
    return m_storedAfterVariable.value(name);
}

} // namespace vl::tune
