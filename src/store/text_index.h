#pragma once
// Trigram indexes that answer "text anywhere in a field" searches.
//
// The library file keeps, for the catalogue and the digital collection, an
// FTS5 index with the trigram tokenizer over the fields those searches read.
// The index holds the fields folded as searches compare them (core::foldCase,
// the SQL function fold_case), and triggers on the table keep it in step
// inside the same transaction as every insert, edit and delete, whoever
// writes. A file whose index was built by an earlier form of these
// statements counts as lacking it and gets it rebuilt.
//
// The index's tokenizer keeps the case of the folded text: folding is done
// once, by fold_case, so a phrase of the index occurs in a field exactly
// when the folded field contains it, character for character (a tokenizer
// folding case again would take the Kelvin sign for K and the long s for S).
//
// A search statement `UPPER(F) LIKE "pattern"` on an indexed field, or an OR
// of such comparisons, is narrowed through the index: each literal run of
// three or more characters between the wildcards, folded, must occur in the
// folded field, so the index gives every candidate row (never fewer rows than
// the comparison keeps). Where the index alone does not decide a pattern,
// the comparison decides each candidate, read from the index's own copy of
// the folded fields. Rows therefore are exactly those of the scan, in the
// same row order, and the count is taken from the index alone.

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "store/value.h"

namespace store {

class Connection;

struct TextIndexDef {
    std::string table;                // the indexed table
    std::string name;                 // the FTS5 table in the same file
    std::vector<std::string> fields;  // indexed fields, in this order
};

// The delivered text indexes: tBUKU and eDIGITAL.
const std::vector<TextIndexDef>& textIndexes();
// The text index of a table (any case), or nullptr.
const TextIndexDef* textIndexOf(std::string_view table);

// CREATE statements of the index and its three triggers (empty index).
std::vector<std::string> textIndexStatements(const TextIndexDef& index);

// Whether the file of `connection` holds the index.
bool hasTextIndex(const Connection& connection, const TextIndexDef& index);

// Called while an index is built: rows done and rows in all, for every
// missing index together.
using TextIndexProgress = std::function<void(long long done, long long total)>;

// Builds every missing text index of the file (a library file made before
// the indexes existed), all in one transaction, so an interrupted build
// leaves the file as it was and the next open starts again. Tables absent
// from the file are skipped. Returns true when something was built.
bool buildMissingTextIndexes(Connection& connection, const TextIndexProgress& progress = {});

// Rows the build works through before reporting progress.
inline constexpr long long kTextIndexBuildStep = 20000;

// The literal runs of a LIKE pattern: the text between the wildcards % and _.
std::vector<std::string> likeLiteralRuns(std::string_view pattern);

// One `UPPER(field) LIKE pattern` comparison of a search statement.
struct LikeTerm {
    std::string field;
    std::string pattern;
};

// The FTS5 MATCH expression that finds every row some term may keep (its
// runs folded, as the index holds the text), or
// nothing when a term has no literal run of three characters or more (the
// trigram index cannot answer it; the statement then scans).
std::optional<std::string> textIndexMatch(const std::vector<LikeTerm>& terms);

// Whether the index alone decides a pattern: "%X%" (any number of "%" on
// either side) with X one run of three characters or more. The index holds
// the folded text as it is, character for character, so the phrase of X
// occurs in a field exactly when the field contains X.
bool indexDecidesPattern(std::string_view pattern);

// Rows of the index a MATCH expression finds, estimated (see
// planTextIndexSearch); never less than 0.
using TextIndexEstimate = std::function<long long(const std::string& match)>;

// How a text search reads the index.
struct TextIndexPlan {
    std::string match;   // FTS5 MATCH expression of the candidate rows
    bool exact = false;  // the candidates are exactly the rows the terms keep
};

// Candidates beyond which checking each one costs more than reading the
// whole phrase from the index.
inline constexpr long long kTextIndexRecheckBudget = 1000;
// Pieces of a pattern the index looks up when it looks up only some.
inline constexpr std::size_t kTextIndexPieces = 3;

// Chooses how to read the index for `terms`, or nothing when the index
// cannot answer them (as textIndexMatch). Each pattern's trigrams are ranked
// by `estimate`; when the rarest few together leave at most
// kTextIndexRecheckBudget candidates, only they are looked up and every
// candidate is checked against the terms. Otherwise every run is looked up
// as its whole phrase, which decides the rows alone where every pattern is
// one the index decides. Rows are the same either way.
std::optional<TextIndexPlan> planTextIndexSearch(const std::vector<LikeTerm>& terms,
                                                 const TextIndexEstimate& estimate);

}  // namespace store
