// Byte-preserving names and the cut to the file system's length limit.
#include "vault/nombres.h"

#include <cstdio>

#include "core/unicode.h"
#include "vault/files.h"

namespace quelmora::vault {

namespace {

// Carries names between raw bytes and code points without losing a byte, and shortens them by
// whole characters. decodificar_nombre walks the bytes with secuencia and gives each byte outside
// valid UTF-8 a code point of its own; codificar_nombre undoes that. The display, lower-case and
// cutting functions work on this decoded form and encode again at the end. Length is measured on
// the encoded name, because the limit applies to what is stored.
constexpr char32_t BYTE_SUELTO = 0xDC00;

bool continuacion(unsigned char c, unsigned char lo = 0x80, unsigned char hi = 0xBF) { return c >= lo && c <= hi; }

// Length of the valid UTF-8 sequence at `i` (0 when the byte there starts none).
std::size_t secuencia(std::string_view s, std::size_t i) {
    const auto at = [&](std::size_t k) { return static_cast<unsigned char>(s[k]); };
    const unsigned char c = at(i);
    const std::size_t resto = s.size() - i;
    if (c < 0x80) return 1;
    if (c >= 0xC2 && c <= 0xDF) return resto >= 2 && continuacion(at(i + 1)) ? 2 : 0;
    if (c >= 0xE0 && c <= 0xEF) {
        if (resto < 3) return 0;
        // E0 needs A0 or more next, or the form would be overlong; ED stops at 9F, which shuts out
        // surrogates. So ED B2 80, which would spell U+DC80, becomes three separate stray bytes
        // and cannot be confused with the mark for byte 80.
        const unsigned char lo = c == 0xE0 ? 0xA0 : 0x80, hi = c == 0xED ? 0x9F : 0xBF;
        return continuacion(at(i + 1), lo, hi) && continuacion(at(i + 2)) ? 3 : 0;
    }
    if (c >= 0xF0 && c <= 0xF4) {
        if (resto < 4) return 0;
        const unsigned char lo = c == 0xF0 ? 0x90 : 0x80, hi = c == 0xF4 ? 0x8F : 0xBF;
        return continuacion(at(i + 1), lo, hi) && continuacion(at(i + 2)) && continuacion(at(i + 3)) ? 4 : 0;
    }
    return 0;
}

// The range starts at 0x80 because a byte below that is a whole sequence by itself and never
// becomes a stray one.
bool byte_suelto(char32_t c) { return c >= BYTE_SUELTO + 0x80 && c <= BYTE_SUELTO + 0xFF; }

}  // namespace

std::u32string decodificar_nombre(std::string_view nombre) {
    std::u32string out;
    for (std::size_t i = 0; i < nombre.size();) {
        const std::size_t n = secuencia(nombre, i);
        if (n == 0) {
            out.push_back(BYTE_SUELTO + static_cast<unsigned char>(nombre[i]));
            // Only one byte is skipped, so a valid sequence starting right after a stray byte is
            // still found.
            ++i;
            continue;
        }
        out += unicode::decode(nombre.substr(i, n));
        i += n;
    }
    return out;
}

std::string codificar_nombre(std::u32string_view caracteres) {
    std::string out;
    for (char32_t c : caracteres) {
        if (byte_suelto(c))
            out.push_back(static_cast<char>(c - BYTE_SUELTO));
        else
            out += unicode::encode(c);
    }
    return out;
}

std::string texto_legible(std::string_view nombre) {
    std::string out;
    for (char32_t c : decodificar_nombre(nombre)) {
        if (byte_suelto(c)) {
            char buf[8];
            std::snprintf(buf, sizeof buf, "\\x%02X", unsigned(c - BYTE_SUELTO));
            out += buf;
        } else {
            out += unicode::encode(c);
        }
    }
    return out;
}

std::string minusculas_nombre(std::string_view nombre) {
    std::string out;
    for (char32_t c : decodificar_nombre(nombre))
        out += byte_suelto(c) ? codificar_nombre(std::u32string(1, c)) : unicode::lower(unicode::encode(c));
    return out;
}

std::string recortar_nombre(std::string_view nombre, std::size_t reserva) {
    // A name that already fits comes back untouched, even with dots or blanks at its end.
    if (unidades_de_nombre(nombre) + reserva <= NOMBRE_MAX) return std::string(nombre);
    std::u32string u = decodificar_nombre(nombre);
    while (!u.empty() && unidades_de_nombre(codificar_nombre(u)) + reserva > NOMBRE_MAX) u.pop_back();
    while (!u.empty() && (u.back() == U' ' || u.back() == U'.')) u.pop_back();
    // May be empty, when `reserva` alone uses up the limit or only blanks and dots are left.
    return codificar_nombre(u);
}

std::string recortar_archivo(std::string_view archivo, std::string_view agregado) {
    const std::size_t punto = archivo.rfind('.');
    // A dot in first place starts no extension: ".pdf" is all stem.
    const bool con_extension = punto != std::string_view::npos && punto > 0;
    const std::string_view stem = con_extension ? archivo.substr(0, punto) : archivo;
    const std::string_view ext = con_extension ? archivo.substr(punto) : std::string_view();
    // Both tails are set aside before the cut, so only the stem shrinks: "mayo.pdf" with " (2)"
    // gives "mayo (2).pdf".
    const std::size_t extra = unidades_de_nombre(agregado) + unidades_de_nombre(ext);
    return recortar_nombre(stem, extra) + std::string(agregado) + std::string(ext);
}

}  // namespace quelmora::vault
