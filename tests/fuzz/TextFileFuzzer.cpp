// The text reader on raw bytes: byte-order marks, UTF-16, and the code pages a shop may set
// through BORVANE_CODEPAGE. The first input byte picks the code page, the rest is the file.
#include "platform/TextFile.h"
#include "tests/fuzz/FuzzCheck.h"

#include <QString>
#include <QStringList>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <iconv.h>
#include <iterator>
#include <vector>

namespace {

struct CodePage {
    const char* name; // "" leaves the choice to the locale
    bool roundTrips;  // stateless: text it decoded encodes back to the same characters
};

// Known ones, one stateful, and names the reader must refuse with a message.
constexpr CodePage kCodePages[] = {
    {"", true},           {"UTF-8", true},    {"CP932", true},       {"SHIFT_JIS", true},
    {"EUC-JP", true},     {"ISO-8859-1", true}, {"CP1252", true},    {"GB18030", true},
    {"ISO-2022-JP", false}, {"UTF-16", false}, {"EBCDIC-US", false}, {"NO-SUCH-CODE-PAGE", false},
};

// A final line end adds no line, and every CR LF, LF or CR ends one.
QString JoinedAsSplit(const QString& text)
{
    QString out = text;
    out.replace(QStringLiteral("\r\n"), QStringLiteral("\n")).replace(u'\r', u'\n');
    if (out.endsWith(u'\n'))
        out.chop(1);
    return out;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    static const bool environment = [] {
        // The locale decides only when no code page is forced; pin it, so a finding replays
        // the same way on every machine.
        setenv("LC_ALL", "C.UTF-8", 1);
        // The reader keeps one converter and closes it when the code page changes, which
        // would unload the code page's module with it on nearly every input; a converter
        // held here for each keeps the modules loaded.
        static auto* const held = new std::vector<iconv_t>; // never destroyed: the leak checker sees them
        for (const CodePage& codePage : kCodePages)
            if (*codePage.name)
                held->push_back(iconv_open("UTF-16LE", codePage.name));
        return true;
    }();
    (void)environment;
    const CodePage& codePage = kCodePages[data[0] % std::size(kCodePages)];
    if (*codePage.name)
        setenv("BORVANE_CODEPAGE", codePage.name, 1);
    else
        unsetenv("BORVANE_CODEPAGE");
    const QByteArrayView bytes(reinterpret_cast<const char*>(data + 1), static_cast<qsizetype>(size - 1));
    const auto* b = reinterpret_cast<const unsigned char*>(bytes.data());
    const qsizetype n = bytes.size();

    // A code page that cannot be used is refused with a message, by the reader (unless a
    // byte-order mark decides) and by the writer alike.
    bool usable = true;
    try {
        DecodeAnsi(QByteArrayView("A"));
    } catch (const BorvaneError&) {
        usable = false;
    }
    QString text;
    try {
        text = DecodeTextBytes(bytes);
    } catch (const BorvaneError&) {
        FUZZ_CHECK(!usable);
        return 0;
    }

    // A byte-order mark decides alone, whatever the code page.
    if (n >= 3 && b[0] == 0xEF && b[1] == 0xBB && b[2] == 0xBF)
        FUZZ_CHECK(text == QString::fromUtf8(bytes.sliced(3)));
    else if (n >= 2 && ((b[0] == 0xFF && b[1] == 0xFE) || (b[0] == 0xFE && b[1] == 0xFF)))
        FUZZ_CHECK(text.size() == (n - 2) / 2 + (n - 2) % 2);

    const QStringList lines = SplitLines(text);
    for (const QString& line : lines)
        FUZZ_CHECK(!line.contains(u'\r') && !line.contains(u'\n'));
    FUZZ_CHECK(lines.join(u'\n') == JoinedAsSplit(text));

    // What the reader decoded from the code page, the writer encodes back to the same
    // characters, unless a character had no place in the code page (written as "?"). Text that
    // a byte-order mark brought in may hold characters the code page writes one way only
    // (Shift_JIS proper writes "~" as 0x7E and reads it as an overline, fullwidth "￡" as
    // 0x8192 and reads a pound sign): there the written bytes read back and written again must
    // stay the same. A line that begins with U+FEFF is left out: written first in a file, it
    // reads back as a byte-order mark.
    bool byMark = true; // or a UTF-16 text without its mark
    try {
        byMark = text != DecodeAnsi(bytes);
    } catch (const BorvaneError&) {
    }
    for (const QString& line : lines) {
        QByteArray encoded;
        try {
            encoded = EncodeAnsi(line);
        } catch (const BorvaneError&) {
            FUZZ_CHECK(!usable);
            continue;
        }
        FUZZ_CHECK(usable);
        if (codePage.roundTrips && line.isValidUtf16() && !line.startsWith(QChar(0xFEFF))
            && encoded.count('?') == line.count(u'?')) {
            if (byMark)
                FUZZ_CHECK(EncodeAnsi(DecodeAnsi(encoded)) == encoded);
            else
                FUZZ_CHECK(DecodeAnsi(encoded) == line);
        }
    }
    return 0;
}
