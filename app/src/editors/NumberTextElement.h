#pragma once

// The program's number texts for the views and their scripts: the singleton
// NumberText of Velmora.App 1.0, so that a view's text and a painted label
// of the same number read alike.

#include "base/NumberText.h"

#include <QJSValue>
#include <QObject>
#include <QString>
#include <QtQml/qqml.h>

#include <algorithm>
#include <cmath>

class NumberTextElement : public QObject
{
    Q_OBJECT
    QML_NAMED_ELEMENT(NumberText)
    QML_SINGLETON

public:
    using QObject::QObject;

    // Script values convert as the script's Number() converts them: no
    // value is no number; a count of decimals is whole counts below it, and
    // none when it is no number.
    Q_INVOKABLE QString fixed(const QJSValue &value, const QJSValue &digits) const
    {
        const double count = digits.toNumber();
        return vl::fixedText(value.toNumber(), std::isnan(count) ? 0 : int(std::clamp(std::floor(count), -1.0, 21.0)));
    }
};
