// The yardstick: plain raylib drawing what the client's desk holds (a menu bar and a cascade
// of windows with text) at a given rate, paced with a real sleep so that waiting costs
// nothing. Prints the frames drawn.
// Usage: bench_bare_raylib RATE SECONDS WINDOWS GLYPHS
#include <raylib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

int main(int argc, char** argv) {
  double rate = argc > 1 ? std::atof(argv[1]) : 2;
  double seconds = argc > 2 ? std::atof(argv[2]) : 20;
  int windows = argc > 3 ? std::atoi(argv[3]) : 8;
  long glyphs = argc > 4 ? std::atol(argv[4]) : 8000;
  if (rate <= 0 || windows <= 0) return 2;
  SetTraceLogLevel(LOG_WARNING);
  InitWindow(1280, 800, "bare raylib");
  Font font = LoadFontEx("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", 15, nullptr, 0);
  const std::string line = "14.074 MHz USB, 25 W, SNR -12 dB, heard 2 min ago by N0CALL at FN31";
  const long per_line = static_cast<long>(line.size());
  const long lines_per_window = std::max(1L, glyphs / windows / per_line);

  using clock = std::chrono::steady_clock;
  auto start = clock::now(), next = start;
  auto period =
      std::chrono::duration_cast<clock::duration>(std::chrono::duration<double>(1 / rate));
  auto end =
      start + std::chrono::duration_cast<clock::duration>(std::chrono::duration<double>(seconds));
  long frames = 0;
  while (!WindowShouldClose() && clock::now() < end) {
    BeginDrawing();
    ClearBackground(Color{24, 27, 32, 255});
    DrawRectangle(0, 0, 1280, 25, Color{39, 44, 52, 255});
    DrawTextEx(font, "Communicate   Radio   Tools   Station   Applets   Help", {12, 5}, 15, 0,
               RAYWHITE);
    for (int w = 0; w < windows; ++w) {
      float x = 24 + 28.0f * static_cast<float>(w % 8), y = 20 + 28.0f * static_cast<float>(w % 8);
      DrawRectangleRounded({x, y, 760, 600}, 0.01f, 4, Color{31, 35, 41, 255});
      DrawRectangle(static_cast<int>(x), static_cast<int>(y), 760, 25, Color{41, 74, 122, 255});
      for (long i = 0; i < lines_per_window; ++i) {
        float ly = y + 32 + 18.0f * static_cast<float>(i % 31);
        float lx = x + 10 + 380.0f * static_cast<float>((i / 31) % 2);
        DrawTextEx(font, line.c_str(), {lx, ly}, 15, 0, RAYWHITE);
      }
    }
    EndDrawing();
    ++frames;
    next += period;
    std::this_thread::sleep_until(next);
  }
  std::printf("%ld\n", frames);
  std::fflush(stdout);
  UnloadFont(font);
  CloseWindow();
  return 0;
}
