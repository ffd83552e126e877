#pragma once

// Fixed-point number text, locale-independent: the C "%.*f" conversion,
// rounded on the exact value of the double.

#include <QByteArray>

namespace vl::tune {

// A negative precision gives six decimals. NaN gives "nan", infinities
// "inf" and "-inf", as the C conversion does.
QByteArray fixedText(double value, int precision);

} // namespace vl::tune
