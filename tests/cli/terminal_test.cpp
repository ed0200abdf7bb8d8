// What the command line lets through to the terminal.
#include "cli/terminal.h"

#include <gtest/gtest.h>

#include <sstream>

namespace quelmora::cli {
namespace {

TEST(Terminal, ControlCharactersAndStrayBytesAreShownAsHex) {
    struct Case { const char* in; const char* out; };
    const Case cases[] = {
        {"estado ñandú “junio” €.pdf", "estado ñandú “junio” €.pdf"},  // UTF-8 passes whole
        {"a\x1b[2Jb", "a\\x1B[2Jb"},                                  // ESC
        {"uno\ndos\ttres\rcuatro", "uno\\x0Ados\\x09tres\\x0Dcuatro"},
        {"bell\x07 del\x7f nul", "bell\\x07 del\\x7F nul"},
        {"csi\xC2\x9B" "31m nel\xC2\x85", "csi\\xC2\\x9B31m nel\\xC2\\x85"},  // C1 controls in UTF-8
        {"a\xC2\xA0" "b", "a\xC2\xA0" "b"},                         // U+00A0 is not a control
        {"latin\xF1o \xC3", "latin\\xF1o \\xC3"},                     // not UTF-8, or cut short
        {"\xED\xA0\x80 \xF4\x90\x80\x80", "\\xED\\xA0\\x80 \\xF4\\x90\\x80\\x80"},  // surrogate, beyond U+10FFFF
    };
    for (const Case& c : cases) EXPECT_EQ(shown(c.in), c.out) << c.in;
}

TEST(Terminal, StreamsPassLineFeedsAndWholeCharactersWhateverTheWrites) {
    std::ostringstream sink;
    {
        SafeOutput guard(sink);
        sink << "ñ" << "\x1b[31m" << '\n';
        // A character split between two writes, with a flush between them.
        sink << "caf\xC3" << std::flush;
        sink << "\xA9 \xC2\x9B" << std::endl;
        sink << "sin fin de línea \xE2\x82";  // cut short at the end: shown as bytes
    }
    EXPECT_EQ(sink.str(), "ñ\\x1B[31m\ncafé \\xC2\\x9B\nsin fin de línea \\xE2\\x82");
    sink << "\x1b";  // the stream has its own buffer back
    EXPECT_EQ(sink.str().back(), '\x1b');
}

}  // namespace
}  // namespace quelmora::cli
