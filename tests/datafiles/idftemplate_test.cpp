// The template of the native document.
#include "datafiles/xml/idftemplate.h"
#include "datafiles/xml/xmlio.h"

#include "support/testsupport.h"
#include "xmllint.h"

#include <algorithm>

namespace {
// Path of the template kept in the source data directory; every test here compares against it or
// edits a copy of it.
std::string ShippedTemplate() { return testsupport::sourceDataDir() + "/XML/IDF_Template.xml"; }
}// namespace

class IdfTemplate : public testsupport::TempDirTest {};

TEST_F(IdfTemplate, ShippedTemplateHoldsTheWholeSkeleton)
{
    // An empty list means no required element is missing or sits in the wrong namespace; xmllint
    // reports its problems as text, so an empty string means it found none.
    EXPECT_EQ(Idftemplate::MissingTemplateElements(ShippedTemplate()), std::vector<std::string>{});
    EXPECT_EQ(xmlcheck::XmllintProblems(ShippedTemplate()), "");
    // The build tree carries the same file where the program looks for it.
    EXPECT_EQ(testsupport::readFile(std::string(TARVEX_BUILD_DATA_DIR) + "/XML/IDF_Template.xml"),
              testsupport::readFile(ShippedTemplate()));
}

TEST_F(IdfTemplate, ShippedTemplateIsTheSkeletonWritten)
{
    const std::string generated = path("IDF_Template.xml");
    // The written skeleton must equal the shipped file byte for byte, so a change to the writer
    // also needs the shipped template written again.
    ASSERT_TRUE(Idftemplate::WriteIDFTemplate(generated));
    EXPECT_EQ(testsupport::readFile(generated), testsupport::readFile(ShippedTemplate()));
    // Writing into a directory that does not exist must return false.
    EXPECT_FALSE(Idftemplate::WriteIDFTemplate(path("no/such/dir/t.xml")));
}

TEST_F(IdfTemplate, MissingOrMisplacedElementsAreReported)
{
    std::string text = testsupport::readFile(ShippedTemplate());
    // Replaces only the first occurrence; the assertion stops the lambda when the text is absent,
    // so a template without these markers is noticed.
    auto replace = [&](const std::string& from, const std::string& to) {
        const size_t p = text.find(from);
        ASSERT_NE(p, std::string::npos) << from;
        text.replace(p, from.size(), to);
    };
    replace("<tarvex:filetype/>", "<filetype/>");       // program element in the IDF namespace
    replace("<geometrytype/>", "");                     // IDF element missing
    testsupport::writeFile(path("t.xml"), text);
    std::vector<std::string> missing = Idftemplate::MissingTemplateElements(path("t.xml"));
    // Sorted so the comparison does not depend on the order of the report; each entry is a path
    // from the root "idf", with the program prefix kept on program elements.
    std::sort(missing.begin(), missing.end());
    EXPECT_EQ(missing, (std::vector<std::string>{"idf/attributes/tarvex:filetype",
                                                 "idf/sample/spectra/spectrum/geometry/geometrytype"}));
    testsupport::writeFile(path("bad.xml"), "<notidf/>");
    // A file with another root gives the single entry "<unreadable>" in place of a list of
    // elements.
    EXPECT_EQ(Idftemplate::MissingTemplateElements(path("bad.xml")), std::vector<std::string>{"<unreadable>"});
}
