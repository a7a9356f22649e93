/*
 * Cuts a byte stream into JSON lines and turns each into a typed record, or into nothing with a
 * reason. The reader keeps the unfinished tail between calls, while the parsing functions hold no
 * state. A connection opens with a hello line, which may be met by a refusal line; after that
 * commands go one way and answers or events the other.
 */
#include "json_lines.h"

#include "pellix/util.h"

namespace pellix::station {

namespace {
constexpr size_t kNameMax = 64;
}

// Input may break anywhere: "abc\nde" gives the line "abc" and holds "de", and a following "f\n"
// gives "def". Empty lines are passed over without a call.
void LineReader::feed(std::string_view bytes, const std::function<void(std::string_view)>& line,
                      const std::function<void(const std::string&)>& dropped) {
  while (!bytes.empty()) {
    size_t nl = bytes.find('\n');
    std::string_view part = bytes.substr(0, nl);
    if (skipping_) {
      if (nl == std::string_view::npos) return;
      // This newline ends the overlong line, so reading starts afresh after it.
      skipping_ = false;
    } else if (buf_.size() + part.size() > max_) {
      // Tested before the append, so buf_ never grows past the bound: with a bound of 4, "abc"
      // held and "de" arriving make 5 and the line is dropped. A trailing '\r' counts too.
      dropped(util::format("dropped a line longer than %zu bytes", max_));
      buf_.clear();
      if (nl == std::string_view::npos) {
        skipping_ = true;
        return;
      }
    } else {
      buf_.append(part);
      if (nl == std::string_view::npos) return;
      std::string whole;
      // buf_ is emptied before the callback runs, so the next line starts clean.
      whole.swap(buf_);
      if (!whole.empty() && whole.back() == '\r') whole.pop_back();
      if (!whole.empty()) line(whole);
    }
    // Each path without a newline has returned by now; npos + 1 would wrap to 0 and the loop would
    // never end.
    bytes.remove_prefix(nl + 1);
  }
}

// A record with an "event" key is judged as an event even if it also carries an id.
std::optional<Inbound> read_station_line(std::string_view line, std::string& why) {
  auto v = parse(line, &why);
  if (!v) return std::nullopt;
  if (!v->is_object()) {
    why = "not a record";
    return std::nullopt;
  }
  Inbound in;
  if (v->contains("event")) {
    auto name = as_text(field(*v, "event"));
    if (!name || name->empty() || name->size() > kNameMax) {
      why = "an event without a proper name";
      return std::nullopt;
    }
    const Value& data = field(*v, "data");
    if (!data.is_null() && !data.is_object()) {
      why = "the data of event " + *name + " is not a record";
      return std::nullopt;
    }
    in.kind = Inbound::Kind::event;
    in.name = *name;
    in.data = data.is_object() ? data : Value::object();
    return in;
  }
  auto id = as_integer(field(*v, "id"));
  if (!id || *id <= 0) {
    why = "neither an event nor an answer with an id";
    return std::nullopt;
  }
  in.kind = Inbound::Kind::answer;
  in.id = *id;
  const Value& error = field(*v, "error");
  const Value& result = field(*v, "result");
  // An error wins over a result sent with it. An error that is not text, or is empty, still fails
  // the request, with a stock reason, and only the two codes named here are passed on.
  if (!error.is_null()) {
    auto e = as_text(error);
    in.error = e && !e->empty() ? util::cut_utf8(*e, 1000) : "the station gave no reason";
    std::string code = text(*v, "code");
    if (code == "busy" || code == "rate") in.code = code;
  } else if (result.is_object()) {
    in.result = result;
  } else {
    // The request is still answered, so nothing waits for it.
    in.error = "the station sent a malformed answer";
  }
  return in;
}

std::optional<CommandLine> read_command_line(std::string_view line, std::string& why) {
  auto v = parse(line, &why);
  if (!v) return std::nullopt;
  if (!v->is_object()) {
    why = "not a JSON record";
    return std::nullopt;
  }
  CommandLine c;
  auto id = as_integer(field(*v, "id"));
  auto cmd = as_text(field(*v, "cmd"));
  // Without a positive id no answer could be matched to the request, so the whole line is refused.
  if (!id || *id <= 0) {
    why = "no id";
    return std::nullopt;
  }
  c.id = *id;
  if (!cmd || cmd->empty() || cmd->size() > kNameMax) {
    why = "no command";
    c.cmd.clear();
    return c;  // answered with an error, since it has an id
  }
  c.cmd = *cmd;
  const Value& params = field(*v, "params");
  c.params = params.is_object() ? params : Value::object();
  return c;
}

bool valid_seat_name(std::string_view name) {
  if (name.empty() || name.size() > 64) return false;
  for (char c : name) {
    bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
              c == '_' || c == '-';
    if (!ok) return false;
  }
  return true;
}

std::optional<HelloLine> read_hello_line(std::string_view line, std::string& why) {
  // The parser's own reason is not asked for: bad JSON and a missing token get the same words.
  auto v = parse(line);
  auto token = v && v->is_object() ? as_text(field(*v, "token")) : std::nullopt;
  if (!token) {
    why = "the first line is not a seat token";
    return std::nullopt;
  }
  HelloLine h;
  h.token = *token;
  const Value& seat = field(*v, "seat");
  if (!seat.is_null()) {
    auto name = as_text(seat);
    // A seat that is given but malformed is refused, not treated as if none had been given.
    if (!name || !valid_seat_name(*name)) {
      why = "a seat name is 1 to 64 of A-Z, a-z, 0-9, _ and -";
      return std::nullopt;
    }
    h.seat = *name;
  }
  return h;
}

std::string hello_line(const std::string& token, const std::string& seat) {
  Value v{{"token", token}};
  if (!seat.empty()) v["seat"] = seat;
  return dump(v) + "\n";
}

std::string refusal_line(const std::string& why) { return dump(Value{{"refused", why}}) + "\n"; }

std::optional<std::string> read_refusal_line(std::string_view line) {
  auto v = parse(line);
  // A line with an event or an id belongs to read_station_line(), even if it has a "refused"
  // field.
  if (!v || !v->is_object() || v->contains("event") || v->contains("id")) return std::nullopt;
  auto why = as_text(field(*v, "refused"));
  if (!why) return std::nullopt;
  return util::cut_utf8(*why, 200);
}

}  // namespace pellix::station
