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

    double width_, height_;
    std::string content_;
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
};

}  // namespace quelmora::pdf
