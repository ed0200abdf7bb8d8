// Reconciliation of movements with CFDI: the whole scenario through converted
// statements and a CFDI folder, then the finer rules on small hand-made lists.
#include "cfdi/conciliacion.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <limits>
#include <map>

#include "core/errors.h"
#include "export/conciliacion_workbook.h"
#include "support/cfdi_xml.h"
#include "pipeline/process.h"
#include "support/conciliacion_escenario.h"
#include "support/temp_dir.h"
#include "support/values.h"

namespace quelmora::cfdi {
namespace {

using testing::dec;
using testing::TempDir;
using testing::ymd;
namespace uuid = fixtures::uuid;

// "2026-06-03 11600.00" -> the UUIDs paired with that movement, sorted and joined.
std::map<std::string, std::string> pares(const Conciliacion& c) {
    std::map<std::string, std::string> out;
    for (const Conciliado& x : c.conciliados) {
        const Movimiento& m = c.movimientos[x.movimiento];
        std::vector<std::string> ids;
        for (std::size_t p : x.partidas) ids.push_back(c.cfdis[c.partidas[p].cfdi].uuid);
        std::sort(ids.begin(), ids.end());
        std::string v;
        for (const auto& id : ids) v += (v.empty() ? "" : ",") + id;
        out[iso_date(m.fecha) + " " + m.importe.to_string()] = v;
    }
    return out;
}

std::string ids(std::initializer_list<const char*> l) {
    std::vector<std::string> v(l.begin(), l.end());
    std::sort(v.begin(), v.end());
    std::string out;
    for (const auto& id : v) out += (out.empty() ? "" : ",") + id;
    return out;
}

class ConciliacionEscenario : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        dir_ = new TempDir;
        fixtures::write_escenario_conciliacion(dir_->root().string());
        std::vector<Statement> estados;
        for (const char* pdf : {"junio.pdf", "julio.pdf"}) {
            ProcessedFile r = process_pdf((dir_->root() / pdf).string());
            ASSERT_TRUE(r.ok()) << r.error.value_or("");
            estados.push_back(*r.statement);
        }
        std::vector<std::string> avances;
        AvisosConciliacion avisos;
        avisos.avance = [&](const std::string& s) { avances.push_back(s); };
        avisos.rechazado = [](const ArchivoRechazado& a) { rechazados_.push_back(a); };
        c_ = new Conciliacion(conciliar_con_cfdi(estados, dir_->root() / "cfdi", {}, avisos));
        ASSERT_EQ(avances.size(), 3u);
    }
    static void TearDownTestSuite() {
        delete c_;
        delete dir_;
    }
    static TempDir* dir_;
    static Conciliacion* c_;
    static std::vector<ArchivoRechazado> rechazados_;
};
TempDir* ConciliacionEscenario::dir_ = nullptr;
Conciliacion* ConciliacionEscenario::c_ = nullptr;
std::vector<ArchivoRechazado> ConciliacionEscenario::rechazados_;

TEST_F(ConciliacionEscenario, PairsEveryMovementWithItsCfdi) {
    const std::map<std::string, std::string> esperado = {
        // A PUE invoice paid by one transfer carrying the customer's RFC.
        {"2026-06-03 11600.00", uuid::kPueConRfc},
        // Equal amounts to two customers: the RFC in each description decides,
        // against the dates, which would pair them the other way round.
        {"2026-06-05 5000.00", uuid::kMismoImporteBet},
        {"2026-06-06 5000.00", uuid::kMismoImporteGam},
        // A PPD invoice paid in two parts, June and July, through its complements.
        {"2026-06-16 4000.00", uuid::kComplementoJunio},
        {"2026-07-10 6000.00", uuid::kComplementoJulio},
        // One deposit paying three invoices of one customer.
        {"2026-06-20 7250.50", ids({uuid::kTresA, uuid::kTresB, uuid::kTresC})},
        // A received invoice paid by a charge.
        {"2026-06-12 2320.00", uuid::kRecibida},
        // An issued credit note refunded by a charge; an invoice collected net of its credit note.
        {"2026-06-23 580.00", uuid::kNotaDevolucion},
        {"2026-06-25 2750.00", ids({uuid::kFacturaNeta, uuid::kNotaNeta})},
        // Payroll the client issued, paid by a charge on its payment date.
        {"2026-06-15 8500.00", uuid::kNomina},
    };
    EXPECT_EQ(pares(*c_), esperado);
    EXPECT_EQ(c_->rfc, fixtures::kClienteRfc);  // taken from the statements
}

TEST_F(ConciliacionEscenario, WhatIsLeftOnEachSide) {
    std::vector<std::string> movs;
    for (std::size_t m : c_->movimientos_sin_cfdi)
        movs.push_back(iso_date(c_->movimientos[m].fecha) + " " + c_->movimientos[m].importe.to_string());
    // The deposit 33 days after its invoice is outside the window; the bank fee has no CFDI.
    EXPECT_EQ(movs, (std::vector<std::string>{"2026-06-04 1234.00", "2026-06-10 100.00"}));

    std::vector<std::string> docs;
    for (std::size_t p : c_->partidas_sin_movimiento) docs.push_back(c_->cfdis[c_->partidas[p].cfdi].uuid);
    EXPECT_EQ(docs, std::vector<std::string>{uuid::kFueraDeVentana});

    // The PPD invoice is covered by its two matched payments.
    ASSERT_EQ(c_->ppd.size(), 1u);
    EXPECT_EQ(c_->cfdis[c_->ppd[0].cfdi].uuid, uuid::kPpd);
    EXPECT_EQ(c_->ppd[0].pagado, *dec("10000"));
    EXPECT_EQ(c_->ppd[0].complementos, 2u);
    EXPECT_TRUE(c_->ppd_pendientes().empty());

    ASSERT_EQ(c_->traslados.size(), 1u);
    EXPECT_EQ(c_->cfdis[c_->traslados[0]].uuid, uuid::kTraslado);
    ASSERT_EQ(c_->ajenos.size(), 1u);
    EXPECT_EQ(c_->cfdis[c_->ajenos[0]].uuid, uuid::kAjeno);
}

TEST_F(ConciliacionEscenario, RepeatedAndMalformedFilesAreReportedByName) {
    ASSERT_EQ(c_->rechazados.size(), 2u);
    EXPECT_EQ(c_->rechazados[0].archivo, "roto.xml");
    EXPECT_TRUE(c_->rechazados[0].motivo.starts_with("XML mal formado")) << c_->rechazados[0].motivo;
    EXPECT_EQ(c_->rechazados[1].archivo, "z-copia de A-1.xml");
    EXPECT_EQ(c_->rechazados[1].motivo, std::string("UUID repetido ") + uuid::kPueConRfc + " (ya leído en A-1.xml)");
    ASSERT_EQ(rechazados_.size(), 2u);  // also told to the caller as they are met
    EXPECT_EQ(rechazados_[1].archivo, "z-copia de A-1.xml");
}

TEST_F(ConciliacionEscenario, ReasonsSayWhyAPairWasMade) {
    std::map<std::string, std::string> motivos;
    for (const Conciliado& x : c_->conciliados)
        motivos[iso_date(c_->movimientos[x.movimiento].fecha)] = x.motivo;
    EXPECT_EQ(motivos["2026-06-03"], "importe exacto; movimiento 2 día(s) después del CFDI; RFC en la descripción");
    EXPECT_EQ(motivos["2026-06-05"], "importe exacto; movimiento 1 día(s) antes del CFDI; RFC en la descripción");
    EXPECT_EQ(motivos["2026-06-16"], std::string("complemento de pago de ") + uuid::kPpd +
                                         " parcialidad 1; movimiento 1 día(s) después del CFDI; nombre en la descripción");
    EXPECT_EQ(motivos["2026-06-20"], "suma exacta de 3 CFDI de DEL040404CC3; nombre en la descripción");
    EXPECT_EQ(motivos["2026-06-25"], "suma exacta de 2 CFDI de OME060606EE5 (con nota de crédito); nombre en la descripción");
}

// Small hand-made cases.

constexpr char kRfc[] = "CLI010101AA1";

Movimiento mov(Date fecha, const char* importe, std::string descripcion = "SPEI RECIBIDO",
               Sentido s = Sentido::Deposito, std::string moneda = "MXN") {
    Movimiento m;
    m.fecha = fecha;
    m.importe = *dec(importe);
    m.descripcion = std::move(descripcion);
    m.sentido = s;
    m.moneda = std::move(moneda);
    m.banco = "BBVA";
    m.cuenta = "0123";
    return m;
}

Cfdi factura(int n, Date fecha, const char* total, std::string rfc = "AAA010101AA1", std::string nombre = "ALFA SA DE CV",
             std::string moneda = "MXN") {
    Cfdi c;
    c.archivo = "f" + std::to_string(n) + ".xml";
    c.uuid = "U" + std::to_string(n);
    c.tipo = 'I';
    c.fecha = fecha;
    c.emisor_rfc = kRfc;
    c.receptor_rfc = std::move(rfc);
    c.receptor_nombre = std::move(nombre);
    c.total = *dec(total);
    c.moneda = std::move(moneda);
    c.metodo_pago = "PUE";
    return c;
}

std::vector<std::string> pares_simples(const Conciliacion& c) {
    std::vector<std::string> out;
    for (const Conciliado& x : c.conciliados)
        for (std::size_t p : x.partidas)
            out.push_back("m" + std::to_string(x.movimiento) + "=" + c.cfdis[c.partidas[p].cfdi].uuid);
    return out;
}

Conciliacion run(std::vector<Movimiento> movs, std::vector<Cfdi> cfdis, OpcionesConciliacion o = {}) {
    LecturaCfdi l;
    l.cfdis = std::move(cfdis);
    return conciliar(std::move(movs), std::move(l), kRfc, o);
}

TEST(Conciliacion, DateWindowIsInclusiveAndASetting) {
    struct Case { int dias; int antes, despues; bool pareja; };
    for (const Case& c : {Case{-5, 5, 30, true}, Case{-6, 5, 30, false}, Case{30, 5, 30, true},
                          Case{31, 5, 30, false}, Case{31, 5, 40, true}, Case{-2, 0, 30, false}}) {
        SCOPED_TRACE(std::to_string(c.dias));
        Date doc = ymd(2026, 6, 10);
        Date fecha{std::chrono::sys_days(doc) + std::chrono::days(c.dias)};
        OpcionesConciliacion o;
        o.dias_antes = c.antes;
        o.dias_despues = c.despues;
        Conciliacion r = run({mov(fecha, "100.00")}, {factura(1, doc, "100.00")}, o);
        EXPECT_EQ(r.conciliados.size(), c.pareja ? 1u : 0u);
    }
}

TEST(Conciliacion, AmountToTheCentCurrencyAndDirectionMustAgree) {
    const Date d = ymd(2026, 6, 10);
    struct Case { const char* name; Movimiento m; Cfdi f; bool pareja; };
    const Case cases[] = {
        {"same", mov(d, "100.00"), factura(1, d, "100"), true},
        {"one cent off", mov(d, "100.01"), factura(1, d, "100.00"), false},
        {"six decimals round to the cent", mov(d, "116.00"), factura(1, d, "116.000001"), true},
        {"other currency", mov(d, "100.00", "X", Sentido::Deposito, "USD"), factura(1, d, "100.00"), false},
        {"both in dollars", mov(d, "100.00", "X", Sentido::Deposito, "USD"), factura(1, d, "100.00", "A", "A", "USD"), true},
        {"issued invoice against a charge", mov(d, "100.00", "X", Sentido::Cargo), factura(1, d, "100.00"), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(run({c.m}, {c.f}).conciliados.size(), c.pareja ? 1u : 0u);
    }
}

TEST(Conciliacion, AssignmentMaximisesRankThenPairs) {
    const Date d = ymd(2026, 6, 10), julio = ymd(2026, 7, 10);
    // m0 fits f1 (rank 5) and f2 (rank 4); m1 fits only f1 (rank 4; f2 is 31 days before it).
    // Taking the best pair first would leave m1 alone (5); the best total is 4 + 4.
    Conciliacion r = run({mov(d, "100.00", "AAA010101AA1 ALFA OPTICA BBB010101BB1 BETA"),
                          mov(julio, "100.00", "AAA010101AA1 ALFA")},
                         {factura(1, d, "100.00", "AAA010101AA1", "ALFA OPTICA SA"),
                          factura(2, ymd(2026, 6, 9), "100.00", "BBB010101BB1", "BETA")});
    EXPECT_EQ(pares_simples(r), (std::vector<std::string>{"m0=U2", "m1=U1"}));

    // Equal ranks: the number of pairs goes before the closeness of dates
    // (m0 is closest to f1, but only f1 fits m1).
    r = run({mov(ymd(2026, 6, 12), "100.00"), mov(julio, "100.00")},
            {factura(1, ymd(2026, 6, 12), "100.00"), factura(2, ymd(2026, 6, 9), "100.00")});
    EXPECT_EQ(pares_simples(r), (std::vector<std::string>{"m0=U2", "m1=U1"}));

    // Among equal ranks and counts, the closer date; then the earlier file.
    r = run({mov(d, "100.00")}, {factura(1, ymd(2026, 6, 1), "100.00"), factura(2, ymd(2026, 6, 8), "100.00")});
    EXPECT_EQ(pares_simples(r), std::vector<std::string>{"m0=U2"});
    r = run({mov(d, "100.00")}, {factura(1, ymd(2026, 6, 8), "100.00"), factura(2, ymd(2026, 6, 8), "100.00")});
    EXPECT_EQ(pares_simples(r), std::vector<std::string>{"m0=U1"});
    r = run({mov(d, "100.00"), mov(d, "100.00")},
            {factura(1, ymd(2026, 6, 8), "100.00"), factura(2, ymd(2026, 6, 8), "100.00")});
    EXPECT_EQ(pares_simples(r), (std::vector<std::string>{"m0=U1", "m1=U2"}));
}

TEST(Conciliacion, NameWordsRaiseTheRankButCompanyFormsDoNot) {
    const Date d = ymd(2026, 6, 10);
    // Both invoices fit; the description names the second company's distinctive word.
    Conciliacion r = run({mov(d, "100.00", "SPEI RECIBIDO GRUPO OPTICO DEL NORTE SA DE CV")},
                         {factura(1, d, "100.00", "AAA010101AA1", "ALFA DEL NORTE SA DE CV"),
                          factura(2, d, "100.00", "OPT010101AA1", "GRUPO ÓPTICO SA DE CV")});
    EXPECT_EQ(pares_simples(r), std::vector<std::string>{"m0=U2"});
    ASSERT_EQ(r.conciliados.size(), 1u);
    EXPECT_EQ(r.conciliados[0].rango, 3);  // GRUPO and OPTICO; DEL, SA, DE, CV say nothing
}

TEST(Conciliacion, SetsOfInvoicesNeedOneCounterpartyAndAnExactSum) {
    const Date d = ymd(2026, 6, 10);
    // Two invoices of different customers add up, but a set is of one counterparty only.
    Conciliacion r = run({mov(d, "300.00")},
                         {factura(1, d, "100.00", "AAA010101AA1"), factura(2, d, "200.00", "BBB010101BB1")});
    EXPECT_TRUE(r.conciliados.empty());
    // Four invoices of one customer: only sets of up to three; the smaller set wins.
    r = run({mov(d, "300.00")}, {factura(1, d, "50.00"), factura(2, d, "50.00"), factura(3, d, "100.00"),
                                 factura(4, d, "200.00")});
    EXPECT_EQ(pares_simples(r), (std::vector<std::string>{"m0=U3", "m0=U4"}));
    OpcionesConciliacion sin_sumas;
    sin_sumas.max_documentos = 1;
    EXPECT_TRUE(run({mov(d, "300.00")}, {factura(1, d, "100.00"), factura(2, d, "200.00")}, sin_sumas)
                    .conciliados.empty());
}

TEST(Conciliacion, PpdInvoiceStaysOpenUntilItsPaymentsAreMatched) {
    Cfdi ppd = factura(1, ymd(2026, 6, 1), "1000.00");
    ppd.metodo_pago = "PPD";
    Cfdi cp = factura(2, ymd(2026, 6, 10), "0");
    cp.tipo = 'P';
    cp.pagos = {{ymd(2026, 6, 10), *dec("400.00"), "MXN", std::nullopt, "03", {{"U1", dec("400.00"), "MXN", 1}}},
                {ymd(2026, 7, 10), *dec("600.00"), "MXN", std::nullopt, "03", {{"U1", dec("600.00"), "MXN", 2}}}};
    // The invoice's total is never matched by itself; only the first payment has its deposit.
    Conciliacion r = run({mov(ymd(2026, 6, 11), "400.00"), mov(ymd(2026, 6, 2), "1000.00")}, {ppd, cp});
    EXPECT_EQ(pares_simples(r), std::vector<std::string>{"m0=U2"});
    ASSERT_EQ(r.partidas_sin_movimiento.size(), 1u);
    EXPECT_EQ(r.partidas[r.partidas_sin_movimiento[0]].pago, 1u);
    auto pendientes = r.ppd_pendientes();
    ASSERT_EQ(pendientes.size(), 1u);
    EXPECT_EQ(pendientes[0]->pagado, *dec("400"));
    EXPECT_EQ(pendientes[0]->complementos, 2u);
}

TEST(Conciliacion, VeryLargeGroupsOfEqualAmountsStillPairEveryone) {
    // More equal amounts than the exact assignment takes at once.
    std::vector<Movimiento> movs;
    std::vector<Cfdi> cfdis;
    for (int i = 0; i < 320; ++i) {
        movs.push_back(mov(ymd(2026, 6, 10), "100.00"));
        cfdis.push_back(factura(i, ymd(2026, 6, 10), "100.00"));
    }
    Conciliacion r = run(movs, cfdis);
    ASSERT_EQ(r.conciliados.size(), 320u);
    for (const Conciliado& c : r.conciliados)
        EXPECT_EQ(r.cfdis[r.partidas[c.partidas[0]].cfdi].uuid, "U" + std::to_string(c.movimiento));
}

TEST(Conciliacion, ANamedCounterpartysSetOutranksAnAnonymousSingleInvoice) {
    const Date d = ymd(2026, 6, 20);
    Cfdi nota = factura(3, d, "500.00", "OME060606EE5", "OMEGA SERVICIOS SC");
    nota.tipo = 'E';
    std::vector<Cfdi> cfdis = {factura(1, ymd(2026, 6, 5), "2500.00", "DEL040404CC3", "DELTA LOGISTICA SA DE CV"),
                               factura(2, d, "3000.00", "OME060606EE5", "OMEGA SERVICIOS SC"), nota};
    // The description names OMEGA: its invoice less its credit note (rank 2) beats DELTA's equal amount (rank 1).
    Conciliacion r = run({mov(ymd(2026, 6, 25), "2500.00", "SPEI RECIBIDO OMEGA")}, cfdis);
    EXPECT_EQ(pares_simples(r), (std::vector<std::string>{"m0=U2", "m0=U3"}));
    // Naming DELTA instead, the single invoice of the named counterparty stays first.
    r = run({mov(ymd(2026, 6, 25), "2500.00", "SPEI RECIBIDO DELTA")}, cfdis);
    EXPECT_EQ(pares_simples(r), std::vector<std::string>{"m0=U1"});
    // Naming no one, single pairs go first.
    r = run({mov(ymd(2026, 6, 25), "2500.00", "SPEI RECIBIDO")}, cfdis);
    EXPECT_EQ(pares_simples(r), std::vector<std::string>{"m0=U1"});
}

TEST(Conciliacion, AmountsBeyondTheRangeOfItsSumsRefuseTheirFileAndNothingElse) {
    const Date d = ymd(2026, 6, 10);
    const Decimal maximo(std::numeric_limits<std::int64_t>::max(), 0);
    auto rechazados = [](const Conciliacion& r) {
        std::vector<std::string> out;
        for (const ArchivoRechazado& a : r.rechazados) out.push_back(a.archivo + ": " + a.motivo);
        return out;
    };
    const std::string fuera =
        ": importe fuera de rango: sumado a los de los demás CFDI del cliente excede lo que se puede conciliar";

    // One invoice of the client with a total beyond the cents; the other still pairs.
    Cfdi grande = factura(1, d, "1");
    grande.total = maximo;
    Conciliacion r = run({mov(d, "100.00")}, {grande, factura(2, d, "100.00")});
    EXPECT_EQ(pares_simples(r), std::vector<std::string>{"m0=U2"});
    EXPECT_EQ(rechazados(r), std::vector<std::string>{"f1.xml" + fuera});

    // Each total fits, their sum does not: the file that would overflow it is refused.
    r = run({mov(d, "60000000000000000.00"), mov(d, "100.00")},
            {factura(1, d, "60000000000000000.00"), factura(2, d, "60000000000000000.00"), factura(3, d, "100.00")});
    EXPECT_EQ(pares_simples(r), (std::vector<std::string>{"m0=U1", "m1=U3"}));
    EXPECT_EQ(rechazados(r), std::vector<std::string>{"f2.xml" + fuera});
    TempDir dir;
    EXPECT_NO_THROW(export_conciliacion(r, dir.root() / "CONCILIACION.xlsx"));

    // The payments of one complement to one PPD invoice.
    Cfdi ppd = factura(1, d, "1000.00");
    ppd.metodo_pago = "PPD";
    Cfdi cp = factura(2, d, "0");
    cp.tipo = 'P';
    const Decimal medio(std::numeric_limits<std::int64_t>::max() / 2 + 1, 2);
    cp.pagos = {{d, *dec("400.00"), "MXN", std::nullopt, "03", {{"U1", medio, "MXN", 1}}},
                {d, *dec("600.00"), "MXN", std::nullopt, "03", {{"U1", medio, "MXN", 2}}}};
    r = run({mov(d, "400.00")}, {ppd, cp});
    EXPECT_EQ(rechazados(r), std::vector<std::string>{"f2.xml" + fuera});
    ASSERT_EQ(r.ppd.size(), 1u);

    // A CFDI of another RFC is counted, not summed; a movement beyond every
    // document's amount stays without one, and sets are searched without overflow.
    Cfdi ajeno = factura(1, d, "1", "AAA010101AA1");
    ajeno.emisor_rfc = "OTR010101AA1";
    ajeno.total = maximo;
    Cfdi nota = factura(3, d, "50000000000000000.00");
    nota.tipo = 'E';
    Movimiento enorme = mov(d, "1");
    enorme.importe = maximo;
    Movimiento casi = mov(d, "1");
    casi.importe = Decimal(std::numeric_limits<std::int64_t>::max() - 5, 2);
    r = run({enorme, casi, mov(d, "40000000000000000.00")},
            {ajeno, factura(2, d, "30000000000000000.00"), nota, factura(4, d, "10000000000000000.00")});
    EXPECT_TRUE(r.rechazados.empty());
    EXPECT_EQ(r.ajenos, std::vector<std::size_t>{0});
    EXPECT_EQ(pares_simples(r), (std::vector<std::string>{"m2=U2", "m2=U4"}));
}

TEST(Conciliacion, FilesRefusedForTheirAmountsAreReportedLikeUnreadableOnes) {
    TempDir dir;
    for (const char* n : {"a", "b"}) {
        fixtures::CfdiDesc d;
        d.uuid = n[0] == 'a' ? fixtures::uuid_n(1) : fixtures::uuid_n(2);
        d.emisor_rfc = kRfc;
        d.total = "60000000000000000.00";
        fixtures::write_cfdi(d, (dir.root() / (std::string(n) + ".xml")).string());
    }
    fixtures::CfdiDesc grande;
    grande.uuid = fixtures::uuid_n(3);
    grande.emisor_rfc = kRfc;
    grande.total = "9223372036854775807";
    fixtures::write_cfdi(grande, (dir.root() / "c.xml").string());
    OpcionesConciliacion o;
    o.rfc = kRfc;
    std::vector<std::string> avisados;
    AvisosConciliacion avisos;
    avisos.rechazado = [&](const ArchivoRechazado& a) { avisados.push_back(a.archivo + ": " + a.motivo); };
    Conciliacion r = conciliar_con_cfdi({}, dir.root(), o, avisos);
    EXPECT_EQ(avisados, (std::vector<std::string>{
                            "c.xml: importe fuera de rango en Total: '9223372036854775807'",
                            "b.xml: importe fuera de rango: sumado a los de los demás CFDI del cliente excede lo que "
                            "se puede conciliar"}));
    ASSERT_EQ(r.cfdis.size(), 1u);
    EXPECT_EQ(r.cfdis[0].archivo, "a.xml");
}

TEST(Conciliacion, ClientRfcGivenOrAgreedByTheStatements) {
    Statement a, b, sin;
    a.rfc = "cdb-010203 ab1";
    b.rfc = "CDB010203AB1";
    EXPECT_EQ(rfc_del_cliente({a, b, sin}, std::nullopt), "CDB010203AB1");
    EXPECT_EQ(rfc_del_cliente({a}, std::string("xyz010101aa1")), "XYZ010101AA1");
    EXPECT_THROW(rfc_del_cliente({sin}, std::nullopt), ValueError);
    b.rfc = "OTR010101AA1";
    EXPECT_THROW(rfc_del_cliente({a, b}, std::string("")), ValueError);
}

}  // namespace
}  // namespace quelmora::cfdi
