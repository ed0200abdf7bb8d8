// Client catalogue: normalising rules, lookups, the file layout and crash-safe saving.
#include "vault/clientes.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <random>
#include <thread>

#include "core/regex.h"
#include "vault/files.h"
#include "vault_fixtures.h"

namespace quelmora::vault {
namespace {

using namespace testing;
using nlohmann::json;

// The platform's text line end, which the catalogue file uses.
#ifdef _WIN32
const std::string NL = "\r\n";
#else
const std::string NL = "\n";
#endif

struct TextCase {
    std::string in;
    std::string out;
};

TEST(NormalizarCuenta, KeepsOnlyAsciiLettersAndDigitsInUpperCase) {
    // Anything but ASCII letters and digits is dropped, not converted: full-width digits vanish,
    // and of a masked number the visible digits remain. Letters of a label do stay, so "clabe:
    // 0121 8000" gives "CLABE01218000".
    const std::vector<TextCase> cases = {
        {"0123 4567 89", "0123456789"}, {"0123456789", "0123456789"}, {"ab-12", "AB12"},
        {"**** **** 1234", "1234"},     {"ÑÓ–·", ""},                 {"０１２", ""},
        {"", ""},                       {"clabe: 0121 8000", "CLABE01218000"},
    };
    for (const auto& c : cases) EXPECT_EQ(normalizar_cuenta(c.in), c.out) << c.in;
}

TEST(NormalizarCliente, UnifiesSpellingsOfOneCompany) {
    // Accents, ligatures and full-width forms are reduced to plain capitals, punctuation goes and
    // runs of blanks shrink to one. Single letters standing side by side are joined, so "S A DE C
    // V" becomes "SA DE CV". "S. de P.R." also loses its "de" and becomes "SPR".
    const std::vector<TextCase> cases = {
        {"Servicios Ópticos, S.A. de C.V.", "SERVICIOS OPTICOS SA DE CV"},
        {"SERVICIOS OPTICOS S A DE C V", "SERVICIOS OPTICOS SA DE CV"},
        {"Servicios Opticos SA de CV", "SERVICIOS OPTICOS SA DE CV"},
        {"S. de P.R. de R.L.", "SPR DE RL"},
        {"Agro S. de PR de R.L.", "AGRO SPR DE RL"},
        {"Grupo S.A.P.I. de C.V.", "GRUPO SAPI DE CV"},
        {"Transportes S.A.S.", "TRANSPORTES SAS"},
        {"Despacho Lopez S.C.", "DESPACHO LOPEZ SC"},
        {"Amigos del Bosque A.C.", "AMIGOS DEL BOSQUE AC"},
        {"Granja S.P.R.", "GRANJA SPR"},
        {"Auditores C.P.A.", "AUDITORES CPA"},
        {"Ñandú  Comercial\t\n", "NANDU COMERCIAL"},
        {"ﬁnanzas ＡＢＣ", "FINANZAS ABC"},
        // Words of the name are left alone: the letters must stand alone to be joined.
        {"ISA AC ASESORES", "ISA AC ASESORES"},
        {"Casa S A Lopez", "CASA SA LOPEZ"},
        {"  ., ", ""},
        {"", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(normalizar_cliente(c.in), c.out) << c.in;
}

class Catalogo : public ::testing::Test {
protected:
    ScratchDir dir;
    fs::path archivo() const { return dir.path() / "_clientes.json"; }
    // Puts the text in place first and then loads it, so the catalogue starts from a file as
    // someone might have edited it.
    CatalogoClientes hand_made(const std::string& text) {
        write_file(archivo(), text);
        return CatalogoClientes::cargar(dir.path());
    }
};

TEST_F(Catalogo, LooksUpObjectAndTextEntriesByNormalisedAccount) {
    // An entry may be an object with a client or just a text. The unusable ones have an empty
    // name, no name, a name that is not text, or a key not in normal form: asking for "12-34"
    // looks up "1234", which the file does not hold.
    auto c = hand_made(R"({"cuentas": {
        "0123456789": {"cliente": "ACME", "banco": "BBVA", "actualizado": "2024-01-01 00:00:00"},
        "AB12": "Ópticos del Norte",
        "12-34": "NO NORMALIZADA",
        "5555": {"cliente": "", "banco": "X"},
        "6666": "",
        "7777": {"banco": "X"},
        "8888": {"cliente": 42}
    }, "version": 1})");
    EXPECT_EQ(c.cliente("0123 4567 89"), "ACME");
    EXPECT_EQ(c.cliente("ab-12"), "Ópticos del Norte");
    for (const char* absent : {"12-34", "1234", "5555", "6666", "7777", "8888", "0000"}) {
        EXPECT_EQ(c.cliente(absent), std::nullopt) << absent;
        EXPECT_FALSE(c.contiene(absent)) << absent;
    }
    EXPECT_TRUE(c.contiene("AB-12"));
    // The size counts all the stored keys, including the five that no lookup finds.
    EXPECT_EQ(c.size(), 7u);
    // The plain view holds only the accounts a lookup finds: a key that is not in normal form is left out.
    EXPECT_EQ(c.como_mapa(), (MapaClientes{{"0123456789", "ACME"}, {"AB12", "Ópticos del Norte"}}));
    // Reading unusable entries does not count as a change, so a later save would not rewrite the
    // file because of them.
    EXPECT_FALSE(c.dirty());
}

// Some Windows editors save UTF-8 with a byte-order mark; such a hand edit must not
// read as an empty catalogue.
TEST_F(Catalogo, ReadsAHandEditSavedWithAByteOrderMark) {
    auto c = hand_made("\xEF\xBB\xBF{\"cuentas\": {\"1\": \"Peña\"}}");
    EXPECT_EQ(c.cliente("1"), "Peña");
}

TEST_F(Catalogo, DefinitionKeepsOrReplacesTheBank) {
    auto c = hand_made(R"({"cuentas": {"1111": {"cliente": "A", "banco": "BBVA", "x": 1}, "2222": "TEXTO"}})");
    struct Case {
        std::string cuenta;
        std::optional<std::string> banco;
        std::string banco_guardado;
    };
    // The cases run in order on one catalogue. Account 1111 therefore keeps BBVA through two
    // redefinitions before the third replaces it.
    const std::vector<Case> cases = {
        {"1111", std::nullopt, "BBVA"},  // kept
        {"1111", "", "BBVA"},            // an empty bank also keeps it
        {"1111", "Banorte", "Banorte"},  // replaced
        {"2222", std::nullopt, ""},      // text entry becomes an object
        {"3333", "Nu", "Nu"},            // new
    };
    const Regex stamp(R"(\d{4}-\d{2}-\d{2} \d{2}:\d{2}:\d{2})");
    for (const auto& k : cases) {
        ASSERT_TRUE(c.definir(k.cuenta, "  Cliente Nuevo \t", k.banco)) << k.cuenta;
        EXPECT_EQ(c.cliente(k.cuenta), "Cliente Nuevo");
        // serializar gives the text without saving, so the stored members can be checked while the
        // file stays as it was.
        json entry = json::parse(c.serializar())["cuentas"][k.cuenta];
        EXPECT_EQ(entry["banco"], k.banco_guardado) << k.cuenta;
        // The three are client, bank and time of update; the "x" of account 1111 is gone.
        EXPECT_EQ(entry.size(), 3u) << "unknown members are dropped on redefinition";
        EXPECT_TRUE(stamp.match_full(entry["actualizado"].get<std::string>()));
    }
    EXPECT_TRUE(c.dirty());
}

TEST_F(Catalogo, RefusesEmptyKeyOrNameWithoutChangingAnything) {
    auto c = hand_made(R"({"cuentas": {"1111": "A"}})");
    // The second key consists of characters that normalising drops, so it ends up as empty as the
    // first. The last name is empty once trimmed.
    for (auto [cuenta, cliente] : std::vector<std::pair<std::string, std::string>>{
             {"", "X"}, {"ÑÑ-..", "X"}, {"1111", ""}, {"1111", " \t "}}) {
        EXPECT_FALSE(c.definir(cuenta, cliente)) << cuenta << "/" << cliente;
    }
    EXPECT_EQ(c.cliente("1111"), "A");
    EXPECT_FALSE(c.dirty());
}

TEST_F(Catalogo, ForgettingMarksDirtyOnlyWhenSomethingWasRemoved) {
    auto c = hand_made(R"({"cuentas": {"1111": "A"}})");
    c.olvidar("9999");
    EXPECT_FALSE(c.dirty());
    // Forgetting normalises the account as a lookup does, so "11-11" removes "1111".
    c.olvidar("11-11");
    EXPECT_TRUE(c.dirty());
    EXPECT_EQ(c.size(), 0u);
}

TEST_F(Catalogo, FileIsWrittenByteForByte) {
    // The members are out of order on purpose, to show that saving sorts them by their bytes: "Éx"
    // comes after "E". An entry that is not redefined keeps unknown members such as "notas", and a
    // text entry stays text.
    auto c = hand_made(
        "{\"version\": 1, \"cuentas\": {\"9999\": {\"cliente\": \"BORRAR\"},"
        " \"Éx\": \"y\", \"0123456789\": {\"notas\": \"a\\tb\\u0001\", \"cliente\": \"Peña \\\"Hnos\\\" \\\\ S.A.\","
        " \"banco\": \"BBVA\", \"actualizado\": \"2024-05-01 10:00:00\"}, \"E\": {}, \"ABC1\": \"Ópticos del Norte\"}}");
    // Removing an entry also marks the catalogue as changed; without a change, guardar would write
    // nothing.
    c.olvidar("9999");
    c.guardar();
    const std::string& nl = NL;
    // The layout is fixed: two blanks per level, accented letters as they are, control characters
    // escaped and no line end after the last brace.
    std::string expected = "{" + nl + "  \"cuentas\": {" + nl + "    \"0123456789\": {" + nl +
                           "      \"actualizado\": \"2024-05-01 10:00:00\"," + nl + "      \"banco\": \"BBVA\"," + nl +
                           "      \"cliente\": \"Peña \\\"Hnos\\\" \\\\ S.A.\"," + nl + "      \"notas\": \"a\\tb\\u0001\"" +
                           nl + "    }," + nl + "    \"ABC1\": \"Ópticos del Norte\"," + nl + "    \"E\": {}," + nl +
                           "    \"Éx\": \"y\"" + nl + "  }," + nl + "  \"version\": 1" + nl + "}";
    EXPECT_EQ(read_file(archivo()), expected);
    EXPECT_FALSE(c.dirty());
}

TEST_F(Catalogo, EmptiedCatalogueIsWrittenWithAnEmptyObject) {
    auto c = hand_made(R"({"cuentas": {"1": "A"}, "version": 1})");
    c.olvidar("1");
    c.guardar();
    EXPECT_EQ(read_file(archivo()), "{" + NL + "  \"cuentas\": {}," + NL + "  \"version\": 1" + NL + "}");
}

TEST_F(Catalogo, SavingWritesOnlyWhenChangedAndCreatesTheRoot) {
    // Two folder levels are missing, and the save has to create both.
    fs::path root = dir.path() / "nueva" / "boveda";
    auto c = CatalogoClientes::cargar(root);
    c.guardar();
    EXPECT_FALSE(fs::exists(root)) << "an unchanged catalogue writes nothing";
    ASSERT_TRUE(c.definir("0123", "ACME", "BBVA"));
    c.guardar();
    auto again = CatalogoClientes::cargar(root);
    EXPECT_EQ(again.como_mapa(), (MapaClientes{{"0123", "ACME"}}));
    EXPECT_EQ(tree(root), std::vector<std::string>{"_clientes.json"}) << "no temporary file is left behind";
}

TEST_F(Catalogo, MalformedFileReadsEmptyAndIsKeptBeforeTheNextSave) {
    // Broken JSON, JSON without a usable "cuentas" object, bytes that are no text and an empty
    // file are all treated alike: the catalogue loads as empty and the old content is set aside on
    // saving.
    const std::vector<std::string> malformed = {
        "{\"cuentas\": {\"1\": \"A\"",  // cut short by a bad hand edit
        "[1, 2]",
        "{\"version\": 1}",
        "{\"cuentas\": [\"1\"]}",
        "\xFF\xFE garbage",
        "",
    };
    for (const auto& text : malformed) {
        // A new vault per case, so that a file set aside earlier is not counted again.
        ScratchDir vault;
        write_file(vault.path() / "_clientes.json", text);
        auto c = CatalogoClientes::cargar(vault.path());
        EXPECT_EQ(c.size(), 0u) << text;
        ASSERT_TRUE(c.definir("0123", "ACME"));
        c.guardar();
        EXPECT_EQ(CatalogoClientes::cargar(vault.path()).cliente("0123"), "ACME") << text;
        std::vector<std::string> kept;
        for (const auto& name : tree(vault.path()))
            if (name != "_clientes.json") kept.push_back(name);
        ASSERT_EQ(kept.size(), 1u) << text;
        EXPECT_TRUE(Regex(R"(_clientes\.ilegible-\d{8}-\d{6}\.json)").match_full(kept[0])) << kept[0];
        // The old file is kept byte for byte, so entries lost to a bad edit can still be recovered
        // by hand.
        EXPECT_EQ(read_file(vault.path() / kept[0]), text);
    }
}

TEST_F(Catalogo, ValidFileIsReplacedWithoutABackup) {
    auto c = hand_made(R"({"cuentas": {}})");
    c.definir("1", "A");
    c.guardar();
    // The second save replaces a file written by the first; that one is readable too, so nothing
    // is set aside.
    c.definir("2", "B");
    c.guardar();
    EXPECT_EQ(tree(dir.path()), std::vector<std::string>{"_clientes.json"});
}

TEST_F(Catalogo, FailedSaveKeepsTheChangesUnsavedAndTheOldFileIntact) {
    // The catalogue's name is taken by a folder: the rename fails.
    fs::create_directories(archivo() / "dentro");
    // A folder in place of the file loads as an empty catalogue; the trouble comes up only on
    // saving.
    auto c = CatalogoClientes::cargar(dir.path());
    c.definir("1", "A");
    EXPECT_THROW(c.guardar(), FileError);
    // The changes stay marked as unsaved, so a later guardar can try again instead of taking them
    // as written.
    EXPECT_TRUE(c.dirty());
    EXPECT_TRUE(fs::is_directory(archivo() / "dentro"));
    // The listing also shows that the failed save removed its temporary file and did not set the
    // folder aside.
    EXPECT_EQ(tree(dir.path()), (std::vector<std::string>{"_clientes.json", "_clientes.json/dentro"}));

    // The root is a file: the folder cannot be created.
    write_file(dir.path() / "archivo", "x");
    auto d = CatalogoClientes::cargar(dir.path() / "archivo");
    d.definir("1", "A");
    EXPECT_THROW(d.guardar(), FileError);
    EXPECT_TRUE(d.dirty());
    EXPECT_EQ(read_file(dir.path() / "archivo"), "x");
}

// A child process saves two alternating catalogues in a loop and is killed at random
// moments: whatever it was doing, the file must hold one whole catalogue.
TEST_F(Catalogo, KilledSaveLeavesTheOldOrTheNewCatalogue) {
    // 2000 accounts make a save long enough to be hit by a kill. The keys run from 100000 to
    // 101999.
    constexpr int CUENTAS = 2000;
    // All the accounts of a catalogue share one name, so a file mixed from two saves shows as two
    // different names.
    const std::string nombres[2] = {std::string(40, 'A'), std::string(40, 'B')};
    auto define_all = [&](CatalogoClientes& c, const std::string& nombre) {
        for (int i = 0; i < CUENTAS; ++i) c.definir(std::to_string(100000 + i), nombre, "BANCO");
    };
    {
        // A whole catalogue must exist before the first kill, which may come before the child has
        // completed any save.
        auto c = CatalogoClientes::cargar(dir.path());
        define_all(c, nombres[0]);
        c.guardar();
    }
    std::mt19937 rng(12345);
    std::uniform_int_distribution<int> delay_us(0, 15000);
    std::size_t interrupted = 0;  // kills that left a temporary file, i.e. landed inside a save
    for (int round = 0; round < 400 && interrupted < 8; ++round) {
        // Temporary files of earlier rounds stay in the folder, so a kill inside a save is
        // recognised by the number of files growing, not by one being present.
        const std::size_t before = tree(dir.path()).size();
        int ready[2];
        ASSERT_EQ(::pipe(ready), 0);
        pid_t pid = ::fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            try {
                // Both catalogues are ready before the loop, so nearly all its time is spent saving.
                CatalogoClientes c[2] = {CatalogoClientes::cargar(dir.path()), CatalogoClientes::cargar(dir.path())};
                define_all(c[0], nombres[0]);
                define_all(c[1], nombres[1]);
                ::write(ready[1], "x", 1);
                for (int k = 1;; ++k) {
                    // The name is the one already stored; defining it again just marks the
                    // catalogue as changed, since guardar would otherwise skip the write. With k
                    // starting at 1, the B catalogue is saved first and the two then alternate.
                    c[k % 2].definir("100000", nombres[k % 2], "BANCO");
                    c[k % 2].guardar();
                }
            } catch (...) {
            }
            ::_exit(1);
        }
        char x;
        ::close(ready[1]);
        // Waits until the child has built both catalogues, so the random delay falls into the
        // saving loop and not into the preparation.
        ASSERT_EQ(::read(ready[0], &x, 1), 1);
        ::close(ready[0]);
        std::this_thread::sleep_for(std::chrono::microseconds(delay_us(rng)));
        ::kill(pid, SIGKILL);
        int status = 0;
        ::waitpid(pid, &status, 0);
        // If a save threw, the child would exit with 1 and no longer be saving when the kill came,
        // and the round would prove nothing.
        ASSERT_TRUE(WIFSIGNALED(status)) << "the saving loop stopped by itself";
        if (tree(dir.path()).size() > before) ++interrupted;

        // Parsing without exceptions gives a discarded value for broken JSON, so a damaged file
        // fails the check below along with its round number.
        json doc = json::parse(read_file(archivo()), nullptr, false);
        ASSERT_FALSE(doc.is_discarded()) << "round " << round;
        // The full number of accounts rules out a file that parses but lost entries.
        ASSERT_EQ(doc["cuentas"].size(), std::size_t(CUENTAS)) << "round " << round;
        const std::string first = doc["cuentas"].begin().value()["cliente"];
        EXPECT_TRUE(first == nombres[0] || first == nombres[1]);
        for (const auto& entry : doc["cuentas"]) ASSERT_EQ(entry["cliente"], first) << "mixed catalogue, round " << round;
    }
    // Guards against a run in which all the kills missed the saves and the checks above were met
    // trivially.
    EXPECT_GT(interrupted, 0u) << "no kill landed inside a save";
}

}  // namespace
}  // namespace quelmora::vault
