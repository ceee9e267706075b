#include "platform/text/rtf.h"

#include "platform/text/cp1252.h"

#include <QByteArrayView>
#include <algorithm>
#include <vector>

namespace rtf {
namespace {

bool isLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool isDigit(char c) { return c >= '0' && c <= '9'; }

int hexValue(char c)
{
    if (isDigit(c))
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// Groups whose content is not text of the document.
constexpr const char* kSkippedDestinations[] = {
    "fonttbl", "colortbl", "stylesheet", "info", "pict", "nonshppict", "object",
    "header", "headerl", "headerr", "headerf", "footer", "footerl", "footerr", "footerf",
    "footnote", "listtable", "listoverridetable", "revtbl", "rsidtbl", "filetbl",
    "xmlnstbl", "themedata", "colorschememapping", "latentstyles", "datastore", "generator",
};

struct SpecialCharacter {
    const char* word;
    char16_t character;
};

constexpr SpecialCharacter kSpecialCharacters[] = {
    {"tab", u'\t'},        {"emdash", 0x2014},    {"endash", 0x2013},
    {"bullet", 0x2022},    {"lquote", 0x2018},    {"rquote", 0x2019},
    {"ldblquote", 0x201C}, {"rdblquote", 0x201D}, {"emspace", 0x2003},
    {"enspace", 0x2002},   {"qmspace", 0x2005},
};

class Reader {
public:
    explicit Reader(const QByteArray& document) : doc_(document) {}

    QString run()
    {
        groups_.push_back({true, 1}); // outside the document's outermost group
        while (pos_ < doc_.size()) {
            const char c = doc_[pos_++];
            switch (c) {
            case '{':
                pendingFallback_ = 0;
                groups_.push_back({groups_.size() > 1 && top().skip, top().unicodeFallback});
                break;
            case '}':
                pendingFallback_ = 0;
                if (groups_.size() > 1) {
                    groups_.pop_back();
                    if (groups_.size() == 1)
                        return finish(); // whatever follows the document is not read
                }
                break;
            case '\\':
                controlSequence();
                break;
            case '\r':
            case '\n':
            case '\0':
                break;
            default:
                character(cp1252::charOf(static_cast<unsigned char>(c)));
            }
        }
        return finish();
    }

private:
    struct Group {
        bool skip;           // a destination whose content is not text
        int unicodeFallback; // \ucN: characters that follow each \uN
    };

    Group& top() { return groups_.back(); }

    // After \uN the next \ucN characters are its fallback for old readers;
    // a character, a \'hh or a control word counts as one, a brace ends them.
    bool eatFallback()
    {
        if (pendingFallback_ == 0)
            return false;
        --pendingFallback_;
        return true;
    }

    void character(QChar ch)
    {
        if (eatFallback() || top().skip)
            return;
        text_.append(ch);
    }

    void lineBreak()
    {
        if (top().skip)
            return;
        text_.append(QLatin1String("\r\n"));
    }

    void paragraphMark()
    {
        if (top().skip)
            return;
        lineBreak();
        paragraphEnd_ = text_.size();
    }

    void controlSequence()
    {
        if (pos_ >= doc_.size())
            return;
        const char c = doc_[pos_];
        if (!isLetter(c)) {
            ++pos_;
            controlSymbol(c);
            return;
        }
        const qsizetype start = pos_;
        while (pos_ < doc_.size() && isLetter(doc_[pos_]))
            ++pos_;
        const QByteArrayView word(doc_.constData() + start, pos_ - start);

        bool hasParameter = false;
        bool negative = false;
        long long parameter = 0;
        if (pos_ + 1 < doc_.size() && doc_[pos_] == '-' && isDigit(doc_[pos_ + 1])) {
            negative = true;
            ++pos_;
        }
        while (pos_ < doc_.size() && isDigit(doc_[pos_])) {
            hasParameter = true;
            if (parameter < 1'000'000'000'000LL) // saturate; the digits are still consumed
                parameter = parameter * 10 + (doc_[pos_] - '0');
            ++pos_;
        }
        if (pos_ < doc_.size() && doc_[pos_] == ' ')
            ++pos_; // the delimiting space belongs to the control word
        controlWord(word, hasParameter, negative ? -parameter : parameter);
    }

    void controlWord(QByteArrayView word, bool hasParameter, long long parameter)
    {
        if (word == "bin") { // binary data of that many bytes follows
            if (hasParameter && parameter > 0)
                pos_ += std::min<long long>(parameter, doc_.size() - pos_);
            eatFallback();
            return;
        }
        if (eatFallback())
            return;
        if (word == "u") {
            if (!hasParameter)
                return;
            const auto unit = static_cast<char16_t>(((parameter % 65536) + 65536) % 65536);
            character(QChar(unit));
            pendingFallback_ = top().unicodeFallback;
            return;
        }
        if (word == "uc") {
            if (hasParameter)
                top().unicodeFallback = static_cast<int>(std::clamp<long long>(parameter, 0, 255));
            return;
        }
        if (word == "par") {
            paragraphMark();
            return;
        }
        if (word == "line") {
            lineBreak();
            return;
        }
        for (const char* destination : kSkippedDestinations) {
            if (word == destination) {
                top().skip = true;
                return;
            }
        }
        for (const SpecialCharacter& special : kSpecialCharacters) {
            if (word == special.word) {
                character(QChar(special.character));
                return;
            }
        }
        // Any other control word formats the text and adds none.
    }

    void controlSymbol(char c)
    {
        switch (c) {
        case '\\':
        case '{':
        case '}':
            character(QChar::fromLatin1(c));
            return;
        case '~':
            character(QChar(0x00A0)); // non-breaking space
            return;
        case '_':
            character(QChar(0x2011)); // non-breaking hyphen
            return;
        case '\'':
            hexByte();
            return;
        default:
            break;
        }
        if (eatFallback())
            return;
        if (c == '*')
            top().skip = true; // {\*\word ...}: a destination this reader does not know
        else if (c == '\r' || c == '\n')
            paragraphMark(); // a backslash before a line end is a paragraph mark
        // \- (optional hyphen), \| and \: add no text; unknown symbols are ignored.
    }

    // \'hh: one Windows-1252 byte given in hex; a damaged one gives what it has.
    void hexByte()
    {
        int value = 0;
        int digits = 0;
        while (digits < 2 && pos_ < doc_.size() && hexValue(doc_[pos_]) >= 0) {
            value = value * 16 + hexValue(doc_[pos_]);
            ++pos_;
            ++digits;
        }
        if (digits == 0) {
            eatFallback();
            return;
        }
        character(cp1252::charOf(static_cast<unsigned char>(value)));
    }

    // The final paragraph mark of the document closes its last paragraph and
    // is not part of the text.
    QString finish()
    {
        if (paragraphEnd_ == text_.size())
            text_.chop(2);
        return text_;
    }

    const QByteArray& doc_;
    qsizetype pos_ = 0;
    std::vector<Group> groups_;
    int pendingFallback_ = 0;
    qsizetype paragraphEnd_ = -1; // text length right after the latest \par
    QString text_;
};

} // namespace

QString plainText(const QByteArray& document)
{
    return Reader(document).run();
}

QByteArray document(const QString& text)
{
    QByteArray out =
        "{\\rtf1\\ansi\\ansicpg1252\\deff0{\\fonttbl{\\f0\\fnil\\fcharset0 MS Sans Serif;}}\r\n"
        "\\viewkind4\\uc1\\pard\\lang1033\\f0\\fs17 ";
    out.reserve(out.size() + text.size() + 16);
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        if (c == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n') {
            out += "\r\n\\par ";
            ++i;
        } else if (c == u'\\' || c == u'{' || c == u'}') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c == u'\t') {
            out += "\\tab ";
        } else if (c >= 0x20 && c < 0x7F) {
            out += static_cast<char>(c);
        } else if (const auto byte = cp1252::byteOf(text[i]); byte && *byte >= 0x80) {
            // A letter of the document's code page: \'hh, as WordPad writes it.
            static constexpr char kHex[] = "0123456789abcdef";
            out += "\\'";
            out += kHex[*byte >> 4];
            out += kHex[*byte & 0xF];
        } else {
            // One UTF-16 unit as a signed 16-bit number, with '?' as the
            // fallback character for readers without Unicode.
            out += "\\u";
            out += QByteArray::number(static_cast<qint16>(c));
            out += '?';
        }
    }
    out += "\r\n\\par }\r\n";
    return out;
}

} // namespace rtf
