/*
 * Turns a record into a bit string and back by walking a schema's fields in order. Schema::pack
 * goes through pack_fields and pack_field to a helper for the field's kind, which checks the value
 * and appends its bits to one Writer. Schema::unpack takes the mirrored path through one Reader
 * and rebuilds the record. Lists and structs call back into pack_field or unpack_field for what
 * they hold. Helpers return an error text, or nothing on success, and the first error ends the
 * walk. Both directions work out widths from the same bounds, so a change to one side needs the
 * same change in the other.
 */
#include "pellix/bits.h"

#include <bit>
#include <set>
#include <stdexcept>

namespace pellix::bits {

namespace {

constexpr int VARINT_GROUPS = 9;  // 9 x 7 bits: every number up to 2^63 - 1

// The bits a number up to `max` takes: the fewest for max + 1 values.
int width_for(uint64_t max) { return std::bit_width(max); }

// Subtracts as unsigned because hi - lo can exceed int64: the full int64 range gives 2^64 - 1,
// which takes 64 bits. For -10 to 10 the span is 20, which takes 5 bits.
uint64_t span(const Field& f) { return static_cast<uint64_t>(f.hi) - static_cast<uint64_t>(f.lo); }

class Writer {
 public:
  // Appends the low `width` bits of v. The caller makes sure v fits, as higher bits are dropped
  // without notice. A width of 0 writes nothing. On an empty writer, put(5, 3) leaves the single
  // byte 0xA0.
  void put(uint64_t v, int width) {
    for (int i = width - 1; i >= 0; --i) {
      // A new byte starts as zero, so the bits left unwritten in the last byte are already the
      // zero padding that unpack demands.
      if (bits_ % 8 == 0) bytes_.push_back('\0');
      if ((v >> i) & 1) bytes_.back() = static_cast<char>(bytes_.back() | (0x80 >> (bits_ % 8)));
      ++bits_;
    }
  }
  std::string& bytes() { return bytes_; }
  size_t bits() const { return bits_; }

 private:
  std::string bytes_;
  size_t bits_ = 0;
};

class Reader {
 public:
  explicit Reader(std::string_view bytes) : bytes_(bytes) {}

  // False, reading nothing, when fewer than `width` bits are left.
  bool get(int width, uint64_t& v) {
    // This check comes before any indexing and keeps pos_ within the bytes, so left() cannot wrap
    // below zero. A width of 0 succeeds even at the very end and gives 0.
    if (static_cast<size_t>(width) > left()) return false;
    v = 0;
    for (int i = 0; i < width; ++i) {
      auto byte = static_cast<unsigned char>(bytes_[pos_ / 8]);
      v = (v << 1) | ((byte >> (7 - pos_ % 8)) & 1);
      ++pos_;
    }
    return true;
  }
  size_t left() const { return bytes_.size() * 8 - pos_; }
  size_t pos() const { return pos_; }

 private:
  std::string_view bytes_;
  size_t pos_ = 0;
};

// Builds the path shown in error texts. A list element has no name and keeps its list's path, so
// together with `at` a nested field reads like "moves[2].x".
std::string join(const std::string& path, const std::string& name) {
  if (path.empty()) return name;
  return name.empty() ? path : path + "." + name;
}

std::string at(const std::string& path, size_t i) {
  return (path.empty() ? "element" : path) + "[" + std::to_string(i) + "]";
}

// --- definitions ---

Field make(std::string name, Kind kind) {
  Field f;
  f.name = std::move(name);
  f.kind = kind;
  return f;
}

void refuse(const std::string& name, const std::string& why) {
  throw std::invalid_argument("bits: field \"" + name + "\": " + why);
}

void check_schema_fields(const std::vector<Field>& fields) {
  std::set<std::string> names;
  for (const auto& f : fields) {
    if (f.name.empty()) refuse(f.name, "a schema's fields need names");
    // Records are read and rebuilt by name, so two fields of one name would write to the same
    // entry in unpack_fields.
    if (!names.insert(f.name).second) refuse(f.name, "named twice");
  }
}

// --- packing ---

using Error = std::optional<std::string>;

Error pack_field(const Field& f, const Value& v, const std::string& path, Writer& out);

Error pack_fields(const std::vector<Field>& fields, const Value& rec, const std::string& path,
                  Writer& out) {
  if (!is_record(rec)) return (path.empty() ? "the record" : path) + " is not a record";
  for (const auto& f : fields) {
    // A missing field arrives here as a null value, which no kind accepts, so the kind's own check
    // reports it.
    if (auto e = pack_field(f, field(rec, f.name), join(path, f.name), out)) return e;
  }
  return std::nullopt;
}

Error pack_whole(const Field& f, const Value& v, const std::string& path, Writer& out) {
  auto n = as_integer(v);
  if (!n) return path + " is not a whole number";
  if (*n < f.lo || *n > f.hi) {
    return path + ": " + std::to_string(*n) + " is outside " + std::to_string(f.lo) + " to " +
           std::to_string(f.hi);
  }
  // Stores the distance from lo: -3 in a range of -10 to 10 becomes 7, written as 00111. When lo
  // equals hi the width is 0 and nothing is written, but the value has still been checked.
  out.put(static_cast<uint64_t>(*n) - static_cast<uint64_t>(f.lo), width_for(span(f)));
  return std::nullopt;
}

Error pack_varint(const Value& v, const std::string& path, Writer& out) {
  auto n = as_integer(v);
  if (!n || *n < 0) return path + " is not a whole number from 0 up";
  auto u = static_cast<uint64_t>(*n);
  // Runs at least once, so 0 still writes one group. 300 gives the group 44 with the leading bit
  // set, then 2 without it: 0xAC 0x02 when it starts on a byte boundary.
  do {
    uint64_t group = u & 0x7f;
    u >>= 7;
    out.put(u ? 1 : 0, 1);
    out.put(group, 7);
  } while (u);
  return std::nullopt;
}

Error pack_choice(const Field& f, const Value& v, const std::string& path, Writer& out) {
  auto t = as_text(v);
  if (!t) return path + " is not a text";
  for (size_t i = 0; i < f.texts.size(); ++i) {
    if (f.texts[i] == *t) {
      // choice() refuses an empty list, so size - 1 does not wrap. Three texts have a largest
      // index of 2 and take 2 bits.
      out.put(i, width_for(f.texts.size() - 1));
      return std::nullopt;
    }
  }
  return path + ": \"" + *t + "\" is not one of its choices";
}

Error pack_chars(const Field& f, const Value& v, const std::string& path, Writer& out) {
  auto t = as_text(v);
  if (!t) return path + " is not a text";
  if (t->size() > static_cast<size_t>(f.n)) {
    return path + " has more than " + std::to_string(f.n) + " characters";
  }
  // The length goes first so that unpack_chars knows where to stop. "K1AB" in a field of at most
  // 10 CALLSIGN characters takes 4 bits for the length and 4 x 6 for the characters, 28 in all.
  out.put(t->size(), width_for(f.n));
  int w = width_for(f.alphabet.size() - 1);
  for (char c : *t) {
    auto i = f.alphabet.find(c);
    if (i == std::string::npos) return path + ": \"" + *t + "\" has a character outside its set";
    out.put(i, w);
  }
  return std::nullopt;
}

Error pack_list(const Field& f, const Value& v, const std::string& path, Writer& out) {
  if (!v.is_array()) return path + " is not a list";
  if (v.size() > static_cast<size_t>(f.n)) {
    return path + " has more than " + std::to_string(f.n) + " elements";
  }
  out.put(v.size(), width_for(f.n));
  for (size_t i = 0; i < v.size(); ++i) {
    if (auto e = pack_field(*f.element, v[i], at(path, i), out)) return e;
  }
  return std::nullopt;
}

Error pack_field(const Field& f, const Value& v, const std::string& path, Writer& out) {
  switch (f.kind) {
    case Kind::uint:
    case Kind::range:
      return pack_whole(f, v, path, out);
    case Kind::choice:
      return pack_choice(f, v, path, out);
    case Kind::bool_:
      if (!v.is_boolean()) return path + " is not true or false";
      out.put(is_true(v) ? 1 : 0, 1);
      return std::nullopt;
    case Kind::varint:
      return pack_varint(v, path, out);
    case Kind::chars:
      return pack_chars(f, v, path, out);
    case Kind::list:
      return pack_list(f, v, path, out);
    case Kind::struct_:
      return pack_fields(f.schema->fields(), v, path, out);
  }
  return path + " has an unknown kind";
}

// --- unpacking ---

Error unpack_field(const Field& f, Reader& in, const std::string& path, Value& out);

std::string truncated(const std::string& path) {
  return "the bytes end inside " + (path.empty() ? std::string("the record") : path);
}

Error unpack_fields(const std::vector<Field>& fields, Reader& in, const std::string& path,
                    Value& out) {
  out = Value::object();
  for (const auto& f : fields) {
    // out[f.name] inserts a null entry that the call then fills in place. After an error the
    // half-built object stays in `out`, and Schema::unpack drops it.
    if (auto e = unpack_field(f, in, join(path, f.name), out[f.name])) return e;
  }
  return std::nullopt;
}

// A number up to `max` in the fewest bits for it.
Error read_upto(Reader& in, uint64_t max, const std::string& path, uint64_t& v) {
  if (!in.get(width_for(max), v)) return truncated(path);
  // The width can often hold more than max: a bound of 180 takes 8 bits, so 200 can be read and
  // must be refused. Callers index their texts and alphabets with v on the strength of this check.
  if (v > max) return path + ": " + std::to_string(v) + " is past its bound";
  return std::nullopt;
}

Error unpack_varint(Reader& in, const std::string& path, Value& out) {
  uint64_t n = 0;
  for (int g = 0; g < VARINT_GROUPS; ++g) {
    uint64_t more = 0, group = 0;
    if (!in.get(1, more) || !in.get(7, group)) return truncated(path);
    // A last group of zero adds nothing to the number, so 0x80 0x00 would be a second form of 0.
    // The first group is exempt because 0 itself is one zero group.
    if (g > 0 && !more && group == 0) return path + " is not in its shortest form";
    // g is at most 8, so the shift is at most 56 and the number stays within 63 bits; the cast
    // below cannot make it negative.
    n |= group << (7 * g);
    if (!more) {
      out = static_cast<int64_t>(n);
      return std::nullopt;
    }
  }
  return path + " is longer than " + std::to_string(VARINT_GROUPS) + " groups";
}

Error unpack_chars(const Field& f, Reader& in, const std::string& path, Value& out) {
  uint64_t len = 0;
  if (auto e = read_upto(in, f.n, path, len)) return e;
  std::string text;
  for (uint64_t i = 0; i < len; ++i) {
    uint64_t c = 0;
    if (auto e = read_upto(in, f.alphabet.size() - 1, path, c)) return e;
    text.push_back(f.alphabet[c]);
  }
  out = std::move(text);
  return std::nullopt;
}

Error unpack_list(const Field& f, Reader& in, const std::string& path, Value& out) {
  uint64_t count = 0;
  // The bound on the count is what limits this loop. Elements may take 0 bits (a range with lo
  // equal to hi), so running out of bytes would not stop it.
  if (auto e = read_upto(in, f.n, path, count)) return e;
  out = Value::array();
  for (uint64_t i = 0; i < count; ++i) {
    Value element;
    if (auto e = unpack_field(*f.element, in, at(path, i), element)) return e;
    out.push_back(std::move(element));
  }
  return std::nullopt;
}

Error unpack_field(const Field& f, Reader& in, const std::string& path, Value& out) {
  uint64_t v = 0;
  switch (f.kind) {
    case Kind::uint:
    case Kind::range:
      if (auto e = read_upto(in, span(f), path, v)) return e;
      // Undoes the subtraction in pack_whole, again as unsigned: lo -10 plus 7 wraps round to -3,
      // with no signed overflow on wide ranges.
      out = static_cast<int64_t>(static_cast<uint64_t>(f.lo) + v);
      return std::nullopt;
    case Kind::choice:
      if (auto e = read_upto(in, f.texts.size() - 1, path, v)) return e;
      out = f.texts[v];
      return std::nullopt;
    case Kind::bool_:
      if (!in.get(1, v)) return truncated(path);
      out = v == 1;
      return std::nullopt;
    case Kind::varint:
      return unpack_varint(in, path, out);
    case Kind::chars:
      return unpack_chars(f, in, path, out);
    case Kind::list:
      return unpack_list(f, in, path, out);
    case Kind::struct_:
      return unpack_fields(f.schema->fields(), in, path, out);
  }
  return path + " has an unknown kind";
}

}  // namespace

// --- field makers ---

Field uint(std::string name, int n) {
  // The checks in these makers come before the name is moved into the field, since refuse still
  // needs it for its message.
  if (n < 1 || n > 63) refuse(name, "uint takes 1 to 63 bits");
  Field f = make(std::move(name), Kind::uint);
  f.n = n;
  // With 63 bits this is 2^63 - 1, the largest int64_t. lo stays 0, which lets pack_whole and
  // unpack_field treat a uint as a range.
  f.hi = static_cast<int64_t>((uint64_t{1} << n) - 1);
  return f;
}

Field range(std::string name, int64_t lo, int64_t hi) {
  if (lo > hi) refuse(name, "range with lo above hi");
  Field f = make(std::move(name), Kind::range);
  f.lo = lo;
  f.hi = hi;
  return f;
}

Field choice(std::string name, std::vector<std::string> texts) {
  if (texts.empty()) refuse(name, "choice of no texts");
  // pack_choice takes the first match, so a repeated text would have a second index that packing
  // never writes. The same holds for a repeated character in an alphabet.
  if (std::set<std::string>(texts.begin(), texts.end()).size() != texts.size()) {
    refuse(name, "choice with a text twice");
  }
  Field f = make(std::move(name), Kind::choice);
  f.texts = std::move(texts);
  return f;
}

Field bool_(std::string name) { return make(std::move(name), Kind::bool_); }

Field varint(std::string name) { return make(std::move(name), Kind::varint); }

Field chars(std::string name, int n, std::string_view alphabet) {
  if (n < 0) refuse(name, "chars of a negative length");
  if (alphabet.empty()) refuse(name, "chars of an empty alphabet");
  if (std::set<char>(alphabet.begin(), alphabet.end()).size() != alphabet.size()) {
    refuse(name, "alphabet with a character twice");
  }
  Field f = make(std::move(name), Kind::chars);
  f.n = n;
  f.alphabet = alphabet;
  return f;
}

Field list(std::string name, int n, Field element) {
  if (n < 0) refuse(name, "list of a negative length");
  if (!element.name.empty()) refuse(name, "list elements have no name");
  Field f = make(std::move(name), Kind::list);
  f.n = n;
  // A Field cannot contain another Field by value, so the element is held by pointer; copies of
  // the list field share it unchanged.
  f.element = std::make_shared<const Field>(std::move(element));
  return f;
}

Field struct_(std::string name, std::shared_ptr<const Schema> schema) {
  if (!schema) refuse(name, "struct without a schema");
  Field f = make(std::move(name), Kind::struct_);
  f.schema = std::move(schema);
  return f;
}

// The empty name is what list() requires and what check_schema_fields refuses, so these forms
// serve as list elements and not as a schema's own fields.
Field uint(int n) { return uint("", n); }
Field range(int64_t lo, int64_t hi) { return range("", lo, hi); }
Field choice(std::vector<std::string> texts) { return choice("", std::move(texts)); }
Field bool_() { return bool_(""); }
Field varint() { return varint(""); }
Field chars(int n, std::string_view alphabet) { return chars("", n, alphabet); }
Field list(int n, Field element) { return list("", n, std::move(element)); }
Field struct_(std::shared_ptr<const Schema> schema) { return struct_("", std::move(schema)); }

// --- schema ---

Schema::Schema(std::vector<Field> fields) : fields_(std::move(fields)) {
  // Checks the member, because the parameter has already been moved from. Only names are looked at
  // here; bounds are checked by the field makers.
  check_schema_fields(fields_);
}

Packed Schema::pack(const Value& record) const {
  Packed p;
  Writer out;
  // On an error the partly filled Writer is dropped, so the result carries the reason with empty
  // bytes and a bit count of 0.
  if (auto e = pack_fields(fields_, record, "", out)) {
    p.error = *e;
    return p;
  }
  p.ok = true;
  p.bits = out.bits();
  p.bytes = std::move(out.bytes());
  return p;
}

Unpacked Schema::unpack(std::string_view bytes) const {
  Unpacked u;
  Reader in(bytes);
  Value rec;
  if (auto e = unpack_fields(fields_, in, "", rec)) {
    u.error = *e;
    return u;
  }
  uint64_t pad = 0;
  // Whole bytes left over are refused first, so at most 7 bits remain to be read as padding. A
  // 28-bit record leaves 4 bits in 4 bytes; given 5 bytes it leaves 12, reported as 1 extra byte.
  if (in.left() >= 8) {
    u.error = "extra bytes after the record (" + std::to_string(in.left() / 8) + ")";
    return u;
  }
  // Asks for exactly the bits that are left, so the read itself succeeds; with none left pad stays
  // 0 and passes.
  if (!in.get(static_cast<int>(in.left()), pad) || pad != 0) {
    u.error = "the padding after the record is not zero";
    return u;
  }
  u.ok = true;
  u.record = std::move(rec);
  return u;
}

std::shared_ptr<const Schema> schema(std::vector<Field> fields) {
  return std::make_shared<const Schema>(std::move(fields));
}

}  // namespace pellix::bits
