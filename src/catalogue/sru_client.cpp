/*
 * Builds SRU searchRetrieve requests for an ISBN, sends them with the YAZ HTTP client and turns
 * the answer into an SruAnswer. sruSearchIsbn first checks that a server is set and that the
 * toolkit is usable. fetchOnce then builds the address with sruIsbnQuery and sruSearchAddress,
 * waits for the response and hands its body to decodeSruResponse. The decoder checks the body in
 * stages (empty, toolkit, well-formed XML, SOAP envelope, searchRetrieve PDU) and returns Failed
 * at the first stage that does not pass. A first answer carrying the unsupported-index diagnostic
 * leads to one more search under the identifier index.
 */
#include "catalogue/sru_client.h"

#include <libxml/parser.h>
#include <yaz/odr.h>
#include <yaz/soap.h>
#include <yaz/srw.h>
#include <yaz/url.h>
#include <yaz/zgdu.h>

#include <chrono>
#include <memory>

#include "catalogue/yaz_library.h"
#include "core/text.h"

namespace catalogue {

namespace {

// The SRU diagnostic a server gives for an index it does not know.
constexpr const char* kUnsupportedIndex = "info:srw/diagnostic/1/16";

// Turns a null C string from the decoded structures into an empty string, so building a message
// never reads through a null pointer.
std::string text(const char* s) { return s ? std::string(s) : std::string(); }

// Every failure path goes through here. The diagnostic stays empty unless an SRU diagnostic
// address is passed; sruSearchIsbn compares that address to decide on its retry.
SruAnswer failed(std::string message, std::string diagnostic = {}) {
    SruAnswer a;
    a.outcome = SruAnswer::Outcome::Failed;
    a.message = std::move(message);
    a.diagnostic = std::move(diagnostic);
    return a;
}

std::string serverName(std::string_view server) { return "The catalogue server " + std::string(server); }

// Whether the body is well-formed XML at all (the SRU decoder's own refusal
// does not tell "not XML" from "not SRU").
bool wellFormed(std::string_view body) {
    // The flags stop libxml2 from fetching anything over the network and from printing errors or
    // warnings. Only whether a document came back matters, so it is freed at once.
    xmlDoc* doc = yaz().xmlReadMemory(body.data(), static_cast<int>(body.size()), nullptr, nullptr,
                                XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING);
    if (!doc) return false;
    yaz().xmlFreeDoc(doc);
    return true;
}

// Owns an ODR decoding stream for its scope. What the SOAP decoder builds lives in this stream's
// memory, so pointers into the decoded answer are valid only until the handle is destroyed.
struct OdrHandle {
    ODR odr;
    explicit OdrHandle(int direction) : odr(yaz().odr_createmem(direction)) {}
    ~OdrHandle() { yaz().odr_destroy(odr); }
};

// Owns the YAZ URL client for one fetch. The response yaz_url_exec returns lives in this client's
// memory, so fetchOnce reads it fully before the handle goes out of scope.
struct UrlHandle {
    yaz_url_t url = yaz().yaz_url_create();
    ~UrlHandle() { yaz().yaz_url_destroy(url); }
};

}  // namespace

// Empty forms are skipped and the rest are joined with " or ". Forms {"9780261103344", "",
// "0261103342"} under bath.isbn give bath.isbn=9780261103344 or bath.isbn=0261103342. An empty
// list gives an empty query.
std::string sruIsbnQuery(std::string_view index, const std::vector<std::string>& isbnForms) {
    std::string query;
    for (const auto& form : isbnForms) {
        if (form.empty()) continue;
        if (!query.empty()) query += " or ";
        query += std::string(index) + "=" + form;
    }
    return query;
}

std::string sruSearchAddress(std::string_view server, std::string_view query, int maximumRecords) {
    std::string address = core::trim(server);
    // Another parameter follows whatever the server's address already holds.
    if (address.find('?') == std::string::npos)
        address += '?';
    else if (address.back() != '?' && address.back() != '&')
        address += '&';
    // yaz_encode_uri_component writes at most three characters per input byte.
    const std::string q(query);
    // The extra byte holds the terminating zero. The encoder writes a C string, so the buffer is
    // then cut back at the first zero.
    std::string encoded(q.size() * 3 + 1, '\0');
    yaz().yaz_encode_uri_component(encoded.data(), q.c_str());
    encoded.resize(std::char_traits<char>::length(encoded.c_str()));
    // recordSchema=marcxml asks for records in the form readMarcXmlRecord reads.
    address += "version=1.1&operation=searchRetrieve&query=" + encoded +
               "&maximumRecords=" + std::to_string(maximumRecords) + "&recordSchema=marcxml";
    return address;
}

SruAnswer decodeSruResponse(std::string_view body, std::string_view server) {
    const std::string who = serverName(server);
    // A body of only whitespace counts as empty. The toolkit check must come before wellFormed,
    // which already calls into the library.
    if (core::trim(body).empty()) return failed("The answer of " + std::string(server) + " is empty.");
    if (std::string why = yazProblem(); !why.empty()) return failed(why);
    if (!wellFormed(body)) return failed("The answer of " + std::string(server) + " is not XML.");

    // Static, so it is built once, on the first decode after the toolkit check. It sends both SRU
    // response namespaces to the SRW codec; the all-null row ends the table.
    static Z_SOAP_Handler handlers[] = {
        {const_cast<char*>(YAZ_XMLNS_SRU_v1_response), nullptr, reinterpret_cast<Z_SOAP_fun>(yaz().yaz_srw_codec)},
        {const_cast<char*>(YAZ_XMLNS_SRU_v2_mask), nullptr, reinterpret_cast<Z_SOAP_fun>(yaz().yaz_srw_codec)},
        {nullptr, nullptr, nullptr}};
    OdrHandle odr(ODR_DECODE);
    // The decoder reads from a buffer it is given as writable; it does not write.
    std::string copy(body);
    char* buf = copy.data();
    int len = static_cast<int>(copy.size());
    Z_SOAP* soap = nullptr;
    // A nonzero result, or no envelope, means the body is XML but not a SOAP/SRU document this
    // decoder accepts.
    const int rc = yaz().z_soap_codec(odr.odr, &soap, &buf, &len, handlers);
    if (rc != 0 || !soap) return failed("The answer of " + std::string(server) + " is not an SRU answer.");
    // A SOAP fault and a decoder error both carry a Z_SOAP_Fault. Its fault string becomes the
    // message, or nothing when it is absent.
    if (soap->which == Z_SOAP_fault || soap->which == Z_SOAP_error) {
        const Z_SOAP_Fault* f = soap->which == Z_SOAP_fault ? soap->u.fault : soap->u.soap_error;
        return failed(who + " reported a fault: " + text(f ? f->fault_string : nullptr));
    }
    const auto* pdu = static_cast<const Z_SRW_PDU*>(soap->u.generic ? soap->u.generic->p : nullptr);
    if (!pdu || pdu->which != Z_SRW_searchRetrieve_response || !pdu->u.response)
        return failed("The answer of " + std::string(server) + " is not an SRU search answer.");
    const Z_SRW_searchRetrieveResponse* res = pdu->u.response;

    SruAnswer answer;
    // Each record is read on its own. One with no data, packed as a URL reference, or not MARC the
    // reader takes only adds to unreadable, so one bad record does not lose the others.
    for (int i = 0; i < res->num_records; ++i) {
        const Z_SRW_record& r = res->records[i];
        if (!r.recordData_buf || r.recordData_len <= 0 || r.recordPacking == Z_SRW_recordPacking_URL) {
            ++answer.unreadable;
            continue;
        }
        MarcRecord read = readMarcXmlRecord(std::string_view(r.recordData_buf, r.recordData_len));
        if (read.fields)
            answer.records.push_back(std::move(*read.fields));
        else
            ++answer.unreadable;
    }
    // Records come before diagnostics: an answer with at least one readable record is Records even
    // when diagnostics came with it.
    if (!answer.records.empty()) {
        answer.outcome = SruAnswer::Outcome::Records;
        return answer;
    }
    // Diagnostics without records: the search itself was refused.
    if (res->num_diagnostics > 0) {
        // Only the first diagnostic is reported. Message "Unsupported index" with details
        // "bath.isbn" gives "Unsupported index: bath.isbn"; with neither, the URI stands in. The
        // URI is also kept in diagnostic for the retry.
        const Z_SRW_diagnostic& d = res->diagnostics[0];
        std::string why = text(d.message);
        if (!text(d.details).empty()) why += (why.empty() ? "" : ": ") + text(d.details);
        if (why.empty()) why = text(d.uri);
        return failed(who + " refused the search: " + why + ".", text(d.uri));
    }
    // Reached with no diagnostics and no readable record, including when every record was
    // unreadable; unreadable tells how many were skipped.
    answer.outcome = SruAnswer::Outcome::NoRecords;
    return answer;
}

namespace {

SruAnswer fetchOnce(const std::string& server, const std::string& query, int timeoutSeconds) {
    const std::string who = serverName(server);
    UrlHandle http;
    yaz().yaz_url_set_timeout(http.url, timeoutSeconds, 0);
    yaz().yaz_url_set_max_redirects(http.url, 3);
    const std::string address = sruSearchAddress(server, query, kSruMaximumRecords);
    // The wait is timed because a null response alone does not tell a timeout from a refused
    // connection.
    const auto start = std::chrono::steady_clock::now();
    Z_HTTP_Response* response = yaz().yaz_url_exec(http.url, address.c_str(), "GET", nullptr, nullptr, 0);
    const auto waited = std::chrono::steady_clock::now() - start;
    if (!response) {
        // A failure that took the whole timeout, less 100 ms of slack, is reported as silence.
        // With 5 seconds, a null answer after 4.95 s is a timeout, while one after 0.2 s uses the
        // client's error text.
        if (waited >= std::chrono::seconds(timeoutSeconds) - std::chrono::milliseconds(100))
            return failed(who + " did not answer within " + std::to_string(timeoutSeconds) +
                          " seconds.");
        std::string why = text(yaz().yaz_url_get_error(http.url));
        return failed(who + " could not be reached" + (why.empty() ? "." : ": " + why + "."));
    }
    if (response->code != 200) {
        // SRU servers send their diagnostics with error statuses too.
        if (response->content_buf && response->content_len > 0) {
            SruAnswer a = decodeSruResponse(std::string_view(response->content_buf, response->content_len), server);
            // The decoded body is used only when it carries an SRU diagnostic. Otherwise the HTTP
            // status is the message, so a 500 carrying an HTML page reports the status rather than
            // "not XML".
            if (!a.diagnostic.empty()) return a;
        }
        return failed(who + " answered with the HTTP status " + std::to_string(response->code) + ".");
    }
    // A 200 with no content decodes as an empty body and fails as empty.
    return decodeSruResponse(std::string_view(response->content_buf ? response->content_buf : "",
                                              response->content_buf ? response->content_len : 0),
                             server);
}

}  // namespace

SruAnswer sruSearchIsbn(const std::string& server, const std::vector<std::string>& isbnForms,
                        int timeoutSeconds) {
    // Both checks come before any network work, so a blank setting or an unusable toolkit fails at
    // once without waiting for a timeout.
    if (core::trim(server).empty()) return failed("No catalogue server is set.");
    if (std::string why = yazProblem(); !why.empty()) return failed(why);
    SruAnswer answer = fetchOnce(server, sruIsbnQuery(kSruIsbnIndex, isbnForms), timeoutSeconds);
    // Only the unsupported-index diagnostic leads to the second query. Any other failure, and
    // NoRecords, are returned as they are. The second answer replaces the first whatever it is.
    if (answer.outcome == SruAnswer::Outcome::Failed && answer.diagnostic == kUnsupportedIndex)
        answer = fetchOnce(server, sruIsbnQuery(kSruIdentifierIndex, isbnForms), timeoutSeconds);
    return answer;
}

}  // namespace catalogue
