// The filing batch drawn with the fixture builder.
#include "support/vault_batch.h"

#include <filesystem>

#include "pdf/builder/pdf_builder.h"
#include "support/bbva_statement.h"

namespace quelmora::fixtures {

namespace {

// Writes a batch of small BBVA statements and one scanned page into a folder, and returns their
// paths grouped by account. Each statement comes from write_bbva_mes, which fills in the same two
// movements for whichever month, account and holder it is given. The month tables are indexed with
// mes - 1, so a month must be from 1 to 12.
constexpr const char* MESES[] = {"ENE", "FEB", "MAR", "ABR", "MAY", "JUN",
                                 "JUL", "AGO", "SEP", "OCT", "NOV", "DIC"};
// February has 28 days because the year is fixed at 2026.
constexpr int DIAS[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};

std::string dos(int n) { return (n < 10 ? "0" : "") + std::to_string(n); }

}  // namespace

std::vector<std::string> VaultBatch::todos() const {
    std::vector<std::string> all = cuenta_a;
    all.push_back(cuenta_b);
    all.push_back(cuenta_c);
    all.push_back(escaneo);
    return all;
}

void write_bbva_mes(const std::string& path, const std::string& numero, int mes, const std::string& titular) {
    BbvaCuenta c;
    c.numero = numero;
    c.titular = titular;
    c.clabe = "012 180 " + numero + "0 5";
    const std::string mm = dos(mes), fin = dos(DIAS[mes - 1]), abbr = MESES[mes - 1];
    c.periodo_del = "01/" + mm + "/2026";
    c.periodo_al = fin + "/" + mm + "/2026";
    c.fecha_corte = c.periodo_al;
    // The figures must agree with the movements and totals below: 1,000.00 + 500.00 - 100.00 =
    // 1,400.00, with one credit and one charge.
    c.saldo_inicial = "1,000.00";
    c.saldo_final = "1,400.00";
    c.movimientos = {
        {"03/" + abbr, "03/" + abbr, "T20 SPEI RECIBIDOBANORTE", std::nullopt, "500.00", "1,500.00", "1,500.00", {}, {}},
        {"10/" + abbr, "10/" + abbr, "S39 SERV BANCA INTERNET", "100.00", std::nullopt, "1,400.00", "1,400.00", {}, {}},
    };
    c.total_abonos = "500.00";
    c.num_abonos = "1";
    c.total_cargos = "100.00";
    c.num_cargos = "1";
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    write_bbva_cuenta(c, path);
}

VaultBatch write_vault_batch(const std::string& folder) {
    namespace fs = std::filesystem;
    fs::create_directories(folder);
    VaultBatch b;
    // Three months of one account and holder, so only the period tells these files apart.
    for (int mes : {4, 5, 6}) {
        std::string p = (fs::path(folder) / ("bbva a " + dos(mes) + ".pdf")).string();
        write_bbva_mes(p, CUENTA_A, mes, TITULAR_A);
        b.cuenta_a.push_back(p);
    }
    b.cuenta_b = (fs::path(folder) / "bbva b.pdf").string();
    write_bbva_mes(b.cuenta_b, CUENTA_B, 6, "N A N A N A");
    b.cuenta_c = (fs::path(folder) / "bbva c.pdf").string();
    write_bbva_mes(b.cuenta_c, CUENTA_C, 6, "ANA LOPEZ MARTINEZ");
    // The page holds just an image, which leaves nothing to read as text.
    pdf::PdfBuilder scan;
    scan.page().scan_image();
    b.escaneo = (fs::path(folder) / "escaneo.pdf").string();
    scan.save(b.escaneo);
    return b;
}

}  // namespace quelmora::fixtures
