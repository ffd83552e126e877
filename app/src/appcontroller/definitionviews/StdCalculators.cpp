// The services behind the required-fuel box, its calculator, the throttle
// calibration and the step buttons of the standard screens: figures derived
// from related fields, and writes that change all the fields of a call or
// none of them.

#include "appcontroller/AppController.h"

#include "tune/Injection.h"
#include "viewdata/CheckedFieldEdits.h"

#include <QLocale>

#include <cmath>
#include <exception>

namespace injection = vl::tune::injection;
using vl::viewdata::FieldEdit;

namespace {

// Used in both directions: cubic centimetres are divided by it for the fuel formula, and cubic
// inches are multiplied by it before they are stored, so 350 cubic inches become about 5735.47.
constexpr double kCcPerCubicInch = 16.38706;
// Also used both ways: 30 pounds per hour are 315 cubic centimetres per minute.
constexpr double kCcPerMinutePerPoundPerHour = 10.5;

// Gives the fewest digits that read back as the same double, so 14.7 stays "14.7" and two
// different values never share one text.
QString shortest(double value)
{
    return QString::number(value, 'g', QLocale::FloatingPointShortest);
}

// An unknown name comes back from findField with a null field pointer. The calculators ask this
// before they read or write an optional field.
bool hasField(vl::project::ProjectManager &project, const QString &name)
{
    return project.findField(name).field != nullptr;
}

// Element 0 of a field; 0 for a field the definition lacks.
double fieldValue(vl::project::ProjectManager &project, const QString &name)
{
    return hasField(project, name) ? project.value(name, 0) : 0.0;
}

// The injection fields of one screen, read with its suffix. `overrides`
// holds values about to be written, by full field name.
struct InjectionFields {
    double nCylinders = 0;
    double divider = 0;
    double alternate = 0;
    double nInjectors = 0;
    double reqFuel = 0;
    double twoStroke = 0;

    // The suffix is added to each base name before the lookup, so a key in `overrides` must carry
    // the suffix too. An override wins over the stored value, which lets a caller work out figures
    // for a state that is not written yet.
    InjectionFields(vl::project::ProjectManager &project, const QString &suffix,
                    const QHash<QString, double> &overrides = {})
    {
        const auto read = [&](const char *base) {
            const QString name = QLatin1String(base) + suffix;
            return overrides.contains(name) ? overrides.value(name) : fieldValue(project, name);
        };
        nCylinders = read("nCylinders");
        divider = read("divider");
        alternate = read("alternate");
        nInjectors = read("nInjectors");
        reqFuel = read("reqFuel");
        twoStroke = read("twoStroke");
    }

    // The stored reqFuel is a per-squirt figure that depends on injectors, alternation and
    // divider. This turns it back into the whole-engine figure, the opposite direction to
    // reqFuelEdits.
    double engineFigure() const { return injection::engineReqFuel(reqFuel, nInjectors, alternate, divider); }
};

// The stored per-squirt figure for a whole-engine figure and, on the
// constants screen, the cycle factor.
std::vector<FieldEdit> reqFuelEdits(vl::project::ProjectManager &project, const QString &suffix,
                                    double engineReqFuel, bool constants, const InjectionFields &fields)
{
    // The conversion uses the `fields` it is handed and reads nothing from the project. A caller
    // that also changes the divider or the cylinder count must therefore pass the new values, or
    // the stored figure would belong to the old ones.
    std::vector<FieldEdit> edits{
        {injection::squirtReqFuel(engineReqFuel, fields.nInjectors, fields.alternate, fields.divider), 0,
         QStringLiteral("reqFuel") + suffix}};
    const QString rpmk = QStringLiteral("rpmk") + suffix;
    // The cycle factor joins the list only when the caller asks for the constants screen and the
    // definition has the field. The reqFuel edit is in the list in either case.
    if (constants && hasField(project, rpmk))
        edits.push_back({injection::cycleFactor(fields.twoStroke, fields.nCylinders), 0, rpmk});
    return edits;
}

// The first refusal among the edits, or the empty text.
QString checkGroup(vl::project::ProjectManager &project, const std::vector<FieldEdit> &edits)
{
    // Validation reports a refusal by throwing. The first throw ends the loop and its text becomes
    // the result; nothing is written here.
    try {
        for (const FieldEdit &edit : edits)
            vl::viewdata::validateFieldEdit(project, edit.field, edit.index, edit.value);
    } catch (const std::exception &error) {
        return QString::fromUtf8(error.what());
    }
    return {};
}

} // namespace

// Gathers what the required-fuel box shows for one suffix. The engine figure and the squirts are
// derived on each call from the stored fields, and a field the definition lacks counts as 0.
QVariantMap AppController::stdInjectionState(const QString &suffix)
{
    const InjectionFields fields(m_project, suffix);
    // The "key" entry joins the five inputs of the conversion, for example "8|4|0|8|0" for 8
    // cylinders, divider 4, no alternation, 8 injectors and twoStroke 0. The required fuel is not
    // part of it, so a change to that figure alone leaves the key as it was.
    QVariantMap state{
        {QStringLiteral("engineReqFuel"), fields.engineFigure()},
        {QStringLiteral("squirts"), static_cast<int>(injection::roundedRatio(fields.nCylinders, fields.divider))},
        {QStringLiteral("nCylinders"), fields.nCylinders},
        {QStringLiteral("alternate"), fields.alternate},
        {QStringLiteral("nInjectors"), fields.nInjectors},
        {QStringLiteral("divider"), fields.divider},
        {QStringLiteral("twoStroke"), fields.twoStroke},
        {QStringLiteral("key"), QStringLiteral("%1|%2|%3|%4|%5")
                                    .arg(shortest(fields.nCylinders), shortest(fields.divider),
                                         shortest(fields.alternate), shortest(fields.nInjectors),
                                         shortest(fields.twoStroke))},
    };
    // These entries are left out when the definition lacks the field, so a reader can tell a
    // missing field from a stored 0. Their keys carry no suffix even though the lookup does.
    for (const char *base : {"injOpen", "battFac"}) {
        const QString name = QLatin1String(base) + suffix;
        if (hasField(m_project, name))
            state.insert(QLatin1String(base), m_project.value(name, 0));
    }
    return state;
}

// Takes the whole-engine figure and stores the per-squirt one, using the injection fields as they
// stand in the project now. An empty result means success.
QString AppController::setStdEngineReqFuel(const QString &suffix, double engineReqFuel, bool constants)
{
    const QString error =
        writeCheckedGroup(reqFuelEdits(m_project, suffix, engineReqFuel, constants, InjectionFields(m_project, suffix)));
    return error.isEmpty() ? QString() : QStringLiteral("Required fuel: ") + error;
}

// Changing the squirts changes the divider, and with it the meaning of the stored per-squirt fuel.
// The whole-engine figure is therefore taken from the old fields and converted again with the new
// divider, so that it stays the same across the change.
QString AppController::setStdSquirts(const QString &suffix, int squirts, bool constants)
{
    const InjectionFields fields(m_project, suffix);
    const double rounded = std::round(fields.nCylinders);
    // Converting a double outside the range of int is undefined, so the size is tested first. NaN
    // fails the comparison as well and gives 0 cylinders.
    const int cylinders = std::fabs(rounded) < 2e9 ? static_cast<int>(rounded) : 0;
    // This check has to come before the integer division below; a message ends the call with
    // nothing written.
    const QString message = injection::squirtsMessage(cylinders, squirts, fields.alternate > 0, !constants);
    if (!message.isEmpty())
        return message;
    // Both operands are whole numbers, so the divider is whole too: 8 cylinders at 2 squirts give
    // 4.
    const double newDivider = cylinders / squirts;
    // Two copies are needed: `fields` still supplies the old engine figure, while `changed`
    // supplies the values for the new conversion.
    InjectionFields changed = fields;
    changed.divider = newDivider;
    changed.nCylinders = cylinders;
    std::vector<FieldEdit> edits{{newDivider, 0, QStringLiteral("divider") + suffix}};
    // The divider and the figures that depend on it go into one group, so a refusal of one cannot
    // leave the others changed.
    for (FieldEdit &edit : reqFuelEdits(m_project, suffix, fields.engineFigure(), constants, changed))
        edits.push_back(std::move(edit));
    return writeCheckedGroup(edits);
}

// The metric fields, where present, hold cubic centimetres and cubic centimetres per minute,
// matching what applyStdCalculator stores. A definition with neither of them starts at 350 cubic
// inches and 30 pounds per hour.
QVariantMap AppController::stdCalculatorDefaults()
{
    const bool metric = hasField(m_project, QStringLiteral("enginesize"))
                        || hasField(m_project, QStringLiteral("staged_pri_size"));
    // The fallback stands in for a missing field only; a stored 0 is returned as 0.
    const auto valueOr = [this](const QString &name, double fallback) {
        return hasField(m_project, name) ? m_project.value(name, 0) : fallback;
    };
    return {{QStringLiteral("displacement"), valueOr(QStringLiteral("enginesize"), 350)},
            {QStringLiteral("cc"), metric},
            {QStringLiteral("cylinders"), valueOr(QStringLiteral("nCylinders"), 8)},
            {QStringLiteral("flow"), valueOr(QStringLiteral("staged_pri_size"), 30)},
            {QStringLiteral("ccPerMin"), metric},
            {QStringLiteral("afr"), valueOr(QStringLiteral("stoich"), 14.7)}};
}

// Converts the input to cubic inches and pounds per hour, computes the fuel, checks both groups of
// edits and only then writes them. The result is rounded to one decimal before it is stored, so
// 15.46 becomes 15.5.
QString AppController::applyStdCalculator(const QString &suffix, const QVariantMap &input, bool constants)
{
    const double displacement = input.value(QStringLiteral("displacement")).toDouble();
    const double flow = input.value(QStringLiteral("flow")).toDouble();
    const double afr = input.value(QStringLiteral("afr")).toDouble();
    const int cylinders = input.value(QStringLiteral("cylinders")).toInt();
    const bool cc = input.value(QStringLiteral("cc")).toBool();
    const bool ccPerMin = input.value(QStringLiteral("ccPerMin")).toBool();

    const double cubicInches = cc ? displacement / kCcPerCubicInch : displacement;
    const double poundsPerHour = ccPerMin ? flow / kCcPerMinutePerPoundPerHour : flow;
    const double result = injection::requiredFuel(cylinders, cubicInches, poundsPerHour, afr);
    // Written as a negation so that NaN is refused along with zero and negative results.
    if (!(result > 0))
        return QStringLiteral("Enter a positive displacement, cylinder count, injector flow and air-fuel ratio");

    std::vector<FieldEdit> calculatorEdits;
    QHash<QString, double> written;
    // Each value goes into the edits and also into `written`, so the later required-fuel check
    // sees what this group will store. A field the definition lacks is passed over without an
    // error.
    const auto add = [&](const QString &name, double value) {
        if (!hasField(m_project, name))
            return;
        calculatorEdits.push_back({value, 0, name});
        written.insert(name, value);
    };
    add(QStringLiteral("enginesize"), cc ? displacement : displacement * kCcPerCubicInch);
    add(QStringLiteral("nCylinders"), cylinders);
    add(QStringLiteral("staged_pri_size"), ccPerMin ? flow : flow * kCcPerMinutePerPoundPerHour);
    add(QStringLiteral("stoich"), afr);

    // Both groups are checked before either is written: the required-fuel
    // group with the figures the calculator group is about to store.
    const double engineFigure = std::round(10 * result) / 10;
    if (const QString refusal = checkGroup(m_project, calculatorEdits); !refusal.isEmpty())
        return refusal;
    // Reads the project through the pending values, as if the calculator group were already
    // stored.
    const InjectionFields after(m_project, suffix, written);
    if (const QString refusal = checkGroup(m_project, reqFuelEdits(m_project, suffix, engineFigure, constants, after));
        !refusal.isEmpty())
        return QStringLiteral("Required fuel: ") + refusal;

    // The list is empty when the definition has none of the four fields; the required fuel is
    // still written then.
    if (!calculatorEdits.empty()) {
        if (const QString error = writeCheckedGroup(calculatorEdits); !error.isEmpty())
            return error;
    }
    // This reads the injection fields again from the project, so it must follow the write above to
    // pick up the new cylinder count.
    return setStdEngineReqFuel(suffix, engineFigure, constants);
}

// Both ends are written as one group, and an empty result means they were written and the burn was
// called.
QString AppController::setStdTpsCalibration(double closed, double open, double maxAdc)
{
    // NaN compares false with everything and would slip through the range tests below, so this
    // test comes first.
    if (!std::isfinite(closed) || !std::isfinite(open))
        return QStringLiteral("Closed and full throttle counts must be numbers");
    if (closed == open)
        return QStringLiteral("Closed and full throttle counts cannot be the same");
    if (closed < 0)
        return QStringLiteral("The closed throttle count cannot be below 0");
    // The limit itself is allowed: with a maximum of 1023, a count of 1023 passes.
    if (open > maxAdc)
        return QStringLiteral("The full throttle count cannot be above %1").arg(shortest(maxAdc));
    if (const QString error =
            writeCheckedGroup({{closed, 0, QStringLiteral("tpsMin")}, {open, 0, QStringLiteral("tpsMax")}});
        !error.isEmpty())
        return error;
    // Reached only after a successful write; a refusal returns before it.
    burn();
    return {};
}

QString AppController::stepStdField(const QString &field, int steps)
{
    const auto entry = m_project.findField(field);
    if (!entry.field)
        return QStringLiteral("%1 is not in this INI").arg(field);
    // One step is the larger of the last shown digit and the size of the scale. With 1 digit and a
    // scale of 0.5 it is 0.5, so 3 steps add 1.5 and -2 steps take away 1. The absolute value
    // keeps a negative scale from losing the comparison by its sign.
    const double unit = std::max(std::pow(10.0, -entry.field->Digits), std::fabs(m_project.scaleOf(*entry.field)));
    return writeCheckedGroup({{steps * unit + m_project.value(field, 0), 0, field}});
}
