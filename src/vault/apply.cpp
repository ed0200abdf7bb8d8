// Filing of plan entries (copy or move, never overwriting) and the vault's log.
#include "vault/apply.h"

#include <optional>
#include <set>

#include "core/csv.h"
#include "vault/files.h"
#include "vault/nombres.h"
#include "vault/stamp.h"

namespace quelmora::vault {

namespace fs = std::filesystem;

namespace {

constexpr const char* BOM = "\xEF\xBB\xBF";

// A log field: valid UTF-8 (bytes of names that are not UTF-8 written as "\xNN"), never
// read as a formula by a spreadsheet, quoted when it holds the separator, a quotation
// mark or a line end.
std::string campo_csv(const std::string& valor) {
    const std::string campo = sin_formula(texto_legible(valor));
    if (campo.find_first_of(";\"\r\n") == std::string::npos) return campo;
    std::string out = "\"";
    for (char c : campo) {
        if (c == '"') out += '"';
        out += c;
    }
    return out + "\"";
}

std::string fila_csv(const std::vector<std::string>& campos) {
    std::string fila;
    for (std::size_t i = 0; i < campos.size(); ++i) {
        if (i) fila += ';';
        fila += campo_csv(campos[i]);
    }
    return fila + "\r\n";
}

// The log of one run: one time stamp for every row, each row appended (and flushed to
// disk) as soon as its file lies in the vault. Rows that could not be written wait and
// go with the next write; a failure never turns a filed statement into an error.
class Bitacora {
public:
    Bitacora(const fs::path& root, bool mover) : root_(root), mover_(mover) {}

    void registrar(const PlanEntry& e) noexcept {
        try {
            if (fecha_.empty()) fecha_ = fecha_hora_local();
            pendientes_ += fila_csv({fecha_, mover_ ? "mover" : "copiar", e.cliente, e.banco, e.periodo, e.cuenta,
                                     path_text(e.origen), path_text(*e.destino), e.estado});
            ++n_pendientes_;
            const std::string cabecera = BOM + fila_csv({"Fecha", "Accion", "Cliente", "Banco", "Periodo", "Cuenta",
                                                         "Origen", "Destino", "Estado"});
            create_folders(root_);
            append_file(root_ / BITACORA, cabecera, pendientes_);
            estado_.filas += n_pendientes_;
            pendientes_.clear();
            n_pendientes_ = 0;
            estado_.error.clear();
        } catch (const std::exception& err) {
            estado_.error = err.what();
        } catch (...) {
            estado_.error = "error desconocido";
        }
    }

    const EstadoBitacora& estado() const { return estado_; }

private:
    fs::path root_;
    bool mover_;
    std::string fecha_;
    std::string pendientes_;
    std::size_t n_pendientes_ = 0;
    EstadoBitacora estado_;
};

std::string agregar_detalle(const std::string& detalle, const std::string& aviso) {
    return detalle.empty() ? aviso : detalle + "; " + aviso;
}

// Moves by renaming where possible; otherwise copies safely and only then deletes the source.
void mover_archivo(PlanEntry& e) {
    const fs::path& destino = *e.destino;
    std::error_code ec;
    auto estado = fs::symlink_status(e.origen, ec);
    if (ec) throw FileError("No se pudo mover '" + path_text(e.origen) + "': " + describe_errno(ec.value()));
    // A link is filed as the statement it points to, never as a link.
    if (!fs::is_symlink(estado) && rename_no_replace(e.origen, destino)) return;
    copy_no_replace(e.origen, destino);
    try {
        remove_file(e.origen);
    } catch (const std::exception& err) {
        e.detalle = agregar_detalle(e.detalle, std::string("Se copió, pero el original sigue en su lugar: ") + err.what());
    }
}

// Each folder a run files into is swept once of what killed runs left behind.
class Barrido {
public:
    void carpeta(const fs::path& folder) {
        if (barridas_.insert(folder.native()).second) remove_stale_temporaries(folder);
    }

private:
    std::set<fs::path::string_type> barridas_;
};

void archivar(PlanEntry& e, bool mover, Barrido& barrido) {
    create_folders(e.destino->parent_path());
    barrido.carpeta(e.destino->parent_path());
    if (mover)
        mover_archivo(e);
    else
        copy_no_replace(e.origen, *e.destino);
}

bool se_archiva(const PlanEntry& e) { return e.destino && e.estado != DUPLICADO && e.estado != ERROR_ESTADO; }

// For a duplicate, the earlier entry of the plan that files the same content at the
// same destination in this run (a second copy given in the batch), if any.
std::optional<std::size_t> original_en_lote(const std::vector<PlanEntry>& plan, std::size_t i,
                                            const std::vector<std::string>& claves) {
    if (plan[i].estado != DUPLICADO || !plan[i].destino) return std::nullopt;
    for (std::size_t j = 0; j < i; ++j)
        // claves[j] is empty for an entry planned in error; an entry that failed in this
        // run has turned "error" since.
        if (!claves[j].empty() && claves[j] == claves[i] && (se_archiva(plan[j]) || plan[j].estado == ERROR_ESTADO))
            return j;
    return std::nullopt;
}

// The source of a second copy, once its content has been filed by the earlier entry.
void retirar_copia(PlanEntry& e, const PlanEntry& original) {
    std::error_code ec;
    if (!something_at(e.origen)) return;  // the same path given twice: already moved
    if (fs::equivalent(e.origen, *original.destino, ec) || ec) return;
    try {
        remove_file(e.origen);
    } catch (const std::exception& err) {
        e.detalle = agregar_detalle(e.detalle, std::string("El original sigue en su lugar: ") + err.what());
    }
}

}  // namespace

Resumen apply_plan(std::vector<PlanEntry>& plan, const fs::path& root, bool mover, const Progreso& progress,
                   bool bitacora, EstadoBitacora* estado_bitacora) {
    Resumen resumen{{"clasificados", 0}, {"duplicados", 0}, {"sin_clasificar", 0}, {"errores", 0}};
    Bitacora log(root, mover);
    Barrido barrido;
    barrido.carpeta(root);
    const std::size_t total = plan.size();
    // The planned destinations, compared as the plan compares them.
    std::vector<std::string> claves(total);
    for (std::size_t i = 0; i < total; ++i)
        if (plan[i].destino && plan[i].estado != ERROR_ESTADO) claves[i] = minusculas_nombre(path_text(*plan[i].destino));
    std::vector<bool> archivado(total, false);
    for (std::size_t i = 0; i < total; ++i) {
        PlanEntry& e = plan[i];
        if (auto j = original_en_lote(plan, i, claves)) {
            if (archivado[*j]) {
                if (mover) retirar_copia(e, plan[*j]);
                ++resumen["duplicados"];
            } else {
                e.estado = ERROR_ESTADO;
                e.detalle = "No se archivó: su copia idéntica " + path_text(plan[*j].origen.filename()) +
                            " no se pudo archivar";
                ++resumen["errores"];
            }
        } else if (e.estado == DUPLICADO || !e.destino) {
            ++resumen["duplicados"];
        } else if (e.estado == ERROR_ESTADO) {
            ++resumen["errores"];
        } else {
            try {
                archivar(e, mover, barrido);
                archivado[i] = true;
                ++resumen[e.estado == SIN_CLASIFICAR_ESTADO ? "sin_clasificar" : "clasificados"];
            } catch (const std::exception& err) {
                e.estado = ERROR_ESTADO;
                e.detalle = err.what();
                ++resumen["errores"];
            }
            if (archivado[i] && bitacora) log.registrar(e);
        }
        if (progress) progress(plan[i], i + 1, total);
    }
    if (estado_bitacora) *estado_bitacora = log.estado();
    return resumen;
}

}  // namespace quelmora::vault
