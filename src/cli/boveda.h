// Filing into the vault from the command line: the same plan as the
// classification window, printed for review, and carried out on request.
#pragma once
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "pipeline/batch.h"

namespace quelmora::cli::boveda {

struct Opciones {
    std::optional<std::string> raiz;          // --boveda RAIZ
    std::optional<std::string> esquema;       // a scheme's name or its levels ("cliente/anio/mes/banco")
    std::optional<std::string> cliente_modo;  // catalogo, titular, carpeta, fijo
    std::optional<std::string> cliente;       // the fixed client text
    bool sin_renombrar = false;
    bool mover = false;
    bool aplicar = false;

    // Whether any vault option was given.
    bool pedida() const;
};

struct Contexto {
    std::optional<int> workers;
    std::optional<std::string> banco, password;
    bool ocr = false;                    // scans are read by OCR
    ProgressFn progress;                 // the conversion's progress lines
    bool salidas_excel = false;          // --output, --output-dir, --consolidado or --solo-consolidado given
    std::function<int(const std::string& message)> usage_error;
    // Reads the password from standard input when it is given as "-", as the converter does.
    std::function<std::optional<std::string>()> leer_password;
};

// Converts the PDFs, prints the plan and its summary and, with `aplicar`,
// files them. Gives the exit status: 0, 1 when any entry ends in "error",
// or the usage error's status.
int run(const Opciones& o, const std::vector<std::string>& pdfs, const Contexto& ctx);

// The scheme named by `texto` (a name of ESQUEMAS, or its levels joined with
// "/", "año" or "anio"), or absent.
std::optional<std::string> esquema_por_texto(const std::string& texto);

}  // namespace quelmora::cli::boveda
