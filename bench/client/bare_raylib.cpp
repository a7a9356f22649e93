// The yardstick: plain raylib drawing a 1280 by 800 frame with as much text as the client's
// bench windows, at a given rate, for a given time. Prints its frames.
#include <raylib.h>

#include <cstdio>
#include <cstdlib>
#include <string>

int main(int argc, char** argv) {
  double rate = argc > 1 ? std::atof(argv[1]) : 2;
  double seconds = argc > 2 ? std::atof(argv[2]) : 20;
  int windows = argc > 3 ? std::atoi(argv[3]) : 2;
  SetTraceLogLevel(LOG_WARNING);
  InitWindow(1280, 800, "bare raylib");
  Font font = LoadFontEx("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", 15, nullptr, 0);
  double start = GetTime(), next = start;
  long frames = 0;
  while (!WindowShouldClose() && GetTime() - start < seconds) {
    BeginDrawing();
    ClearBackground(Color{24, 27, 32, 255});
    DrawRectangle(0, 0, 1280, 25, Color{39, 44, 52, 255});
    DrawTextEx(font, "Communicate   Radio   Tools   Station   Applets   Help", {12, 5}, 15, 0,
               RAYWHITE);
    for (int w = 0; w < windows; ++w) {
      float x = 24 + 600.0f * w, y = 40;
      DrawRectangle(static_cast<int>(x), static_cast<int>(y), 560, 680, Color{31, 35, 41, 255});
      for (int i = 0; i < 25; ++i) {
        std::string line =
            "Line " + std::to_string(i + 1) + ": 14.074 MHz USB, 25 W, SNR -12 dB, heard 2 min ago";
        DrawTextEx(font, line.c_str(), {x + 12, y + 40 + 24.0f * i}, 15, 0, RAYWHITE);
      }
    }
    EndDrawing();
    ++frames;
    next += 1.0 / rate;
    double wait = next - GetTime();
    if (wait > 0) WaitTime(wait);
  }
  std::printf("%ld\n", frames);
  UnloadFont(font);
  CloseWindow();
  return 0;
}
