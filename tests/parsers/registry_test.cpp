// Parser registry: manual selection, names in order, first-match detection, scan refusal.
// The parsers here are stand-ins registered by the test itself; they accept
// only texts carrying their own marker, so issuers registered before them are
// never taken for them.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "core/errors.h"
#include "parsers/base.h"

namespace quelmora {
namespace {

// The three names differ from the real issuers' names. The accented one serves to show that
// selection folds case in "Í" but does not treat "i" as "í".
constexpr const char* UNO = "Prueba Registro Uno";
constexpr const char* DOS = "Prueba Registro Dos";
constexpr const char* ACENTO = "Prueba Bajío";

constexpr std::string_view MARCA_AMBOS = "<<marca de prueba: ambos>>";
constexpr std::string_view MARCA_DOS = "<<marca de prueba: solo dos>>";

// Parsing ignores the path and opens no file; the returned bank name is enough to tell which class
// was chosen.
class StandIn : public BankParser {
public:
    explicit StandIn(std::string name) : name_(std::move(name)) {}
    // The view points into this object, so it is valid only while the parser lives. One-line
    // checks on a temporary pointer work because the comparison ends before the pointer is
    // released.
    std::string_view name() const override { return name_; }
    Statement parse(const std::string&) override {
        Statement s;
        s.banco = name_;
        return s;
    }

private:
    std::string name_;
};

// Records what a detection function was asked. The counters are never reset, so a test must read
// the value beforehand and compare the difference.
struct Probe {
    int calls = 0;
    std::string last_text;
};
Probe uno_probe, dos_probe;

bool has(std::string_view text, std::string_view mark) { return text.find(mark) != std::string_view::npos; }

// The factory lambda keeps the pointer, not a copy of the characters, so the name must outlive the
// registry entry. The callers pass constants or literals, which do. Each call of the factory
// builds a new parser.
ParserClass stand_in(const char* name, std::function<bool(std::string_view)> detect) {
    return ParserClass{name, std::move(detect), [name] { return std::unique_ptr<BankParser>(new StandIn(name)); }};
}

// Registers the stand-ins once per process and gives their names in order.
const std::vector<std::string>& stand_ins() {
    static const std::vector<std::string> names = [] {
        register_parser(stand_in(UNO, [](std::string_view t) {
            ++uno_probe.calls;
            // Copied, because the view is only known to be valid during the call.
            uno_probe.last_text = std::string(t);
            return has(t, MARCA_AMBOS);
        }));
        register_parser(stand_in(DOS, [](std::string_view t) {
            ++dos_probe.calls;
            return has(t, MARCA_AMBOS) || has(t, MARCA_DOS);
        }));
        // Never accepts a text, so this class can be reached by name only.
        register_parser(stand_in(ACENTO, [](std::string_view) { return false; }));
        return std::vector<std::string>{UNO, DOS, ACENTO};
    }();
    return names;
}

// Runs the action and returns the text of the expected exception. The handler for E comes first,
// since the general handler would otherwise catch it too. Another standard exception, or none,
// records a failure and returns an empty string, so the caller's comparison normally fails as
// well.
template <class E>
std::string message_of(const std::function<void()>& f) {
    try {
        f();
    } catch (const E& e) {
        return e.what();
    } catch (const std::exception& e) {
        ADD_FAILURE() << "unexpected failure: " << e.what();
        return {};
    }
    ADD_FAILURE() << "no failure";
    return {};
}

// The count is in pieces, not bytes: 39 times "é" is 39 characters but 78 bytes in UTF-8, which
// the scan test depends on.
std::string repeat(std::string_view piece, int n) {
    std::string out;
    for (int i = 0; i < n; ++i) out += piece;
    return out;
}

const std::string SCAN_MESSAGE =
    "El PDF no tiene capa de texto (parece escaneado). Requiere OCR previo; no está soportado.";

TEST(Registry, NamesInRegistrationOrder) {
    const auto& mine = stand_ins();
    auto names = parser_names();
    auto first = std::find(names.begin(), names.end(), mine.front());
    // If the name is missing, the distance is 0 and the test stops here, before the next line
    // builds a range past the end.
    ASSERT_GE(std::distance(first, names.end()), std::ptrdiff_t(mine.size()));
    EXPECT_EQ(std::vector<std::string>(first, first + std::ptrdiff_t(mine.size())), mine);
    EXPECT_EQ(parser_names(), names);

    std::string joined;
    for (const auto& n : names) joined += (joined.empty() ? "" : ", ") + n;
    EXPECT_EQ(parser_names_joined(), joined);

    auto classes = registered_parsers();
    // Fatal, because the loop indexes both lists with the same position.
    ASSERT_EQ(classes.size(), names.size());
    for (std::size_t i = 0; i < names.size(); ++i) EXPECT_EQ(classes[i].name, names[i]);
}

TEST(Registry, ManualSelectionTrimsAndIgnoresCaseButKeepsAccents) {
    stand_ins();
    // White space at both ends, including tabs and line breaks, is ignored, and so is case, also
    // for the accented letter.
    struct Case {
        const char* typed;
        const char* chosen;
    };
    const Case cases[] = {
        {" prueba registro uno ", UNO},
        {"\tPRUEBA REGISTRO DOS\n", DOS},
        {"Prueba Registro Dos", DOS},
        {"PRUEBA BAJÍO", ACENTO},
        {"  prueba bajío", ACENTO},
    };
    for (const auto& c : cases) {
        auto p = get_parser_by_name(c.typed);
        ASSERT_NE(p, nullptr) << c.typed;
        EXPECT_EQ(p->name(), c.chosen) << c.typed;
    }
    // Both temporary pointers are alive during the comparison, so equal addresses could only mean
    // a shared object.
    EXPECT_NE(get_parser_by_name(UNO), get_parser_by_name(UNO));  // a new object each time
}

TEST(Registry, UnknownNameRepeatsItAsTyped) {
    stand_ins();
    // These show the limits of the matching: a missing accent, missing inner spaces and a blank
    // name are all unknown. The message must quote the input untrimmed, as in '  Banco Fantasma '.
    const char* unknown[] = {"  Banco Fantasma ", "prueba bajio", "pruebaregistrouno", " "};
    for (const char* typed : unknown)
        EXPECT_EQ(message_of<ValueError>([&] { get_parser_by_name(typed); }),
                  "Banco '" + std::string(typed) + "' no reconocido. Bancos soportados: " + parser_names_joined());
}

TEST(Registry, DetectionTakesTheFirstRegisteredClassThatAccepts) {
    stand_ins();
    // The spaces and the line break at the ends are there to show that detection gets them too.
    const std::string both = "  ESTADO DE CUENTA " + std::string(MARCA_AMBOS) + " PERIODO DEL 1 AL 30 \n";
    int dos_before = dos_probe.calls;
    auto p = get_parser_for_text(both);
    EXPECT_EQ(p->name(), UNO);
    EXPECT_EQ(dos_probe.calls, dos_before) << "a later class was asked";
    EXPECT_EQ(uno_probe.last_text, both) << "detection receives the untrimmed text";

    const std::string only_dos = "ESTADO DE CUENTA " + std::string(MARCA_DOS) + " PERIODO DEL 1 AL 30";
    EXPECT_EQ(get_parser_for_text(only_dos)->name(), DOS);
    EXPECT_EQ(dos_probe.calls, dos_before + 1);

    EXPECT_EQ(get_parser_for_text(only_dos, " prueba registro uno ")->name(), UNO);
}

TEST(Registry, UnrecognisedIssuer) {
    stand_ins();
    // Three copies make 75 characters, enough to get past the scan check, so the failure comes
    // from recognition.
    EXPECT_EQ(message_of<ValueError>([] { get_parser_for_text(repeat("TEXTO SIN BANCO CONOCIDO ", 3)); }),
              "No se reconoció el banco emisor automáticamente. Bancos soportados: " + parser_names_joined() +
                  ". Puedes forzar uno con la selección manual de banco (--banco en CLI o el selector de la interfaz).");
}

// A text needs at least 40 characters once its ends are trimmed. The marker's 29 plus 10 is
// refused and plus 11 is accepted; an inner space counts, so 29 + 1 + 10 also passes. A short text
// with an unknown bank must report the scan, which proves that this check comes first.
TEST(Registry, ScansAreRefusedBeforeAnySelection) {
    stand_ins();
    const std::string marked = std::string(MARCA_DOS);  // 29 characters
    struct Case {
        std::string text;
        const char* banco;
        bool refused;
    };
    const Case cases[] = {
        {" \n" + repeat("é", 39) + "\t ", UNO, true},
        {repeat("é", 40), UNO, false},
        {repeat("\uE000", 40), UNO, false},
        {"", UNO, true},
        {repeat("x", 39), "banco desconocido", true},
        {marked + repeat("ñ", 10), "", true},
        {marked + repeat("ñ", 11), "", false},
        {"\n\n" + marked + " " + repeat("ñ", 10) + "\n\n", "", false},
    };
    for (const auto& c : cases) {
        if (c.refused) {
            EXPECT_EQ(message_of<ScannedPDFError>([&] { get_parser_for_text(c.text, c.banco); }), SCAN_MESSAGE)
                << c.text;
        } else {
            EXPECT_NE(get_parser_for_text(c.text, c.banco), nullptr) << c.text;
        }
    }
}

// The issuers in the order in which their detection rules are tried.
const std::vector<std::string> ISSUER_ORDER = {"Banorte",  "BBVA",   "Inbursa", "Mercado Pago", "Azteca",
                                               "Santander", "Mifel", "Banamex", "Banregio",     "Monex",
                                               "Scotiabank", "BanBajío", "HSBC", "Nu"};

TEST(Registry, IssuersKeepTheirFixedOrder) {
    std::vector<std::string> issuers;
    for (const auto& n : parser_names())
        if (std::find(ISSUER_ORDER.begin(), ISSUER_ORDER.end(), n) != ISSUER_ORDER.end()) issuers.push_back(n);
    ASSERT_FALSE(issuers.empty());
    EXPECT_EQ(issuers.front(), "Banorte");
    // Built from the reference list, with each present issuer once. A wrong order or a duplicate
    // makes the lists differ, whereas an issuer that is not registered does not.
    std::vector<std::string> expected;
    for (const auto& n : ISSUER_ORDER)
        if (std::find(issuers.begin(), issuers.end(), n) != issuers.end()) expected.push_back(n);
    EXPECT_EQ(issuers, expected) << "an issuer is out of order or registered twice";
    // Each class builds a parser that answers to the name it was registered under.
    for (const auto& c : registered_parsers()) {
        if (std::find(ISSUER_ORDER.begin(), ISSUER_ORDER.end(), c.name) != ISSUER_ORDER.end()) {
            EXPECT_EQ(c.create()->name(), c.name);
        }
    }
}

TEST(Registry, ManualSelectionOfTheIssuers) {
    struct Case {
        const char* typed;
        const char* chosen;  // nullptr: not recognised
    };
    // The whole name must match: "Banco Azteca" and "mercadopago" fail although they resemble
    // registered names.
    const Case cases[] = {
        {" bbva ", "BBVA"},          {"\tBBVA\n", "BBVA"},         {"BANBAJÍO", "BanBajío"},
        {"banbajío", "BanBajío"},    {"banbajio", nullptr},        {"MERCADO PAGO", "Mercado Pago"},
        {"mercadopago", nullptr},    {" azteca", "Azteca"},        {"MIFEL ", "Mifel"},
        {"Banco Azteca", nullptr},
    };
    for (const auto& c : cases) {
        if (!c.chosen) {
            EXPECT_EQ(message_of<ValueError>([&] { get_parser_by_name(c.typed); }),
                      "Banco '" + std::string(c.typed) + "' no reconocido. Bancos soportados: " + parser_names_joined());
            continue;
        }
        auto p = get_parser_by_name(c.typed);
        ASSERT_NE(p, nullptr) << c.typed;
        EXPECT_EQ(p->name(), c.chosen) << c.typed;
    }
}

// The local class overrides only parse, so the name comes from the base class.
TEST(Registry, ParserWithoutANameOfItsOwnIsGeneric) {
    struct SinNombre : BankParser {
        Statement parse(const std::string&) override { return {}; }
    };
    EXPECT_EQ(SinNombre().name(), "generic");
}

TEST(Registry, RegistrationHandsTheClassBackAndRefusesIncompleteOnes) {
    // The detection function is null while the factory is present, so the refusal can only be
    // about detection.
    ParserClass incompleta{"Prueba Incompleta", nullptr, [] { return std::unique_ptr<BankParser>(); }};
    EXPECT_THROW(register_parser(incompleta), std::invalid_argument);
    auto names = parser_names();
    // Refusal must leave the registry unchanged, not throw after adding the entry.
    EXPECT_EQ(std::find(names.begin(), names.end(), "Prueba Incompleta"), names.end());

    // This entry stays registered for the rest of the process; its detector always refuses, so it
    // cannot take a text from another parser.
    ParserClass completa = stand_in("Prueba Devuelta", [](std::string_view) { return false; });
    ParserClass devuelta = register_parser(completa);
    EXPECT_EQ(devuelta.name, "Prueba Devuelta");
    EXPECT_EQ(parser_names().back(), "Prueba Devuelta");
}

}  // namespace
}  // namespace quelmora
