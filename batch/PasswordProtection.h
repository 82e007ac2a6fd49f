#pragma once

#include <optional>
#include <string>

// Protection of stored passwords: a libsodium secret box (XSalsa20-Poly1305) under a 32-byte key that
// belongs to the user and lives in the file UserKeyPath(), readable by the user alone (mode 0600).
// The key is made on the first protection and never logged, shown or written anywhere else.
// The protected form is kPasswordMarker followed by the Base64 text (with padding) of the nonce and
// the box.
//
// The key file is treated the way ssh treats a private key: it is used only when it is a regular file
// (not a link) that the user owns, that no other user may read, write or execute, and that holds
// exactly one key. A key file that fails this is never used; the next protection replaces it with a
// fresh private key when its folder is the user's own, and passwords sealed with the old key then
// read as empty.

inline constexpr const char* kPasswordMarker = "$lumarch-box1$";

// The per-user key file: UserConfigFolder() + "password.key". It is reached only through links of the
// user's own or the system's (ResolveTrustedPath); through a link of another user there is no key.
std::string UserKeyPath();

// Why no key can be had for protecting a password: the place (the key file or its folder, as a path)
// and the reason in words ("Not a directory", "No space left on device", ...).
struct PasswordKeyProblem {
    std::string place;
    std::string reason;
};

// Makes sure the user's key is at hand, making it (and its folder) when there is none, the way
// ProtectPassword does; so a caller can tell the user before storing a password that it cannot be
// stored. nullopt when the key is ready; otherwise what stands in the way.
std::optional<PasswordKeyProblem> PreparePasswordKey();

// Whether `stored` begins with the marker of the protected form.
bool IsProtectedPassword(const std::string& stored);

// The protected form of `password`. Creates the key file (and its folder) when it does not exist, or
// replaces a refused one (see above); processes take turns through a lock file beside the key, and the
// key is put in place atomically, so two processes that make it at once end up with the same key.
// nullopt when no key can be read or made.
std::optional<std::string> ProtectPassword(const std::string& password);

// The password inside a protected form; nullopt when the text lacks the marker, does not decode, does
// not open with this user's key, or there is no key file. Never creates a key.
std::optional<std::string> UnprotectPassword(const std::string& stored);
