#pragma once

// A definition of `fields` one-byte scalars, `perPage` to a page, for the
// project benchmarks that grow with the count of fields. Each field's line
// is its name (`prefix` and its number), its storage and offset, then
// `rest` (units, scale, translate, limits, digits).

#include <QByteArray>

inline QByteArray wideDefinition(int fields, int perPage, const QByteArray &signature, const QByteArray &prefix,
                                 const QByteArray &rest)
{
    const int pages = (fields + perPage - 1) / perPage;
    QByteArray text = "[MegaTune]\n   signature = \"" + signature + "\"\n[Constants]\n   endianness = little\n";
    text += "   nPages = " + QByteArray::number(pages) + "\n   pageSize = ";
    for (int p = 0; p < pages; ++p)
        text += (p ? ", " : "") + QByteArray::number(perPage);
    text += "\n";
    for (int i = 0; i < fields; ++i) {
        if (i % perPage == 0)
            text += "page = " + QByteArray::number(i / perPage + 1) + "\n";
        text += "   " + prefix + QByteArray::number(i) + " = scalar, U08, " + QByteArray::number(i % perPage) + rest;
    }
    return text;
}
