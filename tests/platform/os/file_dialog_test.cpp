/*
 * Feeds prepared keystrokes to AskForFileName through a swapped standard input and compares the
 * name that comes back. The input is a pseudo-terminal, or a pipe where no terminal should be
 * found. Standard input belongs to the whole process, so it is put back before a test looks at the
 * result.
 */
#include "platform/os/file_dialog.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <pty.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>

#include "platform/os/text.h"
#include "support/temporary_directory.h"

namespace qvl::os {
namespace {

using namespace std::literals;

// Takes over `input` and closes it. A dialog that returns no name shows up as the word
// "cancelled".
std::string AskWithInput(int input, FileDialogPurpose purpose) {
  const int saved = dup(STDIN_FILENO);
  dup2(input, STDIN_FILENO);
  const auto name = AskForFileName({purpose, u"Choose", u"Calibrations\0*.qca\0All\0*.*\0"sv});
  dup2(saved, STDIN_FILENO);
  close(saved);
  close(input);
  return name ? ToUtf8(*name) : "cancelled";
}

std::string AskOnTerminal(FileDialogPurpose purpose, const std::string& typed) {
  int keyboard = -1, terminal = -1;
  EXPECT_EQ(openpty(&keyboard, &terminal, nullptr, nullptr, nullptr), 0);
  // The keystrokes wait in the terminal's buffer before the dialog starts, so no second thread has
  // to type.
  EXPECT_EQ(write(keyboard, typed.data(), typed.size()), std::ssize(typed));
  const std::string name = AskWithInput(terminal, purpose);
  close(keyboard);
  return name;
}

TEST(FileDialog, AsksUntilTheNameWillDo) {
  const test::TemporaryDirectory folder;
  const std::string existing = folder / "old.qca", fresh = folder / "new";
  std::ofstream{existing};
  EXPECT_EQ(AskOnTerminal(FileDialogPurpose::Open, fresh + "\n" + existing + "\n"), existing);
  // Answering "n" leads to a new question, and "new" comes back as "new.qca".
  EXPECT_EQ(AskOnTerminal(FileDialogPurpose::Save, existing + "\nn\n" + fresh + "\n"), fresh + ".qca");
  EXPECT_EQ(AskOnTerminal(FileDialogPurpose::Save, existing + "\ny\n"), existing);
  EXPECT_EQ(AskOnTerminal(FileDialogPurpose::Save, "\n"), "cancelled");
}

TEST(FileDialog, TheEndOfFileKeyCancelsOnlyThatDialog) {
  const test::TemporaryDirectory folder;
  const std::string name = folder / "new.qca";
  // The first \x04 hands over the pending "half"; the second, on an empty line, reads as end of
  // file.
  EXPECT_EQ(AskOnTerminal(FileDialogPurpose::Save, "half\x04\x04"), "cancelled");
  EXPECT_EQ(AskOnTerminal(FileDialogPurpose::Save, name + "\n"), name);
}

TEST(FileDialog, DoesNotWaitWithoutATerminal) {
  int silentPipe[2];
  ASSERT_EQ(pipe(silentPipe), 0);
  // The write end is still open here, so a read from this pipe would block forever.
  EXPECT_EQ(AskWithInput(silentPipe[0], FileDialogPurpose::Open), "cancelled");
  close(silentPipe[1]);
}

}  // namespace
}  // namespace qvl::os
