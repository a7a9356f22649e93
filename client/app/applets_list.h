// The Applets list (every applet found: its state, facts, permissions and log) and the
// client log.
#pragma once

#include <filesystem>

#include "app/desk.h"
#include "app/questions.h"
#include "runtime/log_lines.h"
#include "runtime/settings.h"

namespace pellix::client {

class AppletsList {
 public:
  AppletsList(Desk& desk, Permissions& permissions, PermissionQuestions& questions,
              LogLines& client_log, std::filesystem::path applets_dir)
      : desk_(desk),
        permissions_(permissions),
        questions_(questions),
        client_log_(client_log),
        applets_dir_(std::move(applets_dir)) {}
  void draw_list();
  void draw_client_log();

 private:
  void draw_details(AppletWindow& w);
  void draw_facts(AppletHost& h);
  void draw_actions(AppletWindow& w);
  void draw_permissions(AppletHost& h);

  Desk& desk_;
  Permissions& permissions_;
  PermissionQuestions& questions_;
  LogLines& client_log_;
  std::filesystem::path applets_dir_;
};

}  // namespace pellix::client
