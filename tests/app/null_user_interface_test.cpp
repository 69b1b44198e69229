#include "app/null_user_interface.h"

#include <gtest/gtest.h>

#include <functional>

namespace kvelo {
namespace {

// A message box answers its first button at once, so a run without a display takes the
// default of every question.
TEST(NullUserInterfaceTest, MessageBoxAnswersTheFirstButton) {
  struct Case {
    MessageButtons buttons;
    MessageAnswer answer;
  };
  const Case cases[] = {
      {MessageButtons::kOk, MessageAnswer::kOk},
      {MessageButtons::kOkCancel, MessageAnswer::kOk},
      {MessageButtons::kYesNo, MessageAnswer::kYes},
      {MessageButtons::kYesNoCancel, MessageAnswer::kYes},
  };
  NullUserInterface ui;
  for (const Case& c : cases) {
    EXPECT_EQ(ui.ShowMessage("text", MessageIcon::kQuestion, c.buttons), c.answer)
        << static_cast<int>(c.buttons);
  }
}

// Posted work has run when Post and PostAndWait return; an empty function is skipped.
TEST(NullUserInterfaceTest, PostedWorkRunsAtOnce) {
  NullUserInterface ui;
  int runs = 0;
  ui.Post([&] { ++runs; });
  EXPECT_EQ(runs, 1);
  ui.PostAndWait([&] { ++runs; });
  EXPECT_EQ(runs, 2);
  ui.Post(std::function<void()>());
  ui.PostAndWait(std::function<void()>());
  EXPECT_EQ(runs, 2);
}

}  // namespace
}  // namespace kvelo
