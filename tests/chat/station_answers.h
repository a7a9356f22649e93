// The station's answers that every Chat fixture gives alike: this station is N0CALL in
// session 2, alone, registered on the internet, in no net, with no markers and no station
// chat rows; the on-air store answers from `air` (the newest page, or the rows after the
// cursor). The fixture adds its MeshCore board and what it sends.
#pragma once

#include <vector>

#include "pellix/testing/fakes.h"

namespace chat_test {

inline void answer_station_reads(pellix::testing::FakeLink& link,
                                 const std::vector<pellix::Value>& air) {
  using pellix::Value;
  pellix::Me me;
  me.callsign = "N0CALL";
  me.session = 2;
  link.set_me(me);
  link.answer("get_status", Value{{"posture", "solo"}, {"callsign", "N0CALL"}});
  link.answer("get_mailserver_status", Value{{"registered", true}});
  link.answer("get_net", Value{{"net_name", ""}});
  link.answer("get_markers", Value{{"markers", Value::object()}});
  link.answer("get_station_chat", Value{{"rows", Value::array()}});
  link.answer("chat_fetch", Value::object());
  link.answer("set_marker", Value::object());
  link.answer("clear_markers", Value::object());
  link.answer_with("get_messages", [&air](const Value& params) {
    int64_t after = pellix::whole(params, "after_id", -1);
    Value page = Value::array();
    for (const Value& row : air)
      if (after < 0 || row["id"].get<int64_t>() > after) page.push_back(row);
    return pellix::testing::Reply::ok(Value{{"messages", page}});
  });
}

}  // namespace chat_test
