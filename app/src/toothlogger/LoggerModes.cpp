/*
 * Builds logger definitions from fixed values and turns any logger definition into the layout the
 * decoder reads. standardLoggers() picks family and kind, by listed names or else by signature
 * prefix, and has megaLogger() or ms1Logger() fill in a definition with its scales as text.
 * loggerLayout() then treats built-in and other definitions alike, passing those texts through
 * evaluateScale() to get numbers. Nothing is kept between calls.
 */
#include "toothlogger/LoggerModes.h"

#include "expr/ExpressionEvaluator.h"
#include "expr/ExpressionHost.h"

namespace {

// Every symbol is 0: a scale names no live value.
class ConstantHost : public vl::expr::ExpressionHost
{
public:
    double value(const QString &) const override { return 0; }
    const vl::ini::IniFile *definition() const override { return nullptr; }
    bool isOnline() const override { return false; }
};

using vl::ini::IniLoggerDefinition;
using vl::ini::IniLoggerField;

enum class Family { Ms2, Ms3 };
enum class Kind { Tooth, Trigger, Composite, SyncComposite };

// The scale goes in as text with up to 12 significant digits, because IniLoggerField holds it so;
// evaluateScale() later turns "0.00066" back into 0.00066.
IniLoggerField field(const QString &name, int startBit, int bitCount, const QString &units, double scale)
{
    IniLoggerField f;
    f.Name = name;
    f.StartBit = startBit;
    f.BitCount = bitCount;
    f.Units = units;
    f.Scale = QString::number(scale, 'g', 12);
    return f;
}

IniLoggerDefinition megaLogger(Family family, Kind kind)
{
    const QString prefix = family == Family::Ms3 ? QStringLiteral("stdMS3") : QStringLiteral("stdMS2");
    // Milliseconds per count of the raw time: 1500 counts give 1.5 ms in the Ms3 family and 0.99
    // ms in the Ms2 family.
    const double timeScale = family == Family::Ms3 ? 0.001 : 0.00066;
    IniLoggerDefinition logger;
    int code = 240;
    switch (kind) {
    case Kind::Tooth:
        logger.Name = prefix + QStringLiteral("Tooth");
        logger.DisplayName = QStringLiteral("Tooth Logger");
        logger.Type = QStringLiteral("tooth");
        break;
    case Kind::Trigger:
        logger.Name = prefix + QStringLiteral("Trigger");
        logger.DisplayName = QStringLiteral("Trigger Logger");
        logger.Type = QStringLiteral("trigger");
        code = 241;
        break;
    case Kind::Composite:
        logger.Name = prefix + QStringLiteral("Composite");
        logger.DisplayName = QStringLiteral("Composite Logger");
        logger.Type = QStringLiteral("composite");
        code = 242;
        break;
    case Kind::SyncComposite:
        logger.Name = prefix + QStringLiteral("SyncComposite");
        logger.DisplayName = QStringLiteral("Sync Error Logger");
        logger.Type = QStringLiteral("composite");
        code = 243;
        break;
    }
    // The code becomes two hex digits inside the command text: 240 gives \xf0 and 242 gives \xf2.
    // The doubled backslashes leave the escapes as text here.
    logger.DataReadCommand =
        QStringLiteral("r\\$tsCanId\\x%1\\x00\\x00\\x04\\x00").arg(code, 2, 16, QLatin1Char('0'));
    logger.HeaderLength = 0;
    logger.FooterLength = 1;
    // Three bytes are 24 bits: the time takes bits 0 to 19 and, in the composite kinds, the four
    // flags take bits 20 to 23.
    logger.RecordLength = 3;
    const bool composite = kind == Kind::Composite || kind == Kind::SyncComposite;
    const QString timeName = kind == Kind::Trigger ? QStringLiteral("TriggerTime") : QStringLiteral("ToothTime");
    if (composite) {
        for (const auto &[name, bit] : {std::pair{QStringLiteral("PriLevel"), 22}, {QStringLiteral("SecLevel"), 23},
                                        {QStringLiteral("Trigger"), 21}, {QStringLiteral("Sync"), 20}})
            logger.RecordFields.push_back(field(name, bit, 1, QStringLiteral("Flag"), 1));
        logger.DataReadyCondition = QStringLiteral("( status3 & 0x02 ) == 0x02");
        logger.DataReadTimeout = kind == Kind::SyncComposite ? 1000000000 : 10000;
    }
    logger.RecordFields.push_back(field(timeName, 0, 20, QStringLiteral("ms"), timeScale));
    // 8168 is 1021 × 8, so the 16 bits start on a byte boundary. HeaderLength stays 0 even though
    // this kind has a header field.
    if (kind == Kind::SyncComposite)
        logger.HeaderFields.push_back(field(QStringLiteral("LastAddress"), 8168, 16, QString(), 1));
    return logger;
}

IniLoggerDefinition ms1Logger(bool trigger)
{
    IniLoggerDefinition logger;
    logger.Name = trigger ? QStringLiteral("ms1Trigger") : QStringLiteral("ms1Tooth");
    logger.DisplayName = trigger ? QStringLiteral("Trigger Logger") : QStringLiteral("Tooth Logger");
    // Both variants carry this type, so code that must tell them apart has to look at the name or
    // the page.
    logger.Type = QStringLiteral("tooth");
    logger.DataPage = trigger ? 10 : 9;
    logger.DataReadCommand = QStringLiteral("V");
    logger.HeaderLength = 0;
    logger.FooterLength = 2;
    logger.RecordLength = 2;
    logger.RecordFields.push_back(
        field(trigger ? QStringLiteral("TriggerTime") : QStringLiteral("ToothTime"), 0, 16, QStringLiteral("us"), 1));
    // 1496 is 187 × 8 and 1504 is 188 × 8: two single bytes side by side.
    logger.HeaderFields.push_back(field(QStringLiteral("NextAddress"), 1496, 8, QString(), 1));
    logger.HeaderFields.push_back(field(QStringLiteral("Units"), 1504, 8, QString(), 1));
    return logger;
}

bool startsWithAny(const QString &text, std::initializer_list<const char *> prefixes)
{
    for (const char *prefix : prefixes) {
        if (text.startsWith(QLatin1String(prefix)))
            return true;
    }
    return false;
}

vl::toothlog::ScaledField scaledField(const IniLoggerField &field)
{
    vl::toothlog::ScaledField scaled;
    scaled.name = field.Name;
    scaled.label = field.HeaderName.isEmpty() ? field.Name : field.HeaderName;
    scaled.units = field.Units;
    scaled.startBit = field.StartBit;
    scaled.bitCount = field.BitCount;
    scaled.scale = evaluateScale(field.Scale);
    scaled.translate = evaluateScale(field.Translate);
    return scaled;
}

} // namespace

double evaluateScale(const QString &text)
{
    QString expression = text.trimmed();
    // Braces come off only as a pair around the whole text: "{ 0.5 }" becomes "0.5", which the
    // number test below then accepts.
    if (expression.startsWith(QLatin1Char('{')) && expression.endsWith(QLatin1Char('}')))
        expression = expression.mid(1, expression.size() - 2).trimmed();
    bool ok = false;
    const double number = expression.toDouble(&ok);
    if (ok)
        return number;
    ConstantHost host;
    vl::expr::ExpressionEvaluator evaluator(&host);
    return evaluator.evaluate(expression);
}

QList<IniLoggerDefinition> standardLoggers(const vl::ini::IniFile &definition)
{
    QList<IniLoggerDefinition> loggers;
    // A list of names wins outright: the signature is not consulted even when no name in the list
    // is recognised.
    if (!definition.StdLoggers.isEmpty()) {
        for (const QString &name : definition.StdLoggers) {
            const Family family = name.startsWith(QLatin1String("stdMS3")) ? Family::Ms3 : Family::Ms2;
            // Order matters: "stdMS3SyncComposite" also ends in "Composite", so the longer ending
            // is tested first. A name with none of the four endings adds nothing.
            if (name.endsWith(QLatin1String("SyncComposite")))
                loggers.append(megaLogger(family, Kind::SyncComposite));
            else if (name.endsWith(QLatin1String("Composite")))
                loggers.append(megaLogger(family, Kind::Composite));
            else if (name.endsWith(QLatin1String("Tooth")))
                loggers.append(megaLogger(family, Kind::Tooth));
            else if (name.endsWith(QLatin1String("Trigger")))
                loggers.append(megaLogger(family, Kind::Trigger));
        }
        return loggers;
    }
    const QString &signature = definition.Signature;
    const Family family = signature.startsWith(QLatin1String("MS3")) ? Family::Ms3 : Family::Ms2;
    // This list asks for "Rel 2.1" where the next asks for "Rel 2": a signature beginning
    // "MS2Extra Rel 2.0" gets the tooth and trigger loggers but not the composite ones.
    if (startsWithAny(signature, {"MS2Extra Rel 2.1", "MS2Extra Ser", "MS2Extra serial", "MS3", "MS2Extra 3",
                                  "MS2Extra comms", "MS2Extra Rel 3"})) {
        loggers.append(megaLogger(family, Kind::Composite));
        loggers.append(megaLogger(family, Kind::SyncComposite));
    }
    if (startsWithAny(signature,
                      {"MS2Extra Rel 2", "MS2Extra Ser", "MS3", "MS2Extra 3", "MS2Extra comms", "MS2Extra Rel 3"})) {
        loggers.append(megaLogger(family, Kind::Tooth));
        loggers.append(megaLogger(family, Kind::Trigger));
    }
    if (startsWithAny(signature, {"MSnS-extra", "MS1/Extra", "MS/Extra"})) {
        loggers.append(ms1Logger(false));
        loggers.append(ms1Logger(true));
    }
    return loggers;
}

vl::toothlog::LoggerLayout loggerLayout(const IniLoggerDefinition &logger)
{
    vl::toothlog::LoggerLayout layout;
    layout.id = logger.Name;
    layout.label = logger.DisplayName;
    layout.type = logger.Type;
    layout.dataReadCommand = logger.DataReadCommand;
    layout.loggerPage = logger.DataPage;
    layout.headerLength = logger.HeaderLength;
    layout.footerLength = logger.FooterLength;
    layout.recordLength = logger.RecordLength;
    // Header fields pass on name and bit position only; a scale set on one is not carried over.
    for (const IniLoggerField &header : logger.HeaderFields)
        layout.headerFields.append({header.Name, header.StartBit, header.BitCount});
    // Hidden fields stay in the list with their flag, so the order matches the definition's.
    for (const IniLoggerField &record : logger.RecordFields)
        layout.recordFields.append({scaledField(record), record.Hidden});
    // Calculated fields keep their expression as text; unlike the scales it is not evaluated here.
    for (const vl::ini::IniLoggerCalcField &calc : logger.CalcFields)
        layout.calcFields.append({calc.Name, calc.HeaderName, calc.Units, calc.Expression, calc.Hidden});
    return layout;
}
