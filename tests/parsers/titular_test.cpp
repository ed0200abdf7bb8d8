// Holder name from the top lines of a statement: folio, right column, refusals, window.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "parsers/titular.h"

namespace quelmora {
namespace {

using pdf::Line;
using pdf::Word;

// One word and its left edge, the coordinate that decides whether it belongs to the right column.
struct Pos {
    const char* text;
    double x0;
};

// A line of words at the given left edges.
Line at(std::initializer_list<Pos> words) {
    Line l;
    l.page = 1;
    // Width and height are fixed, so the tests using this helper differ only in text and left
    // edge.
    for (const auto& w : words) l.words.push_back(Word{w.text, w.x0, w.x0 + 20, 50, 60});
    return l;
}

// A line whose words start at x0 = 40 and sit 30 points apart.
Line line(const std::string& text) {
    Line l;
    l.page = 1;
    double x = 40;
    std::size_t pos = 0;
    while (pos < text.size()) {
        std::size_t end = text.find(' ', pos);
        if (end == std::string::npos) end = text.size();
        // An empty piece between two blanks adds no word and doesn't advance x. The ninth word
        // starts at 280 and a tenth would start at 310, past the default right-column edge of 300,
        // so keep sample lines to nine words.
        if (end > pos) l.words.push_back(Word{text.substr(pos, end - pos), x, x + 25, 50, 60}), x += 30;
        pos = end + 1;
    }
    return l;
}

std::optional<std::string> first_of(std::initializer_list<std::string> texts) {
    std::vector<Line> lines;
    for (const auto& t : texts) lines.push_back(line(t));
    return titular_probable(lines);
}

// The cut at 300 has to come before the refusal check: "Cuenta" at 340 would otherwise rule out
// the whole line.
TEST(TitularProbable, FolioAndRightColumnAreDropped) {
    std::vector<Line> lines = {at({{"1", 20},
                                   {"EMPRESA", 40},
                                   {"DEL", 100},
                                   {"NORTE", 130},
                                   {"SA", 170},
                                   {"DE", 190},
                                   {"CV", 210},
                                   {"No.", 320},
                                   {"Cuenta", 340},
                                   {"0123456789", 380}})};
    EXPECT_EQ(titular_probable(lines), "EMPRESA DEL NORTE SA DE CV");
}

TEST(TitularProbable, LineShapes) {
    struct Case {
        const char* text;
        std::optional<std::string> expected;
    };
    // Single digits at the start are dropped, but "12" refuses the line. Street words match whole
    // words, so AVILA passes where AV fails, while CUENTA also matches inside CUENTAHABIENTE.
    // Eight characters are enough and seven are not, counted as characters and not as UTF-8 bytes.
    // One lower-case letter refuses, even an accented one. The initials and the ÜÜ line are long
    // enough but have no word above two characters.
    const Case cases[] = {
        {"EMPRESA DEL NORTE SA DE CV", "EMPRESA DEL NORTE SA DE CV"},
        {"Empresa del Norte", std::nullopt},
        {"JUAN PéREZ LOPEZ", std::nullopt},
        {"CALLE 5 DE MAYO", std::nullopt},
        {"AV REFORMA NORTE", std::nullopt},
        {"AVILA CAMACHO JUAN", "AVILA CAMACHO JUAN"},
        {"CUENTAHABIENTE JUAN PEREZ", std::nullopt},
        {"JUAN PEREZ -", "JUAN PEREZ"},
        {"- JUAN PEREZ, -", "JUAN PEREZ"},
        {"1 2 3 EMPRESA DEL NORTE", "EMPRESA DEL NORTE"},
        {"1 EMPRESA DEL NORTE", "EMPRESA DEL NORTE"},
        {"12 EMPRESA DEL NORTE", std::nullopt},
        {"ANA RUIZ", "ANA RUIZ"},
        {"ANA RUI", std::nullopt},
        {"ÁNGEL ÑU", "ÁNGEL ÑU"},
        {"ÁNGEL Ñ", std::nullopt},  // seven characters, nine bytes
        {"J. R. ÑÚÑEZ", "J. R. ÑÚÑEZ"},
        {"A. B. C. D. E.", std::nullopt},
        {"ÜÜ ÜÜ ÜÜ ÜÜ", std::nullopt},
        {"NU MÉXICO SA DE CV", "NU MÉXICO SA DE CV"},
    };
    for (const auto& c : cases) EXPECT_EQ(titular_probable({line(c.text)}), c.expected) << "line: '" << c.text << "'";
}

// "JUAN PEREZ" is accepted by itself, so each refusal here is due to the added word. Refusal texts
// are put after the name and street words before it.
TEST(TitularProbable, EveryRefusalTextAndStreetWordRefuses) {
    const char* refusals[] = {"ESTADO DE CUENTA", "PAGINA",   "PÁGINA",     "RESUMEN",       "SUCURSAL",
                              "PERIODO",          "TU PAGO",  "CUENTA",     "TARJETA",       "BANCO",
                              "CLABE",            "RFC",      "TOTAL",      "INFORMACION",   "INFORMACIÓN",
                              "DETALLE",          "SALDO",    "MONEDA",     "CLIENTE",       "CONTRIBUYENTE",
                              "REGISTRO FEDERAL", "COMISION", "COMISIÓN",   "INTERES",       "INTERÉS",
                              "FECHA",            "IMPORTE",  "MOVIMIENTO"};
    for (const char* r : refusals)
        EXPECT_EQ(titular_probable({line(std::string("JUAN PEREZ ") + r)}), std::nullopt) << r;
    const char* streets[] = {"BLVD",  "BLVD.", "AV",      "AV.",      "AVE",  "AVE.",  "AVENIDA", "CALLE", "CALZ",
                             "CALZ.", "CARR",  "CARR.",   "CARRETERA", "PRIV", "PRIV.", "PROL",    "PROL.", "COL",
                             "COL.",  "ANDADOR", "CIRCUITO", "CTO",    "CTO.", "CAMINO", "PASEO"};
    for (const char* s : streets)
        EXPECT_EQ(titular_probable({line(std::string(s) + " JUAN PEREZ")}), std::nullopt) << s;
}

// An excluded text needs to match only part of the line, and the search then moves on to the next
// line. The comparison doesn't fold case, so "nu méxico" excludes nothing.
TEST(TitularProbable, ExcluirUsesExactCapitals) {
    std::vector<Line> lines = {line("NU MÉXICO SA DE CV"), line("MARIA LOPEZ GARZA")};
    EXPECT_EQ(titular_probable(lines, 16, 300.0, {"NU MÉXICO", "NU MEXICO"}), "MARIA LOPEZ GARZA");
    EXPECT_EQ(titular_probable(lines, 16, 300.0, {"nu méxico"}), "NU MÉXICO SA DE CV");
}

// A word starting exactly at the edge is cut. At 299.9 it stays in the line, and its digits and
// lower-case letter refuse the name.
TEST(TitularProbable, RightColumnEdgeIsStrict) {
    auto with_label_at = [](double x) { return std::vector<Line>{at({{"JUAN", 40}, {"PEREZ", 80}, {"No.123", x}})}; };
    EXPECT_EQ(titular_probable(with_label_at(300.0)), "JUAN PEREZ");
    EXPECT_EQ(titular_probable(with_label_at(299.9)), std::nullopt);
    EXPECT_EQ(titular_probable(with_label_at(250.0), 16, 250.0), "JUAN PEREZ");
}

TEST(TitularProbable, FirstAcceptableLineOfTheWindow) {
    EXPECT_EQ(first_of({"ESTADO DE CUENTA", "Periodo del 1 al 31", "JUAN PEREZ LOPEZ", "MARIA LOPEZ GARZA"}),
              "JUAN PEREZ LOPEZ");

    // Index 16 holds the one acceptable line, just outside the default window of 16. The second
    // argument is the number of lines to look at and the fifth is the index to start from.
    std::vector<Line> lines(20, line("ESTADO DE CUENTA"));
    lines[16] = line("JUAN PEREZ LOPEZ");
    EXPECT_EQ(titular_probable(lines), std::nullopt);           // lines 0..15
    EXPECT_EQ(titular_probable(lines, 17), "JUAN PEREZ LOPEZ");  // lines 0..16
    EXPECT_EQ(titular_probable(lines, 1, 300.0, {}, 16), "JUAN PEREZ LOPEZ");
    EXPECT_EQ(titular_probable(lines, 16, 300.0, {}, 17), std::nullopt);
    EXPECT_EQ(titular_probable(lines, 16, 300.0, {}, 20), std::nullopt);
    // A start at or past the end must give an empty result without reading beyond the vector.
    EXPECT_EQ(titular_probable(lines, 16, 300.0, {}, 1000), std::nullopt);
    // The largest size_t plus 3 wraps around to 2, which would put the window's end before its
    // start. Finding index 16 shows that the count is limited without that overflow.
    EXPECT_EQ(titular_probable(lines, static_cast<std::size_t>(-1), 300.0, {}, 3), "JUAN PEREZ LOPEZ");
    EXPECT_EQ(titular_probable({}), std::nullopt);
}

}  // namespace
}  // namespace quelmora
