// POSIX implementation of the vault's durable file operations.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

#include "platform/files_detail.h"
#include "vault/files.h"

namespace quelmora::vault {

namespace fs = std::filesystem;

namespace {

// Creates, replaces, moves, copies and appends to files so that finished data reaches the disk
// before it is relied on. Replacements and copies are written to a temporary file beside the
// target, synced, and only then given the final name; the folder is synced last so that the name
// lasts too. Appends and NewFile write under the final name directly. Errors turn into exceptions
// through fail, and the Fd and TempFile guards close descriptors and remove leftovers as the
// exception passes.
constexpr std::size_t BLOQUE = 1'048'576;

[[noreturn]] void fail(const std::string& what, const fs::path& p, int err) {
    detail::fail(what, p, std::error_code(err, std::generic_category()));
}

// Closes a descriptor on scope exit unless released.
class Fd {
public:
    explicit Fd(int fd = -1) : fd_(fd) {}
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    ~Fd() {
        if (fd_ >= 0) ::close(fd_);
    }
    int get() const { return fd_; }
    // The caller must close the descriptor from now on; the destructor sees -1 and leaves it
    // alone.
    int release() {
        int fd = fd_;
        fd_ = -1;
        return fd;
    }

private:
    int fd_;
};

int open_retry(const fs::path& p, int flags, mode_t mode = 0) {
    int fd;
    // A signal may interrupt open before it does anything, so the call is repeated. O_CLOEXEC
    // keeps the descriptor from programs this process executes.
    do fd = ::open(p.c_str(), flags | O_CLOEXEC, mode);
    while (fd < 0 && errno == EINTR);
    return fd;
}

// Opens a regular file for reading; a folder, pipe or device is refused.
int open_regular(const fs::path& p, struct stat& st) {
    // Without O_NONBLOCK, opening a pipe that has no writer would wait forever, before its type
    // could be checked. The flag is cleared again once the file proves to be regular.
    int fd = open_retry(p, O_RDONLY | O_NONBLOCK);
    if (fd < 0) fail("No se pudo leer", p, errno);
    Fd guard(fd);
    if (::fstat(fd, &st) != 0) fail("No se pudo leer", p, errno);
    if (S_ISDIR(st.st_mode)) fail("No se pudo leer", p, EISDIR);
    if (!S_ISREG(st.st_mode)) throw FileError("No se pudo leer '" + path_text(p) + "': no es un archivo normal");
    int flags = ::fcntl(fd, F_GETFL);
    if (flags >= 0) ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    return guard.release();
}

ssize_t read_some(int fd, unsigned char* buf, std::size_t n) {
    // Zero means end of file. A read may give fewer bytes than asked for, so callers loop until
    // zero.
    ssize_t r;
    do r = ::read(fd, buf, n);
    while (r < 0 && errno == EINTR);
    return r;
}

// Writes all bytes; gives 0 or the errno of the failure.
int write_all(int fd, const unsigned char* data, std::size_t n) {
    while (n > 0) {
        // write may take only part of the data: with 10 bytes left and w = 4, the pointer advances
        // by 4 and the loop goes on with 6.
        ssize_t w = ::write(fd, data, n);
        if (w < 0) {
            if (errno == EINTR) continue;
            return errno;
        }
        data += w;
        n -= std::size_t(w);
    }
    return 0;
}

void sync_folder(const fs::path& folder) {
    // A bare file name has an empty parent path, which here stands for the current folder.
    int fd = open_retry(folder.empty() ? fs::path(".") : folder, O_RDONLY | O_DIRECTORY);
    if (fd < 0) return;
    ::fsync(fd);  // some file systems cannot sync folders; the data itself is synced already
    ::close(fd);
}

// A uniquely named temporary file in the target's folder; removed unless committed.
// `pattern` is the name with "XXXXXX" where the unique part goes.
class TempFile {
public:
    TempFile(const fs::path& target, const std::string& pattern) {
        std::string templ = (target.parent_path() / pattern).native();
        buf_.assign(templ.begin(), templ.end());
        // mkostemps writes the unique letters over the X's, so it needs a writable,
        // null-terminated buffer. Afterwards buf_ holds the real name.
        buf_.push_back('\0');
        // Counts the characters after the X's: ".quelmora-XXXXXX.tmp" gives 20 - 10 - 6 = 4, a
        // replacement's pattern gives 0. The search runs from the end because the target's own
        // name may contain "XXXXXX".
        int suffix = int(pattern.size() - pattern.rfind("XXXXXX") - 6);
        int fd = ::mkostemps(buf_.data(), suffix, O_CLOEXEC);
        if (fd < 0) fail("No se pudo crear un archivo temporal junto a", target, errno);
        fd_ = fd;
    }
    TempFile(const TempFile&) = delete;
    TempFile& operator=(const TempFile&) = delete;
    ~TempFile() {
        if (fd_ >= 0) ::close(fd_);
        if (!committed_) ::unlink(buf_.data());
    }
    int fd() const { return fd_; }
    fs::path path() const { return fs::path(buf_.data()); }
    // Flushes to disk and closes; throws on failure (the file is then removed).
    void finish(const fs::path& target) {
        if (::fsync(fd_) != 0) fail("No se pudo escribir", target, errno);
        int r = ::close(fd_);
        // Cleared before the result is looked at: even after a failed close, the destructor must
        // not close a number that may already belong to another file.
        fd_ = -1;
        if (r != 0) fail("No se pudo escribir", target, errno);
    }
    // To be called only once the file has its final name; until then, an exception makes the
    // destructor remove the temporary.
    void committed() { committed_ = true; }

private:
    std::vector<char> buf_;
    int fd_ = -1;
    bool committed_ = false;
};

void write_bytes(TempFile& tmp, const fs::path& target, std::string_view bytes) {
    int err = write_all(tmp.fd(), reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
    if (err) fail("No se pudo escribir", target, err);
}

void copy_bytes(int in, const fs::path& from, TempFile& tmp, const fs::path& to) {
    std::vector<unsigned char> buf(BLOQUE);
    for (;;) {
        ssize_t r = read_some(in, buf.data(), buf.size());
        if (r < 0) fail("No se pudo leer", from, errno);
        if (r == 0) return;
        int err = write_all(tmp.fd(), buf.data(), std::size_t(r));
        if (err) fail("No se pudo escribir", to, err);
    }
}

// Errors that mean the no-replace rename is not available here, so another way may be tried.
// EEXIST is not among them.
bool no_support(int err) { return err == EINVAL || err == ENOSYS || err == ENOTSUP || err == EOPNOTSUPP; }
// Errors that mean a hard link cannot be made for this file: EPERM where the file system has none,
// EMLINK when the file has reached its limit of links.
bool no_links(int err) { return err == EPERM || err == ENOTSUP || err == EOPNOTSUPP || err == EMLINK; }

// Last resort where the file system has neither no-replace renames nor hard links:
// the name is claimed with an exclusive create, then our own placeholder is replaced.
void publish_by_placeholder(const fs::path& tmp, const fs::path& to) {
    // O_EXCL fails with EEXIST when the name is taken, so a file already there is not overwritten.
    int fd = open_retry(to, O_WRONLY | O_CREAT | O_EXCL, 0600);
    if (fd < 0) fail("No se pudo crear", to, errno);
    ::close(fd);
    if (::rename(tmp.c_str(), to.c_str()) != 0) {
        // Saved first, because removing the placeholder may change errno.
        int err = errno;
        ::unlink(to.c_str());
        fail("No se pudo crear", to, err);
    }
}

// Gives the finished temporary file its final name without replacing anything.
void publish(const fs::path& tmp, const fs::path& to) {
    // Tries the strictest way first: a rename that refuses a taken name, then a hard link, which
    // refuses it as well, then the placeholder. A taken name gives EEXIST, which neither error
    // list holds, so it throws instead of moving on to the next way.
    if (::renameat2(AT_FDCWD, tmp.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return;
    int err = errno;
    if (!no_support(err)) fail("No se pudo crear", to, err);
    if (::link(tmp.c_str(), to.c_str()) == 0) {
        ::unlink(tmp.c_str());
        return;
    }
    err = errno;
    if (!no_links(err)) fail("No se pudo crear", to, err);
    publish_by_placeholder(tmp, to);
}

mode_t mode_for_new_file(const fs::path& target) {
    struct stat st;
    // A replacement keeps the permissions of the file it replaces: one with 0600 stays 0600.
    if (::stat(target.c_str(), &st) == 0 && S_ISREG(st.st_mode)) return st.st_mode & 07777;
    return 0644;
}

}  // namespace

namespace detail {

std::error_code create_folders(const fs::path& folder) {
    std::error_code ec;
    fs::create_directories(folder, ec);
    return ec;
}

std::vector<ArchivoEnCarpeta> archivos_en(const fs::path& folder, const std::function<bool(std::string_view)>& elige) {
    std::vector<ArchivoEnCarpeta> out;
    std::error_code ec;
    const auto ahora = fs::file_time_type::clock::now();
    // A folder that cannot be opened gives an empty list; an error midway ends the loop with the
    // files found so far.
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        if (!elige(it->path().filename().native())) continue;
        std::error_code e2;
        // The link test is needed because is_regular_file follows links and would accept one that
        // leads to a regular file.
        if (it->is_symlink(e2) || !it->is_regular_file(e2)) continue;
        const auto escrito = it->last_write_time(e2);
        // A file that vanishes during the listing is left out. A write time in the future can give
        // a negative age.
        if (!e2) out.push_back({it->path().filename().native(), std::chrono::duration_cast<std::chrono::seconds>(ahora - escrito)});
    }
    return out;
}

}  // namespace detail

// Counts bytes, not letters: "año" in UTF-8 gives 4.
std::size_t unidades_de_nombre(std::string_view nombre) { return nombre.size(); }

// Readers find either the old contents or all of the new ones, since rename switches the name in
// one step. Bytes and mode are synced before it; otherwise a crash could leave the final name on
// data that never reached the disk.
void replace_file_atomic(const std::filesystem::path& target, std::string_view bytes) {
    TempFile tmp(target, target.filename().native() + std::string(detail::TEMPORAL_REEMPLAZO) + "XXXXXX");
    write_bytes(tmp, target, bytes);
    // mkostemps creates the file with 0600, so the mode has to be set; fchmod is not subject to
    // the umask.
    if (::fchmod(tmp.fd(), mode_for_new_file(target)) != 0) fail("No se pudo escribir", target, errno);
    tmp.finish(target);
    if (::rename(tmp.path().c_str(), target.c_str()) != 0) fail("No se pudo reemplazar", target, errno);
    tmp.committed();
    sync_folder(target.parent_path());
}

// False means that nothing was moved because neither a rename nor a link can do it, as between two
// file systems; the caller must then find another way. A taken target throws instead.
bool rename_no_replace(const std::filesystem::path& from, const std::filesystem::path& to) {
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) {
        sync_folder(to.parent_path());
        sync_folder(from.parent_path());
        return true;
    }
    int err = errno;
    if (err == EXDEV) return false;
    if (!no_support(err)) fail("No se pudo mover a", to, err);
    if (::link(from.c_str(), to.c_str()) != 0) {
        err = errno;
        if (err == EXDEV || no_links(err)) return false;
        fail("No se pudo mover a", to, err);
    }
    // The new name is synced before the old one goes, so a crash in between leaves two names for
    // the file, not none.
    sync_folder(to.parent_path());
    ::unlink(from.c_str());
    sync_folder(from.parent_path());
    return true;
}

void copy_no_replace(const std::filesystem::path& from, const std::filesystem::path& to) {
    struct stat st;
    Fd in(open_regular(from, st));
    // Spares copying a whole file towards a taken name. publish still has the last word, since the
    // name may be taken during the copy.
    if (something_at(to)) fail("No se pudo crear", to, EEXIST);
    TempFile tmp(to, std::string(detail::TEMPORAL_COPIA) + "XXXXXX" + std::string(detail::TEMPORAL_COPIA_FIN));
    copy_bytes(in.get(), from, tmp, to);
    if (::fchmod(tmp.fd(), st.st_mode & 07777) != 0) fail("No se pudo escribir", to, errno);
    // Set after the copying, because every write would move the modification time forward.
    struct timespec times[2] = {st.st_atim, st.st_mtim};
    if (::futimens(tmp.fd(), times) != 0) fail("No se pudo escribir", to, errno);
    tmp.finish(to);
    publish(tmp.path(), to);
    tmp.committed();
    sync_folder(to.parent_path());
}

void keep_copy(const std::filesystem::path& file, const std::filesystem::path& copy) {
    // A link shares the data instead of copying it: writing into the file in place would change
    // the copy too, while replace_file_atomic puts a new file under the name and leaves the copy
    // with the old contents.
    if (::link(file.c_str(), copy.c_str()) == 0) {
        sync_folder(copy.parent_path());
        return;
    }
    int err = errno;
    if (!no_links(err)) fail("No se pudo guardar una copia de", file, err);
    copy_no_replace(file, copy);
}

void append_file(const std::filesystem::path& file, std::string_view header, std::string_view text) {
    // The exclusive create tells, without a race, whether this call made the file.
    int fd = open_retry(file, O_WRONLY | O_APPEND | O_CREAT | O_EXCL, 0644);
    bool nuevo = fd >= 0;
    // Opened without O_CREAT this time: if the file disappears in between, the call throws rather
    // than starting a file that lacks its header.
    if (!nuevo && errno == EEXIST) fd = open_retry(file, O_WRONLY | O_APPEND);
    if (fd < 0) fail("No se pudo escribir", file, errno);
    Fd out(fd);
    std::string data = nuevo ? std::string(header) + std::string(text) : std::string(text);
    int err = write_all(fd, reinterpret_cast<const unsigned char*>(data.data()), data.size());
    if (err) fail("No se pudo escribir", file, err);
    if (::fsync(fd) != 0) fail("No se pudo escribir", file, errno);
    // Only a new file adds a name to the folder; otherwise syncing the file is enough.
    if (nuevo) sync_folder(file.parent_path());
}

void remove_file(const std::filesystem::path& file) {
    if (::unlink(file.c_str()) != 0) fail("No se pudo borrar", file, errno);
    sync_folder(file.parent_path());
}

bool something_at(const std::filesystem::path& p) {
    struct stat st;
    // lstat does not follow links, so a link whose target is gone still counts as something there.
    if (::lstat(p.c_str(), &st) == 0) return true;
    return errno != ENOENT && errno != ENOTDIR;  // unknown (no permission): assume taken
}

// The sink gets pieces of up to `block` bytes from a buffer that the next read overwrites, so it
// must copy what it keeps. `block` must be above zero: reading into an empty buffer gives 0, which
// looks like end of file.
void read_in_blocks(const std::filesystem::path& file, std::size_t block,
                    const std::function<void(const unsigned char*, std::size_t)>& sink) {
    struct stat st;
    Fd in(open_regular(file, st));
    std::vector<unsigned char> buf(block);
    for (;;) {
        ssize_t r = read_some(in.get(), buf.data(), buf.size());
        if (r < 0) fail("No se pudo leer", file, errno);
        if (r == 0) return;
        sink(buf.data(), std::size_t(r));
    }
}

NewFile::~NewFile() { discard(); }

bool NewFile::create(const std::filesystem::path& path) {
    // Any earlier file of this object goes first, and is deleted unless marked as kept. When the
    // new name is taken, the object is therefore left empty.
    discard();
    int fd = open_retry(path, O_WRONLY | O_CREAT | O_EXCL, 0644);
    if (fd < 0) {
        if (errno == EEXIST) return false;
        fail("No se pudo crear", path, errno);
    }
    path_ = path;
    handle_ = fd;
    kept_ = false;
    return true;
}

void NewFile::append(std::string_view bytes) {
    int err = handle_ < 0 ? EBADF : write_all(int(handle_), reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
    if (err) fail("No se pudo escribir", path_, err);
}

// Syncing does not mark the file as kept: kept_ is unchanged, so discard and the destructor still
// delete it unless that flag is set.
void NewFile::finish() {
    if (handle_ < 0) fail("No se pudo escribir", path_, EBADF);
    int err = ::fsync(int(handle_)) == 0 ? 0 : errno;
    // Closed even when the sync failed, so the descriptor does not leak; the first error is the
    // one reported.
    if (::close(int(handle_)) != 0 && !err) err = errno;
    handle_ = -1;
    if (err) fail("No se pudo escribir", path_, err);
}

void NewFile::discard() noexcept {
    if (handle_ >= 0) ::close(int(handle_));
    handle_ = -1;
    if (!kept_ && !path_.empty()) ::unlink(path_.c_str());
    // With the path empty and the handle at -1, a further call does nothing, so the destructor may
    // follow an explicit discard.
    path_.clear();
}

}  // namespace quelmora::vault
