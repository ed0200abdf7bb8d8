// CSV and OFX exports: the exact text, and read back by independent readers
// (LibreOffice for the CSV, ofxparse for the OFX).
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>

#include "export/exports.h"
#include "export/fixtures.h"
#include "export/workbook.h"
#include "export/xlsx_dump.h"
#include "support/run_process.h"
#include "support/temp_dir.h"

namespace quelmora {
namespace {

using namespace quelmora::testing;
namespace fs = std::filesystem;

// Binary mode keeps the CRLF line ends as they are, so the result can be compared byte for byte
// with the generated text.
std::string slurp(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// A deposit account and a card, with the awkward texts a statement can carry.
Statement muestra() {
    // The texts cover commas, quotes, a line feed, markup characters, accents and a leading equals
    // sign. Several tests depend on the exact positions of these movements, so an insertion
    // changes their expected rows and FITIDs.
    Statement st;
    st.banco = "BanBajío";
    st.periodo_inicio = day(2026, 6, 1);
    st.periodo_fin = day(2026, 6, 30);
    // The folder name contains a comma, yet the exports are expected to show just "junio.pdf".
    st.archivo_origen = "/in/Cliente, S.A./junio.pdf";
    Account cheques = account("Cuenta Negocios", "0123456789");
    // The OFX bank identifier is taken from the first three digits, 030.
    cheques.clabe = "030180000012345678";
    // The figures add up: 1000.00 + 1500.00 = 2500.00, less 1234.56 is 1265.44, less 1500.00 is
    // -234.56, which is also the closing balance. The last two movements are identical on purpose
    // and have a charge of zero.
    cheques.saldo_anterior = D("1000.00");
    cheques.saldo_final = D("-234.56");
    Transaction t1 = mov(day(2026, 6, 2), "DEPÓSITO \"NÓMINA\", QUINCENA", std::nullopt, D("1500.00"), D("2500.00"));
    t1.referencia = "REF-001";
    t1.tipo = "DEPOSITO";
    cheques.movimientos = {
        t1,
        mov(day(2026, 6, 3), "=HYPERLINK(\"http://x\")", D("1234.56"), std::nullopt, D("1265.44")),
        mov(day(2026, 6, 4), "PAGO\nPROVEEDOR <ACME & CÍA>", D("1500.00"), std::nullopt, D("-234.56")),
        mov(day(2026, 6, 4), "COMISION", D("0.00"), std::nullopt, D("-234.56")),
        mov(day(2026, 6, 4), "COMISION", D("0.00"), std::nullopt, D("-234.56")),
    };
    Account tarjeta = account("Tarjeta Oro", "5512********3456");
    // This flag sends the account to the card section of the OFX and turns its balance into a
    // debt. Charges raise it: 300.00 + 500.00 - 100.00 = 700.00.
    tarjeta.es_credito = true;
    tarjeta.saldo_anterior = D("300.00");
    tarjeta.saldo_final = D("700.00");
    tarjeta.movimientos = {mov(day(2026, 6, 10), "COMPRA SUPERMERCADO LA ESPERANZA DEL NORTE SUC 12", D("500.00"),
                               std::nullopt),
                           mov(day(2026, 6, 20), "PAGO GRACIAS", std::nullopt, D("100.00"))};
    st.cuentas = {cheques, tarjeta};
    return st;
}

// The text starts with a UTF-8 byte order mark and its rows end in CRLF, while the line feed
// inside a description stays bare within quotes. A missing amount is an empty field, but a charge
// of zero is written as 0.00.
TEST(Csv, OneRowPerMovementWithTheConsolidatedColumns) {
    const std::string csv = csv_text(muestra());
    const std::string expected =
        "\xEF\xBB\xBF"
        "Fecha,Banco,Cuenta,Producto,Descripción,Referencia,Tipo,Cargo,Abono,Saldo,Archivo\r\n"
        "2026-06-02,BanBajío,0123456789,Cuenta Negocios,\"DEPÓSITO \"\"NÓMINA\"\", QUINCENA\",REF-001,DEPOSITO,,"
        "1500.00,2500.00,junio.pdf\r\n"
        "2026-06-03,BanBajío,0123456789,Cuenta Negocios,\"'=HYPERLINK(\"\"http://x\"\")\",,,1234.56,,1265.44,"
        "junio.pdf\r\n"
        "2026-06-04,BanBajío,0123456789,Cuenta Negocios,\"PAGO\nPROVEEDOR <ACME & CÍA>\",,,1500.00,,-234.56,"
        "junio.pdf\r\n"
        "2026-06-04,BanBajío,0123456789,Cuenta Negocios,COMISION,,,0.00,,-234.56,junio.pdf\r\n"
        "2026-06-04,BanBajío,0123456789,Cuenta Negocios,COMISION,,,0.00,,-234.56,junio.pdf\r\n"
        "2026-06-10,BanBajío,5512********3456,Tarjeta Oro,COMPRA SUPERMERCADO LA ESPERANZA DEL NORTE SUC 12,,,"
        "500.00,,,junio.pdf\r\n"
        "2026-06-20,BanBajío,5512********3456,Tarjeta Oro,PAGO GRACIAS,,,,100.00,,junio.pdf\r\n";
    EXPECT_EQ(csv, expected);
}

// A spreadsheet takes a field for a formula also after leading blanks, after a line
// end, and from the full-width signs; every text field is kept from that.
TEST(Csv, NoTextFieldIsReadAsAFormula) {
    // Each pair is a text and how it must be written. An apostrophe goes before the first
    // character, even a blank, and inside the quotes when the field needs them. In "PAGO - 5" the
    // sign is not at the start, so nothing changes.
    const std::vector<std::pair<std::string, std::string>> casos = {
        {" =SUM(A1:A9)", "' =SUM(A1:A9)"},
        {"\t=1", "'\t=1"},
        {"\n=1", "\"'\n=1\""},
        {"＝1+1", "'＝1+1"},
        {"＋1", "'＋1"},
        {"-5 AJUSTE", "'-5 AJUSTE"},
        {"@x", "'@x"},
        {"PAGO - 5", "PAGO - 5"},
    };
    for (const auto& [texto, escrito] : casos) {
        // The same text goes into the bank, the file name, the product, the account number, the
        // description, the reference and the type, so a text column left unprotected fails the
        // test.
        Statement st;
        st.banco = texto;
        st.archivo_origen = "/in/" + texto + ".pdf";
        Account a = account(texto, texto);
        // The negative amounts also begin with a minus sign but must stay plain numbers, without
        // an apostrophe.
        Transaction t = mov(day(2026, 6, 2), texto, std::nullopt, D("-1.00"), D("-1.00"));
        t.referencia = texto;
        t.tipo = texto;
        a.movimientos = {t};
        st.cuentas = {a};
        const std::string csv = csv_text(st);
        // Skips the header, which ends at the first CRLF, and keeps the single movement row.
        const std::string fila = csv.substr(csv.find("\r\n") + 2);
        // For the text with a line feed the closing quote comes after ".pdf", so the extension
        // cannot simply be appended to the quoted form.
        const std::string archivo = texto.front() == '\n' ? "\"'\n=1.pdf\"" : escrito + ".pdf";
        const std::string esperada = "2026-06-02," + escrito + "," + escrito + "," + escrito + "," + escrito + "," +
                                     escrito + "," + escrito + ",,-1.00,-1.00," +
                                     (texto == "PAGO - 5" ? std::string("PAGO - 5.pdf") : archivo) + "\r\n";
        EXPECT_EQ(fila, esperada) << texto;
    }
}

// LibreOffice, given the CSV as UTF-8 with commas, reads the same dates and
// amounts that the consolidated workbook holds.
TEST(Csv, LibreOfficeReadsTheSameNumbersAsTheWorkbook) {
    const char* soffice = "/usr/bin/soffice";
    if (!fs::exists(soffice)) GTEST_SKIP() << "LibreOffice is not installed";
    TempDir dir;
    Statement st = muestra();
    st.cuentas.pop_back();  // one account: the consolidated order is the statement's
    const fs::path csv = dir.path("junio.csv");
    export_csv(st, csv);
    const fs::path xlsx = dir.path("consolidado.xlsx");
    export_consolidated({{st, std::nullopt}}, xlsx);
    const fs::path out = dir.path("lo");
    // The separate profile keeps the conversion apart from a LibreOffice that the user may have
    // open.
    RunResult r = run_process({soffice, "-env:UserInstallation=file://" + dir.path("perfil"), "--headless",
                               "--infilter=CSV:44,34,76,1", "--convert-to", "xlsx", "--outdir", out.string(),
                               csv.string()});
    ASSERT_EQ(r.status, 0) << r.err;
    const fs::path converted = out / "junio.xlsx";
    // The file is checked as well as the exit status, and the messages are printed if it was not
    // created.
    ASSERT_TRUE(fs::exists(converted)) << r.out << r.err;

    auto books = dump_workbooks({converted, xlsx});
    // A CSV gives a single sheet, so the first one is the right one.
    const DumpedSheet& lo = books.at(converted).front();
    const DumpedSheet& wb = sheet(books.at(xlsx), "Movimientos");
    EXPECT_EQ(lo.value("E1"), "Descripción");
    // Five movements of the deposit account, in rows 2 to 6 of both files.
    for (int row = 2; row <= 6; ++row) {
        const std::string n = std::to_string(row);
        EXPECT_EQ(lo.value("A" + n), wb.value("A" + n)) << n;  // the ISO date read as a date
        for (const char* col : {"H", "I", "J"}) {
            const auto a = lo.value(col + n), b = wb.value(col + n);
            // An empty CSV field may come back either as no value or as an empty text; both count
            // as blank.
            if (b.is_null()) {
                EXPECT_TRUE(a.is_null() || a == "") << col << n << " " << a;
            } else {
                // The type is asserted first because reading a text as a number would throw and
                // hide the offending cell.
                ASSERT_TRUE(a.is_number()) << col << n << " " << a;
                EXPECT_DOUBLE_EQ(a.get<double>(), b.get<double>()) << col << n;
            }
        }
    }
    EXPECT_EQ(lo.value("E3"), "'=HYPERLINK(\"http://x\")");  // text, never a formula
    EXPECT_TRUE(lo.cell("A7").is_null());
}

// Runs the Python reader and returns the JSON it prints. QUELMORA_SOURCE_DIR has to be a string
// literal, because it is joined to the path at compile time.
nlohmann::json read_ofx(const fs::path& file) {
    RunResult r = run_process({"/usr/bin/python3", QUELMORA_SOURCE_DIR "/tests/export/read_ofx.py", file.string()});
    EXPECT_EQ(r.status, 0) << r.err;
    return nlohmann::json::parse(r.out);
}

TEST(Ofx, AnIndependentReaderGetsEveryMovementOfEveryAccount) {
    if (!fs::exists("/usr/lib/python3/dist-packages/ofxparse")) GTEST_SKIP() << "python3-ofxparse is not installed";
    TempDir dir;
    const fs::path file = dir.path("junio.ofx");
    export_ofx(muestra(), file);
    const nlohmann::json accounts = read_ofx(file);
    ASSERT_EQ(accounts.size(), 2u);

    // Accounts come back in the order of the statement: the deposit account first, then the card.
    const auto& cheques = accounts[0];
    EXPECT_EQ(cheques["id"], "0123456789");
    EXPECT_EQ(cheques["type"], 1);
    EXPECT_EQ(cheques["start"], "2026-06-01");
    EXPECT_EQ(cheques["end"], "2026-06-30");
    // Amounts are compared as text, so the two decimals and the sign must match exactly.
    EXPECT_EQ(cheques["balance"], "-234.56");
    struct T { const char* type; const char* amount; const char* date; const char* payee; };
    // Charges come out negative and deposits positive, and a zero amount has the type "other". The
    // line feed in a payee becomes a space, and the text with the equals sign has no apostrophe
    // here, unlike in the CSV.
    const std::vector<T> expected = {
        {"credit", "1500.00", "2026-06-02", "DEPÓSITO \"NÓMINA\", QUINCENA"},
        {"debit", "-1234.56", "2026-06-03", "=HYPERLINK(\"http://x\")"},
        {"debit", "-1500.00", "2026-06-04", "PAGO PROVEEDOR <ACME & CÍA>"},
        {"other", "0.00", "2026-06-04", "COMISION"},
        {"other", "0.00", "2026-06-04", "COMISION"},
    };
    ASSERT_EQ(cheques["transactions"].size(), expected.size());
    std::set<std::string> ids;
    for (std::size_t i = 0; i < expected.size(); ++i) {
        const auto& t = cheques["transactions"][i];
        EXPECT_EQ(t["type"], expected[i].type) << i;
        EXPECT_EQ(t["amount"], expected[i].amount) << i;
        EXPECT_EQ(t["date"], expected[i].date) << i;
        EXPECT_EQ(t["payee"], expected[i].payee) << i;
        ids.insert(t["id"].get<std::string>());
    }
    // Five movements need five identifiers, although the last two agree in date, text and amount.
    EXPECT_EQ(ids.size(), expected.size()) << "identical movements get distinct FITIDs";

    const auto& tarjeta = accounts[1];
    EXPECT_EQ(tarjeta["id"], "5512********3456");
    EXPECT_EQ(tarjeta["type"], 2);
    EXPECT_EQ(tarjeta["balance"], "-700.00");  // the card's debt is owed
    ASSERT_EQ(tarjeta["transactions"].size(), 2u);
    EXPECT_EQ(tarjeta["transactions"][0]["amount"], "-500.00");
    EXPECT_EQ(tarjeta["transactions"][0]["payee"], "COMPRA SUPERMERCADO LA ESPERANZA");  // NAME holds 32
    // The full description is kept in the memo when the name is cut.
    EXPECT_EQ(tarjeta["transactions"][0]["memo"], "COMPRA SUPERMERCADO LA ESPERANZA DEL NORTE SUC 12");
    EXPECT_EQ(tarjeta["transactions"][1]["amount"], "100.00");
    EXPECT_EQ(tarjeta["transactions"][1]["type"], "credit");
}

// Returns the identifiers in document order, so an index here matches the position of the movement
// in the statement. The expression is static to be compiled just once.
std::vector<std::string> fitids(const std::string& ofx) {
    std::vector<std::string> out;
    static const std::regex re("<FITID>([^<]*)</FITID>");
    for (auto it = std::sregex_iterator(ofx.begin(), ofx.end(), re); it != std::sregex_iterator(); ++it)
        out.push_back((*it)[1]);
    return out;
}

// Re-importing a statement converted again must never duplicate movements:
// the FITIDs depend only on the movement, not on the run or on other accounts.
TEST(Ofx, FitidsAreTheSameWhenTheStatementIsConvertedAgain) {
    const Statement st = muestra();
    const std::vector<std::string> first = fitids(ofx_text(st));
    // Five movements of the deposit account and two of the card.
    ASSERT_EQ(first.size(), 7u);
    EXPECT_EQ(fitids(ofx_text(muestra())), first);
    EXPECT_EQ(std::set<std::string>(first.begin(), first.end()).size(), first.size());

    // Another statement of the same account that shares a movement gives it the same FITID.
    Statement otro = st;
    // Removes the 1234.56 charge, so the movements after it move up by one: the old index 2
    // becomes 1, and 3 becomes 2. The changed file path must not matter either.
    otro.cuentas[0].movimientos.erase(otro.cuentas[0].movimientos.begin() + 1);
    otro.archivo_origen = "/otro/lugar.pdf";
    const std::vector<std::string> again = fitids(ofx_text(otro));
    EXPECT_EQ(again[0], first[0]);
    EXPECT_EQ(again[1], first[2]);
    EXPECT_EQ(again[2], first[3]);  // the ordinal among identical ones, not the position, counts
}

TEST(Ofx, DocumentIsWellFormedOfx22) {
    const std::string ofx = ofx_text(muestra());
    // Searching backwards from position 0 makes this a test of the start of the text.
    EXPECT_EQ(ofx.rfind("<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"no\"?>\n"
                        "<?OFX OFXHEADER=\"200\" VERSION=\"220\"",
                        0),
              0u);
    EXPECT_NE(ofx.find("<BANKID>030</BANKID>"), std::string::npos);  // the CLABE's bank code
    // The 32 characters of NAME are counted before escaping: this text has 27, though it takes 42
    // once escaped.
    EXPECT_NE(ofx.find("<NAME>PAGO PROVEEDOR &lt;ACME &amp; C&#205;A&gt;</NAME>"), std::string::npos);
    EXPECT_NE(ofx.find("<CCSTMTRS>"), std::string::npos);
    // The parameter is unsigned because a plain char may be signed, and bytes above 0x7F would
    // then be negative and pass.
    EXPECT_TRUE(std::all_of(ofx.begin(), ofx.end(), [](unsigned char c) { return c < 0x80; }))
        << "every character beyond ASCII goes as a character reference";
    // Returns instead of skipping, since the checks above have already run and count without
    // xmllint.
    if (!fs::exists("/usr/bin/xmllint")) return;
    TempDir dir;
    const fs::path file = dir.path("junio.ofx");
    export_ofx(muestra(), file);
    RunResult r = run_process({"/usr/bin/xmllint", "--noout", file.string()});
    EXPECT_EQ(r.status, 0) << r.err;
}

TEST(Exports, FilesReplaceEarlierOnesAndReportFolderFailures) {
    TempDir dir;
    const fs::path csv = dir.path("a/b/junio.csv");
    std::ofstream(csv) << "viejo";
    // The export returns the path it wrote and replaces the old content entirely.
    EXPECT_EQ(export_csv(muestra(), csv), csv);
    EXPECT_EQ(slurp(csv), csv_text(muestra()));
    for (const auto& e : fs::directory_iterator(csv.parent_path())) EXPECT_EQ(e.path(), csv);  // no temporary left
    // A regular file stands where the folder should be, so the folder cannot be created and the
    // export has to throw.
    std::ofstream(dir.path("archivo")) << "x";
    EXPECT_THROW(export_ofx(muestra(), dir.root() / "archivo" / "junio.ofx"), std::exception);
}

}  // namespace
}  // namespace quelmora
