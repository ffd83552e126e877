// The built-in "std_" screens: required fuel and injection control, engine
// constants by page, throttle calibration, the trigger wizard and the
// real-time display, made from the definition's constants, output channels
// and gauges. A screen that lacks what it needs says so instead.

#include "dialogs/DialogController.h"

#include "ini/IniFile.h"
#include "project/ProjectManager.h"

namespace {

const QString kKind = QStringLiteral("kind");

QVariantMap screenDialog(const QString &name, const QString &title, const QString &layout, const QVariantList &items)
{
    return {{kKind, QStringLiteral("dialog")},
            {QStringLiteral("name"), name},
            {QStringLiteral("label"), title},
            {QStringLiteral("layout"), layout},
            {QStringLiteral("items"), items}};
}

// The page of "std_constants#<page>" as a suffix: a whole decimal number of
// 0 or more, else nothing.
std::optional<int> pageNumber(const QString &page)
{
    // toInt() also takes surrounding spaces and a plus sign, so those are turned away separately.
    // "2" gives 2 and "007" gives 7, while "", "-1", "+2" and " 2" give nothing.
    bool ok = false;
    const int number = page.toInt(&ok, 10);
    if (!ok || number < 0 || page.trimmed() != page || page.startsWith(QLatin1Char('+')))
        return std::nullopt;
    return number;
}

// The "std_" screens this program draws itself, by the base of their names.
// Definitions name more (sensor calibrations from their reference tables,
// an SD card browser); this program has no screen for those.
const QStringList &builtInScreenBases()
{
    // noScreenReason() and buildStdScreen() both go by this list. A base added here also needs its
    // branch in buildStdScreen(), or its name yields an empty tree with no reason given.
    static const QStringList bases{QStringLiteral("std_injection"), QStringLiteral("std_constants"),
                                   QStringLiteral("std_tpscal"), QStringLiteral("std_trigwiz"),
                                   QStringLiteral("std_realtime")};
    return bases;
}

} // namespace

// Returns the text to show when a "std_" name leads to no screen. An empty string means there is
// nothing to explain: no definition is loaded, the name is not a "std_" one, or something can be
// shown for it.
QString DialogController::noScreenReason(const QString &name)
{
    const vl::ini::IniFile *d = definition();
    if (!d || !name.startsWith(QLatin1String("std_")))
        return {};
    // The part before the first "#", so "std_constants#2" is looked up as "std_constants".
    const QString base = name.section(QLatin1Char('#'), 0, 0);
    if (builtInScreenBases().contains(base) || name == QLatin1String("std_ms3Rtc"))
        return {};
    // A definition may describe a screen of its own under such a name.
    if (d->Tables.contains(name) || d->Curves.contains(name) || !buildDialog(name).isEmpty())
        return {};
    // Tested by base, so a page suffix does not hide the reference table. Such a name gets the
    // more exact wording, and any other falls to the general one below.
    if (d->ReferenceTables.contains(base))
        return QStringLiteral("This calibration screen is not part of this version");
    return QStringLiteral("This screen is not part of this version");
}

// Picks the builder by the base of the name and passes the full name on, so that the nodes of two
// pages keep different names. An empty map means that no screen is built in under this name.
QVariantMap DialogController::buildStdScreen(const QString &name)
{
    // triggerWizardScreen(), realtimeScreen() and summaryChannel() use definition() without a null
    // test and rely on this one.
    if (!definition())
        return {};
    const QStringList parts = name.split(QLatin1Char('#'));
    const QString base = parts.value(0);
    // "std_constants#3" gives page "3", and a name without "#" gives an empty page. Parts after a
    // second "#" are ignored.
    const QString page = parts.size() > 1 ? parts.at(1) : QString();
    if (!builtInScreenBases().contains(base))
        return {};
    // injectionScreen() reads the page only when its last argument is true, so for this screen the
    // page has no effect.
    if (base == QLatin1String("std_injection"))
        return injectionScreen(name, page, false);
    if (base == QLatin1String("std_constants"))
        return injectionScreen(name, page, true);
    if (base == QLatin1String("std_tpscal"))
        return throttleScreen(name);
    if (base == QLatin1String("std_trigwiz"))
        return triggerWizardScreen(name);
    if (base == QLatin1String("std_realtime"))
        return realtimeScreen(name);
    return {};
}

// Builds a screen that holds one message in place of the controls. The callers pass a list with at
// least one entry, since the sentence has no form for none.
QVariantMap DialogController::missingPrerequisite(const QString &name, const QString &title,
                                                  const QStringList &missing)
{
    // With "reqFuel2" and "divider2" missing it reads "This screen needs reqFuel2, divider2 in the
    // INI, and this INI does not have them." Passing both texts to one arg() call fills the places
    // in a single pass, so a "%" in a name is not taken for a place.
    const QString message = QStringLiteral("This screen needs %1 in the INI, and this INI does not have %2.")
                                .arg(missing.join(QStringLiteral(", ")),
                                     missing.size() == 1 ? QStringLiteral("it") : QStringLiteral("them"));
    return screenDialog(name, title, QStringLiteral("yaxis"),
                        {QVariantMap{{kKind, QStringLiteral("stdMissing")},
                                     {QStringLiteral("name"), name},
                                     {QStringLiteral("message"), message}}});
}

// Makes a panel of plain fields from pairs of constant and label. Constants the definition lacks
// are skipped without notice, so the panel may come back with no items and the caller has to
// decide whether to show it.
QVariantMap DialogController::fieldPanel(const QString &name, const QString &word, const QString &label,
                                         const QList<QPair<QString, QString>> &rows)
{
    QVariantList items;
    for (const auto &[constant, rowLabel] : rows) {
        if (!hasConstant(constant))
            continue;
        items.append(QVariantMap{{kKind, QStringLiteral("field")},
                                 {QStringLiteral("fieldName"), constant},
                                 {QStringLiteral("label"), rowLabel},
                                 {QStringLiteral("enabled"), true},
                                 {QStringLiteral("slider"), false},
                                 {QStringLiteral("radio"), false},
                                 {QStringLiteral("readOnly"), false},
                                 {QStringLiteral("orientation"), QString()}});
    }
    // The word after the colon tells the panels of one screen apart, as in "std_constants#2:baro".
    return {{kKind, QStringLiteral("panel")},
            {QStringLiteral("name"), name + QLatin1Char(':') + word},
            {QStringLiteral("label"), label},
            {QStringLiteral("layout"), QStringLiteral("yaxis")},
            {QStringLiteral("items"), items},
            {QStringLiteral("enabled"), true},
            {QStringLiteral("isPanel"), true}};
}

// Serves both the injection screen and the engine constants pages. With `constants` set, the page
// number becomes a suffix on each constant name, and the side panels and the MAP type row are
// added.
QVariantMap DialogController::injectionScreen(const QString &name, const QString &page, bool constants)
{
    QString suffix;
    QString title = constants ? QStringLiteral("Engine constants") : QStringLiteral("Injection");
    if (constants) {
        // Page 2 looks for "reqFuel2", "divider2" and so on. Without a valid number the suffix
        // stays empty, so the unnumbered constants are used under the plain title.
        if (const auto number = pageNumber(page)) {
            suffix = QString::number(*number);
            title = QStringLiteral("Engine constants, page %1").arg(*number);
        }
    }
    QStringList missing;
    // These five are required, with the suffix applied. The constants in the panels further down
    // are optional unless they are also named here.
    for (const char *required : {"reqFuel", "nCylinders", "divider", "alternate", "nInjectors"}) {
        const QString constant = QLatin1String(required) + suffix;
        if (!hasConstant(constant))
            missing.append(constant);
    }
    if (!missing.isEmpty())
        return missingPrerequisite(name, title, missing);

    // Adds the suffix to each constant but not to its label. The suffix is captured by reference
    // and must have its final value before the first call.
    const auto rows = [&suffix](std::initializer_list<std::pair<const char *, const char *>> pairs) {
        QList<QPair<QString, QString>> list;
        for (const auto &[constant, label] : pairs)
            list.append({QLatin1String(constant) + suffix, QString::fromUtf8(label)});
        return list;
    };

    // The node carries the suffix along, so that whatever draws it can reach the constants of the
    // same page.
    QVariantList left{QVariantMap{{kKind, QStringLiteral("stdReqFuel")},
                                  {QStringLiteral("name"), name + QStringLiteral(":reqFuel")},
                                  {QStringLiteral("suffix"), suffix},
                                  {QStringLiteral("constants"), constants},
                                  {QStringLiteral("isPanel"), false}}};
    if (constants) {
        const QVariantMap panels[] = {
            fieldPanel(name, QStringLiteral("injector"), QStringLiteral("Injector characteristics"),
                       rows({{"injOpen", "Injector opening time"},
                             {"battFac", "Battery voltage correction"},
                             {"injPwmP", "PWM current limit"},
                             {"injPwmT", "PWM time"}})),
            fieldPanel(name, QStringLiteral("fastIdle"), QStringLiteral("Fast idle"),
                       rows({{"fastIdleT", "Fast idle threshold"}})),
            fieldPanel(name, QStringLiteral("baro"), QStringLiteral("Barometric correction"),
                       rows({{"baroCorr", "Barometric correction"}})),
        };
        // A side panel whose constants are all absent is dropped, so that no empty frame with a
        // title is left on the screen.
        for (const QVariantMap &panel : panels) {
            if (!panel.value(QStringLiteral("items")).toList().isEmpty())
                left.append(panel);
        }
    }
    // The left column is wrapped in one panel, so the dialog itself has exactly two items however
    // many side panels were kept.
    const QVariantMap leftPanel{{kKind, QStringLiteral("panel")},
                                {QStringLiteral("name"), name + QStringLiteral(":left")},
                                {QStringLiteral("label"), QString()},
                                {QStringLiteral("layout"), QStringLiteral("yaxis")},
                                {QStringLiteral("items"), left},
                                {QStringLiteral("enabled"), true},
                                {QStringLiteral("isPanel"), true}};

    // The order here is the order of the rows. That is why "engineType" is appended separately,
    // after the optional "mapType".
    QList<QPair<QString, QString>> control = rows({{"algorithm", "Control algorithm"},
                                                   {"alternate", "Injector staging"},
                                                   {"twoStroke", "Engine stroke"},
                                                   {"nCylinders", "Number of cylinders"},
                                                   {"injType", "Injector port type"},
                                                   {"nInjectors", "Number of injectors"}});
    if (constants)
        control.append(rows({{"mapType", "MAP type"}}));
    control.append(rows({{"engineType", "Engine type"}}));
    // Unlike the side panels this one needs no test for emptiness: "alternate", "nCylinders" and
    // "nInjectors" were required above, so it has at least three rows.
    const QVariantMap controlPanel = fieldPanel(name, QStringLiteral("control"), QStringLiteral("Injection control"),
                                                control);
    return screenDialog(name, title, QStringLiteral("xaxis"), {leftPanel, controlPanel});
}

// Needs the raw sensor channel and both end points. All gaps are gathered first, so one message
// names everything that is missing.
QVariantMap DialogController::throttleScreen(const QString &name)
{
    const QString title = QStringLiteral("Calibrate throttle position sensor");
    QStringList missing;
    if (!hasOutputChannel(QStringLiteral("tpsADC")))
        missing.append(QStringLiteral("the tpsADC channel"));
    for (const char *constant : {"tpsMin", "tpsMax"}) {
        if (!hasConstant(QLatin1String(constant)))
            missing.append(QLatin1String(constant));
    }
    if (!missing.isEmpty())
        return missingPrerequisite(name, title, missing);
    // Has to stay below the check for missing constants, since the field is used without a null
    // test.
    const vl::ini::IniField *tpsMax = m_project->findField(QStringLiteral("tpsMax")).field;
    // The upper limit of "tpsMax" serves as the top of the raw range: a field with a maximum of
    // 1023 gives 1023, and one that states no maximum gives 255.
    const double maxAdc = tpsMax->HasMax ? tpsMax->Max : 255.0;
    return screenDialog(name, title, QStringLiteral("yaxis"),
                        {QVariantMap{{kKind, QStringLiteral("stdTpsCal")},
                                     {QStringLiteral("name"), name},
                                     {QStringLiteral("maxAdc"), maxAdc}}});
}

// Finds one offset constant and one advance channel among several possible names, then adds what
// the definition offers besides: a pair of constants for locking the timing, and a gauge's units
// and digits.
QVariantMap DialogController::triggerWizardScreen(const QString &name)
{
    const QString title = QStringLiteral("Trigger wizard");
    // Both lists are in order of preference, as the first name found wins. They also supply the
    // names shown in the message when nothing is found.
    const QStringList offsets{QStringLiteral("triggerOffset"), QStringLiteral("TrigAng"),
                              QStringLiteral("globalTriggerAngleOffset")};
    const QStringList channels{QStringLiteral("advance"), QStringLiteral("correctedIgnitionAdvance")};
    QString offset;
    for (const QString &candidate : offsets) {
        if (hasConstant(candidate)) {
            offset = candidate;
            break;
        }
    }
    QString channel;
    for (const QString &candidate : channels) {
        if (hasOutputChannel(candidate)) {
            channel = candidate;
            break;
        }
    }
    // A definition that names its advance otherwise ("ignitionAdvance"):
    // its first output channel whose name speaks of advance.
    if (channel.isEmpty()) {
        // Matches the letters anywhere in the name, so with several such channels the container's
        // order decides. It runs only after the exact names have failed.
        for (const auto &[candidate, field] : definition()->OutputChannels) {
            if (candidate.contains(QLatin1String("advance"), Qt::CaseInsensitive)) {
                channel = candidate;
                break;
            }
        }
    }
    QStringList missing;
    if (offset.isEmpty())
        missing.append(QStringLiteral("a trigger offset (%1)").arg(offsets.join(QStringLiteral(", "))));
    if (channel.isEmpty())
        missing.append(QStringLiteral("an advance channel (%1)").arg(channels.join(QStringLiteral(", "))));
    if (!missing.isEmpty())
        return missingPrerequisite(name, title, missing);

    const vl::ini::IniFile &d = *definition();
    // The channel's own units and one decimal are the starting values, and a gauge on the same
    // channel replaces them below. The lookup is dereferenced directly and so relies on `channel`
    // being one the definition has, as established above.
    QVariantMap node{{kKind, QStringLiteral("stdTrigWiz")},
                     {QStringLiteral("name"), name},
                     {QStringLiteral("field"), offset},
                     {QStringLiteral("channel"), channel},
                     {QStringLiteral("units"), d.OutputChannels.find(channel)->Units},
                     {QStringLiteral("digits"), 1}};
    // A pair counts only when both constants exist, and the first complete pair wins. With neither
    // complete, the node has no "lockField" or "lockAmount" key at all.
    for (const auto &[lockField, lockAmount] :
         {std::pair{"timingMode", "fixedTiming"}, std::pair{"fixAngEnable", "FixAng"}}) {
        if (hasConstant(QLatin1String(lockField)) && hasConstant(QLatin1String(lockAmount))) {
            node.insert(QStringLiteral("lockField"), QLatin1String(lockField));
            node.insert(QStringLiteral("lockAmount"), QLatin1String(lockAmount));
            break;
        }
    }
    // insert() overwrites the starting values. A gauge with two value digits on this channel turns
    // "digits" from 1 into 2, and later gauges on the channel are not looked at.
    for (const auto &[gaugeName, gauge] : d.Gauges) {
        if (gauge.Channel == channel) {
            node.insert(QStringLiteral("units"), gauge.Units);
            node.insert(QStringLiteral("digits"), gauge.ValueDigits);
            break;
        }
    }
    return screenDialog(name, title, QStringLiteral("yaxis"), {node});
}

// The output channel that stands for a summary candidate: the channel of that
// name; else, for a definition that names its channels otherwise, the one
// whose name is the candidate in other letter case or followed by "Value"
// ("RPMValue" for "rpm"). Empty when there is none.
QString DialogController::summaryChannel(const QString &candidate) const
{
    // An exact name is tried first, so it wins over a variant that stands earlier in the
    // definition.
    if (hasOutputChannel(candidate))
        return candidate;
    const QString valueName = candidate + QStringLiteral("Value");
    for (const auto &[channel, field] : definition()->OutputChannels) {
        // Whole names are compared: "clt" finds "CLTValue" but not "cltRaw".
        if (channel.compare(candidate, Qt::CaseInsensitive) == 0 || channel.compare(valueName, Qt::CaseInsensitive) == 0)
            return channel;
    }
    return {};
}

// Builds the summary from a fixed list of candidates: each is resolved to a channel, then to the
// first gauge that shows the channel. A candidate that lacks either is left out, so a sparse
// definition gives a shorter summary.
QVariantMap DialogController::realtimeScreen(const QString &name)
{
    const vl::ini::IniFile &d = *definition();
    QStringList candidates{QStringLiteral("rpm"), QStringLiteral("map"),          QStringLiteral("mat"),
                           QStringLiteral("clt"), QStringLiteral("O2"),           QStringLiteral("tps"),
                           QStringLiteral("warmupEnrich"), QStringLiteral("batteryVoltage")};
    // At most one of these joins the list, in this order of preference. The test asks for a
    // channel and not for a gauge, so the choice is settled before the gauges are looked at.
    for (const char *ratio : {"egoVoltage", "afr", "afr1", "lambda"}) {
        if (!summaryChannel(QLatin1String(ratio)).isEmpty()) {
            candidates.append(QLatin1String(ratio));
            break;
        }
    }
    for (const char *channel : {"coolant", "throttle", "advance", "pulseWidth1", "gammaEnrich", "veCurr1", "advSpark",
                                "iacstep"})
        candidates.append(QLatin1String(channel));

    QVariantList summary;
    // Channels already listed, so that two candidates resolving to the same channel give one
    // entry.
    QStringList taken;
    for (const QString &candidate : std::as_const(candidates)) {
        const QString channel = summaryChannel(candidate);
        if (channel.isEmpty() || taken.contains(channel))
            continue;
        for (const auto &[gaugeName, gauge] : d.Gauges) {
            if (gauge.Channel != channel)
                continue;
            // Limits kept in settings are what the tune holds.
            const auto [min, max] = m_project->gaugeLimits(gauge);
            // Title, units, limits and digits come from the gauge, and the channel's name stands
            // in for an empty title.
            summary.append(QVariantMap{{QStringLiteral("channel"), channel},
                                       {QStringLiteral("title"), gauge.Title.isEmpty() ? channel : gauge.Title},
                                       {QStringLiteral("units"), gauge.Units},
                                       {QStringLiteral("min"), min},
                                       {QStringLiteral("max"), max},
                                       {QStringLiteral("digits"), gauge.ValueDigits}});
            taken.append(channel);
            break;
        }
    }
    // No prerequisite is checked here, so the screen is returned even when the summary is empty.
    return screenDialog(name, QStringLiteral("Real-time display"), QStringLiteral("yaxis"),
                        {QVariantMap{{kKind, QStringLiteral("stdRealtime")},
                                     {QStringLiteral("name"), name},
                                     {QStringLiteral("summary"), summary}}});
}
