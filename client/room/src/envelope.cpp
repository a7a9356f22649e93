/*
 * Turns an Envelope into the bytes of one record and back. A record is a five-byte prefix, a
 * header whose fields depend on the kind, and for some kinds a body that is carried as raw bytes
 * and left to the caller to unpack. encode and decode use the same schema tables, so a change to a
 * table changes what is written and what is understood together, and stations with the old table
 * no longer agree. The rest makes the values that stations compare, such as checks and rules
 * versions, and brings callsigns and reasons into a form the schemas take.
 */
#include "pellix/room/envelope.h"

#include <array>

#include "pellix/bits.h"
#include "pellix/util.h"

namespace pellix::room {

namespace {

using SchemaPtr = std::shared_ptr<const bits::Schema>;

// Sizes the schema and name tables, both indexed by the number of the Kind, and is the bound
// decode tests. A new kind needs all three to follow.
constexpr int kKinds = 12;
// The prefix fields add up to 4 + 4 + 16 + 16 = 40 bits.
constexpr size_t kPrefixBytes = 5;

// Printable ASCII, the characters a reason may hold.
const std::string& reason_alphabet() {
  static const std::string s = [] {
    std::string a;
    for (char c = ' '; c <= '~'; ++c) a += c;
    return a;
  }();
  return s;
}

bits::Field call_field(std::string name) {
  return bits::chars(std::move(name), 15, bits::CALLSIGN);
}
bits::Field reason_field() { return bits::chars("reason", kReasonMax, reason_alphabet()); }
bits::Field members_field() {
  return bits::list("members", kMaxMembers, bits::chars(15, bits::CALLSIGN));
}

// format, kind, game, and the byte length of the kind's header that follows.
const SchemaPtr& prefix() {
  // The kind has room for 0 to 15, so 12 to 15 unpack without error here and are refused later by
  // decode.
  static const SchemaPtr s = bits::schema({bits::uint("format", 4), bits::range("kind", 0, 15),
                                           bits::uint("game", 16), bits::uint("head", 16)});
  return s;
}

const SchemaPtr& header(Kind kind) {
  // Built once, at the first call. A kind without an entry would leave a null pointer, which
  // encode and decode would then follow.
  static const std::array<SchemaPtr, kKinds> all = [] {
    auto room = [] { return bits::uint("room", 24); };
    // The 64-bit rules travel as two halves, each of which fits the signed 64-bit integers that
    // whole() is read into: 0123456789abcdef goes as 01234567 and 89abcdef.
    auto rules_hi = [] { return bits::uint("rules_hi", 32); };
    auto rules_lo = [] { return bits::uint("rules_lo", 32); };
    auto count = [] { return bits::varint("count"); };
    auto check = [] { return bits::uint("check", 16); };
    auto rules16 = [] { return bits::uint("rules16", 16); };
    std::array<SchemaPtr, kKinds> a;
    a[size_t(Kind::invite)] =
        bits::schema({room(), rules_hi(), rules_lo(), bits::range("max", 2, kMaxMembers)});
    a[size_t(Kind::withdraw)] = bits::schema({room(), reason_field()});
    a[size_t(Kind::accept)] = bits::schema({room(), rules_hi(), rules_lo()});
    a[size_t(Kind::decline)] = bits::schema({room(), rules_hi(), rules_lo(), reason_field()});
    a[size_t(Kind::welcome)] = bits::schema({room(), count(), check(), members_field()});
    a[size_t(Kind::joined)] = bits::schema({room(), call_field("call"), members_field()});
    a[size_t(Kind::left)] =
        bits::schema({room(), call_field("call"), reason_field(), members_field()});
    a[size_t(Kind::move)] = bits::schema({room(), count(), check(), rules16(), call_field("call")});
    a[size_t(Kind::ask)] = bits::schema({room(), count(), check()});
    // has_body tells a snapshot without a game from one whose packed game is zero bytes long.
    a[size_t(Kind::snapshot)] = bits::schema(
        {room(), count(), check(), rules16(), bits::bool_("has_body"), members_field()});
    a[size_t(Kind::leave)] = bits::schema({room(), reason_field()});
    a[size_t(Kind::drop)] = bits::schema({room(), reason_field()});
    return a;
  }();
  return all[size_t(kind)];
}

bool carries_body(Kind kind) {
  return kind == Kind::invite || kind == Kind::move || kind == Kind::snapshot;
}

// One record serves all kinds: it holds every field, and the kind's schema picks those it names.
// The room is cut to the 24 bits of its field, so a larger id would not come back equal. The
// reason is cleaned here, so callers may pass any text.
Value header_record(const Envelope& e) {
  Value members = Value::array();
  for (const auto& m : e.members) members.push_back(m);
  return Value{{"room", e.room & 0xFFFFFF},
               {"rules_hi", e.rules >> 32},
               {"rules_lo", e.rules & 0xFFFFFFFFu},
               {"max", e.max},
               {"reason", wire_reason(e.reason)},
               {"count", e.count},
               {"check", e.check},
               {"rules16", e.rules16},
               {"call", e.call},
               {"has_body", e.has_body},
               {"members", members}};
}

// Fields the kind's header does not hold keep their defaults.
void read_header(const Value& h, Envelope& e) {
  e.room = static_cast<uint32_t>(whole(h, "room"));
  e.rules = (static_cast<uint64_t>(whole(h, "rules_hi")) << 32) |
            static_cast<uint64_t>(whole(h, "rules_lo"));
  e.max = static_cast<int>(whole(h, "max", 2));
  e.reason = text(h, "reason");
  e.count = whole(h, "count");
  e.check = static_cast<uint16_t>(whole(h, "check"));
  e.rules16 = static_cast<uint16_t>(whole(h, "rules16"));
  e.call = text(h, "call");
  e.has_body = flag(h, "has_body");
  e.members.clear();
  const Value& members = field(h, "members");
  if (members.is_array()) {
    // A member that is not text becomes an empty string, which decode then refuses.
    for (const auto& m : members) e.members.push_back(as_text(m).value_or(""));
  }
}

}  // namespace

// There is no range check, so a number from the air must be tested against kKinds first, as decode
// does.
std::string_view kind_name(Kind kind) {
  static constexpr std::array<std::string_view, kKinds> names = {
      "invite", "withdraw", "accept", "decline",  "welcome", "joined",
      "left",   "move",     "ask",    "snapshot", "leave",   "drop"};
  return names[size_t(kind)];
}

Encoded encode(const Envelope& e) {
  Encoded out;
  // Nothing goes out that every station would refuse.
  for (const auto& m : e.members) {
    if (m.empty()) {
      out.error = "an empty callsign in the members";
      return out;
    }
  }
  if (e.kind == Kind::snapshot && !e.has_body && !e.body.empty()) {
    out.error = "a snapshot without a body carries bytes";
    return out;
  }
  // The header is packed first because the prefix states its length. With a header of 7 bytes,
  // head is 7 and the body starts at byte 12.
  bits::Packed head = header(e.kind)->pack(header_record(e));
  if (!head) {
    out.error = head.error;
    return out;
  }
  bits::Packed pre = prefix()->pack(Value{{"format", kFormat},
                                          {"kind", static_cast<int>(e.kind)},
                                          {"game", e.game},
                                          {"head", head.bytes.size()}});
  if (!pre) {
    out.error = pre.error;
    return out;
  }
  out.ok = true;
  // A body set on a kind that carries none is left out without an error.
  out.bytes = pre.bytes + head.bytes + (carries_body(e.kind) ? e.body : std::string());
  return out;
}

// On failure the envelope may already be partly filled, so it is to be used only when ok is set.
// The format is tested first, since the other fields have a known meaning only in this format; the
// game comes before the kind, so another game's record is marked foreign whatever else it holds.
Decoded decode(std::string_view bytes, uint16_t game) {
  Decoded d;
  if (bytes.size() < kPrefixBytes) {
    d.error = "too short for a room record";
    return d;
  }
  bits::Unpacked pre = prefix()->unpack(bytes.substr(0, kPrefixBytes));
  if (!pre) {
    d.error = pre.error;
    return d;
  }
  if (whole(pre.record, "format") != kFormat) {
    d.error = "a record of format " + std::to_string(whole(pre.record, "format"));
    return d;
  }
  if (whole(pre.record, "game") != game) {
    d.foreign = true;
    d.error = "a record of another game";
    return d;
  }
  int64_t kind = whole(pre.record, "kind");
  if (kind >= kKinds) {
    d.error = "an unknown kind of record (" + std::to_string(kind) + ")";
    return d;
  }
  auto head = static_cast<size_t>(whole(pre.record, "head"));
  // The size is known to be at least 5 here, so the subtraction cannot wrap. A 12-byte record
  // allows a header of up to 7 bytes.
  if (head > bytes.size() - kPrefixBytes) {
    d.error = "the header runs past the record";
    return d;
  }
  Envelope& e = d.envelope;
  e.kind = static_cast<Kind>(kind);
  e.game = game;
  bits::Unpacked h = header(e.kind)->unpack(bytes.substr(kPrefixBytes, head));
  if (!h) {
    d.error = std::string(kind_name(e.kind)) + ": " + h.error;
    return d;
  }
  read_header(h.record, e);
  // With nothing after the header, substr starts exactly at the end and gives an empty body.
  e.body = std::string(bytes.substr(kPrefixBytes + head));
  if (!carries_body(e.kind) || (e.kind == Kind::snapshot && !e.has_body)) {
    if (!e.body.empty()) {
      d.error = std::string(kind_name(e.kind)) + ": bytes after the header";
      return d;
    }
  }
  for (const auto& m : e.members) {
    if (m.empty()) {
      d.error = std::string(kind_name(e.kind)) + ": an empty callsign in the members";
      return d;
    }
  }
  d.ok = true;
  return d;
}

// The bitwise CRC-16 with polynomial 0x1021, start value 0xFFFF and the high bit first:
// "123456789" gives 0x29B1, and empty input gives 0xFFFF.
uint16_t crc16(std::string_view bytes) {
  uint16_t crc = 0xFFFF;
  for (char ch : bytes) {
    crc ^= static_cast<uint16_t>(static_cast<uint8_t>(ch) << 8);
    for (int i = 0; i < 8; ++i) {
      crc = (crc & 0x8000) ? static_cast<uint16_t>((crc << 1) ^ 0x1021)
                           : static_cast<uint16_t>(crc << 1);
    }
  }
  return crc;
}

// Stations are in step only if this text is the same byte for byte, so equal states must dump
// alike on each of them.
std::string canonical(const Value& state) { return dump(state); }

// With 16 bits, two different states can share a check by chance; equal checks make equal games
// likely, not certain.
uint16_t state_check(const Value& state) { return crc16(canonical(state)); }

// Taken over the exact bytes of the name, so a change of case gives another tag.
uint16_t game_tag(std::string_view name) { return crc16(name); }

std::optional<uint64_t> rules_bits(std::string_view hex) {
  if (hex.empty()) return std::nullopt;
  uint64_t v = 0;
  // The first 16 digits fill the value from the top, and a shorter text is padded with zeros on
  // the right: "ab" gives ab00000000000000.
  for (size_t i = 0; i < 16; ++i) {
    int digit = 0;
    if (i < hex.size()) {
      char c = hex[i];
      if (c >= '0' && c <= '9')
        digit = c - '0';
      else if (c >= 'a' && c <= 'f')
        digit = c - 'a' + 10;
      else if (c >= 'A' && c <= 'F')
        digit = c - 'A' + 10;
      else
        return std::nullopt;
    }
    v = (v << 4) | static_cast<uint64_t>(digit);
  }
  // Digits past the sixteenth do not change the value, but one that is not hex still makes the
  // whole text invalid.
  for (size_t i = 16; i < hex.size(); ++i) {
    if (!std::isxdigit(static_cast<unsigned char>(hex[i]))) return std::nullopt;
  }
  return v;
}

// Zeros on the left keep it at 16 digits, so the first 8 characters are the upper half.
std::string rules_text(uint64_t rules) {
  return util::format("%016llx", static_cast<unsigned long long>(rules));
}

std::string wire_reason(std::string_view reason) {
  std::string out;
  for (char c : reason) {
    if (out.size() == static_cast<size_t>(kReasonMax)) break;
    // UTF-8 continuation bytes are skipped, so "é", two bytes long, becomes a single "?".
    if ((static_cast<unsigned char>(c) & 0xC0) == 0x80) continue;  // one "?" a character
    out += (c >= ' ' && c <= '~') ? c : '?';
  }
  return out;
}

// A call that is too long or has a foreign character gives an empty string and is not cut to fit,
// since a shortened call could be another station's.
std::string wire_call(std::string_view call) {
  std::string up = util::upper(call);
  if (up.size() > 15) return {};
  for (char c : up) {
    if (bits::CALLSIGN.find(c) == std::string_view::npos) return {};
  }
  return up;
}

}  // namespace pellix::room
