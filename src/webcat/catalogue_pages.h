#pragma once
// The web catalogue's pages: server-rendered HTML with its own small
// stylesheet, no script and nothing fetched from elsewhere. Every value from
// the database or the request passes htmlEscape() (or urlEncode() inside an
// address) on its way into a page. English and Indonesian, the two languages
// of the program's help; the field captions are the program's own where the
// desk shows the same field.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/help_files.h"
#include "webcat/catalogue_data.h"

namespace webcat {

using Language = core::HelpLanguage;

// "en" or "id".
std::string languageCode(Language language);
// The language of a code ("en", "id", any case); nullopt for any other text.
std::optional<Language> languageFromCode(std::string_view code);
// The language a browser prefers by its Accept-Language header: the first of
// English and Indonesian by quality (ties in the header's order); Indonesian
// for "id", "in" and their regional forms. English when neither is named.
Language languageFromAcceptLanguage(std::string_view header);

// & < > " ' become character references; nothing else changes.
std::string htmlEscape(std::string_view text);
// Percent-encoding of a query value: letters, digits and -._~ stay.
std::string urlEncode(std::string_view text);
// Whether an address may become a link: http:// or https:// followed by a
// host, without blanks or control characters. Anything else (javascript:,
// file:, a share path) is shown as text.
bool isWebAddress(std::string_view address);

// What every page needs besides its content: the language, and where the
// language switch leads (the current address without its lang value).
struct PageFrame {
    Language language = Language::English;
    std::string here = "/";
};

// The address of `frame.here` in the other language.
std::string switchLanguageAddress(const PageFrame& frame);

std::string homePage(const PageFrame& frame, const std::vector<NewTitle>& newest);
std::string searchPage(const PageFrame& frame, const SearchResult& result);
std::string titlePage(const PageFrame& frame, const TitleInfo& title,
                      const std::string& pictureAddress);
// A plain page for an HTTP error status: what went wrong in one sentence,
// never an engine message.
std::string errorPage(const PageFrame& frame, int status);

// The longest search text accepted, in characters.
inline constexpr std::size_t kMaxSearchCharacters = 200;

}  // namespace webcat
