#pragma once
// The PostgreSQL client library (libpq), opened the first time a library on a
// server is reached instead of at start: with the TLS, Kerberos and LDAP
// libraries it brings in, it is a good part of the start-up of a desk whose
// library is a file, which never needs it. Everything in the program that
// speaks to the server calls libpq through the table here; libpq's header
// gives the types only.

#include <libpq-fe.h>

#include <string>
#include <vector>

namespace store {

// The functions of libpq the program calls, under their own names.
struct PqLibrary {
    decltype(&::PQclear) PQclear = nullptr;
    decltype(&::PQcmdTuples) PQcmdTuples = nullptr;
    decltype(&::PQconnectdb) PQconnectdb = nullptr;
    decltype(&::PQconnectdbParams) PQconnectdbParams = nullptr;
    decltype(&::PQconninfoFree) PQconninfoFree = nullptr;
    decltype(&::PQconninfoParse) PQconninfoParse = nullptr;
    decltype(&::PQconsumeInput) PQconsumeInput = nullptr;
    decltype(&::PQerrorMessage) PQerrorMessage = nullptr;
    decltype(&::PQexec) PQexec = nullptr;
    decltype(&::PQexecParams) PQexecParams = nullptr;
    decltype(&::PQfinish) PQfinish = nullptr;
    decltype(&::PQfreemem) PQfreemem = nullptr;
    decltype(&::PQftype) PQftype = nullptr;
    decltype(&::PQgetResult) PQgetResult = nullptr;
    decltype(&::PQgetisnull) PQgetisnull = nullptr;
    decltype(&::PQgetlength) PQgetlength = nullptr;
    decltype(&::PQgetvalue) PQgetvalue = nullptr;
    decltype(&::PQisBusy) PQisBusy = nullptr;
    decltype(&::PQnfields) PQnfields = nullptr;
    decltype(&::PQntuples) PQntuples = nullptr;
    decltype(&::PQresultErrorField) PQresultErrorField = nullptr;
    decltype(&::PQresultErrorMessage) PQresultErrorMessage = nullptr;
    decltype(&::PQresultStatus) PQresultStatus = nullptr;
    decltype(&::PQsendPrepare) PQsendPrepare = nullptr;
    decltype(&::PQsendQuery) PQsendQuery = nullptr;
    decltype(&::PQsendQueryParams) PQsendQueryParams = nullptr;
    decltype(&::PQsendQueryPrepared) PQsendQueryPrepared = nullptr;
    decltype(&::PQsetNoticeProcessor) PQsetNoticeProcessor = nullptr;
    decltype(&::PQsocket) PQsocket = nullptr;
    decltype(&::PQstatus) PQstatus = nullptr;
    decltype(&::PQtransactionStatus) PQtransactionStatus = nullptr;
    decltype(&::PQunescapeBytea) PQunescapeBytea = nullptr;
};

// Where libpq is looked for: the file named by the environment variable
// TOVIRAK_LIBPQ when it is set (and then only it), otherwise the system's
// libpq.so.5.
std::vector<std::string> pqLibraryCandidates();

// Loads libpq from the first of `candidates` that loads and resolves every
// function of the table. Throws core::Error "Cannot load the PostgreSQL
// client library ..." naming the files and the reason when none loads, and
// "<file> is not the PostgreSQL client library: it has no <function>" when
// the file lacks one.
PqLibrary loadPqLibrary(const std::vector<std::string>& candidates);

// The table for the whole program: loaded on the first call (from
// pqLibraryCandidates()) and kept for the life of the process. A failure is
// thrown as by loadPqLibrary(); the next call tries again.
const PqLibrary& pq();

// Whether libpq has been loaded into this process by pq().
bool pqLoaded();

}  // namespace store
