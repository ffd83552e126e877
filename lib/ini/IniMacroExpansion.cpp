#include "ini/IniParser.h"

#include "ini/IniLimits.h"
#include "ini/IniValueSyntax.h"

#include <QSet>

#include <vector>

namespace vl::ini {
namespace {

// A dollar sign and the length of the name after it. The name is the run of
// name characters that follows the dollar sign in the text it was written
// in: the definition's value, or a macro value that expansion put in, whose
// end also ends the name. So a reference keeps naming what it named, however
// the texts around it change.
struct Reference {
    qsizetype position = 0;
    qsizetype nameLength = 0;
};

std::vector<Reference> findReferences(const QString &text)
{
    std::vector<Reference> references;
    const QStringView view(text);
    for (qsizetype i = view.indexOf(u'$'); i >= 0; i = view.indexOf(u'$', i + 1)) {
        qsizetype end = i + 1;
        while (end < view.size() && isNameCharacter(view[end]))
            ++end;
        references.push_back({i, end - i - 1});
    }
    return references;
}

QStringView nameOf(const QString &text, const Reference &reference)
{
    return QStringView(text).mid(reference.position + 1, reference.nameLength);
}

// The names referenced: a macro whose name is not among them has no
// reference. The views point into the text.
QSet<QStringView> referencedNames(const QString &text, const std::vector<Reference> &references)
{
    QSet<QStringView> names;
    for (const Reference &reference : references)
        names.insert(nameOf(text, reference));
    return names;
}

bool mayBeReferenced(const QString &name, const QSet<QStringView> &names)
{
    return name.isEmpty() || names.contains(QStringView(name));
}

bool refersTo(const QString &text, const Reference &reference, const QString &name)
{
    if (name.isEmpty())
        return true; // the needle is the dollar sign alone
    return reference.nameLength == name.size() && nameOf(text, reference) == name;
}

// How often "$name" occurs; occurrences cannot overlap because a name
// holds no dollar sign.
qsizetype countReferences(const QString &text, const std::vector<Reference> &references, const QString &name)
{
    qsizetype count = 0;
    for (const Reference &reference : references) {
        if (refersTo(text, reference, name))
            ++count;
    }
    return count;
}

// Every "$name" replaced by the value, left to right; the inserted text is
// not searched again. The references of the result are found on the way:
// those of the text that stay, moved, and those that the values bring.
QString replaceReferences(const QString &text, std::vector<Reference> &references, const QString &name,
                          const QString &value, qsizetype newSize)
{
    const std::vector<Reference> valueReferences = findReferences(value);
    std::vector<Reference> moved;
    moved.reserve(references.size() + valueReferences.size());
    QString result;
    result.reserve(newSize);
    const QStringView view(text);
    qsizetype copied = 0;
    for (const Reference &reference : references) {
        if (!refersTo(text, reference, name)) {
            moved.push_back({result.size() + (reference.position - copied), reference.nameLength});
            continue;
        }
        result += view.mid(copied, reference.position - copied);
        for (const Reference &inserted : valueReferences)
            moved.push_back({result.size() + inserted.position, inserted.nameLength});
        result += value;
        copied = reference.position + 1 + name.size();
    }
    result += view.mid(copied);
    references = std::move(moved);
    return result;
}

} // namespace

// Replaces "$name" references by the texts of the #define table: in each
// pass every macro, in table order, replaces all its references; at most 20
// passes, ending early after a pass that changed nothing. A reference names
// a macro only by its whole name ("$ab" does not match inside "$abc"),
// judged in the text the reference was written in; a reference to an
// unknown name stays as written. The text one value may grow to, and the
// growth over a whole parse, are bounded: expansion stops before a
// replacement that would pass either bound.
QString IniParser::expandMacros(const QString &text)
{
    static constexpr int kMaxPasses = 20;
    if (!text.contains(u'$') || macros.isEmpty())
        return text;
    QString result = text;
    std::vector<Reference> references = findReferences(result);
    QSet<QStringView> names = referencedNames(result, references);
    for (int pass = 0; pass < kMaxPasses; ++pass) {
        if (references.empty() || macros.isEmpty())
            break;
        bool changed = false;
        for (const auto &[name, value] : macros) {
            if (!mayBeReferenced(name, names))
                continue;
            const qsizetype count = countReferences(result, references, name);
            if (count == 0)
                continue;
            const qint64 growth = qint64(count) * (value.size() - name.size() - 1);
            if (result.size() + growth > kMaxExpandedValueLength || growth > m_expansionLeft)
                return result;
            if (growth > 0)
                m_expansionLeft -= growth;
            result = replaceReferences(result, references, name, value, result.size() + growth);
            names = referencedNames(result, references);
            changed = true;
            if (references.empty())
                break;
        }
        if (!changed)
            break;
    }
    return result;
}

} // namespace vl::ini
