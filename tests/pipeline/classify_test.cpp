// Movement types from descriptions: rule order, standalone keywords, accents, blanks.
#include <gtest/gtest.h>

#include "pipeline/classify.h"

namespace quelmora {
namespace {

// One row of a table: a bank description and the exact type text, accents included, that classify
// must give for it. The tests below differ only in their tables; expect_types runs the table
// through classify, so a new rule or edge case is added as a row.
struct Case {
    const char* descripcion;
    const char* tipo;
};

void expect_types(std::initializer_list<Case> cases) {
    // EXPECT rather than ASSERT, so one wrong row does not hide the rows after it. The quotes in
    // the message make blanks and the empty description visible.
    for (const auto& c : cases) EXPECT_EQ(classify(c.descripcion), c.tipo) << "descripcion: '" << c.descripcion << "'";
}

// The last two rows show the fallback: text that no rule matches and an empty description both
// give OTRO.
TEST(Classify, EachRuleGivesItsType) {
    expect_types({
        {"SPEI RECIBIDO DE CLIENTE", "SPEI RECIBIDO"},
        {"SPEI ENVIADO A PROVEEDOR", "SPEI ENVIADO"},
        {"TRASPASO A TERCEROS", "TRASPASO"},
        {"CHEQUE PAGADO 0012", "CHEQUE"},
        {"CH. DEV 0012", "CHEQUE"},
        {"COMISION MANEJO DE CUENTA", "COMISIÓN"},
        {"CGO X EMISION DE ESTADO", "COMISIÓN"},
        {"IVA 16%", "IVA"},
        {"RET ISR", "ISR / IMPUESTO"},
        {"IMPUESTO FEDERAL", "ISR / IMPUESTO"},
        {"RETENCION", "ISR / IMPUESTO"},
        {"INTERESES GANADOS", "INTERESES"},
        {"DISPERSION NOMINA", "NÓMINA"},
        {"DOMICILIACION TELMEX", "DOMICILIACIÓN"},
        {"VENTA TPV 123", "TPV"},
        {"TERMINAL PUNTO DE VENTA", "TPV"},
        {"RETIRO ATM", "ATM / EFECTIVO"},
        {"RETIRO CAJERO AUTOMATICO", "ATM / EFECTIVO"},
        {"DEPOSITO EN VENTANILLA", "DEPÓSITO"},
        {"ABONO A CUENTA", "DEPÓSITO"},
        {"PAGO DE SERVICIOS CFE", "PAGO"},
        {"COMPRA OXXO", "OTRO"},
        {"", "OTRO"},
    });
}

// Descriptions here fit two rules, and the order of the rules decides, not the place in the text:
// "IVA COMISION" is COMISIÓN although IVA is read first. Reordering the rules in classify changes
// these results.
TEST(Classify, FirstMatchingRuleWins) {
    expect_types({
        {"ABONO SPEI RECIBIDO", "SPEI RECIBIDO"},
        {"TRASPASO SPEI ENVIADO", "SPEI ENVIADO"},
        {"IVA COMISION", "COMISIÓN"},
        {"DEPOSITO EN EFECTIVO", "ATM / EFECTIVO"},
        {"PAGO NOMINA", "NÓMINA"},
        {"INTERES IVA", "IVA"},
        {"CHEQUE TRASPASO", "TRASPASO"},
        {"PAGO TPV", "TPV"},
        {"CGO X EMISION DE CHEQUERA", "CHEQUE"},
    });
}

// Patterns are written without accents while the types carry them, so feeding a type back in need
// not return it: "NÓMINA" gives OTRO.
TEST(Classify, IgnoresCaseButNotAccents) {
    expect_types({
        {"Spei recibido de cliente", "SPEI RECIBIDO"},
        {"pago tarjeta", "PAGO"},
        {"Iva", "IVA"},
        {"COMISIÓN ANUAL", "OTRO"},
        {"INTERÉS NETO", "OTRO"},
        {"NÓMINA", "OTRO"},
        {"DEPÓSITO", "OTRO"},
        {"DOMICILIACIÓN", "DOMICILIACIÓN"},  // "DOMICILIA" comes before the accent
    });
}

// Each pattern has its own tolerance. SPEI takes no blank or several, "COM." needs at least one,
// and TERMINAL PUNTO matches with a single space but not with two or a tab.
TEST(Classify, WhiteSpaceInRules) {
    expect_types({
        {"SPEIRECIBIDO", "SPEI RECIBIDO"},
        {"SPEI \t\nRECIBIDO", "SPEI RECIBIDO"},
        {"SPEIENVIADO", "SPEI ENVIADO"},
        {"CH.DEV", "CHEQUE"},
        {"CH.   DEV", "CHEQUE"},
        {"CH DEV", "OTRO"},
        {"COM. MANEJO DE CUENTA", "COMISIÓN"},
        {"COM.\tMANEJO", "COMISIÓN"},
        {"COM.MANEJO", "OTRO"},
        {"COM.  MANEJO", "COMISIÓN"},  // "COM." and one blank are there; what follows does not matter
        {"COM.\t\tMANEJO", "COMISIÓN"},
        {"COM.", "OTRO"},
        {"CGOX", "COMISIÓN"},
        {"CGO.X", "COMISIÓN"},
        {"CGO . . X", "COMISIÓN"},
        {"TERMINAL  PUNTO", "OTRO"},
        {"TERMINAL\tPUNTO", "OTRO"},
    });
}

// Neighbours must be judged as Unicode characters: a check for ASCII letters alone would see a
// boundary before IVA in "ÑIVA" or "αIVA". Hyphen, slash, dot and parentheses do end a word.
TEST(Classify, StandaloneKeywordsNeedNoLetterDigitOrUnderscoreAround) {
    expect_types({
        {"PAGOS DIVERSOS", "OTRO"},
        {"PREPAGO", "OTRO"},
        {"PAGO_LUZ", "OTRO"},
        {"PAGO1", "OTRO"},
        {"(PAGO)", "PAGO"},
        {"PAGO-LUZ", "PAGO"},
        {"PRIVADA", "OTRO"},
        {"IVA_COM", "OTRO"},
        {"ÑIVA", "OTRO"},
        {"αIVA", "OTRO"},
        {"٣IVA", "OTRO"},
        {"16IVA", "OTRO"},
        {"IVA.", "IVA"},
        {"ISRAEL MARTINEZ", "OTRO"},
        {"ISR/RET", "ISR / IMPUESTO"},
        {"TPVS", "OTRO"},
        {"ATMOSFERA", "OTRO"},
        {"ATM123", "OTRO"},
        {"ATM-123", "ATM / EFECTIVO"},
    });
}

}  // namespace
}  // namespace quelmora
