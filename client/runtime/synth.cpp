/*
 * Computes short mono sounds sample by sample from sines, filtered noise and exponential decays.
 * synth() picks a generator by name, then scales its raw output to a common peak and fades the
 * ends, so the generators need not care about loudness or clicks. Nothing is kept between calls:
 * each generator starts its own noise and phase afresh, which makes equal arguments give equal
 * samples.
 */
#include "runtime/synth.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace pellix::client {

namespace {

constexpr double kTau = 6.283185307179586;

// A fixed noise source: the same sound every time.
struct Noise {
  uint32_t s = 0x12345678u;
  // A linear congruential generator that relies on 32-bit wraparound. The low 8 bits, the least
  // random ones, are dropped; the remaining 0..2^24-1 maps to -1 up to just below 1.
  double next() {
    s = s * 1664525u + 1013904223u;
    return static_cast<double>(s >> 8) / static_cast<double>(1u << 23) - 1.0;
  }
};

struct Buffer {
  int rate;
  std::vector<float> out;
  Buffer(int r, double seconds) : rate(r), out(static_cast<size_t>(seconds * r), 0.0f) {}
  double t(size_t i) const { return static_cast<double>(i) / rate; }
};

// A short fade at both ends keeps the sound from clicking.
void fade_ends(std::vector<float>& s, int rate) {
  // 5 ms at each end, 220 samples at 44100, but at most half the sound so that the two fades
  // cannot overlap.
  size_t n = std::min(s.size() / 2, static_cast<size_t>(rate / 200));
  for (size_t i = 0; i < n; ++i) {
    float g = static_cast<float>(i) / static_cast<float>(n);
    s[i] *= g;
    s[s.size() - 1 - i] *= g;
  }
}

void normalise(std::vector<float>& s, float peak) {
  float m = 0;
  for (float v : s) m = std::max(m, std::fabs(v));
  // Silence has no peak to scale by and would divide by zero.
  if (m <= 0) return;
  for (float& v : s) v = v / m * peak;
}

std::vector<float> shot(int rate) {
  Buffer b(rate, 0.35);
  Noise noise;
  double phase = 0, low = 0;
  for (size_t i = 0; i < b.out.size(); ++i) {
    double t = b.t(i);
    double f = 220 * std::exp(-t * 9) + 60;
    // The pitch falls from 280 Hz towards 60, so the phase is summed step by step; sin(kTau * f *
    // t) with a changing f would bend the pitch wrongly.
    phase += kTau * f / rate;
    // A one-pole low-pass: low moves 35 % of the way to each new noise value. A smaller factor
    // sounds duller, as the 0.05 in thud() does.
    low += (noise.next() - low) * 0.35;
    b.out[i] = static_cast<float>(std::exp(-t * 18) * (0.7 * low + 0.5 * std::sin(phase)));
  }
  return b.out;
}

std::vector<float> thud(int rate) {
  Buffer b(rate, 0.4);
  Noise noise;
  double phase = 0, low = 0;
  for (size_t i = 0; i < b.out.size(); ++i) {
    double t = b.t(i);
    phase += kTau * (90 * std::exp(-t * 6) + 40) / rate;
    low += (noise.next() - low) * 0.05;
    b.out[i] = static_cast<float>(std::exp(-t * 11) * (std::sin(phase) + 0.8 * low));
  }
  return b.out;
}

std::vector<float> explosion(int rate) {
  Buffer b(rate, 1.4);
  Noise noise;
  double low = 0, lower = 0;
  for (size_t i = 0; i < b.out.size(); ++i) {
    double t = b.t(i);
    double cut = 0.02 + 0.3 * std::exp(-t * 4);  // the roar darkens as it dies
    low += (noise.next() - low) * cut;
    // A second pole after the first takes off more of the hiss.
    lower += (low - lower) * 0.2;
    double attack = std::min(1.0, t / 0.01);
    b.out[i] = static_cast<float>(attack * std::exp(-t * 2.6) * lower);
  }
  return b.out;
}

std::vector<float> bell(int rate) {
  Buffer b(rate, 1.8);
  // Each row is frequency ratio, loudness and decay rate. The second partial is 660 * 2.76 =
  // 1821.6 Hz, at half the level and fading faster than the first.
  const double partials[][3] = {
      {1.0, 1.0, 2.2}, {2.76, 0.5, 3.5}, {5.40, 0.25, 5.0}, {8.93, 0.12, 7.0}};
  for (size_t i = 0; i < b.out.size(); ++i) {
    double t = b.t(i), v = 0;
    for (const auto& p : partials)
      v += p[1] * std::exp(-t * p[2]) * std::sin(kTau * 660 * p[0] * t);
    b.out[i] = static_cast<float>(v);
  }
  return b.out;
}

std::vector<float> chime(int rate) {
  Buffer b(rate, 0.9);
  const double notes[][2] = {{1318.5, 0.0}, {1046.5, 0.16}};  // E6 then C6
  for (size_t i = 0; i < b.out.size(); ++i) {
    double t = b.t(i), v = 0;
    for (const auto& n : notes) {
      double u = t - n[1];
      // Before its start a note must stay silent: with a negative u the decay would grow above 1.
      if (u < 0) continue;
      v += std::exp(-u * 5) * (std::sin(kTau * n[0] * u) + 0.2 * std::sin(kTau * 2 * n[0] * u));
    }
    b.out[i] = static_cast<float>(v);
  }
  return b.out;
}

std::vector<float> rise(int rate) {
  Buffer b(rate, 0.6);
  double phase = 0;
  for (size_t i = 0; i < b.out.size(); ++i) {
    double t = b.t(i);
    // 300 Hz at the start, 600 at 0.3 s, 1200 at the end.
    double f = 300 * std::pow(4.0, t / 0.6);  // two octaves up
    phase += kTau * f / rate;
    // Fades in over 50 ms and out over the last 100: at 0.55 s the factor is 0.5.
    double env = std::min(1.0, t / 0.05) * std::min(1.0, (0.6 - t) / 0.1);
    b.out[i] = static_cast<float>(env * (std::sin(phase) + 0.15 * std::sin(3 * phase)));
  }
  return b.out;
}

}  // namespace

std::vector<float> synth(std::string_view name, int sample_rate) {
  // The lower bound also keeps the buffers non-empty, so an empty result means an unknown name.
  int rate = std::clamp(sample_rate, 8000, 192000);
  std::vector<float> s;
  if (name == "shot")
    s = shot(rate);
  else if (name == "thud")
    s = thud(rate);
  else if (name == "explosion")
    s = explosion(rate);
  else if (name == "bell")
    s = bell(rate);
  else if (name == "chime")
    s = chime(rate);
  else if (name == "rise")
    s = rise(rate);
  if (s.empty()) return s;
  normalise(s, 0.8f);
  fade_ends(s, rate);
  return s;
}

}  // namespace pellix::client
