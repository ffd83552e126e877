#pragma once

// The label of a bit-option value, looked up in the definition's output
// channels and then in its constants.

#include <QHash>
#include <QList>
#include <QString>

namespace vl::dash {

// The bit-option labels of one definition: per output channel (by exact
// name) and per constant, the constants in page order and, within a page, in
// definition order. A table holds only the values that have a label. Whoever
// holds the parsed definition fills this once and keeps it with it.
struct DefinitionLabels {
    using LabelTable = QHash<int, QString>;
    struct Constant {
        QString name;
        LabelTable labels;
    };
    QHash<QString, LabelTable> outputChannels;
    QList<Constant> constants;
};

// The label for value under name: an output channel's first, otherwise the
// first constant of that name that has one; empty when none is found or the
// definition is null.
QString bitOptionText(const DefinitionLabels *definition, const QString &name, int value);

} // namespace vl::dash
