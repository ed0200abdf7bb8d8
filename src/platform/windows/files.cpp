// Windows implementation of the vault's durable file operations, on the Win32 calls:
// UTF-16 paths (the "\\?\" form past MAX_PATH), exclusive creates, MoveFileExW renames
// with and without replacement, FlushFileBuffers.
#include <windows.h>

#include <atomic>
#include <stdexcept>
#include <vector>

#include "platform/digest.h"
#include "platform/files_detail.h"
#include "vault/files.h"

namespace quelmora::vault {

namespace fs = std::filesystem;

namespace {

constexpr std::size_t BLOQUE = 1'048'576;
constexpr DWORD ESPERA_MAXIMA = 640;  // ms; the waits 10, 20, ..., 640 add up to 1.27 s
// Paths from this length on get the "\\?\" form: CreateDirectoryW stops at MAX_PATH - 12.
constexpr std::size_t LARGO_SIN_PREFIJO = MAX_PATH - 12;

// The form of `p` that the Win32 calls take. A long absolute path becomes "\\?\C:\..."
// (or "\\?\UNC\server\share\..."): that form has no length limit but resolves neither
// '/' nor "." and "..", so it is given only backslashes and a normal form.
std::wstring ruta(const fs::path& p) {
    std::wstring w = fs::path(p).make_preferred().native();
    if (w.size() < LARGO_SIN_PREFIJO || !p.is_absolute() || w.starts_with(L"\\\\?\\") || w.starts_with(L"\\\\.\\"))
        return w;
    w = p.lexically_normal().make_preferred().native();
    if (w.starts_with(L"\\\\")) return L"\\\\?\\UNC\\" + w.substr(2);
    return L"\\\\?\\" + w;
}

std::error_code codigo(DWORD err) { return std::error_code(int(err), std::system_category()); }

[[noreturn]] void fail(const std::string& what, const fs::path& p, DWORD err) { detail::fail(what, p, codigo(err)); }

bool existe_error(DWORD err) { return err == ERROR_FILE_EXISTS || err == ERROR_ALREADY_EXISTS; }

// Closes a handle on scope exit.
class Handle {
public:
    explicit Handle(HANDLE h = INVALID_HANDLE_VALUE) : h_(h) {}
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;
    ~Handle() {
        if (h_ != INVALID_HANDLE_VALUE) ::CloseHandle(h_);
    }
    HANDLE get() const { return h_; }

private:
    HANDLE h_;
};

// Whether another program holds `p` open without letting it be deleted or replaced
// (Excel keeps its workbooks so): opening it for deletion then meets a sharing violation.
bool en_uso(const fs::path& p) {
    HANDLE h = ::CreateFileW(ruta(p).c_str(), DELETE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                             OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (h != INVALID_HANDLE_VALUE) {
        ::CloseHandle(h);
        return false;
    }
    DWORD err = ::GetLastError();
    return err == ERROR_SHARING_VIOLATION || err == ERROR_LOCK_VIOLATION;
}

// The cause to report when `target` could not be replaced, moved or removed: the calls
// answer "access denied" also when the real cause is another program holding it open.
DWORD causa(const fs::path& target, DWORD err) {
    switch (err) {
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
    case ERROR_USER_MAPPED_FILE:
        if (en_uso(target)) return ERROR_SHARING_VIOLATION;
        return err == ERROR_SHARING_VIOLATION || err == ERROR_LOCK_VIOLATION ? err : ERROR_ACCESS_DENIED;
    default:
        return err;
    }
}

// Six random letters and digits: the unique mark of a temporary file's name.
std::string marca() {
    static constexpr char LETRAS[] = "0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ";
    unsigned char azar[detail::LARGO_MARCA];
    try {
        platform::random_bytes(azar, sizeof azar);
    } catch (const std::runtime_error&) {
        // Unique enough for a name that is created exclusively anyway.
        static std::atomic<unsigned long long> contador{0};
        unsigned long long x = ::GetTickCount64() ^ (ULONGLONG(::GetCurrentProcessId()) << 32) ^ (contador++ * 0x9E3779B97F4A7C15ULL);
        for (auto& b : azar) {
            x = x * 6364136223846793005ULL + 1442695040888963407ULL;
            b = static_cast<unsigned char>(x >> 56);
        }
    }
    std::string out;
    for (unsigned char b : azar) out += LETRAS[b % 62];
    return out;
}

// Writes all bytes; gives 0 or the error of the failure.
DWORD write_all(HANDLE h, const unsigned char* data, std::size_t n) {
    while (n > 0) {
        DWORD parte = n > 0x40000000 ? 0x40000000 : DWORD(n), escrito = 0;
        if (!::WriteFile(h, data, parte, &escrito, nullptr)) return ::GetLastError();
        data += escrito;
        n -= escrito;
    }
    return 0;
}

// Opens a regular file for reading, shared with every other reader and writer; a
// folder or device is refused.
HANDLE open_regular(const fs::path& p) {
    const std::wstring w = ruta(p);
    HANDLE h = ::CreateFileW(w.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                             OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        DWORD err = ::GetLastError();
        DWORD atributos = ::GetFileAttributesW(w.c_str());
        if (atributos != INVALID_FILE_ATTRIBUTES && (atributos & FILE_ATTRIBUTE_DIRECTORY))
            detail::fail("No se pudo leer", p, std::make_error_code(std::errc::is_a_directory));
        fail("No se pudo leer", p, err);
    }
    BY_HANDLE_FILE_INFORMATION info;
    if (::GetFileType(h) != FILE_TYPE_DISK) {
        ::CloseHandle(h);
        throw FileError("No se pudo leer '" + path_text(p) + "': no es un archivo normal");
    }
    if (!::GetFileInformationByHandle(h, &info)) {
        DWORD err = ::GetLastError();
        ::CloseHandle(h);
        fail("No se pudo leer", p, err);
    }
    if (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
        ::CloseHandle(h);
        detail::fail("No se pudo leer", p, std::make_error_code(std::errc::is_a_directory));
    }
    return h;
}

// Reads up to `n` bytes; gives the count, 0 at the end; throws on failure.
std::size_t read_some(HANDLE h, const fs::path& p, unsigned char* buf, std::size_t n) {
    DWORD leido = 0;
    if (!::ReadFile(h, buf, n > 0x40000000 ? 0x40000000 : DWORD(n), &leido, nullptr)) {
        DWORD err = ::GetLastError();
        if (err == ERROR_HANDLE_EOF) return 0;
        fail("No se pudo leer", p, err);
    }
    return leido;
}

// A uniquely named temporary file in the target's folder, `antes` + mark + `despues`;
// removed unless committed.
class TempFile {
public:
    TempFile(const fs::path& target, const std::string& antes, std::string_view despues) {
        const fs::path carpeta = target.parent_path();
        for (int intento = 0; intento < 100; ++intento) {
            path_ = carpeta / to_path(antes + marca() + std::string(despues));
            h_ = ::CreateFileW(ruta(path_).c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                               FILE_ATTRIBUTE_NORMAL, nullptr);
            if (h_ != INVALID_HANDLE_VALUE) return;
            DWORD err = ::GetLastError();
            if (!existe_error(err)) fail("No se pudo crear un archivo temporal junto a", target, err);
        }
        path_.clear();
        throw FileError("No se pudo crear un archivo temporal junto a '" + path_text(target) + "': no hay un nombre libre");
    }
    TempFile(const TempFile&) = delete;
    TempFile& operator=(const TempFile&) = delete;
    ~TempFile() {
        if (h_ != INVALID_HANDLE_VALUE) ::CloseHandle(h_);
        if (!committed_ && !path_.empty()) ::DeleteFileW(ruta(path_).c_str());
    }
    HANDLE handle() const { return h_; }
    const fs::path& path() const { return path_; }
    // Flushes to disk and closes; throws on failure (the file is then removed).
    void finish(const fs::path& target) {
        DWORD err = ::FlushFileBuffers(h_) ? 0 : ::GetLastError();
        if (!::CloseHandle(h_) && !err) err = ::GetLastError();
        h_ = INVALID_HANDLE_VALUE;
        if (err) fail("No se pudo escribir", target, err);
    }
    void committed() { committed_ = true; }

private:
    fs::path path_;
    HANDLE h_ = INVALID_HANDLE_VALUE;
    bool committed_ = false;
};

void write_bytes(TempFile& tmp, const fs::path& target, std::string_view bytes) {
    DWORD err = write_all(tmp.handle(), reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
    if (err) fail("No se pudo escribir", target, err);
}

// Errors of CreateHardLinkW that mean "no hard links here" (FAT, some network shares,
// another volume, too many links): a copy is kept instead.
bool sin_enlaces(DWORD err) {
    return err == ERROR_INVALID_FUNCTION || err == ERROR_NOT_SUPPORTED || err == ERROR_NOT_SAME_DEVICE ||
           err == ERROR_TOO_MANY_LINKS || err == ERROR_INVALID_PARAMETER || err == ERROR_ACCESS_DENIED;
}

}  // namespace

namespace detail {

std::error_code create_folders(const fs::path& folder) {
    // From the deepest existing folder down, one CreateDirectoryW each.
    std::vector<fs::path> faltan;
    for (fs::path p = folder; !p.empty(); p = p.parent_path()) {
        if (!p.has_filename() && p.has_relative_path()) continue;  // "a\b\": the same folder as "a\b"
        DWORD atributos = ::GetFileAttributesW(ruta(p).c_str());
        if (atributos != INVALID_FILE_ATTRIBUTES) {
            if (atributos & FILE_ATTRIBUTE_DIRECTORY) break;
            return std::make_error_code(faltan.empty() ? std::errc::file_exists : std::errc::not_a_directory);
        }
        if (!p.has_relative_path()) break;  // a drive or share that is not there
        faltan.push_back(p);
    }
    for (auto it = faltan.rbegin(); it != faltan.rend(); ++it) {
        if (::CreateDirectoryW(ruta(*it).c_str(), nullptr)) continue;
        DWORD err = ::GetLastError();
        DWORD atributos = ::GetFileAttributesW(ruta(*it).c_str());
        if (existe_error(err) && atributos != INVALID_FILE_ATTRIBUTES && (atributos & FILE_ATTRIBUTE_DIRECTORY)) continue;
        return codigo(err);
    }
    return {};
}

std::vector<ArchivoEnCarpeta> archivos_en(const fs::path& folder, const std::function<bool(std::string_view)>& elige) {
    std::vector<ArchivoEnCarpeta> out;
    WIN32_FIND_DATAW datos;
    HANDLE h = ::FindFirstFileExW(ruta(folder / L"*").c_str(), FindExInfoBasic, &datos, FindExSearchNameMatch, nullptr, 0);
    if (h == INVALID_HANDLE_VALUE) return out;
    FILETIME ahora_ft;
    ::GetSystemTimeAsFileTime(&ahora_ft);
    auto ticks = [](const FILETIME& t) { return (ULONGLONG(t.dwHighDateTime) << 32) | t.dwLowDateTime; };
    const ULONGLONG ahora = ticks(ahora_ft);
    do {
        if (datos.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DEVICE)) continue;
        std::string nombre = path_text(fs::path(datos.cFileName));
        if (!elige(nombre)) continue;
        const ULONGLONG escrito = ticks(datos.ftLastWriteTime);
        const auto edad = std::chrono::nanoseconds(ahora > escrito ? (ahora - escrito) * 100 : 0);  // 100 ns units
        out.push_back({std::move(nombre), std::chrono::duration_cast<std::chrono::seconds>(edad)});
    } while (::FindNextFileW(h, &datos));
    ::FindClose(h);
    return out;
}

}  // namespace detail

std::size_t unidades_de_nombre(std::string_view nombre) {
    if (nombre.empty()) return 0;
    return std::size_t(::MultiByteToWideChar(CP_UTF8, 0, nombre.data(), int(nombre.size()), nullptr, 0));
}

void replace_file_atomic(const std::filesystem::path& target, std::string_view bytes) {
    TempFile tmp(target, path_text(target.filename()) + std::string(detail::TEMPORAL_REEMPLAZO), "");
    write_bytes(tmp, target, bytes);
    tmp.finish(target);
    // One rename that replaces: a reader opens the old file or the new one, never a gap
    // (ReplaceFileW, which also carries the old file's attributes over, is several steps).
    // A file that someone is reading (a virus scanner, a preview) cannot be replaced at
    // that moment: the rename is tried again for a little over a second before the
    // target is reported in use.
    const std::wstring temporal = ruta(tmp.path()), destino = ruta(target);
    for (DWORD espera = 10;; espera *= 2) {
        if (::MoveFileExW(temporal.c_str(), destino.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) break;
        const DWORD err = causa(target, ::GetLastError());
        if (espera > ESPERA_MAXIMA || (err != ERROR_SHARING_VIOLATION && err != ERROR_ACCESS_DENIED))
            fail("No se pudo reemplazar", target, err);
        ::Sleep(espera);
    }
    tmp.committed();
}

bool rename_no_replace(const std::filesystem::path& from, const std::filesystem::path& to) {
    if (::MoveFileExW(ruta(from).c_str(), ruta(to).c_str(), MOVEFILE_WRITE_THROUGH)) return true;
    DWORD err = ::GetLastError();
    if (err == ERROR_NOT_SAME_DEVICE) return false;
    if (existe_error(err)) fail("No se pudo mover a", to, err);
    fail("No se pudo mover a", to, causa(from, err));
}

void copy_no_replace(const std::filesystem::path& from, const std::filesystem::path& to) {
    Handle in(open_regular(from));
    // The times before this copy reads the file.
    FILETIME acceso, escritura;
    if (!::GetFileTime(in.get(), nullptr, &acceso, &escritura)) fail("No se pudo leer", from, ::GetLastError());
    if (something_at(to)) fail("No se pudo crear", to, ERROR_FILE_EXISTS);
    TempFile tmp(to, std::string(detail::TEMPORAL_COPIA), detail::TEMPORAL_COPIA_FIN);
    std::vector<unsigned char> buf(BLOQUE);
    while (std::size_t n = read_some(in.get(), from, buf.data(), buf.size()))
        if (DWORD err = write_all(tmp.handle(), buf.data(), n)) fail("No se pudo escribir", to, err);
    if (!::SetFileTime(tmp.handle(), nullptr, &acceso, &escritura)) fail("No se pudo escribir", to, ::GetLastError());
    tmp.finish(to);
    if (!::MoveFileExW(ruta(tmp.path()).c_str(), ruta(to).c_str(), MOVEFILE_WRITE_THROUGH))
        fail("No se pudo crear", to, ::GetLastError());
    tmp.committed();
}

void keep_copy(const std::filesystem::path& file, const std::filesystem::path& copy) {
    if (::CreateHardLinkW(ruta(copy).c_str(), ruta(file).c_str(), nullptr)) return;
    DWORD err = ::GetLastError();
    if (!sin_enlaces(err)) fail("No se pudo guardar una copia de", file, err);
    copy_no_replace(file, copy);
}

void append_file(const std::filesystem::path& file, std::string_view header, std::string_view text) {
    // The exclusive create tells, without a race, whether this call made the file; with
    // append access only, every write lands at the end even beside other writers.
    const std::wstring w = ruta(file);
    constexpr DWORD ACCESO = FILE_APPEND_DATA | SYNCHRONIZE;
    constexpr DWORD COMPARTIDO = FILE_SHARE_READ | FILE_SHARE_WRITE;
    HANDLE h = ::CreateFileW(w.c_str(), ACCESO, COMPARTIDO, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    const bool nuevo = h != INVALID_HANDLE_VALUE;
    if (!nuevo && existe_error(::GetLastError()))
        h = ::CreateFileW(w.c_str(), ACCESO, COMPARTIDO, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) fail("No se pudo escribir", file, ::GetLastError());
    Handle out(h);
    std::string data = nuevo ? std::string(header) + std::string(text) : std::string(text);
    if (DWORD err = write_all(h, reinterpret_cast<const unsigned char*>(data.data()), data.size()))
        fail("No se pudo escribir", file, err);
    if (!::FlushFileBuffers(h)) fail("No se pudo escribir", file, ::GetLastError());
}

void remove_file(const std::filesystem::path& file) {
    if (!::DeleteFileW(ruta(file).c_str())) fail("No se pudo borrar", file, causa(file, ::GetLastError()));
}

bool something_at(const std::filesystem::path& p) {
    if (::GetFileAttributesW(ruta(p).c_str()) != INVALID_FILE_ATTRIBUTES) return true;
    DWORD err = ::GetLastError();
    // Unknown (no permission): assume taken.
    return err != ERROR_FILE_NOT_FOUND && err != ERROR_PATH_NOT_FOUND && err != ERROR_INVALID_NAME;
}

void read_in_blocks(const std::filesystem::path& file, std::size_t block,
                    const std::function<void(const unsigned char*, std::size_t)>& sink) {
    Handle in(open_regular(file));
    std::vector<unsigned char> buf(block);
    while (std::size_t n = read_some(in.get(), file, buf.data(), buf.size())) sink(buf.data(), n);
}

NewFile::~NewFile() { discard(); }

bool NewFile::create(const std::filesystem::path& path) {
    discard();
    HANDLE h = ::CreateFileW(ruta(path).c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_NEW,
                             FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        DWORD err = ::GetLastError();
        if (existe_error(err)) return false;
        fail("No se pudo crear", path, err);
    }
    path_ = path;
    handle_ = reinterpret_cast<std::intptr_t>(h);
    kept_ = false;
    return true;
}

void NewFile::append(std::string_view bytes) {
    DWORD err = handle_ == -1 ? ERROR_INVALID_HANDLE
                              : write_all(reinterpret_cast<HANDLE>(handle_),
                                          reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
    if (err) fail("No se pudo escribir", path_, err);
}

void NewFile::finish() {
    if (handle_ == -1) fail("No se pudo escribir", path_, ERROR_INVALID_HANDLE);
    HANDLE h = reinterpret_cast<HANDLE>(handle_);
    handle_ = -1;
    DWORD err = ::FlushFileBuffers(h) ? 0 : ::GetLastError();
    if (!::CloseHandle(h) && !err) err = ::GetLastError();
    if (err) fail("No se pudo escribir", path_, err);
}

void NewFile::discard() noexcept {
    if (handle_ != -1) ::CloseHandle(reinterpret_cast<HANDLE>(handle_));
    handle_ = -1;
    if (!kept_ && !path_.empty()) ::DeleteFileW(ruta(path_).c_str());
    path_.clear();
}

}  // namespace quelmora::vault
