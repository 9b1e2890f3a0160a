// The topic help as the viewer shows it: a topic's lines made into a page,
// pictures included when they are there, text never read as markup; and the
// help an installation is given.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "app/installation.h"
#include "core/help_files.h"
#include "support/fixture.h"

namespace {

// A PNG header of the given width (the viewer reads no more than that).
void writePngHeader(const std::string& path, int width) {
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::ofstream f(path, std::ios::binary);
    const unsigned char head[24] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n', 0, 0, 0, 13, 'I', 'H', 'D', 'R',
                                    static_cast<unsigned char>(width >> 24), static_cast<unsigned char>(width >> 16),
                                    static_cast<unsigned char>(width >> 8), static_cast<unsigned char>(width),
                                    0, 0, 1, 0};
    f.write(reinterpret_cast<const char*>(head), sizeof head);
}

struct TopicCase {
    const char* name;
    const char* text;
    const char* html;  // the page less its title
};

class HelpTopicHtmlTest : public ::testing::TestWithParam<TopicCase> {};

TEST_P(HelpTopicHtmlTest, RendersTheTopicLines) {
    testing_support::TempDir dir;
    writePngHeader(dir.path("helppic/desk.png"), 400);
    writePngHeader(dir.path("helppic/main.png"), 1280);
    const core::HelpTopic t{true, "Lending <desk>", GetParam().text};
    const std::string html = core::helpTopicHtml(t, dir.dir());
    const std::string title = "<h2>Lending &lt;desk&gt;</h2>\n";
    ASSERT_EQ(html.substr(0, title.size()), title);
    std::string body = html.substr(title.size());
    // Picture paths are absolute; shown here relative to the folder.
    for (std::size_t at; (at = body.find(dir.dir() + "/")) != std::string::npos;) body.erase(at, dir.dir().size() + 1);
    EXPECT_EQ(body, GetParam().html);
}

INSTANTIATE_TEST_SUITE_P(
    Lines, HelpTopicHtmlTest,
    ::testing::Values(
        TopicCase{"OldTopicsKeepOneParagraphPerLine", "Choose the member.\nThen BORROW.\n",
                  "<p>Choose the member.</p>\n<p>Then BORROW.</p>\n"},
        TopicCase{"HeadingsStepsAndBullets", "## Fines\r\n1. Scan the copy.\n2. Press [F2].\n- a\n- b\nafter\n",
                  "<h3>Fines</h3>\n<p style=\"margin-left: 12px\">1. Scan the copy.</p>\n"
                  "<p style=\"margin-left: 12px\">2. Press [F2].</p>\n<ul>\n<li>a</li>\n<li>b</li>\n</ul>\n<p>after</p>\n"},
        TopicCase{"MarkupInTheTextIsShownAsText", "Type <b>&amp;</b> \"x\"\n",
                  "<p>Type &lt;b&gt;&amp;amp;&lt;/b&gt; &quot;x&quot;</p>\n"},
        TopicCase{"PictureAtItsWidth", "#picture helppic/desk.png\n①\n",
                  "<p><img src=\"helppic/desk.png\"></p>\n<p>①</p>\n"},
        TopicCase{"WidePictureScaledToTheViewer", "#picture helppic/main.png\n",
                  "<p><img src=\"helppic/main.png\" width=\"760\"></p>\n"},
        TopicCase{"MissingPictureShowsItsName", "#picture helppic/gone.png\n", "<p>[helppic/gone.png]</p>\n"},
        TopicCase{"PictureOutsideTheFolderIsNotShown", "#picture ../helppic/desk.png\n#picture /etc/passwd\n",
                  "<p>[../helppic/desk.png]</p>\n<p>[/etc/passwd]</p>\n"},
        TopicCase{"ListEndsAtTheLastBullet", "- only\n", "<ul>\n<li>only</li>\n</ul>\n"}),
    [](const ::testing::TestParamInfo<TopicCase>& info) { return std::string(info.param.name); });

// A topic file with pictures and headings is still read topic by topic, the
// title from the opening line and the lines up to the next topic as its text.
TEST(HelpTopicFile, PictureAndHeadingLinesBelongToTheTopic) {
    testing_support::TempDir dir;
    {
        std::ofstream f(dir.path("HELPTOV.HLP"), std::ios::binary);
        f << "#topic 90 Main window\r\nFirst.\r\n#picture helppic/main.png\r\n## Keys\r\n"
             "#topic 160 Lending\r\n1. Scan.\r\n";
    }
    const core::HelpTopic main = core::readHelpTopic(dir.path("HELPTOV.HLP"), 90);
    EXPECT_TRUE(main.found);
    EXPECT_EQ(main.title, "Main window");
    EXPECT_EQ(main.text, "First.\n#picture helppic/main.png\n## Keys\n");
    EXPECT_EQ(core::readHelpTopic(dir.path("HELPTOV.HLP"), 160).text, "1. Scan.\n");
}

}  // namespace

namespace {

// The installation creator delivers the help of the folder it is given (the
// manual a build made): the documents, the topic files with their working
// copies, and the pictures of the topic pages.
TEST(DeliveredHelp, ComesFromTheGivenFolderWithItsPictures) {
    testing_support::TempDir made;
    for (const char* name : {"HELP_EN.DOC", "HELP_ID.DOC", "HELPTOV_EN.HLP", "HELPTOV_ID.HLP"}) {
        std::ofstream f(made.path(name), std::ios::binary);
        f << "made " << name;
    }
    writePngHeader(made.path("helppic/desk-borrow.png"), 640);
    testing_support::TempDir target;
    app::InstallationOptions options;
    options.hashCost = core::HashCost::Minimal;
    options.helpDirectory = made.dir();
    app::createInstallation(target.path("lib"), options);
    auto contents = [&](const std::string& name) {
        std::ifstream f(target.path("lib/" + name), std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(f), {});
    };
    EXPECT_EQ(contents("HELP.DOC"), "made HELP_EN.DOC");
    EXPECT_EQ(contents("HELPTOV.HLP"), "made HELPTOV_EN.HLP");
    EXPECT_EQ(contents("HELPTOV_ID.HLP"), "made HELPTOV_ID.HLP");
    EXPECT_EQ(contents("helppic/desk-borrow.png").size(), 24u);
}

// Without a folder given, the help of the data directory is delivered as
// before, and no picture folder is made.
TEST(DeliveredHelp, DataDirectoryHelpWhenNoneIsGiven) {
    testing_support::TempDir target;
    app::InstallationOptions options;
    options.hashCost = core::HashCost::Minimal;
    app::createInstallation(target.path("lib"), options);
    EXPECT_TRUE(core::readHelpTopic(target.path("lib/HELPTOV.HLP"), 160).found);
    EXPECT_FALSE(std::filesystem::exists(target.path("lib/helppic")));
}

}  // namespace
