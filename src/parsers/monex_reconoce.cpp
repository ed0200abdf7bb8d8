// Document-wide rewrite of Monex pages, with glyphs outside the table
// recognised from their outlines.
#include "parsers/monex_reconoce.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H
#include FT_BBOX_H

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

// Resolution of the drawing before it is reduced to kLado cells.
constexpr int kSobremuestreo = 3;

std::uint8_t hex(char c) { return static_cast<std::uint8_t>(c <= '9' ? c - '0' : c - 'a' + 10); }

using Forma = std::array<float, kLado * kLado>;

// The shape smoothed with a 3x3 binomial kernel: small shifts and stroke
// weights of one typeface against another weigh less than the structure.
Forma suaviza(const Dibujo& d) {
    Forma out{};
    constexpr float k[3] = {1, 2, 1};
    for (int y = 0; y < kLado; ++y)
        for (int x = 0; x < kLado; ++x) {
            float suma = 0, peso = 0;
            for (int dy = -1; dy <= 1; ++dy)
                for (int dx = -1; dx <= 1; ++dx) {
                    int yy = y + dy, xx = x + dx;
                    if (yy < 0 || yy >= kLado || xx < 0 || xx >= kLado) continue;
                    float w = k[dy + 1] * k[dx + 1];
                    suma += w * d.forma[yy * kLado + xx];
                    peso += w;
                }
            out[y * kLado + x] = suma / peso / 15.0f;
        }
    return out;
}

// Means of the 4 x 4 blocks of a shape: their RMS difference is a lower
// bound of the shape's, cheap enough to rule most references out first.
using Bloques = std::array<float, 16>;
Bloques bloques_de(const Forma& f) {
    Bloques b{};
    for (int y = 0; y < kLado; ++y)
        for (int x = 0; x < kLado; ++x) b[(y / 4) * 4 + x / 4] += f[y * kLado + x] / 16.0f;
    return b;
}

struct RefDibujo {
    std::string caracter;
    Dibujo dibujo;
    Forma suave;
    Bloques bloques;
    std::size_t id = 0;  // index of the character in caracteres_ref()
};

std::vector<std::string>& caracteres_ref() {
    static std::vector<std::string> c;
    return c;
}

const std::vector<RefDibujo>& referencias() {
    static const std::vector<RefDibujo> refs = [] {
        std::vector<RefDibujo> out;
        for (const Referencia& r : kReferencias) {
            if (!*r.tipografia) continue;
            RefDibujo d{unicode::encode(r.caracter), {}, {}, {}};
            d.dibujo.vacio = false;
            d.dibujo.x0 = r.x0, d.dibujo.x1 = r.x1, d.dibujo.y0 = r.y0, d.dibujo.y1 = r.y1;
            for (int i = 0; i < kLado * kLado && r.forma[i]; ++i) d.dibujo.forma[i] = hex(r.forma[i]);
            d.suave = suaviza(d.dibujo);
            d.bloques = bloques_de(d.suave);
            auto& nombres = caracteres_ref();
            auto at = std::find(nombres.begin(), nombres.end(), d.caracter);
            d.id = static_cast<std::size_t>(at - nombres.begin());
            if (at == nombres.end()) nombres.push_back(d.caracter);
            out.push_back(std::move(d));
        }
        return out;
    }();
    return refs;
}

// Distances beyond this decide nothing (every threshold lies below it): the
// sum stops there and gives a value past it.
constexpr double kCorte = 0.8;

// The distance, or a lower bound of it when that is already at least `hasta`
// (no smaller than a distance known for the same character, or kCorte).
double distancia(const Dibujo& a, const Forma& fa, const Bloques& ba, const RefDibujo& r, double hasta) {
    const Dibujo& b = r.dibujo;
    const Forma& fb = r.suave;
    double geo = kPesoGeometria *
                 (std::abs(a.y0 - b.y0) + std::abs(a.y1 - b.y1) + 0.5 * std::abs((a.x1 - a.x0) - (b.x1 - b.x0))) /
                 1000.0;
    if (geo >= hasta) return geo;
    double cota = 0;
    for (int i = 0; i < 16; ++i) {
        double d = static_cast<double>(ba[i]) - r.bloques[i];
        cota += d * d;
    }
    cota = std::sqrt(cota / 16) + geo;
    if (cota >= hasta) return cota;
    if (geo > kCorte) return geo;
    const double tope = (kCorte - geo) * (kCorte - geo) * (kLado * kLado);
    double suma = 0;
    for (int fila = 0; fila < kLado; ++fila) {
        for (int i = fila * kLado; i < (fila + 1) * kLado; ++i) {
            double d = static_cast<double>(fa[i]) - fb[i];
            suma += d * d;
        }
        if (suma > tope) return kCorte + 1e-6;
    }
    return std::sqrt(suma / (kLado * kLado)) + geo;
}

// ---- Drawing --------------------------------------------------------------------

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
    std::u32string cps = unicode::decode(caracter);
    if (cps.size() != 1) return Clase::otra;
    char32_t c = cps[0];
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
    std::string fuente;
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

using Orden = std::vector<std::pair<double, std::string>>;

// Distance to each character (its nearest reference), nearest first.
Orden distancias(const Dibujo& d) {
    const Forma fd = suaviza(d);
    const Bloques bd = bloques_de(fd);
    const auto& refs = referencias();
    const auto& nombres = caracteres_ref();
    std::vector<double> mejor(nombres.size(), std::numeric_limits<double>::infinity());
    for (const RefDibujo& r : refs) {
        const double hasta = std::min(kCorte, mejor[r.id]);
        mejor[r.id] = std::min(mejor[r.id], distancia(d, fd, bd, r, hasta));
    }
    Orden orden;
    for (std::size_t i = 0; i < nombres.size(); ++i) orden.emplace_back(mejor[i], nombres[i]);
    std::sort(orden.begin(), orden.end());
    return orden;
}

bool en_grupo(const std::u32string& g, const std::string& s) {
    std::u32string cps = unicode::decode(s);
    return cps.size() == 1 && g.find(cps[0]) != std::u32string::npos;
}

// The choice among the characters not yet taken by another glyph of the font.
Candidatos elige(const Orden& todos, const std::set<std::string>& tomados) {
    Candidatos c;
    std::vector<const std::pair<double, std::string>*> orden;
    orden.reserve(todos.size());
    for (const auto& e : todos)
        if (!tomados.count(e.second)) orden.push_back(&e);
    if (orden.size() < 2) return c;
    c.mejor = orden[0]->second;
    c.distancia = orden[0]->first;
    c.segundo = orden[1]->second;
    c.siguiente = orden[1]->first;
    if (c.distancia > kMaxDistancia) return c;
    // A shape of a group with another member of the group close by is left
    // to the company even when it is nearer than the rest.
    bool grupo_cerca = false;
    for (const std::u32string& g : kGrupos)
        if (en_grupo(g, c.mejor))
            for (std::size_t i = 1; i < orden.size(); ++i)
                if (en_grupo(g, orden[i]->second) && kRazonGrupo * orden[i]->first <= c.distancia) grupo_cerca = true;
    if (!grupo_cerca && c.distancia <= kRazon * c.siguiente) {
        c.caracter = c.mejor;
        return c;
    }
    for (const std::u32string& g : kGrupos) {
        if (!en_grupo(g, c.mejor)) continue;
        double fuera = std::numeric_limits<double>::infinity();
        for (const auto* e : orden)
            if (!en_grupo(g, e->second)) {
                fuera = e->first;
                break;
            }
        if (c.distancia > kRazon * fuera) return c;  // another shape is as close: unknown
        for (const auto* e : orden)
            if (en_grupo(g, e->second) && kRazon * e->first <= c.distancia) c.grupo.push_back(e->second);
        return c;
    }
    return c;
}

}  // namespace

Candidatos reconoce(const Dibujo& d) {
    if (d.vacio) {
        Candidatos c;
        c.caracter = c.mejor = " ";
        return c;
    }
    return elige(distancias(d), {});
}

std::map<std::string, std::string> decodifica_documento(std::vector<PaginaMonex>& paginas,
                                                        const TablaGlifos& glifos) {
    // Glyph hashes of every font program, and the glyphs each font draws.
    std::map<std::string, std::vector<std::string>> hashes;  // font name -> hash by glyph
    std::map<std::string, const std::vector<std::uint8_t>*> programas;
    std::map<std::string, std::set<std::uint32_t>> usados;
    for (const PaginaMonex& p : paginas) {
        if (!p.monex) continue;
        for (const pdf::EmbeddedFont& f : p.fuentes) {
            if (hashes.count(f.name)) continue;
            try {
                hashes[f.name] = hashes_de_programa(
                    std::string_view(reinterpret_cast<const char*>(f.program.data()), f.program.size()));
            } catch (const std::exception&) {
                hashes[f.name] = {};
            }
            programas[f.name] = &f.program;
        }
        for (const pdf::Char& c : p.page.chars) {
            long g = glifo_de(c.text);
            if (g >= 0 && hashes.count(c.fontname)) usados[c.fontname].insert(static_cast<std::uint32_t>(g));
        }
    }

    // Outline recognition of the glyphs the table does not know. Within one
    // font each character has one glyph, so a character is offered to the
    // glyph it fits most clearly first and is then no longer free for the
    // others; what a font's own glyphs share (weight, proportions) thus
    // weighs on every glyph alike.
    std::map<Clave, std::string> asignado;             // by outline alone
    std::map<Clave, std::vector<std::string>> dudosos;  // left to the company
    std::map<Clave, Orden> ordenes_de;
    for (const auto& [fuente, gids] : usados) {
        const auto& hs = hashes[fuente];
        std::set<std::string> tomados;
        for (const std::string& h : hs)
            if (const std::string* t = glifos.busca(h)) tomados.insert(*t);
        std::vector<std::uint32_t> faltan;
        for (std::uint32_t g : gids)
            if (g < hs.size() && !glifos.busca(hs[g])) faltan.push_back(g);
        if (faltan.empty()) continue;
        const auto* prog = programas[fuente];
        auto dibujos = dibuja_glifos(std::string_view(reinterpret_cast<const char*>(prog->data()), prog->size()), faltan);
        std::map<std::uint32_t, Orden> ordenes;
        for (const auto& [g, d] : dibujos) {
            if (d.vacio) {
                asignado[{fuente, g}] = " ";
                continue;
            }
            ordenes.emplace(g, distancias(d));
            ordenes_de[{fuente, g}] = ordenes.at(g);
        }
        for (;;) {
            std::optional<std::uint32_t> elegido;
            Candidatos mejor;
            double razon = 2;
            for (const auto& [g, orden] : ordenes) {
                Candidatos c = elige(orden, tomados);
                if (c.caracter.empty()) continue;
                double r = c.siguiente > 0 ? c.distancia / c.siguiente : 0;
                if (!elegido || r < razon) elegido = g, mejor = c, razon = r;
            }
            if (!elegido) break;
            asignado[{fuente, *elegido}] = mejor.caracter;
            tomados.insert(mejor.caracter);
            ordenes.erase(*elegido);
        }
        for (const auto& [g, orden] : ordenes) {
            Candidatos c = elige(orden, tomados);
            if (!c.grupo.empty()) dudosos[{fuente, g}] = c.grupo;
        }
    }

    // The company each doubtful glyph keeps across the document.
    auto caracter_de = [&](const pdf::Char& c) -> std::string {
        long g = glifo_de(c.text);
        if (g < 0 || !hashes.count(c.fontname)) return c.text;
        const auto& hs = hashes[c.fontname];
        if (static_cast<std::size_t>(g) < hs.size())
            if (const std::string* t = glifos.busca(hs[g])) return *t;
        auto it = asignado.find({c.fontname, static_cast<std::uint32_t>(g)});
        return it == asignado.end() ? std::string() : it->second;
    };
    if (!dudosos.empty()) {
        std::map<Clave, std::map<Clase, int>> compania;
        for (const PaginaMonex& p : paginas) {
            if (!p.monex) continue;
            const auto& cs = p.page.chars;
            for (std::size_t i = 0; i < cs.size(); ++i) {
                long g = glifo_de(cs[i].text);
                if (g < 0) continue;
                Clave k{cs[i].fontname, static_cast<std::uint32_t>(g)};
                if (!dudosos.count(k)) continue;
                auto& cuenta = compania[k];
                if (i > 0 && contiguos(cs[i - 1], cs[i])) ++cuenta[clase_de(caracter_de(cs[i - 1]))];
                if (i + 1 < cs.size() && contiguos(cs[i], cs[i + 1])) ++cuenta[clase_de(caracter_de(cs[i + 1]))];
            }
        }
        std::map<std::pair<std::string, std::string>, std::vector<Clave>> por_caracter;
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
    // digit that lives among letters and a capital that lives inside words of
    // small letters give way to "?" or to their small letter.
    struct Vecinos {
        std::map<Clase, int> lados;
        int ocurrencias = 0, entre_minusculas = 0;
    };
    std::map<Clave, Vecinos> compania;
    {
        for (const PaginaMonex& p : paginas) {
            if (!p.monex) continue;
            const auto& cs = p.page.chars;
            for (std::size_t i = 0; i < cs.size(); ++i) {
                long g = glifo_de(cs[i].text);
                if (g < 0) continue;
                Clave k{cs[i].fontname, static_cast<std::uint32_t>(g)};
                if (!asignado.count(k) && !ordenes_de.count(k)) continue;
                Vecinos& v = compania[k];
                ++v.ocurrencias;
                Clase antes = Clase::otra, despues = Clase::otra;
                if (i > 0 && contiguos(cs[i - 1], cs[i])) ++v.lados[antes = clase_de(caracter_de(cs[i - 1]))];
                if (i + 1 < cs.size() && contiguos(cs[i], cs[i + 1]))
                    ++v.lados[despues = clase_de(caracter_de(cs[i + 1]))];
                if (antes == Clase::minuscula && despues == Clase::minuscula) ++v.entre_minusculas;
            }
        }
        auto libre = [&](const Clave& k, const std::string& c) {
            for (const auto& [k2, c2] : asignado)
                if (k2.fuente == k.fuente && k2.glifo != k.glifo && c2 == c) return false;
            for (const std::string& h : hashes[k.fuente])
                if (const std::string* t = glifos.busca(h); t && *t == c) return false;
            return true;
        };
        auto distancia_a = [&](const Clave& k, const std::string& c) {
            for (const auto& [dist, car] : ordenes_de[k])
                if (car == c) return dist;
            return std::numeric_limits<double>::infinity();
        };
        for (auto& [k, v] : compania) {
            if (!asignado.count(k)) {
                // Unknown to the outline alone: among numbers, the nearest
                // free digit when it is near enough.
                const int digitos = v.lados[Clase::digito];
                const int letras = v.lados[Clase::mayuscula] + v.lados[Clase::minuscula];
                const Orden& orden = ordenes_de[k];
                if (orden.empty() || digitos == 0 || digitos < 2 * letras) continue;
                for (const auto& [dist, c] : orden)
                    if (c.size() == 1 && c[0] >= '0' && c[0] <= '9' && libre(k, c)) {
                        if (dist <= kMaxDistancia && kRazonDigito * dist <= orden.front().first) asignado[k] = c;
                        break;
                    }
                continue;
            }
            const std::string actual = asignado[k];
            const Clase clase = clase_de(actual);
            const bool es_digito = actual.size() == 1 && actual[0] >= '0' && actual[0] <= '9';
            const bool es_letra = clase == Clase::mayuscula || clase == Clase::minuscula;
            const int digitos = v.lados[Clase::digito];
            const int letras = v.lados[Clase::mayuscula] + v.lados[Clase::minuscula];
            const double propia = distancia_a(k, actual);
            if (es_letra && digitos > 0 && digitos >= 2 * letras) {
                std::string digito;
                for (const auto& [dist, c] : ordenes_de[k])
                    if (c.size() == 1 && c[0] >= '0' && c[0] <= '9' && libre(k, c)) {
                        if (kRazonDigito * dist <= propia) digito = c;
                        break;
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
            }
        }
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
            double propia = std::numeric_limits<double>::infinity();
            if (propio != ordenes_de.end())
                for (const auto& [dist, car] : propio->second)
                    if (car == it->second) propia = dist;
            bool dudoso = false;
            if (propio != ordenes_de.end())
                for (const auto& [k, orden] : ordenes_de) {
                    if (k.fuente != it->first.fuente || asignado.count(k)) continue;
                    if (orden.empty()) continue;
                    // A glyph whose company rules the character out is no rival.
                    if (auto v = compania.find(k); v != compania.end()) {
                        auto& lados = v->second.lados;
                        const int digitos = lados[Clase::digito];
                        const int letras = lados[Clase::mayuscula] + lados[Clase::minuscula];
                        const Clase clase = clase_de(it->second);
                        if (clase == Clase::digito && letras > 0 && letras >= 2 * digitos) continue;
                        if ((clase == Clase::mayuscula || clase == Clase::minuscula) && digitos > 0 && digitos >= 2 * letras)
                            continue;
                    }
                    for (const auto& [dist, car] : orden)
                        if (car == it->second) {
                            if (dist <= kRazon * propia && kRazonGrupo * dist <= orden.front().first) dudoso = true;
                            break;
                        }
                    if (dudoso) break;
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
        const std::string& h = hashes[k.fuente][k.glifo];
        tabla.agrega(h, c);
        reconocidos.emplace(h, c);
    }
    for (PaginaMonex& p : paginas)
        if (p.monex) decodifica_pagina(p.page, p.fuentes, tabla);
    return reconocidos;
}

}  // namespace quelmora::monex
