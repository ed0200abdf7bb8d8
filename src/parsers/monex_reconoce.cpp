// Document-wide rewrite of Monex pages, with glyphs outside the table
// recognised from their outlines.
#include "parsers/monex_reconoce.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H
#include FT_BBOX_H
#include <utf8proc.h>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <algorithm>
#include <cmath>
#include <limits>
#include <set>
#include <tuple>

#include "core/unicode.h"
#include "parsers/monex_texto.h"

namespace quelmora::monex {
namespace {

// ---- References -------------------------------------------------------------------

struct Referencia {
    char32_t caracter;
    const char* tipografia;
    short x0, x1, y0, y1;  // thousandths of an em
    const char* forma;     // kLado * kLado hexadecimal digits, row by row from the top
};

#include "parsers/monex_referencias.inc"

constexpr std::u32string_view kCaracteres =
    U" 0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyzÉÓáéíñóú$(),-./:;|%#&*+@'\"_";

// Near-identical shapes that only the company of the glyph tells apart.
const std::vector<std::u32string> kGrupos = {U"Il|1", U"O0"};

// Recognition thresholds (measured on typefaces outside the references).
constexpr double kPesoGeometria = 1.0;  // per em of ink-box difference
constexpr double kRazon = 0.85;         // best must be below this share of the next character
constexpr double kMaxDistancia = 0.45;  // farther than this from every reference: unknown
constexpr double kRazonGrupo = 0.5;     // a group member this close leaves the choice to the company
constexpr double kRazonDigito = 0.6;    // a digit this close wins when the glyph keeps digits' company
constexpr double kGemelos = 0.04;       // two glyphs of one font this close are drawn alike

// Resolution of the drawing before it is reduced to kLado cells.
constexpr int kSobremuestreo = 3;

std::uint8_t hex(char c) { return static_cast<std::uint8_t>(c <= '9' ? c - '0' : c - 'a' + 10); }

// A shape smoothed, in integer steps of 1 / kEscala of full ink: the 3x3
// binomial weights sum to 16, 12 or 9 (inside, along an edge, in a corner),
// all divisors of 144, so every smoothed cell is a whole number of steps and
// the distances below are sums of integers.
constexpr int kEscala = 144 * 15;
using Forma = std::array<std::int16_t, kLado * kLado>;

// The shape smoothed with a 3x3 binomial kernel: small shifts and stroke
// weights of one typeface against another weigh less than the structure.
Forma suaviza(const Dibujo& d) {
    // The kernel is separable: 1 2 1 along each row, then along each column;
    // a cell on an edge misses the weights that fall outside.
    std::array<int, kLado * kLado> filas{};
    for (int y = 0; y < kLado; ++y)
        for (int x = 0; x < kLado; ++x) {
            int suma = 2 * d.forma[y * kLado + x];
            if (x > 0) suma += d.forma[y * kLado + x - 1];
            if (x + 1 < kLado) suma += d.forma[y * kLado + x + 1];
            filas[y * kLado + x] = suma;
        }
    static constexpr std::array<int, kLado * kLado> factor = [] {
        auto peso = [](int i) { return i == 0 || i + 1 == kLado ? 3 : 4; };
        std::array<int, kLado * kLado> f{};
        for (int y = 0; y < kLado; ++y)
            for (int x = 0; x < kLado; ++x) f[y * kLado + x] = 144 / (peso(x) * peso(y));
        return f;
    }();
    Forma out{};
    for (int y = 0; y < kLado; ++y)
        for (int x = 0; x < kLado; ++x) {
            int suma = 2 * filas[y * kLado + x];
            if (y > 0) suma += filas[(y - 1) * kLado + x];
            if (y + 1 < kLado) suma += filas[(y + 1) * kLado + x];
            out[y * kLado + x] = static_cast<std::int16_t>(suma * factor[y * kLado + x]);
        }
    return out;
}

// Sums of the 4 x 4 blocks of a shape: the RMS difference of their means is
// a lower bound of the shape's, cheap enough to rule most references out first.
using Bloques = std::array<double, 16>;  // whole numbers: every sum below is exact
Bloques bloques_de(const Forma& f) {
    Bloques b{};
    for (int y = 0; y < kLado; ++y)
        for (int x = 0; x < kLado; ++x) b[(y / 4) * 4 + x / 4] += f[y * kLado + x];
    return b;
}

// Sums of the 2 x 2 cells of a shape, row by row (8 x 8): the RMS
// difference of their means is a closer lower bound of the shape's, at a
// quarter of its cost.
using Cuartos = std::array<std::int16_t, 64>;
Cuartos cuartos_de(const Forma& f) {
    Cuartos c{};
    for (int y = 0; y < kLado; ++y)
        for (int x = 0; x < kLado; ++x) c[(y / 2) * 8 + x / 2] = static_cast<std::int16_t>(c[(y / 2) * 8 + x / 2] + f[y * kLado + x]);
    return c;
}

struct RefDibujo {
    int id = 0;  // the character's index in caracteres_ref()
    int y0 = 0, y1 = 0, ancho = 0;
    Forma suave;
    Bloques bloques;
    Cuartos cuartos;
};

// A shape drawn from a glyph, ready to be measured.
struct Medible {
    Dibujo dibujo;
    Forma suave;
    Bloques bloques;
    Cuartos cuartos;
};

// The characters of the references, in byte order of their UTF-8 text (so
// that ordering by index orders as the text does).
const std::vector<std::string>& caracteres_ref() {
    static const std::vector<std::string> nombres = [] {
        std::set<std::string> todos;
        for (const Referencia& r : kReferencias)
            if (*r.tipografia) todos.insert(unicode::encode(r.caracter));
        return std::vector<std::string>(todos.begin(), todos.end());
    }();
    return nombres;
}

const std::vector<RefDibujo>& referencias() {
    static const std::vector<RefDibujo> refs = [] {
        const auto& nombres = caracteres_ref();
        std::vector<RefDibujo> out;
        for (const Referencia& r : kReferencias) {
            if (!*r.tipografia) continue;
            Dibujo dibujo;
            dibujo.vacio = false;
            for (int i = 0; i < kLado * kLado && r.forma[i]; ++i) dibujo.forma[i] = hex(r.forma[i]);
            RefDibujo d;
            d.id = static_cast<int>(std::lower_bound(nombres.begin(), nombres.end(), unicode::encode(r.caracter)) -
                                    nombres.begin());
            d.y0 = r.y0, d.y1 = r.y1, d.ancho = r.x1 - r.x0;
            d.suave = suaviza(dibujo);
            d.bloques = bloques_de(d.suave);
            d.cuartos = cuartos_de(d.suave);
            out.push_back(d);
        }
        return out;
    }();
    return refs;
}

// The sum of the squared differences of 64 cells (four rows).
std::int32_t cuadrados(const std::int16_t* a, const std::int16_t* b) {
#if defined(__SSE2__)
    __m128i suma = _mm_setzero_si128();
    for (int i = 0; i < 64; i += 8) {
        const __m128i d = _mm_sub_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(a + i)),
                                        _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + i)));
        suma = _mm_add_epi32(suma, _mm_madd_epi16(d, d));
    }
    suma = _mm_add_epi32(suma, _mm_shuffle_epi32(suma, _MM_SHUFFLE(1, 0, 3, 2)));
    suma = _mm_add_epi32(suma, _mm_shuffle_epi32(suma, _MM_SHUFFLE(2, 3, 0, 1)));
    return _mm_cvtsi128_si32(suma);
#else
    std::int32_t suma = 0;
    for (int i = 0; i < 64; ++i) {
        const std::int32_t d = a[i] - b[i];
        suma += d * d;
    }
    return suma;
#endif
}

// The sum of the squared differences of the 64 sums of 2 x 2 cells (each
// lane of the SSE sum stays below 2^31; the total may not).
long long cuadrados_cuartos(const std::int16_t* a, const std::int16_t* b) {
#if defined(__SSE2__)
    __m128i suma = _mm_setzero_si128();
    for (int i = 0; i < 64; i += 8) {
        const __m128i d = _mm_sub_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(a + i)),
                                        _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + i)));
        suma = _mm_add_epi32(suma, _mm_madd_epi16(d, d));
    }
    alignas(16) std::int32_t lanes[4];
    _mm_store_si128(reinterpret_cast<__m128i*>(lanes), suma);
    return static_cast<long long>(lanes[0]) + lanes[1] + lanes[2] + lanes[3];
#else
    long long suma = 0;
    for (int i = 0; i < 64; ++i) {
        const long long d = a[i] - b[i];
        suma += d * d;
    }
    return suma;
#endif
}

// Distances beyond this decide nothing (every threshold lies below it): the
// sum stops there and gives a value past it.
constexpr double kCorte = 0.8;

// The ink-box part of a distance.
double geometria(const Dibujo& a, const RefDibujo& r) {
    return kPesoGeometria *
           (std::abs(a.y0 - r.y0) + std::abs(a.y1 - r.y1) + 0.5 * std::abs((a.x1 - a.x0) - r.ancho)) / 1000.0;
}

// The sum of the squared differences of the block sums (whole numbers, so
// exact in any order).
double cuadrados_bloques(const Bloques& ba, const Bloques& bb) {
#if defined(__SSE2__)
    __m128d suma = _mm_setzero_pd();
    for (int i = 0; i < 16; i += 2) {
        const __m128d d = _mm_sub_pd(_mm_loadu_pd(ba.data() + i), _mm_loadu_pd(bb.data() + i));
        suma = _mm_add_pd(suma, _mm_mul_pd(d, d));
    }
    return _mm_cvtsd_f64(_mm_add_sd(suma, _mm_unpackhi_pd(suma, suma)));
#else
    double suma = 0;
    for (int i = 0; i < 16; ++i) {
        const double d = ba[i] - bb[i];
        suma += d * d;
    }
    return suma;
#endif
}

// The distance, or a value no smaller than `hasta` when the distance is not
// below it (`hasta` is kCorte, or the distance already known for the same
// character, which such a value then leaves as it is).
double distancia(const Medible& m, const RefDibujo& r, double hasta) {
    const double geo = geometria(m.dibujo, r);
    if (geo >= hasta) return geo;
    // The bounds are compared squared, in whole steps: no root unless a
    // value is given back.
    const double margen = (hasta - geo) * kEscala;
    const double margen2 = margen * margen;
    const double bloques = cuadrados_bloques(m.bloques, r.bloques) / 4096.0;
    if (bloques >= margen2) return std::sqrt(bloques) / kEscala + geo;
    const double lejos = hasta < kCorte ? hasta : kCorte + 1e-6;
    // Past `hasta` by the closer bound: the full sum would stop too (it
    // stops only strictly past, hence the strict test).
    if (static_cast<double>(cuadrados_cuartos(m.cuartos.data(), r.cuartos.data())) / (4.0 * kLado * kLado) > margen2)
        return lejos;
    const double tope = margen2 * (kLado * kLado);
    const std::int16_t* pa = m.suave.data();
    const std::int16_t* pb = r.suave.data();
    std::int32_t suma = 0;  // at most 256 x 2160^2, below 2^31
    for (int fila = 0; fila < kLado; fila += 4) {
        suma += cuadrados(pa + fila * kLado, pb + fila * kLado);
        if (suma > tope) return lejos;
    }
    return std::sqrt(static_cast<double>(suma) / (kLado * kLado)) / kEscala + geo;
}

// What a character draws apart from its body (rows with no ink between):
// nothing, a dot ("i", ":"), an acute ("í", "É") or a tilde ("ñ").
enum class Marca { ninguna, punto, aguda, tilde };

Marca marca_de(const std::string& caracter) {
    static const std::map<std::string, Marca> marcas = {
        {"i", Marca::punto},  {"j", Marca::punto},  {":", Marca::punto},  {";", Marca::punto},
        {"á", Marca::aguda},  {"é", Marca::aguda},  {"í", Marca::aguda},  {"ó", Marca::aguda},
        {"ú", Marca::aguda},  {"É", Marca::aguda},  {"Ó", Marca::aguda},  {"ñ", Marca::tilde}};
    auto it = marcas.find(caracter);
    return it == marcas.end() ? Marca::ninguna : it->second;
}

// An acute leans about as far as it is high (0.6 to 1 of its band's height
// measured on 22 faces), a dot stands upright (0.2 at most in slanted faces).
constexpr double kInclinacionAguda = 0.4;

// Whether a drawing can stand for a character whose mark is `m`: a glyph
// drawn in one piece from top to bottom has no dot or accent set apart, a
// glyph in pieces has one, and its top piece leans as an acute or stands as
// a dot. ("l" and "í", "i" and "í" are otherwise near in slanted faces.)
bool compatible(const Dibujo& d, Marca m) {
    if (m == Marca::ninguna) return d.bandas < 2;
    if (d.bandas < 2) return false;
    if (m == Marca::punto) return d.inclinacion < kInclinacionAguda;
    if (m == Marca::aguda) return d.inclinacion >= kInclinacionAguda;
    return true;
}

// ---- Drawing --------------------------------------------------------------------

// The bands of rows with ink of a drawing `lado` pixels square (row 0 at the
// top) and the lean of the top band, into `d`.
void bandas_de(const unsigned char* pixeles, int lado, Dibujo& d) {
    constexpr unsigned char kTinta = 128;  // a pixel at least half covered
    std::vector<char> con_tinta(static_cast<std::size_t>(lado), 0);
    for (int y = 0; y < lado; ++y)
        for (int x = 0; x < lado; ++x)
            if (pixeles[static_cast<std::size_t>(y) * lado + x] >= kTinta) {
                con_tinta[y] = 1;
                break;
            }
    int bandas = 0, arriba0 = -1, arriba1 = -1;
    for (int y = 0; y < lado; ++y)
        if (con_tinta[y] && (y == 0 || !con_tinta[y - 1])) {
            ++bandas;
            if (arriba0 < 0) {
                arriba0 = y;
                arriba1 = y;
                while (arriba1 < lado && con_tinta[arriba1]) ++arriba1;
            }
        }
    d.bandas = std::max(bandas, 1);
    d.inclinacion = 0;
    if (bandas < 2 || arriba1 - arriba0 < 2) return;
    // Centre of the ink of the upper and of the lower half of the top band.
    const int mitad = (arriba0 + arriba1) / 2;
    auto centro = [&](int y0, int y1) {
        double suma = 0, momento = 0;
        for (int y = y0; y < y1; ++y)
            for (int x = 0; x < lado; ++x) {
                const double p = pixeles[static_cast<std::size_t>(y) * lado + x];
                suma += p;
                momento += p * x;
            }
        return suma > 0 ? momento / suma : 0.0;
    };
    d.inclinacion = (centro(arriba0, mitad) - centro(mitad, arriba1)) / ((arriba1 - arriba0) / 2.0);
}

class Cara {
public:
    explicit Cara(std::string_view programa) : datos_(programa) {
        if (FT_Init_FreeType(&lib_)) return;
        if (FT_New_Memory_Face(lib_, reinterpret_cast<const FT_Byte*>(datos_.data()),
                               static_cast<FT_Long>(datos_.size()), 0, &face_))
            face_ = nullptr;
    }
    ~Cara() {
        if (face_) FT_Done_Face(face_);
        if (lib_) FT_Done_FreeType(lib_);
    }
    Cara(const Cara&) = delete;
    Cara& operator=(const Cara&) = delete;

    FT_Face face() const { return face_; }

    std::optional<Dibujo> dibuja(FT_UInt gid) const {
        if (!face_ || FT_Load_Glyph(face_, gid, FT_LOAD_NO_SCALE | FT_LOAD_NO_HINTING | FT_LOAD_NO_BITMAP))
            return std::nullopt;
        FT_GlyphSlot slot = face_->glyph;
        if (slot->format != FT_GLYPH_FORMAT_OUTLINE) return std::nullopt;
        Dibujo d;
        FT_Outline& outline = slot->outline;
        if (outline.n_points == 0) return d;  // empty: a blank
        FT_BBox box;
        FT_Outline_Get_BBox(&outline, &box);
        const double em = face_->units_per_EM > 0 ? face_->units_per_EM : 1000;
        d.vacio = false;
        d.x0 = static_cast<int>(std::lround(1000.0 * box.xMin / em));
        d.x1 = static_cast<int>(std::lround(1000.0 * box.xMax / em));
        d.y0 = static_cast<int>(std::lround(1000.0 * box.yMin / em));
        d.y1 = static_cast<int>(std::lround(1000.0 * box.yMax / em));
        if (d.x1 <= d.x0 && d.y1 <= d.y0) return d;

        // Scaled to fit the square, proportions kept, centred; 26.6 pixels.
        const int lado = kLado * kSobremuestreo;
        const double ancho = std::max<double>(box.xMax - box.xMin, 1);
        const double alto = std::max<double>(box.yMax - box.yMin, 1);
        const double escala = (lado - 2) / std::max(ancho, alto);
        FT_Matrix m{static_cast<FT_Fixed>(escala * 64 * 65536), 0, 0, static_cast<FT_Fixed>(escala * 64 * 65536)};
        FT_Outline_Transform(&outline, &m);
        const double cx = (box.xMin + box.xMax) / 2.0 * escala, cy = (box.yMin + box.yMax) / 2.0 * escala;
        FT_Outline_Translate(&outline, static_cast<FT_Pos>(std::lround((lado / 2.0 - cx) * 64)),
                             static_cast<FT_Pos>(std::lround((lado / 2.0 - cy) * 64)));
        std::vector<unsigned char> pixeles(static_cast<std::size_t>(lado) * lado, 0);
        FT_Bitmap bitmap{};
        bitmap.rows = lado;
        bitmap.width = lado;
        bitmap.pitch = lado;
        bitmap.buffer = pixeles.data();
        bitmap.num_grays = 256;
        bitmap.pixel_mode = FT_PIXEL_MODE_GRAY;
        if (FT_Outline_Get_Bitmap(lib_, &outline, &bitmap)) return std::nullopt;
        bandas_de(pixeles.data(), lado, d);
        for (int fy = 0; fy < kLado; ++fy)
            for (int fx = 0; fx < kLado; ++fx) {
                int suma = 0;
                for (int y = 0; y < kSobremuestreo; ++y)
                    for (int x = 0; x < kSobremuestreo; ++x)
                        suma += pixeles[static_cast<std::size_t>(fy * kSobremuestreo + y) * lado + fx * kSobremuestreo + x];
                int media = suma / (kSobremuestreo * kSobremuestreo);
                d.forma[fy * kLado + fx] = static_cast<std::uint8_t>((media * 15 + 127) / 255);
            }
        return d;
    }

private:
    std::string datos_;
    FT_Library lib_ = nullptr;
    FT_Face face_ = nullptr;
};

// ---- Company of a glyph ---------------------------------------------------------

enum class Clase { digito, mayuscula, minuscula, otra };

Clase clase_de(const std::string& caracter) {
    if (caracter.empty() || caracter.size() > 4) return Clase::otra;
    utf8proc_int32_t cp = 0;
    const auto n = utf8proc_iterate(reinterpret_cast<const utf8proc_uint8_t*>(caracter.data()),
                                    static_cast<utf8proc_ssize_t>(caracter.size()), &cp);
    if (n <= 0 || static_cast<std::size_t>(n) != caracter.size()) return Clase::otra;
    const char32_t c = static_cast<char32_t>(cp);
    if (c >= U'0' && c <= U'9') return Clase::digito;
    if (c == U',' || c == U'.' || c == U'$' || c == U'/') return Clase::digito;  // the company of numbers
    if (unicode::is_upper(c)) return Clase::mayuscula;
    if (unicode::is_lower(c)) return Clase::minuscula;
    return Clase::otra;
}

// The character of a group that the company asks for, or empty.
std::string por_compania(const std::vector<std::string>& grupo, const std::map<Clase, int>& vecinos) {
    int digitos = vecinos.count(Clase::digito) ? vecinos.at(Clase::digito) : 0;
    int mayus = vecinos.count(Clase::mayuscula) ? vecinos.at(Clase::mayuscula) : 0;
    int minus = vecinos.count(Clase::minuscula) ? vecinos.at(Clase::minuscula) : 0;
    int total = digitos + mayus + minus;
    auto tiene = [&](const char* c) { return std::find(grupo.begin(), grupo.end(), c) != grupo.end(); };
    // A clear majority of one kind of company, at least twice the others together.
    auto domina = [&](int n) { return n > 0 && n >= 2 * (total - n); };
    if (domina(digitos)) {
        if (tiene("1")) return "1";
        if (tiene("0")) return "0";
    }
    if (domina(mayus)) {
        if (tiene("I")) return "I";
        if (tiene("O")) return "O";
    }
    if (domina(minus) && tiene("l")) return "l";
    return "";
}

struct Clave {
    int fuente;  // index of the font in the document's fonts
    std::uint32_t glifo;
    bool operator<(const Clave& o) const { return std::tie(fuente, glifo) < std::tie(o.fuente, o.glifo); }
};

bool contiguos(const pdf::Char& a, const pdf::Char& b) {
    double tam = std::max(1.0, std::max(a.size, b.size));
    return std::fabs(a.top - b.top) < 0.2 * tam && b.x0 - a.x1 < 0.25 * tam && b.x0 > a.x0;
}

}  // namespace

std::u32string_view caracteres_de_referencia() { return kCaracteres; }

std::map<std::uint32_t, Dibujo> dibuja_glifos(std::string_view programa, const std::vector<std::uint32_t>& glifos) {
    std::map<std::uint32_t, Dibujo> out;
    Cara cara(programa);
    if (!cara.face()) return out;
    for (std::uint32_t g : glifos)
        if (auto d = cara.dibuja(g)) out.emplace(g, *d);
    return out;
}

std::map<char32_t, Dibujo> dibuja_caracteres(std::string_view programa, std::u32string_view caracteres) {
    std::map<char32_t, Dibujo> out;
    Cara cara(programa);
    if (!cara.face()) return out;
    for (char32_t c : caracteres) {
        FT_UInt g = FT_Get_Char_Index(cara.face(), c);
        if (g == 0) continue;
        if (auto d = cara.dibuja(g)) out.emplace(c, *d);
    }
    return out;
}

namespace {

Medible medible(const Dibujo& d) {
    Medible m{d, suaviza(d), {}, {}};
    m.bloques = bloques_de(m.suave);
    m.cuartos = cuartos_de(m.suave);
    return m;
}

// The distance given to a character the drawing cannot stand for: past
// every threshold and past kCorte.
constexpr double kFuera = 2 * kCorte;

// The mark of each character of caracteres_ref().
const std::vector<Marca>& marcas_ref() {
    static const std::vector<Marca> marcas = [] {
        std::vector<Marca> out;
        for (const std::string& n : caracteres_ref()) out.push_back(marca_de(n));
        return out;
    }();
    return marcas;
}

// What every drawing is first measured against, packed apart from the
// shapes in the order of referencias(): each reference's character, its ink
// box (coordinates as doubles, n rounded up to even) and its 4 x 4 blocks
// (block k of reference i at [k * n4 + i], n4 rounded up to a multiple of
// four; block sums are whole numbers below 2^16, exact in single precision);
// padding references have no ink. And the references of each character.
struct Empaque {
    std::vector<int> ids;
    std::size_t n = 0;
    std::vector<double> y0, y1, ancho;
    std::size_t n4 = 0;
    std::vector<float> bloques;
    std::vector<std::vector<std::size_t>> por_caracter;
};
const Empaque& empaque() {
    static const Empaque e = [] {
        Empaque out;
        const auto& refs = referencias();
        out.n = (refs.size() + 1) / 2 * 2;
        out.n4 = (refs.size() + 3) / 4 * 4;
        out.y0.assign(out.n, 0);
        out.y1.assign(out.n, 0);
        out.ancho.assign(out.n, 0);
        out.bloques.assign(16 * out.n4, 0.0f);
        out.por_caracter.resize(caracteres_ref().size());
        for (std::size_t i = 0; i < refs.size(); ++i) {
            const RefDibujo& r = refs[i];
            out.ids.push_back(r.id);
            out.y0[i] = r.y0;
            out.y1[i] = r.y1;
            out.ancho[i] = r.ancho;
            for (std::size_t k = 0; k < 16; ++k) out.bloques[k * out.n4 + i] = static_cast<float>(r.bloques[k]);
            out.por_caracter[static_cast<std::size_t>(r.id)].push_back(i);
        }
        return out;
    }();
    return e;
}

// geometria() of the drawing against every reference, two at a time (the
// same operations on the same whole numbers, so the same values), into
// `caja`, sized to the references.
void cajas_de(const Dibujo& d, std::vector<double>& caja) {
    const Empaque& r = empaque();
    caja.resize(r.n);
    const double y0 = d.y0, y1 = d.y1, ancho = d.x1 - d.x0;
#if defined(__SSE2__)
    const __m128d signo = _mm_set1_pd(-0.0), py0 = _mm_set1_pd(y0), py1 = _mm_set1_pd(y1),
                  pancho = _mm_set1_pd(ancho), medio = _mm_set1_pd(0.5), peso = _mm_set1_pd(kPesoGeometria),
                  mil = _mm_set1_pd(1000.0);
    auto abs = [&](__m128d v) { return _mm_andnot_pd(signo, v); };
    for (std::size_t i = 0; i < r.n; i += 2) {
        const __m128d a = abs(_mm_sub_pd(py0, _mm_loadu_pd(r.y0.data() + i)));
        const __m128d b = abs(_mm_sub_pd(py1, _mm_loadu_pd(r.y1.data() + i)));
        const __m128d c = abs(_mm_sub_pd(pancho, _mm_loadu_pd(r.ancho.data() + i)));
        const __m128d suma = _mm_add_pd(_mm_add_pd(a, b), _mm_mul_pd(medio, c));
        _mm_storeu_pd(caja.data() + i, _mm_div_pd(_mm_mul_pd(peso, suma), mil));
    }
#else
    for (std::size_t i = 0; i < r.n; ++i)
        caja[i] = kPesoGeometria *
                  (std::abs(y0 - r.y0[i]) + std::abs(y1 - r.y1[i]) + 0.5 * std::abs(ancho - r.ancho[i])) / 1000.0;
#endif
    caja.resize(referencias().size());
}
// For every reference, a value no greater than what distancia() gives when
// the 4 x 4 blocks alone rule it out (the ink-box part `caja` plus the root
// of the mean squared block difference), into `out`. Summed in single
// precision, four references at a time: its relative error (below 1e-6)
// is taken off with a wide margin, so the value stays a lower bound.
void cotas_de_bloques(const Bloques& b, const std::vector<double>& caja, std::vector<double>& out) {
    const Empaque& r = empaque();
    const std::size_t n = r.n4;
    thread_local std::vector<float> sumas;
    sumas.assign(n, 0.0f);
    float* suma = sumas.data();
    for (std::size_t k = 0; k < 16; ++k) {
        const float* fila = r.bloques.data() + k * n;
        const auto propio = static_cast<float>(b[k]);
#if defined(__SSE2__)
        const __m128 p = _mm_set1_ps(propio);
        for (std::size_t i = 0; i < n; i += 4) {
            const __m128 d = _mm_sub_ps(p, _mm_loadu_ps(fila + i));
            _mm_storeu_ps(suma + i, _mm_add_ps(_mm_loadu_ps(suma + i), _mm_mul_ps(d, d)));
        }
#else
        for (std::size_t i = 0; i < n; ++i) {
            const float d = propio - fila[i];
            suma[i] += d * d;
        }
#endif
    }
#if defined(__SSE2__)
    const __m128 cuarto = _mm_set1_ps(1.0f / 4096.0f);
    for (std::size_t i = 0; i < n; i += 4)
        _mm_storeu_ps(suma + i, _mm_sqrt_ps(_mm_mul_ps(_mm_loadu_ps(suma + i), cuarto)));
#else
    for (std::size_t i = 0; i < n; ++i) suma[i] = std::sqrt(suma[i] / 4096.0f);
#endif
    constexpr double kMargen = 1 - 1e-5;
    constexpr double kPorEscala = 1.0 / kEscala;
    out.resize(caja.size());
    for (std::size_t i = 0; i < caja.size(); ++i) out[i] = (suma[i] * kPorEscala + caja[i]) * kMargen;
}

// The distance of one drawing to each character (its nearest reference), by
// the character's index in caracteres_ref(), walked nearest first. A
// character's distance is measured only when it is asked for, or when the
// walk reaches it: until then a lower bound (the ink box and the 4 x 4
// blocks of its references) keeps its place, and most characters are never
// measured. Below kCorte a character's value is its exact nearest distance;
// at or past it, a value no smaller than kCorte (each reference measured
// against kCorte alone). The walk gives the order of sorting every value,
// ties by index.
class Orden {
public:
    using Entrada = std::pair<double, int>;

    explicit Orden(Medible m) : m_(std::move(m)) {
        const auto& refs = referencias();
        const std::size_t n = caracteres_ref().size();
        valor_.assign(n, kSinMedir);
        cota_.assign(n, kCorte);
        primera_.assign(n, refs.size());
        // A character whose dot or accent the drawing cannot have is out of
        // reach, as far as any: it is not measured.
        const Dibujo& d = m_.dibujo;
        const auto& marcas = marcas_ref();
        const std::array<char, 4> posible = {compatible(d, Marca::ninguna), compatible(d, Marca::punto),
                                             compatible(d, Marca::aguda), compatible(d, Marca::tilde)};
        for (std::size_t id = 0; id < n; ++id)
            if (!posible[static_cast<int>(marcas[id])]) valor_[id] = cota_[id] = kFuera;
        cajas_de(d, caja_);
        const auto& ids = empaque().ids;
        for (std::size_t i = 0; i < refs.size(); ++i) {
            const auto id = static_cast<std::size_t>(ids[i]);
            if (valor_[id] == kFuera) continue;
            if (primera_[id] == refs.size() || caja_[i] < caja_[primera_[id]]) primera_[id] = i;
        }
        // The bound of a character: the least of its references' bounds.
        thread_local std::vector<double> por_referencia;
        cotas_de_bloques(m_.bloques, caja_, por_referencia);
        for (std::size_t i = 0; i < refs.size(); ++i) {
            const auto id = static_cast<std::size_t>(ids[i]);
            if (valor_[id] != kFuera) cota_[id] = std::min(cota_[id], por_referencia[i]);
        }
        posicion_.assign(n, std::string::npos);
        hechos_.reserve(n);  // never moves: what operator[] gives stays valid
        pendientes_.reserve(n);
        for (std::size_t id = 0; id < n; ++id) pendientes_.push_back({cota_[id], static_cast<int>(id)});
        std::make_heap(pendientes_.begin(), pendientes_.end(), std::greater<>());
    }

    const Medible& medible() const { return m_; }
    std::size_t size() const { return valor_.size(); }
    bool empty() const { return valor_.empty(); }

    // The i-th nearest character and its distance.
    const Entrada& operator[](std::size_t i) {
        while (hechos_.size() <= i) {
            std::pop_heap(pendientes_.begin(), pendientes_.end(), std::greater<>());
            const Entrada e = pendientes_.back();
            pendientes_.pop_back();
            const auto id = static_cast<std::size_t>(e.second);
            const double v = de(e.second);
            if (v == e.first) {
                posicion_[id] = hechos_.size();
                hechos_.push_back(e);
            } else {
                pendientes_.push_back({v, e.second});
                std::push_heap(pendientes_.begin(), pendientes_.end(), std::greater<>());
            }
        }
        return hechos_[i];
    }
    const Entrada& front() { return (*this)[0]; }

    // Where the walk so far has put a character, or npos when it has not
    // reached it yet.
    std::size_t posicion(int id) const {
        return id < 0 || static_cast<std::size_t>(id) >= posicion_.size() ? std::string::npos
                                                                           : posicion_[static_cast<std::size_t>(id)];
    }

    // The distance to one character (infinite for no character).
    double de(int id) {
        if (id < 0 || static_cast<std::size_t>(id) >= valor_.size()) return std::numeric_limits<double>::infinity();
        double& v = valor_[static_cast<std::size_t>(id)];
        if (v == kSinMedir) v = mide(static_cast<std::size_t>(id));
        return v;
    }
    // A value no greater than de(id), found without measuring.
    double cota(int id) const {
        if (id < 0 || static_cast<std::size_t>(id) >= valor_.size()) return std::numeric_limits<double>::infinity();
        const double v = valor_[static_cast<std::size_t>(id)];
        return v == kSinMedir ? cota_[static_cast<std::size_t>(id)] : v;
    }

private:
    static constexpr double kSinMedir = -1;

    // Each character's reference nearest by ink box is measured first, so
    // that the others mostly stop at that distance. A reference whose ink
    // box or 2 x 2 cells are already no nearer than the distance found below
    // kCorte cannot change it and is passed over.
    double mide(std::size_t id) const {
        const auto& refs = referencias();
        const std::size_t p = primera_[id];
        double suya = distancia(m_, refs[p], kCorte);
        for (std::size_t i : empaque().por_caracter[id]) {
            if (i == p) continue;
            const RefDibujo& r = refs[i];
            if (suya < kCorte) {
                if (caja_[i] >= suya) continue;
                const double margen = (suya - caja_[i]) * kEscala;
                if (static_cast<double>(cuadrados_cuartos(m_.cuartos.data(), r.cuartos.data())) /
                        (4.0 * kLado * kLado) >=
                    margen * margen)
                    continue;
            }
            suya = std::min(suya, distancia(m_, r, std::min(kCorte, suya)));
        }
        return suya;
    }

    Medible m_;
    std::vector<double> valor_;          // by character: measured, or kSinMedir
    std::vector<double> cota_;           // by character: lower bound of its value
    std::vector<std::size_t> primera_;   // by character: its reference nearest by ink box
    std::vector<double> caja_;           // by reference: the ink-box part of the distance
    std::vector<Entrada> hechos_;        // the walk so far, nearest first
    std::vector<std::size_t> posicion_;  // by character: its place in hechos_, or npos
    std::vector<Entrada> pendientes_;    // the rest, a heap by value or bound
};

// The index of a character in caracteres_ref(), or -1.
int id_de(const std::string& caracter) {
    const auto& nombres = caracteres_ref();
    auto it = std::lower_bound(nombres.begin(), nombres.end(), caracter);
    return it != nombres.end() && *it == caracter ? static_cast<int>(it - nombres.begin()) : -1;
}

// The group (index in kGrupos) of each character of caracteres_ref(), or -1.
const std::vector<int>& grupos_ref() {
    static const std::vector<int> grupos = [] {
        std::vector<int> out;
        for (const std::string& n : caracteres_ref()) {
            std::u32string cps = unicode::decode(n);
            int g = -1;
            for (std::size_t i = 0; i < kGrupos.size(); ++i)
                if (cps.size() == 1 && kGrupos[i].find(cps[0]) != std::u32string::npos) g = static_cast<int>(i);
            out.push_back(g);
        }
        return out;
    }();
    return grupos;
}

// The nearest character for which `vale` holds, as a walk of the whole
// order would find it first, or -1; its distance in `dist`. Characters are
// measured only while their bound could still beat the nearest found.
template <typename Vale>
int primero(Orden& orden, Vale&& vale, double& dist) {
    std::vector<std::pair<double, int>> candidatos;
    for (int id = 0; id < static_cast<int>(orden.size()); ++id)
        if (vale(id)) candidatos.emplace_back(orden.cota(id), id);
    std::sort(candidatos.begin(), candidatos.end());
    std::pair<double, int> mejor{std::numeric_limits<double>::infinity(), -1};
    for (const auto& c : candidatos) {
        if (mejor.second >= 0 && !(c < mejor)) break;
        mejor = std::min(mejor, std::pair<double, int>(orden.de(c.second), c.second));
    }
    dist = mejor.first;
    return mejor.second;
}

// The choice among the characters not yet taken by another glyph of the font
// (`tomado` by character index; empty when none is). The order is walked only
// as far as the thresholds can reach.
Candidatos elige(Orden& orden_entera, const std::vector<char>& tomado, std::size_t& visto) {
    // The choice depends on the order only as far as it is walked.
    visto = 0;
    struct Vista {
        Orden& orden;
        std::size_t& visto;
        std::size_t size() const { return orden.size(); }
        const Orden::Entrada& operator[](std::size_t i) const {
            visto = std::max(visto, i);
            return orden[i];
        }
    } orden{orden_entera, visto};
    Candidatos c;
    const auto& nombres = caracteres_ref();
    const auto& grupos = grupos_ref();
    auto libre = [&](const std::pair<double, int>& e) { return tomado.empty() || !tomado[e.second]; };
    std::size_t i0 = orden.size(), i1 = orden.size();
    for (std::size_t i = 0; i < orden.size(); ++i)
        if (libre(orden[i])) {
            if (i0 == orden.size()) {
                i0 = i;
            } else {
                i1 = i;
                break;
            }
        }
    if (i1 == orden.size()) return c;
    c.mejor = nombres[orden[i0].second];
    c.distancia = orden[i0].first;
    c.segundo = nombres[orden[i1].second];
    c.siguiente = orden[i1].first;
    if (c.distancia > kMaxDistancia) return c;
    // A shape of a group with another member of the group close by is left
    // to the company even when it is nearer than the rest.
    const int grupo = grupos[orden[i0].second];
    bool grupo_cerca = false;
    if (grupo >= 0)
        for (std::size_t i = i0 + 1; i < orden.size() && kRazonGrupo * orden[i].first <= c.distancia; ++i)
            if (libre(orden[i]) && grupos[orden[i].second] == grupo) {
                grupo_cerca = true;
                break;
            }
    if (!grupo_cerca && c.distancia <= kRazon * c.siguiente) {
        c.caracter = c.mejor;
        return c;
    }
    if (grupo < 0) return c;
    double fuera = std::numeric_limits<double>::infinity();
    for (std::size_t i = 0; i < orden.size(); ++i)
        if (libre(orden[i]) && grupos[orden[i].second] != grupo) {
            fuera = orden[i].first;
            break;
        }
    if (c.distancia > kRazon * fuera) return c;  // another shape is as close: unknown
    for (std::size_t i = 0; i < orden.size() && kRazon * orden[i].first <= c.distancia; ++i)
        if (libre(orden[i]) && grupos[orden[i].second] == grupo) c.grupo.push_back(nombres[orden[i].second]);
    return c;
}

Candidatos elige(Orden& orden, const std::vector<char>& tomado) {
    std::size_t visto = 0;
    return elige(orden, tomado, visto);
}

}  // namespace

Candidatos reconoce(const Dibujo& d) {
    if (d.vacio) {
        Candidatos c;
        c.caracter = c.mejor = " ";
        return c;
    }
    Orden orden(medible(d));
    return elige(orden, {});
}

std::map<std::string, std::string> decodifica_documento(std::vector<PaginaMonex>& paginas,
                                                        const TablaGlifos& glifos) {
    // Every font program once: its glyph hashes, what the table says of each
    // glyph, and the glyphs the document draws with it.
    struct Fuente {
        std::string nombre;
        const std::vector<std::uint8_t>* programa = nullptr;
        std::vector<std::string> hashes;               // by glyph
        std::vector<const std::string*> de_la_tabla;  // by glyph: the table's character, or null
        std::vector<char> usados;  // by glyph: drawn by the document
    };
    std::vector<Fuente> fuentes;
    std::map<std::string, int, std::less<>> indice;
    // Per page, per character: its font and glyph, or font -1 when it is no
    // glyph of a known font.
    std::vector<std::vector<Clave>> marcas(paginas.size());
    for (std::size_t n = 0; n < paginas.size(); ++n) {
        const PaginaMonex& p = paginas[n];
        if (!p.monex) continue;
        for (const pdf::EmbeddedFont& f : p.fuentes) {
            if (indice.count(f.name)) continue;
            Fuente fuente;
            fuente.nombre = f.name;
            fuente.programa = &f.program;
            try {
                fuente.hashes = hashes_de_programa(
                    std::string_view(reinterpret_cast<const char*>(f.program.data()), f.program.size()));
            } catch (const std::exception&) {
                fuente.hashes.clear();
            }
            for (const std::string& h : fuente.hashes) fuente.de_la_tabla.push_back(glifos.busca(h));
            fuente.usados.assign(fuente.hashes.size(), 0);
            indice.emplace(f.name, static_cast<int>(fuentes.size()));
            fuentes.push_back(std::move(fuente));
        }
        auto& m = marcas[n];
        m.reserve(p.page.chars.size());
        const std::string* ultima = nullptr;
        int ultima_fuente = -1;
        for (const pdf::Char& c : p.page.chars) {
            long g = glifo_de(c.text);
            if (g < 0) {
                m.push_back({-1, 0});
                continue;
            }
            if (!ultima || *ultima != c.fontname) {
                auto it = indice.find(c.fontname);
                ultima = &c.fontname;
                ultima_fuente = it == indice.end() ? -1 : it->second;
            }
            m.push_back({ultima_fuente, static_cast<std::uint32_t>(g)});
            if (ultima_fuente >= 0 && static_cast<std::size_t>(g) < fuentes[ultima_fuente].usados.size())
                fuentes[ultima_fuente].usados[static_cast<std::size_t>(g)] = 1;
        }
    }
    // Outline recognition of the glyphs the table does not know. Within one
    // font each character has one glyph, so a character is offered to the
    // glyph it fits most clearly first and is then no longer free for the
    // others; what a font's own glyphs share (weight, proportions) thus
    // weighs on every glyph alike. Each glyph is drawn and measured once for
    // the whole document.
    std::map<Clave, std::string> asignado;             // by outline alone
    std::map<Clave, std::vector<std::string>> dudosos;  // left to the company
    std::map<Clave, Orden> ordenes_de;  // of the glyphs measured
    for (int f = 0; f < static_cast<int>(fuentes.size()); ++f) {
        const Fuente& fuente = fuentes[f];
        std::vector<char> tomado(caracteres_ref().size(), 0);
        for (const std::string* t : fuente.de_la_tabla)
            if (t)
                if (int id = id_de(*t); id >= 0) tomado[id] = 1;
        std::vector<std::uint32_t> faltan;
        for (std::uint32_t g = 0; g < fuente.usados.size(); ++g)
            if (fuente.usados[g] && !fuente.de_la_tabla[g]) faltan.push_back(g);
        if (faltan.empty()) continue;
        const auto* prog = fuente.programa;
        auto dibujos = dibuja_glifos(std::string_view(reinterpret_cast<const char*>(prog->data()), prog->size()), faltan);
        std::map<std::uint32_t, Orden*> ordenes;
        std::vector<std::pair<std::uint32_t, const Medible*>> medibles;  // by glyph, in order
        medibles.reserve(dibujos.size());
        for (const auto& [g, d] : dibujos) {
            if (d.vacio) {
                asignado[{f, g}] = " ";
                continue;
            }
            Orden& orden = ordenes_de.emplace(Clave{f, g}, Orden(medible(d))).first->second;
            ordenes.emplace(g, &orden);
            medibles.emplace_back(g, &orden.medible());
        }
        // Twins: glyphs of the font drawn all but alike (the "I" and "l" of
        // many sans faces are one stroke) cannot be told apart by their
        // outlines: they take no character by outline alone; a group shape
        // is left to its company, anything else stays unknown.
        std::set<std::uint32_t> gemelos;
        {
            std::vector<RefDibujo> como_ref(medibles.size());
            for (std::size_t i = 0; i < medibles.size(); ++i) {
                const Medible& m = *medibles[i].second;
                RefDibujo& r = como_ref[i];
                r.id = -1;
                r.y0 = m.dibujo.y0, r.y1 = m.dibujo.y1, r.ancho = m.dibujo.x1 - m.dibujo.x0;
                r.suave = m.suave;
                r.bloques = m.bloques;
                r.cuartos = m.cuartos;
            }
            for (std::size_t i = 0; i < medibles.size(); ++i)
                for (std::size_t j = i + 1; j < medibles.size(); ++j)
                    if (distancia(*medibles[i].second, como_ref[j], kGemelos) < kGemelos) {
                        gemelos.insert(medibles[i].first);
                        gemelos.insert(medibles[j].first);
                    }
        }
        std::map<std::uint32_t, Candidatos> elecciones;
        std::map<std::uint32_t, std::size_t> vistos;  // how far each choice walked its order
        for (const auto& [g, orden] : ordenes) elecciones[g] = elige(*orden, tomado, vistos[g]);
        for (std::uint32_t g : gemelos) elecciones.erase(g);
        for (;;) {
            std::optional<std::uint32_t> elegido;
            const Candidatos* mejor = nullptr;
            double razon = 2;
            for (const auto& [g, c] : elecciones) {
                if (c.caracter.empty()) continue;
                double r = c.siguiente > 0 ? c.distancia / c.siguiente : 0;
                if (!elegido || r < razon) elegido = g, mejor = &c, razon = r;
            }
            if (!elegido) break;
            const std::string caracter = mejor->caracter;
            asignado[{f, *elegido}] = caracter;
            const int id = id_de(caracter);
            if (id >= 0) tomado[id] = 1;
            ordenes.erase(*elegido);
            elecciones.erase(*elegido);
            if (id < 0) continue;
            // Only a choice that walked past the character taken can change.
            for (auto& [g, c] : elecciones) {
                Orden& orden = *ordenes.at(g);
                if (orden.posicion(id) <= vistos[g]) c = elige(orden, tomado, vistos[g]);
            }
        }
        for (const auto& [g, c] : elecciones)
            if (!c.grupo.empty()) dudosos[{f, g}] = c.grupo;
        for (std::uint32_t g : gemelos) {
            Orden& orden = *ordenes.at(g);
            const int grupo = grupos_ref()[orden.front().second];
            if (grupo < 0) continue;
            // The free members of the group, nearest first.
            std::vector<std::pair<double, int>> cerca;
            for (int id = 0; id < static_cast<int>(orden.size()); ++id)
                if (grupos_ref()[id] == grupo && !tomado[id]) cerca.emplace_back(orden.de(id), id);
            std::sort(cerca.begin(), cerca.end());
            std::vector<std::string> miembros;
            for (const auto& [dist, id] : cerca) miembros.push_back(caracteres_ref()[id]);
            if (!miembros.empty()) dudosos[{f, g}] = miembros;
        }
    }

    // The class of what each glyph of each font stands for as far as known
    // now (the table's or the outline's character; "other" when unknown),
    // and of a page character: its glyph's, or its own text's when it is no
    // glyph of a known font.
    std::vector<std::vector<Clase>> clases(fuentes.size());
    auto clasifica = [&] {
        for (std::size_t f = 0; f < fuentes.size(); ++f) {
            auto& c = clases[f];
            c.assign(fuentes[f].hashes.size(), Clase::otra);
            for (std::size_t g = 0; g < c.size(); ++g) {
                if (const std::string* t = fuentes[f].de_la_tabla[g]) {
                    c[g] = clase_de(*t);
                } else {
                    auto it = asignado.find({static_cast<int>(f), static_cast<std::uint32_t>(g)});
                    if (it != asignado.end()) c[g] = clase_de(it->second);
                }
            }
        }
    };
    auto clase_en = [&](const pdf::Char& c, const Clave& k) {
        if (k.fuente < 0) return clase_de(c.text);
        const auto& cf = clases[k.fuente];
        return k.glifo < cf.size() ? cf[k.glifo] : Clase::otra;
    };
    // Per font, per glyph: a flag, sized to the font's glyphs.
    auto marcas_de = [&](auto&& marcado) {
        std::vector<std::vector<char>> out(fuentes.size());
        for (std::size_t f = 0; f < fuentes.size(); ++f) {
            out[f].assign(fuentes[f].hashes.size(), 0);
            for (std::size_t g = 0; g < out[f].size(); ++g)
                out[f][g] = marcado(Clave{static_cast<int>(f), static_cast<std::uint32_t>(g)}) ? 1 : 0;
        }
        return out;
    };
    auto marcado = [](const std::vector<std::vector<char>>& m, const Clave& k) {
        return k.fuente >= 0 && k.glifo < m[k.fuente].size() && m[k.fuente][k.glifo];
    };

    // The company each doubtful glyph keeps across the document.
    if (!dudosos.empty()) {
        clasifica();
        const auto es_dudoso = marcas_de([&](const Clave& k) { return dudosos.count(k) > 0; });
        std::map<Clave, std::map<Clase, int>> compania;
        for (std::size_t n = 0; n < paginas.size(); ++n) {
            if (!paginas[n].monex) continue;
            const auto& cs = paginas[n].page.chars;
            const auto& m = marcas[n];
            for (std::size_t i = 0; i < cs.size(); ++i) {
                if (!marcado(es_dudoso, m[i])) continue;
                auto& cuenta = compania[m[i]];
                if (i > 0 && contiguos(cs[i - 1], cs[i])) ++cuenta[clase_en(cs[i - 1], m[i - 1])];
                if (i + 1 < cs.size() && contiguos(cs[i], cs[i + 1])) ++cuenta[clase_en(cs[i + 1], m[i + 1])];
            }
        }
        std::map<std::pair<int, std::string>, std::vector<Clave>> por_caracter;
        for (const auto& [k, grupo] : dudosos) {
            std::string c = por_compania(grupo, compania[k]);
            if (!c.empty()) por_caracter[{k.fuente, c}].push_back(k);
        }
        // Two glyphs of one font that the company would make one character
        // stay unknown: one of them would be wrong.
        for (const auto& [fc, claves] : por_caracter)
            if (claves.size() == 1) asignado[claves[0]] = fc.second;
    }

    // One glyph is one character everywhere, so its company across the
    // document checks what the outline said: a letter that lives among
    // numbers gives way to the nearest free digit of its outline (or "?"), a
    // digit that lives among letters gives way to "?", a capital that lives
    // inside words of small letters and a small letter that lives inside
    // words of capitals give way to their other case (when free and near
    // enough) or to "?".
    struct Vecinos {
        std::array<int, 4> lados{};  // by Clase
        int ocurrencias = 0, entre_minusculas = 0, entre_mayusculas = 0;
        int de(Clase c) const { return lados[static_cast<int>(c)]; }
    };
    std::map<Clave, Vecinos> compania;
    {
        clasifica();
        const auto leido = marcas_de([&](const Clave& k) { return asignado.count(k) || ordenes_de.count(k); });
        std::vector<std::vector<Vecinos>> vecinos(fuentes.size());
        for (std::size_t f = 0; f < fuentes.size(); ++f) vecinos[f].resize(fuentes[f].hashes.size());
        for (std::size_t n = 0; n < paginas.size(); ++n) {
            if (!paginas[n].monex) continue;
            const auto& cs = paginas[n].page.chars;
            const auto& m = marcas[n];
            for (std::size_t i = 0; i < cs.size(); ++i) {
                const Clave& k = m[i];
                if (!marcado(leido, k)) continue;
                Vecinos& v = vecinos[k.fuente][k.glifo];
                ++v.ocurrencias;
                Clase antes = Clase::otra, despues = Clase::otra;
                if (i > 0 && contiguos(cs[i - 1], cs[i])) ++v.lados[static_cast<int>(antes = clase_en(cs[i - 1], m[i - 1]))];
                if (i + 1 < cs.size() && contiguos(cs[i], cs[i + 1]))
                    ++v.lados[static_cast<int>(despues = clase_en(cs[i + 1], m[i + 1]))];
                if (antes == Clase::minuscula && despues == Clase::minuscula) ++v.entre_minusculas;
                if (antes == Clase::mayuscula && despues == Clase::mayuscula) ++v.entre_mayusculas;
            }
        }
        for (std::size_t f = 0; f < fuentes.size(); ++f)
            for (std::size_t g = 0; g < vecinos[f].size(); ++g)
                if (vecinos[f][g].ocurrencias > 0)
                    compania.emplace(Clave{static_cast<int>(f), static_cast<std::uint32_t>(g)}, vecinos[f][g]);
        auto libre = [&](const Clave& k, const std::string& c) {
            for (const auto& [k2, c2] : asignado)
                if (k2.fuente == k.fuente && k2.glifo != k.glifo && c2 == c) return false;
            for (const std::string* t : fuentes[k.fuente].de_la_tabla)
                if (t && *t == c) return false;
            return true;
        };
        auto distancia_a = [&](const Clave& k, const std::string& c) {
            auto o = ordenes_de.find(k);
            return o == ordenes_de.end() ? std::numeric_limits<double>::infinity() : o->second.de(id_de(c));
        };
        const auto& nombres = caracteres_ref();
        auto es_digito_id = [&](int id) {
            const std::string& c = nombres[id];
            return c.size() == 1 && c[0] >= '0' && c[0] <= '9';
        };
        for (auto& [k, v] : compania) {
            if (!asignado.count(k)) {
                // Unknown to the outline alone: among numbers, the nearest
                // free digit when it is near enough.
                const int digitos = v.de(Clase::digito);
                const int letras = v.de(Clase::mayuscula) + v.de(Clase::minuscula);
                auto o = ordenes_de.find(k);
                if (o == ordenes_de.end() || o->second.empty() || digitos == 0 || digitos < 2 * letras) continue;
                Orden& orden = o->second;
                double dist = 0;
                const int id = primero(orden, [&, k = k](int i) { return es_digito_id(i) && libre(k, nombres[i]); }, dist);
                if (id >= 0 && dist <= kMaxDistancia && kRazonDigito * dist <= orden.front().first)
                    asignado[k] = nombres[id];
                continue;
            }
            const std::string actual = asignado[k];
            const Clase clase = clase_de(actual);
            const bool es_digito = actual.size() == 1 && actual[0] >= '0' && actual[0] <= '9';
            const bool es_letra = clase == Clase::mayuscula || clase == Clase::minuscula;
            const int digitos = v.de(Clase::digito);
            const int letras = v.de(Clase::mayuscula) + v.de(Clase::minuscula);
            const double propia = distancia_a(k, actual);
            if (es_letra && digitos > 0 && digitos >= 2 * letras) {
                std::string digito;
                double dist = 0;
                if (auto o = ordenes_de.find(k); o != ordenes_de.end()) {
                    const int id =
                        primero(o->second, [&, k = k](int i) { return es_digito_id(i) && libre(k, nombres[i]); }, dist);
                    if (id >= 0 && kRazonDigito * dist <= propia) digito = nombres[id];
                }
                if (digito.empty()) asignado.erase(k);
                else asignado[k] = digito;
            } else if (es_digito && letras > 0 && letras >= 2 * digitos) {
                asignado.erase(k);
            } else if (clase == Clase::mayuscula && v.ocurrencias > 0 && 3 * v.entre_minusculas >= 2 * v.ocurrencias) {
                std::string minuscula = unicode::lower(actual);
                if (minuscula != actual && libre(k, minuscula) && kRazonDigito * distancia_a(k, minuscula) <= propia)
                    asignado[k] = minuscula;
                else
                    asignado.erase(k);
            } else if (clase == Clase::minuscula && v.ocurrencias > 0 && 3 * v.entre_mayusculas >= 2 * v.ocurrencias) {
                std::string mayuscula = unicode::upper(actual);
                if (mayuscula != actual && libre(k, mayuscula) && kRazonDigito * distancia_a(k, mayuscula) <= propia)
                    asignado[k] = mayuscula;
                else
                    asignado.erase(k);
            }
        }
    }

    // Two readings of one font that the outlines would rather have the other
    // way round (the two distances summed are smaller crossed) are both
    // refused: one glyph took the other's character and the other was left
    // the nearest free one. (The "5" of geometric bold faces is nearer to
    // "6" than their own "6", which was then read "5".) Shapes of one group
    // are told apart by their company, not by their outlines.
    {
        struct Leida {
            Clave clave;
            int id;     // the character read
            Orden* a;   // its distances
        };
        std::vector<Leida> leidas;  // in the order of the keys: by font
        for (const auto& [k, c] : asignado) {
            auto o = ordenes_de.find(k);
            const int id = id_de(c);
            if (o == ordenes_de.end() || id < 0) continue;
            leidas.push_back({k, id, &o->second});
        }
        const auto& grupos = grupos_ref();
        std::vector<Clave> cruzados;
        for (std::size_t i = 0; i < leidas.size(); ++i)
            for (std::size_t j = i + 1; j < leidas.size() && leidas[j].clave.fuente == leidas[i].clave.fuente; ++j) {
                const Leida& a = leidas[i];
                const Leida& b = leidas[j];
                if (a.id == b.id || (grupos[a.id] >= 0 && grupos[a.id] == grupos[b.id])) continue;
                // The bounds settle most pairs without measuring.
                const double propias = a.a->de(a.id) + b.a->de(b.id);
                if (a.a->cota(b.id) + b.a->cota(a.id) >= propias) continue;
                if (a.a->de(b.id) + b.a->de(a.id) < propias) {
                    cruzados.push_back(a.clave);
                    cruzados.push_back(b.clave);
                }
            }
        for (const Clave& k : cruzados) asignado.erase(k);
    }

    // A reading is refused when a glyph of the same font that stays unknown
    // is clearly nearer to that character, has it among its own near readings
    // and keeps a company that does not rule it out: that glyph may well be
    // the character, and then the reading would be wrong. ("T" in geometric
    // faces otherwise took the "I" of an "I" the company could not tell from
    // "l".) Refusing one reading may leave another glyph unknown: repeated
    // until nothing changes.
    for (bool cambia = true; cambia;) {
        cambia = false;
        for (auto it = asignado.begin(); it != asignado.end();) {
            const auto propio = ordenes_de.find(it->first);
            const int id = id_de(it->second);
            const double propia =
                propio == ordenes_de.end() ? std::numeric_limits<double>::infinity() : propio->second.de(id);
            bool dudoso = false;
            if (propio != ordenes_de.end() && id >= 0)
                for (auto& [k, orden] : ordenes_de) {
                    if (k.fuente != it->first.fuente || asignado.count(k)) continue;
                    if (orden.empty()) continue;
                    // A glyph whose company rules the character out is no rival.
                    if (auto v = compania.find(k); v != compania.end()) {
                        const int digitos = v->second.de(Clase::digito);
                        const int letras = v->second.de(Clase::mayuscula) + v->second.de(Clase::minuscula);
                        const Clase clase = clase_de(it->second);
                        if (clase == Clase::digito && letras > 0 && letras >= 2 * digitos) continue;
                        if ((clase == Clase::mayuscula || clase == Clase::minuscula) && digitos > 0 && digitos >= 2 * letras)
                            continue;
                    }
                    if (orden.cota(id) > kRazon * propia) continue;
                    const double dist = orden.de(id);
                    if (dist <= kRazon * propia && kRazonGrupo * dist <= orden.front().first) {
                        dudoso = true;
                        break;
                    }
                }
            if (dudoso) {
                it = asignado.erase(it);
                cambia = true;
            } else {
                ++it;
            }
        }
    }

    // The table of this document: the layers, then what the outlines said.
    TablaGlifos tabla = glifos;
    std::map<std::string, std::string> reconocidos;
    for (const auto& [k, c] : asignado) {
        const std::string& h = fuentes[k.fuente].hashes[k.glifo];
        tabla.agrega(h, c);
        reconocidos.emplace(h, c);
    }
    // Every page rewritten with the glyph-index tables of its fonts, built
    // once per font program (a page whose font of the same name carries
    // other bytes gets its own).
    std::vector<TablaGid> por_fuente(fuentes.size());
    for (std::size_t f = 0; f < fuentes.size(); ++f)
        for (std::size_t g = 0; g < fuentes[f].hashes.size(); ++g)
            if (const std::string* c = tabla.busca(fuentes[f].hashes[g]))
                por_fuente[f].emplace(static_cast<std::uint32_t>(g), *c);
    for (PaginaMonex& p : paginas) {
        if (!p.monex) continue;
        std::vector<TablaGid> propias(p.fuentes.size());
        std::vector<std::pair<std::string_view, const TablaGid*>> tablas;
        for (std::size_t i = 0; i < p.fuentes.size(); ++i) {
            const pdf::EmbeddedFont& f = p.fuentes[i];
            auto it = indice.find(f.name);
            if (it != indice.end() && *fuentes[it->second].programa == f.program) {
                tablas.emplace_back(f.name, &por_fuente[it->second]);
                continue;
            }
            try {
                propias[i] = _tabla_gid(
                    std::string_view(reinterpret_cast<const char*>(f.program.data()), f.program.size()), tabla);
            } catch (const std::exception&) {
                propias[i].clear();
            }
            tablas.emplace_back(f.name, &propias[i]);
        }
        decodifica_pagina(p.page, tablas);
    }
    return reconocidos;
}

}  // namespace quelmora::monex
