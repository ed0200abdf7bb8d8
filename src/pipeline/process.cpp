// process_pdf: password, parser choice, parse, movement types, validation.
#include "pipeline/process.h"

#include <exception>
#include <new>

#include "core/errors.h"
#include "core/unicode.h"
#include "ocr/scan_reader.h"
#include "parsers/base.h"
#include "pdf/reading_scope.h"
#include "pdf/text_layer.h"
#include "pipeline/classify.h"

namespace quelmora {
namespace {

// Turns one PDF path into a ProcessedFile, good or failed. process_pdf runs convert inside a try
// block; convert registers the password, has parser_for pick a parser (reading the pages by OCR if
// needed), parses, fills in missing movement types and validates. Exceptions come back to
// process_pdf, which maps them to failed results. read_by_ocr is passed by reference down to
// parser_for, so its value survives an exception that discards everything else.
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
    // Held by reference, so the path string must outlive this object; the destructor clears the
    // entry under the same path even when an exception unwinds.
    const std::string& path;
    RegisteredPassword(const std::string& p, const std::optional<std::string>& password) : path(p) {
        pdf::set_password(path, password.value_or(""));
    }
    ~RegisteredPassword() { pdf::set_password(path, ""); }
};

// The parser for a file; a scan, when OCR is chosen, is read first and its
// words serve every later reading of the file's lines and text in `reading`.
std::unique_ptr<BankParser> parser_for(const std::string& pdf_path, const std::optional<std::string>& banco,
                                       const OcrChoice& ocr, pdf::ReadingScope& reading,
                                       std::optional<LecturaOcr>& lectura, bool& read_by_ocr) {
    try {
        return get_parser(pdf_path, banco.value_or(""));
    } catch (const ScannedPDFError&) {
        if (!ocr.enabled) throw;
    }
    // Set before the scan is read, so a failure during OCR still reports that OCR was used.
    read_by_ocr = true;
    ocr::ScanOptions options;
    options.progress = ocr.progress;
    ocr::ScanReading scan = ocr::read_scan(pdf_path, options);
    if (unicode::length(unicode::trim(scan.text)) < MIN_TEXT_CHARS)
        throw ScannedPDFError("El PDF es un escaneo y el OCR no encontró texto legible en sus páginas.");
    lectura = std::move(scan.lectura);
    // Served before the second get_parser call, which would otherwise meet the same scan without
    // text and throw ScannedPDFError again.
    reading.serve(pdf_path, std::move(scan.lines), std::move(scan.text));
    return get_parser(pdf_path, banco.value_or(""));
}

ProcessedFile convert(const std::string& pdf_path, const std::optional<std::string>& banco,
                      const std::optional<std::string>& password, const OcrChoice& ocr, bool& read_by_ocr) {
    // Declared first and so destroyed last: the password stays registered until the parser and the
    // reading scope are gone.
    RegisteredPassword registered(pdf_path, password);
    pdf::ReadingScope reading;  // detection's reading of the pages serves the parser
    std::optional<LecturaOcr> lectura;
    auto parser = parser_for(pdf_path, banco, ocr, reading, lectura, read_by_ocr);
    Statement st = parser->parse(pdf_path);
    st.lectura_ocr = std::move(lectura);
    if (st.cuentas.empty())
        return failed(pdf_path, "Se reconoció el banco (" + st.banco +
                                    ") pero no se detectó ninguna cuenta: el formato de este estado no está "
                                    "soportado todavía.");
    // A type the parser already set is kept; classify only fills the gaps, before validation sees
    // the statement.
    for (auto& cuenta : st.cuentas)
        for (auto& mov : cuenta.movimientos)
            if (!mov.tipo) mov.tipo = classify(mov.descripcion);
    ProcessedFile r;
    r.pdf = pdf_path;
    // Must run before st is moved from below.
    r.validation = validate(st);
    r.statement = std::move(st);
    return r;
}

}  // namespace

ProcessedFile process_pdf(const std::string& pdf_path, const std::optional<std::string>& banco,
                          const std::optional<std::string>& password, const OcrChoice& ocr) {
    bool read_by_ocr = false;
    ProcessedFile r = [&] {
        try {
            return convert(pdf_path, banco, password, ocr, read_by_ocr);
        } catch (const ScannedPDFError& e) {
            return failed(pdf_path, e.what(), true, false);
        } catch (const EncryptedPDFError& e) {
            return failed(pdf_path, e.what(), false, true);
        } catch (const std::exception& e) {
            return failed(pdf_path, error_kind(e) + ": " + e.what());
        } catch (...) {
            return failed(pdf_path, "Error: fallo desconocido al convertir el archivo");
        }
    }();
    // Applied to whatever came back, success or failure; with OCR, the empty-accounts failure from
    // convert also ends up marked as scanned.
    r.read_by_ocr = read_by_ocr;
    // A scan that OCR could not turn into a statement is still a scan.
    if (read_by_ocr && !r.ok()) r.scanned = true;
    return r;
}

}  // namespace quelmora
