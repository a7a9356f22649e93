// Mail the client composes: kept in the station's outbox for the mailserver.
#include "pellix/util.h"
#include "station_impl.h"

namespace pellix::station {

namespace {

constexpr size_t kSubjectMax = 200;
constexpr size_t kBodyMax = 64 * 1024;
constexpr int kOutboxRows = 200;
// Mail waiting for the mailserver is never thrown away, so a full outbox takes no more: a
// few days of a busy station's mail, within 32 MiB of store.
constexpr int64_t kOutboxMax = 5000;
constexpr int64_t kOutboxBytes = 32 << 20;

// What the outbox holds, kept as mail comes (the station never takes mail out of it).
struct Outbox {
  bool counted = false;
  int64_t mails = 0, bytes = 0;
};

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

Value send_mail(SimStation::Impl& s, Call& c, Outbox& box) {
  std::string to = util::upper(need_text(c.params, "to", 15));
  if (!mail_callsign(to)) throw CommandError(to + " is not a callsign the mail can go to");
  std::string subject = need_text(c.params, "subject", kSubjectMax, true);
  std::string body = need_text(c.params, "body", kBodyMax, true);
  if (util::trim(subject).empty() && util::trim(body).empty())
    throw CommandError("the mail is empty");
  if (!box.counted) {
    auto q =
        s.db.query("SELECT count(*), coalesce(sum(length(CAST(row AS BLOB))), 0) FROM mail_out");
    if (q.step()) box = Outbox{true, q.integer(0), q.integer(1)};
  }
  Value row{{"to", to},     {"from", s.call},     {"subject", subject},
            {"body", body}, {"time_ms", s.now()}, {"state", "queued"}};
  std::string stored = dump(row);
  if (box.mails >= kOutboxMax || box.bytes + static_cast<int64_t>(stored.size()) > kOutboxBytes)
    throw CommandError(util::format("the outbox is full: %lld mails wait for the mailserver",
                                    static_cast<long long>(box.mails)));
  s.db.query("INSERT INTO mail_out (row) VALUES (?1)").bind(1, stored).run();
  ++box.mails;
  box.bytes += static_cast<int64_t>(stored.size());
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
  s.handlers["send_mail"] = [&s, box = Outbox{}](Call& c) mutable { return send_mail(s, c, box); };
  s.handlers["get_mail_outbox"] = [&s](Call&) { return get_mail_outbox(s); };
}

}  // namespace pellix::station
