// Where every setting and output channel lies in controller memory: the
// definition's page layouts as plain view values, and the address listing.

#include "appcontroller/AppController.h"

#include "base/DefinitionText.h"
#include "base/FileIo.h"
#include "ini/IniMemoryLayout.h"

#include <QDir>
#include <QFileInfo>

namespace {

// Turns the page layouts of the loaded definition into nested maps and lists that a view can read
// without knowing the layout types. The definition file is read again as text for the layout code,
// and each page records whether that text was at hand. Each page map carries its field rows and,
// unless the page is too large, per-byte ownership, runs of waste and the positions of conflicts.
// The address listing is separate and needs only the loaded definition.
constexpr qint64 kDefinitionTextLimit = 16 * 1024 * 1024;
// Above this a page's per-byte lists would become millions of view values;
// such a page is listed without them.
constexpr qint32 kMappedPageLimit = 1024 * 1024;

// Gives for example "U08 bit 3" for a single bit, "U08 bits 0–2" for a range and "F32[16 × 16]"
// for an array; a scalar leaves the switch and shows its bare data type.
QString typeText(const vl::ini::IniField &field)
{
    switch (field.Type) {
    case vl::ini::IniFieldKind::String:
        return QStringLiteral("string");
    case vl::ini::IniFieldKind::Bits:
        if (field.BitStart == field.BitEnd)
            return field.DataType + QStringLiteral(" bit %1").arg(field.BitStart);
        return field.DataType + QStringLiteral(" bits %1–%2").arg(field.BitStart).arg(field.BitEnd);
    case vl::ini::IniFieldKind::Array: {
        QStringList dimensions;
        for (qint32 d : field.Shape)
            dimensions.append(QString::number(d));
        return field.DataType + QLatin1Char('[') + dimensions.join(QStringLiteral(" × ")) + QLatin1Char(']');
    }
    case vl::ini::IniFieldKind::Scalar:
        break;
    }
    return field.DataType;
}

// The row must have a field, as the pointer is followed without a check.
QVariantMap fieldMap(const vl::ini::PageLayoutRow &row)
{
    const vl::ini::IniField &field = *row.Field;
    return {{QStringLiteral("name"), field.Name},
            {QStringLiteral("offset"), row.Offset},
            {QStringLiteral("length"), row.Length},
            {QStringLiteral("type"), typeText(field)},
            {QStringLiteral("units"), field.Units},
            {QStringLiteral("priority"), field.ControllerPriority},
            {QStringLiteral("unreferenced"), row.Unreferenced},
            {QStringLiteral("bits"), row.Bits},
            {QStringLiteral("freeBytes"), row.FreeBytes}};
}

QVariantMap pageMap(const vl::ini::PageLayout &layout, bool checkedReferences)
{
    QVariantList fields;
    fields.reserve(qsizetype(layout.Rows.size()));
    for (const vl::ini::PageLayoutRow &row : layout.Rows)
        fields.append(fieldMap(row));
    // A negative page number marks the output channel block, which has no page number to show.
    QVariantMap page{{QStringLiteral("number"), layout.Number},
                     {QStringLiteral("label"), layout.Number >= 0 ? QStringLiteral("Page %1").arg(layout.Number)
                                                                  : QStringLiteral("Output channels (outpc)")},
                     {QStringLiteral("size"), layout.Size},
                     {QStringLiteral("checkedReferences"), checkedReferences},
                     {QStringLiteral("declaredSize"), layout.DeclaredSize},
                     {QStringLiteral("fields"), fields}};
    QVariantList owner;
    QVariantList waste;
    QVariantList conflicts;
    // A page of exactly the limit is still mapped. A larger one gets the tooLarge flag and keeps
    // the three lists as empty ones, so a reader finds the same keys either way.
    if (layout.Size > kMappedPageLimit) {
        page.insert(QStringLiteral("tooLarge"), true);
    } else {
        owner.reserve(qsizetype(layout.Owner.size()));
        for (qint32 index : layout.Owner)
            owner.append(index);
        for (size_t i = 0; i < layout.Conflicts.size(); ++i)
            if (layout.Conflicts[i])
                conflicts.append(int(i));
        // Waste is packed into pairs of start and length: the flags 0 1 1 0 1 become [1, 2] and
        // [4, 1].
        for (size_t i = 0; i < layout.Waste.size();) {
            if (!layout.Waste[i]) {
                ++i;
                continue;
            }
            size_t end = i;
            while (end < layout.Waste.size() && layout.Waste[end])
                ++end;
            // The QVariant wrapper keeps the pair as one nested element; appending the bare list
            // would add its two numbers to the outer list.
            waste.append(QVariant(QVariantList{int(i), int(end - i)}));
            i = end;
        }
    }
    page.insert(QStringLiteral("owner"), owner);
    page.insert(QStringLiteral("waste"), waste);
    page.insert(QStringLiteral("conflicts"), conflicts);
    return page;
}

} // namespace

QVariantList AppController::memoryMap()
{
    if (!m_project.project || !m_project.definition)
        return {};
    const QString folder = QFileInfo(m_project.projectPath).absolutePath();
    // A relative definition path is taken from the project file's folder; an absolute one is used
    // as it stands.
    const QString path = QDir(folder).filePath(m_project.project->iniFilePath);
    const vl::FileReadResult read = vl::readFileLimited(path, kDefinitionTextLimit);
    // A failed read is no error here: the pages are still listed from the loaded definition, with
    // checkedReferences false.
    const QString text = read.ok ? vl::decodeDefinitionText(read.bytes) : QString();
    QVariantList pages;
    for (const vl::ini::PageLayout &layout : vl::ini::pageLayouts(*m_project.definition, text))
        pages.append(pageMap(layout, !text.isEmpty()));
    return pages;
}

// Needs no project and reads no file here; without a definition the report is empty.
QString AppController::memoryAddressReport() const
{
    return m_project.definition ? vl::ini::memoryAddressReport(*m_project.definition) : QString();
}
