#pragma once
// Password storage: a salted, slow one-way hash (Argon2id through libsodium),
// so a file that every workstation can read never holds a readable password.

#include <string>

namespace core {

// How much work a hash costs. Interactive is what every stored password gets;
// Minimal is for test fixtures that make many installations (such a hash
// still verifies, its cost is written inside it).
enum class HashCost { Interactive, Minimal };

// The stored form of a password: a self-describing Argon2id string (salt and
// cost inside). Throws core::Error when the hash cannot be made (no memory).
std::string hashPassword(const std::string& password, HashCost cost = HashCost::Interactive);

// Whether the stored text is a hash made by hashPassword (and not a password
// kept in plain text by an older installation).
bool isPasswordHash(const std::string& stored);

// Whether the typed password matches the stored text: verified against the
// hash, or, for a row written before passwords were hashed, compared exactly.
bool passwordMatches(const std::string& stored, const std::string& typed);

// A random password of `length` characters from letters and digits that are
// easy to read aloud (no 0/O, 1/l/I).
std::string randomPassword(std::size_t length = 16);

}  // namespace core
