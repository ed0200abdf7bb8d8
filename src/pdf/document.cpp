// Opening a PDF with its registered password and reading its pages; MuPDF
// failures become PdfError or EncryptedPDFError here, once.
#include "pdf/document.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <map>

#include "core/errors.h"
#include "core/paths.h"
#include "pdf/glyphs.h"
#include "pdf/mupdf_reader.h"

namespace quelmora::pdf {
namespace {

// Wraps a MuPDF context and document behind Document, whose methods count pages from 1 while MuPDF
// counts from 0. open must authenticate before anything is read; after that, each page read adds
// to a font table shared by the whole document, which fonts, font_program and the name handles of
// glyph records depend on. MuPDF reports errors by long jumps, so its calls run inside fz_try
// blocks that save the message, and a C++ exception is thrown once the block is over. Rendering
// and image measuring load the page afresh and leave the font table alone.
const char* const MSG_WRONG_PASSWORD =
    "El PDF está protegido con contraseña y la indicada no es correcta. Indica la contraseña para poder leerlo.";
const char* const MSG_NO_PASSWORD = "El PDF está protegido con contraseña. Indica la contraseña para poder leerlo.";

// Replaces MuPDF's default callbacks, which print warnings and errors to stderr.
void quiet(void*, const char*) {}

// `locked` is kept apart from `failed` so that open can ask for a password instead of reporting an
// unreadable file.
enum class OpenStatus { ok, failed, locked };

// Opens and authenticates; never throws. `error` gets MuPDF's reason on failure.
OpenStatus open_pdf(fz_context* ctx, const char* path, const char* password, pdf_document*& doc,
                    int& pages, std::string& error) {
    OpenStatus status = OpenStatus::ok;
    const char* message = nullptr;
    pdf_document* opened = nullptr;
    // fz_var is needed for locals changed inside fz_try and read after a long jump; without it the
    // compiler may keep them in registers and the old values could come back.
    fz_var(message);
    fz_var(opened);
    fz_var(status);
    fz_try(ctx) {
        opened = pdf_open_document(ctx, path);
        // Pages are counted only once the password is accepted or none is needed, so `pages` stays
        // untouched for a locked file.
        if (pdf_needs_password(ctx, opened) && !pdf_authenticate_password(ctx, opened, password))
            status = OpenStatus::locked;
        else
            pages = pdf_count_pages(ctx, opened);
    }
    fz_catch(ctx) {
        status = OpenStatus::failed;
        message = fz_caught_message(ctx);
    }
    if (status != OpenStatus::ok) {
        // The message belongs to the context, so it is copied before any further MuPDF call can
        // replace it. A locked file has no message and leaves `error` as it was.
        if (message) error = message;
        pdf_drop_document(ctx, opened);
        opened = nullptr;
    }
    doc = opened;
    return status;
}

// The decoded bytes of a font's embedded program; throws MuPDF errors.
fz_buffer* load_font_program(fz_context* ctx, pdf_obj* dict) {
    // A Type0 font has no descriptor of its own; it sits on the descendant font. The result is a
    // buffer the caller must drop, or null when no program is embedded.
    pdf_obj* owner = dict;
    if (pdf_name_eq(ctx, pdf_dict_get(ctx, dict, PDF_NAME(Subtype)), PDF_NAME(Type0)))
        owner = pdf_array_get(ctx, pdf_dict_get(ctx, dict, PDF_NAME(DescendantFonts)), 0);
    pdf_obj* descriptor = pdf_dict_get(ctx, owner, PDF_NAME(FontDescriptor));
    pdf_obj* stream = pdf_dict_get(ctx, descriptor, PDF_NAME(FontFile3));
    if (!stream) stream = pdf_dict_get(ctx, descriptor, PDF_NAME(FontFile2));
    if (!stream) stream = pdf_dict_get(ctx, descriptor, PDF_NAME(FontFile));
    if (!pdf_is_stream(ctx, stream)) return nullptr;
    return pdf_load_stream(ctx, stream);
}

// Copies the bytes, so the result stays valid after the buffer is dropped.
std::vector<std::uint8_t> bytes_of(fz_context* ctx, fz_buffer* buf) {
    unsigned char* data = nullptr;
    size_t len = fz_buffer_storage(ctx, buf, &data);
    return std::vector<std::uint8_t>(data, data + len);
}

// The CFF program stream of a composite font, or null.
pdf_obj* composite_program_stream(fz_context* ctx, pdf_obj* font) {
    // A simple font has no DescendantFonts, so the lookup gives null and the font is passed over.
    // The stream returned is borrowed from the document and must not be dropped.
    pdf_obj* descendant = pdf_array_get(ctx, pdf_dict_get(ctx, font, PDF_NAME(DescendantFonts)), 0);
    if (!descendant) return nullptr;
    pdf_obj* file = pdf_dict_get(ctx, pdf_dict_get(ctx, descendant, PDF_NAME(FontDescriptor)), PDF_NAME(FontFile3));
    return pdf_is_stream(ctx, file) ? file : nullptr;
}

// Composite font programs already read, by the object number of their stream
// (pages usually share one font: its stream is decompressed once).
using ProgramCache = std::map<int, std::vector<std::uint8_t>>;

// Strips blanks and quotes from both ends only, so inner ones stay. A null name, or one made only
// of these characters, gives an empty string.
std::string trimmed_name(const char* name) {
    std::string s = name ? name : "";
    size_t b = s.find_first_not_of(" \"'");
    size_t e = s.find_last_not_of(" \"'");
    return b == std::string::npos ? std::string() : s.substr(b, e - b + 1);
}

// Depth-first walk of a resource dictionary. Throws MuPDF errors; a buffer is
// dropped before any C++ object is built from it.
void walk_resources(fz_context* ctx, pdf_obj* res, std::vector<pdf_obj*>& visited, std::vector<EmbeddedFont>& out,
                    ProgramCache& cache) {
    pdf_obj* fonts = pdf_dict_get(ctx, res, PDF_NAME(Font));
    for (int i = 0, n = pdf_dict_len(ctx, fonts); i < n; ++i) {
        pdf_obj* font = pdf_dict_get_val(ctx, fonts, i);
        const char* name = pdf_to_name(ctx, pdf_dict_get(ctx, font, PDF_NAME(BaseFont)));
        pdf_obj* stream = composite_program_stream(ctx, font);
        if (!stream) continue;
        const int number = pdf_to_num(ctx, stream);
        // Only a stream with a positive object number has a key for the cache; otherwise it is
        // loaded and handed out without being stored.
        auto cached = number > 0 ? cache.find(number) : cache.end();
        if (cached == cache.end()) {
            // A failure here jumps out while this iteration owns no C++ object, so no destructor
            // is skipped.
            fz_buffer* buf = pdf_load_stream(ctx, stream);
            std::vector<std::uint8_t> program = bytes_of(ctx, buf);
            fz_drop_buffer(ctx, buf);
            if (number <= 0) {
                out.push_back({trimmed_name(name), std::move(program)});
                continue;
            }
            cached = cache.emplace(number, std::move(program)).first;
        }
        // Each use of a font gets its own copy of the program, while the cached one stays for
        // later pages.
        out.push_back({trimmed_name(name), cached->second});
    }
    pdf_obj* xobjects = pdf_dict_get(ctx, res, PDF_NAME(XObject));
    for (int i = 0, n = pdf_dict_len(ctx, xobjects); i < n; ++i) {
        pdf_obj* xobj = pdf_dict_get_val(ctx, xobjects, i);
        if (!pdf_is_stream(ctx, xobj)) continue;
        pdf_obj* inner = pdf_dict_get(ctx, xobj, PDF_NAME(Resources));
        // Dictionaries are compared by object pointer and recorded before descending, so a form
        // that draws itself through its own resources ends the recursion.
        if (!pdf_is_dict(ctx, inner) || std::find(visited.begin(), visited.end(), inner) != visited.end()) continue;
        visited.push_back(inner);
        walk_resources(ctx, inner, visited, out, cache);
    }
}

}  // namespace

struct Document::Impl {
    fz_context* ctx = nullptr;
    pdf_document* doc = nullptr;
    OpenOptions options;
    detail::FontTable fonts;
    ProgramCache programs;  // composite font programs read so far
    int pages = 0;
    std::size_t last_glyphs = 0;  // characters of the page read last, to size the next

    detail::GlyphPage read(int number);

    Impl() {
        // If this fails the constructor throws and the destructor does not run, so ~Impl can count
        // on a valid context.
        ctx = fz_new_context(nullptr, nullptr, FZ_STORE_DEFAULT);
        if (!ctx) throw PdfError("No se pudo abrir el PDF: sin memoria para el lector");
        fz_set_warning_callback(ctx, quiet, nullptr);
        fz_set_error_callback(ctx, quiet, nullptr);
    }
    ~Impl() {
        // The order matters: font entries hold objects of the document, and dropping either needs
        // the context, which therefore goes last.
        fonts.drop(ctx);
        pdf_drop_document(ctx, doc);
        fz_drop_context(ctx);
    }
    Impl(const Impl&) = delete;
    Impl& operator=(const Impl&) = delete;
};

Document::Document(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
// The special members are defined here because unique_ptr can destroy Impl only where its type is
// complete. A moved-from Document holds no Impl and may only be assigned to or destroyed.
Document::Document(Document&&) noexcept = default;
Document& Document::operator=(Document&&) noexcept = default;
Document::~Document() = default;

Document Document::open(const std::string& path, OpenOptions options) {
    std::error_code ec;
    // The error_code overload keeps filesystem failures from throwing; they count as a missing
    // file and become the PdfError below.
    if (!std::filesystem::is_regular_file(to_path(path), ec))
        throw PdfError("No se pudo abrir el PDF: no existe el archivo " + path);
    detail::release_kept_lines(path);
    const std::string password = registered_password(path);
    auto impl = std::make_unique<Impl>();
    impl->options = options;
    std::string error;
    // When this does not succeed, impl->doc is null and `impl` releases the context as the
    // exception leaves.
    switch (open_pdf(impl->ctx, path.c_str(), password.c_str(), impl->doc, impl->pages, error)) {
        case OpenStatus::ok:
            return Document(std::move(impl));
        case OpenStatus::locked:
            throw EncryptedPDFError(password.empty() ? MSG_NO_PASSWORD : MSG_WRONG_PASSWORD);
        case OpenStatus::failed:
            break;
    }
    throw PdfError("No se pudo abrir el PDF: " + error);
}

int Document::page_count() const { return impl_->pages; }

detail::GlyphPage Document::Impl::read(int number) {
    if (number < 1 || number > pages) throw PdfError("El PDF no tiene la página " + std::to_string(number));
    detail::GlyphPage page;
    page.number = number;
    // Sizes the buffers from the page before, with some slack: after 2000 characters, room for
    // 2250 records and 2500 bytes of text. The first page read reserves nothing.
    page.glyphs.reserve(last_glyphs + last_glyphs / 8);
    page.text.reserve(last_glyphs + last_glyphs / 4);
    std::string error;
    detail::PageReadOptions read_options{options.raw_type3_codes};
    if (!detail::read_page(ctx, doc, number - 1, read_options, fonts, page, error))
        throw PdfError("No se pudo leer la página " + std::to_string(number) + " del PDF: " + error);
    // Reached only after a successful read, so a failed page does not disturb the estimate.
    last_glyphs = page.glyphs.size();
    return page;
}

// The read comes first because it fills the name table that to_page uses to turn handles into font
// names.
Page Document::page(int number) { return detail::to_page(impl_->read(number), impl_->fonts.names); }

const std::vector<FontInfo>& Document::fonts() const { return impl_->fonts.infos; }

std::vector<std::uint8_t> Document::font_program(int font) const {
    // Also covers the -1 that Char::font carries for an unknown font.
    if (font < 0 || font >= static_cast<int>(impl_->fonts.fonts.size())) return {};
    fz_context* ctx = impl_->ctx;
    pdf_obj* dict = impl_->fonts.fonts[font].dict;
    fz_buffer* buf = nullptr;
    const char* message = nullptr;
    fz_var(buf);
    fz_var(message);
    fz_try(ctx) buf = load_font_program(ctx, dict);
    fz_catch(ctx) message = fz_caught_message(ctx);
    if (message) throw PdfError(std::string("No se pudo leer la fuente del PDF: ") + message);
    std::vector<std::uint8_t> bytes;
    if (buf) {
        bytes = bytes_of(ctx, buf);
        fz_drop_buffer(ctx, buf);
    }
    return bytes;
}

std::vector<EmbeddedFont> Document::composite_font_programs(int number) {
    if (number < 1 || number > impl_->pages)
        throw PdfError("El PDF no tiene la página " + std::to_string(number));
    fz_context* ctx = impl_->ctx;
    // Both vectors live outside the fz_try block, so a long jump out of the walk does not skip
    // their destructors. What was found before an error is discarded by the throw.
    std::vector<EmbeddedFont> found;
    std::vector<pdf_obj*> visited;
    const char* message = nullptr;
    fz_var(message);
    fz_try(ctx) {
        pdf_obj* page = pdf_lookup_page_obj(ctx, impl_->doc, number - 1);
        // Resources may be set on a parent node of the page tree, hence the inheritable lookup.
        // The program cache belongs to the document and serves later calls too.
        walk_resources(ctx, pdf_dict_get_inheritable(ctx, page, PDF_NAME(Resources)), visited, found, impl_->programs);
    }
    fz_catch(ctx) message = fz_caught_message(ctx);
    if (message) throw PdfError("No se pudieron leer las fuentes de la página " + std::to_string(number) + ": " + message);
    return found;
}

namespace {

// A device that only measures the images a page draws.
struct ImageMeter {
    // Must stay the first member: MuPDF hands callbacks an fz_device pointer, which meter_image
    // casts back to ImageMeter.
    fz_device super;
    double best_area = 0;  // points squared of the largest image so far
    double dpi = 0;
};

void meter_image(fz_context*, fz_device* dev, fz_image* image, fz_matrix ctm, float, fz_color_params) {
    auto* m = reinterpret_cast<ImageMeter*>(dev);
    // The matrix maps the unit square onto the page, so (a, b) is the image's width edge and (c,
    // d) its height edge; their lengths hold under rotation too.
    const double across = std::hypot(ctm.a, ctm.b);  // points the image's width covers
    const double down = std::hypot(ctm.c, ctm.d);
    // Of equally large images the first one drawn is kept.
    if (across <= 0 || down <= 0 || across * down <= m->best_area) return;
    m->best_area = across * down;
    // An image 2480 pixels wide drawn across 595.2 points gives 2480 * 72 / 595.2 = 300 dpi.
    m->dpi = image->w * 72.0 / across;
}

// Rendering beyond this many pixels is refused: 600 dpi over a tabloid page.
constexpr double kMaxRenderPixels = 11.0 * 600 * 17.0 * 600;

}  // namespace

GrayImage Document::render_gray(int number, double dpi) {
    if (number < 1 || number > impl_->pages) throw PdfError("El PDF no tiene la página " + std::to_string(number));
    fz_context* ctx = impl_->ctx;
    fz_page* page = nullptr;
    fz_pixmap* pix = nullptr;
    const char* message = nullptr;
    GrayImage out;
    out.dpi = dpi;
    fz_var(page);
    fz_var(pix);
    fz_var(message);
    fz_try(ctx) {
        page = fz_load_page(ctx, reinterpret_cast<fz_document*>(impl_->doc), number - 1);
        const fz_rect bounds = fz_bound_page(ctx, page);
        // Bounds are in points, 72 to the inch: a page of 595 by 842 at 300 dpi needs about 8.7
        // million pixels, against a limit of 67,320,000.
        const double pixels = (bounds.x1 - bounds.x0) * (bounds.y1 - bounds.y0) * (dpi / 72) * (dpi / 72);
        // Checked before the pixmap is allocated. The negated test refuses NaN as well as zero and
        // negative values, and fz_throw, unlike a C++ throw, still passes through fz_always.
        if (!(dpi > 0) || pixels > kMaxRenderPixels) fz_throw(ctx, FZ_ERROR_GENERIC, "página demasiado grande");
        // The final 0 asks for no alpha channel, so the page is drawn on white and each pixel is a
        // single grey byte.
        pix = fz_new_pixmap_from_page(ctx, page, fz_scale(float(dpi / 72), float(dpi / 72)), fz_device_gray(ctx), 0);
        out.width = fz_pixmap_width(ctx, pix);
        out.height = fz_pixmap_height(ctx, pix);
        const unsigned char* samples = fz_pixmap_samples(ctx, pix);
        const std::ptrdiff_t stride = fz_pixmap_stride(ctx, pix);
        out.pixels.resize(std::size_t(out.width) * std::size_t(out.height));
        // Rows are copied one at a time because the pixmap's stride may differ from the width,
        // while out.pixels has no padding.
        for (int y = 0; y < out.height; ++y)
            std::copy_n(samples + y * stride, out.width, out.pixels.begin() + std::ptrdiff_t(y) * out.width);
    }
    // Runs after success and failure alike; the drop functions accept null for whatever was not
    // created.
    fz_always(ctx) {
        fz_drop_pixmap(ctx, pix);
        fz_drop_page(ctx, page);
    }
    fz_catch(ctx) message = fz_caught_message(ctx);
    if (message)
        throw PdfError("No se pudo dibujar la página " + std::to_string(number) + " del PDF: " + message);
    return out;
}

double Document::image_resolution(int number) {
    if (number < 1 || number > impl_->pages) throw PdfError("El PDF no tiene la página " + std::to_string(number));
    fz_context* ctx = impl_->ctx;
    fz_page* page = nullptr;
    ImageMeter* meter = nullptr;
    double dpi = 0;
    fz_var(page);
    fz_var(meter);
    fz_try(ctx) {
        page = fz_load_page(ctx, reinterpret_cast<fz_document*>(impl_->doc), number - 1);
        // MuPDF allocates the device zeroed and runs no C++ constructor, so those zeros are what
        // start best_area and dpi at 0.
        meter = fz_new_derived_device(ctx, ImageMeter);
        // The other callbacks stay unset, so MuPDF skips text, paths and the rest.
        meter->super.fill_image = meter_image;
        // The identity matrix keeps page units, so the lengths meter_image measures are points.
        fz_run_page(ctx, page, &meter->super, fz_identity, nullptr);
        fz_close_device(ctx, &meter->super);
        dpi = meter->dpi;
    }
    fz_always(ctx) {
        if (meter) fz_drop_device(ctx, &meter->super);
        fz_drop_page(ctx, page);
    }
    // Unlike the other page methods, a MuPDF failure is not thrown here: it gives the same 0 as a
    // page without images.
    fz_catch(ctx) dpi = 0;
    return dpi;
}

namespace detail {

// Hands out the lean records without building a Page. Their name handles have meaning only with
// the table names() returns for the same document.
GlyphPage DocumentAccess::glyph_page(Document& doc, int number) { return doc.impl_->read(number); }

const FontNames& DocumentAccess::names(const Document& doc) { return doc.impl_->fonts.names; }

}  // namespace detail
}  // namespace quelmora::pdf
