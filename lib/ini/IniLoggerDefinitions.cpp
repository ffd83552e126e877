// [LoggerDefinition]: standard logger names and the loggers, each collected
// from its loggerDef line to the next one or the end of the parse.

#include "ini/IniParser.h"
#include "ini/IniValueSyntax.h"

namespace vl::ini {
namespace {

// Anything but the word true counts as false, an empty value included; a line "continuousRead =
// yes" thus turns off a flag that is on by default.
bool isTrueWord(const QString &value)
{
    return keyIs(QStringView(value).trimmed(), u"true");
}

// A braced member sets the expression (a later one wins); the word hidden
// sets the flag; anything else is passed over.
void readTrailingFlags(const QStringList &values, qsizetype from, QString &expression, bool &hidden)
{
    // from may equal the number of values, and then nothing is read.
    for (qsizetype i = from; i < values.size(); ++i) {
        const QString member = values.at(i).trimmed();
        if (member.contains(u'{'))
            expression = stripChars(member, u"{} ");
        else if (keyIs(member, u"hidden"))
            hidden = true;
    }
}

void readCalcField(IniLoggerDefinition &logger, const QStringList &values)
{
    // Name, header and units are all required; a shorter line adds no field.
    if (values.size() < 3)
        return;
    IniLoggerCalcField field;
    field.Name = values.at(0).trimmed();
    field.HeaderName = unquoteTrimmed(values.at(1));
    field.Units = unquoteTrimmed(values.at(2));
    readTrailingFlags(values, 3, field.Expression, field.Hidden);
    logger.CalcFields.push_back(std::move(field));
}

void readVerticalMarker(IniLoggerDefinition &logger, const QStringList &values)
{
    // All four values are required; a shorter line adds no marker.
    if (values.size() < 4)
        return;
    IniLoggerMarker marker;
    marker.YFieldName = unquoteTrimmed(values.at(0));
    marker.XFieldName = unquoteTrimmed(values.at(1));
    marker.Title = unquoteTrimmed(values.at(2));
    parseDouble(values.at(3), &marker.Position);
    logger.VerticalMarkers.push_back(std::move(marker));
}

} // namespace

bool parseLoggerFieldLine(const QString &text, IniLoggerField &field)
{
    const QStringList values = splitValues(text);
    // Checked before the first assignment, which is what keeps field unchanged on false.
    if (values.size() < 4)
        return false;
    field.Name = values.at(0).trimmed();
    field.HeaderName = unquoteTrimmed(values.at(1));
    parseInt(values.at(2), &field.StartBit);
    parseInt(values.at(3), &field.BitCount);
    // The early returns leave the defaults of the caller's field for what the line doesn't give:
    // four values keep both Scale and Translate, five keep Translate.
    if (values.size() == 4)
        return true;
    field.Scale = values.at(4).trimmed();
    if (values.size() == 5)
        return true;
    // The sixth value is either the translate number or the units. After a scale of 0.1, the rest
    // "0, "ms", hidden" gives Translate 0, Units ms and flags from index 7; the rest ""ms",
    // hidden" gives Units ms and flags from index 6, with Translate left at its default.
    const QString sixth = values.at(5).trimmed();
    qsizetype flagsFrom = 6;
    // The quote test comes first so that a quoted number is taken as units. parseDouble only tests
    // here whether the text is a number; Translate keeps the text as written.
    if (!sixth.startsWith(u'"') && !sixth.startsWith(u'{') && parseDouble(sixth, nullptr)) {
        field.Translate = sixth;
        if (values.size() >= 7) {
            field.Units = unquoteTrimmed(values.at(6));
            flagsFrom = 7;
        }
    } else {
        field.Units = unquote(sixth);
    }
    readTrailingFlags(values, flagsFrom, field.UpdateCondition, field.Hidden);
    return true;
}

// Ends the logger being collected. A nameless one is dropped, and one with a known name replaces
// the earlier logger whole. A loggerDef line stores only the logger before it, so the last one
// needs a further call when the lines end.
void IniParser::storePendingLogger(IniFile &definition)
{
    if (pendingLogger && !pendingLogger->Name.isEmpty()) {
        // Copied out because the logger that owns the name is moved from in the next statement.
        const QString name = pendingLogger->Name;
        definition.LoggerDefinitions.insertOrAssign(name, std::move(*pendingLogger));
    }
    pendingLogger.reset();
}

void IniParser::parseLoggerDefinitionLine(IniFile &definition, const QString &key, const QString &value)
{
    // Handled before the check for a pending logger, since these names belong to the definition
    // and may stand ahead of any loggerDef.
    if (keyIs(key, u"stdLogger")) {
        definition.StdLoggers.append(value.trimmed());
        return;
    }
    if (keyIs(key, u"loggerDef")) {
        // Has to come before emplace, which overwrites the pending logger with a fresh one holding
        // the defaults.
        storePendingLogger(definition);
        IniLoggerDefinition &logger = pendingLogger.emplace();
        const QStringList values = splitValues(value);
        logger.Name = values.at(0).trimmed();
        if (values.size() >= 2)
            logger.DisplayName = unquoteTrimmed(values.at(1));
        if (values.size() >= 3)
            logger.Type = values.at(2).trimmed().toLower();
        return;
    }
    // Lines ahead of the first loggerDef have no logger to go to and are dropped.
    if (!pendingLogger)
        return;
    IniLoggerDefinition &logger = *pendingLogger;
    if (keyIs(key, u"startCommand")) {
        logger.StartCommand = unquoteTrimmed(value);
    } else if (keyIs(key, u"stopCommand")) {
        logger.StopCommand = unquoteTrimmed(value);
    } else if (keyIs(key, u"dataReadCommand")) {
        logger.DataReadCommand = unquoteTrimmed(value);
    } else if (keyIs(key, u"dataReadyCondition")) {
        logger.DataReadyCondition = stripChars(value.trimmed(), u"{} ");
    } else if (keyIs(key, u"dataReadTimeout")) {
        parseInt(value, &logger.DataReadTimeout);
    } else if (keyIs(key, u"continuousRead")) {
        logger.ContinuousRead = isTrueWord(value);
    } else if (keyIs(key, u"dataLength")) {
        parseInt(value, &logger.DataLength);
    } else if (keyIs(key, u"recordDef")) {
        const QStringList values = splitValues(value);
        // The order of the pointers is the order of the values in the line. The loop stops at the
        // shorter of the two lists: "5, 1" sets HeaderLength to 5 and FooterLength to 1 and leaves
        // RecordLength alone.
        qint32 *lengths[] = {&logger.HeaderLength, &logger.FooterLength, &logger.RecordLength};
        for (qsizetype i = 0; i < 3 && i < values.size(); ++i)
            parseInt(values.at(i), lengths[i]);
    } else if (keyIs(key, u"defaultXAxis")) {
        logger.DefaultXAxis = unquoteTrimmed(value);
    } else if (keyIs(key, u"overlaidDatasetCount")) {
        parseInt(value, &logger.OverlaidDatasetCount);
    } else if (keyIs(key, u"logProcessorType")) {
        logger.LogProcessorType = value.trimmed();
    } else if (keyIs(key, u"slavePort")) {
        parseInt(value, &logger.SlavePort);
    } else if (keyIs(key, u"stopOnExit")) {
        logger.StopOnExit = isTrueWord(value);
    } else if (keyIs(key, u"headerField") || keyIs(key, u"recordField")) {
        // A new field for each line, so that no value carries over from the line before; a line
        // that parseLoggerFieldLine refuses adds nothing.
        IniLoggerField field;
        if (parseLoggerFieldLine(value, field))
            (keyIs(key, u"headerField") ? logger.HeaderFields : logger.RecordFields).push_back(std::move(field));
    } else if (keyIs(key, u"calcField")) {
        readCalcField(logger, splitValues(value));
    } else if (keyIs(key, u"verticalMarker")) {
        readVerticalMarker(logger, splitValues(value));
    }
}

} // namespace vl::ini
