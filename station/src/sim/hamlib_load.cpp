// Hamlib is loaded only for a real radio: mapped and relocated, it costs a process some 4 MB
// resident, and a station on its simulated radios never calls it.
#include <dlfcn.h>

#include <filesystem>
#include <string>

#include "rig_backend.h"

extern "C" {
using MakeHamlibRig = void (*)(pellix::station::SimStation::Impl*,
                               std::shared_ptr<pellix::station::RigBackend>*);
}

namespace pellix::station {

namespace {

// libpellix_hamlib.so in the folder this library was loaded from.
std::string module_path() {
  Dl_info self{};
  const char* name = "libpellix_hamlib.so";
  if (!dladdr(reinterpret_cast<void*>(&load_hamlib_rig), &self) || !self.dli_fname) return name;
  return (std::filesystem::path(self.dli_fname).parent_path() / name).string();
}

}  // namespace

std::shared_ptr<RigBackend> load_hamlib_rig(SimStation::Impl& s) {
  // Never closed: the radio's threads run its code until the station stops.
  void* lib = dlopen(module_path().c_str(), RTLD_NOW | RTLD_LOCAL);
  const char* why = lib ? nullptr : dlerror();
  auto make = lib ? reinterpret_cast<MakeHamlibRig>(dlsym(lib, "pellix_make_hamlib_rig")) : nullptr;
  if (!make) {
    s.log("error", "rig",
          std::string("Hamlib does not load, so the simulated radios answer: ") +
              (why ? why : "no pellix_make_hamlib_rig"));
    return nullptr;
  }
  std::shared_ptr<RigBackend> rig;
  make(&s, &rig);
  return rig;
}

}  // namespace pellix::station
