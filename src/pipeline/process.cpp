// process_pdf: password, parser choice, parse, movement types, validation.
#include "pipeline/process.h"

#include <exception>
#include <new>

#include "core/errors.h"
#include "parsers/base.h"
#include "pdf/reading_scope.h"
#include "pdf/text_layer.h"
#include "pipeline/classify.h"

namespace quelmora {
namespace {

ProcessedFile failed(const std::string& path, std::string message, bool scanned = false, bool encrypted = false) {
    ProcessedFile r;
    r.pdf = path;
    r.error = std::move(message);
    r.scanned = scanned;
    r.encrypted = encrypted;
    return r;
}

// The file's password stays registered only while the file is read.
struct RegisteredPassword {
    const std::string& path;
    RegisteredPassword(const std::string& p, const std::optional<std::string>& password) : path(p) {
        pdf::set_password(path, password.value_or(""));
    }
    ~RegisteredPassword() { pdf::set_password(path, ""); }
};

ProcessedFile convert(const std::string& pdf_path, const std::optional<std::string>& banco,
                      const std::optional<std::string>& password) {
    RegisteredPassword registered(pdf_path, password);
    pdf::ReadingScope reading;  // detection's reading of the pages serves the parser
    auto parser = get_parser(pdf_path, banco.value_or(""));
    Statement st = parser->parse(pdf_path);
    if (st.cuentas.empty())
        return failed(pdf_path, "Se reconoció el banco (" + st.banco +
                                    ") pero no se detectó ninguna cuenta: el formato de este estado no está "
                                    "soportado todavía.");
    for (auto& cuenta : st.cuentas)
        for (auto& mov : cuenta.movimientos)
            if (!mov.tipo) mov.tipo = classify(mov.descripcion);
    ProcessedFile r;
    r.pdf = pdf_path;
    r.validation = validate(st);
    r.statement = std::move(st);
    return r;
}

}  // namespace

ProcessedFile process_pdf(const std::string& pdf_path, const std::optional<std::string>& banco,
                          const std::optional<std::string>& password) {
    try {
        return convert(pdf_path, banco, password);
    } catch (const ScannedPDFError& e) {
        return failed(pdf_path, e.what(), true, false);
    } catch (const EncryptedPDFError& e) {
        return failed(pdf_path, e.what(), false, true);
    } catch (const std::exception& e) {
        return failed(pdf_path, error_kind(e) + ": " + e.what());
    } catch (...) {
        return failed(pdf_path, "Error: fallo desconocido al convertir el archivo");
    }
}

}  // namespace quelmora
