/*
 * Loads the YAZ toolkit's functions into a table on first need and shares that table for the whole
 * process. loadYazLibrary resolves each named function from the first usable candidate file. yaz()
 * does this once behind a double-checked lock, initialises libxml2's parser, and publishes a table
 * that is never freed. yazProblem turns a load failure into its message, and yazLoaded reports
 * whether a table is published without loading one.
 */
#include "catalogue/yaz_library.h"

#include <atomic>
#include <mutex>

#include "core/shared_library.h"

namespace catalogue {

std::vector<std::string> yazLibraryCandidates() {
    return core::sharedLibraryCandidates("TOVIRAK_LIBYAZ", "libyaz.so.5");
}

YazLibrary loadYazLibrary(const std::vector<std::string>& candidates) {
    const core::SharedLibrary lib("the YAZ toolkit", candidates);
    YazLibrary t;
// The macro looks each symbol up by its own spelled-out name and stores it in the field of the
// same name.
#define TOVIRAK_RESOLVE(name) lib.resolve(#name, t.name)
    TOVIRAK_RESOLVE(odr_createmem);
    TOVIRAK_RESOLVE(odr_destroy);
    TOVIRAK_RESOLVE(wrbuf_alloc);
    TOVIRAK_RESOLVE(wrbuf_destroy);
    TOVIRAK_RESOLVE(xmlDocGetRootElement);
    TOVIRAK_RESOLVE(xmlFreeDoc);
    TOVIRAK_RESOLVE(xmlInitParser);
    TOVIRAK_RESOLVE(xmlReadMemory);
    TOVIRAK_RESOLVE(xmlStrcmp);
    TOVIRAK_RESOLVE(yaz_encode_uri_component);
    TOVIRAK_RESOLVE(yaz_iconv_close);
    TOVIRAK_RESOLVE(yaz_iconv_open);
    TOVIRAK_RESOLVE(yaz_marc_create);
    TOVIRAK_RESOLVE(yaz_marc_destroy);
    TOVIRAK_RESOLVE(yaz_marc_iconv);
    TOVIRAK_RESOLVE(yaz_marc_read_iso2709);
    TOVIRAK_RESOLVE(yaz_marc_read_xml);
    TOVIRAK_RESOLVE(yaz_marc_write_marcxml);
    TOVIRAK_RESOLVE(yaz_srw_codec);
    TOVIRAK_RESOLVE(yaz_url_create);
    TOVIRAK_RESOLVE(yaz_url_destroy);
    TOVIRAK_RESOLVE(yaz_url_exec);
    TOVIRAK_RESOLVE(yaz_url_get_error);
    TOVIRAK_RESOLVE(yaz_url_set_max_redirects);
    TOVIRAK_RESOLVE(yaz_url_set_timeout);
    TOVIRAK_RESOLVE(z_soap_codec);
#undef TOVIRAK_RESOLVE
    return t;
}

namespace {
std::atomic<const YazLibrary*> g_loaded{nullptr};
std::mutex g_loading;
}  // namespace

const YazLibrary& yaz() {
    // The acquire load pairs with the release store below, so a thread that sees the pointer also
    // sees the resolved fields, and a relaxed reread is enough under the mutex. A throw from
    // loading stores nothing, so a later call tries again.
    if (const YazLibrary* loaded = g_loaded.load(std::memory_order_acquire)) return *loaded;
    std::lock_guard lock(g_loading);
    if (const YazLibrary* loaded = g_loaded.load(std::memory_order_relaxed)) return *loaded;
    // Kept to the end of the process, as the library itself.
    auto* table = new YazLibrary(loadYazLibrary(yazLibraryCandidates()));
    // libxml2 sets its globals up once, before threads use it.
    table->xmlInitParser();
    g_loaded.store(table, std::memory_order_release);
    return *table;
}

std::string yazProblem() {
    try {
        yaz();
        return {};
    } catch (const core::Error& e) {
        return e.what();
    }
}

bool yazLoaded() { return g_loaded.load(std::memory_order_acquire) != nullptr; }

}  // namespace catalogue
