// The row to type: where the line goes, the byte counter, the To control of the room to
// everyone (or the label naming the addressee), Mail and Send.
#include <algorithm>

#include "pellix/util.h"
#include "window.h"

namespace pellix::chat {

namespace {

constexpr float kTypingWide = 420;  // narrower: the To control gets a row of its own
constexpr float kMailW = 52;
constexpr float kSendMin = 64;
constexpr float kFieldMin = 185;
constexpr float kToMin = 150;
constexpr float kToPad = 34;      // the dropdown's arrow beside the chosen label
constexpr float kToShare = 0.4f;  // of the view at most, on the typing row
constexpr float kToLabelMax = 160;
constexpr int kHintLines = 2;

}  // namespace

Typing Window::plan_typing(const threads::Thread& t, float w) {
  Typing p;
  const View& v = core_.view();
  p.target = threads::send_target(t, t.key == threads::kToKey ? v.to_call : std::nullopt);
  int limit = threads::cap(t, core_.mesh().board_name);
  p.counter = std::to_string(v.typed.size()) + "/" + std::to_string(limit);
  p.full = static_cast<int>(v.typed.size()) >= limit;
  float hint_w = std::max(1.0f, w - ui_.text_width(p.counter) - ui_.gap());
  p.hint = fit_lines(threads::compose_hint(t, p.target), hint_w, kHintLines);
  p.hint_h = std::max(ui_.line_height(), ui_.wrapped_height(p.hint, hint_w));
  // Only the To control needs the room: the label of another thread stays on the row.
  p.own_row = w < kTypingWide && t.key == threads::kToKey;
  float ch = ui_.control_height(), gap = ui_.gap();
  p.height = p.hint_h + gap + ch + (p.own_row ? ch + gap : 0);
  return p;
}

void Window::typing(Rect r, const threads::Thread& t, const Typing& p) {
  View& v = core_.view();
  float ch = ui_.control_height(), gap = ui_.gap();
  float cw = ui_.text_width(p.counter);
  ui_.hint({r.x, r.y, r.w - cw - gap, p.hint_h}, p.hint);
  ui_.caption({r.right() - cw, r.y, cw, ui_.line_height()}, p.counter,
              p.full ? Tone::alert : Tone::muted);
  float y = r.y + p.hint_h + gap;

  bool everyone = t.key == threads::kToKey;
  if (!everyone) to_.open = false;  // no dropdown drawn: none open
  float x = r.x;
  if (p.own_row) {
    to_control({r.x, y, r.w, ch}, t);
    y += ch + gap;
  } else if (everyone) {
    threads::Choices& c = to_choices_of(t, static_cast<double>(link_.time_ms()));
    int at = threads::to_index(c, v.to_call) - 1;
    std::string chosen = at >= 0 && at < static_cast<int>(c.list.size()) ? c.list[at].label : "";
    float dw = std::max(kToMin, std::min(ui_.text_width(chosen) + kToPad, kToShare * r.w));
    float w = ui_.text_width("To:") + gap + dw;
    to_control({x, y, w, ch}, t);
    x += w + gap;
  } else {
    std::string text = "To: " + p.target.value_or(threads::Target{}).label;
    float w = std::min(kToLabelMax, ui_.text_width(text));
    to_label({x, y, w, ch}, p);
    x += w + gap;
  }

  bool mail = t.link == "air" && r.w >= kTypingWide;
  float mail_w = mail ? kMailW + gap : 0;
  std::string send = threads::send_label(t, p.target);
  float send_w = std::max(kSendMin, ui_.text_width(send) + kButtonPad);
  float field_w = r.right() - x - mail_w - send_w - gap;
  if (field_w < kFieldMin) {
    // The hint above still says where the line goes.
    send = "Send";
    send_w = kSendMin;
    field_w = r.right() - x - mail_w - send_w - gap;
  }
  std::string placeholder = threads::placeholder(t, p.target);
  InputResult in =
      ui_.input({x, y, std::max(0.0f, field_w), ch}, v.typed,
                {.placeholder = placeholder,
                 .max_bytes = static_cast<size_t>(threads::cap(t, core_.mesh().board_name)),
                 .key = "message",
                 .focus = v.focus_typed});
  v.focus_typed = false;
  if (mail) mail_button({x + field_w + gap, y, kMailW, ch}, p.target);
  bool pressed = ui_.button({r.right() - send_w, y, send_w, ch}, send, {.tone = Tone::info});
  if (pressed || in.submitted) core_.send(&t);
}

void Window::to_label(Rect r, const Typing& p) {
  std::string text = "To: " + p.target.value_or(threads::Target{}).label;
  float w = std::min({kToLabelMax, r.w, ui_.text_width(text)});
  ui_.label({r.x, r.y, w, r.h}, ui_.fit_text(text, w));
}

void Window::to_control(Rect r, const threads::Thread& t) {
  View& v = core_.view();
  threads::Choices& c = to_choices_of(t, static_cast<double>(link_.time_ms()));
  int at = threads::to_index(c, v.to_call) - 1;
  std::vector<std::string> labels = threads::to_labels(c);
  float lw = ui_.text_width("To:") + ui_.gap();
  ui_.label({r.x, r.y, lw - ui_.gap(), r.h}, "To:");
  DropdownResult res =
      ui_.dropdown({r.x + lw, r.y, std::max(0.0f, r.w - lw), r.h}, labels, at, {.key = "to"});
  to_.open = res.open;
  if (!res.open)
    ui_.tooltip(
        "Who this message is for: everyone, or one station. Everyone on the frequency hears it "
        "either way; only a station named here confirms it.");
  if (res.changed && at >= 0 && at < static_cast<int>(c.list.size())) v.to_call = c.list[at].to;
}

void Window::mail_button(Rect r, const std::optional<threads::Target>& target) {
  if (!ui_.button(r, "Mail",
                  {.tooltip = "Compose a mail to this station (for anything longer than chat)"}))
    return;
  std::string to;
  if (target && target->to && !threads::is_room_address(*target->to)) to = *target->to;
  core_.compose(to, core_.view().typed);
}

threads::Choices& Window::to_choices_of(const threads::Thread& t, double now_ms) {
  View& v = core_.view();
  int64_t rev = 0;
  try {
    rev = link_.rev("stations");
  } catch (const std::exception&) {
    // the station's state is not known yet: the list is made again once the rev moves
  }
  // Never while the list is open, so rows cannot shift under the operator's finger.
  bool remake = !to_.choices;
  if (!remake && !to_.open)
    remake = v.to_stale || to_.thread != t.key || to_.me != core_.me() || to_.top_id != t.top_id ||
             to_.stations_rev != rev;
  if (!remake) return *to_.choices;

  std::vector<threads::HeardStation> heard;
  try {
    for (const Heard& h : link_.stations())
      heard.push_back({h.callsign, static_cast<double>(h.heard_ms)});
  } catch (const std::exception&) {
    // the station's state is not known yet: the choices list no heard station for now
  }
  const State& s = core_.state();
  threads::Calls skip = s.mute;
  skip.merge(threads::archived_calls(s.archived));
  to_.choices =
      threads::to_choices(t, t.lines, core_.upkeep().listed, heard, core_.me(), skip, now_ms);
  to_.thread = t.key;
  to_.me = core_.me();
  to_.top_id = t.top_id;
  to_.stations_rev = rev;
  v.to_stale = false;
  return *to_.choices;
}

}  // namespace pellix::chat
