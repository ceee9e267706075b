#pragma once
// Listings and what the lobby makes of them: the items, in order, and the
// entry in progress that the end of the text drops. Shared by the tests of
// the parse alone and of the whole listing reader.
#include <QList>
#include <QString>
#include <QStringList>

struct ListingCase {
    const char* name;
    QString listing;
    QStringList items;
    QString leftover;
};

inline QList<ListingCase> listingCases()
{
    // Many lines: the response comes in several chunks, cut inside lines.
    QString many;
    QStringList manyItems;
    for (int i = 0; i < 1000; ++i) {
        manyItems << QStringLiteral("10.3.%1.%2").arg(i / 256).arg(i % 256);
        many += manyItems.last() + QLatin1String("\r\n");
    }
    const QString nbsp(QChar(0xa0));
    const QString nul(QChar(0));
    return {
        {"nothing", "", {}, ""},
        {"two lines", "10.0.0.1\r\n10.0.0.2\r\n", {"10.0.0.1", "10.0.0.2"}, ""},
        {"last line without CR", "10.0.0.1\r\n10.0.0.2", {"10.0.0.1"}, "10.0.0.2"},
        {"last line with LF alone", "10.0.0.1\r\n10.0.0.2\n", {"10.0.0.1"}, "10.0.0.2"},
        {"empty lines", "\r\n\r\n", {}, ""},
        {"empty lines between", "a\r\n\r\n\r\nb\r\n", {"a", "b"}, ""},
        {"spaces alone carry on", "   \r\nx\r\n", {"   x"}, ""},
        {"spaces alone at the end", "a\r\n   \r\n", {"a"}, "   "},
        {"spaces around an address", "  10.0.0.1 \r\n", {"  10.0.0.1 "}, ""},
        {"a tab alone", "\t\r\n", {"\t"}, ""},
        {"LF ends nothing", "a\nb\r", {"ab"}, ""},
        {"CR alone ends a line", "a\rb\r", {"a", "b"}, ""},
        {"LF CR order", "a\n\rb\n\r", {"a", "b"}, ""},
        {"a line of other blanks", nbsp + "\r\n", {nbsp}, ""},
        {"NUL is kept", nul + "\r\n", {nul}, ""},
        {"many lines", many, manyItems, ""},
    };
}
