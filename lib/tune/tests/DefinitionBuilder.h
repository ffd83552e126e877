/*
 * Builds fields and pages as plain values, so that a test can assemble a definition without
 * parsing any text. The field functions return independent fields, which addPage moves into a
 * definition while keeping its page sizes and page count in step.
 */
#pragma once

// Small definitions built in code for the tune library's tests.

#include "ini/IniFile.h"

#include <QMetaType>

#include <initializer_list>

namespace testdef {

using vl::ini::IniField;
using vl::ini::IniFieldKind;
using vl::ini::IniFile;
using vl::ini::IniOptionListBuilder;
using vl::ini::IniPage;

inline IniField scalar(const QString &name, const QString &type, int offset, double scale = 1.0,
                       double translate = 0.0, int digits = 0)
{
    IniField field;
    field.Name = name;
    field.Type = IniFieldKind::Scalar;
    field.DataType = type;
    field.Offset = offset;
    field.Scale = scale;
    field.Translate = translate;
    field.Digits = digits;
    return field;
}

inline IniField bits(const QString &name, const QString &type, int offset, int start, int end,
                     std::initializer_list<QString> labels = {})
{
    IniField field;
    field.Name = name;
    field.Type = IniFieldKind::Bits;
    field.DataType = type;
    field.Offset = offset;
    field.BitStart = start;
    field.BitEnd = end;
    IniOptionListBuilder options;
    // Each label takes the builder's current count as its position, so labels "Off" and "On" land
    // at 0 and 1.
    for (const QString &label : labels)
        options.setPositional(qint32(options.count()), label);
    field.BitValues = options.build();
    return field;
}

inline IniField array(const QString &name, const QString &type, int offset, std::vector<qint32> shape,
                      double scale = 1.0, double translate = 0.0, int digits = 0)
{
    IniField field = scalar(name, type, offset, scale, translate, digits);
    // Set after the call because scalar has already marked the field as a scalar.
    field.Type = IniFieldKind::Array;
    field.Shape = std::move(shape);
    return field;
}

inline IniField string(const QString &name, int offset, std::vector<qint32> shape)
{
    IniField field;
    field.Name = name;
    field.Type = IniFieldKind::String;
    field.DataType = QStringLiteral("ASCII");
    field.Offset = offset;
    field.Shape = std::move(shape);
    return field;
}

// Wraps another builder's result, as in pcVariable(scalar(...)); the field is taken by value, so
// the caller's own copy stays unmarked.
inline IniField pcVariable(IniField field)
{
    field.IsPcVariable = true;
    return field;
}

// Adds a page with its declared size (0 adds no size entry beyond padding).
inline IniPage &addPage(IniFile &definition, int number, int size, std::vector<IniField> fields)
{
    // Adding a number that already exists reuses that page and replaces its fields.
    IniPage &page = definition.Pages.findOrInsert(number);
    page.PageNumber = number;
    page.Fields = std::move(fields);
    // Page 0 has no slot in PageSizes, so its size argument is ignored.
    if (number >= 1) {
        // Pages may be added in any order: adding page 3 first gives sizes 0, 0 and its own, and
        // NPages becomes 3.
        if (definition.PageSizes.size() < size_t(number))
            definition.PageSizes.resize(size_t(number), 0);
        definition.PageSizes[size_t(number - 1)] = size;
        definition.NPages = std::max(definition.NPages, number);
    }
    return page;
}

} // namespace testdef

// Lets a field travel in a QVariant, as Qt Test data columns need; the macro must stand outside
// any namespace.
Q_DECLARE_METATYPE(vl::ini::IniField)
