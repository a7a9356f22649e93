// Chat's rules for lines that cannot go out: the warning a thread shows before the operator
// types, and why a line of ours that waits is waiting.
//
// Pure functions of their arguments: no widget, no station link, no clock.
#pragma once

#include <cstdint>
#include <optional>
#include <set>
#include <string>

#include "threads.h"

namespace pellix::chat::waits {

// The MeshCore board's contact table, as its last contacts answer told it.
struct ContactTable {
  bool known = false;           // a contacts answer came
  int64_t used = 0;             // contacts of every kind: each takes a row
  std::optional<int64_t> size;  // `contacts_max`; none from a station that does not say
  std::set<std::string, std::less<>> prefixes;  // the contacts' 12-digit prefixes
};
ContactTable contact_table(const Value& answer);
// The table is known to have no free row.
bool full(const ContactTable& table);

// A reason that will not mend itself why the thread's lines cannot go out, while the thread
// can still be typed in (a thread that cannot is `unavailable`); none when lines go.
std::optional<threads::Unavailable> warning(const threads::Descriptor& thread,
                                            const threads::Facts& facts, const ContactTable& table);

// Why our line waits, in a few words for its mark and a sentence for its tip; none when it
// does not wait or the reason is not known here.
struct Why {
  std::string label;  // "waiting: transmit is off"
  std::string tip;
};
std::optional<Why> waits_because(const threads::Line& line, const threads::Facts& facts);

// A line's mark as the thread's log and the list of chats show it: a line that waits for
// one of the reasons above says so, in the warn tone.
std::optional<threads::Mark> mark(const threads::Line& line, const threads::Facts& facts,
                                  std::optional<double> now_ms, const threads::Clock& clock);

}  // namespace pellix::chat::waits
