/*
 * Serves canned SRU answers from an httplib server on a loopback port for the SRU client tests.
 * The record, sruAnswer and diagnosticAnswer builders produce the XML bodies, and
 * RecordedSruServer registers one fixed handler per path. The server listens on its own thread.
 * Every handler records the request's parameters under m_mutex before answering, so tests can read
 * them back with requests(). The slow handlers wait on m_wake, and the destructor wakes them
 * through m_stopping before stopping the server.
 */
#pragma once
// A local HTTP server for the SRU client's tests: each path answers with an
// SRU answer recorded here (one record, none, several, broken XML, a
// refusal, a slow answer), and the queries it was sent are kept.

#include <httplib.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "marc_samples.h"

namespace sru_test {

using namespace marc_samples;

// One MARCXML record with an ISBN (020), an author (100), a title (245) and a publisher (264). The
// publisher keeps its trailing comma here; the client test expects "Allen & Unwin", so the reader
// must strip it.
inline std::string record(const std::string& title, const std::string& isbn) {
    return marcXml({data("020", "  ", {{'a', isbn}}), data("100", "1 ", {{'a', "Tolkien, J. R. R."}}),
                    data("245", "10", {{'a', title}}), data("264", " 1", {{'b', "Allen & Unwin,"}})},
                   false);
}

// An SRU 1.1 searchRetrieve answer holding these records (XML packing).
inline std::string sruAnswer(const std::vector<std::string>& records, int hits = -1) {
    // numberOfRecords is the number of records passed unless hits is given. /several passes 7 with
    // three records, so the reported count and the records held can differ.
    std::string x = "<?xml version=\"1.0\"?>\n<zs:searchRetrieveResponse xmlns:zs=\"http://www.loc.gov/zing/srw/\">"
                    "<zs:version>1.1</zs:version><zs:numberOfRecords>" +
                    std::to_string(hits < 0 ? static_cast<int>(records.size()) : hits) + "</zs:numberOfRecords>";
    // With no records the zs:records element is left out entirely, not sent empty.
    if (!records.empty()) {
        x += "<zs:records>";
        for (std::size_t i = 0; i < records.size(); ++i)
            x += "<zs:record><zs:recordSchema>info:srw/schema/1/marcxml-v1.1</zs:recordSchema>"
                 "<zs:recordPacking>xml</zs:recordPacking><zs:recordData>" +
                 records[i] + "</zs:recordData><zs:recordPosition>" + std::to_string(i + 1) +
                 "</zs:recordPosition></zs:record>";
        x += "</zs:records>";
    }
    return x + "</zs:searchRetrieveResponse>\n";
}

// An answer with zero records and one diagnostic. The number goes into the diagnostic URI and the
// message into its message element, which the client quotes after "refused the search: ".
inline std::string diagnosticAnswer(int number, const std::string& message) {
    return "<?xml version=\"1.0\"?>\n<zs:searchRetrieveResponse xmlns:zs=\"http://www.loc.gov/zing/srw/\">"
           "<zs:version>1.1</zs:version><zs:numberOfRecords>0</zs:numberOfRecords><zs:diagnostics>"
           "<diagnostic xmlns=\"http://www.loc.gov/zing/srw/diagnostic/\"><uri>info:srw/diagnostic/1/" +
           std::to_string(number) + "</uri><details>bath.isbn</details><message>" + message +
           "</message></diagnostic></zs:diagnostics></zs:searchRetrieveResponse>\n";
}

// A local HTTP server answering each path with a recorded SRU answer, and
// keeping the queries it was sent.
class RecordedSruServer {
public:
    RecordedSruServer() {
        // Registers a GET handler that records the request and returns the body with the given
        // status (200 unless stated). The body and status are captured by value, so each path
        // keeps its own answer after the lambda's arguments are gone.
        const auto fixed = [this](const std::string& path, std::string body, int status = 200) {
            m_http.Get(path, [this, body, status](const httplib::Request& req, httplib::Response& res) {
                remember(req);
                res.status = status;
                // Every answer, including the HTML and plain-text ones, is labelled text/xml, so
                // the client must judge a body by its content and not by its content type.
                res.set_content(body, "text/xml");
            });
        };
        fixed("/one", sruAnswer({record("The hobbit", "9780261103344")}));
        fixed("/none", sruAnswer({}));
        fixed("/several", sruAnswer({record("The hobbit", "0261103342"), record("The hobbit (illustrated)", "9780261103344"),
                                     record("Der kleine Hobbit", "9783423715669")},
                                    7));
        // A response cut off after an opening records tag: not well-formed XML.
        fixed("/broken", "<zs:searchRetrieveResponse xmlns:zs=\"http://www.loc.gov/zing/srw/\"><zs:records>");
        fixed("/empty", "");
        fixed("/html", "<html><body><h1>Catalogue</h1></body></html>");
        fixed("/text", "Service temporarily unavailable");
        fixed("/status500", "Internal error", 500);
        fixed("/notmarc", sruAnswer({"<dc xmlns=\"http://purl.org/dc/elements/1.1/\"><title>Only DC</title></dc>"}));
        fixed("/diagnostic", diagnosticAnswer(10, "Query syntax error"));
        // A server without the Bath index: the search is asked again under dc.identifier.
        m_http.Get("/noindex", [this](const httplib::Request& req, httplib::Response& res) {
            remember(req);
            // The answer depends on the query: any query naming bath.isbn is refused, and any
            // other query gets the record. This is what makes the client's fallback visible.
            const bool bath = req.get_param_value("query").find("bath.isbn") != std::string::npos;
            res.set_content(bath ? diagnosticAnswer(16, "Unsupported index")
                                 : sruAnswer({record("The hobbit", "9780261103344")}),
                            "text/xml");
        });
        // A record, after a second and a half.
        m_http.Get("/late", [this](const httplib::Request& req, httplib::Response& res) {
            remember(req);
            std::unique_lock lock(m_mutex);
            // Waits up to 1.5 seconds, but returns as soon as the destructor sets m_stopping.
            m_wake.wait_for(lock, std::chrono::milliseconds(1500), [this] { return m_stopping; });
            res.set_content(sruAnswer({record("The hobbit", "9780261103344")}), "text/xml");
        });
        m_http.Get("/slow", [this](const httplib::Request& req, httplib::Response& res) {
            remember(req);
            std::unique_lock lock(m_mutex);
            // Waits up to 20 seconds, far longer than any timeout the tests pass; the predicate
            // lets shutdown end the wait early.
            m_wake.wait_for(lock, std::chrono::seconds(20), [this] { return m_stopping; });
            res.set_content(sruAnswer({}), "text/xml");
        });
        // Binds to a free port on loopback only; the port is kept for address().
        m_port = m_http.bind_to_any_port("127.0.0.1");
        // Serves on its own thread. The constructor then polls every 5 ms until the server runs,
        // so a test's first request cannot come before it is listening.
        m_thread = std::thread([this] { m_http.listen_after_bind(); });
        while (!m_http.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    // m_stopping is set under the mutex and the waiters are woken before stop(). Otherwise a
    // handler still inside /slow would hold up stop() and join() for up to 20 seconds.
    ~RecordedSruServer() {
        {
            std::lock_guard lock(m_mutex);
            m_stopping = true;
        }
        m_wake.notify_all();
        m_http.stop();
        m_thread.join();
    }
    std::string address(const std::string& path) const {
        return "http://127.0.0.1:" + std::to_string(m_port) + path;
    }
    // Returns a copy taken under the lock, so a test can read it while handler threads keep
    // appending.
    std::vector<httplib::Params> requests() {
        std::lock_guard lock(m_mutex);
        return m_requests;
    }

private:
    // Called first in every handler, so a request is recorded even if the client has given up
    // before the answer is sent.
    void remember(const httplib::Request& req) {
        std::lock_guard lock(m_mutex);
        m_requests.push_back(req.params);
    }
    httplib::Server m_http;
    int m_port = 0;
    std::thread m_thread;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    bool m_stopping = false;
    std::vector<httplib::Params> m_requests;
};

}  // namespace sru_test
