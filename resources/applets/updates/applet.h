// The Updates applet: the update state of Pellix, its applets, the station's rig files and
// World Map packs, installation on a press, and the history of updates. It keeps nothing
// between runs: everything comes from the station, read while the window is drawn.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "pellix/applet.h"
#include "pellix/done.h"
#include "pellix/request.h"
#include "pellix/ui.h"
#include "words.h"

namespace pellix::updates {

pellix::AppletInfo info();

// An answer read from the station now and then: the last good one is kept beside an error.
struct Source {
  pellix::Value answer;  // null until the first good answer
  std::string error;
  double answered = -100;  // link time of the last answer
  bool out = false;        // a read is on its way
  bool again = false;      // read at the next frame, whatever the time
  bool have() const { return !answer.is_null(); }
};

// The outcome of the last press, shown for a while instead of the automatic-update line.
struct Note {
  std::string text;
  pellix::Tone tone = pellix::Tone::normal;
  double at = -1e9;
};

class Updates : public pellix::Applet {
 public:
  explicit Updates(pellix::Host& host);

  void draw(float w, float h) override;

  // How long things last, in seconds.
  static constexpr double kReleaseEvery = 30, kRigsEvery = 10, kViewEvery = 1;
  static constexpr double kNoteFor = 15, kCheckFor = 20;
  static constexpr int kRigsPerPress = 6;  // "Update all" counts rig files only below this
  static constexpr int kRecentShown = 14;

 private:
  // station.cpp
  void read();
  void read_release();
  void read_rigs(bool refresh);
  void read_view();
  enum class Asked { sent, failed, skipped };
  // Every outcome reaches `reply`, a failure always with words, but for a poll: it skips
  // "busy" and "rate" till its next turn, without a reply.
  Asked ask(const std::string& cmd, const pellix::Value& params, pellix::ReplyFn reply,
            bool poll = false);
  void take(Source& src, const pellix::Reply& reply);
  bool connected();
  double now();

  // presses.cpp
  void check_now();
  pellix::Done update_row(const pellix::Value& row, bool quiet = false);
  // quiet: only a failure becomes the note ("Update all" says what it started).
  bool update_rig(const pellix::Value& row, pellix::updates::words::RigAction action,
                  bool quiet = false);
  void update_all();
  void open_about();
  void restore_row(const pellix::Value& row);
  void back_row(const pellix::Value& row);
  // The question before an update replaces the operator's changed copy.
  void confirm_replace(float w, float h);
  void set_note(std::string text, pellix::Tone tone);

  // sections.cpp
  float draw_top(pellix::Rect area, bool narrow);
  enum class Section { product, applets, rig_files, map_packs, recent };
  float draw_sections(pellix::Rect area, bool narrow, const std::vector<Section>& which);
  void product(pellix::Column& col, bool narrow);
  void applets(pellix::Column& col, bool narrow);
  void local_rows(pellix::Column& col, bool narrow, const std::vector<pellix::Value>& rows);
  void map_packs(pellix::Column& col, bool narrow);
  void rig_files(pellix::Column& col, bool narrow);
  void recent(pellix::Column& col);

  // rows.cpp: one row of a section; the pressed button's index, or -1.
  struct RowButton {
    std::string label, key;
    bool enabled = true;
  };
  int draw_row(pellix::Column& col, bool narrow, const std::string& title, const std::string& words,
               pellix::Tone tone, const std::vector<pellix::updates::words::Line>& lines,
               const std::vector<RowButton>& buttons);

  pellix::Host& host_;
  Source release_, rigs_;
  pellix::Value view_;  // the link's `updates`, null until read
  double view_read_ = -100;
  Note note_;
  double checking_until_ = 0;
  pellix::Value confirm_;  // the edited row whose update waits for the operator's yes
  float single_h_ = 0, left_h_ = 0, right_h_ = 0;  // what each scrolling part used last frame
  pellix::Life life_;  // answers that come after the applet is gone are dropped
};

}  // namespace pellix::updates
