// UTF-8 inside the program, UTF-16 at the Win32 edge.
#pragma once
#include <windows.h>

#include <filesystem>
#include <string>
#include <string_view>

namespace quelmora::platform {

// The first call only measures and the second fills, so n must come from the same input. Empty
// text returns early because the API fails on a zero length. With flags 0, malformed bytes become
// U+FFFD instead of an error.
inline std::wstring widen(std::string_view s) {
    if (s.empty()) return {};
    int n = MultiByteToWideChar(CP_UTF8, 0, s.data(), int(s.size()), nullptr, 0);
    std::wstring out(std::size_t(n), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, s.data(), int(s.size()), out.data(), n);
    return out;
}

// Measured, then filled, as in widen; an unpaired surrogate comes out as U+FFFD.
inline std::string narrow(std::wstring_view w) {
    if (w.empty()) return {};
    int n = WideCharToMultiByte(CP_UTF8, 0, w.data(), int(w.size()), nullptr, 0, nullptr, nullptr);
    std::string out(std::size_t(n), '\0');
    WideCharToMultiByte(CP_UTF8, 0, w.data(), int(w.size()), out.data(), n, nullptr, nullptr);
    return out;
}

}  // namespace quelmora::platform
