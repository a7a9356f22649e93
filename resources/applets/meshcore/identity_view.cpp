// The third tab: the node name, the position sent in adverts, and three options.
#include "formats.h"
#include "parts_view.h"
#include "pellix/util.h"
#include "views.h"

namespace pellix::meshcore {

using pellix::Chars;
using pellix::Column;
using pellix::Rect;
using pellix::Tone;
using pellix::Value;

namespace {

// The field edits the form's text in place, and nothing is sent until the button is pressed. Its
// limit of 31 bytes matches name_ok(), which still has to refuse an empty name and control
// characters.
void name_form(Core& core, Column& c) {
  pellix::Ui& ui = core.ui();
  Forms& f = core.forms();
  section(c, "Name");
  field(c, "Node name", f.name, {.max_bytes = 31, .key = "Node name"});
  if (ui.button(button_row(c, {"Set name"})[0], "Set name", {.enabled = name_ok(f.name)}))
    core.act("set_meshcore_name", Value{{"name", f.name}}, "Name");
  c.hint(
      "1 to 31 bytes. Other MeshCore users see this name in adverts, so your callsign is a good "
      "choice.");
}

void position_form(Core& core, Column& c) {
  pellix::Ui& ui = core.ui();
  Forms& f = core.forms();
  section(c, "Position in adverts");
  field(c, "Latitude", f.lat, {.max_bytes = 16, .chars = Chars::signed_decimal, .key = "Latitude"},
        160);
  field(c, "Longitude", f.lon,
        {.max_bytes = 16, .chars = Chars::signed_decimal, .key = "Longitude"}, 160);
  std::string problem = position_problem(f.lat, f.lon);
  // What is wrong shows under the buttons, so they stay put while the operator types.
  std::vector<Rect> rs = button_row(c, {"Set position", "Use this station's position"});
  // The button is enabled only while there is no problem, which means both texts read as numbers;
  // the dereferences below depend on that.
  if (ui.button(rs[0], "Set position", {.enabled = problem.empty()})) {
    core.act("set_meshcore_position",
             Value{{"lat", *typed_number(f.lat)}, {"lon", *typed_number(f.lon)}}, "Position");
  }
  // This fills the two fields and sends nothing, so the operator can look at the values before
  // pressing "Set position". Five decimals are about one metre of latitude.
  if (ui.button(rs[1], "Use this station's position")) {
    if (auto at = core.my_position()) {
      f.lat = pellix::util::format("%.5f", at->first);
      f.lon = pellix::util::format("%.5f", at->second);
    } else {
      ui.toast("This station has no position yet.", Tone::warn);
    }
  }
  if (!problem.empty()) c.hint(problem, Tone::warn);
  c.hint("0, 0 means no position is set.");
}

void options_form(Core& core, Column& c, const Value& st) {
  pellix::Ui& ui = core.ui();
  section(c, "Options");
  // Each name serves twice: as the status field that is read and as the parameter that is sent, so
  // the two must stay the same word.
  for (auto [label, name] :
       {std::pair{"Share my position in adverts", "share_position"},
        {"Add contacts by hand only (do not add every advert heard)", "manual_add_contacts"},
        {"Send several acknowledgments (multi-acks: more reliable, more airtime)", "multi_acks"}}) {
    // The box shows the radio's value until a status read after its answer changes it.
    bool value = pellix::flag(st, name);
    // A change sends that one option alone, so the others keep what the radio has.
    if (ui.checkbox(c.next(), label, value))
      core.act("set_meshcore_options", Value{{name, value}}, "Option");
  }
}

}  // namespace

// A status must be held before this page is drawn, since it is dereferenced without a check.
// Returns the height used plus a gap.
float identity_page(Core& core, Rect area) {
  Column c(core.ui(), area);
  name_form(core, c);
  position_form(core, c);
  options_form(core, c, *core.status());
  return c.used() + core.ui().gap();
}

}  // namespace pellix::meshcore
