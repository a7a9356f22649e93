/*
 * Makes, stores, reads and compares the secret held in a private file. keep_secret() creates the
 * file only when the path is absent, and then reads it back through the same checks as a file
 * found there. Failures give no value and a reason in `error`.
 */
#include "pellix/station/secrets.h"

#include <fcntl.h>
#include <openssl/crypto.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace pellix::station {

namespace {

// Capitals are refused: secrets are compared byte by byte, so only the form that fresh_secret()
// writes is taken.
bool is_secret(const std::string& s) {
  if (s.size() != kSecretHexDigits) return false;
  for (char c : s)
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  return true;
}

std::optional<std::string> fresh_secret() {
  unsigned char bytes[kSecretHexDigits / 2];
  // The kernel's generator: OpenSSL's would load its providers for these few bytes.
  size_t got = 0;
  // getrandom() may be interrupted or give fewer bytes than asked, so the loop goes on until the
  // buffer is full.
  while (got < sizeof bytes) {
    ssize_t n = getrandom(bytes + got, sizeof bytes - got, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return std::nullopt;
    got += static_cast<size_t>(n);
  }
  static const char* hex = "0123456789abcdef";
  std::string out;
  for (unsigned char b : bytes) {
    // High half first: the byte 0xa7 becomes "a7".
    out += hex[b >> 4];
    out += hex[b & 15];
  }
  return out;
}

// Written under a name of our own first and linked into place, so a second maker at the
// same time finds either nothing or the whole secret, and nothing planted is written through.
bool write_new(const std::string& path, const std::string& secret, std::string& error) {
  std::string tmp = path + ".new" + std::to_string(getpid());
  unlink(tmp.c_str());  // left by a maker that died; a link there goes, its target stays
  // Private from the moment it exists, as read_private() demands; O_EXCL fails if the name has
  // come back since the unlink.
  int fd = open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) {
    error = "cannot make " + tmp + ": " + std::strerror(errno);
    return false;
  }
  std::string text = secret + "\n";
  // A short write counts as failure, and the data is flushed before the final name can point to
  // it.
  bool ok =
      write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size()) && fsync(fd) == 0;
  close(fd);
  // link() fails when the path exists, where rename() would replace a secret that another process
  // may already be using.
  ok = ok && link(tmp.c_str(), path.c_str()) == 0;
  // Saved at once, since the unlink below may change errno.
  int why = errno;
  unlink(tmp.c_str());
  if (!ok && why != EEXIST) {
    error = "cannot make " + path + ": " + std::strerror(why);
    return false;
  }
  return true;  // made, or another maker was first: read it either way
}

}  // namespace

std::optional<std::string> read_private(const std::string& path, size_t max_bytes,
                                        std::string& error) {
  // O_NONBLOCK keeps a FIFO at this path from hanging the open, and O_NOFOLLOW refuses a symbolic
  // link as the last part. The checks below use the descriptor, so the file checked is the file
  // read.
  int fd = open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    error = "cannot read " + path + ": " + std::strerror(errno);
    return std::nullopt;
  }
  struct stat st {};
  std::string text;
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    error = path + " is not a plain file";
  } else if (st.st_uid != geteuid()) {
    error = path + " belongs to another user";
  } else if (st.st_mode & 077) {
    error = path + " is open to other users (it must be mode 0600)";
  } else {
    // One byte more than allowed shows an overlong file: for a limit of 65 it asks for 66, and
    // getting 66 is refused.
    std::string buf(max_bytes + 1, '\0');
    ssize_t n = read(fd, buf.data(), buf.size());
    if (n < 0 || static_cast<size_t>(n) > max_bytes)
      error = path + " is not a short text file";
    else
      text.assign(buf.data(), static_cast<size_t>(n));
  }
  close(fd);
  // The text of `error` decides the result, so callers must pass it in empty.
  if (!error.empty()) return std::nullopt;
  return text;
}

std::optional<std::string> read_secret(const std::string& path, std::string& error) {
  auto text = read_private(path, kSecretHexDigits + 1, error);
  if (!text) return std::nullopt;
  if (!text->empty() && text->back() == '\n') text->pop_back();
  if (!is_secret(*text)) {
    error = path + " holds no secret (64 hex digits)";
    return std::nullopt;
  }
  return text;
}

std::optional<std::string> keep_secret(const std::string& path, std::string& error) {
  struct stat st {};
  // lstat() sees a dangling link as present, so nothing is created and read_secret() refuses it. A
  // damaged file is likewise reported, never replaced.
  if (lstat(path.c_str(), &st) != 0) {
    if (errno != ENOENT) {
      error = "cannot look at " + path + ": " + std::strerror(errno);
      return std::nullopt;
    }
    auto secret = fresh_secret();
    if (!secret) {
      error = "no random bytes for a secret";
      return std::nullopt;
    }
    if (!write_new(path, *secret, error)) return std::nullopt;
  }
  // Read back even when just made: if another maker was first, its secret is the one returned.
  return read_secret(path, error);
}

// For equal lengths the time taken does not show where the two differ.
bool same_secret(std::string_view a, std::string_view b) {
  return a.size() == b.size() && CRYPTO_memcmp(a.data(), b.data(), a.size()) == 0;
}

}  // namespace pellix::station
