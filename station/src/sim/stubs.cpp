// Modules still to come answer nothing yet.
#include "station_impl.h"

namespace pellix::station {

void install_air(SimStation::Impl&) {}
void install_inet(SimStation::Impl&) {}
void install_meshcore(SimStation::Impl&) {}
void install_room(SimStation::Impl&) {}
void air_heard(SimStation::Impl&, const Value&) {}
void inet_heard(SimStation::Impl&, const Value&) {}
void room_heard(SimStation::Impl&, const Value&) {}
void start_air_traffic(SimStation::Impl&) {}
void start_inet_traffic(SimStation::Impl&) {}
void start_meshcore_traffic(SimStation::Impl&) {}
void meshcore_switch(SimStation::Impl&, bool) {}
Value meshcore_switches(SimStation::Impl&) { return Value::object(); }
void SimStation::Impl::send_room(const std::string&, const std::string&) {}

}  // namespace pellix::station
