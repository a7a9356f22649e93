#include "json_lines.h"

#include "pellix/util.h"

namespace pellix::station {

namespace {
constexpr size_t kNameMax = 64;
}

void LineReader::feed(std::string_view bytes, const std::function<void(std::string_view)>& line,
                      const std::function<void(const std::string&)>& dropped) {
  while (!bytes.empty()) {
    size_t nl = bytes.find('\n');
    std::string_view part = bytes.substr(0, nl);
    if (skipping_) {
      if (nl == std::string_view::npos) return;
      skipping_ = false;
    } else if (buf_.size() + part.size() > max_) {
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
      whole.swap(buf_);
      if (!whole.empty() && whole.back() == '\r') whole.pop_back();
      if (!whole.empty()) line(whole);
    }
    bytes.remove_prefix(nl + 1);
  }
}

std::optional<Inbound> read_station_line(std::string_view line, std::string& why) {
  auto v = parse(line);
  if (!v) {
    why = "not JSON";
    return std::nullopt;
  }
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
  if (!error.is_null()) {
    auto e = as_text(error);
    in.error = e && !e->empty() ? util::cut_utf8(*e, 1000) : "the station gave no reason";
  } else if (result.is_object()) {
    in.result = result;
  } else {
    // The request is still answered, so nothing waits for it.
    in.error = "the station sent a malformed answer";
  }
  return in;
}

std::optional<CommandLine> read_command_line(std::string_view line, std::string& why) {
  auto v = parse(line);
  if (!v || !v->is_object()) {
    why = "not a JSON record";
    return std::nullopt;
  }
  CommandLine c;
  auto id = as_integer(field(*v, "id"));
  auto cmd = as_text(field(*v, "cmd"));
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

}  // namespace pellix::station
