// Reads a page's characters and filled rectangles through MuPDF: a run
// processor hooked to learn each glyph's code and font, and a device that
// receives the glyphs in drawing order.
#include "pdf/mupdf_reader.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <cstdio>
#include <string_view>


namespace quelmora::pdf::detail {
namespace {

// Descents of the standard fonts, from their AFM files (1/1000 em). The layout
// reference uses these instead of any FontDescriptor for these exact names.
struct StandardDescent {
    const char* name;
    // Negative values lie below the baseline. font_descent multiplies by 0.001, so Helvetica's
    // -207 becomes -0.207 of the font size.
    int descent;
};
constexpr StandardDescent STANDARD_DESCENTS[] = {
    {"Courier", -194},        {"Courier-Bold", -194},          {"Courier-BoldOblique", -194},
    {"Courier-Oblique", -194}, {"Helvetica", -207},            {"Helvetica-Bold", -207},
    {"Helvetica-BoldOblique", -207}, {"Helvetica-Oblique", -207}, {"Symbol", 0},
    {"Times-Bold", -217},     {"Times-BoldItalic", -217},      {"Times-Italic", -217},
    {"Times-Roman", -217},    {"ZapfDingbats", 0},
};

// Compares the whole name, so a subset name such as "ABCDEF+Helvetica" does not match and
// font_descent goes on to its FontDescriptor. Returns null when nothing matches.
const StandardDescent* standard_font(std::string_view name) {
    for (const auto& f : STANDARD_DESCENTS)
        if (name == f.name) return &f;
    return nullptr;
}

// One glyph announced by the content stream, waiting for the device.
struct QueuedGlyph {
    // Borrowed from the font descriptor and used as an identity: next_glyph compares this address
    // with the font of the device's text span.
    fz_font* font = nullptr;
    int gid = 0;
    int cid = 0;
    unsigned code = 0;
    float width = 0;   // advance in units of the font size
    float offset = 0;  // where the declared widths put the glyph, right of MuPDF's place (same units)
    // Index into FontTable::fonts, or -1 when the font was never registered; add_char then falls
    // back to what MuPDF knows of the font.
    int font_index = -1;
};

struct ReadState;

struct CharDevice {
    // Must stay the first member: the device callbacks get an fz_device* and cast it back to
    // CharDevice to reach the state.
    fz_device super;
    ReadState* state;
};

using TfOp = void (*)(fz_context*, pdf_processor*, const char*, pdf_font_desc*, float);
using StrOp = void (*)(fz_context*, pdf_processor*, char*, size_t);
using DquoteOp = void (*)(fz_context*, pdf_processor*, float, float, char*, size_t);
using TJOp = void (*)(fz_context*, pdf_processor*, pdf_obj*);
using VoidOp = void (*)(fz_context*, pdf_processor*);
using FormOp = void (*)(fz_context*, pdf_processor*, const char*, pdf_obj*, pdf_obj*);
using FloatOp = void (*)(fz_context*, pdf_processor*, float);
using MoveOp = void (*)(fz_context*, pdf_processor*, float, float);
using MatrixOp = void (*)(fz_context*, pdf_processor*, float, float, float, float, float, float);

// The processor's own operators, copied by install_hooks before it puts the hooks in their place.
// Each hook updates the reading state and then calls its entry here, so MuPDF still interprets the
// page as usual.
struct OriginalOps {
    TfOp Tf = nullptr;
    StrOp Tj = nullptr, squote = nullptr;
    DquoteOp dquote = nullptr;
    TJOp TJ = nullptr;
    VoidOp q = nullptr, Q = nullptr, BT = nullptr, Tstar = nullptr;
    FormOp Do_form = nullptr;
    FloatOp Tz = nullptr;
    MoveOp Td = nullptr, TD = nullptr;
    MatrixOp Tm = nullptr;
};

// The part of the text state that the hooks follow; saved by q and Q.
struct TextState {
    pdf_font_desc* font = nullptr;
    float size = 0;
    float scale = 1;  // Tz / 100
};

// Everything one read_page call shares between its two sides. The processor hooks follow the text
// state and append to the queue; the device callbacks take glyphs from the queue and write to the
// page. Both sides run on the same thread, interleaved, so the queue order has to stay the content
// stream's order.
struct ReadState {
    fz_context* ctx = nullptr;
    PageReadOptions options;
    FontTable* fonts = nullptr;
    GlyphPage* page = nullptr;
    OriginalOps ops;
    TextState text;
    std::vector<TextState> saved;             // q/Q
    float drift = 0;  // declared minus MuPDF advances since the last text positioning (text space)
    // Borrowed pointers; the last one is where register_font looks up a font's name. hook_Do_form
    // pushes and pops around each form.
    std::vector<pdf_obj*> resources;          // page, then nested forms
    std::vector<QueuedGlyph> queue;  // waiting from queue_head on
    std::size_t queue_head = 0;
    const fz_text* last_text = nullptr;       // kept, to count a text once
};

// The processor hooks have no room for user data: the reading in progress on
// this thread is reached through this pointer.
thread_local ReadState* t_state = nullptr;

// ---- fonts ----------------------------------------------------------------

std::string name_of(fz_context* ctx, pdf_obj* obj) {
    const char* s = pdf_to_name(ctx, obj);
    return s ? s : "";
}

// Returns the descent in units of the font size. Some files write it as a positive number, so the
// sign is forced: both 207 and -207 give -0.207. A missing descriptor or entry reads as 0.
double descriptor_descent(fz_context* ctx, pdf_obj* descriptor) {
    double d = pdf_to_real(ctx, pdf_dict_get(ctx, descriptor, PDF_NAME(Descent)));
    return (d > 0 ? -d : d) * 0.001;
}

// Type3: the lower y of the FontBBox times the FontMatrix's vertical scale.
double type3_descent(fz_context* ctx, pdf_obj* dict) {
    pdf_obj* descriptor = pdf_dict_get(ctx, dict, PDF_NAME(FontDescriptor));
    pdf_obj* bbox = descriptor ? pdf_dict_get(ctx, descriptor, PDF_NAME(FontBBox))
                               : pdf_dict_get(ctx, dict, PDF_NAME(FontBBox));
    pdf_obj* matrix = pdf_dict_get(ctx, dict, PDF_NAME(FontMatrix));
    // Adds the b and d entries of the matrix, so a matrix that carries its vertical scale in
    // either one works. With [0.001 0 0 0.001 0 0] and a lower y of -200 the descent is -0.2.
    double vscale = pdf_array_get_real(ctx, matrix, 1) + pdf_array_get_real(ctx, matrix, 3);
    return pdf_array_get_real(ctx, bbox, 1) * vscale;
}

// Chooses the source by font type, and the order matters: Type3 has its own glyph units, Type0
// keeps its descriptor on the descendant font, and a standard font name wins over any descriptor
// the file supplies. Without a dictionary the box starts at the baseline.
double font_descent(fz_context* ctx, pdf_obj* dict, const std::string& subtype, const std::string& base) {
    if (!dict) return 0;
    if (subtype == "Type3") return type3_descent(ctx, dict);
    if (subtype == "Type0") {
        pdf_obj* desc = pdf_array_get(ctx, pdf_dict_get(ctx, dict, PDF_NAME(DescendantFonts)), 0);
        return descriptor_descent(ctx, pdf_dict_get(ctx, desc, PDF_NAME(FontDescriptor)));
    }
    if (const auto* std_font = standard_font(base)) return std_font->descent * 0.001;
    return descriptor_descent(ctx, pdf_dict_get(ctx, dict, PDF_NAME(FontDescriptor)));
}

// Fills the widths of a font indexed by one-byte codes, with `factor` bringing them to 1/1000 em.
// Without a Widths array has_widths stays false, and declared_width then returns MuPDF's own
// advance, which leaves the drift unchanged.
void load_simple_widths(fz_context* ctx, pdf_obj* dict, LoadedFont& f, float factor) {
    pdf_obj* widths = pdf_dict_get(ctx, dict, PDF_NAME(Widths));
    if (!pdf_is_array(ctx, widths)) return;
    f.has_widths = true;
    f.first_char = pdf_dict_get_int(ctx, dict, PDF_NAME(FirstChar));
    int n = pdf_array_len(ctx, widths);
    f.simple_widths.resize(n);
    for (int i = 0; i < n; ++i) f.simple_widths[i] = pdf_array_get_real(ctx, widths, i) * factor;
    pdf_obj* descriptor = pdf_dict_get(ctx, dict, PDF_NAME(FontDescriptor));
    // Used for codes outside FirstChar and the array's length; 0 when the descriptor or the entry
    // is missing.
    f.default_width = pdf_dict_get_real(ctx, descriptor, PDF_NAME(MissingWidth)) * factor;
}

// /W of a CIDFont: "c [w1 w2 ...]" and "c_first c_last w" runs.
void load_cid_widths(fz_context* ctx, pdf_obj* cidfont, LoadedFont& f) {
    pdf_obj* dw = pdf_dict_get(ctx, cidfont, PDF_NAME(DW));
    // 1000, one full em, is the PDF default when the font has no DW. has_widths is set even
    // without a W array, because this default already counts as a declared width.
    f.default_width = dw ? pdf_to_real(ctx, dw) : 1000;
    f.has_widths = true;
    pdf_obj* w = pdf_dict_get(ctx, cidfont, PDF_NAME(W));
    int n = pdf_array_len(ctx, w);
    // Example: [1 [500 600] 10 12 700] gives CID 1 = 500 and CID 2 = 600 from the first two items,
    // then 700 for CIDs 10 to 12 from the next three. A CID listed twice keeps the later width.
    for (int i = 0; i + 1 < n;) {
        int first = pdf_array_get_int(ctx, w, i);
        pdf_obj* next = pdf_array_get(ctx, w, i + 1);
        if (pdf_is_array(ctx, next)) {
            int m = pdf_array_len(ctx, next);
            for (int k = 0; k < m; ++k) f.cid_widths[first + k] = pdf_array_get_real(ctx, next, k);
            i += 2;
        } else {
            // A range cut off before its width is dropped; what was read before it stays.
            if (i + 2 >= n) break;
            int last = pdf_to_int(ctx, next);
            float width = pdf_array_get_real(ctx, w, i + 2);
            // The limit keeps a damaged range, such as 0 to 1000000000, from filling the map: it
            // stops after 65536 entries.
            for (int c = first; c <= last && c - first < 65536; ++c) f.cid_widths[c] = width;
            i += 3;
        }
    }
}

void load_widths(fz_context* ctx, pdf_obj* dict, LoadedFont& f) {
    if (!dict) return;
    if (f.info.subtype == "Type0") {
        load_cid_widths(ctx, pdf_array_get(ctx, pdf_dict_get(ctx, dict, PDF_NAME(DescendantFonts)), 0), f);
    } else if (f.info.subtype == "Type3") {
        pdf_obj* matrix = pdf_dict_get(ctx, dict, PDF_NAME(FontMatrix));
        // Type3 widths are in glyph space, so the FontMatrix has to scale them. With a horizontal
        // scale of 0.01 the factor is 10, and a declared width of 50 becomes 500, the same 1/1000
        // em unit as in other fonts.
        float hscale = pdf_array_get_real(ctx, matrix, 0) + pdf_array_get_real(ctx, matrix, 2);
        load_simple_widths(ctx, dict, f, hscale * 1000);
    } else {
        load_simple_widths(ctx, dict, f, 1);
    }
}

// Declared width of `cid` (1/1000 em), or MuPDF's when the font declares none.
float declared_width(const LoadedFont* f, int cid, float mupdf_width) {
    if (!f || !f->has_widths) return mupdf_width;
    if (f->composite) {
        auto it = f->cid_widths.find(cid);
        return it == f->cid_widths.end() ? f->default_width : it->second;
    }
    int i = cid - f->first_char;
    return i >= 0 && i < static_cast<int>(f->simple_widths.size()) ? f->simple_widths[i] : f->default_width;
}

// Finds or records the font `desc`, selected as `name` in the current resources.
// MuPDF calls here can throw; nothing with a destructor is live across them.
int register_font(ReadState& st, const char* name, pdf_font_desc* desc) {
    // One entry per descriptor: selecting the same font again returns the first index, even under
    // another resource name.
    auto found = st.fonts->by_desc.find(desc);
    if (found != st.fonts->by_desc.end()) return found->second;
    fz_context* ctx = st.ctx;
    pdf_obj* dict = nullptr;
    // The name only has meaning in the innermost resources. If it is not found there, dict stays
    // null, the lookups below yield empty or zero values, and the font is still recorded.
    if (!st.resources.empty())
        dict = pdf_dict_gets(ctx, pdf_dict_get(ctx, st.resources.back(), PDF_NAME(Font)), name);
    LoadedFont f;
    // The reference also protects the by_desc key: while it is held, no other descriptor can be
    // allocated at the same address and be taken for this font.
    f.desc = pdf_keep_font(ctx, desc);
    f.dict = pdf_keep_obj(ctx, dict);
    f.info.subtype = name_of(ctx, pdf_dict_get(ctx, dict, PDF_NAME(Subtype)));
    f.info.base_font = name_of(ctx, pdf_dict_get(ctx, dict, PDF_NAME(BaseFont)));
    if (f.info.base_font.empty() && desc->font) f.info.base_font = fz_font_name(ctx, desc->font);
    // The second test recognises a Type3 font by its glyph procedures, which works even when no
    // dictionary was found.
    f.info.type3 = f.info.subtype == "Type3" || (desc->font && fz_font_t3_procs(ctx, desc->font));
    f.descent = font_descent(ctx, dict, f.info.subtype, f.info.base_font);
    load_widths(ctx, dict, f);
    f.composite = f.info.subtype == "Type0";
    f.name = st.fonts->names.intern(f.info.base_font);
    // Taken before the push, so it is the position the new entry will have in both fonts and
    // infos. The two vectors must grow together.
    int index = static_cast<int>(st.fonts->fonts.size());
    // Has to come before the move below, which empties f.info.
    st.fonts->infos.push_back(f.info);
    st.fonts->fonts.push_back(std::move(f));
    st.fonts->by_desc.emplace(desc, index);
    return index;
}

// ---- processor hooks: learn code, cid and width of every glyph shown --------

void queue_string(ReadState& st, const unsigned char* buf, size_t len) {
    pdf_font_desc* desc = st.text.font;
    if (!desc || !desc->encoding) return;
    auto it = st.fonts->by_desc.find(desc);
    int index = it == st.fonts->by_desc.end() ? -1 : it->second;
    const LoadedFont* font = index >= 0 ? &st.fonts->fonts[index] : nullptr;
    const float em = st.text.size * st.text.scale;  // text space per em along the baseline
    const unsigned char* end = buf + len;
    while (buf < end) {
        unsigned int cpt = 0;
        int w = pdf_decode_cmap(desc->encoding, const_cast<unsigned char*>(buf),
                                const_cast<unsigned char*>(end), &cpt);
        // Moves on by at least one byte, so the loop ends even when nothing could be decoded.
        buf += w > 0 ? w : 1;
        int cid = pdf_lookup_cmap(desc->encoding, cpt);
        // A code with no CID shows no glyph, so it must not take a place in the queue.
        if (cid < 0) continue;
        float mupdf_width = static_cast<float>(pdf_lookup_hmtx(st.ctx, desc, cid).w);
        float width = declared_width(font, cid, mupdf_width);
        QueuedGlyph g;
        g.font = desc->font;
        g.cid = cid;
        g.code = cpt;
        g.gid = pdf_font_cid_to_gid(st.ctx, desc, cid);
        g.width = width * 0.001f;
        // Uses the drift before this glyph's own width is added, since a glyph is displaced only
        // by those before it. Example at size 10: a first glyph declared 500.4 wide, which MuPDF
        // holds as 500, gets offset 0 and adds 0.004 to the drift; the second then gets 0.004 / 10
        // = 0.0004. The test avoids dividing by zero when the size or the horizontal scale is 0.
        g.offset = em != 0 ? st.drift / em : 0;
        g.font_index = index;
        // Emptying is possible only here, when no entry is waiting: queue_head is an index into
        // this vector. It keeps the queue from growing with the whole page.
        if (st.queue_head == st.queue.size()) {  // all taken: start the queue again
            st.queue.clear();
            st.queue_head = 0;
        }
        st.queue.push_back(g);
        // Only horizontal writing advances along the axis that the offset corrects; vertical text
        // leaves the drift alone.
        if (desc->wmode == 0) st.drift += (width - mupdf_width) * 0.001f * em;
    }
}

void hook_Tf(fz_context* ctx, pdf_processor* proc, const char* name, pdf_font_desc* font, float size) {
    ReadState& st = *t_state;
    st.text.font = font;
    st.text.size = size;
    // Registers the font now so that queue_string finds its index and declared widths when the
    // first string is shown.
    if (font) register_font(st, name, font);
    st.ops.Tf(ctx, proc, name, font, size);
}

void hook_Tz(fz_context* ctx, pdf_processor* proc, float scale) {
    // The operator gives a percentage: 50 becomes 0.5 and halves the em that queue_string uses.
    t_state->text.scale = scale / 100;
    t_state->ops.Tz(ctx, proc, scale);
}

// Text positioning puts MuPDF's text matrix back on the declared positions.
void hook_BT(fz_context* ctx, pdf_processor* proc) {
    t_state->drift = 0;
    t_state->ops.BT(ctx, proc);
}
void hook_Tstar(fz_context* ctx, pdf_processor* proc) {
    t_state->drift = 0;
    t_state->ops.Tstar(ctx, proc);
}
void hook_Td(fz_context* ctx, pdf_processor* proc, float tx, float ty) {
    t_state->drift = 0;
    t_state->ops.Td(ctx, proc, tx, ty);
}
void hook_TD(fz_context* ctx, pdf_processor* proc, float tx, float ty) {
    t_state->drift = 0;
    t_state->ops.TD(ctx, proc, tx, ty);
}
void hook_Tm(fz_context* ctx, pdf_processor* proc, float a, float b, float c, float d, float e, float f) {
    t_state->drift = 0;
    t_state->ops.Tm(ctx, proc, a, b, c, d, e, f);
}

void hook_Tj(fz_context* ctx, pdf_processor* proc, char* str, size_t len) {
    // Queues before the original operator runs, because that call may already send text to the
    // device, and add_char would then look for glyphs not yet queued. The other string hooks keep
    // the same order.
    queue_string(*t_state, reinterpret_cast<unsigned char*>(str), len);
    t_state->ops.Tj(ctx, proc, str, len);
}

void hook_squote(fz_context* ctx, pdf_processor* proc, char* str, size_t len) {
    t_state->drift = 0;  // ' moves to the next line first
    queue_string(*t_state, reinterpret_cast<unsigned char*>(str), len);
    t_state->ops.squote(ctx, proc, str, len);
}

void hook_dquote(fz_context* ctx, pdf_processor* proc, float aw, float ac, char* str, size_t len) {
    // Like ', this operator starts a new line before it shows the string.
    t_state->drift = 0;
    queue_string(*t_state, reinterpret_cast<unsigned char*>(str), len);
    t_state->ops.dquote(ctx, proc, aw, ac, str, len);
}

// Queues every string of the array in order and then runs the operator once. The numbers between
// strings are skipped: MuPDF applies them itself, and they shift declared and computed positions
// alike.
void hook_TJ(fz_context* ctx, pdf_processor* proc, pdf_obj* array) {
    int n = pdf_array_len(ctx, array);
    for (int i = 0; i < n; ++i) {
        pdf_obj* item = pdf_array_get(ctx, array, i);
        if (pdf_is_string(ctx, item))
            queue_string(*t_state, reinterpret_cast<const unsigned char*>(pdf_to_str_buf(ctx, item)),
                         pdf_to_str_len(ctx, item));
    }
    t_state->ops.TJ(ctx, proc, array);
}

void hook_q(fz_context* ctx, pdf_processor* proc) {
    t_state->saved.push_back(t_state->text);
    t_state->ops.q(ctx, proc);
}

void hook_Q(fz_context* ctx, pdf_processor* proc) {
    ReadState& st = *t_state;
    // A Q without a matching q leaves the text state as it is.
    if (!st.saved.empty()) {
        st.text = st.saved.back();
        st.saved.pop_back();
    }
    st.ops.Q(ctx, proc);
}

// Runs a form with its own resources on top and then puts the caller's text state back. A font
// selected inside the form therefore does not leak into the strings shown after it.
void hook_Do_form(fz_context* ctx, pdf_processor* proc, const char* name, pdf_obj* form, pdf_obj* page_res) {
    ReadState& st = *t_state;
    pdf_obj* res = pdf_dict_get(ctx, form, PDF_NAME(Resources));
    TextState outer = st.text;
    float drift = st.drift;
    size_t depth = st.saved.size();
    // A form without Resources looks its fonts up in those passed in by the caller.
    st.resources.push_back(res ? res : page_res);
    fz_try(ctx) st.ops.Do_form(ctx, proc, name, form, page_res);
    // Runs on errors too, so the resource stack stays balanced before the error is passed on.
    fz_always(ctx) {
        st.resources.pop_back();
        st.text = outer;
        st.drift = drift;
        // Drops states that the form saved and never restored. The minimum means this can only
        // shorten the stack, never pad it with default states.
        st.saved.resize(std::min(depth, st.saved.size()));
    }
    fz_catch(ctx) fz_rethrow(ctx);
}

// Saves all the operators first and replaces them afterwards. An operator the processor leaves
// null stays null, so a hook never calls through a null pointer.
void install_hooks(pdf_processor* proc, ReadState& st) {
    st.ops.Tf = proc->op_Tf;
    st.ops.Tj = proc->op_Tj;
    st.ops.squote = proc->op_squote;
    st.ops.dquote = proc->op_dquote;
    st.ops.TJ = proc->op_TJ;
    st.ops.q = proc->op_q;
    st.ops.Q = proc->op_Q;
    st.ops.BT = proc->op_BT;
    st.ops.Tstar = proc->op_Tstar;
    st.ops.Do_form = proc->op_Do_form;
    st.ops.Tz = proc->op_Tz;
    st.ops.Td = proc->op_Td;
    st.ops.TD = proc->op_TD;
    st.ops.Tm = proc->op_Tm;
    if (st.ops.BT) proc->op_BT = hook_BT;
    if (st.ops.Tstar) proc->op_Tstar = hook_Tstar;
    if (st.ops.Tz) proc->op_Tz = hook_Tz;
    if (st.ops.Td) proc->op_Td = hook_Td;
    if (st.ops.TD) proc->op_TD = hook_TD;
    if (st.ops.Tm) proc->op_Tm = hook_Tm;
    if (st.ops.Tf) proc->op_Tf = hook_Tf;
    if (st.ops.Tj) proc->op_Tj = hook_Tj;
    if (st.ops.squote) proc->op_squote = hook_squote;
    if (st.ops.dquote) proc->op_dquote = hook_dquote;
    if (st.ops.TJ) proc->op_TJ = hook_TJ;
    if (st.ops.q) proc->op_q = hook_q;
    if (st.ops.Q) proc->op_Q = hook_Q;
    if (st.ops.Do_form) proc->op_Do_form = hook_Do_form;
}

// ---- device: characters ------------------------------------------------------

// The queued glyph for a device item: glyphs whose text never reached the
// device are skipped by matching font and glyph.
bool next_glyph(ReadState& st, fz_font* font, int gid, QueuedGlyph& out) {
    while (st.queue_head < st.queue.size()) {
        const QueuedGlyph& g = st.queue[st.queue_head++];
        if (g.font == font && g.gid == gid) {
            out = g;
            return true;
        }
    }
    return false;
}

// UTF-8 of one code point into `out` (room for 4 bytes); gives the length.
// The same bytes as unicode::encode: values beyond U+10FFFF become U+FFFD.
std::size_t utf8_of(char32_t cp, char* out) {
    if (cp > 0x10FFFF) cp = 0xFFFD;
    if (cp < 0x80) {
        out[0] = static_cast<char>(cp);
        return 1;
    }
    if (cp < 0x800) {
        out[0] = static_cast<char>(0xC0 | (cp >> 6));
        out[1] = static_cast<char>(0x80 | (cp & 0x3F));
        return 2;
    }
    if (cp < 0x10000) {
        out[0] = static_cast<char>(0xE0 | (cp >> 12));
        out[1] = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out[2] = static_cast<char>(0x80 | (cp & 0x3F));
        return 3;
    }
    out[0] = static_cast<char>(0xF0 | (cp >> 18));
    out[1] = static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out[2] = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out[3] = static_cast<char>(0x80 | (cp & 0x3F));
    return 4;
}

// The character's text, written into `buf` (room for "(cid:" and any int).
std::string_view char_text(const ReadState& st, const QueuedGlyph& g, bool type3, int ucs, char (&buf)[24]) {
    // Raw Type3 codes map to the private use area, which keeps them apart from real letters: code
    // 0x41 becomes U+E041. Only the low byte of the code counts.
    if (type3 && st.options.raw_type3_codes) return {buf, utf8_of(char32_t(0xE000 + (g.code & 0xFF)), buf)};
    if (ucs == FZ_REPLACEMENT_CHARACTER || ucs < 0) {
        // With no usable Unicode value the CID itself is written out, for example "(cid:57)". The
        // longest int needs 18 bytes with its terminator, which fits in the 24.
        int n = std::snprintf(buf, sizeof buf, "(cid:%d)", g.cid);
        return {buf, static_cast<std::size_t>(n)};
    }
    return {buf, utf8_of(char32_t(ucs), buf)};
}

// The handle of a font that the hooks did not announce, by MuPDF's name for it.
int unknown_font_name(ReadState& st, fz_font* font) {
    const char* name = fz_font_name(st.ctx, font);
    return st.fonts->names.intern(name ? name : "");
}

// Joins one device item with its queued glyph and adds the result to the page. The device supplies
// position and Unicode value; the queue supplies code, CID, declared width and font.
void add_char(ReadState& st, const fz_text_span* span, const fz_text_item& item, fz_matrix ctm) {
    QueuedGlyph g;
    bool known = next_glyph(st, span->font, item.gid, g);
    const LoadedFont* font = known && g.font_index >= 0 ? &st.fonts->fonts[g.font_index] : nullptr;
    if (!known) {
        // With no queued entry the glyph number stands in for CID and code, and MuPDF's advance
        // for the declared width. The offset stays 0, so the glyph keeps MuPDF's place.
        g.gid = g.cid = item.gid;
        g.code = static_cast<unsigned>(item.gid);
        g.width = fz_advance_glyph(st.ctx, span->font, item.gid, span->wmode);
    }
    // The span's matrix holds size and direction for all its items; the translation comes from
    // each item.
    fz_matrix trm = span->trm;
    trm.e = item.x;
    trm.f = item.y;
    fz_matrix m = fz_concat(trm, ctm);
    double descent = font ? font->descent : 0;
    // The box is built in font units: one em high from the descent, and as wide as the declared
    // advance. At size 10 with the baseline at device y 100 and descent -0.207, an unscaled page
    // gives bottom 102.07 and top 92.07.
    fz_point p0 = fz_transform_point_xy(g.offset, descent, m);
    fz_point p1 = fz_transform_point_xy(g.offset + g.width, descent + 1, m);

    Glyph c;
    const bool type3 = font ? font->info.type3 : fz_font_t3_procs(st.ctx, span->font) != nullptr;
    char buf[24];
    std::string_view text = char_text(st, g, type3, item.ucs, buf);
    c.name = font ? font->name : unknown_font_name(st, span->font);
    // The page transform turns y over, so either point may hold the smaller value; min and max
    // keep x0 <= x1 and top <= bottom.
    c.x0 = std::min(p0.x, p1.x);
    c.x1 = std::max(p0.x, p1.x);
    c.top = std::min(p0.y, p1.y);
    c.bottom = std::max(p0.y, p1.y);
    // Normal text at size 10 has a = 10 and d = -10, a negative product, with b and c at 0. Text
    // turned by 90 degrees has a and d at 0 and fails the first test.
    const bool upright = m.a * m.d < 0 && m.b * m.c >= 0;  // device space has y downwards
    c.flags = static_cast<std::uint8_t>((upright ? Glyph::UPRIGHT : 0) | (type3 ? Glyph::TYPE3 : 0));
    c.code = g.code;
    c.font = font ? g.font_index : -1;
    st.page->add(c, text);
}

void add_text(fz_context* ctx, fz_device* dev, const fz_text* text, fz_matrix ctm) {
    ReadState& st = *reinterpret_cast<CharDevice*>(dev)->state;
    if (text == st.last_text) return;  // same text again (fill then stroke or clip)
    fz_drop_text(ctx, st.last_text);
    // Holding a reference keeps the address in use, so a later text object cannot be allocated
    // there and be mistaken for this one.
    st.last_text = fz_keep_text(ctx, text);
    for (const fz_text_span* span = text->head; span; span = span->next) {
        bool raw3 = st.options.raw_type3_codes && fz_font_t3_procs(ctx, span->font);
        for (int i = 0; i < span->len; ++i) {
            const fz_text_item& item = span->items[i];
            if (item.gid >= 0) {
                // An item with a glyph number becomes a character of its own. A negative number
                // marks a further letter of the glyph before it, as in a ligature, and its text is
                // appended to that character. Raw Type3 codes skip this, so each such glyph keeps
                // exactly its one code.
                add_char(st, span, item, ctm);
            } else if (!st.page->glyphs.empty() && item.ucs > 0 && !raw3) {
                char buf[4];
                st.page->extend_last({buf, utf8_of(char32_t(item.ucs), buf)});  // one glyph, several letters
            }
        }
    }
}

void dev_fill_text(fz_context* ctx, fz_device* dev, const fz_text* text, fz_matrix ctm, fz_colorspace*,
                   const float*, float, fz_color_params) {
    add_text(ctx, dev, text, ctm);
}
void dev_stroke_text(fz_context* ctx, fz_device* dev, const fz_text* text, const fz_stroke_state*, fz_matrix ctm,
                     fz_colorspace*, const float*, float, fz_color_params) {
    add_text(ctx, dev, text, ctm);
}
void dev_clip_text(fz_context* ctx, fz_device* dev, const fz_text* text, fz_matrix ctm, fz_rect) {
    add_text(ctx, dev, text, ctm);
}
void dev_clip_stroke_text(fz_context* ctx, fz_device* dev, const fz_text* text, const fz_stroke_state*,
                          fz_matrix ctm, fz_rect) {
    add_text(ctx, dev, text, ctm);
}
// Invisible text also counts, such as the recognised text laid over a scanned page.
void dev_ignore_text(fz_context* ctx, fz_device* dev, const fz_text* text, fz_matrix ctm) {
    add_text(ctx, dev, text, ctm);
}

// ---- device: filled rectangles -------------------------------------------------

struct RectWalk {
    std::vector<fz_rect> rects;
    fz_point pts[5];
    int n = 0;  // points of the current subpath, -1 once it cannot be a rectangle
};

// Ends the current subpath and records it if its points form an axis-parallel rectangle. A fill
// closes subpaths implicitly, so four points suffice, and a fifth is accepted only when it repeats
// the first. Any other count, including -1, records nothing.
void finish_subpath(RectWalk& w) {
    int n = w.n;
    if (n == 5 && w.pts[4].x == w.pts[0].x && w.pts[4].y == w.pts[0].y) n = 4;
    if (n == 4) {
        const fz_point* p = w.pts;
        // The corners may run either way round: (0,0) (10,0) (10,5) (0,5) starts with a horizontal
        // side, (0,0) (0,5) (10,5) (10,0) with a vertical one. The comparison is exact and made
        // before the page transform, so rounding there cannot spoil it.
        bool h_first = p[0].y == p[1].y && p[1].x == p[2].x && p[2].y == p[3].y && p[3].x == p[0].x;
        bool v_first = p[0].x == p[1].x && p[1].y == p[2].y && p[2].x == p[3].x && p[3].y == p[0].y;
        if (h_first || v_first) {
            fz_rect r = {std::min(p[0].x, p[2].x), std::min(p[0].y, p[2].y), std::max(p[0].x, p[2].x),
                         std::max(p[0].y, p[2].y)};
            w.rects.push_back(r);
        }
    }
    w.n = 0;
}

void walk_moveto(fz_context*, void* arg, float x, float y) {
    auto& w = *static_cast<RectWalk*>(arg);
    finish_subpath(w);
    w.pts[0] = {x, y};
    w.n = 1;
}
void walk_lineto(fz_context*, void* arg, float x, float y) {
    auto& w = *static_cast<RectWalk*>(arg);
    // A sixth point rules out a rectangle and would not fit in pts. The -1 then makes later lines
    // of this subpath stop here too.
    if (w.n < 0 || w.n >= 5) {
        w.n = -1;
        return;
    }
    w.pts[w.n++] = {x, y};
}
void walk_curveto(fz_context*, void* arg, float, float, float, float, float, float) {
    // A curve rules the subpath out; the next finish_subpath resets the count.
    static_cast<RectWalk*>(arg)->n = -1;
}
void walk_closepath(fz_context*, void* arg) {
    auto& w = *static_cast<RectWalk*>(arg);
    // Read before finish_subpath, which sets n to 0.
    fz_point start = w.n > 0 ? w.pts[0] : fz_point{0, 0};
    finish_subpath(w);
    w.pts[0] = start;  // a closed subpath continues from its start point
    w.n = 1;
}
void walk_rectto(fz_context*, void* arg, float x0, float y0, float x1, float y1) {
    auto& w = *static_cast<RectWalk*>(arg);
    finish_subpath(w);
    w.rects.push_back({std::min(x0, x1), std::min(y0, y1), std::max(x0, x1), std::max(y0, y1)});
    w.n = 0;
}

// The null entries are optional callbacks. MuPDF reports those kinds of curve through walk_curveto
// instead, so they rule out a rectangle as well.
const fz_path_walker RECT_WALKER = {walk_moveto, walk_lineto, walk_curveto, walk_closepath,
                                    nullptr,     nullptr,     nullptr,      walk_rectto};

void dev_fill_path(fz_context* ctx, fz_device* dev, const fz_path* path, int, fz_matrix ctm,
                   fz_colorspace* cs, const float* color, float, fz_color_params params) {
    ReadState& st = *reinterpret_cast<CharDevice*>(dev)->state;
    // Without a colour space and components there is no plain colour to record.
    if (!cs || !color) return;
    RectWalk walk;
    fz_walk_path(ctx, path, &RECT_WALKER, &walk);
    // No callback marks the end of the path, so the last subpath has to be finished here.
    finish_subpath(walk);
    if (walk.rects.empty()) return;
    float rgb[3] = {0, 0, 0};
    fz_convert_color(ctx, cs, color, fz_device_rgb(ctx), rgb, nullptr, params);
    for (const fz_rect& r : walk.rects) {
        // Gives the bounding box in device space, with ordered coordinates, which also covers
        // turned pages.
        fz_rect box = fz_transform_rect(r, ctm);
        st.page->rects.push_back({box.x0, box.x1, box.y0, box.y1, {rgb[0], rgb[1], rgb[2]}});
    }
}

// Images only count as present: a page of images and no text is a scan.
void dev_fill_image(fz_context*, fz_device* dev, fz_image*, fz_matrix, float, fz_color_params) {
    reinterpret_cast<CharDevice*>(dev)->state->page->images = true;
}
void dev_fill_image_mask(fz_context*, fz_device* dev, fz_image*, fz_matrix, fz_colorspace*, const float*, float,
                         fz_color_params) {
    reinterpret_cast<CharDevice*>(dev)->state->page->images = true;
}
void dev_clip_image_mask(fz_context*, fz_device* dev, fz_image*, fz_matrix, fz_rect) {
    reinterpret_cast<CharDevice*>(dev)->state->page->images = true;
}

// Warnings while the page's contents run mean that part of them could not be
// read (a stream that did not decode, broken operators).
void note_warning(void* user, const char* message) {
    auto* page = static_cast<GlyphPage*>(user);
    // Keeps the first warning only; a non-empty damage text is what marks the page as partly
    // unread.
    if (page->damage.empty()) page->damage = message ? message : "aviso del lector";
}

// The device is allocated zeroed, so callbacks not set here stay null and MuPDF skips those
// drawing calls. It borrows `st`, which must outlive it.
CharDevice* new_char_device(fz_context* ctx, ReadState& st) {
    auto* dev = fz_new_derived_device(ctx, CharDevice);
    dev->state = &st;
    dev->super.fill_text = dev_fill_text;
    dev->super.stroke_text = dev_stroke_text;
    dev->super.clip_text = dev_clip_text;
    dev->super.clip_stroke_text = dev_clip_stroke_text;
    dev->super.ignore_text = dev_ignore_text;
    dev->super.fill_path = dev_fill_path;
    dev->super.fill_image = dev_fill_image;
    dev->super.fill_image_mask = dev_fill_image_mask;
    dev->super.clip_image_mask = dev_clip_image_mask;
    return dev;
}

// Runs the page's contents through the hooked processor. Throws MuPDF errors.
void run_page(fz_context* ctx, pdf_document* doc, int index, ReadState& st) {
    pdf_page* page = nullptr;
    CharDevice* dev = nullptr;
    pdf_processor* proc = nullptr;
    fz_default_colorspaces* cs = nullptr;
    // MuPDF reports errors with longjmp. Without fz_var, values assigned inside the try block
    // could be lost by the time the cleanup below reads them.
    fz_var(page);
    fz_var(dev);
    fz_var(proc);
    fz_var(cs);
    fz_try(ctx) {
        page = pdf_load_page(ctx, doc, index);
        fz_rect mediabox;
        fz_matrix ctm;
        pdf_page_transform(ctx, page, &mediabox, &ctm);
        // The transform includes the page's rotation, so a 612 x 792 page turned by 90 degrees
        // gets width 792 and height 612.
        fz_rect bounds = fz_transform_rect(mediabox, ctm);
        st.page->width = bounds.x1 - bounds.x0;
        st.page->height = bounds.y1 - bounds.y0;
        cs = pdf_load_default_colorspaces(ctx, doc, page);
        dev = new_char_device(ctx, st);
        proc = pdf_new_run_processor(ctx, &dev->super, ctm, "View", nullptr, cs, nullptr);
        // Must come before the contents are processed, so that the queue sees every string from
        // the first one on.
        install_hooks(proc, st);
        pdf_obj* resources = pdf_page_resources(ctx, page);
        st.resources.push_back(resources);
        pdf_process_contents(ctx, proc, doc, resources, pdf_page_contents(ctx, page), nullptr);
        // Closing the processor sends any text it still holds to the device, so it has to come
        // before the device is closed.
        pdf_close_processor(ctx, proc);
        fz_close_device(ctx, &dev->super);
    }
    fz_always(ctx) {
        // Reached on success and on error alike. The drop functions accept null, so a failure
        // halfway through the setup needs no special case.
        pdf_drop_processor(ctx, proc);
        fz_drop_device(ctx, dev ? &dev->super : nullptr);
        fz_drop_default_colorspaces(ctx, cs);
        fz_drop_page(ctx, page ? &page->super : nullptr);
        fz_drop_text(ctx, st.last_text);
        st.last_text = nullptr;
    }
    fz_catch(ctx) fz_rethrow(ctx);
}

}  // namespace

// Gives back the references that register_font took; LoadedFont has no destructor that does it, so
// this has to run while `ctx` is still alive. Font indices and name handles stored in glyphs refer
// to nothing in the table afterwards.
void FontTable::drop(fz_context* ctx) {
    for (auto& f : fonts) {
        pdf_drop_font(ctx, f.desc);
        pdf_drop_obj(ctx, f.dict);
    }
    fonts.clear();
    infos.clear();
    by_desc.clear();
    names = FontNames();
}

bool read_page(fz_context* ctx, pdf_document* doc, int index, const PageReadOptions& options, FontTable& fonts,
               GlyphPage& out, std::string& error) {
    ReadState st;
    st.ctx = ctx;
    st.options = options;
    st.fonts = &fonts;
    st.page = &out;
    // The previous pointer is put back at the end, so a reading started inside another on the same
    // thread does not disturb it.
    ReadState* outer = t_state;
    t_state = &st;
    bool ok = true;
    const char* message = nullptr;
    // Both are changed after the try block's setjmp and read after it, so they must not be held
    // only in registers.
    fz_var(ok);
    fz_var(message);
    void* warning_user = nullptr;
    fz_warning_cb* previous = fz_warning_callback(ctx, &warning_user);
    // MuPDF holds back repeated warnings. Flushing here hands pending ones to the previous
    // callback, so they are not counted as damage to this page.
    fz_flush_warnings(ctx);
    fz_set_warning_callback(ctx, note_warning, &out);
    fz_try(ctx) run_page(ctx, doc, index, st);
    // Glyphs and rectangles added before the failure stay in `out`; only the return value and
    // `error` tell that the page is incomplete.
    fz_catch(ctx) {
        ok = false;
        message = fz_caught_message(ctx);
    }
    // Flushes again while note_warning is still installed, so warnings held back during this page
    // are recorded on it.
    fz_flush_warnings(ctx);
    fz_set_warning_callback(ctx, previous, warning_user);
    t_state = outer;
    if (!ok) error = message ? message : "error desconocido";
    return ok;
}

}  // namespace quelmora::pdf::detail
