/*
 * Writes and reads whole files through POSIX calls. A write goes to a temporary file in the
 * target's folder, is flushed, and only then takes the target's name by rename; a failure before
 * that leaves the old file as it was and removes the temporary one. A read opens first and then
 * checks the open descriptor, so the checks and the bytes concern the same file.
 */
#include "runtime/atomic_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace pellix::client {

namespace {

// Reads errno, so it must run before another call can change it.
std::string why(const char* what) { return std::string(what) + ": " + std::strerror(errno); }

// write may take only part of the text: if 4 of 10 bytes go out, the next round starts at the
// fifth. Empty text succeeds without a write.
bool write_all(int fd, std::string_view text) {
  while (!text.empty()) {
    ssize_t n = write(fd, text.data(), text.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    text.remove_prefix(static_cast<size_t>(n));
  }
  return true;
}

}  // namespace

Done write_atomically(const std::filesystem::path& path, std::string_view text, unsigned mode) {
  std::error_code ec;
  std::filesystem::path dir = path.parent_path();
  // An error here is not looked at, because the open below then fails and reports it.
  if (!dir.empty()) std::filesystem::create_directories(dir, ec);
  std::filesystem::path tmp = path;
  tmp += ".tmp." + std::to_string(getpid());
  unlink(tmp.c_str());  // left by a crash of an earlier process with our pid, or planted
  int fd = open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW,
                static_cast<mode_t>(mode));
  if (fd < 0) return Done::no(why("cannot write"));
  // The flush has to come before the rename; otherwise a crash could leave the new name on a file
  // whose bytes never reached the disk.
  bool ok = write_all(fd, text) && fsync(fd) == 0;
  // Taken before close, which may overwrite errno.
  std::string err = ok ? "" : why("cannot write");
  // close stands first in the condition so that it runs even after a failed write; its own error
  // counts only when nothing failed earlier.
  if (close(fd) != 0 && ok) {
    ok = false;
    err = why("cannot write");
  }
  if (ok && rename(tmp.c_str(), path.c_str()) != 0) {
    ok = false;
    err = why("cannot replace the file");
  }
  if (!ok) {
    unlink(tmp.c_str());
    return Done::no(err);
  }
  // The rename itself reaches the disk with its folder.
  int dfd = open(dir.empty() ? "." : dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  // Failure here does not change the result, since the new file already stands under its name.
  if (dfd >= 0) {
    fsync(dfd);
    close(dfd);
  }
  return Done::yes();
}

std::optional<std::string> read_file(const std::filesystem::path& path, size_t max_bytes,
                                     std::string* why) {
  // The reason is built as an argument, before close can disturb errno. Going through here on each
  // failure after the open keeps the descriptor from leaking.
  auto refuse = [&](int fd, std::string reason) -> std::optional<std::string> {
    if (fd >= 0) close(fd);
    if (why) *why = std::move(reason);
    return std::nullopt;
  };
  // Without O_NONBLOCK opening a FIFO waits for a writer; a regular file reads the same.
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
  if (fd < 0) {
    // With O_NOFOLLOW, opening a symbolic link fails with ELOOP.
    return refuse(fd, errno == ELOOP ? "it is a symbolic link" : std::strerror(errno));
  }
  struct stat st {};
  if (fstat(fd, &st) != 0) return refuse(fd, std::strerror(errno));
  if (!S_ISREG(st.st_mode)) return refuse(fd, "it is not a regular file");
  std::string too_large = "it is larger than " + std::to_string(max_bytes) + " bytes";
  if (static_cast<size_t>(st.st_size) > max_bytes) return refuse(fd, too_large);
  std::string out;
  char buf[65536];
  for (;;) {
    ssize_t n = read(fd, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return refuse(fd, std::strerror(errno));
    if (n == 0) break;
    out.append(buf, static_cast<size_t>(n));
    // Checked again while reading, because the file may grow after fstat.
    if (out.size() > max_bytes) return refuse(fd, too_large);
  }
  close(fd);
  return out;
}

}  // namespace pellix::client
