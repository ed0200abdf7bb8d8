// The client catalogue as a hand-edited file: the fuzz bytes are `_clientes.json`
// in a scratch vault root (made once, the file rewritten for every run). Loading
// must never fail whatever the file holds; the loaded catalogue is then looked up,
// given one definition, saved and loaded again, which must give back the same
// accounts and clients.
#include <stdlib.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "core/errors.h"
#include "vault/clientes.h"

namespace fs = std::filesystem;

namespace {

fs::path g_root;  // the scratch vault root

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    const char* base = access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp";
    std::string dir = std::string(base) + "/quelmora-fuzz-catalogo-XXXXXX";
    if (!mkdtemp(dir.data())) std::abort();
    g_root = dir;
    std::atexit([] {
        std::error_code ec;
        fs::remove_all(g_root, ec);
    });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using quelmora::vault::CatalogoClientes;
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(g_root, ec)) fs::remove_all(e.path(), ec);
    {
        std::ofstream out(g_root / CatalogoClientes::ARCHIVO, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), std::streamsize(size));
    }
    CatalogoClientes cat = CatalogoClientes::cargar(g_root);
    const auto mapa = cat.como_mapa();
    for (const auto& [cuenta, cliente] : mapa) {
        // Every key of the plain view is found again under its own spelling.
        if (cat.cliente(cuenta) != cliente || !cat.contiene(cuenta)) std::abort();
    }
    (void)cat.serializar();

    // One definition, saved and read back: what the program writes it reads the same.
    if (!cat.definir("0123 4567 89", "Ópticas del Norte", std::string("BBVA"))) std::abort();
    try {
        cat.guardar();
    } catch (const quelmora::Error&) {
        return 0;  // the scratch folder could not be written: nothing to compare
    }
    const CatalogoClientes otra = CatalogoClientes::cargar(g_root);
    if (otra.como_mapa() != cat.como_mapa()) std::abort();
    if (otra.cliente("0123456789") != std::string("Ópticas del Norte")) std::abort();
    return 0;
}
