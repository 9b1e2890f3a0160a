// The web catalogue in a real browser: Debian's chromium, headless, driven
// through chromedriver. A reader searches, opens a title, switches the
// language, on a desk screen and on a phone; markup in a title stays text;
// a copy lent at a desk shows on loan at the next load.

#include <gtest/gtest.h>

#include <fstream>

#include "webcat_fixture.h"
#include "webdriver.h"

namespace {

using namespace webcat_test;

using CatalogueBrowser = CatalogueTest;

TEST_F(CatalogueBrowser, ReaderSearchesOpensATitleAndSwitchesLanguage) {
    serve();
    Browser browser(1280, 900);
    browser.go(base() + "/");
    EXPECT_EQ(browser.run("document.documentElement.lang"), "en");
    EXPECT_NE(browser.text("#newest").find(kAtlas), std::string::npos);

    // The search box is the first thing after the skip link and the header.
    browser.type("#q", "zyxwq");
    browser.click("form button");
    EXPECT_EQ(browser.run("location.pathname + location.search"), "/search?q=zyxwq");
    EXPECT_EQ(browser.run("document.querySelectorAll('#results > li').length"), "2");
    const std::string results = browser.text("#results");
    EXPECT_NE(results.find("3 copies: 3 on the shelf"), std::string::npos) << results;
    EXPECT_NE(results.find("Room ANNEX, Rack R01, Row 004 (1); Room LIB, Rack R07, Row 002 (2)"),
              std::string::npos)
        << results;
    EXPECT_EQ(browser.run("document.querySelector('#digital a').href"),
              "https://maps.example.org/rivers?a=1&b=2");
    EXPECT_NE(browser.text("#digital").find("Zyxwq river survey · ask at the desk"),
              std::string::npos);

    // Every control is reachable by the keyboard and named for a screen reader.
    EXPECT_EQ(browser.run("document.querySelector('label[for=q]') !== null"), "true");
    EXPECT_EQ(browser.run("document.querySelector('form').getAttribute('role')"), "search");

    browser.click("#results > li:first-child h2 a");
    EXPECT_EQ(browser.run("location.pathname"), "/title");
    EXPECT_EQ(browser.text("h1"), kAtlas);
    EXPECT_EQ(browser.run("document.querySelectorAll('#copies tr').length"),
              "4");  // heading + 3 copies

    browser.click("#language");
    EXPECT_EQ(browser.run("document.documentElement.lang"), "id");
    EXPECT_NE(browser.text("#copies").find("ada di rak"), std::string::npos);
    // The choice holds on the next page.
    browser.go(base() + "/search?q=zyxwq");
    EXPECT_EQ(browser.run("document.documentElement.lang"), "id");
    EXPECT_NE(browser.text("#summary").find("2 judul ditemukan untuk"), std::string::npos);
}

TEST_F(CatalogueBrowser, HostileTitleIsShownAsText) {
    serve();
    Browser browser(1280, 900);
    browser.go(base() + "/search?q=qwzyx");
    EXPECT_EQ(browser.run("document.title.indexOf('owned')"), "-1");
    EXPECT_EQ(browser.run("document.scripts.length"), "0");
    EXPECT_EQ(browser.run("document.querySelectorAll('#results b, #results i').length"), "0");
    EXPECT_EQ(browser.text("#results h2"), kHostile);
    browser.click("#results h2 a");
    EXPECT_EQ(browser.text("h1"), kHostile);
    EXPECT_EQ(browser.run("document.scripts.length"), "0");
}

TEST_F(CatalogueBrowser, CopyLentAtADeskShowsOnLoanAtTheNextLoad) {
    serve();
    Browser browser(1280, 900);
    browser.go(base() + "/title?code=1202612010004");
    EXPECT_NE(browser.text("#copies").find("on the shelf"), std::string::npos);
    lend("1202612010004");
    browser.refresh();
    const std::string copies = browser.text("#copies");
    EXPECT_NE(copies.find("on loan, due back 2026-12-17"), std::string::npos) << copies;
    EXPECT_EQ(browser.run("document.body.innerText.indexOf('" + std::string(kBorrower) + "')"),
              "-1");
}

TEST_F(CatalogueBrowser, PhoneSizedScreenNeedsNoSidewaysScrolling) {
    serve();
    Browser browser(360, 740, Browser::Screen::Phone);
    for (const std::string target :
         {"/", "/search?q=zyxwq", "/search?q=qwzyx", "/title?code=1202612010001"}) {
        SCOPED_TRACE(target);
        browser.go(base() + target);
        EXPECT_EQ(browser.run("window.innerWidth <= 360"), "true");
        EXPECT_EQ(browser.run("document.documentElement.scrollWidth <= window.innerWidth"), "true")
            << browser.run("document.documentElement.scrollWidth");
        // The search box and its button fit on the screen.
        EXPECT_EQ(browser.run("document.querySelector('button').getBoundingClientRect().right <= "
                              "window.innerWidth"),
                  "true");
        EXPECT_EQ(browser.run("parseFloat(getComputedStyle(document.body).fontSize) >= 16"),
                  "true");
    }
    // Kept beside the tests for a person to look at.
    const std::string png = browser.screenshot();
    EXPECT_EQ(png.substr(1, 3), "PNG");
    std::ofstream("webcat-phone.png", std::ios::binary) << png;
}

TEST_F(CatalogueBrowser, OverLongSearchGetsAPlainPage) {
    serve();
    Browser browser(1280, 900);
    browser.go(base() + "/search?q=" + std::string(300, 'a'));
    EXPECT_EQ(browser.text("#error"), "The request is too long.");
    browser.go(base() + "/imgbook/..%2f..%2fSETSRV.ABS");
    EXPECT_EQ(browser.text("#error"), "There is no such page in the catalogue.");
}

}  // namespace
