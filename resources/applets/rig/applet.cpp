/*
 * Fills in the record that introduces the applet to its host, including the one permission it asks
 * for, rig_control.
 */
#include "applet.h"

namespace pellix::rig {

pellix::AppletInfo info() {
  pellix::AppletInfo i;
  i.name = "rig";
  i.title = "Rig control";
  i.icon = "v1 #58687a #000 #e0e0e0 #80e080 #303030 B01 R28Kuq r14AMso R3CSae C4ja7 L14E6EK";
  i.menu = "Radio";
  i.width = 760;
  i.height = 560;
  i.needs = 3;
  i.asks = {"rig_control"};
  i.rules = {"panel"};
  return i;
}

}  // namespace pellix::rig
