/*
 * Gathers everything the field draws into a Scene, from the world at rest or from a Showing laid
 * over it. A shown shot supplies its own ground and tanks, while the title line and the sky still
 * come from the world. The scene keeps a pointer to the ground it was given, so that ground or the
 * Showing must outlive it.
 */
#include "scene.h"

#include <algorithm>
#include <cstdlib>

#include "pellix/util.h"

namespace pellix::ridgeburst {

std::string round_line(int round, int rounds, int wind) {
  const char* way = wind < 0 ? "<" : wind > 0 ? ">" : " ";
  return pellix::util::format("ROUND %d/%d   WIND %s%d", round, rounds, way, std::abs(wind));
}

Scene make_scene(const World* world, const Ground* ground, const Showing* show,
                 const Aiming& aiming) {
  Scene s;
  // Before its first round a match has no hills yet.
  if (!world || !ground || !world->round_seed) return s;
  const Ground& top = show ? show->ground() : *ground;
  s.ground = &top;
  const std::vector<Tank>& tanks = show ? show->tanks : world->tanks;
  for (size_t i = 0; i < tanks.size(); ++i) {
    const Tank& t = tanks[i];
    if (show ? !show->shows_tank(t) : !t.alive) continue;
    TankMark m;
    m.label = t.call.substr(0, kLabelChars);
    m.x = t.x;
    m.top = top[std::clamp(t.x, 0, kWidth - 1)];
    m.hp = t.hp;
    // The live aim turns the barrel only while no shot is shown; places count from 1, hence i + 1.
    m.angle = !show && aiming.place == static_cast<int>(i) + 1 ? aiming.angle : t.angle;
    m.colour = static_cast<int>(i % kTankColours);
    // Whole-number division: 50 hp gives 8 pixels, and 6 hp or less gives none.
    m.bar = kHealthBar * std::clamp(t.hp, 0, 100) / 100;
    s.tanks.push_back(std::move(m));
  }
  if (show) {
    const std::vector<Point>& path = show->result.path;
    for (int i = 0; i < show->step && i < static_cast<int>(path.size()); i += 3) {
      s.trail.push_back(path[i]);
    }
    s.shell = show->shell();
    if (show->blasting() && show->result.hit) {
      s.blast = show->result.hit;
      s.blast_r = show->result.radius * show->blast_size();
      s.heap = show->result.weapon == Weapon::dirt;
      s.blast_alpha = show->blast_alpha();
    }
  }
  if (world->round > 0 && world->round_seed) {
    s.line = round_line(world->round, world->rounds, wind(*world));
    s.sky = *world->round_seed;
  }
  return s;
}

}  // namespace pellix::ridgeburst
