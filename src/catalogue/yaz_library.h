#pragma once
// The YAZ toolkit (libyaz, with the libxml2 it brings), opened the first time
// a record is fetched or read by ISBN instead of at start: with its XML, XSLT
// and TLS libraries it is a good part of the start-up of a desk that never
// looks a record up. The SRU client and the MARC reader call YAZ and libxml2
// through the table here; their headers give the types only.

#include <libxml/parser.h>
#include <libxml/tree.h>
#include <yaz/marcdisp.h>
#include <yaz/odr.h>
#include <yaz/soap.h>
#include <yaz/srw.h>
#include <yaz/url.h>
#include <yaz/wrbuf.h>
#include <yaz/yaz-iconv.h>

#include <string>
#include <vector>

namespace catalogue {

// The functions of YAZ and libxml2 the program calls, under their own names.
struct YazLibrary {
    decltype(&::odr_createmem) odr_createmem = nullptr;
    decltype(&::odr_destroy) odr_destroy = nullptr;
    decltype(&::wrbuf_alloc) wrbuf_alloc = nullptr;
    decltype(&::wrbuf_destroy) wrbuf_destroy = nullptr;
    decltype(&::xmlDocGetRootElement) xmlDocGetRootElement = nullptr;
    decltype(&::xmlFreeDoc) xmlFreeDoc = nullptr;
    decltype(&::xmlInitParser) xmlInitParser = nullptr;
    decltype(&::xmlReadMemory) xmlReadMemory = nullptr;
    decltype(&::xmlStrcmp) xmlStrcmp = nullptr;
    decltype(&::yaz_encode_uri_component) yaz_encode_uri_component = nullptr;
    decltype(&::yaz_iconv_close) yaz_iconv_close = nullptr;
    decltype(&::yaz_iconv_open) yaz_iconv_open = nullptr;
    decltype(&::yaz_marc_create) yaz_marc_create = nullptr;
    decltype(&::yaz_marc_destroy) yaz_marc_destroy = nullptr;
    decltype(&::yaz_marc_iconv) yaz_marc_iconv = nullptr;
    decltype(&::yaz_marc_read_iso2709) yaz_marc_read_iso2709 = nullptr;
    decltype(&::yaz_marc_read_xml) yaz_marc_read_xml = nullptr;
    decltype(&::yaz_marc_write_marcxml) yaz_marc_write_marcxml = nullptr;
    decltype(&::yaz_srw_codec) yaz_srw_codec = nullptr;
    decltype(&::yaz_url_create) yaz_url_create = nullptr;
    decltype(&::yaz_url_destroy) yaz_url_destroy = nullptr;
    decltype(&::yaz_url_exec) yaz_url_exec = nullptr;
    decltype(&::yaz_url_get_error) yaz_url_get_error = nullptr;
    decltype(&::yaz_url_set_max_redirects) yaz_url_set_max_redirects = nullptr;
    decltype(&::yaz_url_set_timeout) yaz_url_set_timeout = nullptr;
    decltype(&::z_soap_codec) z_soap_codec = nullptr;
};

// Where libyaz is looked for: the file named by the environment variable
// TOVIRAK_LIBYAZ when it is set (and then only it), otherwise the system's
// libyaz.so.5.
std::vector<std::string> yazLibraryCandidates();

// Loads libyaz from the first of `candidates` that loads and resolves every
// function of the table (libxml2's from the libxml2 it brings in). Throws
// core::Error "Cannot load the YAZ toolkit ..." naming the files and the
// reason when none loads, and "<file> is not the YAZ toolkit: it has no
// <function>" when the file lacks one.
YazLibrary loadYazLibrary(const std::vector<std::string>& candidates);

// The table for the whole program: loaded on the first call (from
// yazLibraryCandidates()), with libxml2 set up for use from several threads,
// and kept for the life of the process. A failure is thrown as by
// loadYazLibrary(); the next call tries again.
const YazLibrary& yaz();

// yaz() for the callers that answer with a message instead of throwing:
// empty when the toolkit is there (loaded now or before), else the reason.
std::string yazProblem();

// Whether libyaz has been loaded into this process by yaz().
bool yazLoaded();

}  // namespace catalogue
