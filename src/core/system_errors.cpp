// The Spanish table of system failures.
#include "core/system_errors.h"

#include <cerrno>
#include <filesystem>
#include <new>

#include "core/paths.h"

namespace quelmora {
namespace {

// Turns error codes and exceptions into short Spanish reasons. describe_failure pulls the error
// code out of an exception when it carries one, the errno overload wraps its number in a code, and
// both end in the error_code overload. That one tries a few raw platform values, then walks the
// constant table from the top and falls back to the code's own message. No state changes between
// calls.
struct Texto {
    std::errc condicion;
    const char* texto;
};

// Portable conditions: on Windows the system's codes map onto the same ones.
constexpr Texto TEXTOS[] = {
    {std::errc::no_such_file_or_directory, "no existe"},
    {std::errc::permission_denied, "permiso denegado"},
    {std::errc::operation_not_permitted, "permiso denegado"},
    {std::errc::file_exists, "ya existe"},
    {std::errc::is_a_directory, "es una carpeta"},
    {std::errc::not_a_directory, "una parte de la ruta no es una carpeta"},
    {std::errc::directory_not_empty, "la carpeta no está vacía"},
    {std::errc::no_space_on_device, "no hay espacio en el disco"},
    {std::errc::file_too_large, "el archivo es demasiado grande"},
    {std::errc::filename_too_long, "el nombre es demasiado largo"},
    {std::errc::device_or_resource_busy, "está en uso por otro programa"},
    {std::errc::text_file_busy, "está en uso por otro programa"},
    {std::errc::read_only_file_system, "el disco es de sólo lectura"},
    {std::errc::too_many_files_open, "hay demasiados archivos abiertos"},
    {std::errc::too_many_files_open_in_system, "hay demasiados archivos abiertos"},
    {std::errc::io_error, "error de entrada/salida"},
    {std::errc::cross_device_link, "no se puede mover a otro disco"},
    {std::errc::not_enough_memory, "memoria insuficiente"},
    {std::errc::too_many_symbolic_link_levels, "demasiados enlaces simbólicos"},
    {std::errc::invalid_argument, "nombre o valor no válido"},
    {std::errc::no_such_device, "el dispositivo no está disponible"},
    {std::errc::no_such_device_or_address, "el dispositivo no está disponible"},
    {std::errc::resource_unavailable_try_again, "el recurso no está disponible por ahora"},
    {std::errc::interrupted, "la operación se interrumpió"},
    {std::errc::timed_out, "se agotó el tiempo de espera"},
    {std::errc::broken_pipe, "se cortó la comunicación con el otro proceso"},
    {std::errc::operation_not_supported, "la operación no se admite en esa ubicación"},
    {std::errc::not_supported, "la operación no se admite en esa ubicación"},
    {std::errc::bad_file_descriptor, "el archivo ya no está abierto"},
};

}  // namespace

// Raw values are tested before the table because a code caught here could also match a more
// general row there.
std::string describe_system_error(const std::error_code& ec) {
#ifdef _WIN32
    // A file that another program holds open: ERROR_SHARING_VIOLATION and
    // ERROR_LOCK_VIOLATION, which the portable conditions call "permission denied".
    if (ec.category() == std::system_category() && (ec.value() == 32 || ec.value() == 33))
        return "está en uso por otro programa";
#endif
#if defined(EDQUOT) && !defined(_WIN32)
    // No portable condition names it.
    if (ec.value() == EDQUOT && (ec.category() == std::generic_category() || ec.category() == std::system_category()))
        return "se agotó la cuota de disco";
#endif
    // Maps the platform's number to its portable condition. A value without one keeps its own
    // category, so no row matches it.
    const std::error_condition condicion = ec.default_error_condition();
    // The first matching row wins. Two conditions can share one number, as not_supported and
    // operation_not_supported do on Linux, so such rows need the same text.
    for (const Texto& t : TEXTOS)
        if (condicion == t.condicion) return t.texto;
    return ec.message();
}

// An errno value belongs to the generic category; on Windows the system category would read the
// number as a Win32 code. EACCES, for example, becomes permission_denied and gives "permiso
// denegado".
std::string describe_system_error(int errno_value) {
    return describe_system_error(std::error_code(errno_value, std::generic_category()));
}

std::string describe_failure(const std::exception& e) {
    // filesystem_error derives from system_error, so it must be tested first or the path would be
    // lost.
    if (auto* fe = dynamic_cast<const std::filesystem::filesystem_error*>(&e)) {
        std::string out = describe_system_error(fe->code());
        // Only the first path is appended; the second one of a rename or copy is not shown.
        if (!fe->path1().empty()) out += " (" + path_text(fe->path1()) + ")";
        return out;
    }
    // Only the code is described here; the exception's own what() text is dropped.
    if (auto* se = dynamic_cast<const std::system_error*>(&e)) return describe_system_error(se->code());
    if (dynamic_cast<const std::bad_alloc*>(&e)) return "memoria insuficiente";
    return e.what();
}

}  // namespace quelmora
