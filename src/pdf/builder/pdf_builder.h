// Statement fixtures made in code: pages with text in the standard fonts,
// filled rectangles, scanned-looking image pages, raw PDF objects, and an
// optional user password. Coordinates are points from the page's top-left
// corner, as the reader gives them back.
#pragma once
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace quelmora::pdf {

struct TextStyle {
    std::string font = "Helvetica";  // a standard font: Helvetica, Helvetica-Bold, Times-Roman, Courier, ...
    double size = 10;
};

struct Rgb {
    double r = 0, g = 0, b = 0;
};

class PdfBuilder;

// The order in which a page's content draws its texts. Producers differ: most
// write a table row by row, report engines often column by column; a reader
// must give the same words whatever the order. Rectangles, images and raw
// operators keep their places; only the texts move among themselves.
enum class ContentOrder {
    AsWritten,       // the order of the calls
    ColumnByColumn,  // by column (a text's left edge, or its right edge for text_right), each top to bottom
    BottomToTop,     // the lowest text first
    Shuffled,        // a fixed pseudo-random order
};

// While one lives, builders made on this thread draw in `order` (fixtures made
// by code that knows nothing of orders).
class ContentOrderScope {
public:
    explicit ContentOrderScope(ContentOrder order);
    ~ContentOrderScope();
    ContentOrderScope(const ContentOrderScope&) = delete;
    ContentOrderScope& operator=(const ContentOrderScope&) = delete;

private:
    ContentOrder previous_;
};

// One page under construction. Obtained from PdfBuilder::page(); stays valid
// as long as its builder.
class PageBuilder {
public:
    // Text whose box starts at x with its upper edge at `top` (the reader's top).
    // UTF-8 in; written in WinAnsi, so Spanish letters, "$" and "°" come back.
    PageBuilder& text(double x, double top, std::string_view utf8, const TextStyle& style = {});
    // The same, with the text's right edge at `right` (amount columns).
    PageBuilder& text_right(double right, double top, std::string_view utf8, const TextStyle& style = {});
    // Bold by overprinting: the text drawn twice, `offset` points apart.
    PageBuilder& overprinted(double x, double top, std::string_view utf8, const TextStyle& style = {},
                             double offset = 0.3);
    // A filled rectangle.
    PageBuilder& rect(double x0, double top, double x1, double bottom, Rgb fill);
    // A grey image covering the page, as a scanner would make (no text).
    PageBuilder& scan_image();
    // Raw content operators, in PDF coordinates (origin at the bottom-left).
    PageBuilder& raw(std::string_view operators);
    // Raw operators that draw one text at (x, top), in a font of the caller's:
    // they move with the page's content order as text() does.
    PageBuilder& raw_text(double x, double top, std::string_view operators);
    // The texts drawn from begin_cell() to end_cell() keep together in any
    // content order, as one cell that a producer draws piece by piece (bold
    // overprinted glyph by glyph).
    PageBuilder& begin_cell();
    PageBuilder& end_cell();
    // Makes a raw object (see PdfBuilder::add_object) available to `raw`
    // operators as /name in the page's Font resources.
    PageBuilder& font_resource(std::string_view name, int object);
    // The same for the page's XObject resources (forms made with add_stream).
    PageBuilder& xobject_resource(std::string_view name, int object);

    double width() const { return width_; }
    double height() const { return height_; }

private:
    friend class PdfBuilder;
    PageBuilder(double width, double height);
    std::string font_key(const std::string& font);
    PageBuilder& text_at(double x, double top, std::string_view utf8, const TextStyle& style, double column);
    std::string content(ContentOrder order) const;

    // One piece of content; a text carries where it lies, for the content order.
    struct Piece {
        std::string operators;
        bool text = false;
        double column = 0, top = 0;
        int cell = -1;  // pieces of one cell share a number
    };

    double width_, height_;
    std::vector<Piece> content_;
    int cells_ = 0;
    bool in_cell_ = false;
    std::map<std::string, std::string> fonts_;  // resource name -> standard font or "@object"
    std::map<std::string, int> xobjects_;       // resource name -> raw object
    bool image_ = false;
};

class PdfBuilder {
public:
    PdfBuilder();
    ~PdfBuilder();
    PdfBuilder(const PdfBuilder&) = delete;
    PdfBuilder& operator=(const PdfBuilder&) = delete;

    // Adds a page (US Letter by default) and gives it for drawing.
    PageBuilder& page(double width = 612, double height = 792);
    // Protects the file with a user password (AES-256).
    void set_password(std::string user_password);

    // Raw objects for fonts the builder does not make (Type3 and the like).
    // `body` is the object's text; "{@N}" in it stands for a reference to the
    // object with handle N. Returns the new object's handle.
    int add_object(std::string body);
    // A stream object: `dict_entries` without << >> and without /Length.
    int add_stream(std::string dict_entries, std::string data);
    // The handle the next add_object or add_stream will give, for objects that
    // refer to each other.
    int next_object() const { return static_cast<int>(objects_.size()); }

    // Writes the PDF. Throws PdfError when it cannot.
    void save(const std::string& path) const;

    // Width in points of `utf8` in a standard font.
    static double text_width(std::string_view utf8, const TextStyle& style);

private:
    friend class PageBuilder;
    struct RawObject {
        std::string body;
        bool stream = false;
        std::string data;
    };
    std::string serialize() const;

    std::vector<std::unique_ptr<PageBuilder>> pages_;
    std::vector<RawObject> objects_;
    std::string password_;
    ContentOrder order_;
};

}  // namespace quelmora::pdf
