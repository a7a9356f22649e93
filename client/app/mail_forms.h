// The client's own mail forms: written here, sent through the station with `send_mail`.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "app/desk.h"

namespace pellix::client {

struct Mail {
  std::string to, subject, body, status;
  bool sending = false;
  bool open = true;
  int id = 0;
};

class MailForms {
 public:
  explicit MailForms(Desk& desk) : desk_(desk) {}
  // A new form, after this frame; the texts cut to the form's bounds.
  Done compose(std::string_view to, std::string_view subject, std::string_view body);
  void draw();
  // This session's mails, for the mailbox.
  const std::vector<Mail>& mails() const { return mails_; }

 private:
  void draw_form(Mail& m);

  Desk& desk_;
  std::vector<Mail> mails_;
  int next_mail_ = 1;
};

}  // namespace pellix::client
