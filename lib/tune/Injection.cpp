/*
 * Computes the injection figures as stateless functions; squirtReqFuel undoes engineReqFuel while
 * the guards of both pass. The numeric guards are written !(x > 0), so NaN is refused along with
 * zero and negatives. squirtsMessage answers in text instead, empty when the count is accepted.
 */
#include "tune/Injection.h"

#include <cmath>
#include <limits>

namespace vl::tune::injection {

double engineReqFuel(double reqFuel, double nInjectors, double alternate, double divider)
{
    const double perCycle = (alternate + 1) * divider;
    if (!(perCycle > 0))
        return 0;
    // With 5 per squirt, 6 injectors, alternate 0 and divider 2 this is 5 * 6 / 2 = 15;
    // squirtReqFuel gives back 15 * 2 / 6 = 5.
    return reqFuel * nInjectors / perCycle;
}

double squirtReqFuel(double engineReqFuel, double nInjectors, double alternate, double divider)
{
    if (!(nInjectors > 0))
        return 0;
    return (alternate + 1) * engineReqFuel * divider / nInjectors;
}

double cycleFactor(double twoStroke, double cylinders)
{
    if (!(cylinders > 0))
        return 0;
    return (twoStroke == 0 ? 12000.0 : 6000.0) / cylinders;
}

std::int64_t roundedRatio(double a, double b)
{
    if (!(b > 0))
        return 0;
    const double ratio = std::round(a / b);
    // Out of range or NaN has no whole-number answer.
    if (!(std::fabs(ratio) < 9.2e18))
        return 0;
    // The bound lies just below 2^63, so the cast cannot overflow, which would be undefined.
    return static_cast<std::int64_t>(ratio);
}

double requiredFuel(int cylinders, double cubicInches, double poundsPerHour, double airFuelRatio)
{
    if (!(cylinders > 0) || !(cubicInches > 0) || !(poundsPerHour > 0) || !(airFuelRatio > 0))
        return 0;
    // 350 cubic inches, 8 cylinders, 30 lb/h and a ratio of 14.7 give about 15.3.
    return cubicInches * 36000000.0 * 4.27793e-5 / (cylinders * airFuelRatio * poundsPerHour) / 10.0;
}

QString squirtsMessage(int cylinders, int squirts, bool alternating, bool injectionScreen)
{
    if (squirts <= 0)
        return QStringLiteral("Choose at least one squirt per engine cycle");
    // Zero squirts must have returned by now, since the remainder would divide by zero.
    const bool divides = cylinders % squirts == 0;
    if (injectionScreen) {
        if (alternating && (squirts % 2 != 0 || !divides))
            return QStringLiteral("%1 cylinders cannot alternate with %2 squirts. Choose Simultaneous, or a squirt "
                                  "count that is even and divides evenly into the number of cylinders")
                .arg(cylinders)
                .arg(squirts);
        if (!alternating && !divides)
            return QStringLiteral("%1 cylinders do not work with %2 squirts. The number of cylinders must divide "
                                  "evenly by the squirt count")
                .arg(cylinders)
                .arg(squirts);
        return {};
    }
    // Alternating on 4 cylinders, 1 squirt gives 2.0 * 4 / 4 = 2 and is refused; 2 squirts give 1
    // and pass.
    if (!divides || (alternating && 2.0 * (cylinders / squirts) / cylinders > 1))
        return QStringLiteral("%1 squirts per engine cycle do not work with %2 cylinders. The number of cylinders "
                              "must divide evenly by the squirt count, and alternating needs a multiple of 2")
            .arg(squirts)
            .arg(cylinders);
    return {};
}

} // namespace vl::tune::injection
