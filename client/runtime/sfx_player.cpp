/*
 * Turns sound names into playing audio: the first play() of a name has synth() compute its
 * samples, loads them as a raylib sound with three aliases and caches that set in sounds_, so
 * later calls just pick a voice. The device is opened inside the first play(), and a failed
 * opening is final. Raylib's audio device is global to the process, so the destructor has to
 * release things in a fixed order.
 */
#include "runtime/sfx_player.h"

#include <raylib.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "runtime/synth.h"

namespace pellix::client {

namespace {
constexpr int kRate = 44100;
constexpr int kVoices = 4;  // the same sound may overlap itself this often
}  // namespace

struct SfxPlayer::Voices {
  Sound base{};
  std::vector<Sound> aliases;
  int next = 0;
  // Aliases share the sample data of base, so they go first.
  ~Voices() {
    for (Sound& s : aliases) UnloadSoundAlias(s);
    UnloadSound(base);
  }
  // Round robin: next runs 0, 1, 2, 3, 0, where 0 means base. A fifth play while four still sound
  // restarts the oldest.
  Sound& pick() {
    Sound& s = next == 0 ? base : aliases[next - 1];
    next = (next + 1) % (static_cast<int>(aliases.size()) + 1);
    return s;
  }
};

SfxPlayer::SfxPlayer(std::function<void(std::string_view)> log) : log_(std::move(log)) {}

SfxPlayer::~SfxPlayer() {
  // Sounds must be unloaded while the device is still open.
  sounds_.clear();
  if (state_ == State::ready) CloseAudioDevice();
}

std::string SfxPlayer::status() const {
  switch (state_) {
    case State::ready:
      return "Sounds play through the default audio device.";
    case State::none:
      return "There is no audio device: sounds are off.";
    default:
      return "No sound has played yet.";
  }
}

void SfxPlayer::play(std::string_view name, float level, float pitch) {
  if (state_ == State::unopened) {
    InitAudioDevice();
    state_ = IsAudioDeviceReady() ? State::ready : State::none;
    if (state_ == State::none && log_) log_("sfx: no audio device; sounds are off");
  }
  if (state_ != State::ready) return;
  auto it = sounds_.find(name);
  if (it == sounds_.end()) {
    std::vector<float> samples = synth(name, kRate);
    if (samples.empty()) {
      if (!unknown_[std::string(name)] && log_) {
        log_("sfx: no sound named \"" + std::string(name) + "\"");
      }
      unknown_[std::string(name)] = true;
      return;
    }
    // LoadSoundFromWave copies the samples, so the vector may die with this block.
    Wave wave{static_cast<unsigned>(samples.size()), kRate, 32, 1, samples.data()};
    auto voices = std::make_unique<Voices>();
    voices->base = LoadSoundFromWave(wave);
    for (int i = 1; i < kVoices; ++i) voices->aliases.push_back(LoadSoundAlias(voices->base));
    it = sounds_.emplace(std::string(name), std::move(voices)).first;
  }
  // clamp() lets NaN through, so it is replaced first; infinity becomes 1 too, not the upper
  // bound.
  if (!std::isfinite(level)) level = 1;
  if (!std::isfinite(pitch)) pitch = 1;
  Sound& s = it->second->pick();
  SetSoundVolume(s, std::clamp(level, 0.0f, 1.0f));
  SetSoundPitch(s, std::clamp(pitch, 0.25f, 4.0f));
  PlaySound(s);
}

}  // namespace pellix::client
