/*
 * Checks the RTF writer and reader against each other and against fixed documents. Round trips
 * pass each text through rtf::document and rtf::plainText, then through a RichTextBox save and
 * load in the temporary folder that init names as the data folder. Other rows pin the writer's
 * exact bytes, or feed the reader foreign, malformed and cut-off documents.
 */
#include "common/settings.h"
#include "platform/text/cp1252.h"
#include "platform/text/richtextbox.h"
#include "platform/text/rtf.h"

#include <QTemporaryDir>
#include <QtTest>

class TestRtf : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void roundTrip_data();
    void roundTrip();
    void designDocument();
    void codePageLetters_data();
    void codePageLetters();
    void plainText_data();
    void plainText();

private:
    // One folder serves the whole run, so every test writes the same file "velt" in it and each
    // save replaces the one before.
    QTemporaryDir dataFolder_;
};

namespace {

// What the writer must give for "0": CR LF line ends, the text after "\fs17 " and the closing
// "\par }".
const QByteArray kDesignDocument =
    "{\\rtf1\\ansi\\ansicpg1252\\deff0{\\fonttbl{\\f0\\fnil\\fcharset0 MS Sans Serif;}}\r\n"
    "\\viewkind4\\uc1\\pard\\lang1033\\f0\\fs17 0\r\n"
    "\\par }\r\n";

} // namespace

void TestRtf::init()
{
    QVERIFY(dataFolder_.isValid());
    // Points the box's "C:" paths at this folder; cleanup removes the override.
    settings::setOverride(settings::Key::DataFolder, dataFolder_.path());
}

void TestRtf::cleanup()
{
    settings::clearOverrides();
}

void TestRtf::roundTrip_data()
{
    QTest::addColumn<QString>("text");
    QTest::newRow("zero") << "0";
    QTest::newRow("negative total") << "-1";
    QTest::newRow("address") << "127.0.0.1";
    QTest::newRow("empty") << "";
    QTest::newRow("placeholder") << "[Nomor IP]";
    QTest::newRow("chat history") << "Budi:  halo\r\nAni:  hai\r\n";
    QTest::newRow("only line breaks") << "\r\n\r\n";
    // The reader ignores raw line ends in the source, so the writer must encode each lone LF and
    // CR itself for them to survive.
    QTest::newRow("lone LF and CR") << "a\nb\rc\n\r\r\r\n\n";
    QTest::newRow("leading and doubled spaces") << "  a  \r\n  b ";
    // Braces and backslashes are RTF syntax and must come back as literal text, not as groups or
    // control words.
    QTest::newRow("braces and backslashes") << "{\\rtf1 \\par} \\\\ {{ }} \\u65? \\'41 \\";
    QTest::newRow("control-word lookalikes") << "\\par\r\n\\tab-1 \\uc0";
    // A digit right after a written paragraph mark must not be read as that control word's
    // parameter.
    QTest::newRow("digits after a line break") << "1\r\n2\r\n-3";
    QTest::newRow("letters") << QStringLiteral("Selamat pagi, Señor Müller © ½ €");
    QTest::newRow("other scripts") << QStringLiteral("Привет 你好 مرحبا");
    QTest::newRow("surrogate pair") << QStringLiteral("a\U0001F600b");
    QTest::newRow("lone surrogate") << QString(QChar(0xDFFF)) + "a" + QChar(0xD800);
    QTest::newRow("unit FFFF") << QString(QChar(0xFFFF));
    QTest::newRow("control characters") << QString::fromLatin1("\t\x01\x1f\x7f\x0b", 5) + QChar(0) + "x";
    QTest::newRow("question marks after letters") << QStringLiteral("é?ü??");
    // The reader takes exactly two hex digits after \', so "\'e9" followed by "0af" keeps 0af as
    // text.
    QTest::newRow("hex digits after a code page letter") << QStringLiteral("é0af€9");
    QTest::newRow("the whole code page") << [] {
        QString all;
        for (int b = 1; b < 256; ++b)
            all += QChar(cp1252::charOf(static_cast<unsigned char>(b)));
        return all;
    }();
}

// Every text reads back exactly: from the document, and through a box's
// save and load of a file.
void TestRtf::roundTrip()
{
    QFETCH(QString, text);
    const QByteArray doc = rtf::document(text);
    QCOMPARE(rtf::plainText(doc), text);
    // Each byte must lie in 1 to 0x7F, so every non-ASCII character has to be escaped.
    for (const char byte : doc)
        QVERIFY2(byte > 0 && static_cast<unsigned char>(byte) < 0x80, "document is not plain ASCII");

    // Saved with a backslash and loaded with a slash: both separators must name the same file.
    RichTextBox saved(nullptr, text);
    QCOMPARE(saved.saveFile("C:\\velt"), 0);
    RichTextBox loaded(nullptr, "other");
    QCOMPARE(loaded.loadFile("C:/velt"), 0);
    QCOMPARE(loaded.text(), text);
}

// A box's design document of "0" reads as "0", and the writer gives it back
// byte for byte.
void TestRtf::designDocument()
{
    QCOMPARE(rtf::plainText(kDesignDocument), QStringLiteral("0"));
    QCOMPARE(rtf::document("0"), kDesignDocument);
}

void TestRtf::codePageLetters_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QByteArray>("written");
    QTest::newRow("e acute") << QStringLiteral("café") << QByteArray("caf\\'e9");
    QTest::newRow("quotes, euro, dash, ellipsis")
        << QStringLiteral("“5€” – …") << QByteArray("\\'935\\'80\\'94 \\'96 \\'85");
    QTest::newRow("unassigned byte kept") << QString(QChar(0x81)) << QByteArray("\\'81");
    QTest::newRow("outside the code page") << QStringLiteral("Я") << QByteArray("\\u1071?");
    QTest::newRow("C1 control outside") << QString(QChar(0x80)) << QByteArray("\\u128?");
}

// The writer gives a Windows-1252 letter as \'hh, as the document's
// \ansicpg1252 says; other characters stay Unicode.
void TestRtf::codePageLetters()
{
    QFETCH(QString, text);
    QFETCH(QByteArray, written);
    const QByteArray doc = rtf::document(text);
    QVERIFY2(doc.contains("\\fs17 " + written + "\r\n\\par }"), doc.constData());
    QCOMPARE(rtf::plainText(doc), text);
}

void TestRtf::plainText_data()
{
    QTest::addColumn<QByteArray>("document");
    QTest::addColumn<QString>("text");

    QTest::newRow("wordpad")
        << QByteArray("{\\rtf1\\ansi\\ansicpg1252\\deff0\\deflang1033{\\fonttbl{\\f0\\fswiss\\fcharset0 Arial;}"
                      "{\\f1\\froman\\fprq2\\fcharset0 Times New Roman;}}\r\n"
                      "{\\colortbl ;\\red255\\green0\\blue0;}\r\n"
                      "{\\*\\generator Msftedit 5.41.21.2510;}\\viewkind4\\uc1\\pard\\sa200\\sl276\\slmult1"
                      "\\lang9\\f0\\fs22 Caf\\'e9 \\b bold\\b0  \\cf1 red\\cf0\\par\r\n"
                      "Price: 5\\u8364? \\i\\f1 italic\\i0\\f0\\par\r\n}\r\n")
        << QStringLiteral("Café bold red\r\nPrice: 5€ italic");
    QTest::newRow("nested groups")
        << QByteArray("{\\rtf1{a{\\b b{\\i c}}d}{\\*\\unknown hidden{x}}e}")
        << QStringLiteral("abcde");
    QTest::newRow("skipped destinations")
        << QByteArray("{\\rtf1{\\stylesheet{\\s0 Normal;}}{\\info{\\author Ani}{\\title T}}"
                      "x{\\pict\\pngblip 89504e47}y{\\*\\bkmkstart m}z}")
        << QStringLiteral("xyz");
    QTest::newRow("uc2 fallback and negative unicode")
        << QByteArray("{\\rtf1\\uc2\\u-3913\\'88\\'a0 a{\\uc0\\u233 b}\\u233?cc}")
        << QStringLiteral("\uF0B7 a\u00E9b\u00E9c");
    // A brace ends the three-unit fallback early, so x and y both stay.
    QTest::newRow("fallback ends at a brace")
        << QByteArray("{\\rtf1\\uc3\\u233{x}y}")
        << QStringLiteral("\u00E9xy");
    QTest::newRow("control symbols")
        << QByteArray("{\\rtf1 a\\~b\\-c\\_d\\{\\}\\\\\\|\\:}")
        << QStringLiteral("a\u00A0bc\u2011d{}\\");
    QTest::newRow("tab, line and special characters")
        << QByteArray("{\\rtf1 a\\tab b\\line c\\emdash\\lquote q\\rquote\\bullet}")
        << QStringLiteral("a\tb\r\nc\u2014\u2018q\u2019\u2022");
    QTest::newRow("windows-1252 bytes")
        << QByteArray("{\\rtf1 \\'80\\'93x\\'94 \\'A9 \x93raw\x94}")
        << QStringLiteral("\u20AC\u201Cx\u201D \u00A9 \u201Craw\u201D");
    QTest::newRow("line ends in the source are ignored")
        << QByteArray("{\\rtf1 ab\r\ncd\nef\rg}")
        << QStringLiteral("abcdefg");
    // A backslash before LF or CR LF is a paragraph mark; the last one is dropped, leaving a, CR
    // LF, b.
    QTest::newRow("backslash before a line end is a paragraph")
        << QByteArray("{\\rtf1 a\\\r\nb\\\n}")
        << QStringLiteral("a\r\nb");
    // Three marks give three breaks and only the last is dropped; the empty group between them
    // does not change that.
    QTest::newRow("only the final paragraph mark is dropped")
        << QByteArray("{\\rtf1 a\\par\\par {\\b}\\par}")
        << QStringLiteral("a\r\n\r\n");
    QTest::newRow("a paragraph mark before text is kept")
        << QByteArray("{\\rtf1 \\par a}")
        << QStringLiteral("\r\na");
    // One space after a control word is its delimiter, so \fs17 eats one of the two spaces; a '-'
    // with no digit after it is text, so \b-z gives "-z".
    QTest::newRow("delimiting space and parameters")
        << QByteArray("{\\rtf1\\fs17  x\\f-1y\\b-z\\b0\\par\\fs1 2}")
        << QStringLiteral(" xy-z\r\n2");
    // \bin3 takes the three bytes after its space, x}y, as data, so the brace there closes
    // nothing.
    QTest::newRow("binary data is skipped")
        << QByteArray("{\\rtf1 a\\bin3 x}yc}")
        << QStringLiteral("ac");
    QTest::newRow("text after the document is not read")
        << QByteArray("junk{\\rtf1 a}}b{c}")
        << QStringLiteral("a");
    QTest::newRow("cut off document")
        << QByteArray("{\\rtf1 abc{\\b d")
        << QStringLiteral("abcd");
    QTest::newRow("cut off control words")
        << QByteArray("{\\rtf1 a\\'4")
        << QStringLiteral("a\x04");
    QTest::newRow("cut off backslash") << QByteArray("{\\rtf1 a\\") << QStringLiteral("a");
    // Counts too large for any integer must neither wrap nor stop the reader; only one character
    // comes back.
    QTest::newRow("huge parameters")
        << QByteArray("{\\rtf1\\uc99999999999999999999\\u99999999999999999999 abc\\bin99999999999999999999}")
        << QStringLiteral("\u9FFF");
    QTest::newRow("empty input") << QByteArray() << QString();
}

void TestRtf::plainText()
{
    QFETCH(QByteArray, document);
    QFETCH(QString, text);
    QCOMPARE(rtf::plainText(document), text);
}

QTEST_MAIN(TestRtf)
#include "tst_rtf.moc"
