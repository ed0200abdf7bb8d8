// The durable file layer on this system: accented and very long paths, replacement
// that readers see whole, no-replace copies and moves, appends, and a target held open
// by another program.
#include "vault/files.h"

#include <gtest/gtest.h>

#ifdef _WIN32
#include <windows.h>
#endif

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <random>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "core/system_errors.h"

namespace quelmora::vault {
namespace {

namespace fs = std::filesystem;

#ifdef _WIN32
// The standard library's own calls stop at 260 characters on Windows: the test's own
// look at the folders goes through the "\\?\" form.
std::wstring larga(const fs::path& p) { return L"\\\\?\\" + fs::path(p).make_preferred().native(); }

// Goes depth first: a subfolder is emptied by the recursive call before its own RemoveDirectoryW,
// because that call removes only an empty folder. Results are ignored, so an entry that cannot be
// deleted stays behind along with the folders above it, and the test does not fail for it.
void borra_todo(const fs::path& p) {
    WIN32_FIND_DATAW d;
    HANDLE h = ::FindFirstFileW(larga(p / L"*").c_str(), &d);
    if (h != INVALID_HANDLE_VALUE) {
        do {
            const std::wstring n = d.cFileName;
            // The listing also yields the folder itself and its parent, which must not be walked
            // into. In a do-while, continue still evaluates the condition, so FindNextFileW moves
            // on to the next entry.
            if (n == L"." || n == L"..") continue;
            if (d.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) borra_todo(p / n);
            else ::DeleteFileW(larga(p / n).c_str());
        } while (::FindNextFileW(h, &d));
        ::FindClose(h);
    }
    ::RemoveDirectoryW(larga(p).c_str());
}
#endif

// A fresh folder with an accented name under the system's temporary folder.
class FilesTest : public ::testing::Test {
protected:
    // GoogleTest runs this before each TEST_F, so no case sees another's files. The two random
    // numbers in the name keep parallel runs, and remains of earlier ones, apart.
    void SetUp() override {
        std::random_device rd;
        raiz_ = fs::temp_directory_path() / to_path("quelmora-archivos Peña-" + std::to_string(rd()) + std::to_string(rd()));
        create_folders(raiz_);
    }
    void TearDown() override {
#ifdef _WIN32
        borra_todo(raiz_);
#else
        std::error_code ec;
        // The overload with an error code reports failure instead of throwing, so a folder that
        // cannot be removed does not turn into a test failure here.
        fs::remove_all(raiz_, ec);
#endif
    }

    // The folder for a case: `rel` under the scratch folder, created.
    fs::path carpeta(const std::string& rel) {
        // An empty `rel` means the scratch folder itself, which SetUp has already created. The
        // helper therefore relies on create_folders accepting a folder that exists, and a test may
        // call it again for the same place.
        fs::path c = rel.empty() ? raiz_ : raiz_ / to_path(rel);
        create_folders(c);
        return c;
    }

    // Set by SetUp and deleted with its content by TearDown; the paths of the cases are built
    // below it through carpeta().
    fs::path raiz_;
};

// Joins the blocks in the order read_in_blocks hands them over. The block size matters to the
// replacement test, which passes 1 MiB, more than either of its contents.
std::string contenido(const fs::path& p, std::size_t bloque = 4096) {
    std::string out;
    read_in_blocks(p, bloque, [&](const unsigned char* d, std::size_t n) { out.append(reinterpret_cast<const char*>(d), n); });
    return out;
}

// Lists whatever lies in the folder, temporaries included, so a leftover shows up as an extra
// name. Directory order is not defined, hence the sort by bytes; expected lists must be in that
// same order.
std::vector<std::string> nombres(const fs::path& carpeta) {
    std::vector<std::string> out;
#ifdef _WIN32
    WIN32_FIND_DATAW d;
    HANDLE h = ::FindFirstFileW(larga(carpeta / L"*").c_str(), &d);
    // Throwing keeps a folder that cannot be listed from looking like an empty one. The
    // directory_iterator constructor of the other branch throws as well.
    if (h == INVALID_HANDLE_VALUE) throw std::runtime_error("cannot list " + path_text(carpeta));
    do {
        const std::wstring n = d.cFileName;
        if (n != L"." && n != L"..") out.push_back(path_text(fs::path(n)));
    } while (::FindNextFileW(h, &d));
    ::FindClose(h);
#else
    for (const auto& e : fs::directory_iterator(carpeta)) out.push_back(path_text(e.path().filename()));
#endif
    std::sort(out.begin(), out.end());
    return out;
}

// Sets a file's modification time `horas` hours back.
void envejece(const fs::path& p, int horas) {
#ifdef _WIN32
    // The right to write attributes is all SetFileTime needs; the content is not opened for
    // reading or writing.
    HANDLE h = ::CreateFileW(larga(p).c_str(), FILE_WRITE_ATTRIBUTES, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    // A failed ASSERT returns from the function it stands in, so this helper has to stay void, and
    // the test that called it carries on after the failure.
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    FILETIME ahora;
    ::GetSystemTimeAsFileTime(&ahora);
    // FILETIME counts steps of 100 nanoseconds, so an hour is 3,600 × 10,000,000 = 36,000,000,000
    // of them. The two 32-bit halves are joined for the subtraction and split again below, so that
    // a borrow crosses between them.
    ULONGLONG t = ((ULONGLONG(ahora.dwHighDateTime) << 32) | ahora.dwLowDateTime) - ULONGLONG(horas) * 36'000'000'000ULL;
    FILETIME antes{DWORD(t), DWORD(t >> 32)};
    ASSERT_TRUE(::SetFileTime(h, nullptr, nullptr, &antes));
    ::CloseHandle(h);
#else
    fs::last_write_time(p, fs::file_time_type::clock::now() - std::chrono::hours(horas));
#endif
}

// Nested folders that make the file's path longer than Windows' 260 characters.
std::string carpetas_largas() {
    std::string rel;
    // One level takes 56 characters (15 of text, a digit and 40 x), so six levels and five slashes
    // come to 341 characters, past 260 even before the scratch folder is added. No single name
    // comes near the usual limit of 255.
    for (int i = 0; i < 6; ++i) rel += (rel.empty() ? "" : "/") + std::string("carpeta número ") + std::to_string(i) + std::string(40, 'x');
    return rel;
}

// `caso` is only the label shown when a check fails; `carpeta` may hold several levels separated
// by slashes.
struct Lugar {
    const char* caso;
    std::string carpeta;  // under the scratch folder
    std::string nombre;
};

// Runs one chain of operations in both places. The steps depend on each other: the copy made first
// is the one moved and then removed, and the closing listing accounts for what the chain leaves.
TEST_F(FilesTest, EveryOperationWorksWithAccentedNamesAndLongPaths) {
    const Lugar lugares[] = {
        {"acentos", "Cliente Ñandú", "Peña Ñandú ó.xlsx"},
        {"ruta de más de 260 caracteres", carpetas_largas(), "Estado de cuenta Peña ó.pdf"},
    };
    for (const Lugar& l : lugares) {
        SCOPED_TRACE(l.caso);
        const fs::path dir = carpeta(l.carpeta);
        const fs::path archivo = dir / to_path(l.nombre);
        // Only the long case has a folder text over 200 bytes (347 against 15). The check proves
        // that this case really goes past the limit it is meant to exercise.
        if (l.carpeta.size() > 200) {
            ASSERT_GT(path_text(archivo).size(), 260u);
        }

        EXPECT_FALSE(something_at(archivo));
        replace_file_atomic(archivo, "primero");
        EXPECT_TRUE(something_at(archivo));
        // The first call wrote where nothing lay; this one meets an existing file, and with a
        // longer text, so an old length carried over would show in the comparison.
        replace_file_atomic(archivo, "segundo, más largo");
        EXPECT_EQ(contenido(archivo), "segundo, más largo");

        const fs::path copia = dir / to_path("copia " + l.nombre);
        copy_no_replace(archivo, copia);
        EXPECT_EQ(contenido(copia), "segundo, más largo");

        const fs::path enlace = dir / to_path("guardada " + l.nombre);
        keep_copy(archivo, enlace);
        EXPECT_EQ(contenido(enlace), "segundo, más largo");

        const fs::path movido = dir / to_path("movido " + l.nombre);
        // Fatal on failure, because the following steps read and remove the moved file.
        ASSERT_TRUE(rename_no_replace(copia, movido));
        EXPECT_FALSE(something_at(copia));
        EXPECT_EQ(contenido(movido), "segundo, más largo");

        const fs::path registro = dir / to_path("registro ó.csv");
        append_file(registro, "encabezado\n", "uno\n");
        // The header is passed again on purpose: the expected text holds it once, so it must be
        // written only with the first append.
        append_file(registro, "encabezado\n", "dos\n");
        EXPECT_EQ(contenido(registro), "encabezado\nuno\ndos\n");

        remove_file(movido);
        EXPECT_FALSE(something_at(movido));
        // The copy became `movido`, which has just been removed, so three names remain. The
        // original among them shows that keep_copy leaves its source in place.
        std::vector<std::string> quedan = {"guardada " + l.nombre, l.nombre, "registro ó.csv"};
        std::sort(quedan.begin(), quedan.end());
        EXPECT_EQ(nombres(dir), quedan);  // and no temporary file left behind
    }
}

TEST_F(FilesTest, CopyKeepsTheModificationTime) {
    const fs::path dir = carpeta("tiempos");
    const fs::path origen = dir / to_path("Ñandú.pdf"), destino = dir / to_path("copia Ñandú.pdf");
    replace_file_atomic(origen, "estado");
    // Forty days back, so a copy stamped with the current time cannot match by accident. Starting
    // from the file's own stored time and moving it by whole hours keeps a value the file system
    // can hold, which the exact comparison needs.
    const auto antes = fs::last_write_time(origen) - std::chrono::hours(24 * 40);
    fs::last_write_time(origen, antes);
    copy_no_replace(origen, destino);
    EXPECT_EQ(fs::last_write_time(destino), antes);
}

// Gives the three functions one shape so they can share a loop; the lambda for rename_no_replace
// drops its bool, since here the exception is what counts.
struct Operacion {
    const char* caso;
    std::function<void(const fs::path& origen, const fs::path& destino)> hacer;
};

TEST_F(FilesTest, NeverReplacesAnExistingTarget) {
    const Operacion operaciones[] = {
        {"copy_no_replace", [](const fs::path& o, const fs::path& d) { copy_no_replace(o, d); }},
        {"rename_no_replace", [](const fs::path& o, const fs::path& d) { rename_no_replace(o, d); }},
        {"keep_copy", [](const fs::path& o, const fs::path& d) { keep_copy(o, d); }},
    };
    for (const Operacion& op : operaciones) {
        SCOPED_TRACE(op.caso);
        // The label doubles as folder name, so the files of one operation do not disturb the
        // listing of the next.
        const fs::path dir = carpeta(op.caso);
        const fs::path origen = dir / to_path("nuevo Peña.pdf"), destino = dir / to_path("Peña.pdf");
        replace_file_atomic(origen, "nuevo");
        replace_file_atomic(destino, "el que ya estaba");
        try {
            op.hacer(origen, destino);
            // Reached only if the operation returned normally. An exception of another type is not
            // caught below and fails the test by itself.
            ADD_FAILURE() << "the existing target was not reported";
        } catch (const DestinoOcupado& e) {
            EXPECT_NE(std::string(e.what()).find("ya existe"), std::string::npos) << e.what();
        }
        EXPECT_EQ(contenido(destino), "el que ya estaba");
        EXPECT_EQ(contenido(origen), "nuevo");
        // Sorted by bytes, the capital P comes before the small n. A third name here would be a
        // temporary left by the refused operation.
        EXPECT_EQ(nombres(dir), (std::vector<std::string>{"Peña.pdf", "nuevo Peña.pdf"}));
    }
}

TEST_F(FilesTest, ReadersSeeTheOldOrTheNewContentDuringReplacement) {
    const fs::path archivo = carpeta("") / to_path("Conciliación.xlsx");
    // The two contents differ in letter and in length, so an empty, shortened or mixed read equals
    // neither of them.
    const std::string viejo(200'000, 'v'), nuevo(70'000, 'n');
    replace_file_atomic(archivo, viejo);
    std::atomic<bool> fin{false};
    std::atomic<int> lecturas{0}, malas{0};
    // Needs no lock: only the reader thread writes it, and the test reads it after join(). The
    // counters and the flag are atomic because both threads use them while running.
    std::string primera_mala;
    std::thread lector([&] {
        while (!fin) {
            std::string leido;
            try {
                leido = contenido(archivo, 1 << 20);
            } catch (const FileError& e) {
                // The error text takes the place of the content and matches neither version, so a
                // failed read is counted as a bad one.
                leido = e.what();
            }
            // The increment runs only when the read matched neither content, and it counts each
            // such read, while the text is kept for the first one alone.
            if (leido != viejo && leido != nuevo && malas++ == 0) primera_mala = leido.substr(0, 200);
            ++lecturas;
            // On Windows a file cannot be replaced while anyone has it open: the writer,
            // which tries again for about a second, needs gaps between the reads.
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    });
    // A failure of the writer is stored rather than left to escape: leaving the test body with the
    // thread still joinable would end the whole program through std::terminate.
    std::string fallo;
    try {
        // The file starts as `viejo` and even turns write `nuevo`, so each replacement really
        // changes the content. The wait that follows guarantees at least 20 reads even when the
        // writer finishes quickly.
        for (int i = 0; i < 100; ++i) replace_file_atomic(archivo, i % 2 ? viejo : nuevo);
        while (lecturas < 20) std::this_thread::yield();
    } catch (const FileError& e) {
        fallo = e.what();
    }
    // Must come before join(), since the reader loops until it sees the flag.
    fin = true;
    lector.join();
    EXPECT_EQ(fallo, "");
    EXPECT_EQ(malas, 0) << "first torn or failed read: " << primera_mala;
    EXPECT_EQ(nombres(carpeta("")), std::vector<std::string>{"Conciliación.xlsx"});
}

TEST_F(FilesTest, NewFileIsCreatedOnlyWhereNothingLies) {
    const fs::path dir = carpeta("nuevos");
    const fs::path ocupado = dir / to_path("ocupado ñ.part"), libre = dir / to_path("libre ñ.part");
    replace_file_atomic(ocupado, "de antes");
    {
        NewFile f;
        // A refused create leaves the object closed and usable: the same `f` goes on to create the
        // free path below.
        EXPECT_FALSE(f.create(ocupado));
        EXPECT_FALSE(f.is_open());
        EXPECT_EQ(contenido(ocupado), "de antes");
        ASSERT_TRUE(f.create(libre));
        f.append("uno ");
        f.append("dos");
        f.finish();
        // Read while `f` is still alive, so finish() must already have made the content readable
        // to another opening of the file.
        EXPECT_EQ(contenido(libre), "uno dos");
    }
    EXPECT_FALSE(something_at(libre));  // not kept: removed
    {
        NewFile f;
        ASSERT_TRUE(f.create(libre));
        f.append("guardado");
        f.finish();
        f.keep();
    }
    EXPECT_EQ(contenido(libre), "guardado");
}

TEST_F(FilesTest, NameLengthIsCountedInTheFileSystemsUnits) {
    struct Caso {
        const char* nombre;
        std::size_t bytes, utf16;
    };
    // Worked out: in "Peña" the ñ takes two bytes, giving 5 bytes but 4 UTF-16 units; "Ñandú ó"
    // has three such letters, giving 10 and 7. The last name is one character of four bytes, which
    // UTF-16 stores as a pair of units.
    const Caso casos[] = {{"Peña", 5, 4}, {"Ñandú ó", 10, 7}, {"\xF0\x9D\x84\x9E", 4, 2}};
    for (const Caso& c : casos) {
#ifdef _WIN32
        EXPECT_EQ(unidades_de_nombre(c.nombre), c.utf16) << c.nombre;
#else
        EXPECT_EQ(unidades_de_nombre(c.nombre), c.bytes) << c.nombre;
#endif
    }
}

TEST_F(FilesTest, RemovesOnlyItsOwnTemporariesOnceOld) {
    struct Archivo {
        const char* nombre;
        int horas;  // since the last write
        bool queda;
    };
    // Two shapes count as temporaries: `.quelmora-` plus six characters plus `.tmp`, and a file
    // name followed by `.tmp-` and six characters. The near misses with four or five characters
    // must survive although they are old.
    const Archivo archivos[] = {
        {".quelmora-a1B2c3.tmp", 2, false},
        {"Peña ó.pdf.tmp-Zz9y8X", 2, false},
        {".quelmora-d4E5f6.tmp", 0, true},  // young: its write may still be under way
        {"Peña ó.pdf", 2, true},
        {".quelmora-a1B2.tmp", 2, true},  // not a mark of six
        {"Peña ó.pdf.tmp-Zz9y8", 2, true},
    };
    for (const std::string& rel : {std::string("temporales ñ"), carpetas_largas()}) {
        SCOPED_TRACE(rel.substr(0, 20));
        const fs::path dir = carpeta(rel);
        std::vector<std::string> quedan;
        for (const Archivo& a : archivos) {
            // Files are created with the present time and aged afterwards; the other order would
            // lose the old time with the write. Zero hours leaves the file as young as it is.
            replace_file_atomic(dir / to_path(a.nombre), "x");
            if (a.horas) envejece(dir / to_path(a.nombre), a.horas);
            if (a.queda) quedan.push_back(a.nombre);
        }
        std::sort(quedan.begin(), quedan.end());
        remove_stale_temporaries(dir);
        EXPECT_EQ(nombres(dir), quedan);
    }
}

// Excel keeps an open workbook without letting others write or delete it; some programs
// share nothing at all.
TEST_F(FilesTest, ReplacingAFileHeldOpenByAnotherProgramSaysSoAndKeepsIt) {
#ifdef _WIN32
    struct Caso {
        const char* caso;
        // Share mode of the handle that stays open: FILE_SHARE_READ lets others read but not write
        // or delete, and 0 refuses them everything.
        DWORD compartido;
    };
    const Caso casos[] = {{"como Excel: sólo lectura compartida", FILE_SHARE_READ}, {"sin compartir", 0}};
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.caso);
        const fs::path dir = carpeta(c.compartido ? "excel" : "exclusivo");
        const fs::path libro = dir / to_path("Peña Ñandú ó.xlsx");
        replace_file_atomic(libro, "libro anterior");
        HANDLE abierto = ::CreateFileW(libro.c_str(), GENERIC_READ | GENERIC_WRITE, c.compartido, nullptr, OPEN_EXISTING,
                                       FILE_ATTRIBUTE_NORMAL, nullptr);
        ASSERT_NE(abierto, INVALID_HANDLE_VALUE);
        try {
            replace_file_atomic(libro, "libro nuevo");
            ADD_FAILURE() << "replaced a file held open";
        } catch (const FileError& e) {
            const std::string msg = e.what();
            EXPECT_NE(msg.find("en uso por otro programa"), std::string::npos) << msg;
            // The message has to name the workbook as well as the cause, so that whoever reads it
            // knows which file to close.
            EXPECT_NE(msg.find(path_text(libro)), std::string::npos) << msg;
        }
        ::CloseHandle(abierto);
        // Read only after the handle is closed, because in the case that shares nothing even this
        // read would be refused.
        EXPECT_EQ(contenido(libro), "libro anterior");
        EXPECT_EQ(nombres(dir), std::vector<std::string>{"Peña Ñandú ó.xlsx"});
    }
#else
    GTEST_SKIP() << "on POSIX an open file never stops its replacement by rename";
#endif
}

// The Win32 errors the layer reports, in the Spanish of the messages.
TEST(FilesWin32Errors, ReadInSpanish) {
#ifdef _WIN32
    struct Caso {
        DWORD error;
        const char* texto;
    };
    const Caso casos[] = {
        {ERROR_FILE_NOT_FOUND, "no existe"},
        {ERROR_PATH_NOT_FOUND, "no existe"},
        {ERROR_ACCESS_DENIED, "permiso denegado"},
        {ERROR_SHARING_VIOLATION, "está en uso por otro programa"},
        {ERROR_LOCK_VIOLATION, "está en uso por otro programa"},
        {ERROR_DISK_FULL, "no hay espacio en el disco"},
        {ERROR_HANDLE_DISK_FULL, "no hay espacio en el disco"},
        {ERROR_FILENAME_EXCED_RANGE, "el nombre es demasiado largo"},
        {ERROR_WRITE_PROTECT, "el disco es de sólo lectura"},
        {ERROR_NOT_SAME_DEVICE, "no se puede mover a otro disco"},
    };
    // On Windows system_category() takes Win32 error codes, so the constants go in unchanged.
    // Several codes share one text, such as the two for a full disk.
    for (const Caso& c : casos)
        EXPECT_EQ(describe_system_error(std::error_code(int(c.error), std::system_category())), c.texto) << c.error;
#else
    GTEST_SKIP() << "Win32 error codes exist only on Windows";
#endif
}

}  // namespace
}  // namespace quelmora::vault
