// The number readers and formatters on any text: a mask line, then the number text.
#include "core/numbers.h"
#include "decoder/hexfloat.h"
#include "logger/pmtkreply.h"

#include <cstdint>

// The input splits at its first newline into a mask, cut to 64 characters, and the number text.
// Without a newline, the whole input is the text and the mask is "-#.00".
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString all = QString::fromUtf8(reinterpret_cast<const char *>(data), qsizetype(size));
    const qsizetype cut = all.indexOf(u'\n');
    const QString mask = cut < 0 ? QStringLiteral("-#.00") : all.left(cut).left(64);
    const QString text = cut < 0 ? all : all.mid(cut + 1);

    // The value Val reads is then formatted with the mask by both formatters, and the text is
    // converted at widths 32 and 64.
    const double v = Numbers::Val(text);
    Numbers::CDbl(text);
    Numbers::IsNumeric(text);
    Numbers::Format(v, mask);
    Numbers::FormatC(v, mask);
    MainModule::Hex2Bin(text, 32);
    MainModule::Hex2Bin(text, 64);
    Reply::toInt32(Reply::decimal(text));
    Reply::hexadecimal(text);
    return 0;
}
