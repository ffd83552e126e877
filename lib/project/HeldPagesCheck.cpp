/*
 * Compares the page bytes stored with a tune against the bytes its field values encode to, and
 * words the differences as one sentence. heldPagesNote encodes the pages once, then checks each
 * stored page by size, by its bytes as a whole and last by field, so the field walk runs just for
 * pages of equal size that differ. Nothing is changed: the tune and definition are read only.
 */
#include "project/HeldPagesCheck.h"

#include "tune/TuneCodec.h"

#include <QStringList>

namespace vl::project {
namespace {

constexpr qsizetype kNamedFields = 5;

// The fields of the page whose bytes in `held` are not those their values
// store (`encoded`: the page with every value encoded over `held`).
QStringList disagreeingFields(const ini::IniPage &page, const QByteArray &held, const QByteArray &encoded,
                              const tune::Tune &tune, const ini::IniFile &definition, const tune::TuneCodec &codec)
{
    QStringList names;
    // A field with no value in the tune has nothing to compare, and a name the page lists twice is
    // reported once.
    for (const ini::IniField &field : page.Fields) {
        const tune::TuneValue *value = tune.fields.find(field.Name);
        if (field.IsPcVariable || !value || names.contains(field.Name))
            continue;
        // The field's extent: as many bytes as its value stores.
        const qint64 span = codec.fieldBytes(field, *value, tune, definition).size();
        // The bound is taken from the encoded page alone; it holds for the stored bytes too
        // because the caller has already turned away pages of another size.
        if (span <= 0 || field.Offset < 0 || field.Offset + span > encoded.size())
            continue;
        if (held.mid(field.Offset, span) != encoded.mid(field.Offset, span))
            names.append(field.Name);
    }
    return names;
}

} // namespace

QString unreadPagesReason(const QList<int> &unreadPages)
{
    QStringList clauses;
    for (const int number : unreadPages)
        clauses.append(QStringLiteral("the bytes of page %1 are not base64 and were not read").arg(number));
    return clauses.join(QStringLiteral("; "));
}

QString heldPagesNote(const tune::Tune &tune, const ini::IniFile &definition, const QList<int> &unreadPages,
                      const QString &fileName)
{
    QStringList problems;
    if (!unreadPages.isEmpty())
        problems.append(unreadPagesReason(unreadPages));
    // Without field values there is nothing to hold the bytes against, so just the unread pages
    // can be reported.
    if (tune.pages && !tune.fields.isEmpty()) {
        const tune::TuneCodec codec;
        const tune::PageImages encoded = codec.encodePages(tune, definition);
        for (auto it = tune.pages->begin(); it != tune.pages->end(); ++it) {
            const auto page = encoded.constFind(it.key());
            const ini::IniPage *layout = definition.Pages.find(it.key());
            if (page == encoded.constEnd() || !layout)
                continue;
            // A page of another size gets this clause alone, since its offsets can't be matched
            // byte for byte.
            if (it.value().size() != page->size()) {
                problems.append(QStringLiteral("page %1 holds %2 bytes where it has %3")
                                    .arg(it.key())
                                    .arg(it.value().size())
                                    .arg(page->size()));
                continue;
            }
            // Bytes alike throughout leave no field to look at.
            if (it.value() == *page)
                continue;
            const QStringList fields = disagreeingFields(*layout, it.value(), *page, tune, definition, codec);
            // The bytes differ only where no compared field lies, which is not reported.
            if (fields.isEmpty())
                continue;
            // With seven disagreeing fields, five are named and "and 2 more" follows.
            QString named = fields.mid(0, kNamedFields).join(QStringLiteral(", "));
            if (fields.size() > kNamedFields)
                named += QStringLiteral(" and %1 more").arg(fields.size() - kNamedFields);
            problems.append(QStringLiteral("the bytes of page %1 disagree with its fields (%2)").arg(it.key()).arg(named));
        }
    }
    if (problems.isEmpty())
        return {};
    return QStringLiteral("In %1, %2; the fields' values were kept.").arg(fileName, problems.join(QStringLiteral("; ")));
}

} // namespace vl::project
