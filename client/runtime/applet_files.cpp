/*
 * Gives an applet named text files in one flat folder, with limits on the name, the size of a file
 * and the size of the folder. Reads and writes first pass the name through refuse_file_name, and
 * list applies the same test, so it leaves out names that read would refuse. The disk work itself
 * goes to write_atomically and read_file; failures come back as a reason in the FileResult.
 */
#include "runtime/applet_files.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "runtime/atomic_file.h"

namespace pellix::client {

std::optional<std::string> refuse_file_name(std::string_view name) {
  if (name.empty()) return "the file name is empty";
  if (name.size() > AppletFiles::kMaxName) return "the file name is longer than 128 bytes";
  if (name.find('\0') != std::string_view::npos) return "the file name holds a NUL character";
  if (name.find('/') != std::string_view::npos || name.find('\\') != std::string_view::npos) {
    return "the file name holds a path separator; files live in the applet's own folder";
  }
  // This refuses the two dots anywhere, so "a..b" is turned down as well.
  if (name.find("..") != std::string_view::npos) return "the file name holds \"..\"";
  if (name.front() == '.') return "the file name begins with a dot";
  for (char c : name) {
    // Without the cast, a signed char of 0xC3 would be -61 and count as below 0x20, so names with
    // UTF-8 letters would be refused.
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) {
      return "the file name holds a control character";
    }
  }
  return std::nullopt;
}

size_t AppletFiles::folder_bytes_except(const std::filesystem::path& skip) const {
  size_t total = 0;
  std::error_code ec;
  // With the error code form, a folder that does not exist yet gives an empty walk and a total of
  // 0, so the first write can pass.
  for (const auto& e : std::filesystem::directory_iterator(folder_, ec)) {
    if (e.path() == skip || !e.is_regular_file(ec)) continue;
    total += static_cast<size_t>(e.file_size(ec));
  }
  return total;
}

FileResult AppletFiles::write(std::string_view name, std::string_view text) {
  return write_mode(name, text, 0644);
}

FileResult AppletFiles::write_private(std::string_view name, std::string_view text) {
  return write_mode(name, text, 0600);
}

FileResult AppletFiles::write_mode(std::string_view name, std::string_view text, unsigned mode) {
  if (auto why = refuse_file_name(name)) return {false, "", *why};
  if (text.size() > kMaxFile) return {false, "", "the text is larger than 1 MB"};
  std::filesystem::path path = folder_ / std::string(name);
  // The file being replaced is left out of the sum, as its old bytes go away. With 15 MB in other
  // files, a 1 MB file can still be rewritten at full size, because exactly 16 MB is allowed.
  if (folder_bytes_except(path) + text.size() > kMaxFolder) {
    return {false, "", "the applet's files would take more than 16 MB"};
  }
  Done done = write_atomically(path, text, mode);
  if (!done) return {false, "", done.reason};
  return {true, "", ""};
}

FileResult AppletFiles::read(std::string_view name) {
  if (auto why = refuse_file_name(name)) return {false, "", *why};
  std::filesystem::path path = folder_ / std::string(name);
  std::error_code ec;
  // symlink_status looks at the link itself, so a dangling link is not reported as missing but
  // goes on to read_file, which refuses it.
  if (!std::filesystem::exists(std::filesystem::symlink_status(path, ec))) {
    return {false, "", "there is no file " + std::string(name) + " yet"};
  }
  // read_file enforces the same limit, but its reason is not asked for below; this check gives an
  // oversized file its own message.
  if (std::filesystem::is_regular_file(path, ec) &&
      std::filesystem::file_size(path, ec) > kMaxFile) {
    return {false, "", "the file is larger than 1 MB"};
  }
  auto text = read_file(path, kMaxFile);
  if (!text) return {false, "", "the file cannot be read"};
  return {true, std::move(*text), ""};
}

std::vector<std::string> AppletFiles::list() {
  std::vector<std::string> out;
  std::error_code ec;
  for (const auto& e : std::filesystem::directory_iterator(folder_, ec)) {
    // Plain files alone, as read() takes them: no links, no folders, no hidden names.
    if (!e.is_regular_file(ec) || e.is_symlink(ec)) continue;
    std::string name = e.path().filename().string();
    if (!refuse_file_name(name)) out.push_back(std::move(name));
  }
  // Directory order is unspecified, so sorting gives callers a stable list.
  std::sort(out.begin(), out.end());
  return out;
}

}  // namespace pellix::client
