// Embedded programs of composite fonts, found through the page's resources and
// its forms' resources, for the glyph-outline recovery.
#include <gtest/gtest.h>

#include "pdf/builder/pdf_builder.h"
#include "pdf/document.h"
#include "pdf/temp_folder.h"

namespace quelmora::pdf {
namespace {

using quelmora::testing::TempFolder;

// A composite font whose descendant embeds `program` as FontFile3.
int composite_font(PdfBuilder& b, const std::string& name, const std::string& program) {
    // Objects are added from the innermost outwards: each parent names its child as {@number}, so
    // the child's number must be known first. The chain is program, descriptor, descendant font,
    // Type0 font.
    int file = b.add_stream("/Subtype /CIDFontType0C", program);
    int descriptor = b.add_object("<< /Type /FontDescriptor /FontName /" + name +
                                  " /Flags 4 /FontBBox [0 0 1000 1000] /ItalicAngle 0 /Ascent 800 /Descent -200 "
                                  "/CapHeight 700 /StemV 80 /FontFile3 {@" + std::to_string(file) + "} >>");
    int cid = b.add_object("<< /Type /Font /Subtype /CIDFontType0 /BaseFont /" + name +
                           " /CIDSystemInfo << /Registry (Adobe) /Ordering (Identity) /Supplement 0 >> "
                           "/FontDescriptor {@" + std::to_string(descriptor) + "} >>");
    // The number returned is that of the Type0 font, the one a page or form lists in its
    // resources. The embedded program lies three references below it.
    return b.add_object("<< /Type /Font /Subtype /Type0 /BaseFont /" + name +
                        " /Encoding /Identity-H /DescendantFonts [{@" + std::to_string(cid) + "}] >>");
}

std::vector<std::string> names(const std::vector<EmbeddedFont>& fonts) {
    std::vector<std::string> out;
    for (const auto& f : fonts) out.push_back(f.name);
    return out;
}

TEST(CompositeFonts, PageAndFormsWalkedOnceEachDepthFirst) {
    TempFolder dir;
    PdfBuilder b;
    // The length is given because the second byte is zero and a plain literal would end there. The
    // literal is split before CFF because those letters are hexadecimal digits and would be
    // swallowed by the \x02 escape.
    int first = composite_font(b, "ALKXKR+AllAndNone", std::string("\x01\x00\x04\x02" "CFF", 7));
    int second = composite_font(b, "QWERTY+Otra", "programa dos");
    // Form A's resources hold form B, whose resources hold form A again.
    const int b_handle = b.next_object() + 1;
    int a = b.add_stream("/Type /XObject /Subtype /Form /BBox [0 0 10 10] /Resources << /XObject << /B {@" +
                             std::to_string(b_handle) + "} >> >>",
                         "");
    int form_b = b.add_stream("/Type /XObject /Subtype /Form /BBox [0 0 10 10] /Resources << /Font << /F9 {@" +
                                  std::to_string(second) + "} >> /XObject << /A {@" + std::to_string(a) + "} >> >>",
                              "");
    // Form A was written with a reference to a form that did not exist yet. A takes the next
    // object number and B the one after it, hence the + 1; an object added between the two would
    // break the link.
    ASSERT_EQ(form_b, b_handle);
    // The first font hangs directly from the page, while the second is reached by going through A
    // into B. Helvetica is there as a font that must not be listed.
    b.page().text(10, 10, "simple", {"Helvetica", 9}).font_resource("C1", first).xobject_resource("FA", a);
    b.save(dir.file("c.pdf"));

    Document doc = Document::open(dir.file("c.pdf"));
    auto fonts = doc.composite_font_programs(1);
    // Comparing the full list checks the order and also that the way from B back to A neither
    // loops nor lists a font twice.
    EXPECT_EQ(names(fonts), (std::vector<std::string>{"ALKXKR+AllAndNone", "QWERTY+Otra"}));
    ASSERT_EQ(fonts.size(), 2u);
    EXPECT_EQ(std::string(fonts[0].program.begin(), fonts[0].program.end()), std::string("\x01\x00\x04\x02" "CFF", 7));
    EXPECT_EQ(std::string(fonts[1].program.begin(), fonts[1].program.end()), "programa dos");
}

TEST(CompositeFonts, PageWithoutThemGivesNone) {
    TempFolder dir;
    PdfBuilder b;
    // The page does use a font, so the empty result comes from Helvetica being a simple font and
    // not from a page without resources.
    b.page().text(10, 10, "solo Helvetica");
    b.save(dir.file("s.pdf"));
    EXPECT_TRUE(Document::open(dir.file("s.pdf")).composite_font_programs(1).empty());
}

}  // namespace
}  // namespace quelmora::pdf
