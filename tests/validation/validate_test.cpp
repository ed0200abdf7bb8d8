// Account checks against the bank's own figures, issue texts, score and level.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "core/dates.h"
#include "validation/validate.h"

namespace quelmora {
namespace {

using Strings = std::vector<std::string>;

// Null stands for a figure the statement does not print, which is different from "0.00". The
// text's decimals matter, because issue texts show figures with the decimals they were given.
std::optional<Decimal> D(const char* text) {
    if (!text) return std::nullopt;
    return Decimal::from_string(text);
}

// A null cargo, abono or saldo leaves that figure absent. The day must exist in June, since the
// result of make_date is dereferenced unchecked.
Transaction mov(const char* cargo, const char* abono, const char* saldo = nullptr, std::string desc = "MOVIMIENTO",
                int day = 1) {
    Transaction t;
    t.fecha = *make_date(2026, 6, day);
    t.descripcion = std::move(desc);
    t.cargo = D(cargo);
    t.abono = D(abono);
    t.saldo = D(saldo);
    return t;
}

// A null balance is left out of the account. With es_credito set, charges raise the balance and
// credits lower it, the opposite of a deposit account.
Account cuenta(const char* anterior, const char* final_, std::vector<Transaction> movs, bool credito = false) {
    Account a;
    a.nombre_producto = "CUENTA";
    a.es_credito = credito;
    a.saldo_anterior = D(anterior);
    a.saldo_final = D(final_);
    a.movimientos = std::move(movs);
    return a;
}

// An account that passes every check.
Account limpia() { return cuenta("100.00", "150.00", {mov(nullptr, "50.00", "150.00")}); }
// An account with exactly one issue.
Account con_un_aviso() { return cuenta("100.00", "151.00", {mov(nullptr, "50.00")}); }
// An account whose running balance breaks at each of its n movements.
Account con_avisos(int n) {
    // Equal opening and closing balances with zero movements satisfy the balance equation, so only
    // the running balance can fail.
    Account a = cuenta("100.00", "100.00", {});
    // After a break the check goes on from the printed figure, so the figures must alternate to
    // break every time: 100.00 against 1.00, then 1.00 against 2.00, then 2.00 against 1.00. A
    // repeated figure would match. The credit of 0.00 still counts as an amount, which avoids the
    // issue about movements without one.
    for (int i = 1; i <= n; ++i) a.movimientos.push_back(mov(nullptr, "0.00", i % 2 ? "1.00" : "2.00"));
    return a;
}

Statement con(std::vector<Account> cuentas) {
    Statement s;
    s.banco = "BBVA";
    s.cuentas = std::move(cuentas);
    return s;
}

// Returns the account's own issues, without the "[account]" prefix that ValidationResult::issues()
// adds. The call to at(0) throws if validate returns no account.
Strings issues_of(const Account& a) { return validate(con({a})).cuentas.at(0).issues; }

TEST(Validate, BalanceEquationByAccountKind) {
    struct Case {
        Account account;
        Strings issues;
    };
    // The same figures pass as a deposit account (100 + 50 = 150) and fail as credit (100 - 50 =
    // 50). A difference of exactly one cent is accepted either way, while 150.011 is 0.011 off and
    // is reported. A sum with no movements behind it is written "0", without decimals.
    const Case cases[] = {
        {cuenta("100.00", "150.00", {mov(nullptr, "50.00")}), {}},
        {cuenta("100.00", "150.00", {mov(nullptr, "50.00")}, true),
         {"No cuadra: saldo_anterior 100.00 + cargos 0 - abonos 50.00 = 50.00 != saldo_final 150.00"}},
        {cuenta("100.00", "140.00", {mov(nullptr, "50.00"), mov("20.00", nullptr)}),
         {"No cuadra: saldo_anterior 100.00 + abonos 50.00 - cargos 20.00 = 130.00 != saldo_final 140.00"}},
        {cuenta("1000.00", "1150.00", {mov("200.00", nullptr), mov(nullptr, "50.00")}, true), {}},
        {cuenta("-100.00", "-60.00", {mov(nullptr, "30.00")}),
         {"No cuadra: saldo_anterior -100.00 + abonos 30.00 - cargos 0 = -70.00 != saldo_final -60.00"}},
        {cuenta("100.00", "150.01", {mov(nullptr, "50.00")}), {}},
        {cuenta("100.00", "149.99", {mov(nullptr, "50.00")}), {}},
        {cuenta("100.00", "150.011", {mov(nullptr, "50.00")}),
         {"No cuadra: saldo_anterior 100.00 + abonos 50.00 - cargos 0 = 150.00 != saldo_final 150.011"}},
        {cuenta("100", "100.5", {mov(nullptr, "0.5")}), {}},
    };
    for (const auto& c : cases) EXPECT_EQ(issues_of(c.account), c.issues);
}

TEST(Validate, PrintedTotalsAndCounts) {
    struct Case {
        const char* total_cargos;
        const char* total_abonos;
        // Without a value the bank prints no count, and the count is not checked.
        std::optional<long long> num_cargos, num_abonos;
        Strings issues;
    };
    // Movements: charges of 1.5, 2.25 and 0.00 (a zero charge still counts), one credit of 10.000.
    const Case cases[] = {
        {"3.75", "10.00", 3, 1, {}},
        {"3.76", "9.99", std::nullopt, std::nullopt, {}},
        {"3.77", nullptr, std::nullopt, std::nullopt, {"Σ cargos extraídos 3.75 != total del banco 3.77"}},
        {nullptr, "10.02", std::nullopt, std::nullopt, {"Σ abonos extraídos 10.000 != total del banco 10.02"}},
        {nullptr, "-10.00", 2, 0,
         {"Σ abonos extraídos 10.000 != total del banco -10.00", "# cargos extraídos 3 != conteo del banco 2",
          "# abonos extraídos 1 != conteo del banco 0"}},
    };
    for (const auto& c : cases) {
        // Neither account balance nor running balance is given, so the issues can come only from
        // totals and counts. Counts have no tolerance, and a negative total is not read as its
        // absolute value.
        Account a = cuenta(nullptr, nullptr, {mov("1.5", nullptr), mov("2.25", nullptr), mov("0.00", nullptr),
                                              mov(nullptr, "10.000")});
        a.total_cargos = D(c.total_cargos);
        a.total_abonos = D(c.total_abonos);
        a.num_cargos = c.num_cargos;
        a.num_abonos = c.num_abonos;
        EXPECT_EQ(issues_of(a), c.issues) << (c.total_cargos ? c.total_cargos : "-") << " / "
                                          << (c.total_abonos ? c.total_abonos : "-");
    }
}

// A printed total is checked even when there are no movements: 5.00 against 0 is reported, while
// 0.00 equals 0.
TEST(Validate, SumsOfNoMovementsAreZero) {
    Account a = cuenta("10.00", "10.00", {});
    a.total_cargos = D("5.00");
    a.total_abonos = D("0.00");
    EXPECT_EQ(issues_of(a), Strings{"Σ cargos extraídos 0 != total del banco 5.00"});
}

TEST(Validate, RunningBalance) {
    // The cut is by characters, not bytes: each accented letter takes two bytes in UTF-8 but
    // counts once. The fortieth character is the space after DESCRIPCIÓN, so that space stays in
    // the expected text.
    const std::string largo = "PAGO DE SERVICIOS ÁÉÍÓÚ CON DESCRIPCIÓN MUY LARGA QUE SE CORTA";
    struct Case {
        const char* name;
        Account account;
        Strings issues;
    };
    // In the one-break case 100 + 50 matches 150, then 150 - 20 = 130 is reported against the
    // printed 125. The check goes on from 125, so 125 - 5 = 120 matches and the error is not
    // repeated. In the last case the calculated balance is kept while the difference is within a
    // cent: both 10.01 and 9.99 are compared with 10.00. Starting again from 10.01 would make 9.99
    // two cents off and report it.
    const Case cases[] = {
        {"correct deposit",
         cuenta("100.00", "130.00", {mov(nullptr, "50.00", "150.00"), mov("20.00", nullptr, "130.00")}),
         {}},
        {"credit runs the other way",
         cuenta("1000.00", "700.00", {mov("200.00", nullptr, "1200.00"), mov(nullptr, "500.00", "700.00")}, true),
         {}},
        {"one break reported once, then from the printed figure",
         cuenta("100.00", "120.00",
                {mov(nullptr, "50.00", "150.00", "DEPOSITO", 1), mov("20.00", nullptr, "125.00", "RETIRO", 2),
                 mov("5.00", nullptr, "120.00", "COMPRA", 3), mov(nullptr, nullptr, nullptr, "NOTA", 4),
                 mov("0.00", nullptr, "120.00", "AJUSTE", 5)}),
         {"No cuadra: saldo_anterior 100.00 + abonos 50.00 - cargos 25.00 = 125.00 != saldo_final 120.00",
          "Saldo corrido roto en mov #2 (2026-06-02 RETIRO): esperado 130.00, PDF dice 125.00",
          "1 movimiento(s) sin cargo ni abono"}},
        {"starts at the first printed balance",
         [] {
             // With no opening balance, the 999.00 charge before any printed balance cannot be
             // checked. The first printed figure, 500.00, becomes the start: 500 - 100 = 400
             // matches, and 400 - 1 = 399 breaks against 390.
             Account a = cuenta(nullptr, nullptr,
                                {mov("999.00", nullptr), mov(nullptr, "50.00", "500.00"), mov("100.00", nullptr, "400.00"),
                                 mov("1.00", nullptr, "390.00", "COMISION", 9)});
             // Matches 999 + 100 + 1. Without this total the account would have no control figure
             // and would get a further issue.
             a.total_cargos = D("1100.00");
             return a;
         }(),
         {"Saldo corrido roto en mov #4 (2026-06-09 COMISION): esperado 399.00, PDF dice 390.00"}},
        {"description cut to 40 characters",
         cuenta("0.00", "10.00", {mov(nullptr, "10.00", "11.00", largo, 15)}),
         {"Saldo corrido roto en mov #1 (2026-06-15 PAGO DE SERVICIOS ÁÉÍÓÚ CON DESCRIPCIÓN ): esperado 10.00, "
          "PDF dice 11.00"}},
        {"empty description",
         cuenta("0.00", "10.00", {mov(nullptr, "10.00", "10.02", "", 1)}),
         {"Saldo corrido roto en mov #1 (2026-06-01 ): esperado 10.00, PDF dice 10.02"}},
        {"within a cent",
         cuenta("0.00", "10.00", {mov(nullptr, "10.00", "10.01"), mov(nullptr, "0.00", "9.99")}),
         {}},
    };
    for (const auto& c : cases) EXPECT_EQ(issues_of(c.account), c.issues) << c.name;
}

TEST(Validate, ControlFiguresAndMovementsWithoutAmount) {
    Account solo_conteos = cuenta(nullptr, nullptr, {mov("10.00", nullptr, "90.00"), mov("10.00", nullptr, "80.00")});
    // Both counts are right, yet the account still gets the notice: counts alone are not control
    // figures.
    solo_conteos.num_cargos = 2;
    solo_conteos.num_abonos = 0;
    Account solo_total = cuenta(nullptr, "80.00", {mov("10.00", nullptr)});
    // A single printed total is enough to avoid the notice, even one of zero and with the opening
    // balance missing.
    solo_total.total_abonos = D("0.00");
    const std::string aviso =
        "Sin cifras de control (saldos o totales del banco): no se pudo verificar la aritmética de esta cuenta";
    struct Case {
        const char* name;
        Account account;
        Strings issues;
    };
    // An opening balance alone does not count either, since the equation needs both ends. A
    // movement lacks an amount only if cargo and abono are both absent: a printed balance does not
    // make up for it, and a charge of 0.00 is an amount, hence two out of three.
    const Case cases[] = {
        {"movements look right, nothing to check them against", solo_conteos, {aviso}},
        {"opening balance alone", cuenta("100.00", nullptr, {mov("10.00", nullptr, "90.00")}), {aviso}},
        {"a printed total is a control figure", solo_total, {}},
        {"no movements, no figures", cuenta(nullptr, nullptr, {}), {aviso}},
        {"movements without amount",
         cuenta("100.00", "100.00", {mov(nullptr, nullptr), mov(nullptr, nullptr, "100.00"), mov("0.00", nullptr)}),
         {"2 movimiento(s) sin cargo ni abono"}},
        {"control figures before movements without amount",
         cuenta(nullptr, nullptr, {mov(nullptr, nullptr)}),
         {aviso, "1 movimiento(s) sin cargo ni abono"}},
    };
    for (const auto& c : cases) EXPECT_EQ(issues_of(c.account), c.issues) << c.name;
}

// The first account fails every check once, which fixes the order: balance equation, totals,
// counts, running balance, movements without amount. Accounts follow in statement order. The label
// joins product and number; without a number it is the product alone, with no trailing space.
TEST(Validate, IssuesInCheckOrderWithAccountLabels) {
    Account a = cuenta("100.00", "999.00", {mov("10.00", nullptr, "95.00"), mov(nullptr, nullptr)});
    a.nombre_producto = "LIBRETÓN BÁSICO";
    a.numero_cuenta = "0123456789";
    a.total_cargos = D("11.00");
    a.num_abonos = 1;
    Account b = con_un_aviso();
    b.nombre_producto = "TARJETA";
    ValidationResult r = validate(con({a, b}));
    ASSERT_EQ(r.cuentas.size(), 2u);
    EXPECT_EQ(r.cuentas[0].cuenta, "LIBRETÓN BÁSICO 0123456789");
    EXPECT_FALSE(r.cuentas[0].ok);
    EXPECT_EQ(r.cuentas[1].cuenta, "TARJETA");
    EXPECT_EQ(r.issues(),
              (Strings{"[LIBRETÓN BÁSICO 0123456789] No cuadra: saldo_anterior 100.00 + abonos 0 - cargos 10.00 = 90.00 "
                       "!= saldo_final 999.00",
                       "[LIBRETÓN BÁSICO 0123456789] Σ cargos extraídos 10.00 != total del banco 11.00",
                       "[LIBRETÓN BÁSICO 0123456789] # abonos extraídos 0 != conteo del banco 1",
                       "[LIBRETÓN BÁSICO 0123456789] Saldo corrido roto en mov #1 (2026-06-01 MOVIMIENTO): esperado "
                       "90.00, PDF dice 95.00",
                       "[LIBRETÓN BÁSICO 0123456789] 1 movimiento(s) sin cargo ni abono",
                       "[TARJETA] No cuadra: saldo_anterior 100.00 + abonos 50.00 - cargos 0 = 150.00 != "
                       "saldo_final 151.00"}));
}

// The expected scores fit the whole percentage of accounts without issues, less 5 points per issue
// up to 30, and never below 0. Two good accounts out of three give 66 - 5 = 61, and 19 out of 20
// with seven issues give 95 - 30 = 65. The levels here change between 64 and 65 (baja to media)
// and between 85 and 90 (media to alta).
TEST(Validate, ScoreAndLevel) {
    struct Case {
        int limpias, con_aviso, avisos_cada;
        int score;
        const char* nivel;
    };
    const Case cases[] = {
        {1, 0, 0, 100, "alta"},  {0, 1, 1, 0, "baja"},   {9, 1, 1, 85, "media"}, {19, 1, 1, 90, "alta"},
        {2, 1, 1, 61, "baja"},   {19, 1, 7, 65, "media"}, {18, 2, 1, 80, "media"}, {47, 3, 2, 64, "baja"},
        {0, 3, 3, 0, "baja"},
    };
    for (const auto& c : cases) {
        std::vector<Account> cuentas(c.limpias, limpia());
        for (int i = 0; i < c.con_aviso; ++i) cuentas.push_back(con_avisos(c.avisos_cada));
        ValidationResult r = validate(con(cuentas));
        // Confirms that the helpers produced the intended number of issues; otherwise a wrong
        // score could come from the test data.
        std::size_t m = r.issues().size();
        EXPECT_EQ(m, std::size_t(c.con_aviso) * std::size_t(c.avisos_cada)) << c.limpias << "+" << c.con_aviso;
        EXPECT_EQ(r.score, c.score) << c.limpias << "+" << c.con_aviso << " x" << c.avisos_cada;
        EXPECT_EQ(r.nivel, c.nivel) << c.limpias << "+" << c.con_aviso << " x" << c.avisos_cada;
    }
}

// An empty statement must not pass for a good one or divide by zero: it scores 0 and gets one
// placeholder entry, so the problem also shows up in issues().
TEST(Validate, StatementWithoutAccounts) {
    ValidationResult r = validate(con({}));
    EXPECT_EQ(r.score, 0);
    EXPECT_EQ(r.nivel, "baja");
    ASSERT_EQ(r.cuentas.size(), 1u);
    EXPECT_EQ(r.cuentas[0], (AccountValidation{"(sin cuentas)", false, {"No se detectó ninguna cuenta"}}));
    EXPECT_EQ(r.issues(), Strings{"[(sin cuentas)] No se detectó ninguna cuenta"});
}

}  // namespace
}  // namespace quelmora
