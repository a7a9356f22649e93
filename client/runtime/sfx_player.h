// Plays the synthesised sounds through raylib's audio. Opens the audio device on the first
// sound; without one the client stays silent and says so once in its log.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>

#include "pellix/runtime.h"

namespace pellix::client {

class SfxPlayer {
 public:
  explicit SfxPlayer(std::function<void(std::string_view)> log);
  ~SfxPlayer();
  SfxPlayer(const SfxPlayer&) = delete;
  SfxPlayer& operator=(const SfxPlayer&) = delete;

  // level 0..1 and pitch 0.25..4 are clamped; an unknown name is logged once.
  void play(std::string_view name, float level, float pitch);
  // The sound device works (after the first play).
  bool available() const { return state_ == State::ready; }
  std::string status() const;

 private:
  enum class State { unopened, ready, none };
  struct Voices;
  std::function<void(std::string_view)> log_;
  State state_ = State::unopened;
  std::map<std::string, std::unique_ptr<Voices>, std::less<>> sounds_;
  std::map<std::string, bool, std::less<>> unknown_;
};

// An applet's view of the player: its own log hears about unknown names.
class AppletSfx : public Sfx {
 public:
  explicit AppletSfx(SfxPlayer& player) : player_(player) {}
  void play(std::string_view name, float level, float pitch) override {
    player_.play(name, level, pitch);
  }

 private:
  SfxPlayer& player_;
};

}  // namespace pellix::client
