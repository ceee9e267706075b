// fuzz-sources: platform/text/rtf.cpp platform/text/cp1252.cpp
//
// The RTF reader takes any bytes, and every text survives a write and a read.
#include "platform/text/rtf.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));

    const QString read = rtf::plainText(bytes);
    if (rtf::plainText(rtf::document(read)) != read)
        abort();

    const QString text = QString::fromUtf8(bytes);
    if (rtf::plainText(rtf::document(text)) != text)
        abort();
    return 0;
}
