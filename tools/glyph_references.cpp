// Writes the reference drawings of the Monex outline recognition from font
// files: quelmora_glyph_references OUT.inc NAME=FILE [NAME=FILE ...].
// Run through scripts/make-glyph-references, which names the Debian packages.
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>

#include "core/unicode.h"
#include "parsers/monex_reconoce.h"

// Draws the reference characters from each font given on the command line and turns every
// non-empty drawing into one row of a C++ array. The rows gather in memory and the output file is
// opened only after the last font is done, so a malformed argument or an unreadable font leaves an
// existing file untouched.
int main(int argc, char** argv) {
    using namespace quelmora;
    if (argc < 3) {
        std::cerr << "uso: quelmora_glyph_references SALIDA.inc NOMBRE=ARCHIVO...\n";
        return 2;
    }
    std::ostringstream out;
    out << "// Reference drawings of characters; written by scripts/make-glyph-references.\n"
        << "// Typefaces:";
    for (int i = 2; i < argc; ++i) out << " " << std::string(argv[i]).substr(0, std::string(argv[i]).find('='));
    out << "\nconstexpr Referencia kReferencias[] = {\n";
    std::size_t filas = 0;
    for (int i = 2; i < argc; ++i) {
        std::string arg = argv[i];
        // Splits at the first '=', so a file path may itself contain that sign.
        auto eq = arg.find('=');
        if (eq == std::string::npos) return 2;
        std::string nombre = arg.substr(0, eq);
        std::ifstream in(arg.substr(eq + 1), std::ios::binary);
        if (!in) {
            std::cerr << "no se puede leer " << arg.substr(eq + 1) << "\n";
            return 1;
        }
        std::stringstream bytes;
        bytes << in.rdbuf();
        for (const auto& [c, d] : monex::dibuja_caracteres(bytes.str(), monex::caracteres_de_referencia())) {
            if (d.vacio) continue;
            std::string forma;
            // One hex digit per value, taken from its low four bits: 10 becomes 'a'. The mask also
            // keeps the index inside the 16 digits.
            for (auto v : d.forma) forma.push_back("0123456789abcdef"[v & 15]);
            // A quote or backslash needs a backslash before it, or the generated character literal
            // would not compile.
            out << "    {U'" << (c == U'\'' || c == U'\\' ? "\\" : "") << unicode::encode(c) << "', \"" << nombre
                << "\", " << d.x0 << ", " << d.x1 << ", " << d.y0 << ", " << d.y1 << ", \"" << forma << "\"},\n";
            ++filas;
        }
    }
    out << "    {U'?', \"\", 0, 0, 0, 0, \"\"},\n};\n";
    std::ofstream(argv[1]) << out.str();
    std::cout << filas << " referencias escritas en " << argv[1] << "\n";
    return 0;
}
