/*
 * Finds applet folders and loads their plugins into the client. Plugin::open() notes the file's
 * stamp, loads a copy of the library, and then checks the entry point step by step, each check
 * relying on the ones before it. A refusal comes back as null with a text in `error`, and
 * what_of() turns exceptions thrown by the plugin's code into such texts. The Plugin owns the
 * library handle, so what entry() refers to must not be used after the Plugin is gone.
 */
#include "loader/plugin.h"

#include <dlfcn.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>

namespace pellix::client {

namespace {

// Numbers the copies within this process; the process id in the name keeps clients that share a
// scratch folder apart. A new name for each load matters because dlopen hands back the library it
// already has when it is given the same file again.
std::atomic<unsigned> copies{0};

}  // namespace

std::string what_of(std::exception_ptr e) {
  try {
    std::rethrow_exception(e);
  } catch (const std::exception& ex) {
    return ex.what();
  } catch (...) {
    return "an exception that is not a std::exception";
  }
}

std::vector<AppletFolder> find_applets(const std::filesystem::path& root) {
  std::vector<AppletFolder> out;
  // A root that cannot be opened gives an end iterator, and so an empty list.
  std::error_code ec;
  for (const auto& e : std::filesystem::directory_iterator(root, ec)) {
    if (!e.is_directory(ec)) continue;
    std::string name = e.path().filename().string();
    if (name.empty() || name[0] == '.') continue;
    std::filesystem::path lib = e.path() / (name + ".so");
    out.push_back(
        {name, std::filesystem::is_regular_file(lib, ec) ? lib : std::filesystem::path()});
  }
  std::sort(out.begin(), out.end(),
            [](const AppletFolder& a, const AppletFolder& b) { return a.name < b.name; });
  return out;
}

std::optional<FileStamp> stamp_of(const std::filesystem::path& file) {
  std::error_code ec;
  FileStamp s;
  s.time = std::filesystem::last_write_time(file, ec);
  if (ec) return std::nullopt;
  s.size = std::filesystem::file_size(file, ec);
  if (ec) return std::nullopt;
  return s;
}

Plugin::~Plugin() {
  if (handle_) dlclose(handle_);
}

std::unique_ptr<Plugin> Plugin::open(const std::filesystem::path& library,
                                     const std::filesystem::path& scratch, std::string& error) {
  // Taken before the copy: if the build writes the file in between, the stored stamp is the older
  // one and a later comparison still sees a change.
  auto stamp = stamp_of(library);
  if (!stamp) {
    error = "there is no plugin file " + library.string();
    return nullptr;
  }
  std::error_code ec;
  // The result is not looked at here; without the folder, copy_file fails and sets ec anew.
  std::filesystem::create_directories(scratch, ec);
  std::filesystem::path copy = scratch / (library.stem().string() + "-" + std::to_string(getpid()) +
                                          "-" + std::to_string(++copies) + ".so");
  std::filesystem::copy_file(library, copy, std::filesystem::copy_options::overwrite_existing, ec);
  if (ec) {
    error = "cannot copy " + library.string() + ": " + ec.message();
    return nullptr;
  }
  // RTLD_NOW makes an unresolved function fail here, with a message, instead of at its first call.
  // RTLD_LOCAL keeps the plugin's symbols from being used to resolve those of libraries loaded
  // later.
  void* handle = dlopen(copy.c_str(), RTLD_NOW | RTLD_LOCAL);
  std::filesystem::remove(copy, ec);  // the mapping stays; no file is left behind
  if (!handle) {
    const char* why = dlerror();
    error = std::string("the plugin does not load: ") + (why ? why : "unknown reason");
    return nullptr;
  }
  // From here on p owns the handle, so each early return below also closes the library.
  std::unique_ptr<Plugin> p(new Plugin);
  p->handle_ = handle;
  p->stamp_ = *stamp;
  using EntryFn = const PluginEntry* (*)();
  auto fn = reinterpret_cast<EntryFn>(dlsym(handle, "pellix_applet_entry"));
  if (!fn) {
    error = "the plugin has no entry point pellix_applet_entry";
    return nullptr;
  }
  try {
    p->entry_ = fn();
  } catch (...) {
    error = "the entry point threw: " + what_of(std::current_exception());
    return nullptr;
  }
  if (!p->entry_) {
    error = "the entry point gave nothing";
    return nullptr;
  }
  // Tested before the function pointers are read, since another ABI may lay the entry out
  // differently.
  if (p->entry_->abi != kPluginAbi) {
    error = "the plugin is built for applet ABI " + std::to_string(p->entry_->abi) +
            "; this client runs ABI " + std::to_string(kPluginAbi) + ". Build it again.";
    return nullptr;
  }
  if (!p->entry_->info || !p->entry_->create || !p->entry_->destroy) {
    error = "the entry point lacks info, create or destroy";
    return nullptr;
  }
  try {
    p->info_ = p->entry_->info();
  } catch (...) {
    error = "info() threw: " + what_of(std::current_exception());
    return nullptr;
  }
  return p;
}

std::string Plugin::rules_version() const {
  return entry_ && entry_->rules_version ? std::string(entry_->rules_version) : std::string();
}

}  // namespace pellix::client
