// Mail the client composes: kept in the station's outbox for the mailserver.
#include "pellix/util.h"
#include "station_impl.h"

namespace pellix::station {

namespace {

constexpr size_t kSubjectMax = 200;
constexpr size_t kBodyMax = 64 * 1024;
constexpr int kOutboxRows = 200;

// A callsign the mail can go to: letters, digits, "/" and "-", with a digit and a letter.
bool mail_callsign(const std::string& to) {
  if (to.empty() || to.size() > 15) return false;
  bool digit = false, letter = false;
  for (char c : to) {
    if (c >= '0' && c <= '9')
      digit = true;
    else if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'))
      letter = true;
    else if (c != '/' && c != '-')
      return false;
  }
  return digit && letter;
}

Value send_mail(SimStation::Impl& s, Call& c) {
  std::string to = util::upper(need_text(c.params, "to", 15));
  if (!mail_callsign(to)) throw CommandError(to + " is not a callsign the mail can go to");
  std::string subject = need_text(c.params, "subject", kSubjectMax, true);
  std::string body = need_text(c.params, "body", kBodyMax, true);
  if (util::trim(subject).empty() && util::trim(body).empty())
    throw CommandError("the mail is empty");
  Value row{{"to", to},     {"from", s.call},     {"subject", subject},
            {"body", body}, {"time_ms", s.now()}, {"state", "queued"}};
  s.db.query("INSERT INTO mail_out (row) VALUES (?1)").bind(1, dump(row)).run();
  auto id = s.db.query("SELECT last_insert_rowid()");
  int64_t n = id.step() ? id.integer(0) : 0;
  s.log(util::format("mail %lld to %s queued for the mailserver", (long long)n, to.c_str()));
  return Value{{"id", n}};
}

Value get_mail_outbox(SimStation::Impl& s) {
  Value rows = Value::array();
  auto q = s.db.query(
      "SELECT id, row FROM (SELECT id, row FROM mail_out ORDER BY id DESC LIMIT ?1) ORDER BY id");
  q.bind(1, kOutboxRows);
  while (q.step()) {
    if (auto row = parse(q.text(1)); row && is_record(*row)) {
      (*row)["id"] = q.integer(0);
      rows.push_back(*row);
    }
  }
  return Value{{"rows", rows}};
}

}  // namespace

void install_mail(SimStation::Impl& s) {
  s.db.exec("CREATE TABLE IF NOT EXISTS mail_out (id INTEGER PRIMARY KEY, row TEXT NOT NULL)");
  s.handlers["send_mail"] = [&s](Call& c) { return send_mail(s, c); };
  s.handlers["get_mail_outbox"] = [&s](Call&) { return get_mail_outbox(s); };
}

}  // namespace pellix::station
