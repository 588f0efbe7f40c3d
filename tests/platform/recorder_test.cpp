// The session recorder writes what the backend delivered as a headless script.
#include "platform/recorder.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

namespace {

constexpr const char* kHeader =
    "# A session recorded by facetlume --record. Replay it with: facetlume-headless FILE\n";

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

PlatformEvent Key(uint16_t key, uint8_t modifiers = 0) {
  PlatformEvent event{EventKind::KeyDown, key, 0, 0, 0};
  event.modifiers = modifiers;
  return event;
}

PlatformEvent Mouse(EventKind kind, int16_t x, int16_t y) { return {kind, 0, x, y, 0}; }

PlatformEvent Drop(const char* path) {
  PlatformEvent event{EventKind::FileDrop, 0, 0, 0, 0};
  event.path = path;
  return event;
}

class RecorderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id keeps the tests, which ctest runs side by side, apart.
    path_ = ::testing::TempDir() + std::to_string(getpid()) + "_recorder_test.script";
    ASSERT_TRUE(recorder::Start(path_.c_str()));
  }
  void TearDown() override {
    recorder::Stop();
    std::remove(path_.c_str());
  }
  std::string path_;
};

TEST_F(RecorderTest, BlocksHoldFramesClockEventAndAnswersInReplayOrder) {
  char cwd[4096];
  ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
  recorder::ScreenSize(1024, 768);
  recorder::ClockRead(123456789);
  recorder::ClockRead(500);  // a shorter value rewrites the block shorter
  recorder::DialogAnswer("/objects/a b.asc");
  for (int i = 0; i < 3; ++i) recorder::IdlePass();
  recorder::Delivered(Key(0x20));
  recorder::Delivered(Key(0x09));
  // The clock is read while Tab is handled: its line goes before the key.
  recorder::ClockRead(900);
  recorder::ClockRead(900);
  recorder::IdlePass();
  recorder::IdlePass();
  recorder::Delivered(Mouse(EventKind::LeftDown, 5, -7));
  recorder::ClockRead(900);  // the replay's clock shows 900 already
  recorder::Delivered(Mouse(EventKind::MouseMove, 6, -7));
  recorder::Delivered(Mouse(EventKind::LeftUp, 6, -7));
  recorder::Delivered(Mouse(EventKind::RightDown, 1, 2));
  recorder::Delivered(Mouse(EventKind::RightUp, 1, 2));
  recorder::Delivered(Key('N', kModifierCtrl));
  recorder::DialogAnswer(nullptr);
  recorder::Delivered(Drop("objects/x.3ds"));
  recorder::Delivered({EventKind::Quit, 0, 0, 0, 0});  // the program's own
  recorder::IdlePass();
  recorder::Delivered({EventKind::Destroy, 0, 0, 0, 0});
  recorder::IdlePass();  // passes after the last event need no line
  recorder::Stop();
  EXPECT_FALSE(recorder::Active());
  EXPECT_EQ(ReadFile(path_), std::string(kHeader) +
                                 "screen 1024x768\nclock 500\nopen /objects/a b.asc\n"
                                 "frames 3\nkey SPACE\nclock 900\nkey TAB\nframes 2\nldown 5 -7\n"
                                 "move 6 -7\nlup 6 -7\nrdown 1 2\nrup 1 2\nkey CTRL+N\ncancel\n"
                                 "drop " + cwd + "/objects/x.3ds\nframes 1\nquit\n");
}

// Every block is on the disk as soon as it changes, so a crash keeps the session so far.
TEST_F(RecorderTest, EachBlockIsWrittenAtOnce) {
  recorder::ScreenSize(800, 600);
  recorder::DialogAnswer("/a.asc");
  recorder::Delivered(Key('T'));
  EXPECT_EQ(ReadFile(path_), std::string(kHeader) + "screen 800x600\nopen /a.asc\nkey T\n");
  recorder::ClockRead(7);
  EXPECT_EQ(ReadFile(path_),
            std::string(kHeader) + "screen 800x600\nopen /a.asc\nclock 7\nkey T\n");
}

// A dropped path with a line break would put lines of its own into the script: the
// recording ends before it.
TEST_F(RecorderTest, APathNoLineCanCarryEndsTheRecording) {
  recorder::ScreenSize(800, 600);
  recorder::DialogAnswer("/a.asc");
  recorder::Delivered(Drop("/tmp/x\nscreenshot /tmp/evil.png"));
  EXPECT_FALSE(recorder::Active());
  recorder::Delivered(Key('T'));
  EXPECT_EQ(ReadFile(path_), std::string(kHeader) + "screen 800x600\nopen /a.asc\n");
}

}  // namespace
