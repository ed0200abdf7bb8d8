// Spanish texts for failures reported by the operating system, to complete
// messages such as "No se pudo guardar {file}: {reason}". Every message built
// from an error code, an errno value or a file-system exception goes through
// here, so that no English system text ends up inside a Spanish sentence.
#pragma once
#include <exception>
#include <string>
#include <system_error>

namespace quelmora {

// "es una carpeta", "no existe", "permiso denegado", ... The system's own text
// only for a failure without a Spanish one.
std::string describe_system_error(const std::error_code& ec);
// The same for an errno value.
std::string describe_system_error(int errno_value);

// The message of any failure: file-system and system errors described as
// above (with the path a file-system error names), a memory shortage as
// "memoria insuficiente", everything else by its own message.
std::string describe_failure(const std::exception& e);

}  // namespace quelmora
