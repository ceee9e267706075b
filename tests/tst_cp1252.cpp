// Windows-1252, the code page of the peer link and of the rich-text files.
#include "platform/text/cp1252.h"

#include <QTest>

// Checks the code page three ways: each listed byte through all four conversions, all 256 bytes in
// one round trip, and the "?" that encode gives for characters it cannot map.
class TestCp1252 : public QObject {
    Q_OBJECT
private slots:
    // Every byte from 0x80 to 0x9F, where the code page departs from Latin-1, has a row, plus
    // edges such as NUL, DEL, 0xA0 and 0xFF. The five unassigned bytes map to the C1 control of
    // the same number, so decode has a character for every byte.
    void bytes_data()
    {
        QTest::addColumn<int>("byte");
        QTest::addColumn<QString>("character");
        QTest::newRow("NUL") << 0x00 << QString(QChar(0));
        QTest::newRow("A") << 0x41 << "A";
        QTest::newRow("DEL") << 0x7F << QString(QChar(0x7F));
        QTest::newRow("euro") << 0x80 << "€";
        QTest::newRow("unassigned 81") << 0x81 << QString(QChar(0x81));
        QTest::newRow("low quote") << 0x82 << "‚";
        QTest::newRow("florin") << 0x83 << "ƒ";
        QTest::newRow("low double quote") << 0x84 << "„";
        QTest::newRow("ellipsis") << 0x85 << "…";
        QTest::newRow("dagger") << 0x86 << "†";
        QTest::newRow("double dagger") << 0x87 << "‡";
        QTest::newRow("circumflex") << 0x88 << "ˆ";
        QTest::newRow("per mille") << 0x89 << "‰";
        QTest::newRow("S caron") << 0x8A << "Š";
        QTest::newRow("left angle quote") << 0x8B << "‹";
        QTest::newRow("OE") << 0x8C << "Œ";
        QTest::newRow("unassigned 8D") << 0x8D << QString(QChar(0x8D));
        QTest::newRow("Z caron") << 0x8E << "Ž";
        QTest::newRow("unassigned 8F") << 0x8F << QString(QChar(0x8F));
        QTest::newRow("unassigned 90") << 0x90 << QString(QChar(0x90));
        QTest::newRow("left quote") << 0x91 << "‘";
        QTest::newRow("right quote") << 0x92 << "’";
        QTest::newRow("left double quote") << 0x93 << "“";
        QTest::newRow("right double quote") << 0x94 << "”";
        QTest::newRow("bullet") << 0x95 << "•";
        QTest::newRow("en dash") << 0x96 << "–";
        QTest::newRow("em dash") << 0x97 << "—";
        QTest::newRow("small tilde") << 0x98 << "˜";
        QTest::newRow("trade mark") << 0x99 << "™";
        QTest::newRow("s caron") << 0x9A << "š";
        QTest::newRow("right angle quote") << 0x9B << "›";
        QTest::newRow("oe") << 0x9C << "œ";
        QTest::newRow("unassigned 9D") << 0x9D << QString(QChar(0x9D));
        QTest::newRow("z caron") << 0x9E << "ž";
        QTest::newRow("Y diaeresis") << 0x9F << "Ÿ";
        QTest::newRow("no-break space") << 0xA0 << QString(QChar(0xA0));
        QTest::newRow("copyright") << 0xA9 << "©";
        QTest::newRow("e acute") << 0xE9 << "é";
        QTest::newRow("y diaeresis") << 0xFF << "ÿ";
    }
    // Each byte is one character, and that character is that byte again.
    void bytes()
    {
        QFETCH(int, byte);
        QFETCH(QString, character);
        // char(byte) keeps the same bit pattern for 0x80 to 0xFF even where char is signed.
        const QByteArray bytes(1, char(byte));
        QCOMPARE(cp1252::decode(bytes), character);
        QCOMPARE(cp1252::encode(character), bytes);
        QCOMPARE(cp1252::charOf(static_cast<unsigned char>(byte)), character.at(0));
        // The optional is filled because every character in these rows has a byte; characters with
        // none are covered by the encode rows below.
        QCOMPARE(cp1252::byteOf(character.at(0)), std::optional<unsigned char>(byte));
    }

    // Getting 256 characters from 256 bytes shows that decode neither drops a byte nor turns one
    // into two QChars. Encoding them back must give the same bytes, the unassigned ones included.
    void everyByteRoundTrips()
    {
        QByteArray all;
        for (int b = 0; b < 256; ++b)
            all += char(b);
        const QString text = cp1252::decode(all);
        QCOMPARE(text.size(), 256);
        QCOMPARE(cp1252::encode(text), all);
    }

    void outsideTheCodePage_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QByteArray>("bytes");
        QTest::newRow("Cyrillic") << "Привет" << QByteArray("??????");
        // U+0080 and U+009F have no byte, since 0x80 and 0x9F already stand for the euro and Y
        // diaeresis. By contrast, the "unassigned 81" row maps 0x81 back to itself.
        QTest::newRow("C1 control with no byte") << QString(QChar(0x80)) + QChar(0x9F) << QByteArray("??");
        QTest::newRow("Latin-1 letters stay") << "Señor" << QByteArray("Se\xf1or");
        // An emoji outside the BMP is two QChars but one character, so it becomes a single "?".
        // Each lone surrogate in the next row becomes its own "?".
        QTest::newRow("surrogate pair is one character") << "a\U0001F600b" << QByteArray("a?b");
        QTest::newRow("lone surrogates") << QString(QChar(0xD800)) + "x" + QChar(0xDC00) << QByteArray("?x?");
        QTest::newRow("replacement character") << QString(QChar(0xFFFD)) << QByteArray("?");
        // The literal is split after "\x93" because a 5 right after it would be read as one more
        // hex digit of the escape.
        QTest::newRow("mixed") << "“5 €” – 你" << QByteArray("\x93" "5 \x80\x94 \x96 ?");
    }
    // A character the code page lacks goes out as "?".
    void outsideTheCodePage()
    {
        QFETCH(QString, text);
        QFETCH(QByteArray, bytes);
        QCOMPARE(cp1252::encode(text), bytes);
    }
};

QTEST_GUILESS_MAIN(TestCp1252)
#include "tst_cp1252.moc"
