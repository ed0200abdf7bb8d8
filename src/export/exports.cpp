// CSV and OFX writers.
#include "export/exports.h"

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <fstream>
#include <map>
#include <memory>
#include <system_error>
#include <vector>

#include "core/csv.h"
#include "core/errors.h"
#include "core/paths.h"
#include "core/system_errors.h"
#include "core/unicode.h"
#include "export/workbook_common.h"
#include "export/xlsx_writer.h"
#include "platform/digest.h"

namespace quelmora {
namespace {

namespace fs = std::filesystem;

// ---- files -------------------------------------------------------------------

fs::path write_whole(const std::string& content, const fs::path& target) {
    // The content goes to a temporary file in the target's own folder and is then renamed over the
    // target. A failed write leaves an earlier file as it was, and sharing the folder keeps the
    // rename within one file system.
    const fs::path folder = target.parent_path();
    std::error_code ec;
    // A bare file name has an empty parent: there is no folder to create and the file goes to the
    // current directory. A folder that already exists is not an error.
    if (!folder.empty()) fs::create_directories(folder, ec);
    if (ec) throw ExportError("No se pudo crear la carpeta " + path_text(folder) + ": " + describe_system_error(ec));
    // Short whatever the target's name, so it never passes the file system's limit.
    const fs::path temp = folder / to_path(xlsx::temporary_name());
    {
        // Binary mode keeps line ends as they were built; in text mode Windows would turn the
        // CSV's CRLF into CR CR LF.
        std::ofstream out(temp, std::ios::binary | std::ios::trunc);
        out.write(content.data(), std::streamsize(content.size()));
        // Closed before the check because buffered data may reach the disk only now, so a full
        // disk can show up here. Closing also lets Windows rename or remove the file.
        out.close();
        if (!out) {
            fs::remove(temp, ec);
            throw ExportError("No se pudo escribir " + path_text(target) +
                              ": no se pudo crear el archivo (revisa los permisos o si está abierto en otro programa)");
        }
    }
    fs::rename(temp, target, ec);
    if (ec) {
        // A separate code, so cleaning up does not overwrite the rename error that the message
        // reports.
        std::error_code ignored;
        fs::remove(temp, ignored);
        throw ExportError("No se pudo guardar " + path_text(target) + ": " + describe_system_error(ec));
    }
    return target;
}

// Valid UTF-8 (stray bytes replaced).
std::string clean_utf8(std::string_view s) { return unicode::encode(unicode::decode(s)); }

// ---- CSV ---------------------------------------------------------------------

constexpr char kBom[] = "\xEF\xBB\xBF";
constexpr char kEol[] = "\r\n";

// The apostrophe against formulas goes in before the quoting, so it ends up inside the quotes:
// =1,2 becomes "'=1,2". A field is quoted only if it holds a comma, a quote or a line break, and
// inner quotes are doubled: a "b", c becomes "a ""b"", c".
std::string csv_field(std::string_view raw, bool is_text) {
    std::string s = clean_utf8(raw);
    if (is_text) s = sin_formula(s);
    if (s.find_first_of(",\"\r\n") == std::string::npos) return s;
    std::string out = "\"";
    for (char c : s) out += c == '"' ? std::string("\"\"") : std::string(1, c);
    return out + "\"";
}

// An absent amount gives an empty field, which keeps it apart from a zero.
std::string amount(const std::optional<Decimal>& d) { return d ? d->to_string() : ""; }

// ---- OFX ---------------------------------------------------------------------

constexpr std::size_t kNameMax = 32;   // NAME is A-32
constexpr std::size_t kMemoMax = 255;  // MEMO is A-255
constexpr std::size_t kRefMax = 32;    // REFNUM is A-32
constexpr std::size_t kAcctIdMax = 22; // ACCTID is A-22
constexpr std::size_t kBankIdMax = 9;  // BANKID is A-9

// Works on code points, so é becomes the single reference &#233; and not one per byte. Escape
// after cutting to length: an entity is longer than its character and a later cut could split it.
std::string xml_escape(std::string_view raw) {
    std::string out;
    for (char32_t c : unicode::decode(raw)) {
        switch (c) {
            case '&': out += "&amp;"; break;
            case '<': out += "&lt;"; break;
            case '>': out += "&gt;"; break;
            case '"': out += "&quot;"; break;
            case '\'': out += "&apos;"; break;
            default:
                // Control characters are not allowed in XML 1.0 text: a blank stands in.
                // Other characters beyond ASCII go as character references, so
                // readers that ignore the XML declaration's encoding still read them.
                if (c < 0x20 || (c >= 0x7F && c < 0xA0)) out += ' ';
                else if (c < 0x80) out += char(c);
                else out += "&#" + std::to_string(unsigned(c)) + ";";
        }
    }
    return out;
}

// Text of one element: control characters as blanks, runs of blanks collapsed, cut to n code points.
std::string ofx_text_value(std::string_view raw, std::size_t n) {
    std::u32string cps;
    // Controls become blanks before the collapse, so a line break next to spaces merges into one
    // blank. The cut comes last and counts characters, not bytes.
    for (char32_t c : unicode::decode(raw)) cps.push_back(c < 0x20 || (c >= 0x7F && c < 0xA0) ? U' ' : c);
    return unicode::left(unicode::trim(unicode::collapse_ws(unicode::encode(cps))), n);
}

std::string ofx_date(const Date& d) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "%04d%02u%02u", int(d.year()), unsigned(d.month()), unsigned(d.day()));
    return buf;
}

// The current time in UTC, as the suffix states. It changes from run to run, so two exports of one
// statement can differ here while their FITIDs agree.
std::string ofx_now() {
    std::time_t t = std::time(nullptr);
    std::tm tm{};
#ifdef _WIN32
    // The Windows and POSIX functions take the same two arguments in opposite order.
    gmtime_s(&tm, &t);
#else
    gmtime_r(&t, &tm);
#endif
    char buf[32];
    std::strftime(buf, sizeof buf, "%Y%m%d%H%M%S[0:GMT]", &tm);
    return buf;
}

// Accents are removed first, so an accented letter keeps its base letter instead of being dropped:
// "Crédito 1" gives "CREDITO1". What remains is ASCII, so cutting by bytes cannot split a
// character.
std::string alnum_upper(std::string_view raw, std::size_t n) {
    std::string out;
    for (char c : unicode::upper(unicode::strip_accents(raw)))
        if ((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) out += c;
    return out.substr(0, n);
}

// The account's identifier: its number (mask characters kept), else its CLABE.
std::string acct_id(const Account& a, std::size_t index) {
    // The result is written as ACCTID and also enters the FITID hash. Changing how it is built
    // would change the FITID of movements already imported elsewhere.
    std::string raw = export_detail::has_text(a.numero_cuenta) ? *a.numero_cuenta
                      : export_detail::has_text(a.clabe)       ? *a.clabe
                                                               : "";
    std::string out;
    for (char c : raw)
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '*' || c == '-') out += c;
    // With no usable character left, the account's position stands in: index 0 gives CUENTA1, so
    // unnumbered accounts of one statement stay apart.
    if (out.empty()) out = "CUENTA" + std::to_string(index + 1);
    // Cut from the front, keeping the last 22 characters, since masked numbers show their final
    // digits.
    return out.size() > kAcctIdMax ? out.substr(out.size() - kAcctIdMax) : out;
}

// The bank's code: the first three digits of an 18-digit CLABE, else its name.
std::string bank_id(const Statement& st, const Account& a) {
    if (a.clabe && a.clabe->size() == 18) return a.clabe->substr(0, 3);
    // Letters and digits of the bank's name, at most 9; a name that leaves nothing falls back to a
    // fixed word so the element is not empty.
    std::string id = alnum_upper(st.banco, kBankIdMax);
    return id.empty() ? "BANCO" : id;
}

// Money in is positive, money out negative, for deposit and card accounts alike.
Decimal trnamt(const Transaction& t) { return t.abono.value_or(Decimal()) - t.cargo.value_or(Decimal()); }

// At least two decimals and no rounding: 5 becomes 5.00, 1.5 becomes 1.50 and 1.234 stays. Being
// the form used in the FITID key, it makes 5 and 5.00 the same amount there.
std::string amount_text(const Decimal& d) { return d.rescaled(std::max(d.scale(), 2)).to_string(); }

std::string sha256_hex(const std::string& data) {
    // Turns a digest failure into ExportError, the exception that callers of the exports expect.
    try {
        return platform::hex(platform::sha256(data));
    } catch (const std::runtime_error&) {
        throw ExportError("No se pudo calcular el identificador de un movimiento (SHA-256)");
    }
}

// Compares addresses, not contents, so two accounts with equal data are told apart. The account
// must be an element of st.cuentas; a copy is not found and yields 0, which matters only when
// acct_id falls back to the position.
std::size_t account_index(const Statement& st, const Account& a) {
    for (std::size_t i = 0; i < st.cuentas.size(); ++i)
        if (&st.cuentas[i] == &a) return i;
    return 0;
}

struct Range {
    std::optional<Date> start, end;
};

// Starts from the printed period and widens it to take in every movement: with a period of 1 to 30
// June and a movement on 31 May, the start becomes 31 May. An end stays empty if neither the
// statement nor a movement supplies it.
Range period(const Statement& st, const Account& a) {
    Range r{st.periodo_inicio, st.periodo_fin ? st.periodo_fin : st.fecha_corte};
    for (const Transaction& t : a.movimientos) {
        if (!r.start || t.fecha < *r.start) r.start = t.fecha;
        if (!r.end || t.fecha > *r.end) r.end = t.fecha;
    }
    return r;
}

// LEDGERBAL: the closing balance; failing that the last printed running
// balance, or the opening balance plus the movements, or zero.
Decimal ledger(const Account& a) {
    std::optional<Decimal> b = a.saldo_final;
    // Walks from the last movement backwards and stops at the first one with a running balance, so
    // the movements are taken to be in statement order.
    for (auto it = a.movimientos.rbegin(); !b && it != a.movimientos.rend(); ++it) b = it->saldo;
    if (!b && a.saldo_anterior) {
        Decimal r = *a.saldo_anterior;
        // A card's balance is kept as debt, so the sign is reversed: with an opening debt of 100
        // and a charge of 30, trnamt is -30 and the balance becomes 130, returned as -130. A
        // deposit account with the same figures ends at 70.
        for (const Transaction& t : a.movimientos) r = a.es_credito ? r - trnamt(t) : r + trnamt(t);
        b = r;
    }
    Decimal v = b.value_or(Decimal(0, 2));
    return a.es_credito ? -v : v;  // a card's debt is money owed: negative
}

// The value goes in as it is, so text taken from the statement must pass through xml_escape first.
void element(std::string& out, const char* tag, const std::string& value, int indent) {
    out += std::string(std::size_t(indent), ' ') + "<" + tag + ">" + value + "</" + tag + ">\n";
}

void status_block(std::string& out, int indent) {
    std::string pad(std::size_t(indent), ' ');
    out += pad + "<STATUS>\n";
    element(out, "CODE", "0", indent + 2);
    element(out, "SEVERITY", "INFO", indent + 2);
    out += pad + "</STATUS>\n";
}

// Index is the account's place in the whole statement, counting both kinds. It gives the TRNUID
// and the fallback identifier, which must match the one ofx_fitid works out.
void account_block(std::string& out, const Statement& st, const Account& a, std::size_t index) {
    const bool card = a.es_credito;
    const char* rs = card ? "CCSTMTRS" : "STMTRS";
    std::string head = card ? "CCSTMTTRNRS" : "STMTTRNRS";
    out += "    <" + head + ">\n";
    element(out, "TRNUID", std::to_string(index + 1), 6);
    status_block(out, 6);
    out += std::string("      <") + rs + ">\n";
    // A currency without letters or digits falls back to MXN.
    element(out, "CURDEF", xml_escape(alnum_upper(a.moneda, 3).empty() ? "MXN" : alnum_upper(a.moneda, 3)), 8);
    if (card) {
        out += "        <CCACCTFROM>\n";
        element(out, "ACCTID", xml_escape(acct_id(a, index)), 10);
        out += "        </CCACCTFROM>\n";
    } else {
        out += "        <BANKACCTFROM>\n";
        element(out, "BANKID", xml_escape(bank_id(st, a)), 10);
        element(out, "ACCTID", xml_escape(acct_id(a, index)), 10);
        element(out, "ACCTTYPE", "CHECKING", 10);
        out += "        </BANKACCTFROM>\n";
    }
    const Range r = period(st, a);
    // With no date at all the current time stands in. The same value serves as DTEND, as the date
    // of the balance and as the start when none is known.
    const std::string dtend = r.end ? ofx_date(*r.end) : ofx_now();
    out += "        <BANKTRANLIST>\n";
    element(out, "DTSTART", r.start ? ofx_date(*r.start) : dtend, 10);
    element(out, "DTEND", dtend, 10);
    // Separate for each account, so counting restarts with every call; the account's identifier in
    // the hash tells accounts apart.
    std::map<std::string, int> seen;  // date, amount and description -> occurrences so far
    for (const Transaction& t : a.movimientos) {
        const Decimal amt = trnamt(t);
        // Two charges of 35.00 on one day with the same description get ordinals 1 and 2, and so
        // different FITIDs; without the ordinal an importer could drop the second as a repeat. The
        // full description is used, not the shortened NAME.
        const int ordinal = ++seen[iso_date(t.fecha) + "\x1f" + amount_text(amt) + "\x1f" + t.descripcion];

        out += "          <STMTTRN>\n";
        // Zero also covers a movement with neither amount, or with a charge and a credit that
        // cancel out.
        element(out, "TRNTYPE", amt.is_zero() ? "OTHER" : amt.is_negative() ? "DEBIT" : "CREDIT", 12);
        element(out, "DTPOSTED", ofx_date(t.fecha), 12);
        element(out, "TRNAMT", amount_text(amt), 12);
        element(out, "FITID", ofx_fitid(st, a, t, ordinal), 12);
        if (export_detail::has_text(t.referencia)) {
            std::string ref = ofx_text_value(*t.referencia, kRefMax);
            // Checked again because a reference made only of control characters is empty once
            // cleaned.
            if (!ref.empty()) element(out, "REFNUM", xml_escape(ref), 12);
        }
        const std::string name = ofx_text_value(t.descripcion, kNameMax);
        const std::string memo = ofx_text_value(t.descripcion, kMemoMax);
        if (!name.empty()) element(out, "NAME", xml_escape(name), 12);
        // MEMO appears only when it adds something: a clean description of 20 characters goes in
        // NAME alone, while one of 50 has its first 32 in NAME and all 50 in MEMO.
        if (memo != name) element(out, "MEMO", xml_escape(memo), 12);
        out += "          </STMTTRN>\n";
    }
    out += "        </BANKTRANLIST>\n";
    out += "        <LEDGERBAL>\n";
    element(out, "BALAMT", amount_text(ledger(a)), 10);
    element(out, "DTASOF", dtend, 10);
    out += "        </LEDGERBAL>\n";
    out += std::string("      </") + rs + ">\n";
    out += "    </" + head + ">\n";
}

}  // namespace

std::string csv_text(const Statement& st) {
    // The byte-order mark must be the first bytes of the file; spreadsheets use it to recognise
    // UTF-8.
    std::string out = kBom;
    out += "Fecha,Banco,Cuenta,Producto,Descripción,Referencia,Tipo,Cargo,Abono,Saldo,Archivo";
    out += kEol;
    const std::string archivo = export_detail::file_name(st.archivo_origen);
    for (const Account& a : st.cuentas)
        for (const Transaction& t : a.movimientos) {
            // Follows the heading column by column. Dates and amounts skip csv_field: they need no
            // quoting, and a negative amount would otherwise get the apostrophe and turn into
            // text.
            const std::vector<std::string> fields = {
                iso_date(t.fecha),
                csv_field(st.banco, true),
                csv_field(a.numero_cuenta.value_or(""), true),
                csv_field(a.nombre_producto, true),
                csv_field(t.descripcion, true),
                csv_field(t.referencia.value_or(""), true),
                csv_field(t.tipo.value_or(""), true),
                amount(t.cargo),
                amount(t.abono),
                amount(t.saldo),
                csv_field(archivo, true),
            };
            for (std::size_t i = 0; i < fields.size(); ++i) out += (i ? "," : "") + fields[i];
            out += kEol;
        }
    return out;
}

// The ordinal counts from 1 among identical movements of the account, as account_block does, and
// the account must belong to the statement passed. A different count or a copied account can give
// another FITID.
std::string ofx_fitid(const Statement& st, const Account& a, const Transaction& t, int ordinal) {
    // The separator keeps neighbouring fields from running together, so "A" with "BC" and "AB"
    // with "C" hash differently.
    const std::string key = st.banco + "\x1f" + acct_id(a, account_index(st, a)) + "\x1f" + iso_date(t.fecha) +
                            "\x1f" + amount_text(trnamt(t)) + "\x1f" + t.descripcion + "\x1f" +
                            std::to_string(ordinal);
    // Half of the 64 hexadecimal digits, that is 128 bits of the digest.
    return sha256_hex(key).substr(0, 32);
}

std::string ofx_text(const Statement& st) {
    std::string out =
        "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"no\"?>\n"
        "<?OFX OFXHEADER=\"200\" VERSION=\"220\" SECURITY=\"NONE\" OLDFILEUID=\"NONE\" NEWFILEUID=\"NONE\"?>\n"
        "<OFX>\n"
        "  <SIGNONMSGSRSV1>\n"
        "    <SONRS>\n";
    status_block(out, 6);
    element(out, "DTSERVER", ofx_now(), 6);
    element(out, "LANGUAGE", "SPA", 6);
    out += "    </SONRS>\n  </SIGNONMSGSRSV1>\n";
    // Deposit accounts and cards go in separate message sets, deposits first; a set without
    // accounts is left out.
    for (bool card : {false, true}) {
        bool any = false;
        for (const Account& a : st.cuentas) any = any || a.es_credito == card;
        if (!any) continue;
        const char* set = card ? "CREDITCARDMSGSRSV1" : "BANKMSGSRSV1";
        out += std::string("  <") + set + ">\n";
        for (std::size_t i = 0; i < st.cuentas.size(); ++i)
            if (st.cuentas[i].es_credito == card) account_block(out, st, st.cuentas[i], i);
        out += std::string("  </") + set + ">\n";
    }
    out += "</OFX>\n";
    return out;
}

std::filesystem::path export_csv(const Statement& statement, const std::filesystem::path& output_path) {
    return write_whole(csv_text(statement), output_path);
}

std::filesystem::path export_ofx(const Statement& statement, const std::filesystem::path& output_path) {
    // The text is complete before any file is touched, so a failure while building it leaves an
    // existing file unchanged.
    return write_whole(ofx_text(statement), output_path);
}

}  // namespace quelmora
