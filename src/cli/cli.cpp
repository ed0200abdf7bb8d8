// The command-line converter: inputs, batch conversion, workbooks, summary.
#include "cli/cli.h"
#include "cli/report.h"

#include <CLI/CLI.hpp>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "cli/conciliar.h"
#include "cli/boveda.h"
#include "core/paths.h"
#include "core/secret.h"
#include "cli/terminal.h"
#include "core/system_errors.h"
#include "core/version.h"
#include "export/output_names.h"
#include "export/exports.h"
#include "export/workbook.h"
#include "export/xlsx_writer.h"
#include "parsers/base.h"
#include "pipeline/batch.h"

namespace quelmora::cli {
namespace {

namespace fs = std::filesystem;

// Turns PDF statements into Excel, CSV or OFX files from a command line and reports the outcome in
// Spanish. main guards main_unguarded, which parses the arguments into Options and hands them to
// run. There the inputs become a list of PDFs, and either the vault branch takes over or a batch
// converts them, its callback exporting each result on arrival. What the closing steps need is
// kept by input index, so final names, the consolidated workbook, the reconciliation and the
// summary follow input order. The exit status is 2 for a usage error, 1 for a failure and 0
// otherwise.
constexpr const char* kUsage =
    "usage: quelmora [-h] [-o OUTPUT] [-d OUTPUT_DIR] [--consolidado XLSX]\n"
    "                [--solo-consolidado] [-j WORKERS] [--banco BANCO]\n"
    "                [--password PASSWORD] [--ocr] [--bancos] [--version]\n"
    "                [--formato FORMATOS] [--cfdi CARPETA] [--rfc RFC]\n"
    "                [--boveda RAIZ] [--esquema NOMBRE] [--sin-renombrar]\n"
    "                [--mover] [--cliente-modo CODIGO] [--cliente TEXTO]\n"
    "                [--aplicar]\n"
    "                [inputs ...]\n";

// Printed straight after kUsage, so it opens with a blank line. A new option touches several
// places that nothing ties together: both texts, the registration in main_unguarded, and the
// `known` and missing-value lists in parse_error_message.
constexpr const char* kHelpBody =
    "\n"
    "Convierte estados de cuenta PDF (capa de texto) a Excel.\n"
    "\n"
    "argumentos posicionales:\n"
    "  inputs                Archivo(s) PDF o carpeta(s) con PDFs\n"
    "\n"
    "opciones:\n"
    "  -h, --help            Muestra esta ayuda y termina\n"
    "  -o OUTPUT, --output OUTPUT\n"
    "                        Ruta de Excel de salida (solo si pasas un PDF)\n"
    "  -d OUTPUT_DIR, --output-dir OUTPUT_DIR\n"
    "                        Carpeta de salida para los Excel individuales\n"
    "  --consolidado XLSX    Además genera un Excel consolidado con todos los\n"
    "                        movimientos\n"
    "  --solo-consolidado    No genera Excel individuales, solo el consolidado\n"
    "  -j WORKERS, --workers WORKERS\n"
    "                        Procesos en paralelo (default: núcleos - 1)\n"
    "  --banco BANCO         Fuerza el banco (selección manual) en lugar de la\n"
    "                        detección automática. Ver bancos con --bancos\n"
    "  --password PASSWORD   Contraseña de los PDF cifrados (BBVA suele enviarlos\n"
    "                        así); con - se lee de la entrada estándar\n"
    "  --ocr                 Lee por OCR los PDF escaneados (sin capa de texto)\n"
    "                        en lugar de omitirlos\n"
    "  --bancos              Lista los bancos soportados y termina\n"
    "  --version             Muestra la versión y termina\n"
    "  --formato FORMATOS    Formatos de los archivos individuales, separados por\n"
    "                        comas: xlsx, csv, ofx (default: xlsx)\n"
    "  --cfdi CARPETA        Además concilia los movimientos con los CFDI (XML) de\n"
    "                        la carpeta y genera CONCILIACION.xlsx\n"
    "  --rfc RFC             RFC del cliente para la conciliación (default: el de\n"
    "                        los estados de cuenta)\n"
    "\n"
    "bóveda (clasificar los PDF por cliente, sin generar Excel):\n"
    "  --boveda RAIZ         Muestra el plan de clasificación en la bóveda RAIZ;\n"
    "                        no cambia nada en disco sin --aplicar\n"
    "  --esquema NOMBRE      Estructura de carpetas: el nombre de un esquema o sus\n"
    "                        niveles con \"/\" (default: cliente/anio/mes/banco;\n"
    "                        también cliente/banco/anio/mes, cliente/anio/mes,\n"
    "                        banco/cliente/anio/mes, cliente/banco/cuenta/anio,\n"
    "                        anio/mes/cliente/banco)\n"
    "  --sin-renombrar       Conserva el nombre de cada PDF en vez del formato\n"
    "                        estándar (AAAA-MM BANCO CUENTA - CLIENTE)\n"
    "  --mover               Mueve los PDF en vez de copiarlos (con --aplicar)\n"
    "  --cliente-modo CODIGO\n"
    "                        Nombre del cliente: catalogo (default), titular,\n"
    "                        carpeta o fijo\n"
    "  --cliente TEXTO       El cliente de todo el lote con --cliente-modo fijo\n"
    "  --aplicar             Copia (o mueve) los PDF según el plan y anota cada\n"
    "                        uno en _bitacora.csv\n";

// The parsed command line. An absent optional means the option was not given, which the checks in
// run rely on; for example --rfc is refused when `cfdi` is absent.
struct Options {
    std::vector<std::string> inputs;
    std::optional<std::string> output, output_dir, consolidado, banco, password, formato, cfdi, rfc;
    std::optional<int> workers;
    bool solo_consolidado = false;
    bool bancos = false;
    bool version = false;
    bool ocr = false;
    boveda::Opciones boveda;
};

// Prints to standard error and returns 2, so callers can write `return usage_error(...)`. Status 2
// keeps a wrong command line apart from a failed conversion, which gives 1.
int usage_error(const std::string& message) {
    std::cerr << kUsage << "quelmora: error: " << message << std::endl;
    return 2;
}

// The last path component only, passed through shown for printing. Two inputs with the same name
// in different folders therefore look alike in the messages.
std::string file_name(const std::string& p) { return shown(path_text(to_path(p).filename())); }

// Spanish text for the argument parser's failures.
std::string parse_error_message(const CLI::ParseError& e, const std::vector<std::string>& args) {
    // The unknown options are picked out of the original arguments instead of the parser's English
    // text, which serves only when none is found. Everything after "=" is dropped for the lookup
    // but kept in the message: "--foo=3" is looked up as "--foo" and reported as "--foo=3".
    if (dynamic_cast<const CLI::ExtrasError*>(&e)) {
        std::string extras;
        for (const auto& a : args)
            if (!a.empty() && a[0] == '-' && a != "-") {
                static const std::vector<std::string> known = {"-h", "--help", "-o", "--output", "-d", "--output-dir",
                                                               "--consolidado", "--solo-consolidado", "-j",
                                                               "--workers", "--banco", "--password", "--ocr", "--bancos",
                                                               "--version", "--formato", "--cfdi", "--rfc",
                                                               "--boveda", "--esquema",
                                                               "--sin-renombrar", "--mover", "--cliente-modo",
                                                               "--cliente", "--aplicar"};
                std::string name = a.substr(0, a.find('='));
                if (std::find(known.begin(), known.end(), name) == known.end()) extras += (extras.empty() ? "" : " ") + a;
            }
        return "argumentos no reconocidos: " + (extras.empty() ? std::string(e.what()) : extras);
    }
    // The value is blamed on -j/--workers because that is the one option parsed as a number; the
    // others with a value are plain text.
    if (dynamic_cast<const CLI::ConversionError*>(&e) || dynamic_cast<const CLI::ValidationError*>(&e)) {
        std::string value;
        for (std::size_t i = 0; i < args.size(); ++i) {
            // Covers the spellings "-j x", "--workers x", "--workers=x" and "-jx". The 10 is the
            // length of "--workers=", so "--workers=abc" gives "abc", and "-jabc" gives "abc"
            // after its first 2 characters. If the option is repeated, the last value found is the
            // one quoted.
            if ((args[i] == "-j" || args[i] == "--workers") && i + 1 < args.size()) value = args[i + 1];
            else if (args[i].starts_with("--workers=")) value = args[i].substr(10);
            else if (args[i].starts_with("-j") && args[i].size() > 2) value = args[i].substr(2);
        }
        return "argumento -j/--workers: valor entero no válido: '" + value + "'";
    }
    if (dynamic_cast<const CLI::ArgumentMismatch*>(&e)) {
        std::string msg = e.what();
        // The first name contained in the parser's message wins, so a longer name must stand
        // before its own prefix: with "--output" ahead of "--output-dir", a missing folder would
        // be reported as -o/--output. The same holds for "--cliente-modo" and "--cliente".
        for (const auto& [opt, shown] : std::vector<std::pair<std::string, std::string>>{
                 {"--output-dir", "-d/--output-dir"}, {"--output", "-o/--output"}, {"--consolidado", "--consolidado"},
                 {"--workers", "-j/--workers"}, {"--banco", "--banco"}, {"--password", "--password"},
                 {"--formato", "--formato"}, {"--cfdi", "--cfdi"}, {"--rfc", "--rfc"},

                 {"--boveda", "--boveda"}, {"--esquema", "--esquema"}, {"--cliente-modo", "--cliente-modo"},
                 {"--cliente", "--cliente"}})
            if (msg.find(opt) != std::string::npos) return "argumento " + shown + ": se esperaba un valor";
        return "falta el valor de una opción";
    }
    return e.what();
}

// Called for each finished file by the batch and, through Contexto, by the vault run. Successes go
// to standard output and failures to standard error, so the two can be redirected separately. The
// order of the tests matters: a scan that OCR tried and failed to read shows its own error, while
// an unread scan gets the fixed hint that it needs OCR.
void report_progress(const ProcessedFile& r, int done, int total) {
    std::string head = "[" + std::to_string(done) + "/" + std::to_string(total) + "] ";
    std::string name = file_name(r.pdf);
    if (r.ok()) {
        std::cout << head << (r.statement->lectura_ocr ? "OK (OCR) " : "OK   ") << name << "  (validación " << r.validation->score << "/100 "
                  << r.validation->nivel << ")" << std::endl;
    } else if (r.scanned && r.read_by_ocr) {
        std::cerr << head << "ESCANEADO " << name << ": " << shown(r.error.value_or("")) << std::endl;
    } else if (r.scanned) {
        std::cerr << head << "ESCANEADO " << name << ": sin capa de texto, requiere OCR" << std::endl;
    } else if (r.encrypted) {
        std::cerr << head << "PROTEGIDO " << name << ": " << shown(r.error.value_or("")) << " (usa --password)"
                  << std::endl;
    } else {
        std::cerr << head << "FAIL " << name << ": " << shown(r.error.value_or("")) << std::endl;
    }
}

// Carries out a parsed command line. Checks that need no conversion come first, so a bad
// combination of options is refused before any PDF is read. After that a failure is noted in
// `status` and the work goes on, so one bad file does not cost the rest of the batch.
int run(const Options& o) {
    if (o.bancos) {
        std::cout << "Bancos soportados: " << parser_names_joined() << std::endl;
        return 0;
    }
    if (o.inputs.empty()) return usage_error("Indica al menos un PDF o carpeta (o usa --bancos para listar bancos).");

    // Folders are expanded by collect_pdfs, while a path to a file is taken as given, whatever its
    // extension. A path that does not exist is reported and skipped, and the run ends here only if
    // nothing at all is left.
    std::vector<std::string> pdfs;
    for (const auto& raw : o.inputs) {
        std::string p = expand_user(raw);
        std::error_code ec;
        if (fs::is_directory(to_path(p), ec)) {
            for (auto& f : collect_pdfs(p)) pdfs.push_back(f);
        } else if (fs::exists(to_path(p), ec)) {
            pdfs.push_back(p);
        } else {
            std::cerr << "[ERROR] No existe: " << shown(p) << std::endl;
        }
    }
    if (pdfs.empty()) {
        std::cerr << "[ERROR] No se encontró ningún PDF." << std::endl;
        return 1;
    }
    // The vault run replaces the conversion below, so it branches off before the checks on Excel
    // output and before the output folder is created. The braces fill Contexto by position: the
    // order must match its fields in boveda.h. The password goes over as typed, "-" included,
    // along with the function that reads it.
    if (o.boveda.pedida())
        return boveda::run(o.boveda, pdfs,
                           {o.workers, o.banco, o.password, o.ocr, report_progress,
                            o.output || o.output_dir || o.consolidado || o.solo_consolidado, usage_error,
                            password_from_stdin});
    // One --output path cannot name several workbooks. The count is taken after folders are
    // expanded, so a folder holding two PDFs is refused too.
    if (o.output && pdfs.size() > 1)
        return usage_error("--output solo puede usarse con un único PDF; usa --output-dir para lotes.");
    if (o.solo_consolidado && !o.consolidado) return usage_error("--solo-consolidado requiere --consolidado ARCHIVO.xlsx");
    // Without --formato the defaults of Formatos stay in force; with it, only the formats named
    // are on.
    Formatos formatos;
    if (o.formato) {
        std::string error;
        auto f = parse_formatos(*o.formato, error);
        if (!f) return usage_error(error);
        formatos = *f;
    }
    if (o.rfc && !o.cfdi) return usage_error("--rfc requiere --cfdi CARPETA");
    if (o.rfc)
        if (auto e = rfc_invalido(*o.rfc)) return usage_error(*e);
    if (o.cfdi && !fs::is_directory(to_path(expand_user(*o.cfdi))))
        return usage_error("argumento --cfdi: no existe la carpeta " + expand_user(*o.cfdi));

    std::optional<std::string> out_dir;
    // Created only after the usage checks, so a refused command line leaves no folder behind. The
    // second test covers a path that gave no error code and yet is not a folder; `ec` is then
    // empty and the fixed text is printed instead.
    if (o.output_dir) {
        out_dir = expand_user(*o.output_dir);
        std::error_code ec;
        fs::create_directories(to_path(*out_dir), ec);
        if (ec || !fs::is_directory(to_path(*out_dir))) {
            std::cerr << "[ERROR] No se pudo crear la carpeta de salida " << shown(*out_dir) << ": "
                      << (ec ? describe_system_error(ec) : "no es una carpeta") << std::endl;
            return 1;
        }
    }

    BatchOptions bo;
    bo.workers = o.workers;
    bo.banco = o.banco;
    bo.password = o.password;
    // "-" stands for a password typed on standard input, so it must be replaced before the batch
    // starts or it would be tried as the password itself.
    if (o.password && *o.password == "-") bo.password = password_from_stdin();
    bo.progress = report_progress;
    bo.ocr = o.ocr;

    // Each result is written out as it arrives and only what the closing
    // lines need is kept, so the memory of a batch of thousands of statements
    // stays small. Messages still come in input order after the progress lines.
    struct Outcome {
        // `scanned` is set only for files that did not convert, and `flagged` only for converted
        // ones. `workbook_failed` concerns the .xlsx alone; a failed CSV or OFX shows up in
        // `errors`.
        bool ok = false, scanned = false, flagged = false, workbook_failed = false;
        std::vector<std::string> issues;   // of a statement whose validation is not "alta"
        std::string diagnosis;             // its diagnosis lines
        std::vector<std::string> errors;   // "[ERROR] exportando ..." lines
    };
    // Sized once for all inputs and addressed by input index, so a result can arrive in any order
    // and still land in its place.
    std::vector<Outcome> outcomes(pdfs.size());
    // Files that failed, kept with their input index for the consolidated workbook. They are
    // appended in order of arrival and sorted before writing.
    std::vector<std::pair<std::size_t, ArchivoOmitido>> omitidos_en;
    Consolidado consolidado;
    ContinuidadCompacta continuidad;
    std::vector<std::pair<std::size_t, ProcessedFile>> para_conciliar;  // --cfdi needs every movement

    // With --output-dir a file's name depends on which files converted: its
    // files are written under temporary names and take their own at the end.
    const bool individuales = (!o.solo_consolidado && formatos.xlsx) || formatos.csv || formatos.ofx;
    const bool nombres_al_final = individuales && !o.output && out_dir;
    // A file written under a temporary name and waiting for its final one. `written` stays false
    // when the writer threw, and such an entry is never renamed. `ext` is a bare pointer, so it
    // must come from a string literal, as in the calls to `write` below.
    struct Pendiente {
        fs::path temp;
        const char* ext;
        bool written = false;
    };
    // Empty unless names are settled at the end, so pendientes[i] may be used only when
    // nombres_al_final is true.
    std::vector<std::vector<Pendiente>> pendientes(nombres_al_final ? pdfs.size() : 0);

    auto export_error = [](Outcome& out, const std::string& pdf, const std::string& message) {
        out.errors.push_back("[ERROR] exportando " + file_name(pdf) + ": " + shown(message));
    };
    // Writes the requested formats of one converted statement. Each format has its own try, so a
    // failed workbook does not stop the CSV or OFX, and the failure becomes a line in this file's
    // Outcome.
    auto write_files = [&](std::size_t i, const ProcessedFile& r) {
        Outcome& out = outcomes[i];
        auto target_for = [&](const char* ext) {
            if (nombres_al_final) {
                // The temporary file is made in the output folder itself, so the later rename
                // stays within one folder and does not have to cross file systems. It is recorded
                // before writing starts, so a failure can still be matched to its final name.
                fs::path temp = to_path(*out_dir) / to_path(xlsx::temporary_name());
                pendientes[i].push_back({temp, ext});
                return temp;
            }
            // Without --output the files go beside the PDF: "enero.pdf" gives "enero.xlsx" and
            // "enero.csv". With "-o informe.xls" the workbook keeps that name and the CSV becomes
            // "informe.csv".
            fs::path t = o.output ? to_path(expand_user(*o.output)) : to_path(r.pdf).replace_extension(".xlsx");
            // The workbook takes the --output path exactly as given.
            return std::string_view(ext) == ".xlsx" ? t : t.replace_extension(ext);
        };
        auto write = [&](const char* ext, auto writer) {
            const fs::path target = target_for(ext);
            try {
                writer(target);
                // back() is the entry target_for has just added for this format, so target_for
                // must run exactly once per write.
                if (nombres_al_final) pendientes[i].back().written = true;
                return true;
            } catch (const std::exception& e) {
                export_error(out, r.pdf, describe_failure(e));
                return false;
            }
        };
        if (!o.solo_consolidado && formatos.xlsx)
            out.workbook_failed =
                !write(".xlsx", [&](const fs::path& t) { export_statement(*r.statement, t, r.validation); });
        if (formatos.csv) write(".csv", [&](const fs::path& t) { export_csv(*r.statement, t); });
        if (formatos.ofx) write(".ofx", [&](const fs::path& t) { export_ofx(*r.statement, t); });
    };

    int status = 0;
    process_batch_each(pdfs, bo, [&](std::size_t i, ProcessedFile&& r) {
        Outcome& out = outcomes[i];
        if (!r.ok()) {
            status = 1;
            out.scanned = r.scanned;
            // Skipped files are collected only for --consolidado, as the consolidated workbook is
            // what lists them.
            if (o.consolidado)
                omitidos_en.emplace_back(i, ArchivoOmitido{file_name(r.pdf), r.error.value_or("error desconocido")});
            return;
        }
        out.ok = true;
        // A statement without a validation is not flagged. A flagged one still counts as converted
        // and leaves the exit status alone.
        if (r.validation && r.validation->nivel != "alta") {
            out.flagged = true;
            out.issues = r.validation->issues();
            // The diagnosis is turned into text now because the statement itself is not kept; only
            // these lines survive until the summary.
            std::ostringstream lines;
            print_diagnosis(lines, r);
            out.diagnosis = lines.str();
        }
        if (individuales) write_files(i, r);
        // The consolidated workbook also yields the continuity, so the compact record is fed only
        // when there is none. The closing call to print_continuity must choose between the two by
        // the same condition.
        if (o.consolidado) consolidado.add(i, *r.statement, r.validation);
        else continuidad.add(i, *r.statement);
        // Must stay the last step, since it moves the result away and the steps above read `r`.
        if (o.cfdi) para_conciliar.emplace_back(i, std::move(r));
    });
    wipe(bo.password);  // the files are read: the password is no longer needed

    if (nombres_al_final) {
        // Only converted files take part in the naming, so a file that failed neither claims a
        // name nor changes another's.
        std::vector<std::string> paths;
        for (std::size_t i = 0; i < pdfs.size(); ++i)
            if (outcomes[i].ok) paths.push_back(pdfs[i]);
        const std::map<std::string, fs::path> targets = rutas_de_salida(paths, to_path(*out_dir));
        for (std::size_t i = 0; i < pdfs.size(); ++i) {
            if (!outcomes[i].ok) continue;
            // at() throws if the key is absent, so the lookup must use clave_de_ruta on the same
            // path that was handed to rutas_de_salida.
            const fs::path workbook = targets.at(clave_de_ruta(pdfs[i]));
            for (const Pendiente& p : pendientes[i]) {
                fs::path target = workbook;
                target.replace_extension(p.ext);
                // A failure names the file by the name it was to take.
                const std::string from = path_text(p.temp), to = path_text(target);
                // Done before the `written` test, because it is the failed writes that left
                // messages with the temporary name. The search resumes after the inserted text, at
                // + to.size(), so it cannot loop if the final name happens to contain the
                // temporary one.
                for (std::string& line : outcomes[i].errors)
                    for (std::size_t at = line.find(from); at != std::string::npos; at = line.find(from, at + to.size()))
                        line.replace(at, from.size(), to);
                if (!p.written) continue;
                std::error_code ec;
                fs::rename(p.temp, target, ec);
                if (ec) {
                    // A failed rename counts like a failed write: it adds an error line, marks the
                    // workbook as unwritten if it is the .xlsx, and removes the temporary file so
                    // none is left in the folder.
                    export_error(outcomes[i], pdfs[i],
                                 "No se pudo guardar " + path_text(target) + ": " + describe_system_error(ec));
                    if (std::string_view(p.ext) == ".xlsx") outcomes[i].workbook_failed = true;
                    fs::remove(p.temp, ec);
                }
            }
        }
    }
    // Tallied only now, since the renaming above can still add errors and mark workbooks as
    // failed. The flags are added as 0 or 1.
    std::size_t converted = 0, flagged = 0, unwritten = 0, scanned = 0;
    for (std::size_t i = 0; i < pdfs.size(); ++i) {
        const Outcome& out = outcomes[i];
        for (const std::string& line : out.errors) std::cerr << line << std::endl;
        // This is where any export failure, CSV and OFX included, reaches the exit status.
        if (!out.errors.empty()) status = 1;
        converted += out.ok;
        flagged += out.flagged;
        unwritten += out.workbook_failed;
        scanned += out.scanned;
    }

    if (o.consolidado && consolidado.statements() > 0) {
        const std::string path = expand_user(*o.consolidado);
        // Back to input order, so the list of skipped files does not depend on which finished
        // first.
        std::sort(omitidos_en.begin(), omitidos_en.end(),
                  [](const auto& a, const auto& b) { return a.first < b.first; });
        std::vector<ArchivoOmitido> omitidos;
        omitidos.reserve(omitidos_en.size());
        for (auto& [i, skipped] : omitidos_en) omitidos.push_back(std::move(skipped));
        try {
            consolidado.write(to_path(path), omitidos);
            std::cout << "[OK] Consolidado: " << shown(path) << "  (" << consolidado.statements() << " archivos, "
                      << consolidado.movements() << " movimientos)" << std::endl;
        } catch (const std::exception& e) {
            std::cerr << "[ERROR] exportando el consolidado " << shown(path) << ": " << shown(describe_failure(e))
                      << std::endl;
            status = 1;
        }
    } else if (o.consolidado) {
        const std::string path = expand_user(*o.consolidado);
        std::error_code ec;
        std::cerr << "[ERROR] No se escribió el consolidado " << shown(path) << ": no se convirtió ningún archivo.";
        if (fs::exists(to_path(path), ec)) std::cerr << " El archivo que ya existe con ese nombre es de una ejecución anterior.";
        std::cerr << std::endl;
        status = 1;
    }

    // With nothing converted there is nothing to reconcile and the step is skipped.
    if (o.cfdi && !para_conciliar.empty()) {
        // Sorting also settles the destination: without --consolidado or --output-dir the result
        // goes beside the first converted PDF, which must be the first by input order and not by
        // arrival.
        std::sort(para_conciliar.begin(), para_conciliar.end(),
                  [](const auto& a, const auto& b) { return a.first < b.first; });
        std::vector<const ProcessedFile*> convertidos;
        // These pointers lead into para_conciliar, so they are taken after the sort, and the
        // vector must not change while they are in use.
        for (const auto& [i, r] : para_conciliar) convertidos.push_back(&r);
        std::optional<std::string> consolidado_path;
        if (o.consolidado) consolidado_path = expand_user(*o.consolidado);
        if (conciliar(convertidos, expand_user(*o.cfdi), o.rfc,
                      destino_conciliacion(consolidado_path, out_dir, convertidos)) != 0)
            status = 1;
    }

    // `converted` counts files read successfully, including those whose export failed; the parts
    // after it appear only when their count is not zero.
    std::cout << "\nProcesados: " << converted << "/" << pdfs.size() << " OK";
    if (flagged) std::cout << ", " << flagged << " con validación media/baja";
    if (unwritten) std::cout << ", " << unwritten << " con Excel sin escribir";
    std::cout << "\n";
    for (std::size_t i = 0; i < pdfs.size(); ++i) {
        if (!outcomes[i].flagged) continue;
        for (const auto& issue : outcomes[i].issues)
            std::cout << "  ⚠ " << file_name(pdfs[i]) << ": " << shown(issue) << "\n";
        std::cout << outcomes[i].diagnosis;
    }

    if (scanned) {
        // The wording depends on --ocr: with it these scans were tried and failed, without it they
        // were not tried.
        std::cout << "\n⚠ AVISO: " << scanned
                  << (o.ocr ? " PDF(s) son ESCANEOS y NO se pudieron convertir leyéndolos por OCR:\n"
                            : " PDF(s) son ESCANEOS sin capa de texto y NO se convirtieron (requieren OCR):\n");
        for (std::size_t i = 0; i < pdfs.size(); ++i)
            if (outcomes[i].scanned) std::cout << "   ✗ " << file_name(pdfs[i]) << "\n";
    }
    print_continuity(std::cout, o.consolidado ? consolidado.continuidad() : continuidad.continuidad());
    if (unwritten) {
        std::cout << "\n⚠ AVISO: " << unwritten << " archivo(s) se convirtieron pero su Excel NO se pudo escribir:\n";
        for (std::size_t i = 0; i < pdfs.size(); ++i)
            if (outcomes[i].workbook_failed) std::cout << "   ✗ " << file_name(pdfs[i]) << "\n";
    }
    std::cout.flush();
    return status;
}

// Parses and dispatches. Only the parser's own exceptions are handled here; any other passes up to
// main.
int main_unguarded(const std::vector<std::string>& args) {
    Options o;
    CLI::App app{"Convierte estados de cuenta PDF (capa de texto) a Excel.", "quelmora"};
    app.set_help_flag("-h,--help");
    // Accepts zero or more inputs, so --bancos and --version work alone; run itself refuses an
    // empty list.
    app.add_option("inputs", o.inputs)->expected(0, -1);
    app.add_option("-o,--output", o.output);
    app.add_option("-d,--output-dir", o.output_dir);
    app.add_option("--consolidado", o.consolidado);
    app.add_flag("--solo-consolidado", o.solo_consolidado);
    app.add_option("-j,--workers", o.workers);
    app.add_option("--banco", o.banco);
    app.add_option("--password", o.password);
    app.add_flag("--ocr", o.ocr);
    app.add_flag("--bancos", o.bancos);
    app.add_flag("--version", o.version);
    app.add_option("--formato", o.formato);
    app.add_option("--cfdi", o.cfdi);
    app.add_option("--rfc", o.rfc);
    app.add_option("--boveda", o.boveda.raiz);
    app.add_option("--esquema", o.boveda.esquema);
    app.add_flag("--sin-renombrar", o.boveda.sin_renombrar);
    app.add_flag("--mover", o.boveda.mover);
    app.add_option("--cliente-modo", o.boveda.cliente_modo);
    app.add_option("--cliente", o.boveda.cliente);
    app.add_flag("--aplicar", o.boveda.aplicar);

    // CLI11 takes a vector of arguments in reverse order, consuming it from the back. The original
    // `args` stays intact for parse_error_message, which looks for a value right after its option.
    std::vector<std::string> reversed(args.rbegin(), args.rend());
    try {
        app.parse(reversed);
    } catch (const CLI::CallForHelp&) {
        // A help request is itself a kind of ParseError, so its handler must come first, or -h
        // would end as a usage error with status 2.
        std::cout << kUsage << kHelpBody;
        return 0;
    } catch (const CLI::ParseError& e) {
        return usage_error(parse_error_message(e, args));
    }
    // Tested before run, so --version wins over --bancos and over any inputs.
    if (o.version) {
        std::cout << "quelmora " << APP_VERSION << std::endl;
        return 0;
    }
    return run(o);
}

}  // namespace

int main(const std::vector<std::string>& args) {
    // Declared outside the try block so that both still exist while the handlers below print.
    SafeOutput out(std::cout), err(std::cerr);
    // Whatever escapes the run ends it here, in Spanish and with status 1,
    // never in std::terminate.
    try {
        return main_unguarded(args);
    } catch (const std::exception& e) {
        std::cerr << "[ERROR] Error inesperado: " << describe_failure(e) << std::endl;
    } catch (...) {
        std::cerr << "[ERROR] Error inesperado." << std::endl;
    }
    return 1;
}

// Prints the usage on standard output and gives 0, unlike usage_error: starting without arguments
// is not treated as a mistake here.
int no_desktop() {
    std::cout << kUsage << "\nEsta versión de quelmora no incluye la aplicación de escritorio; "
                           "usa la línea de comandos (quelmora --help)."
              << std::endl;
    return 0;
}

}  // namespace quelmora::cli
