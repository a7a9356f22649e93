/*
 * Builds each record's schema once, on first use, and returns a reference to that shared one.
 */
#include "formats.h"

namespace pellix::checkers::formats {

namespace bits = pellix::bits;

namespace {
bits::Field path(std::string name) { return bits::list(std::move(name), 12, bits::range(1, 32)); }
}  // namespace

const SchemaPtr& Move() {
  static const SchemaPtr s = bits::schema({path("path")});
  return s;
}

const SchemaPtr& Setup() {
  static const SchemaPtr s = bits::schema({bits::choice("host_plays", {"black", "white"})});
  return s;
}

const SchemaPtr& Game() {
  // The inner path is an element of the list, so it gets an empty name.
  static const SchemaPtr s = bits::schema({bits::list("moves", 1000, path(""))});
  return s;
}

}  // namespace pellix::checkers::formats
