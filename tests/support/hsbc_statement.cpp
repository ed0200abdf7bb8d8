// HSBC checking and card statements drawn with the fixture builder, readable
// or in EBCDIC Type3 fonts the way the bank's print system writes them.
#include "support/hsbc_statement.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <map>
#include <stdexcept>

#include "pdf/builder/pdf_builder.h"

namespace quelmora::fixtures {
namespace {

using pdf::PageBuilder;
using pdf::PdfBuilder;
using pdf::TextStyle;

const TextStyle kBody{"Helvetica", 8};
const TextStyle kBold{"Helvetica-Bold", 8};
const TextStyle kSmall{"Helvetica", 6};
const TextStyle kTitle{"Helvetica-Bold", 16};
constexpr double kRow = 11;
constexpr double kMargenIzquierdo = 20;  // where the print lines start
constexpr double kControlX0 = 578;       // per-row control number in the right margin
constexpr const char* kRazonSocial =
    "HSBC México, S.A., Institución de Banca Múltiple, Grupo Financiero HSBC";
constexpr const char* kPie = "Paseo de la Reforma 347, Col. Cuauhtémoc, C.P. 06500, Ciudad de México.";

// ---- EBCDIC Type3 fonts ---------------------------------------------------------

// The print system's own code page for the characters these statements use.
int ebcdic(char32_t c) {
    // Codes run without gaps only inside these seven groups, so each group has its own base and a
    // miss gives -1. 'K' is one past 'J', so it becomes 0xD1 + 1 = 0xD2. The S group starts at
    // 0xE2, not 0xE1, so the capitals cannot share one formula.
    auto rango = [](char32_t c, char32_t from, char32_t to, int base) { return c >= from && c <= to ? base + int(c - from) : -1; };
    for (int b : {rango(c, 'A', 'I', 0xC1), rango(c, 'J', 'R', 0xD1), rango(c, 'S', 'Z', 0xE2),
                  rango(c, 'a', 'i', 0x81), rango(c, 'j', 'r', 0x91), rango(c, 's', 'z', 0xA2),
                  rango(c, '0', '9', 0xF0)})
        if (b >= 0) return b;
    // Built on the first call and kept. A character added to the statements needs an entry here
    // and in the repertorio of fuente_ebcdic, or it would have a code but no glyph.
    static const std::map<char32_t, int> otros = {
        {U' ', 0x40},  {U'.', 0x4B}, {U'<', 0x4C}, {U'(', 0x4D}, {U'+', 0x4E}, {U'|', 0x4F}, {U'&', 0x50},
        {U'!', 0x5A},  {U'$', 0x5B}, {U'*', 0x5C}, {U')', 0x5D}, {U';', 0x5E}, {U'-', 0x60}, {U'/', 0x61},
        {U',', 0x6B},  {U'%', 0x6C}, {U'_', 0x6D}, {U'>', 0x6E}, {U'?', 0x6F}, {U':', 0x7A}, {U'#', 0x7B},
        {U'@', 0x7C},  {U'\'', 0x7D}, {U'=', 0x7E}, {U'"', 0x7F}, {U'á', 0x45}, {U'é', 0x51}, {U'í', 0x55},
        {U'ó', 0xCE},  {U'ú', 0xDE}, {U'ñ', 0x49}, {U'Á', 0x65}, {U'É', 0x71}, {U'Í', 0x75}, {U'Ó', 0xEE},
        {U'Ú', 0xFE},  {U'Ñ', 0x69}, {U'ü', 0xDC}, {U'Ü', 0xFC}, {U'°', 0x90}};
    auto it = otros.find(c);
    // Stopping here keeps an unmapped character from being printed as some other byte, which would
    // look like a reading error in the code under test.
    if (it == otros.end()) throw std::invalid_argument("carácter sin código EBCDIC en el fixture");
    return it->second;
}

// Glyph names as a Latin-1 reader would give each byte: the wrong character.
// Bytes without a Latin-1 glyph get names no reader knows.
std::string nombre_erroneo(int byte) {
    // Indexed by byte - 0x20, so the order and the count of names must stay as they are. latin1
    // below works the same way from 0xA0.
    static const char* const ascii[] = {
        "space", "exclam", "quotedbl", "numbersign", "dollar", "percent", "ampersand", "quotesingle", "parenleft",
        "parenright", "asterisk", "plus", "comma", "hyphen", "period", "slash", "zero", "one", "two", "three", "four",
        "five", "six", "seven", "eight", "nine", "colon", "semicolon", "less", "equal", "greater", "question", "at",
        "A", "B", "C", "D", "E", "F", "G", "H", "I", "J", "K", "L", "M", "N", "O", "P", "Q", "R", "S", "T", "U", "V",
        "W", "X", "Y", "Z", "bracketleft", "backslash", "bracketright", "asciicircum", "underscore", "grave", "a", "b",
        "c", "d", "e", "f", "g", "h", "i", "j", "k", "l", "m", "n", "o", "p", "q", "r", "s", "t", "u", "v", "w", "x",
        "y", "z", "braceleft", "bar", "braceright", "asciitilde"};
    static const char* const latin1[] = {
        "nbspace", "exclamdown", "cent", "sterling", "currency", "yen", "brokenbar", "section", "dieresis",
        "copyright", "ordfeminine", "guillemotleft", "logicalnot", "sfthyphen", "registered", "macron", "degree",
        "plusminus", "twosuperior", "threesuperior", "acute", "mu", "paragraph", "periodcentered", "cedilla",
        "onesuperior", "ordmasculine", "guillemotright", "onequarter", "onehalf", "threequarters", "questiondown",
        "Agrave", "Aacute", "Acircumflex", "Atilde", "Adieresis", "Aring", "AE", "Ccedilla", "Egrave", "Eacute",
        "Ecircumflex", "Edieresis", "Igrave", "Iacute", "Icircumflex", "Idieresis", "Eth", "Ntilde", "Ograve",
        "Oacute", "Ocircumflex", "Otilde", "Odieresis", "multiply", "Oslash", "Ugrave", "Uacute", "Ucircumflex",
        "Udieresis", "Yacute", "Thorn", "germandbls", "agrave", "aacute", "acircumflex", "atilde", "adieresis",
        "aring", "ae", "ccedilla", "egrave", "eacute", "ecircumflex", "edieresis", "igrave", "iacute", "icircumflex",
        "idieresis", "eth", "ntilde", "ograve", "oacute", "ocircumflex", "otilde", "odieresis", "divide", "oslash",
        "ugrave", "uacute", "ucircumflex", "udieresis", "yacute", "thorn", "ydieresis"};
    // 'A' is byte 0xC1, entry 33 of latin1, so its glyph is called "Aacute"; the blank, 0x40, is
    // called "at". Bytes from 0x7F to 0x9F fall between the tables: 'a', 0x81, becomes "ebc129".
    if (byte >= 0x20 && byte <= 0x7E) return ascii[byte - 0x20];
    if (byte >= 0xA0) return latin1[byte - 0xA0];
    return "ebc" + std::to_string(byte);
}

// Expects well-formed UTF-8: the lead byte alone decides how many bytes are read, and the bytes
// after it are not checked.
std::u32string utf32(std::string_view s) {
    std::u32string out;
    for (std::size_t i = 0; i < s.size();) {
        // Has to be unsigned: where char is signed, bytes from 0x80 up would be negative and pass
        // for ASCII in the next test.
        unsigned char c = s[i];
        int n = c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
        // Keeps the payload bits of the lead byte. For "Á", bytes C3 81, n is 2 and the mask is
        // 0x1F, leaving 3; the loop then gives (3 << 6) | 1 = 0xC1.
        char32_t cp = n == 1 ? c : c & (0xFF >> (n + 1));
        for (int k = 1; k < n; ++k) cp = (cp << 6) | (s[i + k] & 0x3F);
        out.push_back(cp);
        i += n;
    }
    return out;
}

// Goes up to three bytes, enough for code points through U+FFFF. It turns one character of the
// repertorio back into a string that text_width can measure.
std::string utf8(char32_t c) {
    std::string out;
    if (c < 0x80) {
        out.push_back(char(c));
    } else if (c < 0x800) {
        out.push_back(char(0xC0 | (c >> 6)));
        out.push_back(char(0x80 | (c & 0x3F)));
    } else {
        out.push_back(char(0xE0 | (c >> 12)));
        out.push_back(char(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(char(0x80 | (c & 0x3F)));
    }
    return out;
}

// Fixed notation on purpose of the format: PDF numbers have no exponent form, which "%g" could
// produce for very small or large values.
std::string fmt(double v) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.4f", v);
    return buf;
}

// A shape for each glyph, so the page shows letters of the right height.
std::string trazo(char32_t c, double w) {
    // A blank draws nothing, but its glyph still exists and has a width, and the padding of the
    // print lines relies on that.
    if (c == U' ') return "";
    // The test c > 0x7F makes every accented letter tall, lower case included, which leaves room
    // for the accent.
    bool alta = (c >= U'A' && c <= U'Z') || (c >= U'0' && c <= U'9') || c > 0x7F || c == U'$' || c == U'(' ||
                c == U')' || c == U'/';
    bool baja = c >= U'a' && c <= U'z';
    if (!alta && !baja) return fmt(w * 0.3) + " 0 " + fmt(w * 0.4) + " 110 re f";  // punctuation
    double h = alta ? 718 : 523;
    // Two stems and a crossbar. With w = 600 the stem is min(80, 120) = 80, the left one starts at
    // 72, the right one at 528 - 80 = 448, and the bar runs from 72 to 528. The cap keeps wide
    // letters from turning into blocks.
    double stem = std::min(80.0, w * 0.2);
    return fmt(w * 0.12) + " 0 " + fmt(stem) + " " + fmt(h) + " re " + fmt(w * 0.88 - stem) + " 0 " + fmt(stem) + " " +
           fmt(h) + " re " + fmt(w * 0.12) + " " + fmt(h * 0.45) + " " + fmt(w * 0.76) + " 70 re f";
}

// One Type3 font whose codes are EBCDIC bytes, with the widths of `base`.
int fuente_ebcdic(PdfBuilder& b, const std::string& base) {
    static const std::u32string repertorio =
        U" .<(+|&!$*);-/,%_>?:#@'=\"áéíóúñÁÉÍÓÚÑüÜ°ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    std::array<double, 256> widths{};
    std::string procs, differences;
    for (char32_t c : repertorio) {
        int byte = ebcdic(c);
        // Measured at size 1000 because the FontMatrix scales by 0.001: a width of 556 advances
        // 4.448 points at size 8. Using the widths of the base font keeps the columns computed
        // with text_width true for the Type3 text.
        double w = PdfBuilder::text_width(utf8(c), {base, 1000});
        widths[byte] = w;
        // d1 declares the advance and a bounding box and makes the glyph a pure shape that takes
        // the current fill colour. The box top of 730 has to clear the tallest stroke, 718.
        int glyph = b.add_stream("", fmt(w) + " 0 0 -10 " + fmt(w) + " 730 d1 " + trazo(c, w));
        std::string name = nombre_erroneo(byte);
        procs += "/" + name + " {@" + std::to_string(glyph) + "} ";
        differences += std::to_string(byte) + " /" + name + " ";
    }
    std::string w;
    // All 256 entries go out, zeros for unused codes, since the array must match FirstChar 0 and
    // LastChar 255.
    for (double v : widths) w += fmt(v) + " ";
    return b.add_object("<< /Type /Font /Subtype /Type3 /FontBBox [0 -207 1000 1000] "
                        "/FontMatrix [0.001 0 0 0.001 0 0] /CharProcs << " + procs +
                        ">> /Encoding << /Type /Encoding /Differences [" + differences +
                        "] >> /FirstChar 0 /LastChar 255 /Widths [" + w + "] /Resources << >> >>");
}

// Two hex digits per character, so "A1" gives <C1F1>. The hex form needs no escaping, whatever the
// bytes are.
std::string hex_ebcdic(const std::u32string& text) {
    static const char* digits = "0123456789ABCDEF";
    std::string out = "<";
    for (char32_t c : text) {
        int b = ebcdic(c);
        out.push_back(digits[b >> 4]);
        out.push_back(digits[b & 15]);
    }
    return out + ">";
}

// ---- Sheets ---------------------------------------------------------------------

struct Trozo {
    // top is measured down from the upper edge of the page and x is the left edge, also for text
    // that came in through derecha.
    double x, top;
    std::string text;
    TextStyle style;
};

// Pages written either in standard fonts or as EBCDIC print lines: each line
// starts at the left margin, and blanks fill the space between its fields.
class Impresor {
public:
    // Call nueva_pagina before any text, and guarda at the end. Readable text goes straight to the
    // page; EBCDIC text waits in trozos_ until the page is closed, because the blanks of a line
    // depend on fields that may be added later.
    explicit Impresor(HsbcTexto modo) : modo_(modo) {}

    void nueva_pagina() {
        // Must come before pagina_ changes: the queued pieces belong to the old page and are
        // printed through that pointer.
        cierra_pagina();
        pagina_ = &b_.page();
        if (modo_ != HsbcTexto::ebcdic) return;
        // The font objects are made once, on the first EBCDIC page, and shared; each page still
        // needs its own resource entries for them.
        if (fuentes_.empty())
            for (const char* base : {"Helvetica", "Helvetica-Bold"}) fuentes_[base] = fuente_ebcdic(b_, base);
        for (const auto& [base, obj] : fuentes_) pagina_->font_resource(clave(base), obj);
    }

    Impresor& texto(double x, double top, const std::string& s, const TextStyle& st = kBody) {
        if (modo_ == HsbcTexto::legible) pagina_->text(x, top, s, st);
        else trozos_.push_back({x, top, s, st});
        return *this;
    }
    // Measures with the same style that is drawn, so the right edge holds: for right = 395 and a
    // text 30 wide, x is 365.
    Impresor& derecha(double right, double top, const std::string& s, const TextStyle& st = kBody) {
        return texto(right - PdfBuilder::text_width(s, st), top, s, st);
    }

    void protege(const std::string& password) { b_.set_password(password); }

    void guarda(const std::string& path) {
        cierra_pagina();
        b_.save(path);
    }

private:
    // Any font other than Helvetica ends up as E2, which is enough while the styles use only the
    // regular and the bold face. A third face needs a key here and a font in nueva_pagina.
    static std::string clave(const std::string& base) { return base == "Helvetica" ? "E1" : "E2"; }

    void cierra_pagina() {
        // The first nueva_pagina finds no page to close. In readable mode the queue is empty and
        // the rest does nothing.
        if (!pagina_) return;
        // Callers add fields block by block, not line by line; sorting by top and then x brings
        // the fields of one print line together. Being stable, it keeps the order of calls for
        // pieces at the same spot.
        std::stable_sort(trozos_.begin(), trozos_.end(),
                         [](const Trozo& a, const Trozo& b) { return a.top != b.top ? a.top < b.top : a.x < b.x; });
        for (std::size_t i = 0; i < trozos_.size(); ++i) {
            // Fields share a line only when their tops are exactly equal: the title at 30 and the
            // heading at 34 are two lines, even though they overlap in height.
            const Trozo* siguiente = i + 1 < trozos_.size() && trozos_[i + 1].top == trozos_[i].top ? &trozos_[i + 1] : nullptr;
            bool primero = i == 0 || trozos_[i - 1].top != trozos_[i].top;
            imprime(trozos_[i], primero, siguiente);
        }
        trozos_.clear();
    }

    // One field, its leading blanks from the margin when it opens the line, and
    // the blanks up to the next field of the line.
    void imprime(const Trozo& t, bool primero, const Trozo* siguiente) {
        // The blank is measured in the style of this piece, so the number of blanks for the same
        // gap differs between sizes.
        double blanco = PdfBuilder::text_width(" ", t.style);
        std::u32string s = utf32(t.text);
        double x = t.x;
        if (primero) {
            // With x = 40 and a blank 2.224 wide, 20 / 2.224 rounds down to 8 blanks, and the line
            // starts at 40 - 17.792 = 22.208. Moving x back by whole blanks leaves the visible
            // text exactly at t.x. A field left of the margin gets none.
            int n = int(std::floor((t.x - kMargenIzquierdo) / blanco));
            s.insert(0, std::size_t(std::max(n, 0)), U' ');
            x -= std::max(n, 0) * blanco;
        }
        if (siguiente) {
            double fin = t.x + PdfBuilder::text_width(t.text, t.style);
            // Rounded down so the blanks never reach into the next field: a gap of 10 takes 4
            // blanks of 2.224. What is left over does not add up along the line, as each field
            // sets its own position.
            int n = int(std::floor((siguiente->x - fin) / blanco));
            if (n > 0) s.append(std::size_t(n), U' ');
        }
        // PDF measures up from the bottom edge, so top is turned round here. The baseline lies
        // 0.793 of the size below top, leaving the 0.207 that the FontBBox also reserves under it;
        // at size 16 that is 12.688 points.
        double baseline = pagina_->height() - t.top - (1 - 0.207) * t.style.size;
        pagina_->raw_text(t.x, t.top, "BT /" + clave(t.style.font) + " " + fmt(t.style.size) + " Tf 1 0 0 1 " + fmt(x) + " " +
                     fmt(baseline) + " Tm " + hex_ebcdic(s) + " Tj ET");
    }

    HsbcTexto modo_;
    PdfBuilder b_;
    // Null until the first nueva_pagina; texto uses it unchecked in readable mode.
    PageBuilder* pagina_ = nullptr;
    std::map<std::string, int> fuentes_;
    // Pieces of the open page only, emptied when it closes.
    std::vector<Trozo> trozos_;
};

// ---- Checking account --------------------------------------------------------------

void encabezado_cuenta(Impresor& p, const HsbcCuenta& c) {
    p.texto(40, 30, "HSBC", kTitle);
    p.texto(330, 34, "ESTADO DE CUENTA", kBold);
    p.texto(40, 56, kRazonSocial, kSmall);
    p.texto(40, 80, c.titular, kBold);
    p.texto(230, 80, c.folio, kSmall);
    p.texto(330, 80, "Período del " + c.periodo_del + " al " + c.periodo_al);
    // Address lines fall at 91, 102 and 113, the same tops as the client, RFC and branch lines on
    // the right. In EBCDIC mode each pair therefore becomes one print line, with blanks between
    // the two blocks.
    double top = 91;
    for (const auto& d : c.domicilio) {
        p.texto(40, top, d);
        top += kRow;
    }
    p.texto(330, 91, "NÚMERO DE CLIENTE " + c.cliente);
    p.texto(330, 102, "RFC: " + c.rfc);
    p.texto(330, 113, "Sucursal " + c.sucursal);
    p.texto(330, 130, "NÚMERO DE CUENTA", kBold).texto(440, 130, "CLABE INTERBANCARIA", kBold);
    p.texto(330, 141, c.numero).texto(440, 141, c.clabe);
}

void resumen_cuenta(Impresor& p, const HsbcCuenta& c) {
    p.texto(40, 170, "RESUMEN DEL PERIODO", kBold);
    double top = 186;
    // A missing amount leaves out the whole row and takes no space, so the rows below move up.
    // With all four present they start at 186, 208, 230 and 252, and the last second label, at
    // 261, stays above the table title at 290.
    auto fila = [&](const std::string& etiqueta, const std::string& segunda, const std::optional<std::string>& v) {
        if (!v) return;
        p.texto(40, top, etiqueta);
        p.texto(200, top, "$");
        p.derecha(290, top, *v);
        // The second half of the label sits 9 points lower, on a print line of its own, so the
        // amount shares a line only with the first half.
        if (!segunda.empty()) p.texto(40, top + 9, segunda);
        top += 22;
    };
    fila("Saldo Inicial del", "Periodo", c.saldo_inicial);
    fila("Depósitos/", "Abonos", c.depositos);
    fila("Retiros/Cargos", "", c.retiros);
    fila("Saldo Final del", "Periodo", c.saldo_final);
}

// The column headings go 16 points under the title, and callers start the rows at top + 32 (290
// and 322, 60 and 92). Without headings the rows keep their place and only the gap stays.
void encabezado_tabla(Impresor& p, const HsbcCuenta& c, double top) {
    p.texto(40, top, "DETALLE MOVIMIENTOS " + c.producto + " No. " + c.numero, kBold);
    if (!c.encabezado_columnas) return;
    double t = top + 16;
    p.texto(kHsbcDiaX0 - 4, t, "Día", kBold).texto(kHsbcDescripcionX0, t, "Descripción", kBold);
    p.texto(kHsbcReferenciaX0, t, "Referencia", kBold);
    p.derecha(kHsbcRetiroX1, t, "Retiros", kBold).derecha(kHsbcDepositoX1, t, "Depósitos", kBold);
    p.derecha(kHsbcSaldoX1, t, "Saldo", kBold);
}

int lineas_de(const HsbcMovimiento& m) {
    // The first reference piece shares the line of the movement, while details start one line
    // lower. Two details and four pieces take 1 + max(2, 3) = 4 lines. The empty case is tested
    // apart because size() - 1 is unsigned and would wrap to a huge number.
    return 1 + int(std::max(m.detalle.size(), m.referencia.empty() ? 0 : m.referencia.size() - 1));
}

// Uses as many lines as lineas_de reports, so both must change together. Detail i and reference i
// + 1 get the same top and form one print line in EBCDIC mode.
void movimiento(Impresor& p, const HsbcMovimiento& m, double top, int control) {
    p.texto(kHsbcDiaX0, top, m.dia).texto(kHsbcDescripcionX0, top, m.descripcion);
    if (m.retiro) p.derecha(kHsbcRetiroX1, top, *m.retiro);
    if (m.deposito) p.derecha(kHsbcDepositoX1, top, *m.deposito);
    if (m.saldo) p.derecha(kHsbcSaldoX1, top, *m.saldo);
    // The first movement gets 1001. The number stands to the right of the balance column, which
    // ends at 560, so it is the last field of the line.
    p.texto(kControlX0, top, std::to_string(1000 + control), kSmall);
    for (std::size_t i = 0; i < m.referencia.size(); ++i)
        p.texto(kHsbcReferenciaX0, top + kRow * double(i), m.referencia[i]);
    for (std::size_t i = 0; i < m.detalle.size(); ++i)
        p.texto(kHsbcDescripcionX0, top + kRow * double(i + 1), m.detalle[i]);
}

}  // namespace

// Draws the heading, the summary and the table on the first page, then lays out movements by
// counting print lines and opens pages as they fill. top, filas and pagina follow the current
// page, while control runs on through the whole statement.
void write_hsbc_cuenta(const HsbcCuenta& c, const std::string& path) {
    Impresor p(c.texto);
    if (!c.password.empty()) p.protege(c.password);
    p.nueva_pagina();
    encabezado_cuenta(p, c);
    resumen_cuenta(p, c);
    encabezado_tabla(p, c, 290);
    double top = 322;
    int filas = 0, pagina = 1, control = 0;
    // Draws on whichever page is open, so it has to run before nueva_pagina as well as at the end.
    auto pie = [&] { p.texto(40, 760, kPie, kSmall); };
    for (const auto& m : c.movimientos) {
        int n = lineas_de(m);
        // The limit counts print lines, not movements, and a movement is never split: with 29
        // lines used and a limit of 30, one of two lines moves to the next page. One taller than
        // the limit is still printed whole on a fresh page.
        if (filas + n > c.filas_por_pagina) {
            pie();
            p.nueva_pagina();
            ++pagina;
            p.texto(40, 30, "HSBC", kTitle);
            p.texto(480, 34, "Página " + std::to_string(pagina), kSmall);
            encabezado_tabla(p, c, 60);
            top = 92;
            filas = 0;
        }
        movimiento(p, m, top, ++control);
        top += kRow * n;
        filas += n;
    }
    top += 8;
    // These lines follow the last movement directly and do not count towards filas_por_pagina.
    // After 30 lines on the first page the rows end at 322 + 330 = 652, so they start at 660.
    for (const auto& l : c.despues_de_tabla) {
        p.texto(40, top, l);
        top += kRow;
    }
    pie();
    p.guarda(path);
}

// ---- Credit card ----------------------------------------------------------------------

namespace {

void encabezado_tarjeta(Impresor& p, const HsbcTarjeta& t) {
    p.texto(40, 30, "HSBC", kTitle);
    p.texto(330, 34, "ESTADO DE CUENTA TARJETA DE CRÉDITO", kBold);
    p.texto(40, 56, kRazonSocial, kSmall);
    p.texto(40, 80, t.titular, kBold);
    double top = 91;
    for (const auto& d : t.domicilio) {
        p.texto(40, top, d);
        top += kRow;
    }
    // Four address lines fit above this one, at 91, 102, 113 and 124; a fifth would land on 135
    // too.
    p.texto(40, 135, t.producto + " ", kBold).texto(140, 135, "Categoría: Clásica");
    p.texto(330, 80, "Periodo: " + t.periodo);
    // Without a closing date its place stays empty; the lines below have fixed tops and do not
    // move up.
    if (t.fecha_corte) p.texto(330, 91, "Fecha de corte: " + *t.fecha_corte);
    p.texto(330, 102, "RFC: " + t.rfc);
    p.texto(330, 113, "NÚMERO DE CUENTA: " + t.numero);
    p.texto(330, 124, "NÚMERO DE CUENTA CLABE: " + t.clabe);
}

void resumen_tarjeta(Impresor& p, const HsbcTarjeta& t) {
    double top = 160;
    // Sign and amount are separate fields, while "$" is part of the right-aligned amount, unlike
    // in the account summary. Absent values close up, and all eight rows end with one at 237.
    auto fila = [&](const std::string& etiqueta, const std::string& signo, const std::optional<std::string>& v) {
        if (!v) return;
        p.texto(40, top, etiqueta);
        if (!signo.empty()) p.texto(250, top, signo);
        p.derecha(330, top, "$" + *v);
        top += kRow;
    };
    fila("Adeudo del periodo anterior", "=", t.adeudo_anterior);
    fila("Cargos regulares (no a meses)", "+", t.cargos_regulares);
    fila("Cargos y compras a meses (capital) 1", "+", t.cargos_meses);
    fila("Monto de intereses 2", "+", t.intereses);
    fila("Monto de comisiones", "+", t.comisiones);
    fila("IVA de intereses y comisiones", "+", t.iva);
    fila("Pagos y abonos", "-", t.pagos_abonos);
    fila("Saldo deudor total:", "", t.saldo_deudor);
    // Has a fixed place, below the last possible summary row at 237 and above the sections that
    // start at 270, so it does not depend on how many rows were printed.
    if (t.pago_no_intereses) {
        p.texto(370, 246, "PAGO PARA NO GENERAR INTERESES", kBold);
        p.texto(370, 257, "(3)").texto(470, 257, "=").derecha(560, 257, "$" + *t.pago_no_intereses, kBold);
    }
}

}  // namespace

// Everything goes on one page: top only grows and no lines are counted, so the lists must be short
// enough to end above the footer at 760.
void write_hsbc_tarjeta(const HsbcTarjeta& t, const std::string& path) {
    Impresor p(t.texto);
    p.nueva_pagina();
    encabezado_tarjeta(p, t);
    resumen_tarjeta(p, t);
    double top = 270;
    // With no instalments the heading goes too, and the movements start at 270. Two instalments
    // push them to 270 + 14 + 22 + 10 = 316.
    if (!t.mensualidades.empty()) {
        p.texto(40, top, "COMPRAS Y CARGOS DIFERIDOS A MESES", kBold);
        top += 14;
        for (const auto& m : t.mensualidades) {
            p.texto(40, top, m.fecha).texto(110, top, m.descripcion);
            p.derecha(360, top, "$" + m.total).derecha(430, top, "$" + m.pendiente).derecha(500, top, "$" + m.cuota);
            p.texto(520, top, m.numero + " de " + m.de);
            top += kRow;
        }
        top += 10;
    }
    p.texto(40, top, "DESGLOSE DE MOVIMIENTOS", kBold);
    top += 12;
    // Takes the last four characters, "9012" for the default number. numero needs at least four,
    // as the unsigned subtraction would wrap and substr would throw.
    p.texto(40, top, "Tarjeta titular " + t.numero.substr(t.numero.size() - 4), kBold);
    top += 14;
    for (const auto& f : t.filas) {
        // The optional lines above and below take a full row each, so a movement with both uses 33
        // points.
        if (f.arriba) {
            p.texto(180, top, *f.arriba);
            top += kRow;
        }
        p.texto(40, top, f.fecha).texto(110, top, f.fecha_cargo);
        if (!f.descripcion.empty()) p.texto(180, top, f.descripcion);
        p.texto(490, top, f.signo).derecha(560, top, "$" + f.importe);
        top += kRow;
        if (f.moneda_extranjera) {
            p.texto(180, top, *f.moneda_extranjera);
            top += kRow;
        }
    }
    p.texto(40, 760, kPie, kSmall);
    p.guarda(path);
}

}  // namespace quelmora::fixtures
