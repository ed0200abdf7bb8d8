// Producers write a page's texts in many orders: row by row, column by column,
// bottom to top, in no visible order at all. Every sample statement of every
// issuer, drawn in each of these orders, must read as the same statement.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <sstream>

#include "pdf/builder/pdf_builder.h"
#include "pipeline/process.h"
#include "support/examples.h"
#include "support/temp_dir.h"

namespace quelmora {
namespace {

namespace fs = std::filesystem;
using pdf::ContentOrder;

using Writer = void (*)(const std::string&);

// Every issuer's samples: together they draw all sixteen layouts.
const Writer kWriters[] = {
    fixtures::write_banorte_examples,   fixtures::write_bbva_examples,      fixtures::write_inbursa_examples,
    fixtures::write_mercadopago_examples, fixtures::write_azteca_examples, fixtures::write_santander_examples,
    fixtures::write_mifel_examples,     fixtures::write_banamex_examples,   fixtures::write_banregio_examples,
    fixtures::write_monex_examples,     fixtures::write_scotiabank_examples, fixtures::write_bajio_examples,
    fixtures::write_hsbc_examples,      fixtures::write_nu_examples,
};

// The samples drawn in `order`, each read: file name -> statement.
std::map<std::string, ProcessedFile> read_samples(const testing::TempDir& dir, ContentOrder order,
                                                  const std::string& name) {
    // Each order gets a folder of its own, so the samples keep the same file names and can be
    // matched by name later.
    const std::string folder = dir.path(name);
    fs::create_directories(folder);
    {
        // The inner braces limit the chosen order to the writing; reading starts after the scope
        // has ended.
        pdf::ContentOrderScope scope(order);
        for (Writer w : kWriters) w(folder);
    }
    std::map<std::string, ProcessedFile> out;
    for (const auto& e : fs::directory_iterator(folder)) {
        ProcessedFile r = process_pdf(e.path().string());
        r.pdf = e.path().filename().string();
        // The same sample is read from a different folder for each order. Its origin is cleared so
        // that operator== compares what was read and not where from. A failed reading has no
        // statement to clear.
        if (r.statement) r.statement->archivo_origen.reset();
        out.emplace(e.path().filename().string(), std::move(r));
    }
    return out;
}

std::string show(const std::optional<Decimal>& d) { return d ? d->to_string() : "-"; }

// One line per movement for failure messages. fecha_liq and tipo are not printed, so two lines
// that look alike point to a field outside this list.
std::string show(const Transaction& t) {
    std::ostringstream s;
    s << iso_date(t.fecha) << " | " << t.descripcion << " | " << show(t.cargo) << " | " << show(t.abono) << " | "
      << show(t.saldo) << " | " << t.referencia.value_or("-");
    return s.str();
}

// Where two readings of one statement part ways, for the failure message.
std::string first_difference(const Statement& a, const Statement& b) {
    // Goes from coarse to fine and returns at the first difference, so later checks can assume the
    // earlier ones passed.
    if (a.cuentas.size() != b.cuentas.size())
        return std::to_string(a.cuentas.size()) + " cuentas frente a " + std::to_string(b.cuentas.size());
    for (std::size_t i = 0; i < a.cuentas.size(); ++i) {
        const Account& x = a.cuentas[i];
        const Account& y = b.cuentas[i];
        // The common length keeps the loop in range. Comparing rows before counts is more telling:
        // if the second of four rows is lost, the message shows movement 1 instead of "4 frente a
        // 3".
        const std::size_t n = std::min(x.movimientos.size(), y.movimientos.size());
        for (std::size_t k = 0; k < n; ++k)
            if (!(x.movimientos[k] == y.movimientos[k]))
                return "cuenta " + std::to_string(i) + ", movimiento " + std::to_string(k) + ":\n  " +
                       show(x.movimientos[k]) + "\n  " + show(y.movimientos[k]);
        if (x.movimientos.size() != y.movimientos.size())
            return "cuenta " + std::to_string(i) + ": " + std::to_string(x.movimientos.size()) + " movimientos frente a " +
                   std::to_string(y.movimientos.size());
        // All movements are equal at this point, so the difference must lie in the account's other
        // fields.
        if (!(x == y)) return "cuenta " + std::to_string(i) + ": encabezado o totales";
    }
    return "datos del estado (titular, periodo, sucursal...)";
}

struct OrderCase {
    const char* name;
    ContentOrder order;
};
// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// OrderCase. Without it a parameter would be printed as raw bytes.
void PrintTo(const OrderCase& c, std::ostream* os) { *os << c.name; }

class ContentOrders : public ::testing::TestWithParam<OrderCase> {
protected:
    // Runs once for the suite, so the reference reading is shared by all orders instead of being
    // repeated for each. The directory must exist before read_samples uses it.
    static void SetUpTestSuite() {
        dir_ = new testing::TempDir;
        as_written_ = new std::map<std::string, ProcessedFile>(read_samples(*dir_, ContentOrder::AsWritten, "tal_cual"));
    }
    static void TearDownTestSuite() {
        delete as_written_;
        delete dir_;
    }
    static testing::TempDir* dir_;
    static std::map<std::string, ProcessedFile>* as_written_;
};
testing::TempDir* ContentOrders::dir_ = nullptr;
std::map<std::string, ProcessedFile>* ContentOrders::as_written_ = nullptr;

TEST_P(ContentOrders, EverySampleReadsAsTheSameStatement) {
    // Keeps the loops below from passing on an empty or shortened set of samples.
    ASSERT_GE(as_written_->size(), 16u);
    // The reference itself has to be readable: two equal failures would prove nothing, and its
    // statements are dereferenced below.
    for (const auto& [name, r] : *as_written_) ASSERT_TRUE(r.ok()) << name << ": " << r.error.value_or("");

    const auto reordered = read_samples(*dir_, GetParam().order, GetParam().name);
    // Equal sizes, together with finding every expected name, mean that both sets hold the same
    // files.
    ASSERT_EQ(reordered.size(), as_written_->size());
    for (const auto& [name, expected] : *as_written_) {
        SCOPED_TRACE(name);
        const auto found = reordered.find(name);
        ASSERT_NE(found, reordered.end());
        const ProcessedFile& got = found->second;
        ASSERT_TRUE(got.ok()) << got.error.value_or("");
        // The streamed message is evaluated on failure alone, so first_difference is called just
        // when the statements differ.
        EXPECT_TRUE(*got.statement == *expected.statement) << first_difference(*expected.statement, *got.statement);
        EXPECT_TRUE(got.validation == expected.validation);
    }
}

// AsWritten is not listed because it is the reference. The names serve both as test suffixes and
// as folder names, so they must be unique and limited to letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Producers, ContentOrders,
                         ::testing::Values(OrderCase{"column_by_column", ContentOrder::ColumnByColumn},
                                           OrderCase{"bottom_to_top", ContentOrder::BottomToTop},
                                           OrderCase{"shuffled", ContentOrder::Shuffled}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace quelmora
