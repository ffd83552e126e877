#pragma once

// One constant, PC variable or output channel of a definition. The user
// value of a number is (raw + Translate) × Scale. A value that the
// definition gives in braces is kept as text in the matching expression
// member while the number keeps its default.

#include "ini/IniOptionList.h"

#include <QString>
#include <QStringView>

#include <optional>
#include <vector>

namespace vl::ini {

enum class IniFieldKind : qint32 { Scalar = 0, Bits = 1, Array = 2, String = 3 };

enum class IniPcVariableType : qint32 { Normal = 0, ChannelValueOnConnect = 1, ContinuousChannelValue = 2 };

// The number slots of a field line that may hold an expression.
enum class IniValueSlot : qint32 { Scale, Translate, Min, Max, Digits };

// A bare name (neither a number nor braced) read in a number slot.
struct IniSlotName {
    IniValueSlot Slot = IniValueSlot::Scale;
    QString Name;
};

struct IniField {
    QString Name;
    IniFieldKind Type = IniFieldKind::Scalar;
    QString DataType;
    qint32 Offset = 0;
    QString Units;
    double Scale = 1.0;
    double Translate = 0.0;
    double Min = 0.0;
    double Max = 0.0;
    bool HasMin = false;
    bool HasMax = false;
    qint32 Digits = 0;
    std::optional<QString> UnitsExpression;
    std::optional<QString> ScaleExpression;
    std::optional<QString> TranslateExpression;
    std::optional<QString> MinExpression;
    std::optional<QString> MaxExpression;
    std::optional<QString> DigitsExpression;
    qint32 BitStart = 0;
    qint32 BitEnd = 0;
    // Shared with every field that read the same labels.
    IniOptionList BitValues;
    // For a bits constant: the first macro its raw value referenced.
    QString BitValuesMacro;
    std::vector<qint32> Shape;
    bool IsPcVariable = false;
    bool IsOddArray = false;
    bool DisplayInHex = false;
    bool NoMsqSave = false;
    bool ControllerPriority = false;
    std::optional<QString> ShapeColsExpression;
    std::optional<QString> ShapeRowsExpression;
    IniPcVariableType PcVariableType = IniPcVariableType::Normal;
    std::optional<QString> ReferencedChannel;
    // Expression of a computed output channel.
    std::optional<QString> Expression;
    // Reserved for users of the definition; the parser leaves them 0.
    qint32 CachedElementSize = 0;
    qint32 CachedDataTypeCode = 0;
    // Bare names the field line gave in its number slots. Only the parse
    // uses them: after the last line, a name the definition declares as an
    // expression is read as if written in braces, and the list is emptied.
    std::vector<IniSlotName> SlotNames;

    // Reads the text found between a field line's square brackets: a bit
    // range "a:b" (when allowed), two dimensions "CxR" or one dimension.
    void parseShape(QStringView text, bool bitRangesAllowed);

    // Bytes the field occupies on its page. Computed without overflow and
    // clamped to the 32-bit range; a negative dimension product gives 0.
    qint32 byteSize() const;

    // The same size without clamping, for the parser's plausibility check.
    qint64 byteSize64() const;
};

} // namespace vl::ini
