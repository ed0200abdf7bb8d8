// Filing of plan entries (copy or move, never overwriting) and the vault's log.
#include "vault/apply.h"

#include "vault/files.h"
#include "vault/stamp.h"

namespace quelmora::vault {

namespace fs = std::filesystem;

namespace {

constexpr const char* BOM = "\xEF\xBB\xBF";

std::string campo_csv(const std::string& campo) {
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

// Appends one row per filed entry, all with one time stamp. A log that cannot be
// written is skipped: it must never turn a filed statement into a failure.
void escribir_bitacora(const fs::path& root, const std::vector<const PlanEntry*>& archivados, bool mover) noexcept {
    try {
        const std::string fecha = fecha_hora_local();
        std::string filas;
        for (const PlanEntry* e : archivados)
            filas += fila_csv({fecha, mover ? "mover" : "copiar", e->cliente, e->banco, e->periodo, e->cuenta,
                               path_text(e->origen), path_text(*e->destino), e->estado});
        std::string cabecera = BOM + fila_csv({"Fecha", "Accion", "Cliente", "Banco", "Periodo", "Cuenta", "Origen",
                                               "Destino", "Estado"});
        create_folders(root);
        append_file(root / BITACORA, cabecera, filas);
    } catch (...) {
    }
}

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

void archivar(PlanEntry& e, bool mover) {
    create_folders(e.destino->parent_path());
    if (mover)
        mover_archivo(e);
    else
        copy_no_replace(e.origen, *e.destino);
}

}  // namespace

Resumen apply_plan(std::vector<PlanEntry>& plan, const fs::path& root, bool mover, const Progreso& progress,
                   bool bitacora) {
    Resumen resumen{{"clasificados", 0}, {"duplicados", 0}, {"sin_clasificar", 0}, {"errores", 0}};
    std::vector<std::size_t> archivados;
    const std::size_t total = plan.size();
    for (std::size_t i = 0; i < total; ++i) {
        PlanEntry& e = plan[i];
        if (e.estado == DUPLICADO || !e.destino) {
            ++resumen["duplicados"];
        } else if (e.estado == ERROR_ESTADO) {
            ++resumen["errores"];
        } else {
            try {
                archivar(e, mover);
                archivados.push_back(i);
                ++resumen[e.estado == SIN_CLASIFICAR_ESTADO ? "sin_clasificar" : "clasificados"];
            } catch (const std::exception& err) {
                e.estado = ERROR_ESTADO;
                e.detalle = err.what();
                ++resumen["errores"];
            }
        }
        if (progress) progress(plan[i], i + 1, total);
    }
    if (bitacora && !archivados.empty()) {
        std::vector<const PlanEntry*> filas;
        for (std::size_t i : archivados) filas.push_back(&plan[i]);
        escribir_bitacora(root, filas, mover);
    }
    return resumen;
}

}  // namespace quelmora::vault
