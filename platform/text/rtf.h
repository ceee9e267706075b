#pragma once

#include <QByteArray>
#include <QString>

// Reading and writing the small rich-text (RTF) documents that the rich-text
// boxes keep in their files.
//
// Text model: a line break of the text is CR LF; every paragraph mark of a
// document reads as CR LF, except the one final paragraph mark of the
// document (a \par with no text after it), which closes the last paragraph
// and is not part of the text. The writer follows the same rule, so
// plainText(document(t)) == t for every text t.
namespace rtf {

// The plain text of an RTF document: the text of its outermost group without
// control words and without skipped destinations (font and colour tables,
// style sheet, document info, pictures, any {\*...} group). \par and \line
// read as CR LF, \tab as a tab, \'hh as a Windows-1252 byte, \uN as one UTF-16
// unit followed by \ucN fallback characters that are skipped. CR and LF in
// the document's bytes are ignored. Any byte sequence is accepted; damaged
// documents (unbalanced braces, cut-off control words) give what they hold.
QString plainText(const QByteArray& document);

// An RTF document in the form a rich-text box writes (ANSI header, font table
// with MS Sans Serif, one paragraph format) whose plain text is `text`.
// The document is plain ASCII: CR LF becomes \par, a character of
// Windows-1252 beyond ASCII is written as \'hh, and a lone CR or LF, the
// other control characters and every other unit as \uN?.
QByteArray document(const QString& text);

} // namespace rtf
