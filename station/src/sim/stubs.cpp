// Modules still to come answer nothing yet.
#include "station_impl.h"

namespace pellix::station {

void install_meshcore(SimStation::Impl&) {}
void start_meshcore_traffic(SimStation::Impl&) {}
void meshcore_switch(SimStation::Impl&, bool) {}
Value meshcore_switches(SimStation::Impl&) { return Value::object(); }

}  // namespace pellix::station
