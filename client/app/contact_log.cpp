/*
 * Stores contacts as JSON lines in one file and reads them back. Nothing is held in memory between
 * calls: add() opens the file, appends and closes it, and when the new line would pass the bound
 * it first calls read() and rewrites the newer half. Write failures come back in the Done, while a
 * file that can't be opened reads as an empty list.
 */
#include "app/contact_log.h"

#include <fstream>
#include <sstream>
#include <system_error>

#include "pellix/value.h"

namespace pellix::client {

Done ContactLog::add(const Contact& c) {
  std::error_code ec;
  std::filesystem::create_directories(path_.parent_path(), ec);
  Value rec = {{"call", c.call}, {"time_ms", c.time_ms}, {"link", c.link}};
  std::string line = dump(rec) + "\n";
  // Before the first contact there is no file, so this sets ec, the bound is not checked and the
  // append below creates the file.
  uintmax_t size = std::filesystem::file_size(path_, ec);
  if (!ec && size + line.size() > max_bytes_) {
    // Past the bound: keep the newer half, written whole before it replaces the old file.
    std::vector<Contact> kept = read();
    // Rounds down, so of 5 contacts the oldest 2 go and 3 stay.
    kept.erase(kept.begin(), kept.begin() + static_cast<long>(kept.size() / 2));
    std::filesystem::path tmp = path_;
    tmp += ".tmp";
    {
      // The enclosing block closes this stream, so the file is flushed before it is renamed.
      std::ofstream out(tmp, std::ios::trunc);
      for (const Contact& k : kept)
        out << dump(Value{{"call", k.call}, {"time_ms", k.time_ms}, {"link", k.link}}) << "\n";
      if (!out) return Done::no("the contact log could not be written");
    }
    std::filesystem::rename(tmp, path_, ec);
    if (ec) return Done::no("the contact log could not be written: " + ec.message());
  }
  std::ofstream out(path_, std::ios::app);
  out << line;
  out.flush();
  if (!out) return Done::no("the contact log could not be written");
  return Done::yes();
}

std::vector<Contact> ContactLog::read() const {
  std::vector<Contact> out;
  std::ifstream in(path_);
  std::string line;
  while (std::getline(in, line)) {
    std::optional<Value> v = parse(line);
    if (!v) continue;
    Contact c{text(*v, "call"), whole(*v, "time_ms"), text(*v, "link")};
    if (!c.call.empty()) out.push_back(std::move(c));
  }
  return out;
}

}  // namespace pellix::client
