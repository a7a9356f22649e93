// Secrets kept in files that their user alone may read: the seat token a station's TCP
// clients present first, a client's own seat name, the key the stations of one simulated
// air sign their frames with.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace pellix::station {

inline constexpr const char* kSeatTokenFile = "seat.token";  // in the daemon's data folder
inline constexpr size_t kSecretHexDigits = 64;               // 32 random bytes

// The secret at `path`, made there (mode 0600) when there is none. Refused, with `error`
// set: a path that is a link or not a regular file, a file of another user or open to
// others, or one that holds no secret.
std::optional<std::string> keep_secret(const std::string& path, std::string& error);
// The whole of a file at `path` that only this user may read, at most max_bytes; refused
// with `error` set as by keep_secret (a password of the operator's, say).
std::optional<std::string> read_private(const std::string& path, size_t max_bytes,
                                        std::string& error);
// The secret at `path`, which must be there; refused as by keep_secret.
std::optional<std::string> read_secret(const std::string& path, std::string& error);
// Compares two secrets in constant time (their lengths are not secret).
bool same_secret(std::string_view a, std::string_view b);

}  // namespace pellix::station
