#pragma once
// Searching a library catalogue server by ISBN over SRU (searchRetrieve by
// HTTP GET, version 1.1, records asked for as MARCXML), with the YAZ
// toolkit's HTTP client, its SRU response decoder and its MARC reader.
// Everything here blocks the calling thread for at most the timeout given
// per wait; the book window calls it off its own thread.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "catalogue/marc_fields.h"

namespace catalogue {

// How long a server may stay silent (connecting, or between parts of its
// answer) before the search gives up on it.
inline constexpr int kSruTimeoutSeconds = 5;
// Records asked for at most: more than a librarian picks from.
inline constexpr int kSruMaximumRecords = 10;
// The CQL indexes an ISBN is searched under: the Bath profile's, and Dublin
// Core's identifier for servers without it.
inline constexpr const char* kSruIsbnIndex = "bath.isbn";
inline constexpr const char* kSruIdentifierIndex = "dc.identifier";

// The CQL query finding any of `isbnForms` under `index`:
// `bath.isbn=9780261103344 or bath.isbn=0261103342`.
std::string sruIsbnQuery(std::string_view index, const std::vector<std::string>& isbnForms);

// The searchRetrieve address: the server address (which may carry its own
// parameters after "?") followed by version, operation, the query (encoded
// for a URL), maximumRecords and recordSchema=marcxml.
// The encoding is the YAZ toolkit's: throws core::Error naming it when it
// cannot be loaded (the search and the decoder answer Failed instead).
std::string sruSearchAddress(std::string_view server, std::string_view query, int maximumRecords);

// What one server answered.
struct SruAnswer {
    enum class Outcome {
        Records,    // at least one record read
        NoRecords,  // the search found nothing (or nothing readable)
        Failed,     // no answer, or not one that could be read: `message` says why
    };
    Outcome outcome = Outcome::Failed;
    std::vector<MarcFields> records;
    int unreadable = 0;    // records in the answer that were not MARC the reader takes
    std::string message;   // why it failed
    std::string diagnostic;  // Failed on an SRU diagnostic: its address ("info:srw/diagnostic/1/16")
};

// Reads a searchRetrieve response body. `server` names the server in
// messages. An empty body, a body that is no XML, XML that is no SRU
// answer and an answer carrying a diagnostic instead of records each give
// Failed with a message; never a crash.
SruAnswer decodeSruResponse(std::string_view body, std::string_view server);

// Searches `server` for the ISBN in every given form (ISBN-13 and ISBN-10).
// A server refusing the Bath index (unsupported index) is asked once more
// under dc.identifier. A server that does not answer within
// `timeoutSeconds` gives Failed with a message saying so.
SruAnswer sruSearchIsbn(const std::string& server, const std::vector<std::string>& isbnForms,
                        int timeoutSeconds = kSruTimeoutSeconds);

}  // namespace catalogue
