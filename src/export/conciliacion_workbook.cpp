// The reconciliation workbook: summary, pairs, and what is left on each side.
#include "export/conciliacion_workbook.h"

#include <map>
#include <string>
#include <tuple>

#include "core/text.h"
#include "export/xlsx_writer.h"

namespace quelmora {
namespace {

using cfdi::Conciliacion;
using cfdi::Movimiento;
using cfdi::Partida;
using cfdi::Sentido;
using xlsx::Sheet;
using xlsx::Styles;

// Writes a reconciliation result as a workbook with four sheets: a summary, the matched pairs, the
// movements without a CFDI and the documents without a movement. export_conciliacion opens the
// book, runs one writer per sheet and saves at the end. The result links its parts by index: a
// match names a movement and its partidas, and a partida names its CFDI and, optionally, one
// payment inside it. The writers only read that data, and each moves its own row counter down the
// sheet.
constexpr char kTitle[] = "Quelmora — Conciliación con CFDI";
// The ten summary labels fill rows 3 to 12, which leaves row 13 blank. Further labels need this
// number raised, or they run into the table header.
constexpr int kMesesHeaderRow = 14;

std::string tipo_texto(char tipo) {
    switch (tipo) {
        case 'I': return "Ingreso (I)";
        case 'E': return "Egreso (E)";
        case 'P': return "Pago (P)";
        case 'N': return "Nómina (N)";
        case 'T': return "Traslado (T)";
    }
    // An unknown type is shown as its bare letter.
    return std::string(1, tipo);
}

// Year first and zero-padded, as in "2024-03", so that the text order of the map keys is also the
// order in time.
std::string mes(const Date& d) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "%04d-%02u", int(d.year()), unsigned(d.month()));
    return buf;
}

std::string cuenta_texto(const Movimiento& m) { return m.banco.empty() ? m.cuenta : m.banco + " " + m.cuenta; }

// Date, description, charge, credit and account of a movement in columns A to E.
void write_movimiento(Sheet& s, const Styles& st, int row, const Movimiento& m) {
    s.date(row, 'A', m.fecha, st.date_border);
    s.text(row, 'B', m.descripcion, st.border);
    // The amount goes to the column of its direction; the other column is given no value.
    s.money(row, 'C', m.sentido == Sentido::Cargo ? std::optional(m.importe) : std::nullopt, st.money_border);
    s.money(row, 'D', m.sentido == Sentido::Deposito ? std::optional(m.importe) : std::nullopt, st.money_border);
    s.text(row, 'E', cuenta_texto(m), st.border);
}

// Needs p.pago to be set, since it is dereferenced unchecked; the caller tests it first. The
// second of three payments that covers one document reads "pago 2 de 3 del complemento; paga"
// followed by the UUID and, when present, the instalment number and amount paid.
std::string pagados_texto(const Conciliacion& c, const Partida& p) {
    std::vector<std::string> docs;
    for (const cfdi::DocumentoPagado& d : c.cfdis[p.cfdi].pagos[*p.pago].documentos) {
        std::string t = d.uuid;
        if (d.num_parcialidad) t += " parcialidad " + std::to_string(*d.num_parcialidad);
        if (d.imp_pagado) t += " por " + d.imp_pagado->to_string();
        docs.push_back(t);
    }
    // The stored payment index starts at zero, the printed one at 1.
    return "pago " + std::to_string(*p.pago + 1) + " de " + std::to_string(c.cfdis[p.cfdi].pagos.size()) +
           " del complemento" + (docs.empty() ? "" : "; paga " + join(docs, ", "));
}

struct Cifras {
    long movimientos = 0, conciliados = 0, sin_cfdi = 0;
    Decimal importe_conciliado{0, 2}, importe_sin_cfdi{0, 2};
};

// Stacks its blocks on one sheet: labels from row 3, the account table at the fixed header row,
// then the open documents and the omitted files wherever the previous block ended.
void write_resumen(xlsx::Book& book, const Conciliacion& c) {
    Sheet s = book.add_sheet("Resumen");
    const Styles& st = book.styles();
    s.text(1, 'A', kTitle, st.title14);

    std::size_t movs_conciliados = c.conciliados.size(), cfdi_conciliados = 0;
    // One movement can be matched with several partidas: two matches with 1 and 3 partidas count
    // as 2 movements and 4 documents.
    for (const auto& x : c.conciliados) cfdi_conciliados += x.partidas.size();
    // The last sheet lists these after the unmatched partidas, so the label for CFDI without a
    // movement adds both sizes to agree with its rows.
    const auto pendientes = c.ppd_pendientes();
    // When numero is set it is written as a numeric cell and texto is ignored.
    struct Label { const char* label; std::string texto; std::optional<double> numero; };
    const Label labels[] = {
        {"RFC del cliente", c.rfc, {}},
        {"Ventana de fechas", std::to_string(c.opciones.dias_antes) + " día(s) antes a " +
                                  std::to_string(c.opciones.dias_despues) + " día(s) después del CFDI", {}},
        {"CFDI leídos", "", double(c.cfdis.size())},
        {"Movimientos conciliados", "", double(movs_conciliados)},
        {"CFDI o pagos conciliados", "", double(cfdi_conciliados)},
        {"Movimientos sin CFDI", "", double(c.movimientos_sin_cfdi.size())},
        {"CFDI sin movimiento", "", double(c.partidas_sin_movimiento.size() + pendientes.size())},
        {"Archivos omitidos", "", double(c.rechazados.size())},
        {"CFDI de traslado (sin pago)", "", double(c.traslados.size())},
        {"CFDI de otro RFC (no considerados)", "", double(c.ajenos.size())},
    };
    int row = 3;
    for (const Label& l : labels) {
        s.text(row, 'A', l.label, st.bold);
        if (l.numero) s.number(row, 'B', *l.numero);
        else s.text(row, 'B', l.texto);
        ++row;
    }

    // Movements per account and month.
    using Key = std::tuple<std::string, std::string, std::string, std::string>;  // bank, account, currency, month
    // The map sorts the rows by bank, account, currency and month. With the currency in the key,
    // amounts in different currencies are never added together.
    std::map<Key, Cifras> cifras;
    auto key = [&](std::size_t m) {
        const Movimiento& x = c.movimientos[m];
        return Key{x.banco, x.cuenta, x.moneda, mes(x.fecha)};
    };
    // This first pass creates an entry for every movement's key, so the two loops below add to
    // groups that already exist.
    for (std::size_t m = 0; m < c.movimientos.size(); ++m) ++cifras[key(m)].movimientos;
    for (const auto& x : c.conciliados) {
        Cifras& f = cifras[key(x.movimiento)];
        ++f.conciliados;
        // Adds the movement's own amount once per match, however many partidas it has.
        f.importe_conciliado += c.movimientos[x.movimiento].importe;
    }
    for (std::size_t m : c.movimientos_sin_cfdi) {
        Cifras& f = cifras[key(m)];
        ++f.sin_cfdi;
        f.importe_sin_cfdi += c.movimientos[m].importe;
    }
    const int h = kMesesHeaderRow;
    s.header_row(h, {"Banco", "Cuenta", "Moneda", "Mes", "Movimientos", "Conciliados", "Importe conciliado",
                     "Sin CFDI", "Importe sin CFDI"});
    row = h + 1;
    for (const auto& [k, f] : cifras) {
        s.text(row, 'A', std::get<0>(k), st.border);
        s.text(row, 'B', std::get<1>(k), st.border);
        s.text(row, 'C', std::get<2>(k), st.border);
        s.text(row, 'D', std::get<3>(k), st.border);
        s.number(row, 'E', double(f.movimientos), st.border);
        s.number(row, 'F', double(f.conciliados), st.border);
        s.money(row, 'G', f.importe_conciliado, st.money_border);
        s.number(row, 'H', double(f.sin_cfdi), st.border);
        s.money(row, 'I', f.importe_sin_cfdi, st.money_border);
        ++row;
    }
    // Must run before row moves on to the next table. Three groups fill rows 15 to 17 and the
    // filter spans A14 to I17; with no groups it covers the header alone.
    s.filter(h, 'A', std::max(h, row - 1), 'I');
    // The argument is the row after the header, as on the other sheets, where a header in row 1
    // goes with 2.
    s.freeze_rows(h + 1);

    // Documents without a movement per month, issued and received.
    struct Abiertos {
        long emitidos = 0, recibidos = 0;
        Decimal importe_emitidos{0, 2}, importe_recibidos{0, 2};
    };
    std::map<std::pair<std::string, std::string>, Abiertos> abiertos;  // month, currency
    // Covers unmatched partidas only, not the pending PPD documents. With 5 partidas and 2 pending
    // documents, the label above says 7 while the counts in this table add up to 5.
    for (std::size_t p : c.partidas_sin_movimiento) {
        const Partida& x = c.partidas[p];
        Abiertos& a = abiertos[{mes(x.fecha), x.moneda}];
        if (x.emitido) ++a.emitidos, a.importe_emitidos += x.importe;
        else ++a.recibidos, a.importe_recibidos += x.importe;
    }
    // row is already the first free one, so this leaves two blank rows: after a table ending in
    // row 17, the title goes to row 20.
    row += 2;
    s.text(row++, 'A', "CFDI sin movimiento por mes", st.bold);
    s.header_row(row++, {"Mes", "Moneda", "Emitidos", "Importe emitidos", "Recibidos", "Importe recibidos"});
    for (const auto& [k, a] : abiertos) {
        s.text(row, 'A', k.first, st.border);
        s.text(row, 'B', k.second, st.border);
        s.number(row, 'C', double(a.emitidos), st.border);
        s.money(row, 'D', a.importe_emitidos, st.money_border);
        s.number(row, 'E', double(a.recibidos), st.border);
        s.money(row, 'F', a.importe_recibidos, st.money_border);
        ++row;
    }

    // Without rejected files the whole block is left out, title included.
    if (!c.rechazados.empty()) {
        row += 1;
        s.text(row++, 'A', "Archivos omitidos", st.bold);
        s.header_row(row++, {"Archivo", "Motivo"});
        for (const auto& r : c.rechazados) {
            s.text(row, 'A', r.archivo, st.border);
            s.text(row, 'B', r.motivo, st.failure_border);
            ++row;
        }
    }
    // The stacked blocks share these columns, so each width has to suit all of them: A holds
    // labels, banks, months and file names.
    s.widths({36, 40, 10, 10, 14, 14, 18, 12, 18});
}

// Writes one row per partida and repeats the movement on each. A movement of 300 matched with
// partidas of 100 and 200 gives two rows that both show 300 as charge or credit, so adding up
// those columns counts it twice.
void write_conciliados(xlsx::Book& book, const Conciliacion& c) {
    Sheet s = book.add_sheet("Conciliados");
    const Styles& st = book.styles();
    s.header_row(1, {"Fecha", "Descripción", "Cargo", "Abono", "Cuenta", "UUID", "Fecha CFDI", "Tipo",
                     "RFC contraparte", "Nombre contraparte", "Importe CFDI", "Motivo", "Archivo CFDI"});
    int row = 2;
    for (const auto& x : c.conciliados) {
        for (std::size_t p : x.partidas) {
            const Partida& d = c.partidas[p];
            const cfdi::Cfdi& f = c.cfdis[d.cfdi];
            write_movimiento(s, st, row, c.movimientos[x.movimiento]);
            s.text(row, 'F', f.uuid, st.border);
            // Date, counterpart and amount come from the partida, which may stand for a single
            // payment inside the CFDI; UUID, type and file come from the CFDI itself.
            s.date(row, 'G', d.fecha, st.date_border);
            s.text(row, 'H', tipo_texto(f.tipo), st.border);
            s.text(row, 'I', d.contraparte_rfc, st.border);
            s.text(row, 'J', d.contraparte_nombre, st.border);
            s.money(row, 'K', d.importe, st.money_border);
            s.text(row, 'L', x.motivo, st.border);
            s.text(row, 'M', f.archivo, st.border);
            ++row;
        }
    }
    s.widths({12, 60, 15, 15, 22, 38, 12, 14, 16, 36, 15, 70, 30});
    s.freeze_rows(2);
    // With no matches row is still 2, so the filter covers just the header.
    s.filter(1, 'A', std::max(1, row - 1), 'M');
}

void write_sin_cfdi(xlsx::Book& book, const Conciliacion& c) {
    Sheet s = book.add_sheet("Movimientos sin CFDI");
    const Styles& st = book.styles();
    s.header_row(1, {"Fecha", "Descripción", "Cargo", "Abono", "Cuenta", "Moneda", "Archivo"});
    int row = 2;
    for (std::size_t m : c.movimientos_sin_cfdi) {
        const Movimiento& x = c.movimientos[m];
        write_movimiento(s, st, row, x);
        s.text(row, 'F', x.moneda, st.border);
        s.text(row, 'G', x.archivo, st.border);
        ++row;
    }
    s.widths({12, 70, 15, 15, 22, 8, 36});
    s.freeze_rows(2);
    s.filter(1, 'A', std::max(1, row - 1), 'G');
}

// Lists two kinds of open items in one table: first the unmatched partidas, then the pending PPD
// documents. The lambda fills the columns both treat alike, and each loop adds amount, currency
// and detail.
void write_sin_movimiento(xlsx::Book& book, const Conciliacion& c) {
    Sheet s = book.add_sheet("CFDI sin movimiento");
    const Styles& st = book.styles();
    s.header_row(1, {"UUID", "Fecha", "Tipo", "Emitido/Recibido", "RFC contraparte", "Nombre contraparte", "Importe",
                     "Moneda", "Método", "Detalle", "Archivo"});
    int row = 2;
    // Captures row by reference and writes to its current value, so each loop may advance row only
    // after the item's last cell.
    auto comunes = [&](const cfdi::Cfdi& f, const Date& fecha, bool emitido, const std::string& rfc,
                       const std::string& nombre) {
        s.text(row, 'A', f.uuid, st.border);
        s.date(row, 'B', fecha, st.date_border);
        s.text(row, 'C', tipo_texto(f.tipo), st.border);
        s.text(row, 'D', emitido ? "Emitido" : "Recibido", st.border);
        s.text(row, 'E', rfc, st.border);
        s.text(row, 'F', nombre, st.border);
        s.text(row, 'I', f.metodo_pago.value_or(""), st.border);
        s.text(row, 'K', f.archivo, st.border);
    };
    for (std::size_t p : c.partidas_sin_movimiento) {
        const Partida& d = c.partidas[p];
        const cfdi::Cfdi& f = c.cfdis[d.cfdi];
        comunes(f, d.fecha, d.emitido, d.contraparte_rfc, d.contraparte_nombre);
        s.money(row, 'G', d.importe, st.money_border);
        s.text(row, 'H', d.moneda, st.border);
        // Only a partida that stands for a payment has documents to list; this test also protects
        // the dereference in pagados_texto.
        s.text(row, 'J', d.pago ? pagados_texto(c, d) : "", st.border);
        ++row;
    }
    for (const cfdi::EstadoPpd* e : c.ppd_pendientes()) {
        const cfdi::Cfdi& f = c.cfdis[e->cfdi];
        // The client is the issuer or the other party; the counterpart is taken from the opposite
        // side.
        const bool emitido = f.emisor_rfc == c.rfc;
        comunes(f, f.fecha, emitido, emitido ? f.receptor_rfc : f.emisor_rfc,
                emitido ? f.receptor_nombre : f.emisor_nombre);
        // Shows the open balance, not the total: 1000 with 400 reconciled gives 600.
        s.money(row, 'G', f.total - e->pagado, st.money_border);
        s.text(row, 'H', f.moneda, st.border);
        // Tells apart an invoice with no payment complement at all from one whose complements
        // leave a balance not yet reconciled.
        s.text(row, 'J',
               e->complementos == 0
                   ? "PPD sin complemento de pago"
                   : "PPD: saldo sin conciliar; pagado conciliado " + e->pagado.to_string() + " de " +
                         f.total.to_string() + " (" + std::to_string(e->complementos) + " pago(s) leído(s))",
               st.border);
        ++row;
    }
    s.widths({38, 12, 14, 16, 16, 36, 15, 8, 8, 70, 30});
    s.freeze_rows(2);
    s.filter(1, 'A', std::max(1, row - 1), 'K');
}

}  // namespace

// Each writer adds its own sheet, so the order of these calls is the order in which sheets are
// added. An exception from a writer leaves before save is called. The path is returned unchanged.
std::filesystem::path export_conciliacion(const Conciliacion& c, const std::filesystem::path& output_path) {
    xlsx::Book book(output_path);
    write_resumen(book, c);
    write_conciliados(book, c);
    write_sin_cfdi(book, c);
    write_sin_movimiento(book, c);
    book.save();
    return output_path;
}

}  // namespace quelmora
