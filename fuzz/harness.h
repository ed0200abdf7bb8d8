// What every fuzz target does with a statement once a parser has built it, and
// the one exception policy: the program's own failures are answers, anything
// else escapes and is reported by the fuzzer.
#pragma once
#include <cstdlib>
#include <stdexcept>
#include <string>
#include <utility>

#include "core/errors.h"
#include "model/statement.h"
#include "parsers/base.h"
#include "pipeline/classify.h"
#include "pipeline/diagnose.h"
#include "pipeline/process.h"
#include "pipeline/serialize.h"
#include "validation/validate.h"
#include "pdf/reading_scope.h"

namespace quelmora::fuzzing {

// Movement types, checks and diagnosis as the pipeline runs them, then the
// worker's binary form there and back, which must give the result unchanged.
inline void after_parse(Statement st, const std::string& path) {
    for (auto& cuenta : st.cuentas)
        for (auto& mov : cuenta.movimientos)
            if (!mov.tipo) mov.tipo = classify(mov.descripcion);
    ProcessedFile r;
    r.pdf = path;
    r.validation = validate(st);
    r.statement = std::move(st);
    (void)r.validation->issues();
    // The diagnosis runs in the window and in the batch's closing report, where
    // nothing may escape: any exception at all ends the run as a failure.
    [&]() noexcept {
        (void)diagnose(*r.statement);
        (void)diagnosis_lines(*r.statement);
    }();
    if (!(decode_result(encode_result(r)) == r)) std::abort();
}

// Runs `step`, letting the program's own failure kinds pass as answers: its
// errors, and amounts beyond the 64-bit form ("importe fuera de rango"), which
// a conversion reports as that file's failure.
template <class F>
void answered(F&& step) {
    try {
        step();
    } catch (const Error&) {
    } catch (const std::overflow_error&) {
    }
}

// Every issuer's parser on `path` by manual selection, in registry order, each
// with a fresh parser object; `prepare` runs first inside each parser's own
// reading scope.
template <class Prepare>
void every_parser(const std::string& path, Prepare&& prepare) {
    for (const ParserClass& cls : registered_parsers()) {
        answered([&] {
            pdf::ReadingScope scope;
            prepare(scope);
            std::unique_ptr<BankParser> parser = get_parser_by_name(cls.name);
            after_parse(parser->parse(path), path);
        });
    }
}

}  // namespace quelmora::fuzzing
