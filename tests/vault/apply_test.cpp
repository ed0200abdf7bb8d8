// Filing a plan: copies and moves, counts, the log, and the guarantees that nothing is
// overwritten, half-written or lost.
#include "vault/apply.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <random>
#include <set>
#include <thread>

#include "core/regex.h"
#include "core/unicode.h"
#include "vault_fixtures.h"

namespace quelmora::vault {
namespace {

using namespace testing;

// The UTF-8 byte-order mark. The tests expect it once, at the very start of the log, however many
// runs append to that log.
const std::string BOM = "\xEF\xBB\xBF";
// Column order matters here, because the tests pick fields by index: 0 is the time stamp, 1 the
// action, 2 the client, 7 the destination and 8 the state.
const std::string CABECERA = "Fecha;Accion;Cliente;Banco;Periodo;Cuenta;Origen;Destino;Estado\r\n";

// Spells out all four counters, zeros included, so that comparing with the result of apply_plan
// also catches a counter that is missing or unexpected.
Resumen resumen(std::size_t clasificados, std::size_t duplicados, std::size_t sin_clasificar, std::size_t errores) {
    return {{"clasificados", clasificados}, {"duplicados", duplicados}, {"sin_clasificar", sin_clasificar},
            {"errores", errores}};
}

// Log rows without the byte-order mark and the header, each split at ";".
std::vector<std::vector<std::string>> filas(const std::string& log) {
    // Splitting takes no account of quoting, so a quoted field holding ";" or a line end would be
    // cut apart. Use this with plain values; the tests on quoting compare the raw log text
    // instead.
    std::vector<std::vector<std::string>> out;
    // The prefix is skipped by its length and not checked. A log holding just the prefix gives no
    // rows.
    std::size_t pos = BOM.size() + CABECERA.size();
    while (pos < log.size()) {
        // Rows must end in CRLF, since the step to the next row jumps over exactly two bytes after
        // the text found.
        std::size_t end = log.find("\r\n", pos);
        std::string fila = log.substr(pos, end - pos);
        std::vector<std::string> campos;
        // The "<=" keeps an empty last field. For "a;" the first pass takes "a" with b = 1, then a
        // = 2 equals the size and an empty field is added, so a row has one field more than it has
        // separators.
        for (std::size_t a = 0, b; a <= fila.size(); a = b + 1) {
            b = fila.find(';', a);
            if (b == std::string::npos) b = fila.size();
            campos.push_back(fila.substr(a, b - a));
        }
        out.push_back(campos);
        pos = end + 2;
    }
    return out;
}

// Builds a plan entry by hand, without build_plan, so a test can choose any mix of source,
// destination and state. Client, bank, period and account keep their defaults unless the test sets
// them.
PlanEntry entry(fs::path origen, std::optional<fs::path> destino, std::string estado = "nuevo") {
    PlanEntry e;
    e.origen = std::move(origen);
    e.destino = std::move(destino);
    e.estado = std::move(estado);
    return e;
}

// The search resumes one byte after the last hit, so overlapping matches count too: "aa" occurs
// twice in "aaa".
std::size_t occurrences(const std::string& text, const std::string& what) {
    std::size_t n = 0;
    for (std::size_t p = text.find(what); p != std::string::npos; p = text.find(what, p + 1)) ++n;
    return n;
}

// GoogleTest makes a new fixture object for each test, so tests share no folder. Sources lie in
// "entrada" and the vault is "boveda" beside it; the fixture does not create the vault, which lets
// a test check that a run with nothing to file leaves no folder behind.
class Apply : public ::testing::Test {
protected:
    ScratchDir dir;
    fs::path root() const { return dir.path() / "boveda"; }
    fs::path log() const { return root() / BITACORA; }
    // The tag decides the content. Two names with one tag make a duplicate, while one name with
    // two tags makes a clash of names.
    fs::path pdf(const std::string& rel, const std::string& tag) {
        fs::path p = dir / ("entrada/" + rel);
        write_file(p, dummy_pdf(tag));
        return p;
    }
    // Files in the vault other than the log, as absolute path texts.
    std::set<std::string> vault_files() const {
        // Leftover temporary files are counted as well, since any regular file but the log is
        // taken. That is how the size and emptiness checks below notice an unfinished copy.
        std::set<std::string> out;
        for (const auto& rel : tree(root())) {
            fs::path p = root() / to_path(rel);
            if (fs::is_regular_file(p) && p != log()) out.insert(path_text(p));
        }
        return out;
    }
};

TEST_F(Apply, CopyThenReplanThenMove) {
    // The catalogue lives in memory only: guardar is not called, so no catalogue file joins the
    // PDFs and the last check can compare the whole vault with the log.
    auto cat = CatalogoClientes::cargar(root());
    cat.definir("111", "Ópticas del Centro", "BBVA");
    // One account the catalogue knows, one it does not, and one failed conversion, which is still
    // filed but as "sin clasificar".
    std::vector<ProcessedFile> lote1 = {
        converted(pdf("a.pdf", "a"), statement("BBVA", "Ana López", ymd(2024, 5, 31), "111")),
        converted(pdf("b.pdf", "b"), statement("Banorte", "N A N A", ymd(2024, 6, 30), "222")),
        failed(pdf("c.pdf", "c"), "x", true),
    };
    // With "catalogo" the name for account 111 comes from the catalogue, so the log shows "Ópticas
    // del Centro" although the statement names Ana López.
    auto plan = build_plan(lote1, root(), ESQUEMA_DEFAULT, true, "catalogo", std::nullopt, cat.como_mapa());
    std::vector<std::size_t> posiciones;
    // The position counts from 1 and the callback runs once per entry, which gives 1, 2, 3 for
    // this batch.
    auto progreso = [&](const PlanEntry&, std::size_t i, std::size_t total) {
        EXPECT_EQ(total, 3u);
        posiciones.push_back(i);
    };
    EXPECT_EQ(apply_plan(plan, root(), false, progreso), resumen(2, 0, 1, 0));
    EXPECT_EQ(posiciones, (std::vector<std::size_t>{1, 2, 3}));
    std::vector<std::string> estados;
    // Plan entries stand in the order of the batch, so index i means the same PDF in both.
    for (std::size_t i = 0; i < plan.size(); ++i) {
        estados.push_back(plan[i].estado);
        EXPECT_EQ(read_file(*plan[i].destino), read_file(to_path(lote1[i].pdf)));
        EXPECT_TRUE(fs::exists(to_path(lote1[i].pdf))) << "a copy keeps the source";
    }
    EXPECT_EQ(estados, (std::vector<std::string>{"nuevo", "nuevo", "sin clasificar"}));

    // Kept for later: the second run must leave this text untouched as the beginning of the longer
    // log.
    std::string log1 = read_file(log());
    ASSERT_EQ(log1.substr(0, BOM.size() + CABECERA.size()), BOM + CABECERA);
    auto rows = filas(log1);
    ASSERT_EQ(rows.size(), 3u);
    // The time stamp is compared with itself because its value depends on the clock; its form is
    // checked in the test on quoting.
    EXPECT_EQ(rows[0], (std::vector<std::string>{rows[0][0], "copiar", "Ópticas del Centro", "BBVA", "2024-05", "111",
                                                 lote1[0].pdf, path_text(*plan[0].destino), "nuevo"}));
    EXPECT_EQ(rows[2][2], "");
    EXPECT_EQ(rows[2][8], "sin clasificar");

    // The same batch again: everything is already there.
    auto again = build_plan(lote1, root(), ESQUEMA_DEFAULT, true, "catalogo", std::nullopt, cat.como_mapa());
    // The sources are still there because the first run copied them. Planning now finds the same
    // content under the planned names, and so marks the entries as duplicates.
    for (const auto& e : again) EXPECT_EQ(e.estado, "duplicado") << path_text(e.origen);
    EXPECT_EQ(apply_plan(again, root()), resumen(0, 3, 0, 0));
    EXPECT_EQ(read_file(log()), log1) << "duplicates are not logged";

    // A second batch, moved; its first statement takes the name of one already filed.
    std::vector<ProcessedFile> lote2 = {
        converted(pdf("otra/a.pdf", "a2"), statement("BBVA", "Ana López", ymd(2024, 5, 31), "111")),
        converted(pdf("d.pdf", "d"), statement("BBVA", "Ana López", ymd(2024, 7, 31), "111")),
        converted(pdf("e.pdf", "e"), statement("Nu", "Ana López", std::nullopt, std::nullopt)),
        failed(pdf("f.pdf", "f"), "ValueError: Banco no reconocido"),
    };
    // Read before filing, because the move takes the sources away and nothing would be left to
    // compare with.
    std::vector<std::string> bytes;
    for (const auto& r : lote2) bytes.push_back(read_file(to_path(r.pdf)));
    auto plan2 = build_plan(lote2, root(), ESQUEMA_DEFAULT, true, "catalogo", std::nullopt, cat.como_mapa());
    // The renamed entry counts as classified, so the three converted statements give 3 and the
    // failed one gives 1.
    EXPECT_EQ(apply_plan(plan2, root(), true), resumen(3, 0, 1, 0));
    // "a2" differs in content from the filed "a" but has the same period, bank, account and
    // client. It is therefore no duplicate and gets the suffix "(2)".
    EXPECT_EQ(plan2[0].estado, "renombrado");
    EXPECT_EQ(path_text(plan2[0].destino->filename()), "2024-05 BBVA 111 - Ópticas del Centro (2).pdf");
    for (std::size_t i = 0; i < plan2.size(); ++i) {
        EXPECT_FALSE(fs::exists(to_path(lote2[i].pdf))) << "a move removes the source";
        EXPECT_EQ(read_file(*plan2[i].destino), bytes[i]);
    }

    std::string log2 = read_file(log());
    EXPECT_EQ(log2.substr(0, log1.size()), log1) << "the log only grows";
    EXPECT_EQ(occurrences(log2, BOM), 1u);
    EXPECT_EQ(occurrences(log2, CABECERA), 1u);
    rows = filas(log2);
    // Three rows from the copies and four from the moves; the run of duplicates added none.
    ASSERT_EQ(rows.size(), 7u);
    std::set<std::string> logged;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        EXPECT_EQ(rows[i][1], i < 3 ? "copiar" : "mover");
        logged.insert(rows[i][7]);
    }
    // Comparing sets works in both directions: a filed PDF without a row fails, and so does a row
    // whose file is not there.
    EXPECT_EQ(logged, vault_files()) << "the log and the vault agree";
}

TEST_F(Apply, OnlyDuplicatesAndErrorsFileNothing) {
    PlanEntry err = entry(pdf("c.pdf", "c"), root() / "c.pdf", "error");
    err.detalle = "Demasiadas versiones con el mismo nombre";
    // The second entry has no destination, so there is nothing to file. It is counted with the
    // duplicates although its state says "nuevo", which gives 2.
    std::vector<PlanEntry> plan = {entry(pdf("a.pdf", "a"), root() / "a.pdf", "duplicado"),
                                   entry(pdf("b.pdf", "b"), std::nullopt), err};
    EXPECT_EQ(apply_plan(plan, root()), resumen(0, 2, 0, 1));
    EXPECT_FALSE(fs::exists(root())) << "no folder, no file, no log";
    // An entry that arrives as an error keeps the explanation it was planned with.
    EXPECT_EQ(plan[2].detalle, "Demasiadas versiones con el mismo nombre");
}

// Another program created a planned destination before the filing run reached it.
TEST_F(Apply, DestinationThatAppearedAfterPlanningIsNeverOverwritten) {
    // Copying and moving put the file in place in different ways, so the refusal to overwrite is
    // tested for both.
    for (bool mover : {false, true}) {
        fs::remove_all(root());
        std::vector<ProcessedFile> lote = {
            converted(pdf("a.pdf", "a"), statement("BBVA", "Ana López", ymd(2024, 5, 31), "1")),
            converted(pdf("b.pdf", "b"), statement("BBVA", "Ana López", ymd(2024, 6, 30), "1")),
            failed(pdf("c.pdf", "c"), "x"),
        };
        auto plan = build_plan(lote, root(), ESQUEMA_DEFAULT, true, "titular");
        // Written after planning, so the plan still takes the name as free and the clash shows up
        // only while filing.
        write_file(*plan[1].destino, "ajeno");

        // One refused entry does not stop the run: the entries before and after it are filed and
        // logged.
        EXPECT_EQ(apply_plan(plan, root(), mover), resumen(1, 0, 1, 1));
        EXPECT_EQ(read_file(*plan[1].destino), "ajeno");
        EXPECT_EQ(plan[1].estado, "error");
        EXPECT_NE(plan[1].detalle.find("no se sobrescribió"), std::string::npos) << plan[1].detalle;
        EXPECT_TRUE(fs::exists(to_path(lote[1].pdf))) << "the source of the refused entry stays";
        EXPECT_EQ(read_file(*plan[0].destino), dummy_pdf("a"));
        EXPECT_EQ(read_file(*plan[2].destino), dummy_pdf("c"));
        auto rows = filas(read_file(log()));
        ASSERT_EQ(rows.size(), 2u);
        EXPECT_EQ(rows[0][7], path_text(*plan[0].destino));
        EXPECT_EQ(rows[1][7], path_text(*plan[2].destino));
        // The two filed PDFs and the foreign file make three.
        EXPECT_EQ(vault_files().size(), 3u) << "no temporary file is left behind";
    }
}

TEST_F(Apply, VanishedSourceEndsInError) {
    for (bool mover : {false, true}) {
        std::vector<PlanEntry> plan = {entry(dir / "entrada/no-existe.pdf", root() / "x/no-existe.pdf")};
        EXPECT_EQ(apply_plan(plan, root(), mover), resumen(0, 0, 0, 1));
        EXPECT_EQ(plan[0].estado, "error");
        EXPECT_NE(plan[0].detalle.find("no-existe.pdf': no existe"), std::string::npos) << plan[0].detalle;
        // Nothing was filed, so the log is not even created.
        EXPECT_FALSE(fs::exists(log()));
    }
}

TEST_F(Apply, LogFieldsAreQuotedOnlyWhenNeededAndShareOneTimeStamp) {
    // Pairs of a client name and the field expected in the log. Quotes are added for a separator,
    // a quote, LF or CR, and an inner quote is doubled; the empty name stays empty without quotes.
    const std::vector<std::pair<std::string, std::string>> clientes = {
        {"ACME", "ACME"},
        {"", ""},
        {"Clínica; Sol", "\"Clínica; Sol\""},
        {"Dice \"hola\"", "\"Dice \"\"hola\"\"\""},
        {"a\nb", "\"a\nb\""},
        {"x\ry", "\"x\ry\""},
    };
    std::vector<PlanEntry> plan;
    for (std::size_t i = 0; i < clientes.size(); ++i) {
        std::string n = std::to_string(i);
        // Numbered names keep the destinations apart, so no entry is refused because of another
        // one.
        PlanEntry e = entry(pdf(n + ".pdf", n), root() / to_path("c/" + n + ".pdf"), "renombrado");
        e.cliente = clientes[i].first;
        e.banco = "B";
        e.periodo = "2024-01";
        e.cuenta = "9";
        plan.push_back(e);
    }
    apply_plan(plan, root());
    std::string text = read_file(log());
    // Must hold before the stamp is cut out: 19 is the length of "YYYY-MM-DD HH:MM:SS", that is 10
    // + 1 + 8 characters.
    ASSERT_GT(text.size(), BOM.size() + CABECERA.size() + 19);
    std::string fecha = text.substr(BOM.size() + CABECERA.size(), 19);
    EXPECT_TRUE(Regex(R"(\d{4}-\d{2}-\d{2} \d{2}:\d{2}:\d{2})").match_full(fecha)) << fecha;
    // The stamp of the first row is reused for all the expected rows. The exact comparison thus
    // fails if the run takes a new time for a later row, and also checks the quoting byte by byte.
    std::string expected = BOM + CABECERA;
    for (std::size_t i = 0; i < plan.size(); ++i)
        expected += fecha + ";copiar;" + clientes[i].second + ";B;2024-01;9;" + path_text(plan[i].origen) + ";" +
                    path_text(*plan[i].destino) + ";renombrado\r\n";
    EXPECT_EQ(text, expected);
}

TEST_F(Apply, UnwritableLogDoesNotTurnFilingIntoFailure) {
    fs::create_directories(log() / "carpeta");  // the log's name is taken by a folder
    std::vector<PlanEntry> plan = {entry(pdf("a.pdf", "a"), root() / "a.pdf")};
    // The PDF is already in the vault when logging fails, so the counts and the state must go on
    // saying that it was filed.
    EXPECT_EQ(apply_plan(plan, root()), resumen(1, 0, 0, 0));
    EXPECT_EQ(plan[0].estado, "nuevo");
    EXPECT_EQ(read_file(root() / "a.pdf"), dummy_pdf("a"));
}

// Standard names may hold 124 accented characters, near the 255-byte limit of a name.
TEST_F(Apply, NameNearTheFileSystemLimitIsFiledByCopy) {
    std::string nombre;
    // "Ñ" takes two bytes in UTF-8: 123 × 2 + 5 for "a.pdf" gives 251. Just four bytes remain
    // below 255, so a temporary name made by adding a longer suffix to the final name would not
    // fit.
    for (int i = 0; i < 123; ++i) nombre += "Ñ";
    nombre += "a.pdf";  // 251 bytes
    std::vector<PlanEntry> plan = {entry(pdf("a.pdf", "a"), root() / to_path(nombre))};
    EXPECT_EQ(apply_plan(plan, root()), resumen(1, 0, 0, 0)) << plan[0].detalle;
    EXPECT_EQ(read_file(root() / to_path(nombre)), dummy_pdf("a"));
}

void set_times_and_mode(const fs::path& p) {
    // utimensat takes the access time first and the modification time second. They lie twelve
    // hours apart so that swapping them is noticed, and the half second shows whether fractions
    // survive.
    struct timespec times[2] = {{1577880000, 0}, {1577836800, 500000000}};  // 2020-01-01
    ASSERT_EQ(::utimensat(AT_FDCWD, p.c_str(), times, 0), 0);
    // Mode 0640 differs from the 0644 that a new file commonly gets, so a copy that leaves the
    // mode alone is noticed.
    ASSERT_EQ(::chmod(p.c_str(), 0640), 0);
}

// A failing ASSERT in here ends this helper only; the calling test goes on.
void expect_times_and_mode(const fs::path& p) {
    struct stat st;
    ASSERT_EQ(::stat(p.c_str(), &st), 0);
    EXPECT_EQ(st.st_mtim.tv_sec, 1577836800);
    EXPECT_EQ(st.st_mtim.tv_nsec, 500000000);
    EXPECT_EQ(st.st_atim.tv_sec, 1577880000);
    // The mask drops the file type bits and leaves the permission bits with setuid, setgid and
    // sticky.
    EXPECT_EQ(st.st_mode & 07777, 0640u);
}

TEST_F(Apply, CopyKeepsTimesAndPermissionBits) {
    fs::path src = pdf("a.pdf", "a");
    // Has to follow the writing of the file, which would set a new modification time.
    set_times_and_mode(src);
    std::vector<PlanEntry> plan = {entry(src, root() / "a.pdf")};
    EXPECT_EQ(apply_plan(plan, root()), resumen(1, 0, 0, 0));
    expect_times_and_mode(root() / "a.pdf");
}

// A folder on another file system, when the machine has one (a move must then copy).
std::optional<fs::path> other_volume(const fs::path& than) {
    struct stat a, b;
    // Different device numbers mean different file systems, between which rename cannot move a
    // file. No value comes back if either path cannot be examined or both lie on one device.
    if (::stat(than.c_str(), &a) != 0 || ::stat("/dev/shm", &b) != 0 || a.st_dev == b.st_dev) return std::nullopt;
    if (::access("/dev/shm", W_OK) != 0) return std::nullopt;
    return fs::path("/dev/shm");
}

TEST_F(Apply, MoveAcrossVolumesCopiesThenRemovesTheSource) {
    auto shm = other_volume(dir.path());
    if (!shm) GTEST_SKIP() << "no second file system";
    // This folder is shared by the whole machine, so the process id keeps test runs going on at
    // the same time apart.
    fs::path src = *shm / ("quelmora-vault-" + std::to_string(::getpid()) + ".pdf");
    write_file(src, dummy_pdf("lejos"));
    set_times_and_mode(src);
    std::vector<PlanEntry> plan = {entry(src, root() / "lejos.pdf")};
    EXPECT_EQ(apply_plan(plan, root(), true), resumen(1, 0, 0, 0));
    EXPECT_FALSE(fs::exists(src));
    expect_times_and_mode(root() / "lejos.pdf");  // before reading it, which may touch the access time
    EXPECT_EQ(read_file(root() / "lejos.pdf"), dummy_pdf("lejos"));
    std::error_code ec;
    // The source lies outside the scratch folder and has to be removed here if the move failed.
    // After a successful move there is nothing to remove, which is no error.
    fs::remove(src, ec);
}

// Runs `body` in a child process whose files may not grow beyond `limit` bytes, as on a
// full disk; gives the child's exit status.
int with_file_size_limit(rlim_t limit, const std::function<int()>& body) {
    // The limit is set in a child because it holds for the whole process, and a lowered hard limit
    // cannot normally be raised again.
    pid_t pid = ::fork();
    if (pid == 0) {
        ::signal(SIGXFSZ, SIG_IGN);
        // Writing past the limit raises SIGXFSZ, which would end the process. With the signal
        // ignored the write fails with an error instead, as it does on a full disk, and the code
        // under test has to deal with it.
        struct rlimit rl = {limit, limit};
        ::setrlimit(RLIMIT_FSIZE, &rl);
        // Remains 99 if the body throws, so an exception cannot pass for a count. The child then
        // leaves through _exit, which skips destructors and the rest of the test program, so the
        // parent's fixture is not taken down twice.
        int code = 99;
        try {
            code = body();
        } catch (...) {
        }
        ::_exit(code);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    // An exit status carries eight bits, so the body should return 0 to 255. A child ended by a
    // signal gives -1.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST_F(Apply, FailedCopyLeavesNoPartialFileAndKeepsTheSource) {
    // One MiB against a limit of 64 KiB: the copy starts, writes a part and then fails.
    const std::string big(1 << 20, 'x');
    std::vector<std::pair<std::string, bool>> cases = {{"copy", false}};
    auto shm = other_volume(dir.path());
    // Within one volume a move needs no copying and would not meet the limit, so moving is tried
    // only when there is a second volume.
    if (shm) cases.push_back({"move to another volume", true});
    for (const auto& c : cases) {
        const std::string& name = c.first;
        const bool mover = c.second;  // captured below: a structured binding cannot be, before clang 16
        fs::path src = (mover ? *shm : dir.path()) / ("quelmora-vault-big-" + std::to_string(::getpid()) + ".pdf");
        write_file(src, big);
        fs::path dest = root() / "c" / "big.pdf";
        // The plan is changed in the child's memory, which the parent does not see. Only the error
        // count comes back, as the exit status; the files are then checked from here.
        int errores = with_file_size_limit(64 * 1024, [&] {
            std::vector<PlanEntry> plan = {entry(src, dest)};
            return int(apply_plan(plan, root(), mover)["errores"]);
        });
        EXPECT_EQ(errores, 1) << name;
        EXPECT_FALSE(fs::exists(dest)) << name;
        EXPECT_TRUE(vault_files().empty()) << name << ": no temporary file is left behind";
        EXPECT_EQ(read_file(src), big) << name;
        std::error_code ec;
        fs::remove(src, ec);
    }
}

// A filing run killed at random moments never leaves a half-written file under the
// final name, and never loses the source.
TEST_F(Apply, KilledCopyLeavesNothingOrTheWholeFile) {
    // 16 MiB make the copy last long enough for a random kill to land inside it.
    const std::string big(16 << 20, 'q');
    fs::path src = dir / "entrada/grande.pdf";
    write_file(src, big);
    // The fixed seed repeats the delays, though not the exact moment in the copy that they hit.
    std::mt19937 rng(777);
    std::uniform_int_distribution<int> delay_us(0, 40000);
    std::size_t interrupted = 0;
    // Ends early after three interrupted copies; the limit of 20 rounds bounds the time on a
    // machine where kills seldom land inside one.
    for (int round = 0; round < 20 && interrupted < 3; ++round) {
        fs::remove_all(root());
        fs::path dest = root() / "c" / "grande.pdf";
        // The child writes one byte just before it starts filing, so the delay is measured from
        // there and not from the fork.
        int ready[2];
        ASSERT_EQ(::pipe(ready), 0);
        pid_t pid = ::fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            ::write(ready[1], "x", 1);
            // After filing, the child waits in pause, so a copy that finished early is still ended
            // by the kill and not by the rest of the test program.
            std::vector<PlanEntry> plan = {entry(src, dest)};
            apply_plan(plan, root(), false, {}, false);
            ::pause();
            ::_exit(0);
        }
        char x;
        ::close(ready[1]);
        // The parent closes its own writing end first. If the child died early, the read would
        // then return 0 and fail the test instead of waiting forever.
        ASSERT_EQ(::read(ready[0], &x, 1), 1);
        ::close(ready[0]);
        std::this_thread::sleep_for(std::chrono::microseconds(delay_us(rng)));
        ::kill(pid, SIGKILL);
        ::waitpid(pid, nullptr, 0);
        // Three outcomes are allowed: the whole file under its final name, only a temporary file,
        // or nothing yet. A final name with a smaller size is the failure sought.
        if (fs::exists(dest))
            ASSERT_EQ(fs::file_size(dest), big.size()) << "round " << round;
        else if (!vault_files().empty())
            ++interrupted;  // only the temporary file was there
        EXPECT_EQ(fs::file_size(src), big.size());
    }
    // Without this check the test could pass with all the kills landing before or after the
    // copying.
    EXPECT_GT(interrupted, 0u) << "no kill landed inside a copy";
}

// A run that is killed part-way must leave in the log every file it had filed.
TEST_F(Apply, EachFiledEntryIsLoggedAsSoonAsItLiesInTheVault) {
    std::vector<PlanEntry> plan = {entry(pdf("a.pdf", "a"), root() / "a.pdf"),
                                   entry(pdf("b.pdf", "b"), root() / "b.pdf", "duplicado"),
                                   entry(pdf("c.pdf", "c"), root() / "c.pdf", "sin clasificar")};
    std::vector<std::size_t> logged;
    auto progreso = [&](const PlanEntry&, std::size_t, std::size_t) {
        // Reads the log from within the callback, so it sees what is on disk at that moment. The
        // row for an entry has to be written before its progress is reported.
        logged.push_back(fs::exists(log()) ? filas(read_file(log())).size() : 0);
    };
    EstadoBitacora estado;
    EXPECT_EQ(apply_plan(plan, root(), false, progreso, true, &estado), resumen(1, 1, 1, 0));
    // The first PDF brings one row, the duplicate adds none, and the unclassified PDF brings the
    // second.
    EXPECT_EQ(logged, (std::vector<std::size_t>{1, 1, 2}));
    EXPECT_EQ(estado.filas, 2u);
    EXPECT_EQ(estado.error, "");
    auto rows = filas(read_file(log()));
    EXPECT_EQ(rows[0][0], rows[1][0]) << "one time stamp for the run";
}

TEST_F(Apply, LogThatCannotBeWrittenIsReportedToTheCaller) {
    fs::create_directories(log() / "carpeta");
    std::vector<PlanEntry> plan = {entry(pdf("a.pdf", "a"), root() / "a.pdf"),
                                   entry(pdf("b.pdf", "b"), root() / "b.pdf")};
    EstadoBitacora estado;
    // Filing and logging are reported apart: both PDFs count as filed, while the status object
    // holds zero rows and an error that names the log.
    EXPECT_EQ(apply_plan(plan, root(), false, {}, true, &estado), resumen(2, 0, 0, 0));
    EXPECT_EQ(estado.filas, 0u);
    EXPECT_NE(estado.error.find("_bitacora.csv"), std::string::npos) << estado.error;

    // Nothing filed: nothing written and nothing wrong.
    fs::remove_all(log());
    std::vector<PlanEntry> dups = {entry(pdf("a.pdf", "a"), root() / "a.pdf", "duplicado")};
    // A new object, because the earlier one already holds an error.
    EstadoBitacora vacio;
    apply_plan(dups, root(), false, {}, true, &vacio);
    EXPECT_EQ(vacio.filas, 0u);
    EXPECT_EQ(vacio.error, "");
    EXPECT_FALSE(fs::exists(log()));
}

// A spreadsheet opening the log must never run a formula hidden in a name read from a
// statement or from a folder, and the log stays valid UTF-8 whatever the names' bytes.
TEST_F(Apply, LogFieldsNeverStartAFormulaAndStayValidUtf8) {
    struct Caso {
        std::string valor, escrito;
    };
    // An apostrophe goes before values starting with =, +, -, @, tab or CR, also when spaces
    // precede the sign or it is full-width. It is added before quoting, so it stands inside the
    // quotes. A byte that is not UTF-8 is written as visible text such as \xE9, and an ordinary
    // name is left as it is.
    const std::vector<Caso> casos = {
        {"=HYPERLINK(\"http://x\")", "\"'=HYPERLINK(\"\"http://x\"\")\""},
        {"+1+1", "'+1+1"},
        {"-2+3", "'-2+3"},
        {"@SUM(A1)", "'@SUM(A1)"},
        {"\t=1", "'\t=1"},
        {"\r=1", "\"'\r=1\""},
        {"  =1", "'  =1"},
        {"＝1", "'＝1"},
        {"\xE9t\xE9", "\\xE9t\\xE9"},
        {"Peña & Hijos", "Peña & Hijos"},
    };
    std::vector<PlanEntry> plan;
    for (std::size_t i = 0; i < casos.size(); ++i) {
        const std::string n = std::to_string(i);
        // For the value with invalid bytes the folder gets the same name, so the path column is
        // put to the test as well.
        PlanEntry e = entry(pdf(n + ".pdf", n), root() / to_path(casos[i].valor.substr(0, 1) == "\xE9"
                                                                     ? casos[i].valor + "/" + n + ".pdf"
                                                                     : "c/" + n + ".pdf"));
        // One value fills three columns, which shows that the rule is not limited to the client.
        e.cliente = casos[i].valor;
        e.banco = casos[i].valor;
        e.cuenta = casos[i].valor;
        plan.push_back(e);
    }
    apply_plan(plan, root());
    const std::string text = read_file(log());
    EXPECT_EQ(unicode::encode(unicode::decode(text)), text) << "valid UTF-8";
    std::size_t pos = BOM.size() + CABECERA.size();
    for (std::size_t i = 0; i < casos.size(); ++i) {
        const std::string& w = casos[i].escrito;
        // The period is left unset, hence the empty field between the bank and the account.
        const std::string esperado = ";copiar;" + w + ";" + w + ";;" + w + ";";
        const std::size_t at = text.find(esperado, pos);
        ASSERT_NE(at, std::string::npos) << casos[i].valor;
        // Searching on from the last hit makes sure that the rows come in plan order.
        pos = at + esperado.size();
    }
    EXPECT_NE(text.find(path_text(root()) + "/\\xE9t\\xE9/8.pdf;nuevo"), std::string::npos) << text;
}

// The same PDF given twice in one batch (two names, or one path twice) is filed once;
// when moving, the second copy's source goes only once the first lies in the vault.
TEST_F(Apply, SecondCopyInTheBatchFollowsTheFirst) {
    const Statement s = statement("BBVA", "Ana López", ymd(2024, 5, 31), "1");
    for (bool falla : {false, true}) {
        fs::remove_all(root());
        fs::remove_all(dir / "entrada");
        const fs::path a = pdf("a.pdf", "a"), copia = pdf("copia.pdf", "a");
        // The third entry repeats the first path, so by its turn a move has already taken that
        // source away.
        std::vector<ProcessedFile> lote = {converted(a, s), converted(copia, s), converted(a, s)};
        auto plan = build_plan(lote, root(), ESQUEMA_DEFAULT, true, "titular");
        ASSERT_EQ(plan[1].estado, "duplicado");
        // The foreign file blocks the first entry, and the two duplicates then have no copy in the
        // vault to rely on.
        if (falla) write_file(*plan[0].destino, "ajeno");  // the first cannot be filed
        EstadoBitacora estado;
        const Resumen r = apply_plan(plan, root(), true, {}, true, &estado);
        if (!falla) {
            // The repeated path counts as a duplicate, not as an error, although its source went
            // with the first move.
            EXPECT_EQ(r, resumen(1, 2, 0, 0));
            EXPECT_EQ(read_file(*plan[0].destino), dummy_pdf("a"));
            EXPECT_FALSE(fs::exists(a));
            EXPECT_FALSE(fs::exists(copia)) << "its content is in the vault";
            EXPECT_EQ(vault_files().size(), 1u);
            EXPECT_EQ(estado.filas, 1u);
            EXPECT_EQ(plan[1].estado, "duplicado");
        } else {
            // All three become errors and keep their sources: deleting a duplicate here would lose
            // the content.
            EXPECT_EQ(r, resumen(0, 0, 0, 3));
            EXPECT_TRUE(fs::exists(a));
            EXPECT_TRUE(fs::exists(copia)) << "nothing of it reached the vault";
            EXPECT_EQ(plan[1].estado, "error");
            EXPECT_NE(plan[1].detalle.find("a.pdf"), std::string::npos) << plan[1].detalle;
        }
    }
}

TEST_F(Apply, TemporariesOfKilledRunsAreSweptFromTheFoldersFiledInto) {
    // Two hours back is old enough for a temporary file to count as abandoned.
    const auto viejo = fs::file_time_type::clock::now() - std::chrono::hours(2);
    struct Caso {
        std::string rel;
        bool old, kept;
    };
    // A file is removed only if its name has the form of a temporary one, it is old, and it lies
    // in a folder filed into or in the vault's root. The root is swept although the single PDF
    // goes to "c".
    const std::vector<Caso> casos = {
        {"c/.quelmora-AbC123.tmp", true, false},
        {"c/.quelmora-ZZZ999.tmp", false, true},  // perhaps another run's, still at work
        {"c/.quelmora-notas.txt", true, true},
        {"c/mio.tmp", true, true},
        {"_clientes.json.tmp-Xy12Z9", true, false},
        {"otra/.quelmora-AbC123.tmp", true, true},  // a folder this run did not file into
    };
    for (const auto& c : casos) {
        write_file(root() / c.rel, "x");
        // Set after writing, since writing gives the file the current time.
        if (c.old) fs::last_write_time(root() / c.rel, viejo);
    }
    std::vector<PlanEntry> plan = {entry(pdf("a.pdf", "a"), root() / "c/a.pdf")};
    EXPECT_EQ(apply_plan(plan, root()), resumen(1, 0, 0, 0));
    for (const auto& c : casos) EXPECT_EQ(fs::exists(root() / c.rel), c.kept) << c.rel;
}

}  // namespace
}  // namespace quelmora::vault
