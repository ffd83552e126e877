// Scale arithmetic: any text through the arithmetic parser, and as a
// field's scale and translate formula on a tune whose values it reads (braced, bare, a ternary with arithmetic
// branches), today's way and the way earlier documents were read. The input
// is one text; the seeds are the braced expressions of a definition with
// arithmetic scales. A text nested past the parser's bound is refused with
// its one error; nothing else throws.

#include "FuzzInput.h"
#include "SmallDefinition.h"

#include "base/ArithmeticParser.h"
#include "tune/TuneCodec.h"

namespace {

const vl::tune::Tune &smallTune()
{
    static const vl::tune::Tune tune = [] {
        vl::tune::Tune made;
        vl::tune::TuneValue reqFuel;
        reqFuel.scalarValue = 14.7;
        made.fields.insertOrAssign(QStringLiteral("reqFuel"), reqFuel);
        vl::tune::TuneValue mode;
        mode.bitsRawValue = 2;
        made.fields.insertOrAssign(QStringLiteral("mode"), mode);
        return made;
    }();
    return tune;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QString text = QString::fromUtf8(fuzz::bytesOf(data, size));
    try {
        double value = 0;
        vl::project::ArithmeticParser::evaluate(text, value);
        const vl::tune::TuneCodec codec;
        vl::ini::IniField field;
        field.ScaleExpression = text;
        field.TranslateExpression = text;
        codec.scalingOf(field, smallTune(), fuzz::smallDefinition());
        codec.earlierScalingOf(field, smallTune(), fuzz::smallDefinition());
    } catch (const vl::project::ArithmeticDepthError &) {
    }
    return 0;
}
