// Links every library of the Windows build and exercises each a little; run under
// Wine by scripts/check-windows-deps. One line per library, "FAIL" on a fault.
#include <CLI/CLI.hpp>
#include <curl/curl.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include <mupdf/fitz.h>
#include <nlohmann/json.hpp>
#include <pcre2.h>
#include <pugixml.hpp>
#include <utf8proc.h>
#include <xlsxwriter.h>

#include <windows.h>
#include <bcrypt.h>

#include <cstdio>
#include <cstring>
#include <string>

// Puts each library through a small operation with a checkable result, so that a library which
// links but misbehaves shows up. The checks share this counter through report, which prints one
// line per result and adds to it on failure. A reported failure does not stop the checks after it;
// main turns the final count into the exit code.
static int failures = 0;

static void report(const char* name, bool ok, const std::string& detail) {
  std::printf("%-12s %s %s\n", name, ok ? "ok  " : "FAIL", detail.c_str());
  if (!ok) ++failures;
}

static void check_mupdf(const char* pdf) {
  fz_context* ctx = fz_new_context(nullptr, nullptr, FZ_STORE_DEFAULT);
  if (!ctx) { report("mupdf", false, "no context"); return; }
  int pages = -1;
  std::string text;
  fz_document* doc = nullptr;
  // fz_try is built on setjmp. Without fz_var, the value given to doc inside the block could be
  // lost after an error, and fz_always would drop the wrong pointer.
  fz_var(doc);
  fz_try(ctx) {
    // Must come before fz_open_document, which otherwise knows no document formats.
    fz_register_document_handlers(ctx);
    doc = fz_open_document(ctx, pdf);
    pages = fz_count_pages(ctx, doc);
    fz_page* page = fz_load_page(ctx, doc, 0);
    fz_stext_page* st = fz_new_stext_page_from_page(ctx, page, nullptr);
    fz_buffer* buf = fz_new_buffer_from_stext_page(ctx, st);
    const char* s = fz_string_from_buffer(ctx, buf);
    // s points into buf, so the text is copied before the buffer is dropped; 40 bytes are enough
    // for the report.
    text.assign(s, std::strlen(s) < 40 ? std::strlen(s) : 40);
    // Keeps the report to one line per library.
    for (char& c : text) if (c == '\n') c = ' ';
    fz_drop_buffer(ctx, buf);
    fz_drop_stext_page(ctx, st);
    fz_drop_page(ctx, page);
  }
  // Runs after success and after an error alike; dropping a null doc is harmless if opening
  // failed.
  fz_always(ctx) { fz_drop_document(ctx, doc); }
  // The caught message lives in the context, so it is reported before the context is dropped.
  fz_catch(ctx) { report("mupdf", false, fz_caught_message(ctx)); fz_drop_context(ctx); return; }
  fz_drop_context(ctx);
  report("mupdf", pages > 0 && !text.empty(),
         std::string(FZ_VERSION) + ", " + std::to_string(pages) + " pages, \"" + text + "\"");
}

static void check_freetype() {
  FT_Library lib;
  if (FT_Init_FreeType(&lib)) { report("freetype", false, "init"); return; }
  FT_Int a, b, c;
  FT_Library_Version(lib, &a, &b, &c);
  FT_Done_FreeType(lib);
  report("freetype", true, std::to_string(a) + "." + std::to_string(b) + "." + std::to_string(c));
}

static void check_pcre2() {
  int err; PCRE2_SIZE off;
  // UTF with CASELESS lets Ó match ó, and UCP makes \b, \s and \d follow Unicode properties, so
  // the accented letter counts as part of the word.
  auto* re = pcre2_compile(reinterpret_cast<PCRE2_SPTR>("\\bDEPÓSITO\\s+\\d+"), PCRE2_ZERO_TERMINATED,
                           PCRE2_UTF | PCRE2_UCP | PCRE2_CASELESS, &err, &off, nullptr);
  if (!re) { report("pcre2", false, "compile"); return; }
  int jit = pcre2_jit_compile(re, PCRE2_JIT_COMPLETE);
  auto* md = pcre2_match_data_create_from_pattern(re, nullptr);
  const char* subject = "un depósito 123";
  // The pattern has no groups, so a match returns 1; no match or an error returns a negative
  // number.
  int rc = pcre2_match(re, reinterpret_cast<PCRE2_SPTR>(subject), std::strlen(subject), 0, 0, md, nullptr);
  pcre2_match_data_free(md);
  pcre2_code_free(re);
  char ver[32] = {};
  pcre2_config(PCRE2_CONFIG_VERSION, ver);
  // JIT is tested on its own because pcre2_match falls back to the interpreter without it, and the
  // match alone would hide its absence.
  report("pcre2", rc > 0 && jit == 0, std::string(ver) + ", JIT " + (jit == 0 ? "on" : "off") +
                                          ", caseless UTF match " + (rc > 0 ? "yes" : "no"));
}

static void check_utf8proc() {
  auto* out = utf8proc_NFKC_Casefold(reinterpret_cast<const utf8proc_uint8_t*>("DEPÓSITO"));
  std::string s(reinterpret_cast<char*>(out));
  // utf8proc allocates the result with malloc and leaves it to the caller to free; s already has
  // its own copy.
  std::free(out);
  report("utf8proc", s == "depósito", std::string(utf8proc_version()) + ", " + s);
}

static void check_pugixml() {
  pugi::xml_document doc;
  bool ok = doc.load_string("<c Total=\"1234.50\" Nombre=\"Peña\"/>");
  std::string n = doc.child("c").attribute("Nombre").value();
  report("pugixml", ok && n == "Peña", n);
}

static void check_json() {
  auto j = nlohmann::json::parse(R"({"cliente":"Peña","n":3})");
  report("json", j["n"] == 3, j.dump());
}

static void check_cli11() {
  CLI::App app{"check"};
  std::string v;
  app.add_option("--x", v);
  const char* argv[] = {"check", "--x", "ok"};
  app.parse(3, argv);
  report("cli11", v == "ok", CLI11_VERSION);
}

static void check_xlsxwriter(const char* path) {
  lxw_workbook* wb = workbook_new(path);
  if (!wb) { report("xlsxwriter", false, "workbook_new"); return; }
  lxw_worksheet* ws = workbook_add_worksheet(wb, "Movimientos");
  worksheet_write_string(ws, 0, 0, "Depósito", nullptr);
  worksheet_write_number(ws, 0, 1, 1e20, nullptr);
  worksheet_write_number(ws, 0, 2, 1234.5, nullptr);
  // The file is written here, so an unusable path shows up in this result and not in the earlier
  // calls. Closing also frees the workbook.
  lxw_error e = workbook_close(wb);
  report("xlsxwriter", e == LXW_NO_ERROR, std::string(LXW_VERSION) + ", wrote " + path);
}

static void check_curl() {
  curl_global_init(CURL_GLOBAL_DEFAULT);
  const curl_version_info_data* v = curl_version_info(CURLVERSION_NOW);
  // Passes only when curl's TLS comes from Schannel; a build with another backend fails even if it
  // works. ssl_version is null in a build without TLS.
  bool schannel = v->ssl_version && std::strstr(v->ssl_version, "Schannel");
  report("curl", schannel, curl_version());
  curl_global_cleanup();
}

static void check_cng() {
  BCRYPT_ALG_HANDLE alg;
  unsigned char hash[32];
  NTSTATUS st = BCryptOpenAlgorithmProvider(&alg, BCRYPT_SHA256_ALGORITHM, nullptr, 0);
  if (st == 0) {
    // The null secret of length 0 asks for a plain hash, not a keyed one.
    st = BCryptHash(alg, nullptr, 0, (PUCHAR) "abc", 3, hash, sizeof hash);
    BCryptCloseAlgorithmProvider(alg, 0);
  }
  char hex[65];
  // Each byte takes two digits plus a terminator that the next byte overwrites: byte 1 starts at
  // hex + 2. The last terminator lands at index 64, hence the 65 characters.
  for (int i = 0; i < 32; ++i) std::snprintf(hex + 2 * i, 3, "%02x", hash[i]);
  report("bcrypt", st == 0 && std::strcmp(hex, "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad") == 0,
         std::string("SHA-256(abc) ") + hex);
}

// The arguments as UTF-8, from the UTF-16 command line (the narrow argv would have
// gone through the ANSI code page and lost accented letters).
static std::string utf8_argument(int i) {
  int n = 0;
  wchar_t** w = CommandLineToArgvW(GetCommandLineW(), &n);
  std::string out;
  if (w && i < n) {
    // With -1 as input length the count includes the terminator: "Peña" gives 6 for its 5 bytes,
    // so the string is sized to len - 1.
    int len = WideCharToMultiByte(CP_UTF8, 0, w[i], -1, nullptr, 0, nullptr, nullptr);
    out.resize(len > 0 ? len - 1 : 0);
    // The second call writes its terminator over the string's own. An empty argument has len 1 and
    // needs no conversion.
    if (len > 1) WideCharToMultiByte(CP_UTF8, 0, w[i], -1, out.data(), len, nullptr, nullptr);
  }
  // The argument array is a single block that must be released with LocalFree, which accepts null.
  LocalFree(w);
  return out;
}

int main(int argc, char**) {
  if (argc < 3) { std::fprintf(stderr, "usage: deps_check FILE.pdf OUT.xlsx\n"); return 2; }
  // The report lines are UTF-8; without this the console would show their accented letters in its
  // own code page.
  SetConsoleOutputCP(CP_UTF8);
  const std::string pdf = utf8_argument(1), xlsx = utf8_argument(2);
  check_freetype();
  check_mupdf(pdf.c_str());
  check_pcre2();
  check_utf8proc();
  check_pugixml();
  check_json();
  check_cli11();
  check_xlsxwriter(xlsx.c_str());
  check_curl();
  check_cng();
  return failures == 0 ? 0 : 1;
}
