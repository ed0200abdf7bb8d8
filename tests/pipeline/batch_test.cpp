#include "pipeline/batch.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "pipeline/ipc.h"
#include "pipeline/serialize.h"
#include "support/temp_dir.h"

namespace quelmora {
namespace {

namespace fs = std::filesystem;

using testing::TempDir;

TEST(BatchWorkerCount, FollowsProcessorsAndPaths) {
    struct Case {
        std::size_t paths;
        std::optional<int> workers;
        unsigned processors;
        int expected;
    } cases[] = {
        {20, std::nullopt, 12, 11}, {5, std::nullopt, 12, 5}, {8, std::nullopt, 4, 3}, {8, std::nullopt, 1, 1},
        {8, std::nullopt, 0, 1},    {3, 8, 4, 8},             {3, 0, 4, 1},          {3, -2, 4, 1},
    };
    for (const auto& c : cases)
        EXPECT_EQ(batch_worker_count(c.paths, c.workers, c.processors), c.expected)
            << c.paths << " paths, " << c.processors << " processors";
}

TEST(Batch, EmptyListGivesEmptyResultWithoutProgress) {
    int calls = 0;
    BatchOptions o;
    o.progress = [&](const ProcessedFile&, int, int) { ++calls; };
    EXPECT_TRUE(process_batch({}, o).empty());
    EXPECT_EQ(calls, 0);
}

TEST(Batch, WorkersGiveResultsInInputOrderAndProgressInFinishingOrder) {
    TempDir dir;
    std::vector<std::string> paths;
    for (int i = 0; i < 5; ++i) paths.push_back(dir.file("f" + std::to_string(i) + ".pdf"));
    paths.push_back(paths[1]);  // listed twice: two results

    std::vector<int> done_seen;
    BatchOptions o;
    o.workers = 3;
    o.progress = [&](const ProcessedFile& r, int done, int total) {
        EXPECT_EQ(total, 6);
        done_seen.push_back(done);
    };
    auto results = process_batch(paths, o);
    ASSERT_EQ(results.size(), paths.size());
    for (std::size_t i = 0; i < paths.size(); ++i) {
        EXPECT_EQ(results[i].pdf, paths[i]);
        // Same outcome as converting the file here.
        EXPECT_EQ(to_json(results[i]), to_json(process_pdf(paths[i]))) << paths[i];
    }
    EXPECT_EQ(done_seen, (std::vector<int>{1, 2, 3, 4, 5, 6}));
}

TEST(Batch, OneWorkerConvertsInTheCallingProcess) {
    TempDir dir;
    std::vector<std::string> paths{dir.file("a.pdf"), dir.file("b.pdf")};
    std::vector<std::string> order;
    BatchOptions o;
    o.workers = 1;
    o.progress = [&](const ProcessedFile& r, int done, int) { order.push_back(r.pdf); };
    auto results = process_batch(paths, o);
    EXPECT_EQ(order, paths);
    EXPECT_EQ(results.size(), 2u);
}

TEST(Batch, AlwaysWorkersKeepsEvenOneFileOutOfTheCallingProcess) {
    TempDir dir;
    for (auto workers : {std::optional<int>{}, std::optional<int>{1}}) {
        BatchOptions o;
        o.workers = workers;
        o.always_workers = true;
        int calls = 0;
        o.progress = [&](const ProcessedFile&, int done, int total) {
            ++calls;
            EXPECT_EQ(total, 1);
        };
        // Converted here, this file would end the test program.
        auto results = process_batch({dir.file("solo__crash__.pdf")}, o);
        ASSERT_EQ(results.size(), 1u);
        EXPECT_EQ(calls, 1);
        ASSERT_TRUE(results[0].error);
        EXPECT_EQ(results[0].error->rfind("El proceso que convertía este archivo terminó de forma inesperada (", 0), 0u);
    }
}

TEST(Batch, CrashedAndHungWorkersCostOnlyTheirFile) {
    TempDir dir;
    std::vector<std::string> paths{dir.file("uno.pdf"),       dir.file("dos__crash__.pdf"), dir.file("tres.pdf"),
                                   dir.file("cuatro__hang__.pdf"), dir.file("cinco__segv__.pdf"), dir.file("seis.pdf"),
                                   dir.file("siete.pdf")};
    BatchOptions o;
    o.workers = 2;
    o.time_limit = std::chrono::seconds(2);
    int progress_calls = 0;
    o.progress = [&](const ProcessedFile&, int, int) { ++progress_calls; };
    auto results = process_batch(paths, o);
    ASSERT_EQ(results.size(), paths.size());
    EXPECT_EQ(progress_calls, int(paths.size()));
    for (std::size_t i = 0; i < paths.size(); ++i) {
        const auto& r = results[i];
        EXPECT_EQ(r.pdf, paths[i]);
        EXPECT_FALSE(r.statement);
        ASSERT_TRUE(r.error);
        if (paths[i].find("__crash__") != std::string::npos || paths[i].find("__segv__") != std::string::npos) {
            EXPECT_NE(r.error->find("terminó de forma inesperada"), std::string::npos) << *r.error;
        } else if (paths[i].find("__hang__") != std::string::npos) {
            EXPECT_EQ(*r.error, "La conversión de este archivo superó el límite de 2 s y se canceló. "
                                "El archivo puede estar dañado.");
        } else {
            EXPECT_EQ(to_json(r), to_json(process_pdf(paths[i])));
        }
    }
}

TEST(Serialize, ResultCrossesTheProcessBoundaryExactly) {
    Transaction t;
    t.fecha = *make_date(2026, 1, 31);
    t.descripcion = "";
    t.cargo = Decimal::from_string("1.50");
    t.saldo = Decimal::from_string("-0.005");
    t.referencia = "";
    t.tipo = "COMISIÓN";
    t.fecha_liq = *make_date(2026, 2, 1);
    Transaction u;
    u.fecha = *make_date(2025, 12, 31);
    u.descripcion = "ABONO  ñandú";
    u.abono = Decimal::from_string("100");
    Account a;
    a.nombre_producto = "Cuenta";
    a.numero_cuenta = "0123";
    a.moneda = "USD";
    a.es_credito = true;
    a.saldo_anterior = Decimal::from_string("0.00");
    a.movimientos = {t, u};
    a.total_abonos = Decimal::from_string("100.000");
    a.num_cargos = 0;
    Statement s;
    s.banco = "BanBajío";
    s.titular = "";
    s.periodo_fin = *make_date(2026, 2, 28);
    s.cuentas = {a, Account{}};
    s.archivo_origen = "/tmp/x.pdf";
    ProcessedFile r;
    r.pdf = "/tmp/x.pdf";
    r.statement = s;
    r.validation = ValidationResult{85, "media", {{"Cuenta 0123", false, {"uno", "dos"}}, {"Otra", true, {}}}};

    auto j = to_json(r);
    auto back = processed_file_from_json(nlohmann::json::parse(j.dump()));
    EXPECT_EQ(to_json(back), j);
    EXPECT_EQ(back, r);
    const auto& m = back.statement->cuentas[0].movimientos;
    EXPECT_TRUE(m[0].cargo->identical(Decimal(150, 2)));
    EXPECT_TRUE(m[0].saldo->identical(Decimal(-5, 3)));
    EXPECT_TRUE(back.statement->cuentas[0].total_abonos->identical(Decimal(100000, 3)));
    EXPECT_EQ(m[0].referencia, std::optional<std::string>(""));
    EXPECT_FALSE(m[1].referencia);
    EXPECT_EQ(back.statement->titular, std::optional<std::string>(""));
    EXPECT_FALSE(back.statement->rfc);
    EXPECT_EQ(back.statement->cuentas[0].num_cargos, std::optional<long long>(0));
    EXPECT_FALSE(back.statement->cuentas[0].num_abonos);

    ProcessedFile f;
    f.pdf = "x.pdf";
    f.error = "El PDF está protegido";
    f.encrypted = true;
    EXPECT_EQ(processed_file_from_json(to_json(f)), f);
}

TEST(Ipc, MessagesSurviveSplitReads) {
    std::string stream = ipc::frame("uno") + ipc::frame("") + ipc::frame(std::string(70000, 'x'));
    std::string buf;
    std::vector<std::string> got;
    for (std::size_t i = 0; i < stream.size(); i += 4093) {
        buf += stream.substr(i, 4093);
        while (auto m = ipc::take_message(buf)) got.push_back(*m);
    }
    ASSERT_EQ(got.size(), 3u);
    EXPECT_EQ(got[0], "uno");
    EXPECT_EQ(got[1], "");
    EXPECT_EQ(got[2].size(), 70000u);
}

TEST(CollectPdfs, SortsFiltersAndDeduplicates) {
    TempDir dir;
    dir.file("b.pdf");
    dir.file("a.PDF");
    dir.file("notas.pdf.txt");
    dir.file(".pdf");
    dir.file("sub/c.pdf");
    dir.file("sub-x/d.pdf");
    fs::create_directories(dir.root() / "carpeta.pdf");
    auto got = collect_pdfs(dir.root().string());
    std::vector<std::string> rel;
    for (auto& p : got) rel.push_back(fs::relative(p, dir.root()).generic_string());
    // Component by component: "sub/c.pdf" sorts before "sub-x/d.pdf" although '-' < '/'.
    EXPECT_EQ(rel, (std::vector<std::string>{"a.PDF", "b.pdf", "sub/c.pdf", "sub-x/d.pdf"}));
    EXPECT_TRUE(collect_pdfs((dir.root() / "no-existe").string()).empty());
}

}  // namespace
}  // namespace quelmora
