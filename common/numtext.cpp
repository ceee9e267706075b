/*
 * Converts totals between text and double; a single parser means reading and validating always
 * agree.
 */
#include "common/numtext.h"

#include <QLocale>
#include <cmath>
#include <optional>

namespace {
std::optional<double> parse(const QString& text)
{
    bool ok = false;
    // The C locale fixes '.' as the decimal point whatever the user's locale, and surrounding
    // whitespace is trimmed first.
    const double value = QLocale::c().toDouble(text.trimmed(), &ok);
    if (!ok || !std::isfinite(value))
        return std::nullopt;
    return value;
}
} // namespace

double textToNumber(const QString& text)
{
    return parse(text).value_or(0);
}

bool isNumber(const QString& text)
{
    return parse(text).has_value();
}

QString numberToText(double number)
{
    // Comparing with 0 also matches -0.0, so "-0" is never produced.
    if (number == 0 || !std::isfinite(number))
        return QStringLiteral("0");
    return QString::number(number, 'f', QLocale::FloatingPointShortest);
}

QString addToTotal(const QString& total, double delta)
{
    return numberToText(textToNumber(total) + delta);
}
