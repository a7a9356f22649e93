// Bit schemas: records packed field after field into as few bits as their ranges need, for
// the games' records on the air.
//
// Encoding (every station must keep to it):
// - Bits go most significant first: the first bit of a record is bit 7 of byte 0, the ninth
//   is bit 7 of byte 1. Each field is written most significant bit first, straight after
//   the one before, with no alignment. The record is padded with zero bits to whole bytes.
// - "The fewest bits for k values" is the smallest b with 2^b >= k (1 value: 0 bits).
// - uint n: the number in n bits (n 1 to 63).
// - range lo, hi: the number minus lo, in the fewest bits for hi - lo + 1 values.
// - choice: the text's index in the list, from 0, in the fewest bits for the list's length.
// - bool: 1 for true, 0 for false.
// - varint: groups of 8 bits, the lowest 7 bits of the number first; the group's first bit
//   is 1 when another group follows, then its 7 bits of the number, most significant
//   first. At most 9 groups (numbers 0 to 2^63 - 1), always the shortest form: a last
//   group of zeros after the first is refused.
// - chars n, alphabet: the length in the fewest bits for 0 to n, then each character's
//   index in the alphabet in the fewest bits for the alphabet's size. Characters are bytes.
// - list n, element: the count in the fewest bits for 0 to n, then each element.
// - struct: the fields of its schema in order.
//
// Unpacking takes only what packing gives: bytes of exactly the record's length with zero
// padding, and every value within its field's bounds (a range of 0 to 180 in 8 bits cannot
// carry 255, a choice index stays within its list, a count within its list's bound).
// Anything else is refused with the reason; no byte string can make it read outside the
// bytes or allocate beyond the schema's own bounds.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "pellix/value.h"

namespace pellix::bits {

// Callsign characters: capitals, digits, "/" and "-" (38 of them, 6 bits each).
inline constexpr std::string_view CALLSIGN = "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789/-";

enum class Kind { uint, range, choice, bool_, varint, chars, list, struct_ };

class Schema;

// One field of a schema. Make them with the functions below; a list's element is a field
// without a name.
struct Field {
  std::string name;
  Kind kind = Kind::uint;
  int64_t lo = 0, hi = 0;                // uint (0 to 2^n - 1) and range bounds
  int n = 0;                             // uint: bits; chars: most characters; list: most elements
  std::vector<std::string> texts;        // choice
  std::string alphabet;                  // chars
  std::shared_ptr<const Field> element;  // list
  std::shared_ptr<const Schema> schema;  // struct
};

Field uint(std::string name, int n);
Field range(std::string name, int64_t lo, int64_t hi);
Field choice(std::string name, std::vector<std::string> texts);
Field bool_(std::string name);
Field varint(std::string name);
Field chars(std::string name, int n, std::string_view alphabet);
Field list(std::string name, int n, Field element);
Field struct_(std::string name, std::shared_ptr<const Schema> schema);

// The same without a name, as list elements.
Field uint(int n);
Field range(int64_t lo, int64_t hi);
Field choice(std::vector<std::string> texts);
Field bool_();
Field varint();
Field chars(int n, std::string_view alphabet);
Field list(int n, Field element);
Field struct_(std::shared_ptr<const Schema> schema);

struct Packed {
  bool ok = false;
  std::string bytes;
  size_t bits = 0;    // before the padding to whole bytes
  std::string error;  // why not, when !ok
  explicit operator bool() const { return ok; }
};

struct Unpacked {
  bool ok = false;
  Value record;
  std::string error;
  explicit operator bool() const { return ok; }
};

class Schema {
 public:
  // Throws std::invalid_argument for a malformed definition (bad bounds, a duplicate name
  // or text, a named list element): schemas are the program's own constants.
  explicit Schema(std::vector<Field> fields);

  const std::vector<Field>& fields() const { return fields_; }

  // A record of these fields (other fields of the record are ignored): its bytes, or the
  // first field that is missing, of another kind, out of its bounds or too long.
  Packed pack(const Value& record) const;
  // Bytes from anywhere: the record, or why they are not one.
  Unpacked unpack(std::string_view bytes) const;

 private:
  std::vector<Field> fields_;
};

std::shared_ptr<const Schema> schema(std::vector<Field> fields);

}  // namespace pellix::bits
