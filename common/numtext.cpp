#include "common/numtext.h"

#include <QLocale>
#include <cmath>

double textToNumber(const QString& text)
{
    const QString t = text.trimmed();
    bool ok = false;
    const double value = QLocale::c().toDouble(t, &ok);
    if (!ok || !std::isfinite(value))
        return 0;
    return value;
}

QString numberToText(double number)
{
    if (number == 0 || !std::isfinite(number))
        return QStringLiteral("0");
    return QString::number(number, 'f', QLocale::FloatingPointShortest);
}

QString addToTotal(const QString& total, double delta)
{
    return numberToText(textToNumber(total) + delta);
}
