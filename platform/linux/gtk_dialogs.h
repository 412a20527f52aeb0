#pragma once

#include <string>

#include "platform/dialogs.h"

namespace zefu_screenshot::platform::linux_x11 {

// GtkFileChooserDialog (one folder) and GtkMessageDialog, modal to the given window, answered
// from their "response" signal.
class GtkDialogs : public Dialogs {
 public:
  explicit GtkDialogs(std::string title) : title_(std::move(title)) {}
  void pick_folder(Window& parent, std::function<void(FolderResult)> done) override;
  void message(Window& parent, std::string_view text,
               std::function<void(MessageResult)> done) override;

 private:
  std::string title_;
};

}  // namespace zefu_screenshot::platform::linux_x11
