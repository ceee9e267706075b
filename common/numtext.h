#pragma once
// Totals travel and rest as text; arithmetic converts them to numbers and back.
#include <QString>

// A decimal number with an optional leading minus sign. A text that is no
// number (empty, a word, "1e999") counts as 0.
double textToNumber(const QString& text);

// Whether the text is a number that textToNumber reads as itself.
bool isNumber(const QString& text);

// Shortest decimal form: "0", "7", "-1", "2.5"; no exponent, no "-0".
QString numberToText(double number);

// text as a number, plus delta, back to text.
QString addToTotal(const QString& total, double delta);
