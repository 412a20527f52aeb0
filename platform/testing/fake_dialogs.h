/*
 * Replaces the system's dialogs with preset answers: each request is recorded and then answered by
 * calling done before the method returns. Code that opens a dialog thus sees its callback run
 * inside its own call.
 */
#pragma once

#include <string>
#include <vector>

#include "platform/dialogs.h"
#include "platform/window.h"

namespace zefu_screenshot::platform::testing {

// Answers at once with the result it was given.
class FakeDialogs : public Dialogs {
 public:
  void pick_folder(Window& parent, std::function<void(FolderResult)> done) override {
    folder_requests.push_back(parent.label());
    done(folder_answer);
  }
  void message(Window& parent, std::string_view text,
               std::function<void(MessageResult)> done) override {
    messages.push_back({parent.label(), std::string(text)});
    done(message_answer);
  }

  struct Message {
    std::string window;
    std::string text;
  };
  std::vector<std::string> folder_requests;  // labels of the parent windows
  std::vector<Message> messages;
  // Starts as an empty optional, an answer that carries no folder.
  FolderResult folder_answer = std::optional<std::string>();
  MessageResult message_answer;
};

}  // namespace zefu_screenshot::platform::testing
