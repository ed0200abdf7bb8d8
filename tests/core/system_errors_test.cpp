// The Spanish texts of system failures, from error codes, errno values and exceptions.
#include "core/system_errors.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <new>
#include <stdexcept>

namespace quelmora {
namespace {

// The table drives three routes to one text: the bare errno value, a system-category code and a
// generic-category code. A new translation needs one new row here to be checked through all three.
TEST(SystemErrors, EveryCommonFailureHasItsSpanishText) {
    struct Case { int errno_value; const char* text; };
    const Case cases[] = {
        {EISDIR, "es una carpeta"},
        {ENOENT, "no existe"},
        {EACCES, "permiso denegado"},
        {EPERM, "permiso denegado"},
        {EEXIST, "ya existe"},
        {ENOSPC, "no hay espacio en el disco"},
        {EDQUOT, "se agotó la cuota de disco"},
        {ENAMETOOLONG, "el nombre es demasiado largo"},
        {EBUSY, "está en uso por otro programa"},
        {ETXTBSY, "está en uso por otro programa"},
        {EROFS, "el disco es de sólo lectura"},
        {EMFILE, "hay demasiados archivos abiertos"},
        {ENFILE, "hay demasiados archivos abiertos"},
        {ENOTDIR, "una parte de la ruta no es una carpeta"},
        {ENOTEMPTY, "la carpeta no está vacía"},
        {EXDEV, "no se puede mover a otro disco"},
        {EFBIG, "el archivo es demasiado grande"},
        {EIO, "error de entrada/salida"},
        {ENOMEM, "memoria insuficiente"},
    };
    for (const Case& c : cases) {
        // The trace puts the errno value into the failure message, since the checks in the loop
        // share the same source lines.
        SCOPED_TRACE(c.errno_value);
        EXPECT_EQ(describe_system_error(c.errno_value), c.text);
        // The same through both categories an error code may carry.
        EXPECT_EQ(describe_system_error(std::error_code(c.errno_value, std::system_category())), c.text);
        // The cast works because std::errc enumerators carry the errno values; make_error_code
        // then picks the generic category.
        EXPECT_EQ(describe_system_error(std::make_error_code(std::errc(c.errno_value))), c.text);
    }
}

TEST(SystemErrors, WhatHasNoTranslationKeepsTheSystemsText) {
    // EPROTO has no row in the table above. The expected text comes from message() because its
    // wording depends on the platform.
    const std::error_code raro(EPROTO, std::generic_category());
    EXPECT_EQ(describe_system_error(raro), raro.message());
}

TEST(SystemErrors, FailuresOfAnyKind) {
    namespace fs = std::filesystem;
    // A filesystem_error is also a system_error, so its path must be looked for before the general
    // case. The path ends up in parentheses, and the English description is dropped.
    const fs::filesystem_error carpeta("cannot create directories", fs::path("wf/isdir.xlsx"),
                                       std::make_error_code(std::errc::is_a_directory));
    EXPECT_EQ(describe_failure(carpeta), "es una carpeta (wf/isdir.xlsx)");
    // The prefix "write" must not reach the result.
    const std::system_error sistema(std::make_error_code(std::errc::no_space_on_device), "write");
    EXPECT_EQ(describe_failure(sistema), "no hay espacio en el disco");
    EXPECT_EQ(describe_failure(std::bad_alloc()), "memoria insuficiente");
    // An exception that carries no error code passes its own message through unchanged.
    EXPECT_EQ(describe_failure(std::runtime_error("No se pudo leer el PDF")), "No se pudo leer el PDF");
}

}  // namespace
}  // namespace quelmora
