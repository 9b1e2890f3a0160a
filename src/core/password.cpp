/*
 * Wraps libsodium's Argon2id string hashing: each hash carries its own salt and cost, and rows
 * still in plain text are recognised because they lack the hash prefix, then compared directly.
 * Each call into the library first makes sure it is initialised.
 */
#include "core/password.h"

#include <sodium.h>

#include <cstring>

#include "core/error.h"

namespace core {

namespace {

constexpr const char* kHashPrefix = "$argon2id$";

void requireSodium() {
    // sodium_init may be called repeatedly and returns 1 when already initialised, so only a
    // negative result means failure.
    if (sodium_init() < 0) throw Error("The password library cannot be started");
}

}  // namespace

std::string hashPassword(const std::string& password, HashCost cost) {
    requireSodium();
    char out[crypto_pwhash_STRBYTES];
    const bool minimal = cost == HashCost::Minimal;
    if (crypto_pwhash_str(
            out, password.data(), password.size(),
            minimal ? crypto_pwhash_OPSLIMIT_MIN : crypto_pwhash_OPSLIMIT_INTERACTIVE,
            minimal ? crypto_pwhash_MEMLIMIT_MIN : crypto_pwhash_MEMLIMIT_INTERACTIVE) != 0)
        throw Error("Not enough memory to protect the password");
    // crypto_pwhash_str writes a NUL-terminated string into out, so it converts directly.
    return out;
}

bool isPasswordHash(const std::string& stored) { return stored.rfind(kHashPrefix, 0) == 0; }

bool passwordMatches(const std::string& stored, const std::string& typed) {
    if (!isPasswordHash(stored)) return stored == typed;
    requireSodium();
    // The stored text must be a terminated string of at most the hash size.
    if (stored.size() >= crypto_pwhash_STRBYTES || std::strlen(stored.c_str()) != stored.size())
        return false;
    return crypto_pwhash_str_verify(stored.c_str(), typed.data(), typed.size()) == 0;
}

std::string randomPassword(std::size_t length) {
    static constexpr char kAlphabet[] = "abcdefghijkmnpqrstuvwxyzABCDEFGHJKLMNPQRSTUVWXYZ23456789";
    requireSodium();
    std::string out;
    out.reserve(length);
    for (std::size_t i = 0; i < length; ++i)
        out.push_back(kAlphabet[randombytes_uniform(sizeof(kAlphabet) - 1)]);
    return out;
}

}  // namespace core
